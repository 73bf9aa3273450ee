// The script-bridge transport with the test engine playing the page: the
// special URLs, batched page calls, answers both ways, the start-up queue,
// the escaping of every message and the forwarding of navigation callbacks.

#include "bridge/wk_velomira.h"
#include "platform/core/script_string.h"
#include "support/test_env.h"
#include "support/test_web_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

using platform::Json;
using platform::web::NavigationActionPolicy;
using platform::web::WebView;
using testsupport::ScriptResult;
using testsupport::TestWeb;
using testsupport::TestWebEngine;

namespace {

// Every script that hands the page a message starts with this prefix and ends with the three
// characters "');". delivered() and messageOf() use the prefix to pick message scripts out of
// everything the engine ran, and to cut away that frame before decoding.
const std::string kEntry = std::string("Velomira.") + VelomiraBase::kMessageEntry + "('";

// Reads back a single-quoted script string the way a script engine does;
// fails the test on a character that would end or break the literal.
std::string unquote(const std::string& literal) {
    // Escapes are decoded the way a script engine would read them, for example "it\'s" becomes
    // "it's" and "\x3C" becomes "<". Any escape letter not handled below, such as \\, \' or \",
    // yields the letter itself.
    std::string out;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        char c = literal[i];
        if (c == '\'' || c == '\n' || c == '\r') {
            ADD_FAILURE() << "raw quote or line break in the literal";
            return out;
        }
        // U+2028 and U+2029 also end a line in script source. The literal is bytes, not code
        // points, so they are spotted as their three UTF-8 bytes E2 80 A8 and E2 80 A9.
        if (c == '\xE2' && i + 2 < literal.size() && literal[i + 1] == '\x80' &&
            (literal[i + 2] == '\xA8' || literal[i + 2] == '\xA9')) {
            ADD_FAILURE() << "raw line separator in the literal";
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // The character after the backslash chooses the decoding, and i now points at it. Each
        // multi-digit case moves i onto its last digit, so the loop's ++i steps past the whole
        // escape.
        char e = literal[++i];
        switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'f': out += '\f'; break;
            case 'x':
                // \x takes exactly two hex digits, as in the "\x3C" that replaces the '<' of
                // "</script".
                out += static_cast<char>(std::stoi(literal.substr(i + 1, 2), nullptr, 16));
                i += 2;
                break;
            case 'u': {
                // Four hex digits are written out as a three-byte UTF-8 sequence. For example,
                // 2028 gives 0xE0|2 = E2, 0x80|((0x2028>>6)&0x3F) = 80 and 0x80|0x28 = A8, which
                // are the same bytes the escaped text started from.
                int code = std::stoi(literal.substr(i + 1, 4), nullptr, 16);
                i += 4;
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
                break;
            }
            default: out += e;
        }
    }
    return out;
}

// A navigation delegate that logs each callback it receives as a short string in calls, so tests
// can compare the exact order. Its answers depend only on the URL, so the test can tell whether an
// answer came from it or from the transport's default.
class Recorder : public platform::web::NavigationDelegate {
public:
    // The page controller judges every URL by its frame except those of "frameless.test".
    bool needsTargetFrame(WebView&, const std::string& url) override {
        return url.find("frameless.test") == std::string::npos;
    }
    void decidePolicyForNavigationAction(WebView&, const platform::web::NavigationAction& action,
                                         platform::web::ActionDecisionHandler handler) override {
        calls.push_back("action " + action.request.url);
        // A URL containing "cancel" gives this delegate its own Cancel answer. That lets the
        // special-URL table include an ordinary URL that is cancelled for a reason other than the
        // bridge.
        bool cancel = action.request.url.find("cancel") != std::string::npos;
        handler(cancel ? NavigationActionPolicy::Cancel : NavigationActionPolicy::Allow);
    }
    void decidePolicyForNavigationResponse(WebView&, const platform::web::NavigationResponse&,
                                           platform::web::ResponseDecisionHandler handler) override {
        calls.push_back("response");
        handler(platform::web::NavigationResponsePolicy::Allow);
    }
    // Refuses every challenge, so that its answer shows where it came from.
    void didReceiveAuthenticationChallenge(WebView&, const platform::web::AuthenticationChallenge& challenge,
                                           platform::web::AuthenticationCompletion completion) override {
        calls.push_back("challenge " + challenge.host);
        completion(platform::web::AuthChallengeDisposition::CancelAuthenticationChallenge);
    }
    void didStartProvisionalNavigation(WebView&) override { calls.push_back("start"); }
    void didReceiveServerRedirectForProvisionalNavigation(WebView&) override { calls.push_back("redirect"); }
    void didFailProvisionalNavigation(WebView&, const platform::web::WebError&) override {
        calls.push_back("failProvisional");
    }
    void didCommitNavigation(WebView&) override { calls.push_back("commit"); }
    void didFinishNavigation(WebView&) override { calls.push_back("finish"); }
    void didFailNavigation(WebView&, const platform::web::WebError&) override { calls.push_back("fail"); }
    void webContentProcessDidTerminate(WebView&) override { calls.push_back("terminated"); }
    std::vector<std::string> calls;
};

// Each test gets one web view whose transport forwards to a Recorder, and a script handler that
// plays the page's message queue. Page calls are made by setting up pageQueue and triggering the
// queue URL; native output is read back from the scripts the engine ran.
class BridgeTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = web.makeWebView();
        recorder = std::make_shared<Recorder>();
        view->setNavigationDelegate(recorder);
        transport = WKVelomira::bridgeForWebView(view);
        // The recorder becomes the delegate the transport passes ordinary navigation callbacks to.
        // The tests read its calls to see what was forwarded and what the bridge kept for itself.
        transport->setWebViewDelegate(recorder);
        // The fetch script gets the JSON text of pageQueue, and the queue is then emptied, so each
        // post hands over its messages once; an untouched queue yields "[]". Every other script,
        // including the message scripts, gets undefined.
        engine().setScriptHandler([this](const std::string& script) {
            if (script == VelomiraBase::kFetchQueueScript) {
                std::string queue = pageQueue.dump();
                pageQueue = Json::array();
                return ScriptResult::of(queue);
            }
            return ScriptResult::undefined();
        });
    }
    TestWebEngine& engine() { return TestWeb::engineOf(*view); }
    // Work the transport schedules, such as handling a fetched queue, only runs when the loop is
    // drained. This is why pagePosts() and several tests call drain() before checking results.
    void drain() { env.loop().runPending(); }
    // The page loads the bridge.
    void load() {
        // The bridge consumes its own load URL, so the navigation must come back cancelled; doing
        // so also injects the page script and marks the bridge as injected.
        EXPECT_EQ(engine().decideAction(
                      TestWebEngine::action("https://__bridge_loaded__", platform::web::NavigationType::Other, false)),
                  NavigationActionPolicy::Cancel);
    }
    // The page posts its queue and the transport fetches it.
    void pagePosts(const Json& messages) {
        // The transport answers the queue URL by evaluating the fetch script. The fixture's
        // handler returns the queued messages, and drain() lets the transport dispatch them.
        for (const auto& m : messages) pageQueue.push_back(m);
        EXPECT_EQ(engine().decideAction(TestWebEngine::action("https://__vmra_queue_message__",
                                                              platform::web::NavigationType::Other, false)),
                  NavigationActionPolicy::Cancel);
        drain();
    }
    // Messages the native side delivered to the page, decoded.
    std::vector<Json> delivered() {
        std::vector<Json> out;
        for (const auto& s : engine().evaluatedScripts()) {
            // rfind with position 0 is a prefix test, so the page script, the fetch script and
            // anything else that is not a message script are skipped.
            if (s.rfind(kEntry, 0) != 0) continue;
            EXPECT_EQ(s.substr(s.size() - 3), "');");
            auto parsed = platform::parseJson(unquote(s.substr(kEntry.size(), s.size() - kEntry.size() - 3)));
            EXPECT_TRUE(parsed);
            if (parsed) out.push_back(*parsed);
        }
        return out;
    }

    testsupport::TestEnv env;
    TestWeb web;
    std::shared_ptr<WebView> view;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<WKVelomira> transport;
    Json pageQueue = Json::array();
};

// A URL is special only with the https or vmrascheme scheme and the bridge's name as its host.
// Scheme and host match regardless of case, and path, query and fragment are ignored. The http
// scheme, a look-alike host, or the name appearing in the path do not count.
TEST_F(BridgeTransportTest, SpecialUrlsAreConsumedAndOthersGoToThePageController) {
    struct Case {
        std::string url;
        bool special;
    };
    const Case cases[] = {
        {"HTTPS://__BRIDGE_LOADED__/some/path?q=1#f", true},
        {"vmrascheme://__bridge_loaded__", true},
        {"https://__vmra_queue_message__/", true},
        {"VMRAscheme://__VMRA_QUEUE_MESSAGE__?x", true},
        {"http://__bridge_loaded__", false},
        {"https://bridge_loaded/", false},
        {"https://example.test/__bridge_loaded__", false},
        {"https://cancel.test/", false},
    };
    for (const auto& c : cases) {
        recorder->calls.clear();
        auto policy = engine().decideAction(TestWebEngine::action(c.url));
        // Special URLs are cancelled; the others get the page controller's answer.
        bool cancelled = c.special || c.url.find("cancel") != std::string::npos;
        EXPECT_EQ(policy, cancelled ? NavigationActionPolicy::Cancel : NavigationActionPolicy::Allow) << c.url;
        // Special URLs never reach the page controller. Every other URL shows up in its log as an
        // "action" entry.
        EXPECT_EQ(recorder->calls.empty(), c.special) << c.url;
        // The bridge's own URLs are consumed whatever frame asked, so the
        // engine need not work the frame out; the others the page controller judges.
        EXPECT_EQ(engine().needsTargetFrame(c.url), !c.special) << c.url;
    }
    // A URL that is not special is passed on to the kept delegate, which answers false for
    // frameless.test. An empty weak pointer clears the kept delegate, after which the transport's
    // own answer of true applies.
    EXPECT_FALSE(engine().needsTargetFrame("https://frameless.test/"));
    transport->setWebViewDelegate(std::weak_ptr<platform::web::NavigationDelegate>());
    EXPECT_TRUE(engine().needsTargetFrame("https://frameless.test/"));
    // The loop already sent the special load URLs, and each of those injects the page script, so
    // it must appear among the evaluated scripts.
    EXPECT_TRUE(engine().evaluated(VelomiraBase::velomiraScript()));
}

// The injected flag is set by each bridge load and cleared when any provisional navigation starts,
// so a new page must load the bridge again.
TEST_F(BridgeTransportTest, InjectedFlagFollowsTheBridgeLoadAndProvisionalNavigations) {
    EXPECT_FALSE(transport->jsBridgeInjected());
    load();
    EXPECT_TRUE(transport->jsBridgeInjected());
    engine().startProvisional("https://next.test/");
    EXPECT_FALSE(transport->jsBridgeInjected());
    load();
    EXPECT_TRUE(transport->jsBridgeInjected());
}

// A full navigate produces action, start, response, commit and finish, followed by one entry per
// later engine event. The challenge result shows that the delegate's Cancel is what reaches the
// engine.
TEST_F(BridgeTransportTest, NavigationCallbacksReachTheKeptDelegate) {
    engine().navigate("https://a.test/");
    engine().startProvisional("https://b.test/");
    engine().redirect("https://c.test/");
    engine().failProvisional(TestWebEngine::networkError("https://c.test/"));
    engine().fail(TestWebEngine::networkError("https://c.test/"));
    EXPECT_EQ(engine().challenge(TestWebEngine::basicChallenge("d.test")),
              platform::web::AuthChallengeDisposition::CancelAuthenticationChallenge);
    engine().terminateProcess();
    std::vector<std::string> expected = {
        "action https://a.test/", "start", "response",         "commit",    "finish", "start", "redirect",
        "failProvisional",        "fail",  "challenge d.test", "terminated"};
    EXPECT_EQ(recorder->calls, expected);
}

// With no delegate kept, the transport answers by itself: navigations are allowed and challenges
// get default handling.
TEST_F(BridgeTransportTest, WithoutAKeptDelegateNavigationsAreAllowed) {
    transport->setWebViewDelegate(std::weak_ptr<platform::web::NavigationDelegate>());
    EXPECT_EQ(engine().decideAction(TestWebEngine::action("https://a.test/")), NavigationActionPolicy::Allow);
    EXPECT_EQ(engine().challenge(TestWebEngine::basicChallenge("a.test")),
              platform::web::AuthChallengeDisposition::PerformDefaultHandling);
}

// The catch-all handler gets every message in page order with its data turned into an object.
// Missing data, null, a number, a string or an array all become {}. A message without a
// handlerName is dropped.
TEST_F(BridgeTransportTest, BatchedPageCallsReachTheCatchAllHandlerInOrder) {
    std::vector<Json> received;
    transport->setVqHandler([&](const Json& m, const VelomiraResponseCallback&) { received.push_back(m); });
    load();
    pagePosts(Json::array({
        {{"handlerName", "one"}},
        {{"handlerName", "two"}, {"data", {{"k", "v"}}}},
        {{"handlerName", "three"}, {"data", nullptr}},
        {{"handlerName", "four"}, {"data", 5}},
        {{"handlerName", "five"}, {"data", "text"}},
        {{"handlerName", "six"}, {"data", Json::array({1})}},
        {{"data", {{"nameless", true}}}},
    }));
    std::vector<Json> expected = {
        {{"handlerName", "one"}, {"data", Json::object()}},   {{"handlerName", "two"}, {"data", {{"k", "v"}}}},
        {{"handlerName", "three"}, {"data", Json::object()}}, {{"handlerName", "four"}, {"data", Json::object()}},
        {{"handlerName", "five"}, {"data", Json::object()}},  {{"handlerName", "six"}, {"data", Json::object()}},
    };
    EXPECT_EQ(received, expected);
    // The whole batch arrived through a single queue URL, so exactly one fetch script ran.
    EXPECT_EQ(std::count(engine().evaluatedScripts().begin(), engine().evaluatedScripts().end(),
                         std::string(VelomiraBase::kFetchQueueScript)),
              1);
}

TEST_F(BridgeTransportTest, InvalidQueueElementsAreSkipped) {
    std::vector<std::string> names;
    transport->setVqHandler([&](const Json& m, const VelomiraResponseCallback&) { names.push_back(m["handlerName"]); });
    load();
    // Elements that are not objects (a number, a string, null, an array) are passed over, and only
    // the object is handled.
    pagePosts(Json::array({1, "x", nullptr, Json::array(), {{"handlerName", "ok"}}}));
    EXPECT_EQ(names, std::vector<std::string>{"ok"});
}

// One message the parser refuses costs only itself: the other calls of its
// batch are handled and answered, in order.
TEST_F(BridgeTransportTest, ABadMessageIsSkippedAndTheRestOfItsBatchIsAnswered) {
    // Each queue has exactly two good calls, with ids cb_1_1 and cb_2_1, around one element the
    // parser refuses. The refused elements are an unpaired surrogate escape, an empty slot between
    // commas, a misspelled literal, and a bare lone-surrogate string. The second case also puts
    // brackets, commas and quotes inside strings.
    struct Case {
        const char* queue;
        std::vector<std::string> handled;
    } cases[] = {
        {R"([{"handlerName":"one","callbackId":"cb_1_1"},)"
         R"({"handlerName":"bad","callbackId":"cb_9_1","data":{"t":"\ud800"}},)"
         R"({"handlerName":"three","callbackId":"cb_2_1"}])",
         {"one", "three"}},
        // Brackets, commas and quotes inside texts do not split a message.
        {R"([ {"handlerName":"a,]}\"[{","callbackId":"cb_1_1","data":{"x":[1,{"y":"]"}]}} , )"
         R"({"handlerName":"b\\","callbackId":"cb_2_1"}, {"data":"\ud800"} ])",
         {"a,]}\"[{", "b\\"}},
        {R"([{"handlerName":"one","callbackId":"cb_1_1"},,{"handlerName":"two","callbackId":"cb_2_1"},])",
         {"one", "two"}},
        {R"([{"handlerName":"one","callbackId":"cb_1_1"},{"handlerName":tru},)"
         R"({"handlerName":"two","callbackId":"cb_2_1"}])",
         {"one", "two"}},
        {R"([{"handlerName":"one","callbackId":"cb_1_1"}, "\udfff", {"handlerName":"two","callbackId":"cb_2_1"}])",
         {"one", "two"}},
    };
    std::vector<std::string> names;
    transport->setVqHandler([&](const Json& m, const VelomiraResponseCallback& respond) {
        names.push_back(m["handlerName"]);
        respond(Json("done"));
    });
    load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        names.clear();
        const std::size_t before = delivered().size();
        const std::string queue = c.queue;
        // Every script, the fetch included, now gets the raw text unchanged, so malformed JSON
        // reaches the transport exactly as written. queue stays alive for the whole loop pass that
        // uses it.
        engine().setScriptHandler([&](const std::string&) { return ScriptResult::of(queue); });
        testing::internal::CaptureStderr();
        engine().decideAction(TestWebEngine::action("https://__vmra_queue_message__"));
        drain();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Velomira: WARNING: Invalid"), std::string::npos);
        EXPECT_EQ(names, c.handled);
        auto answers = delivered();
        // Exactly two new answers are expected, in order; the refused message (cb_9_1 in the first
        // case) gets none.
        ASSERT_EQ(answers.size(), before + 2);
        EXPECT_EQ(answers[before], (Json{{"responseId", "cb_1_1"}, {"responseData", "done"}}));
        EXPECT_EQ(answers[before + 1], (Json{{"responseId", "cb_2_1"}, {"responseData", "done"}}));
    }
}

TEST_F(BridgeTransportTest, AnEmptyOrBrokenFetchDoesNothing) {
    int calls = 0;
    transport->setVqHandler([&](const Json&, const VelomiraResponseCallback&) { ++calls; });
    // None of these fetch results is a JSON array of messages: undefined, an empty string, broken
    // JSON, a lone object, and a failed script. Each must be ignored without calling the handler.
    for (auto result : {ScriptResult::undefined(), ScriptResult::of(""), ScriptResult::of("{not json"),
                        ScriptResult::of("{\"handlerName\":\"x\"}"), ScriptResult::failure()}) {
        engine().setScriptHandler([result](const std::string&) { return result; });
        engine().decideAction(TestWebEngine::action("https://__vmra_queue_message__"));
        drain();
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(BridgeTransportTest, AQueueTextNestedTooDeepIsRefusedAndLaterCallsAreServed) {
    std::vector<std::string> names;
    transport->setVqHandler([&](const Json& m, const VelomiraResponseCallback&) { names.push_back(m["handlerName"]); });
    load();
    // The page replaces its own queue text: 200,000 arrays, one inside the other.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    engine().setScriptHandler([&](const std::string&) { return ScriptResult::of(deep); });
    testing::internal::CaptureStderr();
    engine().decideAction(TestWebEngine::action("https://__vmra_queue_message__"));
    drain();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nested deeper than 256 levels"), std::string::npos);
    EXPECT_TRUE(names.empty());

    // After a refusal the transport still serves later fetches; the next well-formed queue is
    // handled normally.
    engine().setScriptHandler([](const std::string&) { return ScriptResult::of(R"([{"handlerName":"ok"}])"); });
    engine().decideAction(TestWebEngine::action("https://__vmra_queue_message__"));
    drain();
    EXPECT_EQ(names, std::vector<std::string>{"ok"});
}

TEST_F(BridgeTransportTest, PageCallsAreAnsweredWithTheirCallbackIdOthersNot) {
    VelomiraResponseCallback keep, silent;
    transport->setVqHandler(
        [&](const Json& m, const VelomiraResponseCallback& cb) { (m["handlerName"] == "ask" ? keep : silent) = cb; });
    load();
    pagePosts(Json::array({{{"handlerName", "ask"}, {"callbackId", "cb_1_5"}}, {{"handlerName", "tell"}}}));
    ASSERT_TRUE(keep && silent);
    keep(Json("answer"));
    // The callback of a page call can be called more than once, and each call is delivered with
    // the same responseId; an empty optional arrives as responseData null. The "tell" message had
    // no callbackId, so answering it sends nothing.
    keep(std::nullopt);
    silent(Json("nobody"));
    auto msgs = delivered();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], (Json{{"responseId", "cb_1_5"}, {"responseData", "answer"}}));
    EXPECT_EQ(msgs[1], (Json{{"responseId", "cb_1_5"}, {"responseData", nullptr}}));
}

// Calls made before the first bridge load are held in startupMessageQueue, here 2 of them, and
// nothing is evaluated yet. A message sent without data carries no "data" key at all.
TEST_F(BridgeTransportTest, NativeCallsWaitInTheStartUpQueueUntilTheFirstInjection) {
    transport->callHandler("early", Json{{"n", 1}});
    transport->callHandler("second");
    EXPECT_TRUE(delivered().empty());
    ASSERT_TRUE(transport->base().startupMessageQueue());
    EXPECT_EQ(transport->base().startupMessageQueue()->size(), 2u);
    load();
    auto msgs = delivered();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], (Json{{"handlerName", "early"}, {"data", {{"n", 1}}}}));
    EXPECT_EQ(msgs[1], (Json{{"handlerName", "second"}}));
    // The page script runs before the queue is delivered.
    const auto& scripts = engine().evaluatedScripts();
    auto script = std::find(scripts.begin(), scripts.end(), VelomiraBase::velomiraScript());
    ASSERT_NE(script, scripts.end());
    // The page script's index must be earlier than size minus 2, so both queued messages were
    // evaluated after it.
    EXPECT_LT(script - scripts.begin(), static_cast<long>(scripts.size()) - 2);
    // Once flushed, the start-up queue is gone for good, and later calls are evaluated straight
    // away.
    EXPECT_FALSE(transport->base().startupMessageQueue());
    // From now on calls go at once.
    transport->callHandler("later");
    EXPECT_EQ(delivered().size(), 3u);
}

TEST_F(BridgeTransportTest, NativeCallbacksAreRemovedAfterOneAnswer) {
    load();
    std::vector<std::optional<Json>> answers;
    transport->callHandler("page", Json{{"a", 1}}, [&](const std::optional<Json>& v) { answers.push_back(v); });
    auto msgs = delivered();
    ASSERT_EQ(msgs.size(), 1u);
    // Native callbacks get ids made of kNativeCallbackPrefix and a counter that starts at 1; the
    // second call below gets 2.
    std::string id = msgs[0]["callbackId"];
    EXPECT_EQ(id, std::string(VelomiraBase::kNativeCallbackPrefix) + "1");
    // A message carrying a responseId is treated as an answer even when it also names a handler.
    // The first answer runs the callback and removes it, so the repeated id and the unknown id do
    // nothing.
    pagePosts(Json::array({{{"handlerName", "page"}, {"responseId", id}, {"responseData", {{"ok", true}}}},
                           {{"responseId", id}, {"responseData", 2}},
                           {{"responseId", "unknown"}, {"responseData", 3}}}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (Json{{"ok", true}}));
    EXPECT_TRUE(transport->base().responseCallbacks().empty());

    // An answer without a value gives absent.
    transport->callHandler("again", std::nullopt, [&](const std::optional<Json>& v) { answers.push_back(v); });
    std::string id2 = delivered().back()["callbackId"];
    EXPECT_EQ(id2, std::string(VelomiraBase::kNativeCallbackPrefix) + "2");
    pagePosts(Json::array({{{"responseId", id2}}}));
    ASSERT_EQ(answers.size(), 2u);
    // An answer without responseData reaches the callback as an empty optional.
    EXPECT_FALSE(answers[1]);
}

TEST_F(BridgeTransportTest, EveryMessageIsEscapedForASingleQuotedScriptString) {
    load();
    // Each text holds a character that could end the single-quoted literal, end a line, or close a
    // script element. Every one must come back unchanged after the JSON and script-string round
    // trip.
    const std::string texts[] = {
        "it's",
        "back\\slash",
        "line\nbreak",
        "cr\rhere",
        "form\ffeed",
        "sep\xE2\x80\xA8"
        "arator",
        "para\xE2\x80\xA9"
        "graph",
        "\"double\"",
        "</script><b>",
        "\xE2\x80\xA8\\'\n",
    };
    for (const auto& t : texts) transport->callHandler("echo", Json{{"text", t}});
    auto msgs = delivered();
    ASSERT_EQ(msgs.size(), std::size(texts));
    for (std::size_t i = 0; i < msgs.size(); ++i) EXPECT_EQ(msgs[i]["data"]["text"], texts[i]) << i;
    for (const auto& s : engine().evaluatedScripts()) {
        if (s.rfind(kEntry, 0) != 0) continue;
        // "</script" must never appear in a message script, even though the "</script><b>" text
        // asked for it.
        EXPECT_EQ(s.find("</script"), std::string::npos) << s;
    }
}

TEST_F(BridgeTransportTest, TheEscapingReplacesEachCharacter) {
    struct Case {
        std::string in, out;
    };
    // Each case pairs raw input with its exact escaped form. U+2026 shows that other three-byte
    // characters are kept, and "a<b" shows that a lone '<' is kept while the one opening
    // "</script>" becomes \x3C. The last case escapes the backslash and the quote separately.
    const Case cases[] = {
        {"a\\b", "a\\\\b"},
        {"\"", "\\\""},
        {"'", "\\'"},
        {"\n", "\\n"},
        {"\r", "\\r"},
        {"\f", "\\f"},
        {"\xE2\x80\xA8", "\\u2028"},
        {"\xE2\x80\xA9", "\\u2029"},
        {"\xE2\x80\xA6", "\xE2\x80\xA6"},
        {"</script>", "\\x3C/script>"},
        {"a<b", "a<b"},
        {"\\'", "\\\\\\'"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::scriptStringEscape(c.in), c.out) << c.in;
}

TEST_F(BridgeTransportTest, AnswersFromAnotherThreadAreDeliveredOnTheMainThread) {
    VelomiraResponseCallback cb;
    transport->setVqHandler([&](const Json&, const VelomiraResponseCallback& c) { cb = c; });
    load();
    pagePosts(Json::array({{{"handlerName", "n.requestAuth"}, {"callbackId", "cb_9"}}}));
    ASSERT_TRUE(cb);
    std::atomic<bool> done{false};
    // The answer is made on another thread, but it may only reach the page through the main loop.
    // The loop is drained for at most about 5000 one-millisecond rounds.
    std::thread worker([&] {
        cb(Json("from worker"));
        done = true;
    });
    // The worker waits for the main thread: serve the queue until it is done.
    for (int i = 0; i < 5000 && !done; ++i) {
        env.loop().runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    ASSERT_TRUE(done);
    auto msgs = delivered();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]["responseData"], "from worker");
}

TEST_F(BridgeTransportTest, WithoutTheCatchAllNamedHandlersServe) {
    std::optional<Json> got;
    // A registered handler serves by name when no catch-all handler is set. "missing" has neither
    // a handler nor a catch-all, so it gets no answer, and only one message is delivered.
    transport->registerHandler("named", [&](const std::optional<Json>& data, const VelomiraResponseCallback& cb) {
        got = data;
        cb(Json(7));
    });
    load();
    pagePosts(Json::array({{{"handlerName", "named"}, {"data", 3}, {"callbackId", "cb_2"}},
                           {{"handlerName", "missing"}, {"callbackId", "cb_3"}}}));
    EXPECT_EQ(got, Json(3));
    auto msgs = delivered();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0], (Json{{"responseId", "cb_2"}, {"responseData", 7}}));
}

TEST_F(BridgeTransportTest, AnAnswerAfterTheTransportIsGoneIsDropped) {
    VelomiraResponseCallback cb;
    transport->setVqHandler([&](const Json&, const VelomiraResponseCallback& c) { cb = c; });
    load();
    pagePosts(Json::array({{{"handlerName", "slow"}, {"callbackId", "cb_1"}}}));
    auto before = engine().evaluatedScripts().size();
    view->setNavigationDelegate(std::weak_ptr<platform::web::NavigationDelegate>());
    // Once the transport is destroyed, a stored answer callback must reach nothing: the count of
    // evaluated scripts stays the same.
    transport.reset();
    cb(Json("late"));
    EXPECT_EQ(engine().evaluatedScripts().size(), before);
}

// ---- what a page is handed is bounded ----

// The message a script hands the page, decoded.
Json messageOf(const std::string& script) {
    // Decodes one message script in the same way as delivered(). If parsing fails it returns a
    // null Json after failing the test, so callers can still index into it.
    EXPECT_EQ(script.rfind(kEntry, 0), 0u);
    auto parsed = platform::parseJson(unquote(script.substr(kEntry.size(), script.size() - kEntry.size() - 3)));
    EXPECT_TRUE(parsed);
    return parsed ? *parsed : Json();
}

TEST_F(BridgeTransportTest, AnAnswerIsBoundedByTheScriptTextItBecomesNotByItsBytes) {
    std::vector<VelomiraResponseCallback> callbacks;
    transport->setVqHandler([&](const Json&, const VelomiraResponseCallback& c) { callbacks.push_back(c); });
    // A refused answer is sent to the page as the object this returns, so the test can recognise a
    // refusal by its "refused" key.
    transport->setRefusedAnswer([](const std::string& reason) { return Json{{"refused", reason}}; });
    load();
    // Page ids of one length, so that every answer's script has the same frame around its text.
    auto answer = [&](const std::string& text) {
        // Each call gets id cb_<n+10>, which has two digits for the first 90 calls, so the frame
        // around the text is the same length every time.
        pagePosts(
            Json::array({{{"handlerName", "net"}, {"callbackId", "cb_" + std::to_string(callbacks.size() + 10)}}}));
        callbacks.back()(Json(text));
        drain();
        return engine().evaluatedScripts().back();
    };
    // frame is the size of the script for an empty text. Its difference from kMaxScriptBytes is
    // how much room the text has.
    const std::size_t frame = answer("").size();
    struct Case {
        const char* name;
        char byte;
        std::size_t scriptBytes;  // what one byte of the text becomes
    } cases[] = {
        {"letters: themselves", 'a', 1},
        {"double quotes: escaped twice", '"', 4},
        {"control bytes: \\u0001, its backslash escaped again", '\x01', 7},
    };
    const Json refused = {{"refused", VelomiraBase::tooLargeReason()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // n is the largest count of this byte whose script still fits the limit; n+1 goes over.
        // For example, with 100 bytes of room and a 4-byte quote, 25 quotes fill exactly 100 bytes
        // and 26 need 104.
        const std::size_t n = (VelomiraBase::kMaxScriptBytes - frame) / c.scriptBytes;
        auto script = answer(std::string(n, c.byte));
        EXPECT_LE(script.size(), VelomiraBase::kMaxScriptBytes);
        EXPECT_TRUE(messageOf(script)["responseData"] == Json(std::string(n, c.byte))) << "just under: whole";
        script = answer(std::string(n + 1, c.byte));
        EXPECT_EQ(messageOf(script)["responseData"], refused) << "over: refused";
    }
    // A text longer than the limit is refused before it is written out.
    EXPECT_EQ(messageOf(answer(std::string(VelomiraBase::kMaxScriptBytes + 1, 'a')))["responseData"], refused);
    // The scripts here are not held, so each answer's bytes are released once it runs and nothing
    // remains counted.
    EXPECT_EQ(VelomiraBase::scriptBytesInFlight(), 0u);
}

TEST_F(BridgeTransportTest, ANativeCallTooLargeForThePageIsAnsweredWithNoValue) {
    load();
    std::vector<std::optional<Json>> heard;
    // The payload alone is kMaxScriptBytes, so with its frame it cannot fit. Nothing is evaluated,
    // the callback runs once with no value, and it is removed.
    transport->callHandler("big", Json(std::string(VelomiraBase::kMaxScriptBytes, 'a')),
                           [&](const std::optional<Json>& v) { heard.push_back(v); });
    drain();
    EXPECT_TRUE(delivered().empty());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard[0]);
    EXPECT_TRUE(transport->base().responseCallbacks().empty());
}

TEST_F(BridgeTransportTest, ScriptTextOnItsWayToPagesIsBoundedForTheWholeProcess) {
    // Two pages, each running nothing until told: what they were handed stays in flight.
    auto view2 = web.makeWebView();
    auto transport2 = WKVelomira::bridgeForWebView(view2);
    auto& engine2 = TestWeb::engineOf(*view2);
    // The second page's queue is served the same way as the fixture's pageQueue: handed over once,
    // then emptied.
    std::vector<Json> queue2 = {};
    engine2.setScriptHandler([&](const std::string& script) {
        if (script != VelomiraBase::kFetchQueueScript) return ScriptResult::undefined();
        auto text = Json(queue2).dump();
        queue2.clear();
        return ScriptResult::of(text);
    });
    std::vector<VelomiraResponseCallback> callbacks, callbacks2;
    transport->setVqHandler([&](const Json&, const VelomiraResponseCallback& c) { callbacks.push_back(c); });
    transport2->setVqHandler([&](const Json&, const VelomiraResponseCallback& c) { callbacks2.push_back(c); });
    transport->setRefusedAnswer([](const std::string& reason) { return Json{{"refused", reason}}; });
    transport2->setRefusedAnswer([](const std::string& reason) { return Json{{"refused", reason}}; });
    load();
    // The second page loads its bridge too, so its calls are dispatched immediately instead of
    // waiting in a start-up queue.
    engine2.decideAction(TestWebEngine::action("https://__bridge_loaded__"));
    const int perPage = 12;
    Json calls = Json::array();
    for (int i = 0; i < perPage; ++i) {
        calls.push_back({{"handlerName", "net"}, {"callbackId", "cb_" + std::to_string(10 + i)}});
        queue2.push_back(calls.back());
    }
    pagePosts(calls);
    engine2.decideAction(TestWebEngine::action("https://__vmra_queue_message__"));
    drain();
    ASSERT_EQ(callbacks.size(), static_cast<std::size_t>(perPage));
    ASSERT_EQ(callbacks2.size(), static_cast<std::size_t>(perPage));

    // 24 answers of 3 MiB each at once, 72 MiB of script text asked for.
    engine().setHoldsScripts(true);
    engine2.setHoldsScripts(true);
    const std::string body(3u << 20, 'a');
    for (int i = 0; i < perPage; ++i) {
        callbacks[i](Json(body));
        callbacks2[i](Json(body));
    }
    drain();
    auto heldBytes = [&] {
        std::size_t bytes = 0;
        for (auto* e : {&engine(), &engine2}) {
            const auto& all = e->evaluatedScripts();
            // The held scripts are taken to be the last pendingScriptCount() entries of each
            // engine's evaluated list.
            for (std::size_t k = all.size() - e->pendingScriptCount(); k < all.size(); ++k) bytes += all[k].size();
        }
        return bytes;
    };
    // More than one held script shows that several answers were let through at once, not just one
    // at a time. Equality with heldBytes shows the in-flight count is exactly the size of the held
    // scripts.
    EXPECT_GT(engine().pendingScriptCount() + engine2.pendingScriptCount(), 1u);
    EXPECT_LE(heldBytes(), VelomiraBase::kMaxScriptBytesInFlight);
    EXPECT_EQ(VelomiraBase::scriptBytesInFlight(), heldBytes());
    EXPECT_LE(VelomiraBase::scriptBytesWaiting(), VelomiraBase::kMaxScriptBytesWaiting);

    // The pages run what they were handed; what waited follows, in order.
    std::size_t mostInFlight = 0;
    while (engine().pendingScriptCount() + engine2.pendingScriptCount() > 0) {
        mostInFlight = std::max(mostInFlight, VelomiraBase::scriptBytesInFlight());
        EXPECT_LE(VelomiraBase::scriptBytesInFlight() + VelomiraBase::scriptBytesWaiting(),
                  VelomiraBase::kMaxScriptBytesInFlight + VelomiraBase::kMaxScriptBytesWaiting);
        // answerNextScript reports false when the first engine holds nothing, and then the second
        // engine's next script is run. drain() lets the transport move waiting text into the room
        // just freed.
        if (!engine().answerNextScript(ScriptResult::undefined())) engine2.answerNextScript(ScriptResult::undefined());
        drain();
    }
    EXPECT_LE(mostInFlight, VelomiraBase::kMaxScriptBytesInFlight);
    EXPECT_EQ(VelomiraBase::scriptBytesInFlight(), 0u);
    EXPECT_EQ(VelomiraBase::scriptBytesWaiting(), 0u);

    // Every call was answered once, in order: whole while there was room, else refused.
    int whole = 0, refused = 0;
    for (auto* e : {&engine(), &engine2}) {
        std::vector<std::string> ids;
        for (const auto& script : e->evaluatedScripts()) {
            if (script.rfind(kEntry, 0) != 0) continue;
            auto message = messageOf(script);
            ids.push_back(message.value("responseId", std::string()));
            if (message["responseData"].is_string() && message["responseData"].get_ref<const std::string&>() == body)
                ++whole;
            else if (message["responseData"].is_object())
                ++refused;
        }
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(perPage));
        for (int i = 0; i < perPage; ++i) EXPECT_EQ(ids[i], "cb_" + std::to_string(10 + i));
    }
    EXPECT_EQ(whole + refused, 2 * perPage);
    EXPECT_GT(whole, 0);
    EXPECT_GT(refused, 0) << "72 MiB at once is more than the process holds";
}

}  // namespace
