#pragma once
// A scriptable web engine for unit tests. It loads nothing: it records what
// its web view was asked (loads, scripts, user agent), answers scripts the
// way a test says, and lets the test play the engine's part: navigation
// actions and responses through the delegate's policy, the stages of a load,
// progress and title, new windows, script panels and script messages.
//
//   testsupport::TestWeb web;                      // installs the double
//   auto view = web.makeWebView();
//   view->setNavigationDelegate(controller);
//   auto& engine = web.engineOf(*view);
//   EXPECT_EQ(engine.decideAction(TestWebEngine::action("https://a/", NavigationType::LinkActivated)),
//             NavigationActionPolicy::Cancel);
//
// Script answers and panel outcomes reach the web view through the main run
// loop, as with a real engine: drain it (TestEnv::loop().runPending()).

#include "platform/web/web_engine.h"
#include "platform/web/web_view.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

using platform::Json;
using platform::web::FrameInfo;
using platform::web::NavigationAction;
using platform::web::NavigationActionPolicy;
using platform::web::NavigationResponse;
using platform::web::NavigationResponsePolicy;
using platform::web::NavigationType;
using platform::web::URLRequest;
using platform::web::WebError;
using platform::web::WebView;
using platform::web::WebViewConfiguration;
using platform::web::WindowFeatures;

class TestWebBackend;

// The answer to one evaluated script.
struct ScriptResult {
    std::optional<Json> value;  // absent: undefined
    std::optional<WebError> error;

    static ScriptResult of(Json value) { return {std::move(value), std::nullopt}; }
    static ScriptResult undefined() { return {}; }
    static ScriptResult failure(const std::string& message = "A JavaScript exception occurred") {
        return {std::nullopt, WebError{"WebKitJavascriptError", 699, message, std::nullopt}};
    }
};

class TestWebEngine : public platform::web::WebEngine {
public:
    struct Load {
        enum class Kind { Request, HTML };
        Kind kind = Kind::Request;
        URLRequest request;                  // Request loads
        std::string html;                    // HTML loads
        std::optional<std::string> baseURL;  // HTML loads
        // The URL the load shows: the request's, the base URL or "about:blank".
        std::string url() const;
    };
    struct ActionRecord {
        NavigationAction action;
        std::optional<NavigationActionPolicy> policy;  // absent until answered
    };
    struct ResponseRecord {
        NavigationResponse response;
        std::optional<NavigationResponsePolicy> policy;
    };
    struct PanelOutcome {
        bool completed = false;
        bool confirmed = false;           // confirm panels
        std::optional<std::string> text;  // prompt panels
    };
    struct NavigationOutcome {
        std::optional<NavigationActionPolicy> action;
        std::optional<NavigationResponsePolicy> response;
        bool committed = false;
    };

    TestWebEngine(platform::web::WebEngineHost& host, std::shared_ptr<WebViewConfiguration> configuration);
    ~TestWebEngine() override;

    WebView& webView() { return host_.hostWebView(); }
    const std::shared_ptr<WebViewConfiguration>& configuration() const { return configuration_; }

    // ---- what the web view was asked ----
    const std::vector<Load>& loads() const { return loads_; }
    std::optional<Load> lastLoad() const;
    int stopCount() const { return stops_; }
    int reloadCount() const { return reloads_; }
    int goBackCount() const { return backs_; }
    int goForwardCount() const { return forwards_; }
    // Every script evaluated, in order (also those without a completion).
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    bool evaluated(const std::string& script) const;
    const std::optional<std::string>& userAgent() const { return userAgent_; }
    bool allowsBackForwardNavigationGestures() const { return gestures_; }

    // ---- answering scripts ----
    // Answers each script as it is evaluated (default: undefined). The
    // answer reaches the completion on the main run loop.
    void setScriptHandler(std::function<ScriptResult(const std::string& script)> handler);
    // While held, evaluations wait for answerNextScript.
    void setHoldsScripts(bool hold) { holdScripts_ = hold; }
    std::size_t pendingScriptCount() const { return pending_.size(); }
    // The script of the oldest waiting evaluation (empty when none).
    std::string nextPendingScript() const;
    // Answers the oldest waiting evaluation; false when none waits.
    bool answerNextScript(const ScriptResult& result);

    // ---- playing the engine ----
    static NavigationAction action(const std::string& url, NavigationType type = NavigationType::LinkActivated,
                                   bool mainFrame = true);
    // An action that asks for a new window (no target frame).
    static NavigationAction newWindowAction(const std::string& url,
                                            NavigationType type = NavigationType::LinkActivated);
    static NavigationResponse response(const std::string& url, int status = 200, bool mainFrame = true,
                                       const std::string& mimeType = "text/html");

    // Asks the navigation delegate; the policy when it answered at once.
    std::optional<NavigationActionPolicy> decideAction(const NavigationAction& action);
    // What the web view answers when the engine asks whether a navigation's frame matters.
    bool needsTargetFrame(const std::string& url) { return host_.needsTargetFrame(url); }
    std::optional<NavigationResponsePolicy> decideResponse(const NavigationResponse& response);
    // A server's challenge during a load; the answer when the delegate gave it at once.
    std::optional<platform::web::AuthChallengeDisposition> challenge(
        const platform::web::AuthenticationChallenge& challenge);
    static platform::web::AuthenticationChallenge basicChallenge(const std::string& host, int port = 80,
                                                                 const std::string& realm = "test");
    // Every decision asked for, with its answer once given.
    const std::vector<ActionRecord>& actionDecisions() const { return *actions_; }
    const std::vector<ResponseRecord>& responseDecisions() const { return *responses_; }

    // The stages of a main-frame load, with the state a real engine shows.
    void startProvisional(const std::string& url);  // URL, loading, progress 0.1
    void redirect(const std::string& url);
    void failProvisional(const WebError& error);  // not loading, progress 0
    void commit();                                // progress 0.5
    void finish();                                // progress 1, not loading
    void fail(const WebError& error);             // not loading
    void terminateProcess();
    // A failure of the kind a real engine reports for an unreachable server.
    static WebError networkError(const std::string& url, const std::string& description = "Could not connect");

    // The whole road of a main-frame navigation: the action's policy; when
    // allowed, the start, the response's policy (with `status`); when that
    // allows too, commit and finish, else a provisional failure.
    NavigationOutcome navigate(const std::string& url, NavigationType type = NavigationType::LinkActivated,
                               int status = 200);
    // The same for the last load the web view was asked for (type other).
    NavigationOutcome completeLastLoad(int status = 200);

    void setProgress(double progress);
    void setTitle(const std::optional<std::string>& title);
    void setURL(const std::optional<std::string>& url);
    void setLoading(bool loading);
    void setBackForward(bool canGoBack, bool canGoForward);
    // The page scrolled to its top, or away from it.
    void setPageAtTop(bool atTop) { host_.setPageAtTop(atTop); }

    // A page asks for a new window; what the UI delegate gave (null: none).
    std::shared_ptr<WebView> requestNewWindow(const NavigationAction& action, const WindowFeatures& features = {});
    // Script panels; the outcome fills in when the delegate completes.
    std::shared_ptr<const PanelOutcome> alert(const std::string& message);
    std::shared_ptr<const PanelOutcome> confirm(const std::string& message);
    std::shared_ptr<const PanelOutcome> prompt(const std::string& message,
                                               const std::optional<std::string>& defaultText = std::nullopt);
    // window.close() in the page.
    void close();
    // window.webkit.messageHandlers.<name>.postMessage(body) in the page.
    void postScriptMessage(const std::string& name, const Json& body, bool mainFrame = true);

    // WebEngine
    void loadRequest(const URLRequest& request) override;
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override;
    void stopLoading() override { ++stops_; }
    void reload() override { ++reloads_; }
    void goBack() override { ++backs_; }
    void goForward() override { ++forwards_; }
    void evaluateJavaScript(const std::string& script, platform::web::JavaScriptCompletion completion) override;
    void setUserAgent(const std::optional<std::string>& userAgent) override { userAgent_ = userAgent; }
    void setAllowsBackForwardNavigationGestures(bool allows) override { gestures_ = allows; }

private:
    struct Pending {
        std::string script;
        platform::web::JavaScriptCompletion completion;
    };
    void deliver(platform::web::JavaScriptCompletion completion, const ScriptResult& result);
    FrameInfo mainFrame() const;

    platform::web::WebEngineHost& host_;
    std::shared_ptr<WebViewConfiguration> configuration_;
    std::vector<Load> loads_;
    std::vector<std::string> scripts_;
    std::vector<Pending> pending_;
    std::function<ScriptResult(const std::string&)> scriptHandler_;
    bool holdScripts_ = false;
    std::optional<std::string> userAgent_;
    bool gestures_ = false;
    int stops_ = 0, reloads_ = 0, backs_ = 0, forwards_ = 0;
    std::shared_ptr<std::vector<ActionRecord>> actions_ = std::make_shared<std::vector<ActionRecord>>();
    std::shared_ptr<std::vector<ResponseRecord>> responses_ = std::make_shared<std::vector<ResponseRecord>>();
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    TestWebBackend* owner_ = nullptr;
};

// The backend that makes test engines; it also records website data removals.
class TestWebBackend : public platform::web::WebEngineBackend {
public:
    struct Removal {
        std::set<platform::web::WebsiteDataType> types;
        double modifiedSince = 0;
        // How many loads the live engines had been asked for by then.
        std::size_t loadsBefore = 0;
    };

    std::unique_ptr<platform::web::WebEngine> createEngine(
        platform::web::WebEngineHost& host, const std::shared_ptr<WebViewConfiguration>& configuration) override;
    void removeWebsiteData(const std::set<platform::web::WebsiteDataType>& types, double modifiedSince,
                           std::function<void()> completion) override;

    // Engines alive now, oldest first.
    const std::vector<TestWebEngine*>& engines() const { return engines_; }
    const std::vector<Removal>& removals() const { return removals_; }

private:
    friend class TestWebEngine;
    std::vector<TestWebEngine*> engines_;
    std::vector<Removal> removals_;
};

// Installs a fresh TestWebBackend for the life of this object.
class TestWeb {
public:
    TestWeb();
    ~TestWeb();
    TestWeb(const TestWeb&) = delete;
    TestWeb& operator=(const TestWeb&) = delete;

    TestWebBackend& backend() { return *backend_; }
    // The test engine behind a web view (the view must be made while this is installed).
    static TestWebEngine& engineOf(WebView& view);
    // The engine of the web view made last, null when none is alive.
    TestWebEngine* lastEngine() const;
    std::shared_ptr<WebView> makeWebView(const std::shared_ptr<WebViewConfiguration>& configuration = nullptr,
                                         const platform::ui::Rect& frame = {0, 0, 375, 667});

private:
    std::shared_ptr<TestWebBackend> backend_;
    std::shared_ptr<platform::web::WebEngineBackend> previous_;
};

}  // namespace testsupport
