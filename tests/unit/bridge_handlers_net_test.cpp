// The page's native HTTP requests ("net"): URL errors, methods and bodies,
// bracket notation, page headers, retries on the virtual clock, the busy
// indicator and the body's declared character set.

#include "bridge_handlers_fixture.h"

#include "platform/ui/hud.h"
#include "support/comma_locale.h"
#include "support/gzip.h"
#include "ui/ui_helper.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <vector>

namespace bridgetest {
namespace {

using platform::ui::HUD;
using testsupport::Reply;
using testsupport::Request;

// netAnswer starts a net call, runs the event loop until the page gets an answer while giving the
// transfers at most realSeconds of wall time, then expects exactly one answer. indicatorShown
// tells the busy indicator from toasts by its UiHelper::kIndicatorTag.
class BridgeNetTest : public BridgeHandlersTest {
protected:
    // Runs until the page got an answer (or nothing is left to run), waiting
    // at most `realSeconds` for the transfers.
    Answer netAnswer(const Json& data, double realSeconds = 10) {
        bridge->net(call(data));
        env.loop().runUntil([&] { return answerCount() > 0; }, 60, realSeconds);
        return onlyAnswer();
    }
    bool indicatorShown() {
        for (const auto& hud : HUD::allHUDsForView(root->webView()))
            if (hud->tag() == UiHelper::kIndicatorTag) return true;
        return false;
    }
};

TEST_F(BridgeNetTest, UrlsThatAreNotHttpOrNotEncodedAnswerCode20) {
    struct Case {
        Json url;
        const char* message;
    } cases[] = {
        {"ftp://example.test/file", "url should start with http:// or https://"},
        {"HTTP://example.test/", "url should start with http:// or https://"},
        {"http:/example.test/", "url should start with http:// or https://"},
        {nullptr, "url should start with http:// or https://"},
        {42, "url should start with http:// or https://"},
        {"http://example.test/a b", "url is invalid, probably not encoded"},
        {"http://example.test/?q=中文", "url is invalid, probably not encoded"},
        {"http://example.test/%zz", "url is invalid, probably not encoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.dump());
        // Cleared for each case, so onlyAnswer sees only this URL's single answer.
        answers->clear();
        bridge->net(call({{"url", c.url}}));
        auto a = onlyAnswer();
        EXPECT_FALSE(a.success);
        EXPECT_EQ(a.errorCode, 20);
        EXPECT_EQ(a.errorMessage, c.message);
        EXPECT_FALSE(indicatorShown()) << "no indicator for a refused URL";
    }
}

// Only the exact upper-case POST and PUT send the parameters as a url-encoded form body. DELETE
// and GET put them in the query. A lower-case "post", a missing method or an unknown one like
// PATCH fall back to GET. "1 2" and "x&y" have to be encoded to come back unchanged.
TEST_F(BridgeNetTest, MethodsChooseTheRequestAndWhereTheParametersGo) {
    server.route("*", "/api", [](const Request&) { return Reply::text("ok"); });
    struct Case {
        Json method;
        const char* sent;
        bool bodyForm;
    } cases[] = {
        {"POST", "POST", true}, {"PUT", "PUT", true},    {"DELETE", "DELETE", false}, {"GET", "GET", false},
        {"post", "GET", false}, {nullptr, "GET", false}, {"PATCH", "GET", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method.dump());
        server.clearRequests();
        answers->clear();
        Json data = {{"url", server.url("/api")}, {"params", {{"a", "1 2"}, {"b", "x&y"}}}};
        if (!c.method.is_null()) data["method"] = c.method;
        auto a = netAnswer(data);
        EXPECT_TRUE(a.success);
        EXPECT_EQ(a.text, "ok");
        auto received = server.requestsFor("/api");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].method, c.sent);
        // Where the fields are read from depends on the case: the form body for POST and PUT, the
        // query string otherwise.
        const auto fields = c.bodyForm ? received[0].form() : received[0].queryItems();
        EXPECT_EQ(fields, (std::map<std::string, std::string>{{"a", "1 2"}, {"b", "x&y"}}));
        if (c.bodyForm) {
            EXPECT_EQ(received[0].query, "");
            EXPECT_EQ(received[0].header("content-type"), "application/x-www-form-urlencoded");
        } else {
            EXPECT_EQ(received[0].body, "");
        }
    }
}

// When a form body is sent, the page's own Content-Type, written in any case, replaces the form
// type, and exactly one such header goes out. An object as its value counts as no header. The body
// is "a=1" in every case.
TEST_F(BridgeNetTest, APageContentTypeIsTheOnlyOneSentWithAFormBody) {
    server.route("*", "/api", [](const Request&) { return Reply::text("ok"); });
    struct Case {
        const char* method;
        Json headers;
        const char* type;
    } cases[] = {
        {"POST", {{"Content-Type", "application/json"}}, "application/json"},
        {"PUT", {{"content-type", "text/plain; charset=utf-8"}}, "text/plain; charset=utf-8"},
        {"POST", Json::object(), "application/x-www-form-urlencoded"},
        {"PUT", {{"X-Other", "1"}}, "application/x-www-form-urlencoded"},
        {"POST", {{"Content-Type", Json::object()}}, "application/x-www-form-urlencoded"},  // no header at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.headers.dump());
        server.clearRequests();
        answers->clear();
        auto a = netAnswer(
            {{"url", server.url("/api")}, {"method", c.method}, {"headers", c.headers}, {"params", {{"a", "1"}}}});
        EXPECT_TRUE(a.success);
        auto received = server.requestsFor("/api");
        ASSERT_EQ(received.size(), 1u);
        std::vector<std::string> types;
        for (const auto& [name, value] : received[0].headers)
            if (name == "content-type") types.push_back(value);
        EXPECT_EQ(types, std::vector<std::string>{c.type});
        EXPECT_EQ(received[0].body, "a=1") << "the parameters travel as a form whatever the page calls them";
    }
}

// Nested objects become name[key], arrays repeat name[] once per element, and true is written as
// 1. The URL's own keep=1 stays in the query beside the added parameters.
TEST_F(BridgeNetTest, NestedParametersUseBracketNotation) {
    server.route("*", "/api", [](const Request&) { return Reply::text("ok"); });
    netAnswer({{"url", server.url("/api?keep=1")},
               {"params", {{"user", {{"name", "Li"}, {"tags", {"a", "b"}}}}, {"n", 3}, {"flag", true}}}});
    auto received = server.requestsFor("/api");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(testsupport::parseFormEncoded(received[0].query), (testsupport::Params{{"keep", "1"},
                                                                                     {"flag", "1"},
                                                                                     {"n", "3"},
                                                                                     {"user[name]", "Li"},
                                                                                     {"user[tags][]", "a"},
                                                                                     {"user[tags][]", "b"}}));
}

// A params value that is a string, an array or a number is dropped. The POST goes out with neither
// a body nor a query and is still answered with success.
TEST_F(BridgeNetTest, ParametersThatAreNotAnObjectAreNotSent) {
    server.route("*", "/api", [](const Request&) { return Reply::text("ok"); });
    for (const Json& params : {Json("a=1"), Json::array({1, 2}), Json(5)}) {
        answers->clear();
        server.clearRequests();
        auto a = netAnswer({{"url", server.url("/api")}, {"method", "POST"}, {"params", params}});
        EXPECT_TRUE(a.success);
        auto received = server.requestsFor("/api");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].body, "");
        EXPECT_EQ(received[0].query, "");
    }
}

// String and number header values are sent and object values are dropped. The page's user-agent is
// replaced by the client's own, which contains "Scale/2.00". An accept-language header is present
// even though the page sent none.
TEST_F(BridgeNetTest, PageHeadersAreSentButTheClientKeepsItsOwnUserAgent) {
    server.route("*", "/api", [](const Request&) { return Reply::text("ok"); });
    auto a =
        netAnswer({{"url", server.url("/api")},
                   {"headers", {{"X-Token", "abc"}, {"user-agent", "Evil/1"}, {"X-Num", 7}, {"X-Obj", {{"a", 1}}}}}});
    EXPECT_TRUE(a.success);
    auto received = server.requestsFor("/api");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header("x-token"), "abc");
    EXPECT_EQ(received[0].header("x-num"), "7");
    EXPECT_FALSE(received[0].hasHeader("x-obj"));
    EXPECT_NE(received[0].header("user-agent"), "Evil/1");
    EXPECT_NE(received[0].header("user-agent").find("Scale/2.00"), std::string::npos);
    EXPECT_FALSE(received[0].header("accept-language").empty());
}

// The scale in the user agent keeps its dot under a locale whose decimal mark is a comma. The test
// is skipped where no such locale is installed.
TEST_F(BridgeNetTest, TheClientsUserAgentIsTheSameUnderACommaDecimalLocale) {
    testsupport::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    server.route("*", "/api", [](const Request&) { return Reply::text("ok"); });
    EXPECT_TRUE(netAnswer({{"url", server.url("/api")}}).success);
    auto received = server.requestsFor("/api");
    ASSERT_EQ(received.size(), 1u);
    const std::string agent = received[0].header("user-agent");
    EXPECT_NE(agent.find("; Scale/2.00)"), std::string::npos) << agent;
}

TEST_F(BridgeNetTest, NumbersInParametersAndHeadersAreWrittenAsEverywhereElse) {
    server.route("*", "/api", [](const Request&) { return Reply::text("ok"); });
    struct Case {
        Json value;
        const char* field;
        std::optional<std::string> header;  // absent: no header
    } cases[] = {
        {3, "3", "3"},
        {3.0, "3", "3"},
        {1000.0, "1000", "1000"},
        {0.5, "0.5", "0.5"},
        {-2, "-2", "-2"},
        {-2.0, "-2", "-2"},
        {1e21, "1e+21", "1e+21"},
        {true, "1", std::nullopt},
        {false, "0", std::nullopt},
        {"3.0", "3.0", "3.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        answers->clear();
        server.clearRequests();
        auto a =
            netAnswer({{"url", server.url("/api")}, {"params", {{"v", c.value}}}, {"headers", {{"X-V", c.value}}}});
        EXPECT_TRUE(a.success);
        auto received = server.requestsFor("/api");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(testsupport::parseFormEncoded(received[0].query), (testsupport::Params{{"v", c.field}}));
        EXPECT_EQ(received[0].hasHeader("x-v"), c.header.has_value());
        EXPECT_EQ(received[0].header("x-v"), c.header.value_or(""));
    }
}

// Any 2xx status counts as success with the body as it came. A 201 JSON body is passed on as text,
// not parsed, and a 204 gives the empty text.
TEST_F(BridgeNetTest, AnySuccessStatusAnswersTheRawBodyWhateverTheType) {
    server.route("GET", "/json", [](const Request&) { return Reply::json("{\"a\":1}", 201); });
    server.route("GET", "/empty", [](const Request&) { return Reply::text("", 204); });
    EXPECT_EQ(netAnswer({{"url", server.url("/json")}}).text, "{\"a\":1}");
    answers->clear();
    auto empty = netAnswer({{"url", server.url("/empty")}});
    EXPECT_TRUE(empty.success);
    EXPECT_EQ(empty.text, "");
}

// Bodies compressed with gzip or deflate are unpacked before the page sees them, whatever
// Accept-Encoding was sent. A page's Accept-Encoding header is passed on unchanged; without one,
// the client's own header includes gzip.
TEST_F(BridgeNetTest, CompressedAnswersAreUnpackedWhateverEncodingThePageAccepts) {
    const std::string text = "中文 compressed answer";
    server.route("GET", "/gz", [text](const Request&) {
        Reply reply = Reply::bytes(testsupport::gzipped(text), "text/plain; charset=utf-8");
        reply.extraHeaders = {{"Content-Encoding", "gzip"}};
        return reply;
    });
    server.route("GET", "/deflate", [text](const Request&) {
        Reply reply = Reply::bytes(testsupport::deflated(text), "text/plain; charset=utf-8");
        reply.extraHeaders = {{"Content-Encoding", "deflate"}};
        return reply;
    });
    struct Case {
        const char* path;
        Json headers;
        const char* sent;  // the Accept-Encoding the server sees; null: the client's own
    } cases[] = {
        {"/gz", Json::object(), nullptr},
        {"/gz", {{"Accept-Encoding", "gzip"}}, "gzip"},
        {"/gz", {{"accept-encoding", "gzip, deflate, br"}}, "gzip, deflate, br"},
        {"/deflate", {{"Accept-Encoding", "deflate"}}, "deflate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.headers.dump());
        server.clearRequests();
        answers->clear();
        auto a = netAnswer({{"url", server.url(c.path)}, {"headers", c.headers}});
        EXPECT_TRUE(a.success);
        EXPECT_EQ(a.text, text);
        auto received = server.requestsFor(c.path);
        ASSERT_EQ(received.size(), 1u);
        if (c.sent)
            EXPECT_EQ(received[0].header("accept-encoding"), c.sent) << "the page's header is sent as given";
        else
            EXPECT_NE(received[0].header("accept-encoding").find("gzip"), std::string::npos);
    }
}

// The cap applies to the unpacked size. A gzip body tiny on the wire and a plain body one byte
// over the cap both fail with code 100 and the 32 MiB message. A body of exactly the cap is read,
// but it fails too, with the reason the transport gives for text too large to hand a page.
TEST_F(BridgeNetTest, AnAnswerLargerThanTheCapFailsWithAClearErrorAlsoWhenItIsSmallCompressed) {
    const std::size_t cap = Bridge::kNetMaxAnswerBytes;
    // Four times the cap once unpacked, a fraction of it on the wire.
    const std::string bomb = testsupport::gzippedFill("", ' ', 4 * cap);
    // Keeping the compressed body well under the cap shows that the failure comes from unpacking,
    // not from the bytes on the wire.
    ASSERT_LT(bomb.size(), cap / 16);
    server.route("GET", "/bomb", [bomb](const Request&) {
        Reply reply = Reply::bytes(bomb, "text/plain");
        reply.extraHeaders = {{"Content-Encoding", "gzip"}};
        return reply;
    });
    server.route("GET", "/big", [cap](const Request&) { return Reply::text(std::string(cap + 1, 'a')); });
    server.route("GET", "/at-cap", [cap](const Request&) { return Reply::text(std::string(cap, 'a')); });
    // Each moves or unpacks more than the cap: a minute leaves room on a loaded machine.
    constexpr double kWait = 60;
    for (const char* path : {"/bomb", "/big"}) {
        SCOPED_TRACE(path);
        answers->clear();
        auto a = netAnswer({{"url", server.url(path)}, {"indicator", false}}, kWait);
        EXPECT_FALSE(a.success);
        EXPECT_EQ(a.errorCode, 100);
        EXPECT_EQ(a.errorMessage, "the answer is larger than 32 MiB");
    }
    answers->clear();
    // Taken in, but far more script text than a page is handed: the same failure, saying why.
    auto a = netAnswer({{"url", server.url("/at-cap")}, {"indicator", false}}, kWait);
    EXPECT_FALSE(a.success);
    EXPECT_EQ(a.errorCode, 100);
    EXPECT_EQ(a.errorMessage, VelomiraBase::tooLargeReason());
}

// The body is decoded with the charset named in Content-Type, so GBK and Shift_JIS bodies come out
// as "中文" and "あ". Without a charset the bytes are read as UTF-8, so the GBK bytes give empty
// text. An unknown charset also falls back to UTF-8 and gives "hé". One invalid sequence in the
// declared set empties the text, and the answer is still a success.
TEST_F(BridgeNetTest, BodyIsDecodedWithTheDeclaredCharset) {
    // "中文" in GBK, and the same bytes read as UTF-8 do not decode.
    const std::string gbk = "\xD6\xD0\xCE\xC4";
    server.route("GET", "/gbk", [gbk](const Request&) { return Reply::bytes(gbk, "text/html; charset=GBK"); });
    server.route("GET", "/plain", [](const Request&) { return Reply::bytes("\xE4\xB8\xAD", "text/plain"); });
    server.route("GET", "/undeclared-gbk", [gbk](const Request&) { return Reply::bytes(gbk, "text/plain"); });
    server.route("GET", "/unknown",
                 [](const Request&) { return Reply::bytes("h\xC3\xA9", "text/plain; charset=x-nope"); });
    // Bytes invalid in the declared set: one bad sequence empties the text.
    const std::pair<const char*, std::string> invalid[] = {
        {"/gbk-bad-trail", "\xD6\xD0\xCE\xFF"},  {"/gbk-cut", "\xD6\xD0\xCE"},
        {"/gbk-bad-pair", "\xD6\xD0\x81\x20"},   {"/sjis-unmapped", "\x82\xA0\x85\x40"},
        {"/sjis-bad-trail", "\x82\xA0\x82\x20"},
    };
    for (const auto& [path, bytes] : invalid) {
        // rfind with position 0 is a prefix test: paths starting with "/gbk" are served as GBK,
        // and the rest as Shift_JIS.
        const std::string charset = std::string(path).rfind("/gbk", 0) == 0 ? "GBK" : "Shift_JIS";
        server.route("GET", path, [body = bytes, charset](const Request&) {
            return Reply::bytes(body, "text/plain; charset=" + charset);
        });
    }
    server.route("GET", "/sjis",
                 [](const Request&) { return Reply::bytes("\x82\xA0", "text/plain; charset=Shift_JIS"); });
    struct Case {
        const char* path;
        std::string text;
    } cases[] = {{"/gbk", "中文"},       {"/plain", "中"},       {"/undeclared-gbk", ""}, {"/unknown", "hé"},
                 {"/sjis", "あ"},        {"/gbk-bad-trail", ""}, {"/gbk-cut", ""},        {"/gbk-bad-pair", ""},
                 {"/sjis-unmapped", ""}, {"/sjis-bad-trail", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        answers->clear();
        auto a = netAnswer({{"url", server.url(c.path)}});
        EXPECT_TRUE(a.success) << "an undecodable body is a success with the empty text";
        EXPECT_EQ(a.text, c.text);
    }
}

// A 503 is retried. There are four attempts two seconds apart on the virtual clock, 6 seconds from
// first to last. The indicator stays up throughout, and only after the fourth attempt comes the
// single failure answer, code 100, naming the status.
TEST_F(BridgeNetTest, FailingRequestIsTriedFourTimesTwoSecondsApartWithTheIndicatorUp) {
    server.route("GET", "/down", [](const Request&) { return Reply::text("down", 503); });
    bridge->net(call({{"url", server.url("/down")}}));
    EXPECT_TRUE(indicatorShown());
    // now() reads the virtual clock, which only moves through advance and the loop, so the
    // 6-second total can be compared exactly.
    const double start = now();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // waitFor waits in real time for the server thread to receive attempt N. runUntilIdle then
        // processes its reply before the checks.
        ASSERT_TRUE(server.waitFor([&](const auto& r) { return r.size() >= static_cast<std::size_t>(attempt); }));
        env.loop().runUntilIdle();
        EXPECT_EQ(answerCount(), 0u) << "no answer before the last attempt";
        EXPECT_TRUE(indicatorShown()) << "the indicator stays through the retries";
        // Advancing 1.9 s shows no early retry. The next 0.1 s completes the 2 s, and the
        // following iteration's waitFor sees the new attempt.
        advance(1.9);
        EXPECT_EQ(server.requestsFor("/down").size(), static_cast<std::size_t>(attempt)) << "no retry before 2 s";
        advance(0.1);
    }
    env.loop().runUntil([&] { return answerCount() > 0; }, 60);
    EXPECT_EQ(server.requestsFor("/down").size(), 4u);
    // Three gaps of 2 s between four attempts give exactly 6.0 s of virtual time.
    EXPECT_DOUBLE_EQ(now() - start, 6.0);
    auto a = onlyAnswer();
    EXPECT_FALSE(a.success);
    EXPECT_EQ(a.errorCode, 100);
    EXPECT_NE(a.errorMessage.find("503"), std::string::npos) << a.errorMessage;
    // One more virtual second passes before the indicator is checked. Ten more then show there is
    // no fifth attempt and no second answer.
    advance(1);
    EXPECT_FALSE(indicatorShown()) << "removed after the final failure";
    advance(10);
    EXPECT_EQ(server.requestsFor("/down").size(), 4u) << "no fifth attempt";
    EXPECT_EQ(answerCount(), 1u);
}

// A dropped connection is retried like a bad status, giving four requests, then code 100 with the
// transport's own non-empty message.
TEST_F(BridgeNetTest, TransportErrorsAnswerCode100WithTheirText) {
    server.route("GET", "/drop", [](const Request&) { return Reply::drop(); });
    auto a = netAnswer({{"url", server.url("/drop")}, {"indicator", false}});
    EXPECT_FALSE(a.success);
    EXPECT_EQ(a.errorCode, 100);
    EXPECT_FALSE(a.errorMessage.empty());
    EXPECT_EQ(server.requestsFor("/drop").size(), 4u);
}

// Two 500s and then a 200: the third attempt's body is the only answer. The indicator is gone
// after a second, and nothing else arrives in the following ten.
TEST_F(BridgeNetTest, SuccessAfterARetryAnswersOnceAndHidesTheIndicator) {
    auto hits = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/flaky",
                 [hits](const Request&) { return ++*hits < 3 ? Reply::text("no", 500) : Reply::text("third time"); });
    auto a = netAnswer({{"url", server.url("/flaky")}});
    EXPECT_TRUE(a.success);
    EXPECT_EQ(a.text, "third time");
    EXPECT_EQ(hits->load(), 3);
    advance(1);
    EXPECT_FALSE(indicatorShown());
    advance(10);
    EXPECT_EQ(answerCount(), 1u);
}

TEST_F(BridgeNetTest, IndicatorFalseShowsNoIndicator) {
    server.route("GET", "/slow", [](const Request&) { return Reply::text("ok"); });
    bridge->net(call({{"url", server.url("/slow")}, {"indicator", false}}));
    EXPECT_FALSE(indicatorShown());
    env.loop().runUntil([&] { return answerCount() > 0; }, 60);
    EXPECT_TRUE(onlyAnswer().success);
}

// A retrying POST and a request held at the server both keep going after the Bridge is released,
// and each answers the recorder. The POST sends its whole form on each of its three attempts and
// stops once it succeeds.
TEST_F(BridgeNetTest, AnswerArrivesEvenAfterTheBridgeIsGone) {
    // An order that fails twice, and an answer held until the page has gone.
    auto hits = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/order",
                 [hits](const Request&) { return ++*hits < 3 ? Reply::text("busy", 503) : Reply::text("ordered"); });
    auto release = std::make_shared<std::promise<void>>();
    // The handler blocks on the shared future until release is set, so its reply is still pending
    // when the bridge is reset.
    server.route("GET", "/held", [gate = release->get_future().share()](const Request&) {
        gate.wait();
        return Reply::text("still here");
    });
    // The held request is in only once the order is (the fixture's own
    // gateway request may come to the same server meanwhile).
    bridge->net(call({{"url", server.url("/order")}, {"method", "POST"}, {"params", {{"orderid", "A-1"}}}}));
    auto arrived = [](const char* path) {
        return [path](const std::vector<Request>& r) {
            return std::any_of(r.begin(), r.end(), [path](const Request& q) { return q.path == path; });
        };
    };
    ASSERT_TRUE(server.waitFor(arrived("/order")));
    bridge->net(call({{"url", server.url("/held")}}));
    ASSERT_TRUE(server.waitFor(arrived("/held")));
    // The bridge is released while /held is blocked at the server and /order may be between
    // attempts. The recorder keeps its own reference to answers, so the answers can still be
    // stored.
    bridge.reset();
    release->set_value();

    // Both go on: the held answer arrives, the order to its third attempt.
    env.loop().runUntil([&] { return answerCount() == 2; }, 60, 20);
    ASSERT_EQ(answerCount(), 2u);
    std::vector<std::string> texts;
    for (const auto& answer : *answers) texts.push_back(readAnswer(answer).text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"ordered", "still here"}));
    auto orders = server.requestsFor("/order");
    ASSERT_EQ(orders.size(), 3u);
    for (const auto& order : orders) EXPECT_EQ(order.form()["orderid"], "A-1") << "the whole request each time";
    advance(10);
    EXPECT_EQ(server.requestsFor("/order").size(), 3u) << "no attempt after the success";
}

// Bridge::forLink uses the page's network lane. A call made through it keeps going after both the
// link's bridge and the page's bridge are released, and it sends its retry after the 500 all the
// same.
TEST_F(BridgeNetTest, ALinksCallWaitsInThePagesLaneAndOutlivesTheLinkAndThePage) {
    auto hits = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/once-down",
                 [hits](const Request&) { return ++*hits < 2 ? Reply::text("no", 500) : Reply::text("ok"); });
    auto link = Bridge::forLink(root->webView());
    EXPECT_EQ(link->netLane(), bridge->netLane()) << "the page's lane";
    // With a null callback nobody is answered, so the test follows the call by counting requests
    // at the server.
    link->net(Arg({{"url", server.url("/once-down")}, {"indicator", false}}, nullptr));
    link.reset();
    ASSERT_TRUE(server.waitFor([](const auto& r) { return r.size() == 1; })) << "sent after the link's bridge went";
    bridge.reset();
    // Its retry comes 2 seconds later all the same.
    env.loop().runUntil([&] { return server.requestsFor("/once-down").size() == 2; }, 60, 20);
    EXPECT_EQ(server.requestsFor("/once-down").size(), 2u);
}

// A call with no callback still sends its request, and no indicator remains once the reply has
// been processed and a virtual second has passed.
TEST_F(BridgeNetTest, CallsWithoutCallbackStillSendTheRequest) {
    server.route("GET", "/fire", [](const Request&) { return Reply::text("ok"); });
    bridge->net(Arg({{"url", server.url("/fire")}}, nullptr));
    ASSERT_TRUE(server.waitFor([](const auto& r) { return !r.empty(); }));
    env.loop().runUntilIdle();
    advance(1);
    EXPECT_FALSE(indicatorShown());
}

}  // namespace
}  // namespace bridgetest
