#pragma once
// The WebKitGTK engine behind a platform web view: one WebKitWebView per
// WebView, in the process-wide context of webkit_context.h. The GTK backend
// places widget() at the model view's frame.

#include "platform/web/web_engine.h"
#include "platform/web/web_view.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gtk {

class WebKitEngine : public web::WebEngine, private web::UserContentController::Observer {
public:
    WebKitEngine(web::WebEngineHost& host, const std::shared_ptr<web::WebViewConfiguration>& configuration);
    ~WebKitEngine() override;
    WebKitEngine(const WebKitEngine&) = delete;
    WebKitEngine& operator=(const WebKitEngine&) = delete;

    // The engine of a web view, when it is a WebKit one.
    static WebKitEngine* of(web::WebView& view);

    GtkWidget* widget() const { return GTK_WIDGET(view_); }
    WebKitWebView* webKitView() const { return view_; }

    // WebEngine
    void loadRequest(const web::URLRequest& request) override;
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override;
    void stopLoading() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    void evaluateJavaScript(const std::string& script, web::JavaScriptCompletion completion) override;
    void setUserAgent(const std::optional<std::string>& userAgent) override;
    void setAllowsBackForwardNavigationGestures(bool allows) override;
    void viewSizeChanged() override;

    // The script that makes navigator.userAgent answer `userAgent` in every frame.
    static std::string userAgentScript(const std::string& userAgent);

    // Which frame a navigation targets, as the web process sees it.
    enum class TargetFrame {
        Main,
        Sub,
        // "about:blank" of a frame element without a source: the engine's
        // own first document, which no page asked for.
        FirstDocument,
    };

private:
    friend struct WebKitSignals;

    void userContentDidChange() override;
    void connectSignals();
    void sizeOffScreen();
    void syncUserContent();
    void rememberLoad(const std::string& url);
    // Has the web process submit the page's form for this request again,
    // into the main frame: WebKit gives no way to send a body from here.
    void continueSubmission(const web::URLRequest& request);
    void loadWithGet(const web::URLRequest& request);
    void failRefusedPort(const std::string& url);
    void followedPortLink(const std::string& url);
    bool consumeLoad(const std::string& url);
    void decideNavigation(WebKitPolicyDecision* decision, bool newWindow);
    void decideResponse(WebKitPolicyDecision* decision);
    // Asks the web process which frame a navigation to `url` targets.
    void queryTargetFrame(const std::string& url, std::function<void(TargetFrame)> done);
    web::NavigationAction actionFrom(WebKitNavigationAction* action) const;
    web::FrameInfo mainFrameInfo() const;
    void updateBackForward();

    web::WebEngineHost& host_;
    std::shared_ptr<web::WebViewConfiguration> configuration_;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* contentManager_ = nullptr;
    WebKitSettings* settings_ = nullptr;
    WebKitWebView* relatedView_ = nullptr;  // the opener, for a new window (not owned)
    guint64 pageId_ = 0;
    std::optional<std::string> userAgent_;

    struct MessageHandler;
    std::map<std::string, std::unique_ptr<MessageHandler>> messageHandlers_;

    bool provisional_ = false;           // the main frame has a provisional load
    bool failed_ = false;                // the current load failed (no "finished")
    bool committedOnce_ = false;         // some document has been committed
    std::vector<std::string> ownLoads_;  // URLs this engine was asked to load, not yet seen
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// Installs the WebKitGTK backend for all web views of the process. Set the
// extension folder (WebKitContext::setExtensionDirectory) before.
void installWebKitBackend();

}  // namespace platform::gtk
