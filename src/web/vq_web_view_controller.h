#pragma once
// The page controller: one web page with native decoration. Every page of
// the application is one of these on the navigation stack; the root page
// fetches the configuration, hands it to the splash screen and shows the
// home page.

#include "config/vq_model.h"
#include "platform/core/json.h"
#include "platform/core/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/view_controller.h"
#include "platform/web/web_view.h"
#include "web/vq_options.h"
#include "web/vq_tab_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VQWebView;
class VQLongClick;
class VQDoubleClick;
class VQJsBridge;
class VQMoreActions;
class VQSplashView;

namespace platform::ui {
class BarButtonItem;
class GestureRecognizer;
class ImageView;
class NavigationController;
}  // namespace platform::ui

// What the script bridge may change on a page's bar and scroll view.
class VQUIDelegate {
public:
    virtual ~VQUIDelegate() = default;
    virtual void uiNavigation(bool show) = 0;
    virtual void uiShare(bool show) = 0;
    virtual void uiActions(bool show) = 0;
    virtual void uiRefresh(bool on) = 0;
};

class VQWebViewController : public platform::ui::ViewController,
                            public platform::web::NavigationDelegate,
                            public platform::ui::AlertViewDelegate,
                            public VQTabViewDelegate,
                            public VQUIDelegate {
public:
    // Tags of the page's load indicators.
    static constexpr int kProgressBarTag = -99;
    static constexpr int kSpinnerTag = -98;
    // The notification that makes the root page load its home URL again.
    static constexpr const char* kNotifyReloadRoot = "notify_reload_root";
    // Shown when no configuration could be found anywhere.
    static constexpr const char* kNoNetworkMessage = "APP无法联网，请检查网络设置。";
    // A loaded configuration older than this (seconds) shows the splash again.
    static constexpr std::int64_t kSplashFreshness = 21600;

    // ---- creation ----
    // init: a root-type page (baseInit).
    VQWebViewController();
    ~VQWebViewController() override;
    static std::shared_ptr<VQWebViewController> init();
    // Root-type, no referer, no bar buttons, fresh all-unset options.
    void baseInit();
    // A page for `url` (absent: a root-type page). Its web view is made now,
    // on `config` or the shared configuration, and stays absent while no
    // configuration model is loaded.
    static std::shared_ptr<VQWebViewController> initWithUrl(
        const std::optional<std::string>& url, const std::optional<std::string>& referer,
        const std::shared_ptr<platform::web::WebViewConfiguration>& config);
    static std::shared_ptr<VQWebViewController> initWithUrl(const std::optional<std::string>& url,
                                                            const std::optional<std::string>& referer);
    // No referer; the page takes these options (absent: none).
    static std::shared_ptr<VQWebViewController> initWithUrl(const std::optional<std::string>& url,
                                                            const std::shared_ptr<VQOptions>& options);

    // ---- called from outside ----
    std::shared_ptr<VQWebView> webView() const { return web_; }
    // The URL the application was opened with; shown once the views exist.
    void performVqAppData(const std::optional<std::string>& url);
    // The page a URL of the application's scheme opens (its "url" query
    // item); absent for any other URL.
    static std::optional<std::string> vqAppPage(const std::string& url);
    // A push payload: opens its "url" (after asking while the application is active).
    void performPushNotify(const platform::Json& payload);
    // Seconds the application last spent in the background.
    void backgroundTime(std::int64_t seconds);
    // Opens `url`, or with absent the waiting push URL, once a configuration is loaded.
    void showPushNotifyUrl(const std::optional<std::string>& url);
    // VQTabViewDelegate: loads the tapped link in this page.
    void tabItemTapped(const std::string& url) override;
    // Loads the page URL (answer to "notify_reload_root").
    void loadRootUrl();
    bool isPoped() const { return isPoped_; }
    void setIsPoped(bool poped) { isPoped_ = poped; }

    // ---- rotation and status bar ----
    int supportedInterfaceOrientations() const override;
    bool prefersStatusBarHidden() const override;
    int preferredStatusBarStyle() const override;
    int preferredStatusBarUpdateAnimation() const override { return 2; }

    // ---- loading ----
    // A "javascript:" text runs in the page; anything else is loaded with
    // the "x-app" and "Referer" headers. Absent, empty or no web view: nothing.
    void loadUrl(const std::optional<std::string>& url);
    // Reloads the current page, or loads the page URL when there is none.
    void reloadWebView();
    // Attaches the pull-to-refresh header while the scroll view bounces.
    void ensurePullRefresh();

    // ---- page decoration and rules ----
    // Rules, bridge, option defaults and bar; once, from show.
    void page();
    // Merges the given options (absent: none) into the page's and applies them.
    void setOptions(const std::shared_ptr<VQOptions>& options);
    // Shows a title by the page's rules.
    void setTitle(const std::optional<std::string>& title);
    void setTitle(const std::string& title) override { setTitle(std::optional<std::string>(title)); }
    void setTitle(const char* title) { setTitle(std::optional<std::string>(title)); }
    // Chooses the page rules for a URL.
    void initVQPage(const std::optional<std::string>& url);
    // Installs the script bridge once.
    void jsBridge();
    // Style sheet, script and selection rule into a committed document.
    void inject();

    // ---- navigation bar buttons ----
    // Tags of the bar's buttons.
    static constexpr int kTagLeftAction = 101;
    static constexpr int kTagRightAction = 102;
    static constexpr int kTagHome = 103;
    static constexpr int kTagQrScan = 104;
    static constexpr int kTagShare = 105;
    static constexpr int kTagMore = 106;
    // A tapped bar button, or the tap recogniser of an action icon: runs
    // the button's action by its tag.
    void handleTap(platform::ui::BarButtonItem& sender);
    void handleTap(platform::ui::GestureRecognizer& sender);
    // Runs an action: its "javascript:" URL in the page, any other URL as a
    // new page. Absent or without URL: nothing.
    void doActionClick(const std::shared_ptr<VQActionModel>& action);
    // "#RRGGBB" (the first character is skipped whatever it is).
    static platform::ui::Color colorFromHexString(const std::string& text);
    // An image view showing the action's icon, taking taps when `tap` is
    // given; absent for an absent action or one without an icon.
    std::shared_ptr<platform::ui::ImageView> iifShowNavActionButton(
        const std::shared_ptr<VQActionModel>& action, std::function<void(platform::ui::GestureRecognizer&)> tap);
    // Downloads the icon into the view, sized to the bar's height.
    void loadNavActionButtonIcon(const std::optional<std::string>& url,
                                 const std::shared_ptr<platform::ui::ImageView>& imageView, bool useTemplate);
    // The bar under a page that another service pushes on this page's
    // navigation controller without a bar of its own (the shopping pages):
    // shown, white, with dark status-bar text and the platform's blue buttons
    // and black title (the page's own may not show on white); and given back
    // as it was should that page fail to show. Under a shown bar the
    // status-bar style follows the bar's style, so both carry the dark-text style.
    struct SavedBar {
        bool hidden = false;
        std::optional<platform::ui::Color> tint;
        std::optional<platform::ui::Color> buttons, title;
        int barStyle = 0;
        int statusBarStyle = 0;
    };
    // Works without a navigation controller too (the status-bar style alone).
    static SavedBar showWhiteBar(const std::shared_ptr<platform::ui::NavigationController>& nav);
    static void restoreBar(const std::shared_ptr<platform::ui::NavigationController>& nav, const SavedBar& bar);
    // The "more" and share buttons, made by page for every page.
    const std::shared_ptr<platform::ui::BarButtonItem>& btnActions() const { return btnActions_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& btnShare() const { return btnShare_; }
    const std::shared_ptr<VQMoreActions>& moreActions() const { return moreActions_; }

    // VQUIDelegate
    void uiNavigation(bool show) override;
    void uiShare(bool show) override;
    void uiActions(bool show) override;
    void uiRefresh(bool on) override;

    // ---- NavigationDelegate ----
    void decidePolicyForNavigationAction(platform::web::WebView& webView, const platform::web::NavigationAction& action,
                                         platform::web::ActionDecisionHandler decisionHandler) override;
    void decidePolicyForNavigationResponse(platform::web::WebView& webView,
                                           const platform::web::NavigationResponse& response,
                                           platform::web::ResponseDecisionHandler decisionHandler) override;
    // A server asking for credentials gets none: the load goes on without
    // them and the page shows the server's answer (or, with its switch, the
    // error page for that answer).
    void didReceiveAuthenticationChallenge(platform::web::WebView& webView,
                                           const platform::web::AuthenticationChallenge& challenge,
                                           platform::web::AuthenticationCompletion completionHandler) override;
    void didCommitNavigation(platform::web::WebView& webView) override;
    void didStartProvisionalNavigation(platform::web::WebView& webView) override;
    void didReceiveServerRedirectForProvisionalNavigation(platform::web::WebView& webView) override;
    void didFailProvisionalNavigation(platform::web::WebView& webView, const platform::web::WebError& error) override;
    void didFinishNavigation(platform::web::WebView& webView) override;
    void didFailNavigation(platform::web::WebView& webView, const platform::web::WebError& error) override;

    // ---- error page ----
    // Stops the load and writes the error page, whose button loads `url`
    // again in place, into the page's current document.
    void showError(platform::web::WebView& webView, const std::optional<std::string>& url);
    // The script that writes the error page: a format text whose four "%@"
    // are the title, the message, the failing URL and the button's label.
    static const std::string& errorPageTemplate();
    // The error page's script for these texts, each escaped for where it goes.
    static std::string errorPageScript(const std::string& title, const std::string& message, const std::string& url,
                                       const std::string& reload);
    // Writes the error page into `webView`'s current document.
    static void writeErrorPage(platform::web::WebView& webView, const std::optional<std::string>& url);
    // A load of `webView` failed before its page committed: stops it and
    // writes the error page, as a page's own failed load does (a cancelled
    // load, or an error without a description, shows nothing). Other
    // screens' web views show their failures through it.
    static void showLoadFailure(platform::web::WebView& webView, const platform::web::WebError& error);

    // AlertViewDelegate: the push alert's buttons (1 "open").
    void alertView(platform::ui::AlertView& alertView, int clickedButtonAtIndex) override;

    // ---- view life cycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- state, read-only ----
    bool isRoot() const { return isRoot_; }
    bool viewsInited() const { return viewsInited_; }
    const std::optional<std::string>& url() const { return url_; }
    const std::optional<std::string>& urlReferer() const { return urlReferer_; }
    const std::optional<std::string>& urlPush() const { return urlPush_; }
    const std::optional<std::string>& urlVqApp() const { return urlVqApp_; }
    std::int64_t bgTime() const { return bgTime_; }
    const std::shared_ptr<VQOptions>& options() const { return opt_; }
    const std::shared_ptr<VQPageSetting>& pageSetting() const { return pageSetting_; }
    const std::shared_ptr<VQDefaultPageModel>& vqPage() const { return vqPage_; }
    const std::shared_ptr<VQTabView>& tabView() const { return tab_; }
    // The root page's bottom tool bar, or null.
    const std::shared_ptr<VQTabView>& toolBarView() const { return tb_; }
    const std::shared_ptr<VQJsBridge>& bridge() const { return bridge_; }
    const std::shared_ptr<VQLongClick>& longClick() const { return vqLongClick_; }
    const std::shared_ptr<VQDoubleClick>& doubleClick() const { return vqDoubleClick_; }

    // How the process ends when the launch alert is dismissed (status 0).
    // Tests install their own; null restores the real exit.
    using ExitHandler = std::function<void(int status)>;
    static void setExitHandler(ExitHandler handler);

private:
    // The bar's buttons, made by page.
    void pageLeftButtons(const VQModel& model);
    void pageRightButtons(const VQModel& model);
    void iifLoad();
    void loadRoot();
    void launchWith(const std::shared_ptr<VQModel>& model, const std::shared_ptr<VQSplashView>& splash);
    void endWithMessage(const std::string& message, const std::shared_ptr<VQSplashView>& splash);
    void show();
    void initViews();
    void initViewsTopLayout(const std::shared_ptr<platform::ui::View>& view);
    void layoutPage();
    void showVqAppData();
    void observeValueForKeyPath(const std::string& keyPath);
    void updateProgress(double progress);
    void loadRequestAfterCaches(const std::string& url, bool clearCaches);
    // Whether loading or reloading this URL clears the caches first: the
    // root page, bit 6 of "b", and the home URL in the engine's writing too.
    bool clearsCachesBefore(const std::string& url) const;
    void handleTapTag(int tag);
    void showMoreActions();
    std::shared_ptr<VQWebViewController> self();

    std::shared_ptr<VQWebView> web_;
    std::shared_ptr<VQTabView> tab_;
    std::shared_ptr<VQTabView> tb_;
    std::shared_ptr<VQLongClick> vqLongClick_;
    std::shared_ptr<VQDoubleClick> vqDoubleClick_;
    std::shared_ptr<platform::ui::BarButtonItem> btnActions_;
    std::shared_ptr<platform::ui::BarButtonItem> btnShare_;
    bool viewsInited_ = false;
    std::shared_ptr<VQJsBridge> bridge_;
    bool isRoot_ = true;
    std::optional<std::string> urlVqApp_;
    // URLs opened after urlVqApp_ while the pages did not exist yet, in order.
    std::vector<std::string> laterVqApp_;
    std::optional<std::string> url_;
    std::optional<std::string> urlReferer_;
    std::optional<std::string> urlPush_;
    std::shared_ptr<VQDefaultPageModel> vqPage_;
    std::shared_ptr<VQPageSetting> pageSetting_;
    std::shared_ptr<VQMoreActions> moreActions_;
    std::int64_t bgTime_ = 0;
    std::shared_ptr<VQOptions> opt_;
    // The page made `opt_` itself (its URL carried no display option).
    bool ownOptions_ = false;
    // Before iOS 9 the top of the page is pinned to the view's top plus
    // this constant (20 under a shown status bar without navigation bar).
    mutable std::optional<double> topConstraintIos8_;
    bool isPoped_ = false;

    // Layout: which view's top is pinned, where the tab bar sits, heights.
    std::weak_ptr<platform::ui::View> topPinned_;
    mutable std::weak_ptr<platform::ui::View> pageView_;
    bool tabOnTop_ = false;
    double tabHeight_ = 0;
    double tbHeight_ = 0;

    platform::web::WebView::ObserverToken progressObserver_ = 0;
    platform::web::WebView::ObserverToken titleObserver_ = 0;
    std::optional<platform::NotificationCenter::Token> reloadRootToken_;
};
