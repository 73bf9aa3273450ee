#pragma once
// The web-view side of the script-bridge transport: it owns one core, runs
// its scripts in the web view's main frame, becomes the web view's
// navigation delegate to catch the page's two special URLs, and forwards
// every other navigation callback to the delegate it keeps (the page
// controller). It derives from the navigation callbacks without their
// defaults, so that it compiles only when it passes on every one of them.
// One per page web view.

#include "bridge/velomira_base.h"
#include "platform/web/web_view.h"

#include <memory>
#include <optional>
#include <string>

class WKVelomira : public platform::web::NavigationCallbacks,
                   public VelomiraBaseDelegate,
                   public std::enable_shared_from_this<WKVelomira> {
public:
    // A transport that is now the web view's navigation delegate; the web
    // view only refers to it, so keep it (VQWebView::setJsBridge).
    static std::shared_ptr<WKVelomira> bridgeForWebView(const std::shared_ptr<platform::web::WebView>& webView);
    // Use bridgeForWebView.
    WKVelomira();
    ~WKVelomira() override;

    // The delegate that receives every callback the transport does not consume.
    void setWebViewDelegate(std::weak_ptr<platform::web::NavigationCallbacks> delegate);
    std::shared_ptr<platform::web::NavigationCallbacks> webViewDelegate() const { return webViewDelegate_.lock(); }
    // The catch-all handler that receives every page call.
    void setVqHandler(VelomiraCatchAllHandler handler);
    // What an answer too large for the page (or without room on its way)
    // is replaced by (VelomiraBase::setRefusedAnswer).
    void setRefusedAnswer(VelomiraBase::RefusedAnswer refusedAnswer);

    // Calls a page handler; the callback (may be empty) receives the page's
    // "responseData" once.
    void callHandler(const std::string& handlerName, const std::optional<platform::Json>& data,
                     VelomiraResponseCallback responseCallback);
    void callHandler(const std::string& handlerName);
    void callHandler(const std::string& handlerName, const std::optional<platform::Json>& data);
    // A call without a handler name.
    void send(const std::optional<platform::Json>& data);
    void send(const std::optional<platform::Json>& data, VelomiraResponseCallback responseCallback);

    // The page script is present in the current page.
    bool jsBridgeInjected() const { return jsBridgeInjected_; }

    void registerHandler(const std::string& handlerName, VelomiraHandler handler);
    void removeHandler(const std::string& handlerName);
    void disableAlertSafetyTimeout();
    void reset();
    // Fetches the page's queued messages and hands them to the core.
    void flushPageQueue();

    // VelomiraBaseDelegate
    void _evaluateScript(const std::string& script) override;
    void _evaluateScript(const std::string& script, std::function<void()> done) override;

    static void enableLogging();

    // The core (tests read its tables).
    VelomiraBase& base() { return *base_; }
    std::shared_ptr<platform::web::WebView> webView() const { return webView_.lock(); }

    // ---- NavigationCallbacks: forwarded to the kept delegate ----
    bool needsTargetFrame(platform::web::WebView& webView, const std::string& url) override;
    void decidePolicyForNavigationAction(platform::web::WebView& webView, const platform::web::NavigationAction& action,
                                         platform::web::ActionDecisionHandler decisionHandler) override;
    void decidePolicyForNavigationResponse(platform::web::WebView& webView,
                                           const platform::web::NavigationResponse& response,
                                           platform::web::ResponseDecisionHandler decisionHandler) override;
    void didReceiveAuthenticationChallenge(platform::web::WebView& webView,
                                           const platform::web::AuthenticationChallenge& challenge,
                                           platform::web::AuthenticationCompletion completionHandler) override;
    void didStartProvisionalNavigation(platform::web::WebView& webView) override;
    void didReceiveServerRedirectForProvisionalNavigation(platform::web::WebView& webView) override;
    void didFailProvisionalNavigation(platform::web::WebView& webView, const platform::web::WebError& error) override;
    void didCommitNavigation(platform::web::WebView& webView) override;
    void didFinishNavigation(platform::web::WebView& webView) override;
    void didFailNavigation(platform::web::WebView& webView, const platform::web::WebError& error) override;
    void webContentProcessDidTerminate(platform::web::WebView& webView) override;

private:
    void _setupInstance(const std::shared_ptr<platform::web::WebView>& webView);
    bool isOwnWebView(const platform::web::WebView& webView) const;

    std::weak_ptr<platform::web::WebView> webView_;
    std::weak_ptr<platform::web::NavigationCallbacks> webViewDelegate_;
    std::shared_ptr<VelomiraBase> base_;
    bool jsBridgeInjected_ = false;
};
