// Dispatch of bridge calls: the handler table, unsupported names, plugin
// routing, the debug echo, "jsbridge:" links, the installation on a page's
// web view and the result helpers.

#include "page_fixture.h"

#include "bridge/bridge.h"
#include "bridge/bridge_result.h"
#include "bridge/plugin_manager.h"
#include "bridge/vq_js_bridge.h"
#include "bridge/wk_velomira.h"
#include "platform/ui/hud.h"

using namespace pagetest;
using platform::ui::HUD;

namespace {

// A plugin that serves only getCurrentPosition and stop. It records each served method in calls
// and answers through callbackText with the method name as text. Any other method returns false,
// so the dispatcher treats it as unsupported.
class FakePlugin : public PluginBase {
public:
    using PluginBase::PluginBase;
    bool perform(const std::string& method, const Arg& arg) override {
        // Its own table, the one list of what it serves, as every plugin
        // has: the location plugin's two methods.
        if (method != "getCurrentPosition" && method != "stop") return false;
        // The method is recorded before answering, so calls made with a null callback are still
        // counted. The result helper test shows that a null callback gets nothing.
        calls.push_back(method);
        callbackText(method, arg.callback());
        return true;
    }
    std::vector<std::string> calls;
};

// Builds a page controller whose web view is shown on a window. It also replaces the factory for
// letter "a" with one that counts every plugin it makes in made and keeps the newest in plugin.
// TearDown puts the replaced factory back, so other tests see the usual table.
class BridgeDispatchTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        model(config());
        owner = VQWebViewController::init();
        web = VQWebView::initWithViewController(owner);
        ASSERT_TRUE(web);
        web->setFrame({0, 0, 375, 600});
        host = showOnWindow(std::make_shared<platform::ui::ViewController>());
        host->addSubview(web);
        // Tests compare made against 0, 1 or 2, so it starts from zero for each test.
        made = 0;
        // setFactory hands back the factory it replaces. It is kept in previous so TearDown can
        // restore it.
        previous = PluginManager::setFactory("a", [this](const std::shared_ptr<VQWebView>& w) {
            ++made;
            plugin = std::make_shared<FakePlugin>(w);
            return plugin;
        });
    }
    void TearDown() override {
        PluginManager::setFactory("a", previous);
        // The debug echo leaves alerts on screen, and visibleAlerts is a static list. Dismissing
        // them keeps a later test's alert counts from starting above zero.
        for (auto& a : platform::ui::ButtonAlert::visibleAlerts()) a->dismiss(false);
        host.reset();
        PageTest::TearDown();
    }
    // Collects the label of every HUD on the web view, in the order allHUDsForView returns them.
    // The tests read back() as the toast just shown.
    std::vector<std::string> toasts() {
        std::vector<std::string> out;
        for (const auto& h : HUD::allHUDsForView(web)) out.push_back(h->labelText());
        return out;
    }
    // Builds the message shape execute reads: a handlerName plus data, with data defaulting to an
    // empty object.
    static Json call(const std::string& name, Json data = Json::object()) {
        return Json{{"handlerName", name}, {"data", std::move(data)}};
    }
    // Records every answer a call gets.
    BridgeCallback recorder() {
        // An answer given as nullopt is stored as a null Json, so each answer still takes one slot
        // in answers.
        return [this](const std::optional<Json>& v) { answers.push_back(v ? *v : Json()); };
    }
    // Each answer is JSON text. This parses it into an object, and the tests apply it a second
    // time to the inner text of a failure.
    static Json parsed(const Json& answer) { return *platform::parseJson(answer.get<std::string>()); }

    std::shared_ptr<VQWebViewController> owner;
    std::shared_ptr<VQWebView> web;
    std::shared_ptr<platform::ui::Window> host;
    std::shared_ptr<FakePlugin> plugin;
    PluginManager::Factory previous;
    int made = 0;
    std::vector<Json> answers;
};

// Unknown names are refused, and so are the bridge's own operation names such as initWithWeb,
// execute or scanDone. Each one makes execute return false, answers once with success 0, and shows
// the same "function not supported" message as a toast.
TEST_F(BridgeDispatchTest, UnknownNamesToastAndAnswerCode99) {
    auto bridge = Bridge::initWithWeb(web);
    // Unknown names and internal operations alike.
    for (std::string name : {"noSuchThing", "initWithWeb", "execute", "scanDone", "shareX__", "unsupported"}) {
        answers.clear();
        EXPECT_FALSE(bridge->execute(call(name), recorder())) << name;
        ASSERT_EQ(answers.size(), 1u) << name;
        Json a = parsed(answers[0]);
        EXPECT_EQ(a["success"], 0);
        // The text field holds a second JSON document, so it is parsed again. For example,
        // "noSuchThing" gives {"errorCode":99,"errorMessage":"noSuchThing function not
        // supported"}.
        EXPECT_EQ(parsed(a["text"]), (Json{{"errorCode", 99}, {"errorMessage", name + " function not supported"}}));
        EXPECT_EQ(toasts().back(), name + " function not supported");
    }
}

// None of these four messages carries a usable name: no message at all, an empty name, a missing
// handlerName, or a number where a name should be. Each makes execute return false with neither an
// answer nor a toast.
TEST_F(BridgeDispatchTest, AbsentOrEmptyNamesAreIgnored) {
    auto bridge = Bridge::initWithWeb(web);
    EXPECT_FALSE(bridge->execute(std::nullopt, recorder()));
    EXPECT_FALSE(bridge->execute(call(""), recorder()));
    EXPECT_FALSE(bridge->execute(Json{{"data", Json::object()}}, recorder()));
    EXPECT_FALSE(bridge->execute(Json{{"handlerName", 5}}, recorder()));
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(toasts().empty());
}

// A name with one dot goes to the plugin named by the part before the dot, and the method after it
// is passed on. The bridge creates that plugin on first use and reuses it, so three calls leave
// made at 1. Only two answers arrive, because the third call passes a null callback.
TEST_F(BridgeDispatchTest, PluginCallsReachOnePluginPerBridge) {
    auto bridge = Bridge::initWithWeb(web);
    EXPECT_TRUE(bridge->execute(call("a.getCurrentPosition"), recorder()));
    EXPECT_TRUE(bridge->execute(call("a.getCurrentPosition"), recorder()));
    EXPECT_TRUE(bridge->execute(call("a.stop"), nullptr));
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->web(), web);
    EXPECT_EQ(plugin->calls, (std::vector<std::string>{"getCurrentPosition", "getCurrentPosition", "stop"}));
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(bridge->plugin()->pluginFor("a"), plugin);

    // Another bridge has its own.
    Bridge::initWithWeb(web)->execute(call("a.stop"), nullptr);
    // The second bridge on the same web view made its own plugin rather than sharing the first
    // bridge's, which raised made to 2.
    EXPECT_EQ(made, 2);
}

TEST_F(BridgeDispatchTest, ALetterAddedToTheFactoryTableIsServed) {
    // A new plugin needs its row in the table and nothing else.
    std::shared_ptr<FakePlugin> added;
    // Registering letter "z" before the bridge is made is all it takes for "z." names to be
    // served. The replaced factory is kept in before.
    auto before = PluginManager::setFactory("z", [&added](const std::shared_ptr<VQWebView>& w) {
        added = std::make_shared<FakePlugin>(w);
        return added;
    });
    auto bridge = Bridge::initWithWeb(web);
    EXPECT_TRUE(bridge->execute(call("z.stop"), recorder()));
    EXPECT_TRUE(bridge->execute(call("z.stop"), recorder()));
    // The old factory is restored before the checks, because a failing ASSERT_TRUE returns early
    // and would otherwise leave "z" registered for later tests.
    PluginManager::setFactory("z", before);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->calls, (std::vector<std::string>{"stop", "stop"}));
    EXPECT_EQ(bridge->plugin()->pluginFor("z"), added);
    EXPECT_TRUE(toasts().empty());
}

// A dotted name that fails still makes execute return true, but it only toasts and never answers.
// This covers a letter with no factory, a method the plugin refuses, an empty part, and a capital
// letter ("A.stop"), since letters are matched case by case.
TEST_F(BridgeDispatchTest, UnknownLettersAndMethodsToastWithoutAnswer) {
    auto bridge = Bridge::initWithWeb(web);
    for (std::string name : {"x.y", "a.unknown", "a.", ".stop", "j.stopPushNow", "A.stop"}) {
        EXPECT_TRUE(bridge->execute(call(name), recorder())) << name;
        EXPECT_EQ(toasts().back(), name + " function not supported");
    }
    EXPECT_TRUE(answers.empty());
    // The plugin exists only if one of the names got far enough to create it. If it did, it must
    // have served none of them.
    if (plugin) {
        EXPECT_TRUE(plugin->calls.empty());
    }
}

// A name with two dots matches neither a plain handler nor the letter.method form. execute returns
// true, yet no plugin is made, nothing toasts and nothing is answered.
TEST_F(BridgeDispatchTest, TwoDotsDoNothing) {
    auto bridge = Bridge::initWithWeb(web);
    EXPECT_TRUE(bridge->execute(call("a.stop.now"), recorder()));
    EXPECT_TRUE(bridge->execute(call("a..stop"), recorder()));
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(made, 0);
}

// After a debug call, every later call on the same bridge shows an "App Received" alert with its
// name and data. The handler still runs at once and does not wait for the alert.
TEST_F(BridgeDispatchTest, DebugEchoesEveryLaterCall) {
    auto bridge = Bridge::initWithWeb(web);
    EXPECT_TRUE(bridge->execute(call("debug"), recorder()));
    EXPECT_TRUE(answers.empty()) << "debug gives no answer";
    EXPECT_TRUE(platform::ui::ButtonAlert::visibleAlerts().empty()) << "the debug call itself is not echoed";
    EXPECT_TRUE(bridge->inDebug());

    bridge->execute(call("nope", {{"k", 1}}), recorder());
    auto alerts = platform::ui::ButtonAlert::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "App Received");
    auto view = std::dynamic_pointer_cast<platform::ui::AlertView>(alerts[0]);
    ASSERT_TRUE(view);
    // The message is "Name: " plus the name, a newline, "Value:" and the data dumped with an
    // indent of 2, so {"k":1} spreads over several lines.
    const std::string echoed = "Name: nope\nValue:" + Json({{"k", 1}}).dump(2);
    EXPECT_EQ(view->message(), echoed);
    EXPECT_EQ(answers.size(), 1u) << "the handler runs without waiting for the alert";
    // An empty name is echoed, then refused.
    bridge->execute(call(""), recorder());
    // The echo happens before the name is checked, so the refused empty name still adds the second
    // alert.
    EXPECT_EQ(platform::ui::ButtonAlert::visibleAlerts().size(), 2u);
}

// A "jsbridge:" link carries a percent-encoded JSON array of {name, data} objects. Each element
// with a string name is executed without a callback, and other elements (the 5, the numeric name)
// are skipped. An unknown name still toasts.
TEST_F(BridgeDispatchTest, JsBridgeLinksRunTheirCallsWithoutAnswers) {
    // Escapes every byte as %XX in upper-case hex, so "[" becomes %5B and nothing is left
    // unencoded.
    auto link = [](const std::string& json) {
        std::string out = "jsbridge:";
        for (unsigned char c : json) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
        return out;
    };
    // Other URLs, and the prefix written in capitals, are not claimed: handleJsBridge returns
    // false and the web view can go on with them.
    EXPECT_FALSE(VQJsBridge::handleJsBridge(web, "https://a.test/"));
    EXPECT_FALSE(VQJsBridge::handleJsBridge(web, "JSBRIDGE:%5B%5D"));

    EXPECT_TRUE(VQJsBridge::handleJsBridge(
        web, link(R"([{"name":"a.stop"},5,{"name":7},{"name":"a.getCurrentPosition","data":[1]},{"name":"bogus"}])")));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->calls, (std::vector<std::string>{"stop", "getCurrentPosition"}));
    EXPECT_EQ(toasts().back(), "bogus function not supported");

    // Each of these links is still claimed (true) but runs nothing: an empty array, an object
    // instead of an array, a bad escape, an empty payload, text that is not JSON, or a byte that
    // does not decode. So made stays at 0.
    made = 0;
    for (std::string bad : {link("[]"), link("{\"name\":\"a.stop\"}"), std::string("jsbridge:%ZZ"),
                            std::string("jsbridge:"), link("not json"), std::string("jsbridge:%FF")}) {
        EXPECT_TRUE(VQJsBridge::handleJsBridge(web, bad)) << bad;
    }
    EXPECT_EQ(made, 0);

    // A debug carried by a link lasts only for that link.
    EXPECT_TRUE(VQJsBridge::handleJsBridge(web, link(R"([{"name":"debug"},{"name":"a.stop"}])")));
    // One alert echoes the a.stop that followed debug in the same link. The next link starts
    // without debug, so the count stays at 1.
    EXPECT_EQ(platform::ui::ButtonAlert::visibleAlerts().size(), 1u);
    EXPECT_TRUE(VQJsBridge::handleJsBridge(web, link(R"([{"name":"a.stop"}])")));
    EXPECT_EQ(platform::ui::ButtonAlert::visibleAlerts().size(), 1u);
}

// A data value nested about 100000 objects deep is refused, with a message on stderr naming the
// 256-level limit. No call from that link runs, and a following link is served normally.
TEST_F(BridgeDispatchTest, AJsBridgeLinkNestedTooDeepIsRefusedAndLinksGoOn) {
    std::string deep;
    // The loop writes 99999 openings, "{}" adds one more level, and 99999 closings balance them,
    // so the text is well formed but far past the limit.
    for (int i = 1; i < 100000; ++i) deep += "{\"k\":";
    deep += "{}" + std::string(99999, '}');
    made = 0;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(VQJsBridge::handleJsBridge(web, R"(jsbridge:[{"name":"a.stop","data":)" + deep + "}]"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nested deeper than 256 levels"), std::string::npos);
    EXPECT_EQ(made, 0);

    // This link comes right after the refused one and must still reach the plugin, which makes the
    // plugin's first and only recorded call "stop".
    EXPECT_TRUE(VQJsBridge::handleJsBridge(web, R"(jsbridge:[{"name":"a.stop","data":{"k":1}}])"));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->calls, std::vector<std::string>{"stop"});
}

// bridgeForWebView puts its jsBridge in front as the web view's navigation delegate and keeps the
// page controller as the delegate it forwards to. Registering again leaves the same jsBridge in
// place. The Bridge that serves calls does not exist until the page's first queued message
// arrives.
TEST_F(BridgeDispatchTest, InstallingKeepsThePageControllerAsDelegateAndServesCalls) {
    web->setNavigationDelegate(owner);
    auto js = VQJsBridge::bridgeForWebView(web);
    ASSERT_TRUE(js->jsBridge());
    EXPECT_EQ(web->jsBridge(), js->jsBridge());
    // The two shared_ptrs have different static types, so they are compared as raw pointers after
    // casting to the interface each one is held as.
    EXPECT_EQ(web->navigationDelegate().get(), static_cast<platform::web::NavigationCallbacks*>(js->jsBridge().get()));
    EXPECT_EQ(js->jsBridge()->webViewDelegate().get(), static_cast<platform::web::NavigationDelegate*>(owner.get()));
    js->registerHandlersForWebView(web);
    EXPECT_EQ(web->jsBridge(), js->jsBridge()) << "installed once";
    EXPECT_FALSE(js->bridge());

    auto& engine = testsupport::TestWeb::engineOf(*web);
    Json queue = Json::array(
        {{{"handlerName", "a.stop"}, {"callbackId", "cb_1"}}, {{"handlerName", "nothing"}, {"callbackId", "cb_2"}}});
    // Plays the page's side: the fetch-queue script returns the queued messages as JSON text, and
    // every other script evaluates to undefined.
    engine.setScriptHandler([&](const std::string& s) {
        if (s == VelomiraBase::kFetchQueueScript) return testsupport::ScriptResult::of(queue.dump());
        return testsupport::ScriptResult::undefined();
    });
    // The loaded URL makes the bridge ready, then the queue URL makes it fetch the queue and
    // dispatch each message. drain runs the work this posts.
    engine.decideAction(TestWebEngine::action("https://__bridge_loaded__"));
    engine.decideAction(TestWebEngine::action("https://__vmra_queue_message__"));
    drain();
    ASSERT_TRUE(js->bridge());
    auto first = js->bridge();
    EXPECT_EQ(first->web(), web);
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->calls, (std::vector<std::string>{"stop"}));
    // Both answers went back to the page.
    int answered = 0;
    // Every answer goes back as an evaluated script naming its callback id, so counting scripts
    // that mention cb_1 or cb_2 shows both were answered. cb_2's answer is the unsupported error.
    for (const auto& s : engine.evaluatedScripts())
        if (s.find("cb_1") != std::string::npos || s.find("cb_2") != std::string::npos) ++answered;
    EXPECT_EQ(answered, 2);
    // One Bridge serves every call of the page.
    engine.decideAction(TestWebEngine::action("https://__vmra_queue_message__"));
    drain();
    EXPECT_EQ(js->bridge(), first);
    // The queue was not emptied, so a.stop ran again, but through the same Bridge and so the same
    // plugin: made is still 1.
    EXPECT_EQ(made, 1);
}

// Before __bridge_loaded__, callJsHandler answers false at once. After it, the page's responseData
// decides each result. {ok:true, data} gives true with the data, ok of 0 gives false, ok of "yes"
// gives true, and a plain string or a missing responseData give false; the last case also comes
// without data.
TEST_F(BridgeDispatchTest, PageHandlerCallsGoThroughTheTransportOnceInjected) {
    web->setNavigationDelegate(owner);
    auto js = VQJsBridge::bridgeForWebView(web);
    std::vector<std::pair<bool, std::optional<Json>>> got;
    auto cb = [&](bool ok, std::optional<Json> data) { got.emplace_back(ok, data); };
    web->callJsHandler("onMenuAction", std::nullopt, cb);
    ASSERT_EQ(got.size(), 1u) << "not injected: answered at once";
    EXPECT_FALSE(got[0].first);

    auto& engine = testsupport::TestWeb::engineOf(*web);
    Json queue = Json::array();
    // Each fetch returns the queue and empties it, so each response message is delivered once.
    engine.setScriptHandler([&](const std::string& s) {
        if (s == VelomiraBase::kFetchQueueScript) {
            auto text = queue.dump();
            queue = Json::array();
            return testsupport::ScriptResult::of(text);
        }
        return testsupport::ScriptResult::undefined();
    });
    engine.decideAction(TestWebEngine::action("https://__bridge_loaded__"));
    const Json answers[] = {Json{{"ok", true}, {"data", {{"x", 1}}}}, Json{{"ok", 0}}, Json{{"ok", "yes"}},
                            Json("text"), Json()};
    for (const auto& a : answers) {
        web->callJsHandler("onMenuAction", Json{{"q", 1}}, cb);
        // The id is rebuilt from the transport's uniqueId right after the call, so it names the
        // callback this call has just registered.
        std::string id =
            std::string(VelomiraBase::kNativeCallbackPrefix) + std::to_string(js->jsBridge()->base().uniqueId());
        // A null entry in answers stands for a response that carries a responseId and no
        // responseData at all.
        queue.push_back(a.is_null() ? Json{{"responseId", id}} : Json{{"responseId", id}, {"responseData", a}});
        engine.decideAction(TestWebEngine::action("https://__vmra_queue_message__"));
        drain();
    }
    // Six answers in total: the one refused before injection, then one for each of the five
    // responses.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_TRUE(got[1].first);
    EXPECT_EQ(got[1].second, (Json{{"x", 1}}));
    EXPECT_FALSE(got[2].first);
    EXPECT_TRUE(got[3].first);
    EXPECT_FALSE(got[4].first);
    EXPECT_FALSE(got[5].first);
    EXPECT_FALSE(got[5].second);
}

// ---- result helpers ----

TEST(BridgeResultTest, AnswersCarrySuccessAndText) {
    std::vector<Json> got;
    // Every helper hands the callback a JSON text of {success, text}, which is parsed here so the
    // expectations can compare objects.
    BridgeCallback cb = [&](const std::optional<Json>& v) {
        got.push_back(*platform::parseJson(v->get<std::string>()));
    };
    callbackBool(true, cb);
    callbackBool(false, cb);
    callbackText(std::string("hi"), cb);
    callbackText(std::nullopt, cb);
    callbackResult(100, std::nullopt, cb);
    callbackResult(20, std::string("bad \"url\""), cb);
    callbackJson(Json{{"a", Json::array({1, "x"})}}, cb);
    callbackJson(Json(5), cb);
    callbackJson(Json{{"bad", std::string("\xFF")}}, cb);
    callbackResult(0, std::nullopt, nullptr);  // nobody waits: nothing happens

    // Bools become "true"/"false" and missing text becomes "". A failure puts a compact
    // {errorCode, errorMessage} text inside, with quotes escaped. callbackJson gives "" for a
    // scalar and for a string that is not valid UTF-8.
    const Json expected[] = {
        {{"success", 1}, {"text", "true"}},
        {{"success", 1}, {"text", "false"}},
        {{"success", 1}, {"text", "hi"}},
        {{"success", 1}, {"text", ""}},
        {{"success", 0}, {"text", R"({"errorCode":100,"errorMessage":""})"}},
        {{"success", 0}, {"text", R"({"errorCode":20,"errorMessage":"bad \"url\""})"}},
        {{"success", 1}, {"text", R"({"a":[1,"x"]})"}},
        {{"success", 1}, {"text", ""}},
        {{"success", 1}, {"text", ""}},
    };
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], expected[i]) << i;
        // Each failure text must itself be valid JSON, including the one whose message contains
        // quotes.
        if (got[i]["success"] == 0) {
            EXPECT_TRUE(platform::parseJson(got[i]["text"].get<std::string>())) << i;
        }
    }
}

// jsonText returns compact text only for objects and arrays, leaving UTF-8 and "/" unescaped. It
// returns nothing for an absent value, a scalar, or invalid UTF-8. asDictionary passes objects
// through and returns nothing for anything else.
TEST(BridgeResultTest, JsonTextAndAsDictionary) {
    EXPECT_EQ(jsonText(Json{{"k", "v"}}), std::optional<std::string>(R"({"k":"v"})"));
    EXPECT_EQ(jsonText(Json::array({1, 2})), std::optional<std::string>("[1,2]"));
    EXPECT_EQ(jsonText(Json{{"u", "\xC3\xA9/"}}), std::optional<std::string>("{\"u\":\"\xC3\xA9/\"}"));
    EXPECT_FALSE(jsonText(std::nullopt));
    EXPECT_FALSE(jsonText(Json("text")));
    EXPECT_FALSE(jsonText(Json(1)));
    EXPECT_FALSE(jsonText(Json::array({std::string("\xC3")})));
    EXPECT_EQ(asDictionary(Json{{"a", 1}}), (Json{{"a", 1}}));
    EXPECT_FALSE(asDictionary(Json::array()));
    EXPECT_FALSE(asDictionary(Json("x")));
    EXPECT_FALSE(asDictionary(std::nullopt));
}

}  // namespace
