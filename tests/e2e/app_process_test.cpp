// The vqapp program itself, run as the user runs it: against the gateway at
// the address the build masked into it and a local page server, each run in
// a fresh home with a package of its own. A second start hands pushes and
// scheme URLs to the running instance.

#include "config/net.h"
#include "config/vq_tools.h"
#include "platform/core/json.h"
#include "platform/net/http_client.h"
#include "platform/gtk/app_runner.h"
#include "support/app_alert.h"
#include "support/app_run.h"
#include "support/gateway_mask.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Json;
using testsupport::AppTest;
using testsupport::Reply;
using testsupport::Request;

// Gives each test a started-in-SetUp `app` with a fallback page route, plus helpers to read
// recorded requests, hand two coloured pages to a running instance and check how they stack, and
// wait on times stamped by server threads.
class AppProcess : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // When AppTest::SetUp skipped the test there is no usable app to configure, so the route
        // below is not added.
        if (IsSkipped()) return;
        // Any path without its own route gets an HTML page whose title and body are the request
        // path: GET /pushed.html answers a page titled "/pushed.html". Tests then only need to see
        // that the request arrived.
        app->pages().setDefault([](const Request& r) {
            return Reply::html("<!DOCTYPE html><html><head><title>" + r.path + "</title></head><body>" + r.path +
                               "</body></html>");
        });
    }

    std::optional<Request> firstRequestFor(const std::string& path) {
        // The page server keeps every request for the path. An empty list means none has arrived
        // yet, which callers see as nullopt rather than as a request.
        auto all = app->pages().requestsFor(path);
        if (all.empty()) return std::nullopt;
        return all.front();
    }
    // A configuration whose pages show the navigation bar (bit 2 of b).
    Json withBar() const {
        Json c = app->configuration();
        // 1ull << 2 is 4: only bit 2 is set, and it replaces whatever b the configuration had.
        c["b"] = 1ull << 2;
        return c;
    }
    // A second start with the URLs of two coloured pages; its exit status.
    int handOverTwoPages() {
        app->colourPage("/first.html", kFirstColour);
        app->colourPage("/second.html", kSecondColour);
        // Both URLs go in one second start, first then second. The expected result is the second
        // page on top of the first.
        return app->run({"vqapp://app?url=" + app->url("/first.html"), "vqapp://app?url=" + app->url("/second.html")});
    }
    // The second page shows, and Back shows the first under it.
    void expectSecondOnFirst() {
        using testsupport::Screenshot;
        EXPECT_TRUE(
            app->waitForScreen("second", [](const Screenshot& s) { return testsupport::fills(s, kSecondColour); }));
        // The bar starts 20 down and is 44 high, so y = 20 + 22 = 42 is its middle; x = 30 is near
        // the left edge.
        ASSERT_TRUE(app->tap({30, 20 + 44 / 2.0}));  // the bar's back button
        EXPECT_TRUE(app->waitForScreen("first", [](const Screenshot& s) {
            return testsupport::fills(s, kFirstColour);
        })) << "the first URL's page is not under the second";
    }
    // Static constexpr members, so the captureless screenshot lambdas above can use them.
    static constexpr testsupport::Rgba kFirstColour{200, 40, 40};
    static constexpr testsupport::Rgba kSecondColour{40, 160, 60};

    // One cache per bundle under the run's own home, so runs never share a cached answer.
    std::string cacheFile() const { return app->home() + "/cache/" + app->bundleId() + "/vq.cache"; }
    // Nanoseconds on the steady clock (the servers answer on their own threads).
    static long long now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
    // Waits in real time until the value the servers' threads set is there.
    static bool waitForValue(const std::atomic<long long>& value, double timeoutSeconds) {
        // Real-time deadline, polled every 20 ms. Zero means the handler has not run yet; the
        // result is true as soon as any nonzero time is stored.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        while (value.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return value.load() != 0;
    }
};

TEST_F(AppProcess, TheGatewaysConfigurationIsFetchedCachedAndShownWithTheShellsHeaders) {
    app->serveConfiguration(app->configuration());
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageRequest("/home.html"));

    auto gate = app->gatewayRequests();
    ASSERT_FALSE(gate.empty());
    EXPECT_EQ(gate[0].method, "POST");
    // The gateway call names the package by its bundle identifier in __k and the shell's version
    // in __v.
    EXPECT_EQ(gate[0].queryItems()["__k"], app->bundleId());
    EXPECT_EQ(gate[0].queryItems()["__v"], "28");
    // Anchored at the end: the gateway's user agent must close with the device model and its
    // 375x667 screen.
    EXPECT_TRUE(std::regex_search(gate[0].header("user-agent"), std::regex(" VQ-APP/iPhone10,1/375x667$")))
        << gate[0].header("user-agent");

    auto page = firstRequestFor("/home.html");
    ASSERT_TRUE(page);
    // Thirty-six characters of upper-case hex and dashes: the installation id in UUID form that
    // pages get in x-app.
    EXPECT_TRUE(std::regex_match(page->header("x-app"), std::regex("[0-9A-F-]{36}"))) << page->header("x-app");
    std::string agent = page->header("user-agent");
    // The size check keeps compare from starting before the string. " VQ-APP/28/1" is exactly 12
    // characters, so this checks the suffix.
    EXPECT_TRUE(agent.size() > 12 && agent.compare(agent.size() - 12, 12, " VQ-APP/28/1") == 0) << agent;

    EXPECT_TRUE(fs::exists(cacheFile())) << "the answer is cached";

    // The next start, without the gateway, shows the cached configuration.
    app->stop();
    // With the gateway down and the old requests cleared, the request found next can only come
    // from this second start.
    app->gatewayDown();
    app->pages().clearRequests();
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageRequest("/home.html", 60));
    auto again = firstRequestFor("/home.html");
    ASSERT_TRUE(again);
    // The installation id outlives the process: the second start sends the same x-app as the
    // first.
    EXPECT_EQ(again->header("x-app"), page->header("x-app")) << "the same installation";
}

TEST_F(AppProcess, WithoutGatewayAndCacheThePackageFileIsUsed) {
    // The package's sealed configuration points at the page server.
    app->sealIntoPackage(app->configuration("/package.html"));
    // No gateway and no cache yet, so the sealed package file is the only source left.
    app->gatewayDown();
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageRequest("/package.html", 60));
    // Another program on this machine asks the same address, as the demo
    // package does: only this run's requests count.
    std::thread stranger([&] {
        platform::HttpRequest request;
        request.method = "POST";
        request.url = app->gatewayBase() + "gate/ios/?__k=com.velomira.demo&__v=28";
        request.limits.deadlineSeconds = 10;
        EXPECT_EQ(platform::HttpClient::perform(request).status, 404);
    });
    stranger.join();
    // Six asks before the package file is used; the stranger's request adds none.
    EXPECT_EQ(app->gatewayRequests().size(), 6u) << "the gateway was asked six times";
    // The configuration read from the package leaves no cache file behind.
    EXPECT_FALSE(fs::exists(cacheFile())) << "only a gateway answer is cached";
}

TEST_F(AppProcess, APushedPayloadsUrlOpensAPushedPage) {
    app->serveConfiguration(app->configuration());
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageRequest("/home.html"));

    // A push payload whose url field names the page to push. Its _j_uid and aps parts ride along
    // unchanged.
    Json payload = {{"_j_uid", 42}, {"url", app->url("/pushed.html")}, {"aps", {{"alert", "新消息"}}}};
    std::string file = app->writeFile("push.json", payload.dump());
    // Status 0 means the second process handed the file to the running instance and exited.
    EXPECT_EQ(app->run({"--push-background", file}), 0) << "the running instance took it";
    ASSERT_TRUE(app->waitForPageRequest("/pushed.html", 20));
    auto pushed = firstRequestFor("/pushed.html");
    // A pushed page's request carries the same kind of installation id as the home page.
    EXPECT_TRUE(std::regex_match(pushed->header("x-app"), std::regex("[0-9A-F-]{36}")));
}

TEST_F(AppProcess, ABadPushFileIsRefusedByTheRunningInstance) {
    app->serveConfiguration(app->configuration());
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageRequest("/home.html"));
    std::string notJson = app->writeFile("bad.json", "{not json");
    // A file that exists but is not JSON, and a file that does not exist, both end the handing
    // start with 1.
    EXPECT_EQ(app->run({"--push", notJson}), 1);
    EXPECT_EQ(app->run({"--push", app->home() + "/missing.json"}), 1);
    // An unknown option is a command-line error, status 2, different from the 1 given for a bad
    // push file.
    EXPECT_EQ(app->run({"--no-such-option"}), 2);
}

TEST_F(AppProcess, ASchemeUrlOpensItsPageOnceTheConfigurationIsLoaded) {
    // The page server records a request before its handler runs: the test
    // waits for the times the handlers set, not for the request. They are
    // shared with the handlers, which may outlive this test's body.
    auto openedAt = std::make_shared<std::atomic<long long>>(0);
    // Stamped by the gateway handler just before it answers; compared with openedAt below.
    auto answeredAt = std::make_shared<std::atomic<long long>>(0);
    app->pages().route("GET", "/scheme.html", [openedAt](const Request&) {
        *openedAt = now();
        return Reply::html("<!DOCTYPE html><title>scheme</title>");
    });
    // The gateway takes its time: the URL has to wait for the configuration.
    app->serveConfiguration(app->configuration());
    // The gateway's answer is sealed with the bundle identifier as key, as the shell expects.
    auto sealed = VQTools::encryptDES(app->configuration().dump(), app->bundleId());
    ASSERT_TRUE(sealed);
    std::string body(sealed->begin(), sealed->end()), key = app->bundleId();
    app->gateway().route("POST", app->gatewayPath("gate/ios/"), [answeredAt, body, key](const Request& r) {
        // Other programs asking the same address get 404 at once and are not delayed three
        // seconds.
        if (r.queryItems()["__k"] != key) return Reply::text("not this run's package", 404);
        // The configuration arrives at least 3 s after the start, which gives the scheme URL time
        // to arrive first.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        *answeredAt = now();
        return Reply::bytes(body, "application/octet-stream");
    });
    std::string target = app->url("/scheme.html");
    // The scheme URL comes on the first start itself, before any configuration exists.
    ASSERT_TRUE(app->start({"vqapp://app?url=" + target}));
    ASSERT_TRUE(waitForValue(*openedAt, 40)) << "the scheme URL's page opened";
    ASSERT_NE(answeredAt->load(), 0);
    // Strictly later: a page opened before the gateway's answer would fail this.
    EXPECT_GT(openedAt->load(), answeredAt->load()) << "opened after the configuration arrived";

    // A second start hands its URL to the running instance.
    std::string later = app->url("/later.html");
    // Status 0: the URL was handed to the running instance, which then requests it.
    EXPECT_EQ(app->run({"vqapp://app?url=" + later}), 0);
    EXPECT_TRUE(app->waitForPageRequest("/later.html", 20));
}

TEST_F(AppProcess, ASecondStartWithSeveralUrlsOpensEachInOrder) {
    app->serveConfiguration(withBar());
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageRequest("/home.html"));
    EXPECT_EQ(handOverTwoPages(), 0) << "both were handed over";
    expectSecondOnFirst();
    // Neither handed-over URL was reported as not opened.
    EXPECT_EQ(app->log().find("not opened"), std::string::npos) << app->log();
}

TEST_F(AppProcess, UrlsHandedOverBeforeThePagesExistEachOpenOnceTheyDo) {
    // The second argument delays the gateway's answer, so the handover below happens while no page
    // exists yet.
    app->serveConfiguration(withBar(), 4);  // the gateway takes its time
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    EXPECT_EQ(handOverTwoPages(), 0);
    // Checked right after the handover returns: even the home page has not been asked for, so both
    // URLs were queued.
    EXPECT_FALSE(app->pageRequested("/home.html")) << "the pages did not exist yet";
    expectSecondOnFirst();
}

TEST_F(AppProcess, HelpAndVersionPrintTheirTextWithTheGatewayAndStartNothing) {
    app->serveConfiguration(app->configuration());
    // Whoever serves the package's gateway reads its address here.
    const std::string gateway = "gateway: " + app->gatewayBase() + "\n";
    // [\s\S]* matches across newlines. The usage text must mention --bundle and --version, in that
    // order, and end with a blank line.
    const std::regex usage("Usage: vqapp [\\s\\S]*  --bundle DIR[\\s\\S]*  --version[\\s\\S]*\n\n");
    struct Case {
        const char* option;
        std::regex before;  // what comes before the gateway's line, the last
    } cases[] = {
        {"--help", usage},
        {"-h", usage},
        {"--version", std::regex("vqapp [0-9]+(\\.[0-9]+)*\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Only what this run adds to the shared log is examined.
        std::size_t before = app->log().size();
        EXPECT_EQ(app->run({c.option}), 0);
        std::string printed = app->log().substr(before);
        // Guards the substr below: shorter output cannot end with the gateway line.
        ASSERT_GE(printed.size(), gateway.size()) << printed;
        // The gateway's address is always the last line, whichever of the three options printed
        // it.
        EXPECT_EQ(printed.substr(printed.size() - gateway.size()), gateway) << printed;
        // regex_match needs the whole text before the gateway line to match, not just a piece of
        // it.
        EXPECT_TRUE(std::regex_match(printed.substr(0, printed.size() - gateway.size()), c.before)) << printed;
    }
    // No option here starts the application, so the gateway is never asked.
    EXPECT_TRUE(app->gatewayRequests().empty()) << "no application started";
    // A single dash is treated as an option, never as a URL, so it ends the start with status 2.
    EXPECT_EQ(app->run({"-x"}), 2) << "any other dash is an unknown option, not a URL";
    EXPECT_NE(app->log().find("unknown option -x"), std::string::npos);
}

TEST(AppCommandLine, TheScreenshotDelayReadsTheSameUnderACommaDecimalLocale) {
    if (auto why = testsupport::AppRun::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    testsupport::AppRun::Options options;
    // Under de_DE the decimal separator is a comma. "0.5" must still be read as half a second, and
    // the run must end with 0 and a picture.
    options.environment = {{"LC_ALL", "de_DE.UTF-8"}};
    testsupport::AppRun app(options);
    app.serveConfiguration(app.configuration());
    std::string png = app.home() + "/shot.png";
    EXPECT_EQ(app.run({"--screenshot", png, "--screenshot-after", "0.5", "--quit-after-screenshot"}, 60), 0)
        << app.log();
    EXPECT_TRUE(fs::exists(png));
}

TEST_F(AppProcess, TheScreenshotOptionsLeaveAPictureAndQuit) {
    app->serveConfiguration(app->configuration());
    std::string png = app->home() + "/shot.png";
    EXPECT_EQ(
        app->run({"--device", "iphonese", "--screenshot", png, "--screenshot-after", "1", "--quit-after-screenshot"},
                 60),
        0);
    ASSERT_TRUE(fs::exists(png));
    std::ifstream in(png, std::ios::binary);
    unsigned char header[24] = {};
    // The first 24 bytes of the PNG: 8 of signature, then the IHDR chunk's length and type (4
    // each). Width sits at 16 and height at 20.
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // Big-endian, as PNG stores it: bytes 00 00 01 40 give 320.
    auto be32 = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    // The iphonese device makes the window 320 by 568.
    EXPECT_EQ(be32(16), 320) << "the device's width";
    EXPECT_EQ(be32(20), 568) << "and height";
    // An unknown device name is a command-line error, status 2.
    EXPECT_EQ(app->run({"--device", "nokia3310"}), 2);
}

// A first start that could not do all it was asked ends with status 1
// however it ends: by --quit-after-screenshot or by SIGTERM.
TEST_F(AppProcess, AFirstStartThatLeftSomethingUndoneEndsWithStatusOne) {
    app->serveConfiguration(app->configuration());
    const std::string page = "vqapp://app?url=" + app->url("/page.html");
    const std::string missing = app->home() + "/missing.json";
    const std::string badShot = app->home() + "/no-such-folder/shot.png";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string screenshot;  // where the screenshot goes
        std::string message;     // what the start prints
        int status;
    } cases[] = {
        {"all done", {page}, "", "vqapp: screenshot saved to ", 0},
        {"a URL that names no page", {"vqapp://app?url="}, "", "vqapp: not opened: vqapp://app?url= ", 1},
        {"a second URL", {page, page + "2"}, "", "vqapp: one URL opens per start; not opened: " + page + "2 ", 1},
        {"an unreadable push file", {"--push", missing}, "", "vqapp: the push file " + missing + " cannot be read", 1},
        {"a failed screenshot", {}, badShot, "vqapp: no screenshot: ", 1},
    };
    for (const auto& c : cases) {
        for (bool bySignal : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bySignal ? ", ended by SIGTERM" : ", ended by the screenshot"));
            std::vector<std::string> arguments = c.arguments;
            // An empty screenshot field means the default path under the run's home, which can be
            // written.
            const std::string shot = c.screenshot.empty() ? app->home() + "/shot.png" : c.screenshot;
            // Every case takes its screenshot at once; a bad path makes the screenshot itself
            // fail.
            arguments.insert(arguments.end(), {"--screenshot", shot, "--screenshot-after", "0"});
            // Without this flag the program stays up after the screenshot and is ended by SIGTERM
            // below.
            if (!bySignal) arguments.push_back("--quit-after-screenshot");
            std::size_t before = app->log().size();
            int status = -1;
            if (bySignal) {
                ASSERT_TRUE(app->start(arguments));
                // The screenshot's line comes last: by then the start has said all it had to.
                EXPECT_TRUE(testsupport::eventually(
                    [&] {
                        // Either outcome of the screenshot counts, since the failed-screenshot
                        // case never prints "saved".
                        return app->log().find("vqapp: screenshot saved to ", before) != std::string::npos ||
                               app->log().find("vqapp: no screenshot: ", before) != std::string::npos;
                    },
                    60));
                // stop signals the program; the status it returns must still be 1 when something
                // was left undone.
                status = app->stop();
            } else {
                status = app->run(arguments, 60);
            }
            EXPECT_EQ(status, c.status);
            // Searched from this pass's start, so an earlier pass's message cannot satisfy it.
            EXPECT_NE(app->log().find(c.message, before), std::string::npos) << app->log().substr(before);
        }
    }
}

// The main thread held by one long piece of work (here: reading a push
// file that is a pipe whose writer sends nothing) never turns to its loop;
// SIGTERM still ends the program, within the 15 s its watchdog gives the loop.
TEST_F(AppProcess, SigtermEndsTheProgramWhileItsMainThreadIsHeld) {
    app->serveConfiguration(app->configuration());
    const std::string pipe = app->home() + "/push.pipe";
    // A named pipe with owner-only permissions. Reading it blocks until a writer sends something
    // or closes its end.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The program reads the push file on its main thread during start.
    ASSERT_TRUE(app->start({"--push", pipe}));
    // The writer's end opens once the program reads the pipe; held open and
    // silent, it keeps the program's main thread in that read.
    int writer = -1;
    // A non-blocking open for writing fails while no process has the pipe open for reading. So
    // this retries until the program has begun its read, then keeps the end open and silent.
    ASSERT_TRUE(testsupport::eventually([&] { return (writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 60));
    const auto signalled = std::chrono::steady_clock::now();
    // Not orderly: a plain SIGTERM. The exit status must report death by that signal, 128 + 15 =
    // 143.
    EXPECT_EQ(app->stop(/*orderly=*/false), 128 + SIGTERM) << app->log();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    // 15 s, and room for a loaded machine.
    EXPECT_LT(seconds, 60) << "SIGTERM did not end the program within the watchdog's time";
    // The watchdog names itself on the error output when it ends the program.
    EXPECT_NE(app->log().find("vqapp: the main loop did not turn to the quit within 15 s of SIGTERM; ending it"),
              std::string::npos)
        << app->log();
    // Closed only after the program has ended, so the read could never finish early.
    close(writer);
}

TEST_F(AppProcess, ASchemeUrlThatNamesNoPageIsNamedAsNotOpenedAndItsStartEndsWithStatusOne) {
    app->serveConfiguration(app->configuration());
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageRequest("/home.html"));
    // A scheme URL without a query, one for another host, and one with an empty url: none names a
    // page.
    for (const std::string& url : {std::string("vqapp://app"), "vqapp://other?url=" + app->url("/other.html"),
                                   std::string("vqapp://app?url=")}) {
        SCOPED_TRACE(url);
        std::size_t before = app->log().size();
        EXPECT_EQ(app->run({url}), 1);
        std::string printed = app->log().substr(before);
        // The message names the exact URL followed by a space.
        EXPECT_NE(printed.find("vqapp: not opened: " + url + " "), std::string::npos) << printed;
    }
    std::size_t before = app->log().size();
    // After three refused URLs the instance still opens a good one, with status 0.
    EXPECT_EQ(app->run({"vqapp://app?url=" + app->url("/later.html")}), 0) << "a URL that names a page opens";
    EXPECT_TRUE(app->waitForPageRequest("/later.html", 20));
    // Searched only from this run's output on.
    EXPECT_EQ(app->log().find("not opened", before), std::string::npos) << app->log().substr(before);
    // The other host's URL was refused without its page being requested.
    EXPECT_FALSE(app->pageRequested("/other.html"));
}

TEST_F(AppProcess, APackageFileThatCannotBeUsedIsNamedBesideTheNoNetworkAlert) {
    // Sealed for another package: this package's identifier does not decipher it.
    auto other = VQTools::encryptDES(app->configuration().dump(), "com.other.app");
    ASSERT_TRUE(other);
    // Replaces the package's own configuration file entirely.
    std::ofstream(app->bundlePath() + "/corvo.config", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(other->data()), static_cast<std::streamsize>(other->size()));
    app->gatewayDown();
    ASSERT_TRUE(app->start());
    // Waits up to 90 s, since every gateway attempt has to fail before the package file is tried.
    ASSERT_TRUE(app->waitForScreen(
        "no-network-alert", [](const testsupport::Screenshot& s) { return testsupport::alertBottom(s).has_value(); },
        90));
    const std::string line = "vqapp: no configuration in the package: " + app->bundlePath() +
                             "/corvo.config cannot be deciphered with the bundle identifier \"" + app->bundleId() +
                             "\"";
    EXPECT_NE(app->log().find(line), std::string::npos) << app->log();
    // Six gateway requests happened before the package file was read.
    EXPECT_EQ(app->gatewayRequests().size(), 6u) << "the gateway was asked first";
    // The alert's button ends the application.
    ASSERT_TRUE(testsupport::answerAlert(*app, "no-network-answered", 0));
    EXPECT_TRUE(testsupport::eventually([&] { return !app->running(); }, 30));
}

TEST_F(AppProcess, AnInfoPlistThatIsNotAPropertyListEndsTheStartWithItsCause) {
    app->serveConfiguration(app->configuration());
    // Truncates the Info.plist and writes text that does not parse as a property list.
    std::ofstream(app->bundlePath() + "/Info.plist", std::ios::trunc) << "\x01 not a property list";
    // Status 2: the start ends before any window or gateway request.
    EXPECT_EQ(app->run({}), 2) << "no window, no gateway: the start ends";
    EXPECT_NE(app->log().find("vqapp: " + app->bundlePath() + " is no application package: " + app->bundlePath() +
                              "/Info.plist cannot be read as a property list: it is not a property list"),
              std::string::npos)
        << app->log();
}

TEST(AppRunGateway, OnlyALocalPlainAddressIsServedAndOtherBuildsAreSkippedSayingWhy) {
    // Each served case builds an AppRun, which needs an X display.
    if (!testsupport::XDisplay().problem().empty()) GTEST_SKIP() << "no X display";
    struct Case {
        const char* base;
        bool served;
        const char* configPath;  // where the configuration is asked for when served
    } cases[] = {
        {"http://127.0.0.1:18803/", true, "/gate/ios/"}, {"http://localhost:18803/gw/", true, "/gw/gate/ios/"},
        {"http://127.0.0.1/", true, "/gate/ios/"},       {"https://127.0.0.1:18803/", false, ""},
        {"http://gateway.example/", false, ""},          {"http://10.1.2.3:18803/", false, ""},
        {"http://127.0.0.1:99999/", false, ""},          {"http://127.0.0.1:port/", false, ""},
    };
    for (const auto& c : cases) {
        // Masks each base as a build would, then installs it for this process.
        Net::setGatewayBaseMaskedForTesting(testsupport::maskGatewayBase(c.base));
        // The masked address reads back unchanged.
        ASSERT_EQ(testsupport::AppRun::gatewayBase(), c.base);
        std::string why = testsupport::AppRun::unavailableReason();
        if (c.served) {
            EXPECT_EQ(why, "") << c.base;
            testsupport::AppRun app;
            // The base's own path comes first: "/gw/" plus "gate/ios/" gives "/gw/gate/ios/".
            EXPECT_EQ(app.gatewayPath("gate/ios/"), c.configPath);
        } else {
            EXPECT_NE(why.find(c.base), std::string::npos) << c.base << ": " << why;
            // The reason names both the refused address and the environment variable.
            EXPECT_NE(why.find("VQ_GATEWAY_BASE_URL"), std::string::npos) << why;
        }
    }
    Net::setGatewayBaseMaskedForTesting(std::nullopt);
}

TEST(AppCommandLine, TheApplicationIdComesFromTheBundleIdentifier) {
    struct Case {
        const char* bundle;
        const char* id;
    } cases[] = {
        {"com.velomira.demo", "com.velomira.demo"},
        {"com.velomira.my app", "com.velomira.my_app"},
        {"com.2048.game", "com._2048.game"},
        {"demo", "vqapp.demo"},
        {"com..demo.", "com.demo"},
        {"", "vqapp.app"},
    };
    for (const auto& k : cases) EXPECT_EQ(platform::gtk::applicationIdFor(k.bundle), k.id) << k.bundle;
}

TEST(AppCommandLine, WithoutADisplayABadCommandLineEndsWithStatusTwoAndItsMessage) {
    if (auto why = testsupport::AppRun::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    testsupport::AppRun::Options options;
    // With neither display variable set, any attempt to reach a display would show in the output.
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    testsupport::AppRun app(options);
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--no-such-option"}, "vqapp: unknown option --no-such-option\n"},
        {{"--device", "nokia3310"}, "vqapp: unknown device \"nokia3310\""},
        {{"--screenshot-after", "soon"}, "vqapp: --screenshot-after needs a number of seconds, not \"soon\"\n"},
        {{"--push"}, "vqapp: --push needs a value\n"},
        {{"home.html"}, "vqapp: not a URL: home.html "},
        {{"vqapp://app?url=x", "--", "--odd"}, "vqapp: not a URL: --odd "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        std::size_t before = app.log().size();
        // Each bad command line ends with 2, before any display or gateway is touched.
        EXPECT_EQ(app.run(c.arguments), 2);
        std::string printed = app.log().substr(before);
        // rfind with position 0 tests for a prefix: the message must be the first thing printed.
        EXPECT_EQ(printed.rfind(c.message, 0), 0u) << "its message first: " << printed;
        // No mention of a display: the arguments were rejected before one was opened.
        EXPECT_EQ(printed.find("display"), std::string::npos) << "the display was not tried: " << printed;
    }
    EXPECT_TRUE(app.gatewayRequests().empty()) << "nothing started";
}

TEST(AppCommandLine, BundlePushesAndUrlsAreTakenOutOfTheArguments) {
    std::vector<std::string> args{"vqapp",    "--bundle",          "/b",       "--push=/p1.json",   "--device",
                                  "iphonese", "--push-background", "/p2.json", "vqapp://app?url=x", "--",
                                  "--odd"};
    // Mutable char pointers ending in nullptr, like the argv that main receives.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    platform::gtk::AppArguments parsed;
    std::string error;
    // The device option is another parser's: it is an unknown option here.
    EXPECT_FALSE(platform::gtk::parseAppArguments(argc, argv.data(), parsed, error));
    EXPECT_NE(error.find("--device"), std::string::npos);
    // A failed parse leaves argc untouched.
    EXPECT_EQ(argc, static_cast<int>(args.size())) << "left as it was";

    // Removes "--device" and "iphonese" (indices 4 and 5), so every remaining argument is one this
    // parser knows.
    args.erase(args.begin() + 4, args.begin() + 6);
    argv.clear();
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    argc = static_cast<int>(args.size());
    ASSERT_TRUE(platform::gtk::parseAppArguments(argc, argv.data(), parsed, error)) << error;
    EXPECT_EQ(parsed.bundle, "/b");
    // The --push=value form is read like --push value.
    EXPECT_EQ(parsed.pushFiles, std::vector<std::string>{"/p1.json"});
    EXPECT_EQ(parsed.backgroundPushFiles, std::vector<std::string>{"/p2.json"});
    // After "--" even "--odd" is taken as a URL, in the order given.
    EXPECT_EQ(parsed.urls, (std::vector<std::string>{"vqapp://app?url=x", "--odd"}));
    // Every consumed argument is removed; only the program name is left.
    EXPECT_EQ(argc, 1);

    std::vector<std::string> missing{"vqapp", "--push"};
    std::vector<char*> mv{missing[0].data(), missing[1].data(), nullptr};
    int mc = 2;
    platform::gtk::AppArguments none;
    EXPECT_FALSE(platform::gtk::parseAppArguments(mc, mv.data(), none, error));
    // The parser's error has no "vqapp:" prefix; the printed message adds it.
    EXPECT_EQ(error, "--push needs a value");
}

}  // namespace
