// The WebKitGTK engine behind platform web views, against a local HTTP
// server: the user agent on the wire and in pages, request headers, script
// evaluation, navigation actions with their frames, responses, panels, new
// windows, failures, user scripts and script messages.

#include "platform/core/user_defaults.h"
#include "platform/gtk/webkit_engine.h"
#include "platform/web/web_view.h"
#include "support/e2e_wait.h"
#include "support/http_server.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform::web;
using platform::Json;
using platform::gtk::WebKitEngine;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::waitUntil;

namespace {

// The agent the first tests register or set and then expect, unchanged, in request headers and in
// navigator.userAgent of every frame.
const std::string kUserAgent = "Mozilla/5.0 Test VQ-APP/28/7";

// One navigation action as the recorder saw it: hasTarget is whether the action named a target
// frame, and mainFrame is false both for a subframe target and when there is no target frame at
// all.
struct SeenAction {
    std::string url;
    NavigationType type;
    bool hasTarget;
    bool mainFrame;
};

// Serves as both navigation and UI delegate for every view and popup. It logs each callback and
// answers it at once: actions and responses are always allowed, panels are completed immediately,
// and new windows are made only while openWindows is set. Tests read its vectors between waitUntil
// polls.
class Recorder : public NavigationDelegate, public UIDelegate {
public:
    // Kept in arrival order; actionFor searches from the end, so a URL loaded twice yields its
    // latest action.
    std::vector<SeenAction> actions;
    std::vector<NavigationResponse> responses;
    // Callback names in arrival order, such as "start", "commit", "finish"; the failure test
    // checks that the last one is "failProvisional".
    std::vector<std::string> events;
    std::vector<WebError> failures;
    std::vector<std::string> alerts;
    std::vector<std::string> windowURLs;
    // The answer every confirm() panel gets; true unless a test flips it.
    bool confirmAnswer = true;
    // Count of didFinishNavigation calls; loadAndWait and the click tests compare it with a value
    // taken before the navigation.
    int finished = 0;
    int closed = 0;
    // Set to keep new windows: made on the configuration given.
    std::vector<std::shared_ptr<WebView>> windows;
    // When false, createWebView returns null, so window.open in the page yields null, yet the URL
    // is still logged in windowURLs.
    bool openWindows = false;

    // Logs URL, type and target frame, then calls the handler with Allow before returning, so no
    // navigation waits on the test.
    void decidePolicyForNavigationAction(WebView&, const NavigationAction& action,
                                         ActionDecisionHandler handler) override {
        actions.push_back({action.request.url, action.navigationType, action.targetFrame.has_value(),
                           action.targetFrame && action.targetFrame->isMainFrame});
        handler(NavigationActionPolicy::Allow);
    }
    // Keeps a copy of the whole response (URL, status, MIME type, main-frame flag) for
    // responseFor, then allows it.
    void decidePolicyForNavigationResponse(WebView&, const NavigationResponse& response,
                                           ResponseDecisionHandler handler) override {
        responses.push_back(response);
        handler(NavigationResponsePolicy::Allow);
    }
    void didStartProvisionalNavigation(WebView&) override { events.push_back("start"); }
    void didCommitNavigation(WebView&) override { events.push_back("commit"); }
    void didFinishNavigation(WebView&) override {
        events.push_back("finish");
        ++finished;
    }
    // Failures before and after commit both land in failures, so loadAndWait treats either kind as
    // a failed load.
    void didFailProvisionalNavigation(WebView&, const WebError& error) override {
        events.push_back("failProvisional");
        failures.push_back(error);
    }
    void didFailNavigation(WebView&, const WebError& error) override {
        events.push_back("fail");
        failures.push_back(error);
    }

    // Logs the requested URL even when refusing. An accepted view is built on the configuration
    // handed in, sized like the test views, and held in windows so the test owns it until it
    // clears that vector.
    std::shared_ptr<WebView> createWebView(WebView&, const std::shared_ptr<WebViewConfiguration>& configuration,
                                           const NavigationAction& action, const WindowFeatures&) override {
        windowURLs.push_back(action.request.url);
        if (!openWindows) return nullptr;
        auto window = std::make_shared<WebView>(platform::ui::Rect{0, 0, 375, 667}, configuration);
        windows.push_back(window);
        return window;
    }
    // No dialog is shown: the message goes into alerts and the page resumes at once.
    void runJavaScriptAlertPanel(WebView&, const std::string& message, const FrameInfo&,
                                 std::function<void()> completion) override {
        alerts.push_back(message);
        completion();
    }
    // confirm() messages share the alerts vector with alert() ones.
    void runJavaScriptConfirmPanel(WebView&, const std::string& message, const FrameInfo&,
                                   std::function<void(bool)> completion) override {
        alerts.push_back(message);
        completion(confirmAnswer);
    }
    // Answers the default text plus "!": prompt('name?', 'bob') yields "bob!", and a prompt with
    // no default yields "!".
    void runJavaScriptTextInputPanel(WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
                                     const FrameInfo&,
                                     std::function<void(std::optional<std::string>)> completion) override {
        alerts.push_back(prompt);
        completion(defaultText.value_or("") + "!");
    }
    // Counts close requests; the popup test waits for it to reach 1 after window.close().
    void webViewDidClose(WebView&) override { ++closed; }

    // Newest action whose URL ends with `suffix`: "/frame" does not match "/frame2", and
    // "/frame-form" alone would not match "/frame-form?q=1". The pointer points into actions and
    // holds only until the next push.
    const SeenAction* actionFor(const std::string& suffix) const {
        for (auto it = actions.rbegin(); it != actions.rend(); ++it)
            if (it->url.size() >= suffix.size() &&
                it->url.compare(it->url.size() - suffix.size(), suffix.size(), suffix) == 0)
                return &*it;
        // Null when no URL ends with the suffix, including when nothing was recorded.
        return nullptr;
    }
    // Same suffix search as actionFor, over responses.
    const NavigationResponse* responseFor(const std::string& suffix) const {
        for (auto it = responses.rbegin(); it != responses.rend(); ++it)
            if (it->url.size() >= suffix.size() &&
                it->url.compare(it->url.size() - suffix.size(), suffix.size(), suffix) == 0)
                return &*it;
        return nullptr;
    }
};

// Outcome of one evaluateJavaScript call; done is set only by its callback, and result stays empty
// for undefined.
struct Evaluation {
    bool done = false;
    std::optional<Json> result;
    std::optional<WebError> error;
};

// One HTTP server with fixed routes, one GTK window of 375 by 667 that shows the newest view, and
// one Recorder shared by all views.
class WebEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One load of /page causes requests for a stylesheet, an image, a script and the subframe
        // /frame, so subresource headers and a subframe navigation can be checked.
        server.route("GET", "/page", [](const testsupport::Request&) {
            return Reply::html(
                "<html><head><title>Page</title><link rel='stylesheet' href='/style.css'></head><body>"
                "<a id='a' href='/next'>next</a><img src='/pixel.png'>"
                "<iframe id='f' src='/frame'></iframe><script src='/script.js'></script></body></html>");
        });
        // The frame has three ways out: a plain link to /frame2, a link to /next that targets the
        // top, and a GET form that submits as /frame-form?q=1.
        server.route("GET", "/frame", [](const testsupport::Request&) {
            return Reply::html(
                "<html><body><a id='s' href='/frame2'>in frame</a>"
                "<a id='top' href='/next?from=frame' target='_top'>top</a>"
                "<form id='form' action='/frame-form' method='get'><input name='q' value='1'></form></body></html>");
        });
        server.route("GET", "/frame2", [](const testsupport::Request&) { return Reply::html("<p>frame two</p>"); });
        server.route("GET", "/frame-form", [](const testsupport::Request&) { return Reply::html("<p>form</p>"); });
        server.route("GET", "/frame3", [](const testsupport::Request&) { return Reply::html("<p>frame three</p>"); });
        server.route("GET", "/next", [](const testsupport::Request&) {
            return Reply::html("<html><head><title>Next</title></head><body>next</body></html>");
        });
        // A 404 with an HTML body, so the load still finishes while the response carries the
        // status.
        server.route("GET", "/missing", [](const testsupport::Request&) {
            Reply reply = Reply::html("<p>not here</p>");
            reply.status = 404;
            return reply;
        });
        server.route("GET", "/style.css",
                     [](const testsupport::Request&) { return Reply::bytes("body{margin:0}", "text/css"); });
        // The image body is a single byte and is never decoded by the test; only its request
        // matters.
        server.route("GET", "/pixel.png", [](const testsupport::Request&) { return Reply::bytes("x", "image/png"); });
        server.route("GET", "/script.js",
                     [](const testsupport::Request&) { return Reply::bytes("window.loaded = 1;", "text/javascript"); });
        server.route("GET", "/report", [](const testsupport::Request&) { return Reply::text("ok"); });
        server.route("GET", "/popup", [](const testsupport::Request&) {
            return Reply::html("<html><head><title>Popup</title></head><body>popup</body></html>");
        });
        // The page's script sends back what navigator.userAgent reads as the ua query of a /report
        // image request, so the server sees what a frame's script sees.
        server.route("GET", "/reporter", [](const testsupport::Request&) {
            return Reply::html(
                "<script>new Image().src = '/report?ua=' + encodeURIComponent(navigator.userAgent);"
                "</script>");
        });
        server.start();
        // One window for the whole test; each makeView replaces its child.
        window_ = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window_), 375, 667);
    }

    // Views and popups are released before the GTK window is destroyed, and the loop spins briefly
    // so pending work runs before the server stops.
    void TearDown() override {
        views_.clear();
        recorder->windows.clear();
        gtk_window_destroy(GTK_WINDOW(window_));
        testsupport::spinFor(0.05);
        server.stop();
    }

    // Sets the recorder as both delegates before any load, so the very first navigation action is
    // logged. Its widget replaces the window's child, so only the newest view is on screen while
    // older ones stay alive in views_.
    std::shared_ptr<WebView> makeView(const std::shared_ptr<WebViewConfiguration>& configuration = nullptr) {
        auto view = std::make_shared<WebView>(platform::ui::Rect{0, 0, 375, 667}, configuration);
        view->setNavigationDelegate(recorder);
        view->setUIDelegate(recorder);
        auto* engine = WebKitEngine::of(*view);
        EXPECT_NE(engine, nullptr);
        gtk_window_set_child(GTK_WINDOW(window_), engine->widget());
        gtk_window_present(GTK_WINDOW(window_));
        views_.push_back(view);
        return view;
    }

    // True only when a finish arrived and no new failure did; counts are taken before the load so
    // earlier events do not count.
    bool loadAndWait(WebView& view, const std::string& url, HTTPHeaders headers = {}) {
        int before = recorder->finished;
        size_t failures = recorder->failures.size();
        view.loadRequest(URLRequest(url, std::move(headers)));
        return waitUntil([&] { return recorder->finished > before || recorder->failures.size() > failures; }) &&
               recorder->failures.size() == failures;
    }

    // The state lives in a shared_ptr so the callback still writes valid memory if it fires after
    // a timed-out wait has returned.
    Evaluation evaluate(WebView& view, const std::string& script) {
        auto evaluation = std::make_shared<Evaluation>();
        view.evaluateJavaScript(script, [evaluation](std::optional<Json> result, std::optional<WebError> error) {
            evaluation->done = true;
            evaluation->result = std::move(result);
            evaluation->error = std::move(error);
        });
        // On timeout the returned copy has done false and neither result nor error.
        EXPECT_TRUE(waitUntil([&] { return evaluation->done; })) << script;
        return *evaluation;
    }

    // Until the page says yes to `condition`.
    bool waitForPage(WebView& view, const std::string& condition) {
        // The !!() turns any truthy value into true. A throwing condition, such as reading a frame
        // document that is not there yet, gives no result, so polling goes on.
        return waitUntil([&] { return evaluate(view, "!!(" + condition + ")").result == Json(true); });
    }

    // "<not a text>" stands for errors, undefined and non-string values, and differs from any
    // agent the tests expect.
    std::string evaluateText(WebView& view, const std::string& script) {
        auto evaluation = evaluate(view, script);
        if (!evaluation.result || !evaluation.result->is_string()) return "<not a text>";
        return evaluation.result->get<std::string>();
    }

    HttpServer server;
    GtkWidget* window_ = nullptr;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::shared_ptr<WebView>> views_;
};

// ---------------------------------------------------------------- user agent

TEST_F(WebEngineTest, TheRegisteredUserAgentIsSentWithEveryRequestAndReadByEveryFrame) {
    // The default is cleared right after makeView, yet every request must still carry it, so the
    // test expects the value read when the view is made.
    platform::UserDefaults::standard().registerDefaults({{"UserAgent", kUserAgent}});
    auto view = makeView();
    platform::UserDefaults::standard().registerDefaults({{"UserAgent", Json()}});
    ASSERT_TRUE(loadAndWait(*view, server.url("/page")));
    // Waits until the stylesheet, image and frame requests have arrived before checking every
    // request's header.
    ASSERT_TRUE(waitUntil([&] {
        int seen = 0;
        for (const auto& r : server.requests())
            seen += r.path == "/style.css" || r.path == "/pixel.png" || r.path == "/frame";
        return seen >= 3;
    }));
    for (const auto& request : server.requests()) EXPECT_EQ(request.header("user-agent"), kUserAgent) << request.path;

    EXPECT_EQ(evaluateText(*view, "navigator.userAgent"), kUserAgent);
    EXPECT_EQ(evaluateText(*view, "document.getElementById('f').contentWindow.navigator.userAgent"), kUserAgent);
    // appVersion is the agent without its leading "Mozilla/".
    EXPECT_EQ(evaluateText(*view, "navigator.appVersion"), "5.0 Test VQ-APP/28/7");
}

TEST_F(WebEngineTest, AnotherSiteInAnotherProcessStillGetsTheUserAgent) {
    auto view = makeView();
    view->setCustomUserAgent(kUserAgent);
    ASSERT_TRUE(loadAndWait(*view, server.url("/page")));
    // Another host name: WebKit may move the page to a new web process.
    std::string other = "http://localhost:" + std::to_string(server.port());
    ASSERT_TRUE(loadAndWait(*view, other + "/next"));
    auto next = server.requestsFor("/next");
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back().header("user-agent"), kUserAgent);
    EXPECT_EQ(evaluateText(*view, "navigator.userAgent"), kUserAgent);

    // A frame of a third origin reads it too, and its own requests carry it.
    std::string page = "<iframe src='" + server.url("/reporter") + "'></iframe>";
    // The frame's origin differs from the base URL's. Its report carries the agent twice: in the
    // ua query as the frame's script read it, and in the header as the engine sent it.
    view->loadHTMLString(page, other + "/");
    ASSERT_TRUE(waitUntil([&] { return !server.requestsFor("/report").empty(); }));
    auto report = server.requestsFor("/report").back();
    EXPECT_EQ(report.queryItems()["ua"], kUserAgent);
    EXPECT_EQ(report.header("user-agent"), kUserAgent);
}

// The agent mixes quotes, script comment marks, a backslash, a closing script tag and escaped
// bytes. If it were pasted into script source unescaped, window.injected would be set, which the
// test checks it is not.
TEST_F(WebEngineTest, AUserAgentWithQuotesAndLineSeparatorsStaysOneText) {
    auto view = makeView();
    const std::string tricky =
        "Agent \"; window.injected = 1; // '); window.injected = 2; \\back </script> \xE2\x80\xA8 end";
    view->setCustomUserAgent(tricky);
    ASSERT_TRUE(loadAndWait(*view, server.url("/next")));
    EXPECT_EQ(evaluateText(*view, "navigator.userAgent"), tricky);
    EXPECT_EQ(evaluate(*view, "window.injected === undefined").result, Json(true));

    // Clearing the custom agent returns to the engine's own, so both the page and the next request
    // must differ from the tricky text.
    view->setCustomUserAgent(std::nullopt);
    ASSERT_TRUE(loadAndWait(*view, server.url("/next")));
    EXPECT_NE(evaluateText(*view, "navigator.userAgent"), tricky);
    EXPECT_NE(server.requestsFor("/next").back().header("user-agent"), tricky);
}

// ---------------------------------------------------------------- requests and scripts

TEST_F(WebEngineTest, RequestHeadersReachTheServer) {
    // One header value holds CR LF; the test expects that header dropped entirely while the valid
    // ones arrive, Referer included.
    auto view = makeView();
    ASSERT_TRUE(loadAndWait(*view, server.url("/next"),
                            {{"x-app", "install-42"}, {"Referer", "http://referer.example/"}, {"bad", "a\r\nb"}}));
    auto request = server.requestsFor("/next").back();
    EXPECT_EQ(request.header("x-app"), "install-42");
    EXPECT_EQ(request.header("referer"), "http://referer.example/");
    EXPECT_FALSE(request.hasHeader("bad"));
    EXPECT_TRUE(waitUntil([&] { return view->title() == std::optional<std::string>("Next"); }));
    EXPECT_EQ(view->url(), server.url("/next"));
    // After a finished load, progress is exactly 1 and loading has stopped.
    EXPECT_DOUBLE_EQ(view->estimatedProgress(), 1.0);
    EXPECT_FALSE(view->isLoading());
}

TEST_F(WebEngineTest, ScriptsAnswerWithJSONValuesOrErrors) {
    auto view = makeView();
    // The base URL is never fetched; the view still reports it as its URL, and completion is
    // awaited through finished, not loadAndWait.
    view->loadHTMLString("<title>t</title><p>x</p>", "http://local.example/");
    ASSERT_TRUE(waitUntil([&] { return recorder->finished > 0; }));

    EXPECT_EQ(evaluate(*view, "1 + 2").result, Json(3));
    EXPECT_EQ(evaluate(*view, "document.title").result, Json("t"));
    EXPECT_EQ(evaluate(*view, "({a: [1, 'b', null], c: true})").result, (Json{{"a", {1, "b", nullptr}}, {"c", true}}));
    EXPECT_EQ(evaluate(*view, "null").result, Json(nullptr));
    // undefined yields neither a result nor an error, unlike null, which yields a JSON null.
    auto undefinedResult = evaluate(*view, "void 0");
    EXPECT_FALSE(undefinedResult.result.has_value());
    EXPECT_FALSE(undefinedResult.error.has_value());
    // A script that throws gives an error and no result.
    auto thrown = evaluate(*view, "nosuchfunction()");
    ASSERT_TRUE(thrown.error.has_value());
    EXPECT_FALSE(thrown.result.has_value());
    EXPECT_EQ(view->url(), "http://local.example/");
}

// ---------------------------------------------------------------- navigation actions and frames

TEST_F(WebEngineTest, NavigationActionsSayWhichFrameTheyTarget) {
    auto view = makeView();
    ASSERT_TRUE(loadAndWait(*view, server.url("/page")));
    // The subframe's action can come after the main load finishes, so it is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return recorder->actionFor("/frame") != nullptr; }));

    const SeenAction* page = recorder->actionFor("/page");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->mainFrame);
    // A load started with loadRequest counts as Other, not LinkActivated.
    EXPECT_EQ(page->type, NavigationType::Other);
    EXPECT_FALSE(recorder->actionFor("/frame")->mainFrame) << "the frame element's own load";

    // A link clicked inside the frame.
    ASSERT_TRUE(waitForPage(*view, "document.getElementById('f').contentDocument.getElementById('s')"));
    evaluate(*view, "document.getElementById('f').contentDocument.getElementById('s').click()");
    ASSERT_TRUE(waitUntil([&] { return recorder->actionFor("/frame2") != nullptr; }));
    EXPECT_EQ(recorder->actionFor("/frame2")->type, NavigationType::LinkActivated);
    EXPECT_FALSE(recorder->actionFor("/frame2")->mainFrame);

    // The parent points the frame elsewhere.
    evaluate(*view, "document.getElementById('f').src = '/frame3'");
    ASSERT_TRUE(waitUntil([&] { return recorder->actionFor("/frame3") != nullptr; }));
    EXPECT_FALSE(recorder->actionFor("/frame3")->mainFrame);
    // The frame's response is awaited so its load has got past the policy step before the main
    // link is clicked.
    ASSERT_TRUE(waitUntil([&] { return recorder->responseFor("/frame3") != nullptr; }));

    // A link in the main document.
    int before = recorder->finished;
    evaluate(*view, "document.getElementById('a').click()");
    ASSERT_TRUE(waitUntil([&] { return recorder->finished > before; }));
    const SeenAction* next = recorder->actionFor("/next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->type, NavigationType::LinkActivated);
    EXPECT_TRUE(next->mainFrame);
    // A main-document link names its target frame, which is the main frame.
    EXPECT_TRUE(next->hasTarget);
}

TEST_F(WebEngineTest, AFrameLinkThatTargetsTheTopAndAFrameFormAreTellApart) {
    auto view = makeView();
    ASSERT_TRUE(loadAndWait(*view, server.url("/page")));
    ASSERT_TRUE(waitForPage(*view, "document.getElementById('f').contentDocument.getElementById('top')"));

    // requestSubmit sends the GET form, so the action URL gets the input as its query:
    // /frame-form?q=1.
    evaluate(*view, "document.getElementById('f').contentDocument.getElementById('form').requestSubmit()");
    ASSERT_TRUE(waitUntil([&] { return recorder->actionFor("/frame-form?q=1") != nullptr; }));
    EXPECT_EQ(recorder->actionFor("/frame-form?q=1")->type, NavigationType::FormSubmitted);
    EXPECT_FALSE(recorder->actionFor("/frame-form?q=1")->mainFrame);
    ASSERT_TRUE(waitUntil([&] { return recorder->responseFor("/frame-form?q=1") != nullptr; }));

    // Reload the page to get the frame with its links back.
    ASSERT_TRUE(loadAndWait(*view, server.url("/page")));
    ASSERT_TRUE(waitForPage(*view, "document.getElementById('f').contentDocument.getElementById('top')"));
    int before = recorder->finished;
    evaluate(*view, "document.getElementById('f').contentDocument.getElementById('top').click()");
    ASSERT_TRUE(waitUntil([&] { return recorder->finished > before; }));
    const SeenAction* top = recorder->actionFor("/next?from=frame");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->type, NavigationType::LinkActivated);
    // Clicked inside the subframe, but the action targets the top, so it counts as a main-frame
    // action.
    EXPECT_TRUE(top->mainFrame);
}

TEST_F(WebEngineTest, ResponsesCarryTheStatusAndTheMainFrameFlag) {
    auto view = makeView();
    ASSERT_TRUE(loadAndWait(*view, server.url("/page")));
    ASSERT_TRUE(waitUntil([&] { return recorder->responseFor("/frame") != nullptr; }));
    // The suffix "/page" matches only the page itself, never its subresources.
    EXPECT_TRUE(recorder->responseFor("/page")->isForMainFrame);
    EXPECT_EQ(recorder->responseFor("/page")->statusCode, 200);
    EXPECT_EQ(recorder->responseFor("/page")->mimeType, "text/html");
    EXPECT_FALSE(recorder->responseFor("/frame")->isForMainFrame);

    // A 404 still finishes the load, so loadAndWait succeeds and the response carries the status.
    ASSERT_TRUE(loadAndWait(*view, server.url("/missing")));
    EXPECT_EQ(recorder->responseFor("/missing")->statusCode, 404);
    EXPECT_TRUE(recorder->responseFor("/missing")->isForMainFrame);
}

TEST_F(WebEngineTest, AnUnreachableServerFailsTheProvisionalLoad) {
    auto view = makeView();
    // Started and stopped only to get a URL whose port no longer has a listener.
    HttpServer closed;
    closed.start();
    std::string url = closed.url("/gone");
    closed.stop();
    view->loadRequest(URLRequest(url));
    ASSERT_TRUE(waitUntil([&] { return !recorder->failures.empty(); }));
    // A failure as the last event means no commit or finish followed it.
    EXPECT_EQ(recorder->events.back(), "failProvisional");
    EXPECT_EQ(recorder->failures[0].failingURL, url);
    EXPECT_FALSE(recorder->failures[0].localizedDescription.empty());
    // Spins a little so a stray finish would have time to arrive before the count is checked.
    testsupport::spinFor(0.2);
    EXPECT_EQ(recorder->finished, 0) << "a failed load does not also finish";
}

// ---------------------------------------------------------------- panels and windows

TEST_F(WebEngineTest, ScriptPanelsReachTheUIDelegateAndItsAnswersReachThePage) {
    auto view = makeView();
    ASSERT_TRUE(loadAndWait(*view, server.url("/next")));
    evaluate(*view, "alert('hello')");
    // The recorder completes panels inside the callback, so the message is there once evaluate
    // returns.
    EXPECT_EQ(recorder->alerts, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(evaluate(*view, "confirm('sure?')").result, Json(true));
    recorder->confirmAnswer = false;
    EXPECT_EQ(evaluate(*view, "confirm('really?')").result, Json(false));
    EXPECT_EQ(evaluate(*view, "prompt('name?', 'bob')").result, Json("bob!"));
}

TEST_F(WebEngineTest, WindowOpenAsksForANewWebViewAndLoadsThePageIntoIt) {
    auto configuration = std::make_shared<WebViewConfiguration>();
    // Lets window.open from script reach createWebView without a user gesture.
    configuration->preferences.javaScriptCanOpenWindowsAutomatically = true;
    auto view = makeView(configuration);
    ASSERT_TRUE(loadAndWait(*view, server.url("/next")));

    recorder->openWindows = false;
    // Refused: the page gets null, and the logged URL is absolute, resolved against /next.
    EXPECT_EQ(evaluate(*view, "window.open('/popup') === null").result, Json(true));
    ASSERT_EQ(recorder->windowURLs.size(), 1u);
    EXPECT_EQ(recorder->windowURLs[0], server.url("/popup"));

    recorder->openWindows = true;
    EXPECT_EQ(evaluate(*view, "window.open('/popup') !== null").result, Json(true));
    ASSERT_EQ(recorder->windows.size(), 1u);
    auto popup = recorder->windows[0];
    // Gives the popup the UI delegate so its window.close() reaches webViewDidClose; it has no
    // navigation delegate.
    popup->setUIDelegate(recorder);
    ASSERT_TRUE(waitUntil([&] { return popup->title() == std::optional<std::string>("Popup"); }));
    EXPECT_EQ(popup->url(), server.url("/popup"));
    EXPECT_EQ(evaluate(*popup, "window.opener !== null").result, Json(true));

    evaluate(*popup, "window.close()");
    ASSERT_TRUE(waitUntil([&] { return recorder->closed == 1; }));

    // Once dropped, the window's WebKit view goes away too.
    bool finalized = false;
    // A weak reference on the popup's GTK widget flags its finalization; it must be attached
    // before the last references, in windows and popup, are dropped.
    g_object_weak_ref(
        G_OBJECT(WebKitEngine::of(*popup)->widget()), [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; },
        &finalized);
    recorder->windows.clear();
    popup.reset();
    // Finalization may happen after the references are dropped, so it is awaited, for at most 3
    // seconds.
    EXPECT_TRUE(waitUntil([&] { return finalized; }, 3));
}

// ---------------------------------------------------------------- content and data

TEST_F(WebEngineTest, UserScriptsAndScriptMessagesFollowTheContentController) {
    auto configuration = std::make_shared<WebViewConfiguration>();
    auto controller = configuration->userContentController;
    // Added with false, the start script runs in every frame; startAll counts how often it ran in
    // each document.
    controller->addUserScript(
        {"window.startAll = (window.startAll || 0) + 1;", UserScriptInjectionTime::AtDocumentStart, false});
    // Added with true, the end script runs only in the main frame, which the checks below expect.
    controller->addUserScript({"window.endMain = document.readyState;", UserScriptInjectionTime::AtDocumentEnd, true});
    std::vector<Json> received;
    // received is captured by reference and filled from the message callback.
    controller->addScriptMessageHandler("probe",
                                        [&](const ScriptMessage& message) { received.push_back(message.body); });
    auto view = makeView(configuration);
    ASSERT_TRUE(loadAndWait(*view, server.url("/page")));
    ASSERT_TRUE(waitForPage(*view, "document.getElementById('f').contentDocument.getElementById('top')"));

    // 1 in both the main document and the frame: the start script runs once per document.
    EXPECT_EQ(evaluate(*view, "window.startAll").result, Json(1));
    EXPECT_EQ(evaluate(*view, "typeof window.endMain").result, Json("string"));
    EXPECT_EQ(evaluate(*view, "document.getElementById('f').contentWindow.startAll").result, Json(1));
    EXPECT_EQ(evaluate(*view, "typeof document.getElementById('f').contentWindow.endMain").result, Json("undefined"));

    // The posted object arrives in the handler as JSON with the same shape.
    evaluate(*view, "window.webkit.messageHandlers.probe.postMessage({a: [1, 'two']})");
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0], (Json{{"a", {1, "two"}}}));

    // After removal and a fresh load, the new page has no probe handler.
    controller->removeScriptMessageHandler("probe");
    ASSERT_TRUE(loadAndWait(*view, server.url("/next")));
    EXPECT_EQ(evaluate(*view, "typeof (window.webkit && window.webkit.messageHandlers.probe)").result,
              Json("undefined"));
}

TEST_F(WebEngineTest, WebsiteDataRemovalCompletes) {
    bool done = false;
    // Removes three cache types from the default store; the test only checks that the completion
    // runs.
    WebsiteDataStore::defaultDataStore().removeDataOfTypes(
        {WebsiteDataType::DiskCache, WebsiteDataType::MemoryCache, WebsiteDataType::OfflineWebApplicationCache}, 0,
        [&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

}  // namespace
