#pragma once
// The engine behind a WebView. A WebView is a model object; the engine does
// the loading and running of pages and reports back through the host. The
// application installs the WebKitGTK backend; unit tests install a
// scriptable double. Everything runs on the main thread.

#include "platform/web/web_types.h"
#include "platform/web/web_view_configuration.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace platform::web {

class WebView;

// What an engine reports to its web view. The web view turns these into
// delegate calls (with the platform's defaults when no delegate is set) and
// property notifications.
class WebEngineHost {
public:
    virtual ~WebEngineHost() = default;
    virtual WebView& hostWebView() = 0;

    virtual void decidePolicyForNavigationAction(const NavigationAction& action, ActionDecisionHandler handler) = 0;
    // Whether the decision about a navigation to the URL depends on the frame it targets.
    virtual bool needsTargetFrame(const std::string& url) = 0;
    virtual void decidePolicyForNavigationResponse(const NavigationResponse& response,
                                                   ResponseDecisionHandler handler) = 0;
    virtual void didReceiveAuthenticationChallenge(const AuthenticationChallenge& challenge,
                                                   AuthenticationCompletion completion) = 0;
    virtual void didStartProvisionalNavigation() = 0;
    virtual void didReceiveServerRedirect() = 0;
    virtual void didFailProvisionalNavigation(const WebError& error) = 0;
    virtual void didCommitNavigation() = 0;
    virtual void didFinishNavigation() = 0;
    virtual void didFailNavigation(const WebError& error) = 0;
    virtual void webContentProcessDidTerminate() = 0;

    // A page asks for a new window. Null: no window. A web view that comes
    // back was made on the configuration handed to the UI delegate.
    virtual std::shared_ptr<WebView> createWebView(const NavigationAction& action, const WindowFeatures& features) = 0;
    virtual void runJavaScriptAlertPanel(const std::string& message, const FrameInfo& frame,
                                         std::function<void()> completion) = 0;
    virtual void runJavaScriptConfirmPanel(const std::string& message, const FrameInfo& frame,
                                           std::function<void(bool)> completion) = 0;
    virtual void runJavaScriptTextInputPanel(const std::string& prompt, const std::optional<std::string>& defaultText,
                                             const FrameInfo& frame,
                                             std::function<void(std::optional<std::string>)> completion) = 0;
    virtual void webViewDidClose() = 0;

    virtual void didReceiveScriptMessage(const std::string& name, const Json& body, const FrameInfo& frame) = 0;

    // Observable state.
    virtual void setURL(const std::optional<std::string>& url) = 0;
    virtual void setTitle(const std::optional<std::string>& title) = 0;
    virtual void setEstimatedProgress(double progress) = 0;
    virtual void setLoading(bool loading) = 0;
    virtual void setBackForwardState(bool canGoBack, bool canGoForward) = 0;
    // Whether the page is scrolled to its top (a new page is).
    virtual void setPageAtTop(bool atTop) = 0;
};

class WebEngine {
public:
    virtual ~WebEngine() = default;

    virtual void loadRequest(const URLRequest& request) = 0;
    virtual void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) = 0;
    virtual void stopLoading() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // The completion runs later on the main thread, never inside this call.
    virtual void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) = 0;
    // Absent: the engine's own user agent.
    virtual void setUserAgent(const std::optional<std::string>& userAgent) = 0;
    virtual void setAllowsBackForwardNavigationGestures(bool allows) = 0;
    // The web view's frame changed size (the host's web view tells the new one).
    virtual void viewSizeChanged() {}
};

// Makes the engines of all web views, and reaches the default website data store.
class WebEngineBackend {
public:
    virtual ~WebEngineBackend() = default;
    virtual std::unique_ptr<WebEngine> createEngine(WebEngineHost& host,
                                                    const std::shared_ptr<WebViewConfiguration>& configuration) = 0;
    // Removes data of these types modified at or after `modifiedSince`
    // (seconds since 1970); the completion runs later on the main thread.
    virtual void removeWebsiteData(const std::set<WebsiteDataType>& types, double modifiedSince,
                                   std::function<void()> completion) = 0;

    // The process-wide backend. Without one, web views get an inert engine
    // that loads nothing and answers every script with an error.
    static void install(std::shared_ptr<WebEngineBackend> backend);
    static std::shared_ptr<WebEngineBackend> installed();
};

}  // namespace platform::web
