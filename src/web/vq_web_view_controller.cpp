/*
 * Runs one web page of the application inside a native navigation stack: it builds the page view,
 * the web view and the root page's tab and tool bars, lays them out, loads URLs with the app's
 * headers, and mirrors the web view's title and load progress in native indicators. A root-type
 * page first fetches the configuration model through Net, with a splash when no fresh one is
 * cached, then shows the home URL and any push or scheme URL that waited for it; other pages load
 * their own URL at once. The configuration model from Net::getVQ and the page's VQOptions are read
 * by loading, layout, rotation and status-bar code, options before the model. Callbacks capture
 * weak references, so a controller freed before a fetch, cache clear or notification returns is
 * skipped.
 */
#include "web/vq_web_view_controller.h"

#include "config/net.h"
#include "config/vq_cache.h"
#include "config/vq_config.h"
#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/core/localized.h"
#include "platform/core/run_loop.h"
#include "platform/core/text.h"
#include "platform/core/user_defaults.h"
#include "platform/core/vq_url.h"
#include "platform/device/device.h"
#include "platform/ui/application.h"
#include "platform/ui/indicators.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "platform/web/content_processes.h"
#include "ui/ui_helper.h"
#include "ui/vq_double_click.h"
#include "ui/vq_long_click.h"
#include "ui/vq_spin.h"
#include "ui/vq_splash_view.h"
#include "web/vq_web_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

using platform::Json;
using platform::ui::Application;
using platform::ui::ApplicationState;
using platform::ui::BarButtonItem;
using platform::ui::BarButtonStyle;
using platform::ui::Color;
using platform::ui::NavigationController;
using platform::ui::Rect;
using platform::ui::View;
using platform::web::NavigationActionPolicy;
using platform::web::NavigationResponsePolicy;
using platform::web::URLRequest;
using platform::web::WebView;

namespace {

using platform::localized;

using platform::nonEmpty;

// Process-wide exit hook, a function-local static so it exists before any controller does; it is
// empty until setExitHandler installs one, and then endProcess falls through to std::exit.
VQWebViewController::ExitHandler& exitHandler() {
    static VQWebViewController::ExitHandler handler;
    return handler;
}

// With a handler installed, std::exit is never reached from here; the handler alone decides what
// ending means.
void endProcess(int status) {
    if (auto& handler = exitHandler()) {
        handler(status);
        return;
    }
    std::exit(status);
}

// The page controller's view: lays out the web view and the bars whenever
// it is laid out.
class PageView : public View {
public:
    using View::View;
    // loadView sets this to a callback holding a weak reference, so the view never keeps its
    // controller alive.
    std::function<void()> onLayout;
    void layoutSubviews() override {
        if (onLayout) onLayout();
    }
};

// The first direct subview with this tag.
std::shared_ptr<View> subviewWithTag(const std::shared_ptr<View>& view, int tag) {
    // Only direct children are searched, so an indicator must be added straight to its host for
    // later lookups to find it; a null view yields null.
    if (!view) return nullptr;
    for (const auto& sub : view->subviews())
        if (sub->tag() == tag) return sub;
    return nullptr;
}

}  // namespace

// ---- creation ----

VQWebViewController::VQWebViewController() { baseInit(); }

// Observers are removed only while the web view still exists; a token of 0 means initViews never
// registered one.
VQWebViewController::~VQWebViewController() {
    if (web_) {
        if (progressObserver_) web_->removeObserver(progressObserver_);
        if (titleObserver_) web_->removeObserver(titleObserver_);
    }
    if (reloadRootToken_) platform::NotificationCenter::defaultCenter().removeObserver(*reloadRootToken_);
}

// Created through make_shared, so self() and its shared_from_this work on the result.
std::shared_ptr<VQWebViewController> VQWebViewController::init() { return std::make_shared<VQWebViewController>(); }

// Gives a plain init a non-null, empty options record; ownOptions_ stays false, so
// prefersStatusBarHidden treats this record as real options even while it holds no values.
void VQWebViewController::baseInit() {
    isRoot_ = true;
    urlVqApp_.reset();
    urlReferer_.reset();
    btnShare_.reset();
    btnActions_.reset();
    opt_ = std::make_shared<VQOptions>();
    ownOptions_ = false;
}

std::shared_ptr<VQWebViewController> VQWebViewController::initWithUrl(
    const std::optional<std::string>& url, const std::optional<std::string>& referer,
    const std::shared_ptr<platform::web::WebViewConfiguration>& config) {
    auto controller = init();
    controller->url_ = url;
    controller->urlReferer_ = referer;
    // Clears the options baseInit made, so show() reads them from the URL unless an overload sets
    // them afterwards.
    controller->opt_.reset();
    controller->isRoot_ = !url.has_value();
    // The web view is made now, before initViews, which reuses it instead of making another.
    controller->web_ = VQWebView::initWithViewController(controller, config);
    return controller;
}

std::shared_ptr<VQWebViewController> VQWebViewController::initWithUrl(const std::optional<std::string>& url,
                                                                      const std::optional<std::string>& referer) {
    return initWithUrl(url, referer, nullptr);
}

// Null options leave opt_ null, so show() then reads them from the URL as for the other overloads.
std::shared_ptr<VQWebViewController> VQWebViewController::initWithUrl(const std::optional<std::string>& url,
                                                                      const std::shared_ptr<VQOptions>& options) {
    auto controller = initWithUrl(url, std::optional<std::string>(), nullptr);
    controller->opt_ = options;
    return controller;
}

// Valid only once a shared_ptr owns the controller, as init and initWithUrl ensure; inside a
// constructor shared_from_this would throw std::bad_weak_ptr.
std::shared_ptr<VQWebViewController> VQWebViewController::self() {
    return std::static_pointer_cast<VQWebViewController>(shared_from_this());
}

void VQWebViewController::setExitHandler(ExitHandler handler) { exitHandler() = std::move(handler); }

// ---- view life cycle ----

void VQWebViewController::loadView() {
    // Sized to the full screen at first; every later layout pass calls layoutPage, which places
    // the bars and web view within the actual bounds.
    auto view =
        std::make_shared<PageView>(Rect{0, 0, platform::Device::screenWidth(), platform::Device::screenHeight()});
    std::weak_ptr<VQWebViewController> weak = self();
    view->onLayout = [weak] {
        if (auto s = weak.lock()) s->layoutPage();
    };
    pageView_ = view;
    setView(view);
    // Reset so initViews builds the subviews into this new root view.
    viewsInited_ = false;
}

void VQWebViewController::viewDidLoad() {
    // Pages pushed above show this word on their back button.
    navigationItem()->setBackBarButtonItem(BarButtonItem::withTitle(localized("back"), BarButtonStyle::Plain, nullptr));
    iifLoad();
}

void VQWebViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The navigation bar and the status bar are shared: take this page's again.
    setOptions(nullptr);
    // Lays out at once, because setOptions may have shown or hidden the navigation bar and changed
    // the safe-area top.
    layoutPage();
    // The page and its bars are the most recently shown now; one whose
    // content process was ended while it was covered loads again.
    for (platform::web::WebView* view :
         {static_cast<platform::web::WebView*>(web_.get()), static_cast<platform::web::WebView*>(tab_.get()),
          static_cast<platform::web::WebView*>(tb_.get())})
        if (view) platform::web::ContentProcesses::willShow(*view);
}

void VQWebViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Zeroes a progress bar left on the shared navigation bar, so the page shown next does not
    // start with this page's value.
    if (auto nav = navigationController()) {
        if (auto bar = std::dynamic_pointer_cast<platform::ui::ProgressBar>(
                subviewWithTag(nav->navigationBar(), kProgressBarTag)))
            bar->setProgress(0, false);
    }
}

void VQWebViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // A popped page loads an empty document; updateProgress ignores the progress that load
    // reports.
    if (isPoped_ && web_) web_->loadHTMLString("", std::nullopt);
}

// ---- launch ----

void VQWebViewController::iifLoad() {
    // A root-type page fetches the configuration first; any other page shows directly.
    if (isRoot_)
        loadRoot();
    else
        show();
}

void VQWebViewController::loadRoot() {
    auto model = Net::getVQ();
    auto now = static_cast<std::int64_t>(platform::RunLoop::main().wallTime());
    // A cached usable model needs no fetch here.
    if (model && model->isOk) {
        if (bgTime_ > 60) bgTime_ = 0;
        return;
    }
    std::shared_ptr<VQSplashView> splash;
    // The splash shows when no model is cached or the cached one's t_ is more than
    // kSplashFreshness seconds old; a fresh but unusable model is fetched again without one.
    if (!model || now - model->t_ > kSplashFreshness) splash = VQSplashView::show();
    std::weak_ptr<VQWebViewController> weak = self();
    // Net::vq answers asynchronously; a controller freed meanwhile is skipped.
    Net::vq([weak, splash](std::shared_ptr<VQModel> m) {
        if (auto s = weak.lock()) s->launchWith(m, splash);
    });
}

// The alert's dismissal ends the process with status 0 through endProcess.
void VQWebViewController::endWithMessage(const std::string& message, const std::shared_ptr<VQSplashView>& splash) {
    if (splash) splash->hide(false, false);
    UiHelper::alertWithTitle(localized("message"), message, [] { endProcess(0); });
}

void VQWebViewController::launchWith(const std::shared_ptr<VQModel>& model,
                                     const std::shared_ptr<VQSplashView>& splash) {
    // A null model means no configuration was found anywhere, and the launch ends there.
    if (!model) {
        endWithMessage(kNoNetworkMessage, splash);
        return;
    }
    // Locks the interface to one orientation when the mask is not All: 1 for a portrait-only mask,
    // 3 for any other restricted one.
    int mask = supportedInterfaceOrientations();
    if (mask != platform::ui::orientation_mask::All)
        UiHelper::interfaceOrientation(mask == platform::ui::orientation_mask::Portrait ? 1 : 3);
    if (!model->isOk) {
        endWithMessage(model->msg.value_or(""), splash);
        return;
    }
    if (splash) splash->perform(model);

    auto& defaults = platform::UserDefaults::standard();
    // The user-defaults flag lets only the first launch whose model carries an alert show it.
    if (nonEmpty(model->alert) && !defaults.boolean("__alert")) {
        defaults.set("__alert", true);
        UiHelper::alertWithTitle(localized("alert"), model->alert);
    }
    model->ensure();
    url_ = model->url;
    if (model->inB(SwitchB::kKeepAwake)) Application::shared().setIdleTimerDisabled(true);

    // Order matters: show builds the views and sets viewsInited_, so showVqAppData can then open
    // the scheme URLs queued while they were missing.
    show();
    showPushNotifyUrl(std::nullopt);
    showVqAppData();

    // Registered once, however often the launch runs; the destructor removes it.
    if (!reloadRootToken_) {
        std::weak_ptr<VQWebViewController> weak = self();
        reloadRootToken_ =
            platform::NotificationCenter::defaultCenter().addObserver(kNotifyReloadRoot, [weak](const Json&) {
                if (auto s = weak.lock()) s->loadRootUrl();
            });
    }
}

void VQWebViewController::show() {
    // initViews must run first, since page and loadUrl need web_; without a model it builds
    // nothing and loadUrl then does nothing.
    initViews();
    if (!pageSetting_) pageSetting_ = VQPageSetting::fromUrl(url_);
    if (!opt_) {
        opt_ = VQOptions::fromUrl(url_);
        // A page whose URL carries no display option still gets a record,
        // so that the configuration's defaults for the bar and
        // pull-to-refresh, and options the page sets later, have a place.
        if (!opt_) {
            opt_ = std::make_shared<VQOptions>();
            ownOptions_ = true;
        }
    }
    page();
    loadUrl(url_);
    // The tab bar gets the model's tab content again, here for every page shown with a tab bar.
    if (tab_)
        if (auto model = Net::getVQ()) tab_->setContent(model->tab);
}

// ---- views ----

void VQWebViewController::initViews() {
    // Nothing is built until a configuration model exists, and only once per root view.
    auto model = Net::getVQ();
    if (!model || viewsInited_) return;
    auto root = view();
    if (nonEmpty(model->csb)) root->setBackgroundColor(colorFromHexString(*model->csb));
    if (!web_) web_ = VQWebView::initWithViewController(self());
    if (!web_) return;
    vqLongClick_ = VQLongClick::prepare(web_, model);
    vqDoubleClick_ = VQDoubleClick::prepare(web_);
    root->addSubview(web_);

    double inset = 0;
    // The floored bottom safe-area inset, from iOS 11 on, is added only to the bottommost bar.
    if (platform::Device::systemMajorVersion() >= 11) inset = std::floor(root->safeAreaInsets().bottom);

    tb_.reset();
    tab_.reset();
    std::shared_ptr<View> top = web_;
    if (isRoot_) {
        std::weak_ptr<VQTabViewDelegate> delegate = std::static_pointer_cast<VQTabViewDelegate>(self());
        if (model->inC(SwitchC::kToolBar) && nonEmpty(model->tb)) {
            tb_ = VQTabView::init();
            tb_->setTabViewDelegate(delegate);
            tbHeight_ = 36 + inset;
            root->addSubview(tb_);
            tb_->setContent(model->tb);
        }
        if (nonEmpty(model->tab)) {
            // A tabh below 1 means unset and gives 49. With the tab at the bottom, no tool bar and
            // an inset of 34 the tab is 83 high; with a tool bar the tool bar takes the inset and
            // the tab stays 49.
            double h = model->tabh < 1 ? 49 : model->tabh;
            tab_ = VQTabView::init();
            tab_->setTabViewDelegate(delegate);
            tabOnTop_ = model->inB(SwitchB::kTabBarOnTop);
            tabHeight_ = h + (!tabOnTop_ && !tb_ ? inset : 0);
            root->addSubview(tab_);
            if (tabOnTop_) top = tab_;
        }
    }
    initViewsTopLayout(top);

    web_->setNavigationDelegate(std::static_pointer_cast<platform::web::NavigationDelegate>(self()));
    std::weak_ptr<VQWebViewController> weak = self();
    // One closure serves both properties, mapping each to the key name observeValueForKeyPath
    // compares.
    auto observer = [weak](WebView&, WebView::Property property) {
        auto s = weak.lock();
        if (!s) return;
        s->observeValueForKeyPath(property == WebView::Property::Title ? "title" : "estimatedProgress");
    };
    progressObserver_ = web_->addObserver(WebView::Property::EstimatedProgress, observer);
    titleObserver_ = web_->addObserver(WebView::Property::Title, observer);
    viewsInited_ = true;
    layoutPage();
}

void VQWebViewController::initViewsTopLayout(const std::shared_ptr<View>& view) {
    topPinned_ = view;
    // Before iOS 9 topConstraintIos8_ becomes engaged at 0; the status-bar update then lets
    // prefersStatusBarHidden set it to 20 or 0.
    if (platform::Device::systemMajorVersion() < 9) {
        topConstraintIos8_ = 0;
        setNeedsStatusBarAppearanceUpdate();
    }
}

void VQWebViewController::layoutPage() {
    // Skips until the view is loaded and holds the web view, since layout passes can come before
    // initViews ran.
    if (!isViewLoaded() || !web_ || web_->superview() != view()) return;
    auto root = view();
    Rect b = root->bounds();
    double top =
        platform::Device::systemMajorVersion() >= 9 ? root->safeAreaInsets().top : topConstraintIos8_.value_or(0);
    double bottom = b.height;
    // Stacks from the bottom: tool bar at the very bottom, a bottom tab bar above it, and the web
    // view fills the rest. With height 800, top 44, tbHeight_ 70 and a bottom tab of 49, the web
    // view gets y 44 and height 637.
    if (tb_) {
        tb_->setFrame({0, b.height - tbHeight_, b.width, tbHeight_});
        bottom -= tbHeight_;
    }
    double webTop = top, webBottom = bottom;
    if (tab_) {
        if (tabOnTop_) {
            tab_->setFrame({0, top, b.width, tabHeight_});
            webTop = top + tabHeight_;
        } else {
            tab_->setFrame({0, bottom - tabHeight_, b.width, tabHeight_});
            webBottom = bottom - tabHeight_;
        }
    }
    // The height is clamped at 0 when the bars take more than the view's height.
    web_->setFrame({0, webTop, b.width, std::max(0.0, webBottom - webTop)});
}

// ---- loading ----

void VQWebViewController::loadUrl(const std::optional<std::string>& url) {
    if (!nonEmpty(url) || !web_) return;
    // A script URL runs in the current page instead of replacing it.
    if (VQTools::isJsUrl(url)) {
        web_->evaluateJavaScript(*url);
        return;
    }
    URLRequest request(*url);
    request.setHeader("x-app", VQConfig::installId());
    if (nonEmpty(urlReferer_)) request.setHeader("Referer", *urlReferer_);
    // Clearing is asynchronous; a copy of the request loads only after it finishes, and only if
    // the controller and web view still exist.
    if (clearsCachesBefore(*url)) {
        std::weak_ptr<VQWebViewController> weak = self();
        VQCache::clear([weak, request] {
            if (auto s = weak.lock(); s && s->web_) s->web_->loadRequest(request);
        });
        return;
    }
    web_->loadRequest(request);
}

bool VQWebViewController::clearsCachesBefore(const std::string& url) const {
    auto model = Net::getVQ();
    // One comparison for loads and reloads: the engine's writing of the home
    // URL (scheme and host case, default port, empty path) counts as it.
    return isRoot_ && model && model->inB(SwitchB::kClearCachesOnHome) && model->url &&
           VQUrl::sameUrl(url, *model->url, VQUrl::Fragment::Compare);
}

void VQWebViewController::reloadWebView() {
    // A current URL of five characters or fewer counts as no page, and the page URL is loaded
    // afresh instead.
    auto current = web_ ? web_->url() : std::nullopt;
    if (current && current->size() > 5) {
        if (clearsCachesBefore(*current)) {
            std::weak_ptr<VQWebViewController> weak = self();
            VQCache::clear([weak] {
                if (auto s = weak.lock(); s && s->web_) s->web_->reload();
            });
        } else {
            web_->reload();
        }
        return;
    }
    loadUrl(url_);
}

void VQWebViewController::loadRootUrl() { loadUrl(url_); }

void VQWebViewController::tabItemTapped(const std::string& url) { loadUrl(url); }

void VQWebViewController::ensurePullRefresh() {
    if (!web_) return;
    auto scroll = web_->scrollView();
    // Does nothing on a scroll view that does not bounce or already has a header, so repeated
    // calls add one header at most.
    if (!scroll->bounces || scroll->refreshHeader()) return;
    std::weak_ptr<VQWebViewController> weak = self();
    auto header = std::make_shared<platform::ui::RefreshHeader>([weak] {
        if (auto s = weak.lock()) s->reloadWebView();
    });
    header->setLastUpdatedText("REFRESH");
    header->setAutomaticallyChangeAlpha(true);
    scroll->setRefreshHeader(header);
}

// ---- progress and title ----

void VQWebViewController::observeValueForKeyPath(const std::string& keyPath) {
    if (!web_) return;
    if (keyPath == "title") {
        setTitle(web_->title());
    } else if (keyPath == "estimatedProgress") {
        updateProgress(web_->estimatedProgress());
    }
}

void VQWebViewController::updateProgress(double progress) {
    // A popped page only empties itself: that load is not shown, and its
    // line would stay behind on the pages below.
    if (isPoped_) return;
    auto model = Net::getVQ();
    // Style comes from the model's ls: 1 shows a progress bar, anything higher is passed to VQSpin
    // as the spinner style, and 0 or no model shows neither.
    int style = model ? model->ls : 0;
    if (style == 1) {
        std::shared_ptr<View> host;
        bool onBar = false;
        // With a shown navigation bar the bar runs along that bar's bottom edge; otherwise along
        // the top of the key window's root view.
        if (auto nav = navigationController(); nav && !nav->isNavigationBarHidden()) {
            host = nav->navigationBar();
            onBar = true;
        } else if (auto window = platform::ui::Window::keyWindow()) {
            if (auto root = window->rootViewController()) host = root->view();
        }
        if (host) {
            auto bar = std::dynamic_pointer_cast<platform::ui::ProgressBar>(subviewWithTag(host, kProgressBarTag));
            if (!bar) {
                bar = std::make_shared<platform::ui::PageProgressBar>();
                bar->setTag(kProgressBarTag);
                bar->progressTintColor = Color::rgba(0, 1, 0);
                // Stretches with the host's width (a rotation), keeping to its edge.
                namespace ar = platform::ui::autoresizing;
                bar->setAutoresizingMask(ar::FlexibleWidth |
                                         (onBar ? ar::FlexibleTopMargin : ar::FlexibleBottomMargin));
                host->addSubview(bar);
            }
            // Keeps to the bar's bottom edge (or the host's top) at the host's width.
            double h = platform::ui::ProgressBar::kDefaultHeight;
            Rect hb = host->bounds();
            bar->setFrame({0, onBar ? hb.height - h : 0, hb.width, h});
            // Shown at no less than 0.1 so the bar is visible from the start: a reported 0.03
            // shows as 0.1.
            bar->setProgress(progress < 0.1 ? 0.1 : progress, true);
        }
    } else if (style > 1 && web_) {
        auto spinner = subviewWithTag(web_, kSpinnerTag);
        // The spinner shows while progress is under 0.8 and hides once it reaches 0.8; the tag
        // check keeps it to one at a time.
        if (progress < 0.8 && !spinner) {
            if (auto hud = VQSpin::showInView(web_, style)) hud->setTag(kSpinnerTag);
        } else if (progress >= 0.8 && spinner) {
            // Untagged at once: a load starting during the fade gets a spinner of its own.
            spinner->setTag(0);
            if (auto hud = std::dynamic_pointer_cast<platform::ui::HUD>(spinner)) {
                hud->removeFromSuperViewOnHide = true;
                hud->hide(true);
            } else {
                spinner->removeFromSuperview();
            }
        }
    }
    // Past half progress a running pull-to-refresh ends, without waiting for the load to finish.
    if (progress > 0.5 && web_)
        if (auto header = web_->scrollView()->refreshHeader(); header && header->isRefreshing())
            header->endRefreshing();
}

// ---- push and scheme URLs ----

void VQWebViewController::backgroundTime(std::int64_t seconds) { bgTime_ = seconds; }

void VQWebViewController::performPushNotify(const Json& payload) {
    auto& app = Application::shared();
    // Setting 1 and then 0 leaves the badge at 0.
    app.setBadgeNumber(1);
    app.setBadgeNumber(0);
    std::optional<std::string> url;
    if (payload.is_object()) {
        auto it = payload.find("url");
        if (it != payload.end() && it->is_string()) url = it->get<std::string>();
    }
    // A payload without a non-empty string "url" only resets the badge.
    if (!nonEmpty(url)) return;
    // Outside the active state the user already chose the notification, so its URL opens without
    // asking.
    if (app.state() != ApplicationState::Active) {
        showPushNotifyUrl(url);
        return;
    }
    // Kept until the alert is answered: "open" (index 1) shows it, any other button drops it.
    urlPush_ = url;
    std::string message;
    if (auto aps = payload.find("aps"); aps != payload.end() && aps->is_object()) {
        if (auto alert = aps->find("alert"); alert != aps->end() && alert->is_string())
            message = alert->get<std::string>();
    }
    auto alert = std::make_shared<platform::ui::AlertView>(
        localized("message_recevied"), message, std::static_pointer_cast<platform::ui::AlertViewDelegate>(self()),
        localized("cancel"), std::vector<std::string>{localized("open")});
    alert->show();
}

void VQWebViewController::alertView(platform::ui::AlertView&, int clickedButtonAtIndex) {
    if (clickedButtonAtIndex == 1)
        showPushNotifyUrl(std::nullopt);
    else
        urlPush_.reset();
}

// With a model, opens the given URL or else the waiting one, and clears the waiting one; without a
// model a given URL replaces the waiting one for launchWith to open.
void VQWebViewController::showPushNotifyUrl(const std::optional<std::string>& url) {
    if (!url && !urlPush_) return;
    if (Net::getVQ()) {
        UiHelper::startUrl(url ? url : urlPush_, std::nullopt, navigationController());
        urlPush_.reset();
    } else if (url) {
        urlPush_ = url;
    }
}

void VQWebViewController::performVqAppData(const std::optional<std::string>& url) {
    // Before the pages exist a URL waits; later ones wait behind it rather
    // than replace it, so that each opens, in order.
    if (url && urlVqApp_ && !viewsInited_)
        laterVqApp_.push_back(*url);
    else
        urlVqApp_ = url;
    // Shown at once when the views exist; otherwise launchWith shows it after show().
    if (viewsInited_) showVqAppData();
}

void VQWebViewController::showVqAppData() {
    // The queues are emptied before anything opens, so a URL queued while these open is kept for a
    // later call instead of being cleared.
    std::vector<std::string> waiting;
    if (urlVqApp_) waiting.push_back(*urlVqApp_);
    waiting.insert(waiting.end(), laterVqApp_.begin(), laterVqApp_.end());
    urlVqApp_.reset();
    laterVqApp_.clear();
    for (const auto& url : waiting)
        if (auto page = vqAppPage(url)) UiHelper::startUrl(*page, std::nullopt);
}

std::optional<std::string> VQWebViewController::vqAppPage(const std::string& url) {
    auto parts = VQUrl::parse(url);
    if (!parts || parts->scheme.rfind("vqapp", 0) != 0 || parts->host != "app") return std::nullopt;
    auto query = VQUrl::queryDictionary(url);
    if (!query) return std::nullopt;
    auto it = query->find("url");
    if (it == query->end() || it->second.empty()) return std::nullopt;
    return it->second;
}

// ---- rotation and status bar ----

int VQWebViewController::supportedInterfaceOrientations() const {
    if (opt_) {
        // Page options decide first: 0 all, 1 landscape, 2 portrait; any other value falls back to
        // the model, and with no model all orientations are allowed.
        switch (opt_->screenOrientation()) {
            case 0: return platform::ui::orientation_mask::All;
            case 1: return platform::ui::orientation_mask::Landscape;
            case 2: return platform::ui::orientation_mask::Portrait;
            default: break;
        }
    }
    auto model = Net::getVQ();
    return model ? model->orientation() : platform::ui::orientation_mask::All;
}

bool VQWebViewController::prefersStatusBarHidden() const {
    bool hidden = VQConfig::is_fullScreen();
    // A record the page made for itself counts as none until it holds a value.
    bool withOptions = opt_ && !(ownOptions_ && opt_->fullScreen() < 0);
    // Options holding 1 or 0 override the configuration's default; any other value keeps it.
    // Without options the model's switch decides.
    if (withOptions) {
        if (opt_->fullScreen() == 1) hidden = true;
        if (opt_->fullScreen() == 0) hidden = false;
    } else if (auto model = Net::getVQ()) {
        hidden = model->inC(SwitchC::kNoStatusBarByDefault);
    }
    int orientation = Application::shared().statusBarOrientation();
    // In statusBarOrientation 3 or 4 the base class's answer replaces all the above.
    if (orientation == 3 || orientation == 4) hidden = ViewController::prefersStatusBarHidden();
    // Before iOS 9, 20 is kept above the page when the status bar shows without a navigation bar,
    // and the view is laid out again only when that constant changes.
    if (platform::Device::systemMajorVersion() < 9 && topConstraintIos8_) {
        auto nav = navigationController();
        bool barHidden = !nav || nav->isNavigationBarHidden();
        double constant = (!hidden && barHidden) ? 20 : 0;
        if (*topConstraintIos8_ != constant) {
            topConstraintIos8_ = constant;
            if (auto v = pageView_.lock()) v->setNeedsLayout();
        }
    }
    return hidden;
}

int VQWebViewController::preferredStatusBarStyle() const {
    // Options holding 1 give style 0 and holding 0 give style 1; otherwise the model's switch
    // decides, or VQConfig when no model is loaded.
    if (opt_ && opt_->statusBarBlackText() == 1) return 0;
    if (opt_ && opt_->statusBarBlackText() == 0) return 1;
    auto model = Net::getVQ();
    if (!model) return VQConfig::statusStyle();
    return model->inB(SwitchB::kDarkStatusText) ? 0 : 1;
}
