// The web view abstraction over a scriptable engine: delegate policies and
// their defaults, load stages, observed state, user agent, new windows,
// script panels, script messages, script evaluation and website data.

#include "platform/core/user_defaults.h"
#include "platform/ui/window.h"
#include "platform/ui/scroll_view.h"
#include "platform/web/content_processes.h"
#include "platform/web/web_view.h"
#include "support/test_env.h"
#include "support/test_web_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace platform::web;
using testsupport::ScriptResult;
using testsupport::TestWebEngine;

namespace {

// Records the navigation callbacks and answers policies as told.
class RecordingNavigationDelegate : public NavigationDelegate {
public:
    // Names of the callbacks in the order they arrived, compared whole against the expected stage
    // sequence.
    std::vector<std::string> events;
    std::vector<NavigationAction> actions;
    std::vector<NavigationResponse> responses;
    std::vector<WebError> errors;
    // Answer given to each action while answerActions is true.
    NavigationActionPolicy actionPolicy = NavigationActionPolicy::Allow;
    NavigationResponsePolicy responsePolicy = NavigationResponsePolicy::Allow;
    // When false, the decision handler is stored in keptHandler rather than called, so a test can
    // answer it late, answer it twice or drop it.
    bool answerActions = true;
    ActionDecisionHandler keptHandler;
    // Runs inside didCommitNavigation, so a test can act in the middle of a load, for example by
    // releasing the view.
    std::function<void()> onCommit;

    void decidePolicyForNavigationAction(WebView&, const NavigationAction& action,
                                         ActionDecisionHandler handler) override {
        events.push_back("action");
        actions.push_back(action);
        if (answerActions)
            handler(actionPolicy);
        else
            keptHandler = handler;
    }
    // Responses are always answered at once; only actions can be held back.
    void decidePolicyForNavigationResponse(WebView&, const NavigationResponse& response,
                                           ResponseDecisionHandler handler) override {
        events.push_back("response");
        responses.push_back(response);
        handler(responsePolicy);
    }
    void didStartProvisionalNavigation(WebView&) override { events.push_back("start"); }
    void didReceiveServerRedirectForProvisionalNavigation(WebView&) override { events.push_back("redirect"); }
    void didFailProvisionalNavigation(WebView&, const WebError& error) override {
        events.push_back("failProvisional");
        errors.push_back(error);
    }
    void didCommitNavigation(WebView&) override {
        events.push_back("commit");
        if (onCommit) onCommit();
    }
    void didFinishNavigation(WebView&) override { events.push_back("finish"); }
    void didFailNavigation(WebView&, const WebError& error) override {
        events.push_back("fail");
        errors.push_back(error);
    }
    void webContentProcessDidTerminate(WebView&) override { events.push_back("terminated"); }
};

// Records panel messages and keeps each panel's completion instead of calling it, so a test
// decides when the page gets its answer or whether the completion is dropped unanswered.
class RecordingUIDelegate : public UIDelegate {
public:
    std::vector<std::string> messages;
    // Builds the new window from the configuration the engine offers; while unset, createWebView
    // returns nullptr and no window opens.
    std::function<std::shared_ptr<WebView>(const std::shared_ptr<WebViewConfiguration>&)> makeWindow;
    std::shared_ptr<WebViewConfiguration> givenConfiguration;
    NavigationAction givenAction;
    std::function<void()> alertCompletion;
    std::function<void(bool)> confirmCompletion;
    std::function<void(std::optional<std::string>)> promptCompletion;
    int closes = 0;

    // The configuration and action are stored before any window is made, so a test can inspect
    // them even when the window is refused.
    std::shared_ptr<WebView> createWebView(WebView&, const std::shared_ptr<WebViewConfiguration>& configuration,
                                           const NavigationAction& action, const WindowFeatures&) override {
        givenConfiguration = configuration;
        givenAction = action;
        return makeWindow ? makeWindow(configuration) : nullptr;
    }
    void runJavaScriptAlertPanel(WebView&, const std::string& message, const FrameInfo&,
                                 std::function<void()> completion) override {
        messages.push_back(message);
        alertCompletion = completion;
    }
    void runJavaScriptConfirmPanel(WebView&, const std::string& message, const FrameInfo&,
                                   std::function<void(bool)> completion) override {
        messages.push_back(message);
        confirmCompletion = completion;
    }
    void runJavaScriptTextInputPanel(WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
                                     const FrameInfo&,
                                     std::function<void(std::optional<std::string>)> completion) override {
        messages.push_back(prompt + "|" + defaultText.value_or("<none>"));
        promptCompletion = completion;
    }
    void webViewDidClose(WebView&) override { ++closes; }
};

// Members are built in declaration order: the engine reference is taken from view, so view must be
// declared first. The delegates are only made here; each test attaches the ones it needs.
class WebViewTest : public ::testing::Test {
protected:
    testsupport::TestEnv env;
    testsupport::TestWeb web;
    std::shared_ptr<WebView> view = web.makeWebView();
    // Reference to the test engine behind view; it is used while view lives.
    TestWebEngine& engine = testsupport::TestWeb::engineOf(*view);
    std::shared_ptr<RecordingNavigationDelegate> navigation = std::make_shared<RecordingNavigationDelegate>();
    std::shared_ptr<RecordingUIDelegate> ui = std::make_shared<RecordingUIDelegate>();
};

// ---------------------------------------------------------------- navigation policy

TEST_F(WebViewTest, WithoutDelegatesEveryNavigationAndResponseIsAllowed) {
    // With no delegate set, even a 500 response is allowed.
    EXPECT_EQ(engine.decideAction(TestWebEngine::action("https://a.example/")), NavigationActionPolicy::Allow);
    EXPECT_EQ(engine.decideResponse(TestWebEngine::response("https://a.example/", 500)),
              NavigationResponsePolicy::Allow);
    EXPECT_TRUE(engine.navigate("https://a.example/next").committed);
}

// The third argument of action() makes its target frame a subframe, as the check on isMainFrame
// below shows.
TEST_F(WebViewTest, TheDelegateSeesTheActionAndItsAnswerReachesTheEngine) {
    view->setNavigationDelegate(navigation);
    navigation->actionPolicy = NavigationActionPolicy::Cancel;
    auto action = TestWebEngine::action("https://a.example/f?x=1", NavigationType::FormSubmitted, false);
    action.request.setHeader("Referer", "https://a.example/");

    EXPECT_EQ(engine.decideAction(action), NavigationActionPolicy::Cancel);
    ASSERT_EQ(navigation->actions.size(), 1u);
    const auto& seen = navigation->actions[0];
    EXPECT_EQ(seen.navigationType, NavigationType::FormSubmitted);
    EXPECT_EQ(seen.request.url, "https://a.example/f?x=1");
    // The header was set as "Referer" and is read back as "referer": header lookup ignores case.
    EXPECT_EQ(seen.request.header("referer"), "https://a.example/");
    ASSERT_TRUE(seen.targetFrame.has_value());
    EXPECT_FALSE(seen.targetFrame->isMainFrame);
}

// The platform's numbering is pinned, Other being -1, so values exchanged as integers keep their
// meaning.
TEST_F(WebViewTest, NavigationTypesKeepThePlatformNumbers) {
    EXPECT_EQ(static_cast<int>(NavigationType::LinkActivated), 0);
    EXPECT_EQ(static_cast<int>(NavigationType::FormSubmitted), 1);
    EXPECT_EQ(static_cast<int>(NavigationType::BackForward), 2);
    EXPECT_EQ(static_cast<int>(NavigationType::Reload), 3);
    EXPECT_EQ(static_cast<int>(NavigationType::FormResubmitted), 4);
    EXPECT_EQ(static_cast<int>(NavigationType::Other), -1);
}

TEST_F(WebViewTest, ADecisionHandlerDroppedUnansweredCancelsAndASecondAnswerIsIgnored) {
    view->setNavigationDelegate(navigation);
    navigation->answerActions = false;
    engine.decideAction(TestWebEngine::action("https://kept.example/"));
    ASSERT_TRUE(navigation->keptHandler);
    // Until the handler is called, the engine's record of the decision has no policy.
    EXPECT_FALSE(engine.actionDecisions()[0].policy.has_value());
    navigation->keptHandler(NavigationActionPolicy::Allow);
    // Only the first answer counts: the decision stays Allow.
    navigation->keptHandler(NavigationActionPolicy::Cancel);
    EXPECT_EQ(engine.actionDecisions()[0].policy, NavigationActionPolicy::Allow);

    // Releases the first, already answered handler before the next action is kept.
    navigation->keptHandler = nullptr;
    engine.decideAction(TestWebEngine::action("https://dropped.example/"));
    navigation->keptHandler = nullptr;  // the delegate forgets it
    // A handler released without ever being called answers Cancel.
    EXPECT_EQ(engine.actionDecisions()[1].policy, NavigationActionPolicy::Cancel);
}

// The view holds its navigation delegate weakly: resetting the test's only shared_ptr leaves
// navigationDelegate() null, and decisions fall back to Allow rather than to the gone delegate's
// Cancel.
TEST_F(WebViewTest, AGoneDelegateLeavesThePlatformDefaults) {
    view->setNavigationDelegate(navigation);
    navigation->actionPolicy = NavigationActionPolicy::Cancel;
    navigation.reset();
    EXPECT_EQ(view->navigationDelegate(), nullptr);
    EXPECT_EQ(engine.decideAction(TestWebEngine::action("https://a.example/")), NavigationActionPolicy::Allow);
}

// ---------------------------------------------------------------- load stages

TEST_F(WebViewTest, ALoadPassesItsStagesInOrder) {
    view->setNavigationDelegate(navigation);
    auto outcome = engine.navigate("https://a.example/");
    EXPECT_TRUE(outcome.committed);
    EXPECT_EQ(navigation->events, (std::vector<std::string>{"action", "start", "response", "commit", "finish"}));
    EXPECT_EQ(view->url(), "https://a.example/");
    // After the finish stage, progress stands at 1.0 and the view is no longer loading.
    EXPECT_DOUBLE_EQ(view->estimatedProgress(), 1.0);
    EXPECT_FALSE(view->isLoading());
}

// A response answered with Cancel ends the load with failProvisional instead of commit. The
// recorded error names the failing URL, and the 404 status and main-frame flag reach the delegate
// as given.
TEST_F(WebViewTest, ACancelledResponseEndsTheLoadAsAProvisionalFailure) {
    view->setNavigationDelegate(navigation);
    navigation->responsePolicy = NavigationResponsePolicy::Cancel;
    auto outcome = engine.navigate("https://a.example/missing", NavigationType::LinkActivated, 404);
    EXPECT_FALSE(outcome.committed);
    EXPECT_EQ(navigation->events, (std::vector<std::string>{"action", "start", "response", "failProvisional"}));
    EXPECT_EQ(navigation->responses[0].statusCode, 404);
    EXPECT_TRUE(navigation->responses[0].isForMainFrame);
    EXPECT_EQ(navigation->errors[0].failingURL, "https://a.example/missing");
}

// The engine's events are driven one by one, without a navigate call. Each reaches the delegate in
// order, and the view's URL follows the redirect and stays there after both failures.
TEST_F(WebViewTest, FailuresRedirectsAndProcessEndsReachTheDelegate) {
    view->setNavigationDelegate(navigation);
    engine.startProvisional("https://a.example/");
    engine.redirect("https://b.example/");
    engine.failProvisional(TestWebEngine::networkError("https://b.example/", "Could not connect"));
    engine.fail(TestWebEngine::networkError("https://b.example/x"));
    engine.terminateProcess();
    EXPECT_EQ(navigation->events,
              (std::vector<std::string>{"start", "redirect", "failProvisional", "fail", "terminated"}));
    EXPECT_EQ(navigation->errors[0].localizedDescription, "Could not connect");
    EXPECT_EQ(view->url(), "https://b.example/");
}

// The commit callback drops the fixture's only shared_ptr to the view. The expired weak pointer
// proves the view was destroyed, and "commit" being the last event shows no finish stage ran on
// it.
TEST_F(WebViewTest, AViewReleasedByItsDelegateDuringACallbackIsNotTouchedAfterwards) {
    view->setNavigationDelegate(navigation);
    TestWebEngine* raw = &engine;
    std::weak_ptr<WebView> weak = view;
    navigation->onCommit = [this] { view.reset(); };
    auto outcome = raw->navigate("https://a.example/");
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(outcome.committed);  // the road stops with the view
    EXPECT_EQ(navigation->events.back(), "commit");
}

// Only the request and the two HTML strings become loads; stop, reload, back and forward are
// counted apart. HTML without a base URL loads "about:blank", and HTML with one loads that base.
TEST_F(WebViewTest, LoadsAreHandedToTheEngineAsGiven) {
    view->loadRequest(URLRequest("https://a.example/", {{"x-app", "install-1"}, {"Referer", "https://r.example/"}}));
    view->loadHTMLString("<p>hi</p>", std::nullopt);
    view->loadHTMLString("<p>base</p>", "https://base.example/");
    view->stopLoading();
    view->reload();
    view->goBack();
    view->goForward();

    ASSERT_EQ(engine.loads().size(), 3u);
    // Given as "x-app", read as "X-App": header names match without regard to case.
    EXPECT_EQ(engine.loads()[0].request.header("X-App"), "install-1");
    EXPECT_EQ(engine.loads()[0].request.header("referer"), "https://r.example/");
    EXPECT_EQ(engine.loads()[1].url(), "about:blank");
    EXPECT_EQ(engine.loads()[2].url(), "https://base.example/");
    EXPECT_EQ(engine.stopCount() + engine.reloadCount() + engine.goBackCount() + engine.goForwardCount(), 4);
    EXPECT_EQ(engine.completeLastLoad().action, NavigationActionPolicy::Allow);
    // Completing the last load, the HTML with a base, makes its base the view's URL.
    EXPECT_EQ(view->url(), "https://base.example/");
}

// ---------------------------------------------------------------- observed state

TEST_F(WebViewTest, ObserversHearEachChangeOnce) {
    // One observer per property; each appends the property it was told about, so the order of
    // notifications is checked too.
    std::vector<WebView::Property> heard;
    for (auto property : {WebView::Property::URL, WebView::Property::Title, WebView::Property::EstimatedProgress,
                          WebView::Property::Loading, WebView::Property::CanGoBack, WebView::Property::CanGoForward})
        view->addObserver(property, [&](WebView&, WebView::Property p) { heard.push_back(p); });

    engine.setTitle("One");
    engine.setTitle("One");  // unchanged: silent
    engine.setProgress(0.3);
    engine.setProgress(7);  // kept within 0..1
    // Only CanGoBack is heard, because CanGoForward was already false.
    engine.setBackForward(true, false);
    engine.setURL("https://a.example/");
    engine.setLoading(true);

    // EstimatedProgress appears twice: 0.3 and then 7, kept at 1.0, are two real changes, while
    // the repeated title makes none.
    EXPECT_EQ(heard, (std::vector<WebView::Property>{WebView::Property::Title, WebView::Property::EstimatedProgress,
                                                     WebView::Property::EstimatedProgress, WebView::Property::CanGoBack,
                                                     WebView::Property::URL, WebView::Property::Loading}));
    EXPECT_EQ(view->title(), "One");
    EXPECT_DOUBLE_EQ(view->estimatedProgress(), 1.0);
    EXPECT_TRUE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());
}

// The first observer removes itself and the second while the first change is being told. The
// second is then not called for that change, though it was registered for it, and neither is
// called for the next change. secondToken is captured by reference, so it holds its real value by
// the time the callback runs.
TEST_F(WebViewTest, AnObserverCanRemoveItselfAndOthersWhileBeingTold) {
    int first = 0, second = 0;
    WebView::ObserverToken secondToken = 0;
    WebView::ObserverToken firstToken = view->addObserver(WebView::Property::Title, [&](WebView& v, WebView::Property) {
        ++first;
        v.removeObserver(firstToken);
        v.removeObserver(secondToken);
    });
    secondToken = view->addObserver(WebView::Property::Title, [&](WebView&, WebView::Property) { ++second; });
    engine.setTitle("a");
    engine.setTitle("b");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// ---------------------------------------------------------------- user agent

TEST_F(WebViewTest, UserAgentIsCustomElseTheRegisteredDefaultElseTheEngines) {
    // With no custom agent and no registered default, the view reports none and the engine keeps
    // its own.
    EXPECT_EQ(view->effectiveUserAgent(), std::nullopt);
    EXPECT_EQ(engine.userAgent(), std::nullopt);

    platform::UserDefaults::standard().registerDefaults({{"UserAgent", "Mozilla/5.0 Shell VQ-APP/28/7"}});
    EXPECT_EQ(view->effectiveUserAgent(), std::nullopt);  // read when a view is made
    // Only a view made after the default is registered picks it up.
    auto later = web.makeWebView();
    auto& laterEngine = testsupport::TestWeb::engineOf(*later);
    EXPECT_EQ(laterEngine.userAgent(), "Mozilla/5.0 Shell VQ-APP/28/7");

    later->setCustomUserAgent("Custom/1");
    EXPECT_EQ(laterEngine.userAgent(), "Custom/1");
    // Setting an empty string clears the custom agent, and the engine returns to the registered
    // default.
    later->setCustomUserAgent(std::string());
    EXPECT_EQ(later->customUserAgent(), std::nullopt);
    EXPECT_EQ(laterEngine.userAgent(), "Mozilla/5.0 Shell VQ-APP/28/7");
}

// CR, LF and DEL are removed from the custom agent before it is stored or handed on.
TEST_F(WebViewTest, ControlCharactersCannotReachTheUserAgentHeader) {
    view->setCustomUserAgent("Agent/1\r\nX-Injected: yes\x7f");
    EXPECT_EQ(view->customUserAgent(), "Agent/1X-Injected: yes");
    EXPECT_EQ(engine.userAgent(), "Agent/1X-Injected: yes");
    // A value made only of control characters leaves nothing, so no custom agent remains.
    view->setCustomUserAgent("\r\n");
    EXPECT_EQ(view->customUserAgent(), std::nullopt);
}

// ---------------------------------------------------------------- new windows

TEST_F(WebViewTest, ANewWindowIsTheViewMadeOnTheConfigurationGiven) {
    // The UI delegate builds the window from the configuration it is offered; the engine accepts
    // it and returns that same view.
    view->setUIDelegate(ui);
    std::shared_ptr<WebView> made;
    ui->makeWindow = [&](const std::shared_ptr<WebViewConfiguration>& configuration) {
        made = web.makeWebView(configuration);
        return made;
    };
    auto window = engine.requestNewWindow(TestWebEngine::newWindowAction("https://popup.example/"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, made);
    // An action that opens a window has no target frame.
    EXPECT_FALSE(ui->givenAction.targetFrame.has_value());
    EXPECT_EQ(ui->givenAction.request.url, "https://popup.example/");
    // The configuration given shares the opener's content and pool.
    EXPECT_EQ(ui->givenConfiguration->userContentController, view->configuration()->userContentController);
    EXPECT_EQ(ui->givenConfiguration->processPool, view->configuration()->processPool);
    // The offered configuration points back to its opener through relatedWebView.
    EXPECT_EQ(ui->givenConfiguration->relatedWebView.lock(), view);
}

// A window is refused in three cases: it was made on another configuration, it is the opener
// itself, or there is no factory at all.
TEST_F(WebViewTest, AWindowNotMadeOnTheConfigurationGivenIsRefused) {
    view->setUIDelegate(ui);
    ui->makeWindow = [&](const std::shared_ptr<WebViewConfiguration>&) { return web.makeWebView(); };
    EXPECT_EQ(engine.requestNewWindow(TestWebEngine::newWindowAction("https://a.example/")), nullptr);
    ui->makeWindow = [&](const std::shared_ptr<WebViewConfiguration>&) { return view; };
    EXPECT_EQ(engine.requestNewWindow(TestWebEngine::newWindowAction("https://a.example/")), nullptr);
    ui->makeWindow = nullptr;
    EXPECT_EQ(engine.requestNewWindow(TestWebEngine::newWindowAction("https://a.example/")), nullptr);
}

TEST_F(WebViewTest, WithoutAUIDelegateNoWindowOpens) {
    EXPECT_EQ(engine.requestNewWindow(TestWebEngine::newWindowAction("https://a.example/")), nullptr);
}

// ---------------------------------------------------------------- panels

TEST_F(WebViewTest, WithoutAUIDelegatePanelsAnswerAtOnce) {
    // With no UI delegate, panels complete at once: an alert simply ends, a confirm answers false
    // and a prompt answers no text.
    auto alert = engine.alert("hello");
    auto confirm = engine.confirm("sure?");
    auto prompt = engine.prompt("name?", "bob");
    EXPECT_TRUE(alert->completed);
    EXPECT_TRUE(confirm->completed);
    EXPECT_FALSE(confirm->confirmed);
    EXPECT_TRUE(prompt->completed);
    EXPECT_EQ(prompt->text, std::nullopt);
}

// With a UI delegate, no panel completes until its stored completion is called; the answers then
// reach the page as given.
TEST_F(WebViewTest, PanelsWaitForTheUIDelegatesAnswer) {
    view->setUIDelegate(ui);
    auto alert = engine.alert("hello");
    auto confirm = engine.confirm("sure?");
    auto prompt = engine.prompt("name?", "bob");
    EXPECT_EQ(ui->messages, (std::vector<std::string>{"hello", "sure?", "name?|bob"}));
    EXPECT_FALSE(alert->completed || confirm->completed || prompt->completed);

    ui->alertCompletion();
    ui->confirmCompletion(true);
    ui->promptCompletion("alice");
    EXPECT_TRUE(alert->completed);
    EXPECT_TRUE(confirm->confirmed);
    EXPECT_EQ(prompt->text, "alice");
}

// Dropping a stored completion without calling it still completes the panel, with the negative
// answer: false for a confirm, no text for a prompt.
TEST_F(WebViewTest, APanelWhoseCompletionIsDroppedStillAnswersThePage) {
    view->setUIDelegate(ui);
    auto confirm = engine.confirm("sure?");
    auto prompt = engine.prompt("name?");
    ui->confirmCompletion = nullptr;
    ui->promptCompletion = nullptr;
    EXPECT_TRUE(confirm->completed);
    EXPECT_FALSE(confirm->confirmed);
    EXPECT_TRUE(prompt->completed);
    EXPECT_EQ(prompt->text, std::nullopt);
}

TEST_F(WebViewTest, WindowCloseReachesTheUIDelegate) {
    view->setUIDelegate(ui);
    engine.close();
    EXPECT_EQ(ui->closes, 1);
}

// ---------------------------------------------------------------- scripts

TEST_F(WebViewTest, ScriptAnswersArriveLaterThroughTheMainLoop) {
    // Answers never arrive while evaluateJavaScript is running: they wait for the main loop to
    // run.
    engine.setScriptHandler([](const std::string& script) {
        if (script == "document.title") return ScriptResult::of("Title");
        if (script == "boom()") return ScriptResult::failure("ReferenceError");
        return ScriptResult::undefined();
    });
    std::vector<std::string> answers;
    auto record = [&](std::optional<platform::Json> result, std::optional<WebError> error) {
        // An error wins over a result, and a result with no value shows as "undefined".
        answers.push_back(error ? "error:" + error->localizedDescription : result ? result->dump() : "undefined");
    };
    view->evaluateJavaScript("document.title", record);
    view->evaluateJavaScript("boom()", record);
    view->evaluateJavaScript("void 0", record);
    // A script with no completion is still handed to the engine.
    view->evaluateJavaScript("fireAndForget()");
    EXPECT_TRUE(answers.empty());
    env.loop().runPending();
    EXPECT_EQ(answers, (std::vector<std::string>{"\"Title\"", "error:ReferenceError", "undefined"}));
    EXPECT_TRUE(engine.evaluated("fireAndForget()"));
}

TEST_F(WebViewTest, HeldScriptsAreAnsweredInOrder) {
    // While scripts are held, the engine keeps them queued, oldest first, until the test answers
    // them; answerNextScript returns false once the queue is empty.
    engine.setHoldsScripts(true);
    std::vector<std::string> answers;
    auto record = [&](std::optional<platform::Json> result, std::optional<WebError>) {
        answers.push_back(result ? result->dump() : "undefined");
    };
    view->evaluateJavaScript("first", record);
    view->evaluateJavaScript("second", record);
    EXPECT_EQ(engine.pendingScriptCount(), 2u);
    EXPECT_EQ(engine.nextPendingScript(), "first");
    EXPECT_TRUE(engine.answerNextScript(ScriptResult::of(1)));
    EXPECT_TRUE(engine.answerNextScript(ScriptResult::of(2)));
    EXPECT_FALSE(engine.answerNextScript(ScriptResult::of(3)));
    env.loop().runPending();
    // Even answered scripts reach their completions only through the main loop, in the order they
    // were sent.
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "2"}));
}

// A handler name can be registered only once: the second add returns false and the first handler
// stays. Messages to an unknown name, or to a name already removed, reach no handler. The message
// carries a weak reference to the view and the sending frame; the third argument of
// postScriptMessage marks it as coming from a subframe.
TEST_F(WebViewTest, ScriptMessagesReachTheHandlerOfTheirName) {
    auto controller = view->configuration()->userContentController;
    std::vector<std::string> received;
    EXPECT_TRUE(controller->addScriptMessageHandler("bridge", [&](const ScriptMessage& message) {
        received.push_back(message.name + ":" + message.body.dump());
        EXPECT_EQ(message.webView.lock(), view);
        EXPECT_FALSE(message.frameInfo.isMainFrame);
    }));
    EXPECT_FALSE(controller->addScriptMessageHandler("bridge", [](const ScriptMessage&) {}));
    engine.postScriptMessage("bridge", {{"a", 1}}, false);
    engine.postScriptMessage("unknown", 1);
    controller->removeScriptMessageHandler("bridge");
    engine.postScriptMessage("bridge", 2);
    EXPECT_EQ(received, (std::vector<std::string>{"bridge:{\"a\":1}"}));
}

// Runs with no engine backend installed. The previous backend is put back before any ASSERT,
// because an ASSERT that fails returns at once and would leave the missing backend in place for
// the tests that follow.
TEST(WebViewWithoutEngine, ScriptsFailAndNothingCrashes) {
    testsupport::TestEnv env;
    auto previous = WebEngineBackend::installed();
    WebEngineBackend::install(nullptr);
    auto view = std::make_shared<WebView>(platform::ui::Rect{0, 0, 10, 10});
    view->loadRequest(URLRequest("https://a.example/"));
    std::optional<WebError> error;
    view->evaluateJavaScript("1", [&](auto, std::optional<WebError> e) { error = e; });
    env.loop().runPending();
    WebEngineBackend::install(previous);
    ASSERT_TRUE(error.has_value());
    // The failure carries a description rather than an empty error.
    EXPECT_FALSE(error->localizedDescription.empty());
}

// ---------------------------------------------------------------- configuration

TEST_F(WebViewTest, AViewKeepsACopyOfItsConfigurationButSharesContentAndPool) {
    // The view copies the configuration when it is made, so later changes to the flag do not reach
    // it. The user content controller and process pool are shared pointers, so a script added
    // after the view was made still shows up in it.
    auto configuration = std::make_shared<WebViewConfiguration>();
    configuration->allowsInlineMediaPlayback = true;
    configuration->userContentController->addUserScript({"a()", UserScriptInjectionTime::AtDocumentStart, false});
    auto made = web.makeWebView(configuration);
    configuration->allowsInlineMediaPlayback = false;
    configuration->userContentController->addUserScript({"b()", UserScriptInjectionTime::AtDocumentEnd, true});

    EXPECT_TRUE(made->configuration()->allowsInlineMediaPlayback);
    EXPECT_NE(made->configuration(), configuration);
    EXPECT_EQ(made->configuration()->userContentController->userScripts().size(), 2u);
    EXPECT_EQ(made->configuration()->processPool, configuration->processPool);
}

// Four changes are counted: the added script, the added handler, the first removal and removing
// all scripts. The second removal finds nothing and stays silent, and no change after
// removeObserver is counted.
TEST(UserContentController, ObserversHearChangesUntilRemoved) {
    struct Counter : UserContentController::Observer {
        int changes = 0;
        void userContentDidChange() override { ++changes; }
    } counter;
    UserContentController controller;
    controller.addObserver(&counter);
    controller.addUserScript({"x()", UserScriptInjectionTime::AtDocumentEnd, true});
    controller.addScriptMessageHandler("h", [](const ScriptMessage&) {});
    controller.removeScriptMessageHandler("h");
    controller.removeScriptMessageHandler("h");  // nothing to remove: silent
    controller.removeAllUserScripts();
    controller.removeObserver(&counter);
    controller.addUserScript({"y()", UserScriptInjectionTime::AtDocumentEnd, true});
    EXPECT_EQ(counter.changes, 4);
}

// ---------------------------------------------------------------- scroll view and gestures

TEST_F(WebViewTest, TheScrollViewCoversTheWebViewAndTouchesOnItGoToThePage) {
    // The scroll view is the first subview and always fills the web view's bounds at the origin.
    // With the default frame that is 375 by 667, and after setFrame it is 320 by 400 at 0,0
    // whatever the view's own origin. A hit on the scroll view answers the web view itself, but a
    // subview added on top of it wins.
    auto scroll = view->scrollView();
    ASSERT_FALSE(view->subviews().empty());
    EXPECT_EQ(view->subviews().front(), scroll);
    EXPECT_EQ(scroll->frame(), (platform::ui::Rect{0, 0, 375, 667}));
    view->setFrame({0, 64, 320, 400});
    EXPECT_EQ(scroll->frame(), (platform::ui::Rect{0, 0, 320, 400}));
    EXPECT_EQ(view->hitTest({10, 10}), view);

    auto button = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 50, 50});
    view->addSubview(button);
    EXPECT_EQ(view->hitTest({10, 10}), button);
}

TEST_F(WebViewTest, BackForwardGesturesAreHandedToTheEngine) {
    view->setAllowsBackForwardNavigationGestures(true);
    EXPECT_TRUE(view->allowsBackForwardNavigationGestures());
    EXPECT_TRUE(engine.allowsBackForwardNavigationGestures());
}

// ---------------------------------------------------------------- content processes

// Pages come and go in one window as on a navigation stack: the one shown is
// the only one in the window, and its page controller says it is about to
// show.
class ContentProcessBound : public ::testing::Test {
protected:
    // The most processes kept alive for pages that are not on screen.
    static constexpr std::size_t kBound = ContentProcesses::kMaxLive;

    void SetUp() override {
        // The terminator counts each end per view and ends the test engine's process, so isLive
        // and the delegate see a real end. It is set in SetUp, where this exists for the lambda to
        // capture.
        ContentProcesses::setTerminator([this](WebView& view) {
            ++ended[&view];
            testsupport::TestWeb::engineOf(view).terminateProcess();
        });
    }
    // A new page that shows in place of the last and loads its URL in full
    // (a load held back while the bound is full starts as the turn ends).
    std::shared_ptr<WebView> openPage(const std::string& url) {
        // Running the main loop starts a load that was held back while the bound was full; the
        // load is then completed so the page has finished.
        auto page = web.makeWebView();
        page->loadRequest(URLRequest(url, {{"x-app", "install-1"}}));
        show(page);
        env.loop().runPending();
        testsupport::TestWeb::engineOf(*page).completeLastLoad();
        return page;
    }
    void show(const std::shared_ptr<WebView>& page) {
        // willShow is told before the page enters the window, so an ended page can start loading
        // again before it appears.
        ContentProcesses::willShow(*page);
        // The previous page leaves the window, so only one page is on screen; pages in the window
        // keep their processes, as a later test shows.
        if (shown) shown->removeFromSuperview();
        shown = page;
        window->addSubview(page);
    }
    static TestWebEngine& engineOf(const std::shared_ptr<WebView>& page) {
        return testsupport::TestWeb::engineOf(*page);
    }
    static bool live(const std::shared_ptr<WebView>& page) { return ContentProcesses::isLive(*page); }
    static std::size_t liveAmong(const std::vector<std::shared_ptr<WebView>>& pages) {
        return static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(), live));
    }

    testsupport::TestEnv env;
    testsupport::TestWeb web;
    std::shared_ptr<platform::ui::Window> window = std::make_shared<platform::ui::Window>();
    std::shared_ptr<WebView> shown;
    // Ends counted by view address; operator[] gives zero for a view that was never ended.
    std::map<const WebView*, int> ended;
};

// Page i stays live only if it is among the last kBound shown, that is, when i + kBound >=
// pages.size(). Each older page was ended exactly once and each recent one never.
TEST_F(ContentProcessBound, OnlyTheShownAndTheMostRecentlyShownPagesKeepAProcess) {
    std::vector<std::shared_ptr<WebView>> pages;
    for (std::size_t i = 0; i < kBound + 3; ++i) pages.push_back(openPage("https://p.test/" + std::to_string(i)));
    env.loop().runPending();

    EXPECT_EQ(liveAmong(pages), kBound);
    EXPECT_LE(ContentProcesses::liveCount(), kBound);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        bool recent = i + kBound >= pages.size();
        EXPECT_EQ(live(pages[i]), recent) << "page " << i;
        EXPECT_EQ(ended[pages[i].get()], recent ? 0 : 1) << "page " << i;
    }
}

// After kBound + 1 pages the first has ended, and it does not reload while hidden. Showing it
// reloads it once and ends the oldest live page, page 1, to stay within the bound. Showing it
// again while its process lives does not reload it.
TEST_F(ContentProcessBound, AnEndedPageLoadsAgainOnlyWhenAboutToShow) {
    std::vector<std::shared_ptr<WebView>> pages;
    for (std::size_t i = 0; i <= kBound; ++i) pages.push_back(openPage("https://p.test/" + std::to_string(i)));
    auto& first = engineOf(pages[0]);
    ASSERT_FALSE(live(pages[0]));
    EXPECT_EQ(first.reloadCount(), 0) << "a hidden page waits";

    show(pages[0]);
    EXPECT_EQ(first.reloadCount(), 1);
    EXPECT_TRUE(live(pages[0]));
    // Still within the bound: the page shown longest ago made way.
    EXPECT_EQ(liveAmong(pages), kBound);
    EXPECT_FALSE(live(pages[1]));

    show(pages.back());
    show(pages[0]);
    EXPECT_EQ(first.reloadCount(), 1) << "a page whose process lives is only shown";
}

// This page ends before its load commits, so there is no page to reload. When it shows again, it
// loads its original request a second time, with the same headers.
TEST_F(ContentProcessBound, APageEndedBeforeItsPageCommittedLoadsItsRequestAgain) {
    auto pending = web.makeWebView();
    pending->loadRequest(URLRequest("https://slow.test/", {{"x-app", "install-1"}}));
    engineOf(pending).startProvisional("https://slow.test/");
    show(pending);
    std::vector<std::shared_ptr<WebView>> later;
    for (std::size_t i = 0; i < kBound; ++i) later.push_back(openPage("https://p.test/" + std::to_string(i)));
    ASSERT_FALSE(live(pending));

    show(pending);
    auto& engine = engineOf(pending);
    EXPECT_EQ(engine.reloadCount(), 0) << "there is no page to reload";
    ASSERT_EQ(engine.loads().size(), 2u);
    EXPECT_EQ(engine.loads()[1].request.url, "https://slow.test/");
    EXPECT_EQ(engine.loads()[1].request.headers, engine.loads()[0].request.headers);
}

// A page opening sixty pages as it loads: each page made in the same turn
// would start a process (the engine launches it before an end asked for
// takes effect).
TEST_F(ContentProcessBound, PagesOpenedInOneTurnStartOnlyTheProcessesTheBoundKeeps) {
    std::vector<std::shared_ptr<WebView>> pages;
    for (int i = 0; i < 60; ++i) {
        pages.push_back(web.makeWebView());
        pages.back()->loadRequest(URLRequest("https://p.test/" + std::to_string(i), {{"x-app", "install-1"}}));
        show(pages.back());
    }
    env.loop().runPending();

    auto started =
        std::count_if(pages.begin(), pages.end(), [](const auto& p) { return !engineOf(p).loads().empty(); });
    EXPECT_LE(started, static_cast<long>(2 * kBound)) << "pages made in the burst each started a load";
    EXPECT_LE(ContentProcesses::liveCount(), kBound);
    EXPECT_TRUE(live(pages.back()));
    ASSERT_EQ(engineOf(pages.back()).loads().size(), 1u) << "the page shown loads";

    // One that never started loads its request when it is about to show.
    auto& middle = engineOf(pages[30]);
    ASSERT_TRUE(middle.loads().empty());
    show(pages[30]);
    ASSERT_EQ(middle.loads().size(), 1u);
    EXPECT_EQ(middle.loads()[0].request.url, "https://p.test/30");
    EXPECT_EQ(middle.loads()[0].request.headers, engineOf(pages.back()).loads()[0].request.headers);
    EXPECT_LE(ContentProcesses::liveCount(), kBound);

    // Stopped before its turn ended: it stays stopped.
    auto stopped = web.makeWebView();
    // A page stopped before its turn ends never starts its held load.
    stopped->loadRequest(URLRequest("https://p.test/stopped"));
    stopped->stopLoading();
    env.loop().runPending();
    EXPECT_TRUE(engineOf(stopped).loads().empty());
}

// The opener and the window it opened, linked through relatedWebView, count once against the
// bound. With kBound - 1 more pages the pair still lives; one more page ends both of them, each
// exactly once.
TEST_F(ContentProcessBound, APageAndTheWindowsItOpenedShareOneProcessAndEndTogether) {
    auto opener = openPage("https://opener.test/");
    auto configuration = opener->configuration()->copy();
    configuration->relatedWebView = opener;
    auto opened = web.makeWebView(configuration);
    engineOf(opened).navigate("https://opened.test/", NavigationType::Other);
    show(opened);
    env.loop().runPending();
    EXPECT_TRUE(live(opened));

    std::vector<std::shared_ptr<WebView>> later;
    for (std::size_t i = 0; i + 1 < kBound; ++i) later.push_back(openPage("https://p.test/" + std::to_string(i)));
    EXPECT_TRUE(live(opener)) << "the pair counts once";
    later.push_back(openPage("https://p.test/last"));
    EXPECT_FALSE(live(opener));
    EXPECT_FALSE(live(opened));
    EXPECT_EQ(ended[opener.get()], 1);
    EXPECT_EQ(ended[opened.get()], 1);
}

// These pages go straight into the window without willShow. All of them are on screen, so all keep
// their processes past the bound and none is ended.
TEST_F(ContentProcessBound, PagesOnScreenKeepTheirProcessesPastTheBound) {
    std::vector<std::shared_ptr<WebView>> pages;
    for (std::size_t i = 0; i < kBound + 2; ++i) {
        pages.push_back(web.makeWebView());
        window->addSubview(pages.back());
        pages.back()->loadRequest(URLRequest("https://bar.test/" + std::to_string(i)));
    }
    EXPECT_EQ(liveAmong(pages), pages.size());
    EXPECT_TRUE(ended.empty());
}

// Ending a page for the bound reaches its navigation delegate as a process termination, and the
// page reloads once when it is shown again.
TEST_F(ContentProcessBound, TheDelegateHearsTheEndAndThePageLoadsAgainWhenItShows) {
    std::vector<std::shared_ptr<WebView>> pages;
    for (std::size_t i = 0; i < kBound; ++i) pages.push_back(openPage("https://p.test/" + std::to_string(i)));
    auto delegate = std::make_shared<RecordingNavigationDelegate>();
    pages[0]->setNavigationDelegate(delegate);
    pages.push_back(openPage("https://p.test/more"));
    ASSERT_FALSE(live(pages[0]));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"terminated"});

    show(pages[0]);
    EXPECT_EQ(engineOf(pages[0]).reloadCount(), 1);
}

// A shown page whose process fails reloads at once. A second failure before any load has finished
// is left alone, and showing the page does not retry it. After the reload asked for here and a
// load that finishes, the next failure reloads again: 1, plus the asked-for reload, plus that
// automatic one, gives 3.
TEST_F(ContentProcessBound, AShownPageWhoseProcessFailsReloadsOnceUntilALoadFinishes) {
    auto page = openPage("https://crash.test/");
    auto& engine = engineOf(page);
    engine.terminateProcess();
    EXPECT_EQ(engine.reloadCount(), 1) << "shown: at once";
    engine.terminateProcess();
    EXPECT_EQ(engine.reloadCount(), 1) << "its reload failed the same way: left as it is";
    show(page);
    EXPECT_EQ(engine.reloadCount(), 1);

    page->reload();  // the person asks again
    engine.navigate("https://crash.test/", NavigationType::Reload);
    engine.terminateProcess();
    EXPECT_EQ(engine.reloadCount(), 3) << "a finished load starts the count anew";
}

// ---------------------------------------------------------------- website data

TEST_F(WebViewTest, WebsiteDataRemovalGoesToTheBackendAndCompletesLater) {
    // Removal is handed to the backend, and its completion runs only when the main loop runs. The
    // backend records the exact set of types and a modifiedSince of 0.
    bool done = false;
    std::set<WebsiteDataType> types{WebsiteDataType::DiskCache, WebsiteDataType::MemoryCache,
                                    WebsiteDataType::OfflineWebApplicationCache};
    WebsiteDataStore::defaultDataStore().removeDataOfTypes(types, 0, [&] { done = true; });
    EXPECT_FALSE(done);
    env.loop().runPending();
    EXPECT_TRUE(done);
    ASSERT_EQ(web.backend().removals().size(), 1u);
    EXPECT_EQ(web.backend().removals()[0].types, types);
    EXPECT_EQ(web.backend().removals()[0].modifiedSince, 0);
}

}  // namespace
