// The script bridge in the real engine: the page script loaded through
// window.VMRACallbacks and the bridge-loaded URL, page calls answered by
// native code, native calls answered by page handlers (or {ok: false} when
// the page has none), texts that must survive both ways unchanged, and the
// escaper of text placed into script evaluating back to the text.

#include "bridge/bridge_result.h"
#include "bridge/velomira_base.h"
#include "bridge/wk_velomira.h"
#include "platform/core/script_string.h"
#include "platform/gtk/webkit_engine.h"
#include "platform/web/web_view.h"
#include "support/e2e_wait.h"
#include "support/http_server.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

using platform::Json;
using namespace platform::web;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::waitUntil;

namespace {

// A quote, a backslash, a line feed, a carriage return, U+2028 and "</script>".
const std::string kTricky = "it's a \\ back\nslash\r \xE2\x80\xA8 sep </script> \"q\"";
const std::string kTrickyJs = R"("it's a \\ back\nslash\r \u2028 sep </scr" + "ipt> \"q\"")";

class PageController : public NavigationDelegate {
public:
    void didFinishNavigation(WebView&) override { ++finished; }
    int finished = 0;
};

class BridgeE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        server.route("GET", "/bridge", [](const testsupport::Request&) {
            return Reply::html(
                "<html><body><script>"
                "var T = " +
                kTrickyJs +
                ";"
                "window.answers = []; window.pageGot = [];"
                "window.VMRACallbacks = [function(bridge) {"
                "  window.started = true;"
                "  bridge.registerHandler('pageEcho', function(data, respond) {"
                "    window.pageGot.push(data); respond({ok: data.text === T, data: data}); });"
                "  bridge.callHandler('echo', {text: T}, function(answer) { window.answers.push(answer); });"
                "  bridge.callHandler('nameOnly', function(answer) { window.answers.push(answer); });"
                "}];"
                "var f = document.createElement('iframe'); f.style.display = 'none';"
                "f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);"
                "</script></body></html>");
        });
        server.start();
        window_ = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window_), 375, 667);
        view = std::make_shared<WebView>(platform::ui::Rect{0, 0, 375, 667});
        controller = std::make_shared<PageController>();
        view->setNavigationDelegate(controller);
        auto* engine = platform::gtk::WebKitEngine::of(*view);
        ASSERT_NE(engine, nullptr);
        gtk_window_set_child(GTK_WINDOW(window_), engine->widget());
        gtk_window_present(GTK_WINDOW(window_));

        transport = WKVelomira::bridgeForWebView(view);
        transport->setWebViewDelegate(controller);
        transport->setVqHandler([this](const Json& message, const VelomiraResponseCallback& respond) {
            calls.push_back(message);
            auto text = platform::jsonString(message["data"], "text");
            // Answered twice: a page callback stays for later answers.
            if (message["handlerName"] == "echo") {
                callbackText(text, respond);
                callbackText(text, respond);
            }
            if (message["handlerName"] == "nameOnly") callbackResult(kBridgeNotSupported, std::string("no"), respond);
        });
    }
    void TearDown() override {
        transport.reset();
        view.reset();
        gtk_window_destroy(GTK_WINDOW(window_));
        testsupport::spinFor(0.05);
        server.stop();
    }
    std::optional<Json> evaluate(const std::string& script) {
        bool done = false;
        std::optional<Json> out;
        view->evaluateJavaScript(script, [&](std::optional<Json> result, std::optional<WebError>) {
            out = std::move(result);
            done = true;
        });
        waitUntil([&] { return done; });
        return out;
    }

    HttpServer server;
    GtkWidget* window_ = nullptr;
    std::shared_ptr<WebView> view;
    std::shared_ptr<PageController> controller;
    std::shared_ptr<WKVelomira> transport;
    std::vector<Json> calls;
};

TEST_F(BridgeE2ETest, PageCallsAndNativeCallsAreAnsweredWithTextsUnchanged) {
    view->loadRequest(URLRequest(server.url("/bridge")));
    ASSERT_TRUE(waitUntil([&] { return transport->jsBridgeInjected() && calls.size() >= 2; }));

    // The page's calls arrived, data always a dictionary.
    EXPECT_EQ(calls[0], (Json{{"handlerName", "echo"}, {"data", {{"text", kTricky}}}}));
    EXPECT_EQ(calls[1], (Json{{"handlerName", "nameOnly"}, {"data", Json::object()}}));

    // Their answers reached the page's callbacks.
    ASSERT_TRUE(waitUntil([&] {
        auto n = evaluate("window.answers.length");
        return n && *n == 3;
    }));
    auto answers = evaluate("JSON.stringify(window.answers)");
    ASSERT_TRUE(answers && answers->is_string());
    auto list = platform::parseJson(answers->get<std::string>());
    ASSERT_TRUE(list && list->size() == 3);
    EXPECT_EQ((*list)[0], (*list)[1]) << "the page callback ran for both answers";
    auto echo = platform::parseJson((*list)[0].get<std::string>());
    ASSERT_TRUE(echo);
    EXPECT_EQ((*echo)["success"], 1);
    EXPECT_EQ((*echo)["text"], kTricky);
    EXPECT_EQ(evaluate("JSON.parse(window.answers[0]).text === T"), Json(true));
    auto refused = platform::parseJson((*list)[2].get<std::string>());
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["success"], 0);
    EXPECT_EQ(platform::parseJson((*refused)["text"].get<std::string>()),
              (Json{{"errorCode", 99}, {"errorMessage", "no"}}));

    // A native call to a page handler gets the page's answer, the text intact.
    std::optional<Json> pageAnswer;
    bool answered = false;
    transport->callHandler("pageEcho", Json{{"text", kTricky}}, [&](const std::optional<Json>& a) {
        pageAnswer = a;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_TRUE(pageAnswer);
    EXPECT_EQ((*pageAnswer)["ok"], true) << "the page saw the text unchanged";
    EXPECT_EQ((*pageAnswer)["data"]["text"], kTricky);

    // A page handler that does not exist answers {ok: false}.
    std::optional<Json> missing;
    answered = false;
    transport->callHandler("noSuchHandler", std::nullopt, [&](const std::optional<Json>& a) {
        missing = a;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(missing, (Json{{"ok", false}}));
    EXPECT_TRUE(transport->base().responseCallbacks().empty());
}

// The escaper of text placed into script, checked by the real engine: a
// quoted string made of the escaped text evaluates back to the text, both
// when the script is evaluated and when it stands inline in a page.
struct Sample {
    const char* what;
    std::string text;
    std::string reads;  // what the string holds in the engine
};

// Every character class that could end the string early or make the engine
// refuse the script; invalid UTF-8 reads as U+FFFD.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> list = {
        {"quotes", "it's \"quoted\"", "it's \"quoted\""},
        {"backslashes", "a\\b\\", "a\\b\\"},
        {"line breaks", "a\nb\rc\r\nd\fe", "a\nb\rc\r\nd\fe"},
        {"separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c"},
        {"closing tag", "x</script><script>window.broken=1</script>", "x</script><script>window.broken=1</script>"},
        {"comment", "<!-- <script>", "<!-- <script>"},
        {"NUL and controls", std::string("a\0b\x01\x1F\x7F\t\v", 9), std::string("a\0b\x01\x1F\x7F\t\v", 9)},
        {"non-ASCII", "中文 é 😀", "中文 é 😀"},
        {"lone surrogate",
         "a\xED\xA0\x80"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"invalid bytes",
         "a\xFF\xC0\xAF"
         "b\xE4\xB8",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
    };
    return list;
}

TEST_F(BridgeE2ETest, EscapedTextEvaluatesBackToTheText) {
    // Each string is handed back as JSON text, so that NUL and the
    // separators come back byte for byte.
    std::string page = "<html><body><script>window.inline = [";
    for (const auto& s : samples()) page += "'" + platform::scriptStringEscape(s.text) + "',";
    page += "];</script></body></html>";
    view->loadHTMLString(page, std::string("http://127.0.0.1/"));
    ASSERT_TRUE(waitUntil([&] { return evaluate("window.inline !== undefined") == Json(true); }));
    EXPECT_EQ(evaluate("window.broken === undefined"), Json(true)) << "no text ended the inline script";

    for (std::size_t i = 0; i < samples().size(); ++i) {
        const auto& s = samples()[i];
        SCOPED_TRACE(s.what);
        for (const char* quote : {"'", "\""}) {
            auto json =
                evaluate(std::string("JSON.stringify(") + quote + platform::scriptStringEscape(s.text) + quote + ")");
            ASSERT_TRUE(json && json->is_string()) << "the engine took the script";
            EXPECT_EQ(platform::parseJson(json->get<std::string>()), Json(s.reads));
        }
        auto inlined = evaluate("JSON.stringify(window.inline[" + std::to_string(i) + "])");
        ASSERT_TRUE(inlined && inlined->is_string());
        EXPECT_EQ(platform::parseJson(inlined->get<std::string>()), Json(s.reads)) << "inline";
    }
}

TEST_F(BridgeE2ETest, AMessageThatCannotBecomeJsonFailsWhereItIsSentAndNeverBlocksTheQueue) {
    // Page calls with a cycle and a BigInt, then a good call in the same
    // batch; a page handler whose answer holds a cycle.
    server.route("GET", "/unserialisable", [](const testsupport::Request&) {
        return Reply::html(
            "<html><body><script>"
            "window.errors = []; window.answers = [];"
            "var cyclic = {}; cyclic.self = cyclic;"
            "function send(bridge, data) {"
            "  try { bridge.callHandler('echo', data, function(a) { window.answers.push(a); }); }"
            "  catch (e) { window.errors.push(e.name); }"
            "}"
            "window.VMRACallbacks = [function(bridge) {"
            "  bridge.registerHandler('cyclicAnswer', function(data, respond) {"
            "    try { respond(cyclic); } catch (e) { window.errors.push(e.name); } });"
            "  send(bridge, {text: cyclic});"
            "  send(bridge, {text: BigInt(10)});"
            "  send(bridge, {text: 'after'});"
            "}];"
            "var f = document.createElement('iframe'); f.style.display = 'none';"
            "f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);"
            "</script></body></html>");
    });
    view->loadRequest(URLRequest(server.url("/unserialisable")));
    ASSERT_TRUE(waitUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(evaluate("JSON.stringify(window.errors)"), Json(R"(["TypeError","TypeError"])"))
        << "each failing call throws to its caller";
    ASSERT_TRUE(waitUntil([&] { return evaluate("window.answers.length") == Json(2); }));
    EXPECT_EQ(calls, (std::vector<Json>{{{"handlerName", "echo"}, {"data", {{"text", "after"}}}}}));

    // A page answer that cannot be written throws in the page handler; the
    // page's next call still arrives.
    bool answered = false;
    transport->callHandler("cyclicAnswer", std::nullopt, [&](const std::optional<Json>&) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return evaluate("window.errors.length") == Json(3); }));
    evaluate("send(Velomira, {text: 'later'}); true");
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls[1]["data"]["text"], "later");
    ASSERT_TRUE(waitUntil([&] { return evaluate("window.answers.length") == Json(4); }));
    EXPECT_EQ(evaluate("JSON.parse(window.answers[3]).text"), Json("later"));
    EXPECT_FALSE(answered) << "the unwritable answer never reached the native side";
}

TEST_F(BridgeE2ETest, AQueueTextNestedTooDeepIsRefusedAndThePageCallsOn) {
    view->loadRequest(URLRequest(server.url("/bridge")));
    ASSERT_TRUE(waitUntil([&] { return transport->jsBridgeInjected() && calls.size() >= 2; }));
    // The page replaces its own queue text, once, with 200,000 nested arrays.
    evaluate(
        "var fetch = Velomira._fetchQueue;"
        "Velomira._fetchQueue = function() { Velomira._fetchQueue = fetch; window.deepFetched = true;"
        "  return '['.repeat(200000) + ']'.repeat(200000); };"
        "var f = document.createElement('iframe'); f.style.display = 'none';"
        "f.src = 'https://__vmra_queue_message__/'; document.documentElement.appendChild(f); true");
    ASSERT_TRUE(waitUntil([&] { return evaluate("window.deepFetched === true") == Json(true); }));
    const std::size_t before = calls.size();
    evaluate("Velomira.callHandler('echo', {text: 'after'}, function(a) { window.answers.push(a); }); true");
    ASSERT_TRUE(waitUntil([&] { return calls.size() > before; }));
    EXPECT_EQ(calls.back(), (Json{{"handlerName", "echo"}, {"data", {{"text", "after"}}}}));
}

// The engine writes a lone surrogate as "\ud800", which no JSON parser
// takes: only that message is refused, the rest of its batch is answered.
TEST_F(BridgeE2ETest, ALoneSurrogateCostsOnlyItsOwnMessageInABatch) {
    view->loadRequest(URLRequest(server.url("/bridge")));
    ASSERT_TRUE(waitUntil([&] { return transport->jsBridgeInjected() && calls.size() >= 2; }));
    const std::size_t before = calls.size();
    evaluate(
        "window.batch = [];"
        "['one', String.fromCharCode(0xD800), 'three'].forEach(function(t) {"
        "  Velomira.callHandler('echo', {text: t}, function(a) { window.batch.push(JSON.parse(a).text); }); });"
        "true");
    ASSERT_TRUE(waitUntil([&] { return evaluate("window.batch.length >= 4") == Json(true); }))
        << "the calls beside the bad one were not answered";
    std::vector<Json> arrived(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
    EXPECT_EQ(arrived, (std::vector<Json>{{{"handlerName", "echo"}, {"data", {{"text", "one"}}}},
                                          {{"handlerName", "echo"}, {"data", {{"text", "three"}}}}}));
    EXPECT_EQ(evaluate("window.batch.join(',')"), Json("one,one,three,three"));
}

TEST_F(BridgeE2ETest, ANewPageClearsTheInjectedFlagUntilItLoadsTheBridge) {
    server.route("GET", "/plain", [](const testsupport::Request&) { return Reply::html("<p>plain</p>"); });
    view->loadRequest(URLRequest(server.url("/bridge")));
    ASSERT_TRUE(waitUntil([&] { return transport->jsBridgeInjected() && controller->finished == 1; }));
    int before = controller->finished;
    view->loadRequest(URLRequest(server.url("/plain")));
    ASSERT_TRUE(waitUntil([&] { return controller->finished > before; }));
    EXPECT_FALSE(transport->jsBridgeInjected());
    EXPECT_EQ(evaluate("typeof window.Velomira"), Json("undefined"));

    // The second bridge page loads it again: injected, its calls arrive and
    // a native call reaches its handler.
    std::size_t firstPageCalls = calls.size();
    view->loadRequest(URLRequest(server.url("/bridge")));
    ASSERT_TRUE(waitUntil([&] { return transport->jsBridgeInjected() && calls.size() >= firstPageCalls + 2; }))
        << "the second page's bridge never started";
    EXPECT_EQ(calls[firstPageCalls], (Json{{"handlerName", "echo"}, {"data", {{"text", kTricky}}}}));
    EXPECT_EQ(evaluate("window.started === true"), Json(true));
    std::optional<Json> pageAnswer;
    transport->callHandler("pageEcho", Json{{"text", "second"}},
                           [&](const std::optional<Json>& a) { pageAnswer = a.value_or(Json("none")); });
    ASSERT_TRUE(waitUntil([&] { return pageAnswer.has_value(); }));
    EXPECT_EQ((*pageAnswer)["data"]["text"], "second");
}

TEST_F(BridgeE2ETest, MessagesWaitForATimerUntilThePageTurnsTheAlertSafetyOff) {
    view->loadRequest(URLRequest(server.url("/bridge")));
    ASSERT_TRUE(waitUntil([&] { return transport->jsBridgeInjected() && calls.size() >= 2; }));
    // Delivers one native message the way the transport does and tells
    // whether the page handler ran before the delivery returned.
    const std::string probe = std::string(
                                  "(function(){window.ran=false;"
                                  "Velomira.registerHandler('probe',function(){window.ran=true;});") +
                              "Velomira." + VelomiraBase::kMessageEntry +
                              "(JSON.stringify({handlerName:'probe'}));return window.ran;})()";
    EXPECT_EQ(evaluate(probe), Json(false)) << "delivery waits for a zero-delay timer";
    EXPECT_TRUE(waitUntil([&] { return evaluate("window.ran") == Json(true); })) << "and then happens";

    transport->disableAlertSafetyTimeout();
    EXPECT_TRUE(waitUntil([&] { return evaluate(probe) == Json(true); }))
        << "once the safety is off, messages are handled as they arrive";
}

TEST_F(BridgeE2ETest, AHiddenFrameThePageRemovedIsMadeAgainForTheNextCall) {
    view->loadRequest(URLRequest(server.url("/bridge")));
    ASSERT_TRUE(waitUntil([&] { return transport->jsBridgeInjected() && calls.size() >= 2; }));
    std::size_t before = calls.size();
    EXPECT_EQ(evaluate("(function(){var f=document.getElementById('vqapp_vmra_iframe');"
                       "if(!f)return false;f.remove();Velomira.callHandler('afterRemoval',{n:1});"
                       "return !!document.getElementById('vqapp_vmra_iframe');})()"),
              Json(true));
    ASSERT_TRUE(waitUntil([&] { return calls.size() > before; })) << "the call after the removal never arrived";
    EXPECT_EQ(calls.back(), (Json{{"handlerName", "afterRemoval"}, {"data", {{"n", 1}}}}));
}

}  // namespace
