// The gateway client against a local gateway: URLs, retries on the virtual
// clock, accepted answers, the configuration load with its cache file and
// package file, user agents, statistics and order requests.

#include "config/net.h"
#include "config/vq_cache.h"
#include "config/vq_config.h"
#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/core/keyed_archive.h"
#include "platform/core/paths.h"
#include "platform/core/plist.h"
#include "platform/core/user_defaults.h"
#include "platform/device/device.h"
#include "sdk/stat.h"
#include "support/comma_locale.h"
#include "support/gateway_mask.h"
#include "support/gzip.h"
#include "support/http_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

using platform::Json;
using testsupport::Reply;
using testsupport::Request;

namespace {

// Every gateway URL and every sealed answer in these tests is tied to this identifier: it is
// checked as the "__k" query item, and `seal` uses it as the DES key, so a sealed body only
// deciphers for a bundle with this identifier.
const char* const kBundleId = "com.velomira.demo";

// Each test gets a fresh environment, a local gateway `server` and a copy of the demo bundle. The
// destructor puts back every piece of process-wide state that a test may change, so tests can run
// in any order.
class NetTest : public ::testing::Test {
protected:
    NetTest() {
        server.start();
        bundle = env.copyBundle(VQ_DEMO_BUNDLE);
        useBundle(bundle);
        // The program reads its gateway base only in masked form, so the local server's root URL
        // is masked here. From now on every relative gateway path resolves against `server`.
        Net::setGatewayBaseMaskedForTesting(testsupport::maskGatewayBase(server.url("/")));
    }
    ~NetTest() override {
        // `gatewayLimits` is the last member and is initialised before the constructor body runs,
        // so it holds the limits as they were before the test. Tests that shorten the limits
        // therefore never leak them into the next test.
        Net::gatewayLimits() = gatewayLimits;
        Net::setGatewayBaseMaskedForTesting(std::nullopt);
        Net::setVQ(nullptr);
        // A null engine hook makes the web user agent fall back to the device profile's own agent,
        // as the last case of WebUserAgentIsRegisteredFromTheConfiguration shows.
        Net::engineUserAgent() = nullptr;
        VQConfig::resetForTesting();
        MTA::resetForTesting();
        BaiduMobStat::defaultStat().resetForTesting();
        // Device tests switch profiles; going back to the first profile keeps later user-agent
        // expectations stable.
        platform::Device::setCurrent(platform::Device::profiles().front());
        server.stop();
    }

    // The configuration settings are reset after switching bundles, so the next read takes the new
    // Info.plist rather than values kept from the old bundle.
    void useBundle(const std::string& path) {
        env.useBundle(path);
        VQConfig::resetForTesting();
    }
    // Reads, edits and rewrites the copied bundle's Info.plist as XML, then reloads the bundle so
    // the edit takes effect. Each ASSERT returns early from this helper only, so a caller
    // continues after a failed edit.
    void editInfo(const std::function<void(Json&)>& edit) {
        auto info = platform::readPlistFile(bundle + "/Info.plist");
        ASSERT_TRUE(info);
        edit(*info);
        ASSERT_TRUE(platform::writePlistFile(bundle + "/Info.plist", *info, platform::PlistFormat::Xml));
        useBundle(bundle);
    }

    // Builds a body as the gateway would send it: `text` encrypted with DES under the bundle
    // identifier, returned as raw bytes in a string.
    static std::string seal(const std::string& text) {
        auto bytes = VQTools::encryptDES(text, kBundleId);
        return std::string(bytes->begin(), bytes->end());
    }
    // Only POST to "/gate/ios/" is routed. That is the configuration request, whose URL then gains
    // the "__k" and "__v" query items.
    void answerConfig(std::function<Reply()> reply) {
        server.route("POST", "/gate/ios/", [reply](const Request&) { return reply(); });
    }
    void answerConfigSealed(const Json& config) {
        std::string body = seal(config.dump());
        answerConfig([body] { return Reply::bytes(body, "application/octet-stream"); });
    }
    // The default reply covers every path without a route of its own, so both configuration and
    // order requests fail with 500 on each attempt.
    void gatewayDown() {
        server.setDefault([](const Request&) { return Reply::text("down", 500); });
    }

    // Runs one configuration load to its completion, waiting at most
    // `realSeconds` for the gateway. The result lands in shared state, so a
    // late completion harms nothing.
    std::shared_ptr<VQModel> load(double realSeconds = 10) {
        // The result is an optional around a shared pointer, so "not called yet" is told apart
        // from "called with no model". It is shared, so a callback that runs after this helper
        // returns still writes into live memory.
        auto result = std::make_shared<std::optional<std::shared_ptr<VQModel>>>();
        Net::vq([result](std::shared_ptr<VQModel> m) { *result = std::move(m); });
        // Fails the test but still returns: on a timeout `value_or` gives nullptr, which callers
        // treat like an absent configuration.
        EXPECT_TRUE(env.loop().runUntil([&] { return result->has_value(); }, 3600, realSeconds));
        return result->value_or(nullptr);
    }

    // One gateway request to `path` without retries, run to its completion.
    Net::Answer apiAnswer(const std::string& path, bool useDes = false) {
        auto answer = std::make_shared<std::optional<Net::Answer>>();
        // Arguments are the URL, no parameters, the completion, a retry budget of 0 and whether
        // the body is DES-sealed. With 0, one failed attempt completes the call.
        Net::api(
            server.url(path), std::nullopt, [answer](Net::Answer a) { *answer = std::move(a); }, 0, useDes);
        EXPECT_TRUE(env.loop().runUntil([&] { return answer->has_value(); }));
        // A request that never completes yields an empty answer, the same as a refused one, so
        // callers see `EXPECT_FALSE(answer)`.
        return answer->value_or(std::nullopt);
    }

    std::string cachePath() const { return platform::Paths::cachesDirectory() + "/vq.cache"; }
    std::optional<platform::Bytes> cacheBytes() const { return platform::readFileBytes(cachePath()); }
    std::optional<std::string> registeredUserAgent() const {
        return platform::UserDefaults::standard().string("UserAgent");
    }

    // Drives a request that fails every time and checks that it is tried
    // `attempts` times, 2 seconds apart, before `done` turns true.
    void expectAttempts(const std::string& path, int attempts, const bool& done) {
        // Counts by path, so requests made earlier to other paths do not disturb the tally.
        auto count = [&] { return static_cast<int>(server.requestsFor(path).size()); };
        // Runs the first attempt, which fails at once against a `gatewayDown` server.
        env.loop().runUntilIdle();
        for (int i = 1; i < attempts; ++i) {
            ASSERT_EQ(count(), i);
            EXPECT_FALSE(done);
            // Advancing 1.9 seconds and checking the count shows no retry fires early. The further
            // 0.1 seconds then crosses the 2-second mark and lets exactly one more attempt run.
            // For 6 attempts the loop runs 5 times, 10 virtual seconds in all.
            env.loop().advance(1.9);
            env.loop().runUntilIdle();
            ASSERT_EQ(count(), i) << "retried before 2 seconds";
            env.loop().advance(0.1);
            env.loop().runUntilIdle();
        }
        EXPECT_EQ(count(), attempts);
        EXPECT_TRUE(done);
        // No timer may remain after the last attempt, so a seventh try could not be scheduled
        // behind the check.
        EXPECT_EQ(env.loop().timerCount(), 0u);
    }

    testsupport::TestEnv env;
    testsupport::HttpServer server;
    std::string bundle;
    // Captured before any test body runs; the destructor writes it back.
    const platform::HttpLimits gatewayLimits = Net::gatewayLimits();
};

// The "extra" values mix numbers, text, null, a fraction, false and non-ASCII keys, so a cache
// comparison proves the answer is stored exactly as sent. The "local:" URL exercises resolution
// into the bundle.
const Json kFresh = Json::parse(R"({"isOk": true, "title": "Fresh", "url": "local:www/index.html",
    "b": 388, "page": {"share": true}, "extra": {"kept": [1, "two", null, 1.5, false], "名": "值"}})");

}  // namespace

// ---- URLs ----

TEST_F(NetTest, GatewayUrlsCarryTheBundleIdentifierAndShellVersion) {
    std::string base = server.url("/");
    EXPECT_EQ(Net::gatewayBaseUrl(), base);
    // A path without a query gets "?" before the items; the next line shows that an existing query
    // gets "&" instead.
    EXPECT_EQ(Net::getUrlWithRelative("gate/ios/"), base + "gate/ios/?__k=com.velomira.demo&__v=28");
    EXPECT_EQ(Net::getUrlWithRelative("qr/?x=abc"), base + "qr/?x=abc&__k=com.velomira.demo&__v=28");

    // Setting the "web" entry under "QXApp" moves the "__v" item from 28 to 10028.
    editInfo([](Json& info) { info["QXApp"]["web"] = "https://web.example/"; });
    EXPECT_EQ(Net::getUrlWithRelative("gate/ios/"), base + "gate/ios/?__k=com.velomira.demo&__v=10028");
}

TEST_F(NetTest, GatewayBaseUnmasksFromItsMaskedForm) {
    // Covers a path, a port and a trailing "?", so the masking keeps every character of the base.
    for (std::string url : {"https://gateway.example.com/api/", "http://10.0.0.1:8080/", "https://q.example/qq?"}) {
        Net::setGatewayBaseMaskedForTesting(testsupport::maskGatewayBase(url));
        EXPECT_EQ(Net::gatewayBaseUrl(), url);
    }
    // With the testing override cleared, the base built into the program is used; only its "http"
    // prefix is checked, via `rfind` at position 0.
    Net::setGatewayBaseMaskedForTesting(std::nullopt);
    EXPECT_EQ(Net::gatewayBaseUrl().rfind("http", 0), 0u) << Net::gatewayBaseUrl();
}

// ---- the configuration load ----

TEST_F(NetTest, FreshAnswerIsStampedMappedCachedAndItsLocalUrlResolved) {
    answerConfigSealed(kFresh);
    auto model = load();
    ASSERT_TRUE(model);
    EXPECT_EQ(Net::getVQ(), model);
    EXPECT_EQ(model->title, "Fresh");
    EXPECT_EQ(model->b, 388u);
    // The stamp is written into the model and also added to the cache as "__t" (checked below).
    EXPECT_EQ(model->t_, 1800000000);  // the virtual wall clock, whole seconds
    // "local:www/index.html" becomes the bundle's resource folder URL plus the rest. The next two
    // lines pin that folder to the copied bundle and show the file exists there, so nothing is
    // reported missing.
    EXPECT_EQ(model->url, platform::Bundle::main().resourceURL() + "www/index.html");
    EXPECT_EQ(platform::Bundle::main().resourceURL(), "file://" + bundle + "/");
    EXPECT_TRUE(std::filesystem::exists(bundle + "/www/index.html"));

    // The cache holds the answer as sent, plus "__t".
    Json expected = kFresh;
    expected["__t"] = 1800000000;
    EXPECT_EQ(Net::readCache(), expected);

    auto requests = server.requestsFor("/gate/ios/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The configuration request is a POST with an empty body; its identity travels only in the
    // query items.
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].queryItems()["__k"], kBundleId);
    EXPECT_EQ(requests[0].queryItems()["__v"], "28");
}

TEST_F(NetTest, ConfigurationIsTriedSixTimesTwoSecondsApartThenTheCacheIsUsed) {
    gatewayDown();
    Json cached = {{"isOk", true}, {"title", "Cached"}, {"__t", 123}};
    // The cache is written before the load, and its raw bytes are kept so a rewrite would show
    // even if the content were equal.
    Net::writeCache(cached);
    auto before = cacheBytes();

    bool done = false;
    std::shared_ptr<VQModel> model;
    Net::vq([&](std::shared_ptr<VQModel> m) {
        model = std::move(m);
        done = true;
    });
    // Six failed attempts, 2 seconds apart; `done` must stay false until the sixth has failed.
    expectAttempts("/gate/ios/", 6, done);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title, "Cached");
    // The model keeps the cache's own "__t" stamp (123) instead of the virtual clock, since no
    // fresh answer arrived.
    EXPECT_EQ(model->t_, 123);
    EXPECT_EQ(cacheBytes(), before);
}

TEST_F(NetTest, AHungOrDrippingGatewayEndsEachAttemptSoTheCacheShowsAfterTheSixAttempts) {
    Net::writeCache(Json{{"isOk", true}, {"title", "Cached"}, {"__t", 123}});
    // The gateway's limits, shortened so that six attempts take seconds.
    Net::gatewayLimits() = {.connectSeconds = 2, .idleSeconds = 1, .idleBytesPerSecond = 1024, .deadlineSeconds = 0.5};
    const std::string sealed = seal(kFresh.dump());
    struct Case {
        const char* name;
        std::function<Reply()> reply;
    } cases[] = {
        {"accepts and never answers", [] { return Reply::hung(); }},
        {"sends a byte now and then",
         [sealed] { return Reply::bytes(sealed, "application/octet-stream").paced(1, 0.1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests from the previous case are cleared, so the count of six below belongs to this
        // case alone.
        server.clearRequests();
        answerConfig(c.reply);
        // Real time up to 60 seconds, since these attempts end on the limits' own timers rather
        // than on an instant failure.
        auto model = load(60);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->title, "Cached");
        EXPECT_EQ(server.requestsFor("/gate/ios/").size(), 6u);
    }
}

TEST_F(NetTest, ASlowButLiveGatewayAnswerStillArrives) {
    Net::writeCache(Json{{"isOk", true}, {"title", "Cached"}, {"__t", 123}});
    // The same idle floor as the previous test, but a 20-second deadline, so only speed decides.
    Net::gatewayLimits() = {.connectSeconds = 2, .idleSeconds = 1, .idleBytesPerSecond = 1024, .deadlineSeconds = 20};
    Json fresh = kFresh;
    // 64 KB of padding makes the body big enough that its pacing matters: 4096 bytes every 0.02 s
    // is 204,800 bytes a second, about 17 chunks, so the transfer takes roughly 0.34 seconds.
    fresh["padding"] = std::string(64 * 1024, 'p');
    const std::string sealed = seal(fresh.dump());
    // About 200 KB/s: a third of a second in all, always above the floor.
    answerConfig([sealed] { return Reply::bytes(sealed, "application/octet-stream").paced(4096, 0.02); });
    auto model = load(60);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title, "Fresh");
    // A single request shows the slow answer was accepted on its first attempt.
    EXPECT_EQ(server.requestsFor("/gate/ios/").size(), 1u);
}

TEST_F(NetTest, WithoutAnswerOrCacheThePackageFileIsUsedWithoutStamp) {
    gatewayDown();
    // No cache exists and the gateway fails, so the package file "corvo.config" in the bundle
    // supplies the model.
    auto model = load();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title, "Velomira");
    // A model from the package file carries stamp 0 and its local URL is still resolved into the
    // bundle.
    EXPECT_EQ(model->t_, 0);
    EXPECT_EQ(model->url, platform::Bundle::main().resourceURL() + "www/index.html");
    EXPECT_FALSE(cacheBytes()) << "only a fresh answer is cached";
}

TEST_F(NetTest, ClearingTheCachesMakesAnOfflineStartUseThePackageFile) {
    answerConfigSealed(kFresh);
    ASSERT_TRUE(load());
    ASSERT_TRUE(cacheBytes());

    bool cleared = false;
    // The completion is posted to the main queue, so `runPending` must run before `cleared` can
    // turn true.
    VQCache::clear([&] { cleared = true; });
    env.loop().runPending();
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cacheBytes());

    // A dropped connection makes the load fall through the missing cache to the package file.
    answerConfig([] { return Reply::drop(); });
    auto model = load();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title, "Velomira");
    EXPECT_EQ(model->t_, 0);
}

TEST_F(NetTest, AnAnswerThatDoesNotDecipherFallsBackAtOnceWithoutRetry) {
    Net::writeCache(Json{{"isOk", true}, {"title", "Cached"}, {"__t", 5}});
    answerConfig([] { return Reply::bytes("definitely not DES", "application/octet-stream"); });
    // The virtual clock must not move: an answer that does not decipher is not retried after a
    // 2-second wait, and the cache is used at once.
    double start = env.loop().monotonicTime();
    auto model = load();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title, "Cached");
    EXPECT_EQ(server.requestsFor("/gate/ios/").size(), 1u);
    EXPECT_EQ(env.loop().monotonicTime(), start);
}

TEST_F(NetTest, AnAnswerThatIsNotAnObjectCountsAsNoAnswer) {
    Net::writeCache(Json{{"isOk", true}, {"title", "Cached"}, {"__t", 5}});
    auto before = cacheBytes();
    // A correctly sealed JSON array deciphers but is not an object; it is treated as no answer, so
    // the cache is used and left byte-for-byte.
    answerConfig([] { return Reply::bytes(seal("[1, 2, 3]"), "application/octet-stream"); });
    auto model = load();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title, "Cached");
    EXPECT_EQ(cacheBytes(), before);
}

TEST_F(NetTest, AFreshAnswerThatDoesNotMapLeavesNoConfigurationAndKeepsTheCache) {
    Net::writeCache(Json{{"isOk", true}, {"title", "Cached"}, {"__t", 5}});
    auto before = cacheBytes();
    // A statistics key is set so the check below can show that statistics do not start when
    // mapping fails.
    editInfo([](Json& info) { info["QXApp"]["qq_mta"] = "mta-key"; });
    // "b" holds text where the model needs a number, so mapping fails after a successful decipher.
    answerConfigSealed(Json{{"isOk", true}, {"b", "many"}});
    // A model is set first, so a null result can only come from this failed load replacing it.
    Net::setVQ(std::make_shared<VQModel>());  // a previous configuration is replaced by absent
    EXPECT_FALSE(load());
    EXPECT_FALSE(Net::getVQ());
    // The unmappable answer is not cached, and the load does not fall back to the old cache
    // either.
    EXPECT_EQ(cacheBytes(), before);
    EXPECT_FALSE(registeredUserAgent());
    EXPECT_TRUE(MTA::startedKeys().empty());
}

TEST_F(NetTest, AGatewayAnswerThatCannotBeUsedIsNamedOnceWithItsAddressAndCause) {
    // Every expected message starts from the full configuration URL, including its query items.
    const std::string from = "vqapp: the gateway's answer from " + Net::getUrlWithRelative("gate/ios/");
    struct Case {
        std::string body;
        std::string line;  // the start of the one line that names it
        bool cached;       // the cache is used instead
    };
    const Case cases[] = {
        {"definitely not DES", from + " cannot be deciphered with the bundle identifier \"com.velomira.demo\"\n", true},
        {seal(""), from + " is empty once deciphered\n", true},
        {seal("{\"isOk\": tru"), from + " once deciphered is not JSON: ", true},
        {seal("[1, 2, 3]"), from + " is not a JSON object\n", true},
        {seal(R"({"isOk": true, "b": "many"})"),
         "vqapp: the gateway's configuration from " + Net::getUrlWithRelative("gate/ios/") +
             " does not map: value of \"b\"",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The cache is rewritten for each case, so a fallback always has something to return.
        Net::writeCache(Json{{"isOk", true}, {"title", "Cached"}, {"__t", 5}});
        const std::string body = c.body;
        answerConfig([body] { return Reply::bytes(body, "application/octet-stream"); });
        testing::internal::CaptureStderr();
        auto model = load();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(model != nullptr, c.cached);
        const auto at = said.find(c.line);
        EXPECT_NE(at, std::string::npos) << said;
        // Searching again from one past the first match shows the message appears exactly once.
        EXPECT_EQ(said.find(c.line, at + 1), std::string::npos) << "named more than once:\n" << said;
        // Every line the gateway client writes is the program's.
        std::istringstream lines(said);
        // `rfind` with position 0 tests the prefix of each captured line.
        for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("vqapp: ", 0), 0u) << line;
    }
}

TEST_F(NetTest, AHomePageOfThePackageThatDoesNotExistIsNamedOnce) {
    struct Case {
        std::string url;
        bool named;
    };
    const Case cases[] = {
        {"local:www/index.html?x=1#top", false},
        {"local:www/missing.html", true},
        {"local:www", true},
        {"local:", true},
        {"https://shop.example/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        answerConfigSealed(Json{{"isOk", true}, {"url", c.url}});
        testing::internal::CaptureStderr();
        ASSERT_TRUE(load());
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string line = "vqapp: the home page \"" + c.url + "\" names no file of the package " + bundle + "\n";
        // The whole of stderr is compared, so a silent case must write nothing at all.
        EXPECT_EQ(said, c.named ? line : "");
    }
}

TEST_F(NetTest, CorruptCacheFallsBackToThePackageFileAndIsLeftInPlace) {
    gatewayDown();
    // The file starts like a binary plist but is not one. It fails to read, and the load goes on
    // to the package file.
    testsupport::writeTextFile(cachePath(), "bplist00 but not really");
    auto before = cacheBytes();
    auto model = load();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title, "Velomira");
    // The unreadable cache is neither removed nor overwritten.
    EXPECT_EQ(cacheBytes(), before);
}

TEST_F(NetTest, WithNothingAnywhereTheCallbackGetsTheConfigurationAsItStood) {
    gatewayDown();
    // Cutting the package file to 13 bytes makes it unreadable, so with no gateway and no cache
    // there is nothing to load.
    std::filesystem::resize_file(bundle + "/corvo.config", 13);  // truncated package file
    EXPECT_FALSE(load());
    EXPECT_FALSE(Net::getVQ());
    // No user agent is registered when the load yields no configuration.
    EXPECT_FALSE(registeredUserAgent());

    // With the package file gone and a model already set, the load hands back that same pointer
    // instead of null.
    std::filesystem::remove(bundle + "/corvo.config");
    auto previous = std::make_shared<VQModel>();
    previous->title = "Previous";
    Net::setVQ(previous);
    EXPECT_EQ(load(), previous);
}

TEST_F(NetTest, EmptyUrlIsReplacedByTheWebSettingWhileTheCacheKeepsItAsSent) {
    editInfo([](Json& info) { info["QXApp"]["web"] = "https://web.example/home"; });
    // An empty "url" is replaced in the model by the "web" setting, but the cache keeps the answer
    // exactly as the gateway sent it.
    answerConfigSealed(Json{{"isOk", true}, {"url", ""}});
    auto model = load();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->url, "https://web.example/home");
    auto cached = Net::readCache();
    ASSERT_TRUE(cached);
    EXPECT_EQ((*cached)["url"], "");
    auto requests = server.requestsFor("/gate/ios/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queryItems()["__v"], "10028");
}

TEST_F(NetTest, LocalStartPagesStayInsideThePackage) {
    struct Case {
        std::string url;
        std::optional<std::string> resolved;  // after the resource folder URL
    };
    const Case cases[] = {
        {"local:www/index.html?x=1#top", "www/index.html?x=1#top"},
        {"local:www/../www/index.html", "www/../www/index.html"},
        {"local:", ""},
        {"local:../secret.html", std::nullopt},
        {"local:www/../../secret.html", std::nullopt},
        {"local:www/%2e%2E/%2E%2e/secret.html", std::nullopt},
        {"local:www\\..\\..\\secret.html", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        answerConfigSealed(Json{{"isOk", true}, {"url", c.url}});
        auto model = load();
        ASSERT_TRUE(model);
        // The model is still returned for refused paths; only its `url` is absent.
        if (c.resolved)
            EXPECT_EQ(model->url, platform::Bundle::main().resourceURL() + *c.resolved);
        else
            EXPECT_FALSE(model->url);
    }
}

TEST_F(NetTest, WithoutACallbackTheLoadKeepsTheConfigurationButRegistersNothing) {
    answerConfigSealed(kFresh);
    // Without a callback the load still stores its model, but the URL is left as sent ("local:..."
    // unresolved) and no user agent is registered.
    Net::vq(nullptr);
    // Waiting on `getVQ` is the only way to see completion when there is no callback.
    ASSERT_TRUE(env.loop().runUntil([] { return Net::getVQ() != nullptr; }));
    EXPECT_EQ(Net::getVQ()->url, "local:www/index.html");
    EXPECT_FALSE(registeredUserAgent());
}

TEST_F(NetTest, StatisticsServicesStartWithTheirBuildSettings) {
    editInfo([](Json& info) {
        info["QXApp"]["qq_mta"] = "mta-key";
        info["QXApp"]["mtj_appkey"] = "mtj-id";
    });
    answerConfigSealed(kFresh);
    ASSERT_TRUE(load());
    EXPECT_EQ(MTA::startedKeys(), (std::vector<std::string>{"mta-key"}));
    EXPECT_EQ(BaiduMobStat::defaultStat().startedIds(), (std::vector<std::string>{"mtj-id"}));

    MTA::resetForTesting();
    // Clearing the configuration shows that `initStat` starts no service without one.
    Net::setVQ(nullptr);
    Net::initStat();  // nothing without a configuration
    EXPECT_TRUE(MTA::startedKeys().empty());
}

// ---- user agents ----

TEST_F(NetTest, GatewayRequestsCarryTheShellUserAgent) {
    struct Case {
        const char* device;
        std::function<void(Json&)> edit;
        std::string agent;
    };
    const Case cases[] = {
        {"iphone8", [](Json&) {}, "vqapp/1.0 (iPhone; iOS 11.0; Scale/2.00) VQ-APP/iPhone10,1/375x667"},
        {"iphone8plus",
         [](Json& i) {
             i.erase("CFBundleExecutable");
             i.erase("CFBundleShortVersionString");
         },
         "com.velomira.demo/1 (iPhone; iOS 11.0; Scale/3.00) VQ-APP/iPhone10,2/414x736"},
        {"ipad", [](Json& i) { i["CFBundleExecutable"] = "Café"; },
         "Cafe/1.0 (iPad; iOS 11.0; Scale/2.00) VQ-APP/iPad7,5/768x1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        platform::Device::setCurrent(*platform::Device::profileNamed(c.device));
        // Each case gets its own bundle copy, so edits from one case do not carry into the next.
        bundle = env.copyBundle(VQ_DEMO_BUNDLE, std::string(c.device) + ".bundle");
        editInfo(c.edit);
        server.clearRequests();
        bool done = false;
        Net::api(
            server.url("/ua"), std::nullopt, [&](Net::Answer) { done = true; }, 0);
        ASSERT_TRUE(env.loop().runUntil([&] { return done; }));
        auto requests = server.requestsFor("/ua");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("user-agent"), c.agent);
    }
}

// The scale is written with a decimal point whatever the user's locale
// (the agent that every gateway request above carries).
TEST_F(NetTest, TheGatewayUserAgentIsTheSameUnderACommaDecimalLocale) {
    testsupport::CommaDecimalLocale comma;
    // The test is skipped where no comma-decimal locale is installed, rather than passing without
    // checking anything.
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    platform::Device::setCurrent(*platform::Device::profileNamed("iphone8plus"));
    EXPECT_EQ(Net::gatewayUserAgent(), "vqapp/1.0 (iPhone; iOS 11.0; Scale/3.00) VQ-APP/iPhone10,2/414x736");
}

TEST_F(NetTest, WebUserAgentIsRegisteredFromTheConfiguration) {
    struct Case {
        std::optional<std::string> ua, uaExt;
        bool engineHook;
        std::string expected;
    };
    const Case cases[] = {
        {"Custom/1", "Ext/2", true, "Custom/1 VQ-APP/28/1"},
        {"", "Ext/2", true, "Engine/9 Ext/2 VQ-APP/28/1"},
        {std::nullopt, std::nullopt, true, "Engine/9 VQ-APP/28/1"},
        {std::nullopt, "", true, "Engine/9 VQ-APP/28/1"},
        {"Custom/1\r\nX-Injected: 1", std::nullopt, true, "Custom/1X-Injected: 1 VQ-APP/28/1"},
        {std::nullopt, std::nullopt, false,
         "Mozilla/5.0 (iPhone; CPU iPhone OS 11_0 like Mac OS X) AppleWebKit/604.1.38 (KHTML, like Gecko) "
         "Mobile/15A372 VQ-APP/28/1"},
    };
    for (const auto& c : cases) {
        auto model = std::make_shared<VQModel>();
        model->ua = c.ua;
        model->uaExt = c.uaExt;
        Net::setVQ(model);
        // Setting or clearing the hook per case picks which base agent `Net::ua` builds on.
        Net::engineUserAgent() = c.engineHook ? std::function<std::string()>([] { return "Engine/9"; }) : nullptr;
        Net::ua();
        EXPECT_EQ(registeredUserAgent(), c.expected);
    }
}

// Without an engine of its own the shell builds on the device's web view
// agent: a mobile one, so sites serve the layout of the device shown, and
// its system version is the profile's.
TEST_F(NetTest, WebUserAgentBuildsOnTheDeviceProfilesOwnAgent) {
    struct Case {
        std::string device, systemVersion, expected;
    };
    const Case cases[] = {
        {"iphone8", "",
         "Mozilla/5.0 (iPhone; CPU iPhone OS 11_0 like Mac OS X) AppleWebKit/604.1.38 (KHTML, like Gecko) "
         "Mobile/15A372 Ext/2 VQ-APP/28/1"},
        {"iphonese", "",
         "Mozilla/5.0 (iPhone; CPU iPhone OS 11_0 like Mac OS X) AppleWebKit/604.1.38 (KHTML, like Gecko) "
         "Mobile/15A372 Ext/2 VQ-APP/28/1"},
        {"ipad", "",
         "Mozilla/5.0 (iPad; CPU OS 11_0 like Mac OS X) AppleWebKit/604.1.38 (KHTML, like Gecko) "
         "Mobile/15A372 Ext/2 VQ-APP/28/1"},
        {"iphone8plus", "11.2.5",
         "Mozilla/5.0 (iPhone; CPU iPhone OS 11_2_5 like Mac OS X) AppleWebKit/604.1.38 (KHTML, like Gecko) "
         "Mobile/15A372 Ext/2 VQ-APP/28/1"},
    };
    auto model = std::make_shared<VQModel>();
    model->uaExt = "Ext/2";
    Net::setVQ(model);
    for (const auto& c : cases) {
        platform::Device::setCurrent(*platform::Device::profileNamed(c.device));
        if (!c.systemVersion.empty()) platform::Device::setSystemVersion(c.systemVersion);
        Net::ua();
        EXPECT_EQ(registeredUserAgent(), c.expected) << c.device;
    }
}

TEST_F(NetTest, WebUserAgentIsNotStoredOnDiskAndNeedsAConfiguration) {
    // Without a configuration, `Net::ua` registers nothing.
    Net::ua();
    EXPECT_FALSE(registeredUserAgent());
    answerConfigSealed(kFresh);
    ASSERT_TRUE(load());
    EXPECT_TRUE(registeredUserAgent());
    // Resetting the standard defaults stands for a new start; the registered agent is gone, so it
    // lived only in memory.
    platform::UserDefaults::resetStandard();  // the next start
    EXPECT_FALSE(registeredUserAgent());
}

// ---- answers the client accepts ----

TEST_F(NetTest, AcceptsOnlySuccessStatusesAndJsonContentTypes) {
    struct Case {
        int status;
        std::string type, body;
        bool useDes, accepted;
    };
    const std::string sealed = seal(R"({"a":1})");
    const Case cases[] = {
        {200, "application/json", R"({"a":1})", false, true},
        {201, "text/json", R"({"a":1})", false, true},
        {299, "text/javascript; charset=utf-8", R"({"a":1})", false, true},
        {200, "text/html", R"({"a":1})", false, false},
        {200, "text/plain", R"({"a":1})", false, false},
        {200, "application/json", "{not json", false, false},
        {300, "application/json", R"({"a":1})", false, false},
        {404, "application/json", R"({"a":1})", false, false},
        {500, "application/json", R"({"a":1})", false, false},
        {200, "text/html", sealed, true, true},
        {200, "application/octet-stream", sealed, true, true},
        {403, "application/octet-stream", sealed, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.type);
        server.route("POST", "/api", [c](const Request&) {
            // The route captures the case by value, so it keeps its own copy for the request.
            Reply r = Reply::bytes(c.body, c.type);
            r.status = c.status;
            return r;
        });
        auto answer = apiAnswer("/api", c.useDes);
        if (c.accepted)
            EXPECT_EQ(answer, Json({{"a", 1}}));
        else
            EXPECT_FALSE(answer);
    }
}

TEST_F(NetTest, AnswersLargerThanTheCapAreRefusedAlsoWhenTheyArriveCompressed) {
    const std::size_t cap = Net::kMaxAnswerBytes;
    const std::string head = R"({"a":1})";
    struct Case {
        const char* name;
        std::string body;
        bool gzip, accepted;
    };
    const Case cases[] = {
        {"at the cap", head + std::string(cap - head.size(), ' '), false, true},
        {"one byte over", head + std::string(cap + 1 - head.size(), ' '), false, false},
        // A small transfer that unpacks to eight times the cap.
        {"compressed over", testsupport::gzippedFill(head, ' ', 8 * cap), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Captures the case by reference; `cases` outlives every request made in the loop.
        server.route("POST", "/api", [&c](const Request&) {
            Reply r = Reply::bytes(c.body, "application/json");
            if (c.gzip) r.extraHeaders = {{"Content-Encoding", "gzip"}};
            return r;
        });
        auto answer = apiAnswer("/api");
        if (c.accepted)
            EXPECT_EQ(answer, Json({{"a", 1}}));
        else
            EXPECT_FALSE(answer);
    }
}

TEST_F(NetTest, ATransportErrorIsRetriedAndASuccessIsNot) {
    int calls = 0;
    server.route("POST", "/flaky",
                 [&calls](const Request&) { return ++calls < 3 ? Reply::drop() : Reply::json(R"({"ok":true})"); });
    bool done = false;
    Net::Answer answer;
    Net::api(
        server.url("/flaky"), Json{{"x", "1 2"}},
        [&](Net::Answer a) {
            answer = std::move(a);
            done = true;
        },
        3);
    ASSERT_TRUE(env.loop().runUntil([&] { return done; }));
    EXPECT_EQ(answer, Json({{"ok", true}}));
    auto requests = server.requestsFor("/flaky");
    ASSERT_EQ(requests.size(), 3u);
    // The parameters are sent as a form; the space survives encoding and decoding.
    EXPECT_EQ(requests[2].form()["x"], "1 2");
    EXPECT_EQ(requests[2].header("content-type"), "application/x-www-form-urlencoded");
}

// ---- order requests, login and log ----

TEST_F(NetTest, WxPayPostsTheOrderAndMapsTheAnswer) {
    auto config = std::make_shared<VQModel>();
    // The form's "id" is taken from the configuration's `vqid`.
    config->vqid = 42;
    Net::setVQ(config);
    server.route("POST", "/pay/wx/", [](const Request&) {
        return Reply::json(R"({"e":0,"m":"ok","d":{"appid":"wx1","prepayid":"pp","timestamp":"1700000000"}})");
    });
    bool done = false;
    std::shared_ptr<VQRetWxPay> ret;
    // A missing title becomes "支付订单" and a missing attach becomes an empty field, as the form
    // checks show.
    Net::wxPay(std::nullopt, "order-1", "0.01", std::nullopt, [&](std::shared_ptr<VQRetWxPay> r) {
        ret = std::move(r);
        done = true;
    });
    ASSERT_TRUE(env.loop().runUntil([&] { return done; }));
    ASSERT_TRUE(ret);
    EXPECT_EQ(ret->e, 0);
    ASSERT_TRUE(ret->d);
    EXPECT_EQ(ret->d->prepayid, "pp");

    auto requests = server.requestsFor("/pay/wx/");
    ASSERT_EQ(requests.size(), 1u);
    auto form = requests[0].form();
    EXPECT_EQ(form["id"], "42");
    EXPECT_EQ(form["title"], "支付订单");
    EXPECT_EQ(form["orderid"], "order-1");
    EXPECT_EQ(form["amount"], "0.01");
    EXPECT_EQ(form["attach"], "");
    EXPECT_EQ(requests[0].queryItems()["__k"], kBundleId);
}

TEST_F(NetTest, OrderRequestsAreTriedFourTimesThenAnswerAbsent) {
    gatewayDown();
    bool done = false;
    // Starts non-null, so a null at the end proves the callback cleared it.
    std::shared_ptr<VQRetAlipay> ret = std::make_shared<VQRetAlipay>();
    Net::aliPay("Title", "o", "1", "a", [&](std::shared_ptr<VQRetAlipay> r) {
        ret = std::move(r);
        done = true;
    });
    // Order requests have four attempts, 2 seconds apart, against the configuration's six.
    expectAttempts("/pay/ali/", 4, done);
    EXPECT_FALSE(ret);
}

TEST_F(NetTest, AliPayAnswerThatDoesNotMapIsAbsentAndNotRetried) {
    // "e" holds text where the return type needs a number, so mapping fails and the request is not
    // repeated.
    server.route("POST", "/pay/ali/", [](const Request&) { return Reply::json(R"({"e":"refused","m":"x"})"); });
    bool done = false;
    std::shared_ptr<VQRetAlipay> ret = std::make_shared<VQRetAlipay>();
    Net::aliPay(std::nullopt, "o", "2.50", "extra", [&](std::shared_ptr<VQRetAlipay> r) {
        ret = std::move(r);
        done = true;
    });
    ASSERT_TRUE(env.loop().runUntil([&] { return done; }));
    EXPECT_FALSE(ret);
    auto requests = server.requestsFor("/pay/ali/");
    ASSERT_EQ(requests.size(), 1u);
    auto form = requests[0].form();
    // With the ali request a missing title is left out of the form entirely, unlike the wx
    // default. Without a configuration "id" is "0".
    EXPECT_EQ(form.count("title"), 0u);
    EXPECT_EQ(form["id"], "0");
    EXPECT_EQ(form["amount"], "2.50");
    EXPECT_EQ(form["attach"], "extra");
}

TEST_F(NetTest, WxLoginGivesTheAnswerObject) {
    struct Case {
        std::string body;
        std::optional<Json> expected;
    };
    const Case cases[] = {
        {R"({"openid":"o1","nickname":"N"})", Json{{"openid", "o1"}, {"nickname", "N"}}},
        {R"(["not", "an", "object"])", std::nullopt},
    };
    for (const auto& c : cases) {
        server.route("POST", "/gate/wxlogin/", [c](const Request&) { return Reply::json(c.body); });
        bool done = false;
        // A sentinel value, so a null expectation can only pass if the callback really wrote
        // nullopt.
        Net::Answer answer = Json("untouched");
        Net::netWxLogin("auth-code", [&](Net::Answer a) {
            answer = std::move(a);
            done = true;
        });
        ASSERT_TRUE(env.loop().runUntil([&] { return done; }));
        EXPECT_EQ(answer, c.expected);
    }
    // Only the last login request is inspected; each case sent "auth-code".
    EXPECT_EQ(server.requestsFor("/gate/wxlogin/").back().form()["code"], "auth-code");
}

TEST_F(NetTest, OrdersAndLoginsWaitForAGatewayPastTheConfigurationsBudget) {
    // Each answer comes after 3 seconds of silence, three times the budget
    // of a configuration attempt: a person waiting on an order or a login
    // gets the platform's minute.
    Net::gatewayLimits() = {.connectSeconds = 1, .idleSeconds = 1, .idleBytesPerSecond = 1024, .deadlineSeconds = 1};
    auto late = [](std::string body) {
        return [body](const Request&) {
            // Sleeps on the server's handler thread in real time; the client sees 3 seconds of
            // silence before any byte.
            std::this_thread::sleep_for(std::chrono::seconds(3));  // the gateway's own slowness
            return Reply::json(body);
        };
    };
    server.route("POST", "/pay/wx/", late(R"({"e":0,"m":"wx"})"));
    server.route("POST", "/pay/ali/", late(R"({"e":0,"m":"ali"})"));
    server.route("POST", "/gate/wxlogin/", late(R"({"openid":"o1"})"));
    std::shared_ptr<VQRetWxPay> wx;
    std::shared_ptr<VQRetAlipay> ali;
    std::optional<Net::Answer> login;
    Net::wxPay("T", "o", "1", std::nullopt,
               [&](std::shared_ptr<VQRetWxPay> r) { wx = r ? r : std::make_shared<VQRetWxPay>(); });
    Net::aliPay("T", "o", "1", std::nullopt,
                [&](std::shared_ptr<VQRetAlipay> r) { ali = r ? r : std::make_shared<VQRetAlipay>(); });
    Net::netWxLogin("code", [&](Net::Answer a) { login = std::move(a); });
    // Up to 30 real seconds, enough for three 3-second answers.
    ASSERT_TRUE(env.loop().runUntil([&] { return wx && ali && login; }, 3600, 30));
    EXPECT_EQ(wx->m, "wx");
    EXPECT_EQ(ali->m, "ali");
    EXPECT_EQ(*login, (Json{{"openid", "o1"}}));
    // One request each shows no attempt was cut short by the 1-second limits and then retried.
    for (const char* path : {"/pay/wx/", "/pay/ali/", "/gate/wxlogin/"})
        EXPECT_EQ(server.requestsFor(path).size(), 1u) << path << " is asked once";
}

TEST_F(NetTest, LogIsSentOnlyWithSwitchC5) {
    // Returns false when there is no configuration, and again while bit 5 of `c` is clear.
    EXPECT_FALSE(Net::log("no config", 1, 2));
    auto config = std::make_shared<VQModel>();
    config->vqid = 9;
    Net::setVQ(config);
    EXPECT_FALSE(Net::log("switch off", 1, 2));

    // Bit 5 of `c` is the switch the test name calls C5.
    config->c = 1ull << 5;
    server.route("POST", "/gate/log/", [](const Request&) { return Reply::json("{}"); });
    // The call only starts the request; running the loop delivers it before the form is read.
    ASSERT_TRUE(Net::log("hello log", 18, 3));
    env.loop().runUntilIdle();
    auto requests = server.requestsFor("/gate/log/");
    ASSERT_EQ(requests.size(), 1u);
    auto form = requests[0].form();
    // The form carries the two numbers as "c" and "l", the text as "s", the configuration's `vqid`
    // as "a" and the device identifier as "d".
    EXPECT_EQ(form["c"], "18");
    EXPECT_EQ(form["l"], "3");
    EXPECT_EQ(form["s"], "hello log");
    EXPECT_EQ(form["a"], "9");
    EXPECT_EQ(form["d"], VQConfig::deviceId());
}

TEST_F(NetTest, SetTimeoutRunsOnTheMainQueueAfterWholeSeconds) {
    bool ran = false;
    Net::setTimeout(3, [&] { ran = true; });
    // At 2.9 seconds of the 3 the callback has not run; the final 0.1 seconds reaches the whole 3.
    env.loop().advance(2.9);
    EXPECT_FALSE(ran);
    env.loop().advance(0.1);
    EXPECT_TRUE(ran);
}

// ---- nesting and exact cache ----

namespace {

// A configuration whose key "x" holds `arrays` nested arrays: the whole
// answer is one level deeper.
std::string configWithDeepKey(std::size_t arrays) {
    // With `arrays` set to 255 the answer is 256 levels deep counting the outer object; with 256
    // it is 257.
    return R"({"isOk":true,"title":"Deep","x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

}  // namespace

TEST_F(NetTest, AnAnswerNestedTooDeepIsRefusedAndTheCacheStaysAndIsUsed) {
    // 256 arrays is one level past the limit. The larger counts show that much deeper answers are
    // refused the same way and leave the cache as it was.
    for (std::size_t arrays : {256u, 1023u, 100000u}) {
        SCOPED_TRACE(arrays);
        Net::writeCache(Json{{"isOk", true}, {"title", "Cached"}, {"__t", 5}});
        auto before = cacheBytes();
        std::string body = seal(configWithDeepKey(arrays));
        answerConfig([body] { return Reply::bytes(body, "application/octet-stream"); });
        testing::internal::CaptureStderr();
        auto model = load();
        std::string message = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(model);
        EXPECT_EQ(model->title, "Cached");
        EXPECT_EQ(cacheBytes(), before);
        // The refusal names the 256-level limit on stderr.
        EXPECT_NE(message.find("nested deeper than 256 levels"), std::string::npos) << message;
    }
}

TEST_F(NetTest, WhatIsCachedReadsBackExactly) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"the deepest answer taken", configWithDeepKey(255)},
        {"texts and keys with a zero character", R"({"isOk":true,"title":"a\u0000b","k\u0000x":1,"msg":"a\u0000b"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the cache makes sure what is read back was written by this load.
        std::filesystem::remove(cachePath());
        std::string body = seal(c.text);
        answerConfig([body] { return Reply::bytes(body, "application/octet-stream"); });
        ASSERT_TRUE(load());
        Json expected = Json::parse(c.text);
        expected["__t"] = 1800000000;
        EXPECT_EQ(Net::readCache(), expected);
    }
}
