#pragma once
// The web view of every page: the configuration all pages share (with the
// shell's user scripts), the page's script panels as native alerts, the
// policy for pages that ask for a new window, the floating menu button, the
// page's large images for the image viewer, and calls of named page
// handlers through the script bridge.

#include "platform/core/json.h"
#include "platform/web/web_view.h"
#include "web/zf_robot_floating_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class VQWebViewController;
class WKVelomira;
class VQPhotoView;
class VQModel;

class VQWebView : public platform::web::WebView, public platform::web::UIDelegate, public ZFRobotFloatingViewDelegate {
public:
    // Tag of the floating button among the web view's subviews.
    static constexpr int kFloatViewTag = 11234;

    using HandlerCallback = std::function<void(bool ok, std::optional<platform::Json> data)>;

    // Absent while no configuration model is loaded. Without a configuration
    // the shared one is used; a configuration given by the engine for a new
    // window is used as it is.
    static std::shared_ptr<VQWebView> initWithViewController(
        const std::shared_ptr<VQWebViewController>& viewController);
    static std::shared_ptr<VQWebView> initWithViewController(
        const std::shared_ptr<VQWebViewController>& viewController,
        const std::shared_ptr<platform::web::WebViewConfiguration>& config);

    // Built once, on the first call, from the configuration model of that
    // moment; kept for the life of the process.
    static std::shared_ptr<platform::web::WebViewConfiguration> sharedWKWebViewConfiguration();
    static std::shared_ptr<platform::web::ProcessPool> sharedProcessPool();
    // Forgets the shared configuration (tests start each case afresh).
    static void resetSharedConfigurationForTesting();

    // The page controller that owns this web view (non-owning).
    std::shared_ptr<VQWebViewController> viewController() const { return viewController_.lock(); }

    // The script-bridge transport, absent until the bridge is installed.
    const std::shared_ptr<WKVelomira>& jsBridge() const { return jsBridge_; }
    void setJsBridge(std::shared_ptr<WKVelomira> bridge) { jsBridge_ = std::move(bridge); }

    // Adds the floating button once (tag kFloatViewTag).
    void showFloatView();
    // ZFRobotFloatingViewDelegate: asks the page's "onMenuAction" handler;
    // the page's action sheet opens when the page does not handle it.
    void didTapOnFloatingView(ZFRobotFloatingView& view) override;

    // Collects the page's large images for the image viewer.
    void showImages();
    // The script that collects them: the title, a blank and the location as
    // "share_text", and the address of every image at least that large.
    static std::string imageCollectionScript(std::int32_t minWidth, std::int32_t minHeight);
    // The image viewer, made by the first showImages that has images.
    const std::shared_ptr<VQPhotoView>& viewer() const { return viewer_; }

    // Calls a page handler through the bridge. The callback (may be empty)
    // always gets an answer: ok false, data absent, without a working bridge.
    void callJsHandler(const std::string& name, const std::optional<platform::Json>& appData, HandlerCallback callback);

    // Registers for badge notifications and sets the application's badge.
    void setApplicationIconBadgeNumber(int number);

    // ---- UIDelegate ----
    std::shared_ptr<platform::web::WebView> createWebView(
        platform::web::WebView& webView, const std::shared_ptr<platform::web::WebViewConfiguration>& configuration,
        const platform::web::NavigationAction& action, const platform::web::WindowFeatures& features) override;
    void runJavaScriptAlertPanel(platform::web::WebView& webView, const std::string& message,
                                 const platform::web::FrameInfo& frame,
                                 std::function<void()> completionHandler) override;
    void runJavaScriptConfirmPanel(platform::web::WebView& webView, const std::string& message,
                                   const platform::web::FrameInfo& frame,
                                   std::function<void(bool)> completionHandler) override;
    void runJavaScriptTextInputPanel(platform::web::WebView& webView, const std::string& prompt,
                                     const std::optional<std::string>& defaultText,
                                     const platform::web::FrameInfo& frame,
                                     std::function<void(std::optional<std::string>)> completionHandler) override;
    void webViewDidClose(platform::web::WebView& webView) override;

    // Made through initWithViewController.
    explicit VQWebView(const std::shared_ptr<platform::web::WebViewConfiguration>& configuration);
    ~VQWebView() override;

protected:
    void layoutSubviews() override;

private:
    // Places the floating button by the configuration's position switches.
    void layoutFloatView();
    static platform::ui::Rect floatViewFrame(const std::shared_ptr<VQModel>& model, platform::ui::Size in);

    std::weak_ptr<VQWebViewController> viewController_;
    std::shared_ptr<WKVelomira> jsBridge_;
    std::shared_ptr<VQPhotoView> viewer_;
    // The size the floating button was last placed for.
    std::optional<platform::ui::Size> floatLaidOutFor_;
};
