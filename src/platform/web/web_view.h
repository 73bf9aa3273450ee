#pragma once
// A web view of the view model: shows one page through its engine, asks its
// navigation delegate about every navigation and its UI delegate about new
// windows and script panels, and tells observers when its URL, title,
// progress, loading state or history change. Main thread only.

#include "platform/ui/view.h"
#include "platform/web/web_engine.h"
#include "platform/web/web_types.h"
#include "platform/web/web_view_configuration.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace platform::ui {
class ScrollView;
}

namespace platform::web {

class WebView;

// Every navigation callback, without defaults. A class that must pass each
// one on (the bridge's transport) derives from this directly, so that a
// callback added here does not compile until it handles it too.
class NavigationCallbacks {
public:
    virtual ~NavigationCallbacks() = default;
    virtual void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                                 ActionDecisionHandler decisionHandler) = 0;
    // False when the delegate decides a navigation to this URL without
    // looking at the frame it targets: the engine may then skip working the
    // frame out (a round trip to the web process), and the action's target
    // frame says the main frame.
    virtual bool needsTargetFrame(WebView& webView, const std::string& url) = 0;
    virtual void decidePolicyForNavigationResponse(WebView& webView, const NavigationResponse& response,
                                                   ResponseDecisionHandler decisionHandler) = 0;
    // A server asks for credentials during a load; the completion must be
    // called once (a dropped one counts as default handling).
    virtual void didReceiveAuthenticationChallenge(WebView& webView, const AuthenticationChallenge& challenge,
                                                   AuthenticationCompletion completionHandler) = 0;
    virtual void didStartProvisionalNavigation(WebView& webView) = 0;
    virtual void didReceiveServerRedirectForProvisionalNavigation(WebView& webView) = 0;
    virtual void didFailProvisionalNavigation(WebView& webView, const WebError& error) = 0;
    virtual void didCommitNavigation(WebView& webView) = 0;
    virtual void didFinishNavigation(WebView& webView) = 0;
    virtual void didFailNavigation(WebView& webView, const WebError& error) = 0;
    virtual void webContentProcessDidTerminate(WebView& webView) = 0;
};

// Every callback has the platform's default; a delegate overrides what it needs.
class NavigationDelegate : public NavigationCallbacks {
public:
    void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                         ActionDecisionHandler decisionHandler) override;
    bool needsTargetFrame(WebView& /*webView*/, const std::string& /*url*/) override { return true; }
    void decidePolicyForNavigationResponse(WebView& webView, const NavigationResponse& response,
                                           ResponseDecisionHandler decisionHandler) override;
    void didReceiveAuthenticationChallenge(WebView& webView, const AuthenticationChallenge& challenge,
                                           AuthenticationCompletion completionHandler) override;
    void didStartProvisionalNavigation(WebView& /*webView*/) override {}
    void didReceiveServerRedirectForProvisionalNavigation(WebView& /*webView*/) override {}
    void didFailProvisionalNavigation(WebView& /*webView*/, const WebError& /*error*/) override {}
    void didCommitNavigation(WebView& /*webView*/) override {}
    void didFinishNavigation(WebView& /*webView*/) override {}
    void didFailNavigation(WebView& /*webView*/, const WebError& /*error*/) override {}
    void webContentProcessDidTerminate(WebView& /*webView*/) override {}
};

class UIDelegate {
public:
    virtual ~UIDelegate() = default;
    // A page asks for a new window (window.open, a link with a blank
    // target). Return a web view made with `configuration`, or null for no
    // window. The engine loads the new window's page into it.
    virtual std::shared_ptr<WebView> createWebView(WebView& webView,
                                                   const std::shared_ptr<WebViewConfiguration>& configuration,
                                                   const NavigationAction& action, const WindowFeatures& features);
    // Each completion must be called once; one that is dropped uncalled
    // answers as a web view without a UI delegate does (ok, false, absent).
    virtual void runJavaScriptAlertPanel(WebView& webView, const std::string& message, const FrameInfo& frame,
                                         std::function<void()> completionHandler);
    virtual void runJavaScriptConfirmPanel(WebView& webView, const std::string& message, const FrameInfo& frame,
                                           std::function<void(bool)> completionHandler);
    virtual void runJavaScriptTextInputPanel(WebView& webView, const std::string& prompt,
                                             const std::optional<std::string>& defaultText, const FrameInfo& frame,
                                             std::function<void(std::optional<std::string>)> completionHandler);
    virtual void webViewDidClose(WebView& webView) {}
};

class WebView : public ui::View, private WebEngineHost {
public:
    // Observable properties.
    enum class Property { URL, Title, EstimatedProgress, Loading, CanGoBack, CanGoForward };
    using ObserverToken = std::uint64_t;
    using PropertyObserver = std::function<void(WebView&, Property)>;

    // The configuration is copied; null gives a default one. Hold web views
    // in std::shared_ptr (std::make_shared), as every view.
    explicit WebView(const ui::Rect& frame, const std::shared_ptr<WebViewConfiguration>& configuration = nullptr);
    ~WebView() override;

    std::string kind() const override { return "WebView"; }
    const std::shared_ptr<WebViewConfiguration>& configuration() const { return configuration_; }

    // ---- loading ----
    void loadRequest(const URLRequest& request);
    // Base URL absent: the document has no base (it shows as "about:blank").
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();

    // ---- state ----
    // The URL of the current (or provisionally loading) page, absent before any.
    const std::optional<std::string>& url() const { return url_; }
    const std::optional<std::string>& title() const { return title_; }
    double estimatedProgress() const { return progress_; }
    bool isLoading() const { return loading_; }
    bool canGoBack() const { return canGoBack_; }
    bool canGoForward() const { return canGoForward_; }

    // Observers run synchronously after the property changed.
    ObserverToken addObserver(Property property, PropertyObserver observer);
    void removeObserver(ObserverToken token);

    // ---- script ----
    // The completion (may be empty) runs later on the main thread.
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion = nullptr);

    // ---- appearance ----
    // The scroll view that holds the page: bounces, content offset, a
    // pull-to-refresh header. It is this view's first subview, as large as it.
    // The page itself scrolls in the engine; a drag or wheel that pulls
    // down a page at its top goes to this scroll view instead (when it
    // bounces vertically), as does the rest of a pull.
    const std::shared_ptr<ui::ScrollView>& scrollView();
    // Whether the page is scrolled to its top, as the engine reports it.
    bool isPageAtTop() const { return pageAtTop_; }
    bool allowsBackForwardNavigationGestures() const { return backForwardGestures_; }
    void setAllowsBackForwardNavigationGestures(bool allows);

    // ---- user agent ----
    const std::optional<std::string>& customUserAgent() const { return customUserAgent_; }
    // Absent or empty: back to the default. Control characters are dropped
    // (they would break the request header).
    void setCustomUserAgent(const std::optional<std::string>& userAgent);
    // What pages and servers see: the custom user agent, else the default
    // "UserAgent" registered in the user defaults when this view was made,
    // else absent (the engine's own).
    std::optional<std::string> effectiveUserAgent() const;

    // ---- delegates (not owned) ----
    std::shared_ptr<NavigationCallbacks> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setNavigationDelegate(std::weak_ptr<NavigationCallbacks> delegate) {
        navigationDelegate_ = std::move(delegate);
    }
    std::shared_ptr<UIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUIDelegate(std::weak_ptr<UIDelegate> delegate) { uiDelegate_ = std::move(delegate); }

    // The engine behind this view (the GTK backend reaches its widget here).
    WebEngine& engine() { return *engine_; }

    // A point on the scroll view itself belongs to the page: the engine
    // takes it.
    std::shared_ptr<ui::View> hitTest(ui::Point p) override;
    // A touch on the page reaches the scroll view's drag too.
    std::vector<std::shared_ptr<ui::GestureRecognizer>> gestureRecognizersForTouch(const ui::View& hit) const override;
    ui::WheelResult scrollWheel(ui::Point delta, double time) override;

protected:
    void layoutSubviews() override;
    void frameSizeChanged() override;
    void didMoveToSuperview() override;

private:
    // WebEngineHost
    WebView& hostWebView() override { return *this; }
    void decidePolicyForNavigationAction(const NavigationAction& action, ActionDecisionHandler handler) override;
    bool needsTargetFrame(const std::string& url) override;
    void decidePolicyForNavigationResponse(const NavigationResponse& response,
                                           ResponseDecisionHandler handler) override;
    void didReceiveAuthenticationChallenge(const AuthenticationChallenge& challenge,
                                           AuthenticationCompletion completion) override;
    void didStartProvisionalNavigation() override;
    void didReceiveServerRedirect() override;
    void didFailProvisionalNavigation(const WebError& error) override;
    void didCommitNavigation() override;
    void didFinishNavigation() override;
    void didFailNavigation(const WebError& error) override;
    void webContentProcessDidTerminate() override;
    std::shared_ptr<WebView> createWebView(const NavigationAction& action, const WindowFeatures& features) override;
    void runJavaScriptAlertPanel(const std::string& message, const FrameInfo& frame,
                                 std::function<void()> completion) override;
    void runJavaScriptConfirmPanel(const std::string& message, const FrameInfo& frame,
                                   std::function<void(bool)> completion) override;
    void runJavaScriptTextInputPanel(const std::string& prompt, const std::optional<std::string>& defaultText,
                                     const FrameInfo& frame,
                                     std::function<void(std::optional<std::string>)> completion) override;
    void webViewDidClose() override;
    void didReceiveScriptMessage(const std::string& name, const Json& body, const FrameInfo& frame) override;
    void setURL(const std::optional<std::string>& url) override;
    void setTitle(const std::optional<std::string>& title) override;
    void setEstimatedProgress(double progress) override;
    void setLoading(bool loading) override;
    void setBackForwardState(bool canGoBack, bool canGoForward) override;
    void setPageAtTop(bool atTop) override { pageAtTop_ = atTop; }
    // Whether a drag that moved `translation` so far is a pull for the scroll view.
    bool pullReachesScrollView(ui::Point translation) const;

    void notify(Property property);
    void attachScrollView();
    // Keeps this view alive while a delegate runs (it may drop the last owner).
    std::shared_ptr<ui::View> keepAlive();

    std::shared_ptr<WebViewConfiguration> configuration_;
    std::unique_ptr<WebEngine> engine_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::weak_ptr<NavigationCallbacks> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    std::optional<std::string> url_;
    std::optional<std::string> title_;
    double progress_ = 0;
    bool loading_ = false;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
    bool backForwardGestures_ = false;
    bool pageAtTop_ = true;
    std::optional<std::string> customUserAgent_;
    std::optional<std::string> registeredUserAgent_;
    struct ObserverEntry {
        Property property;
        std::shared_ptr<PropertyObserver> observer;
    };
    std::map<ObserverToken, ObserverEntry> observers_;
    ObserverToken nextToken_ = 1;
};

// The default website data store of all web views.
class WebsiteDataStore {
public:
    static WebsiteDataStore& defaultDataStore();
    static std::set<WebsiteDataType> allWebsiteDataTypes();
    // Removes data of these types modified at or after `modifiedSince`
    // (seconds since 1970; 0 or less: all of it). The completion (may be
    // empty) runs later on the main thread.
    void removeDataOfTypes(const std::set<WebsiteDataType>& types, double modifiedSince,
                           std::function<void()> completion = nullptr);
};

}  // namespace platform::web
