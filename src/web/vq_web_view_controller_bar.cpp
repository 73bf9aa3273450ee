// The page controller's navigation bar and display options: the bar's
// buttons, the title, the merge and application of the page's options, and
// what the script bridge may change on the bar and the scroll view.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "config/net.h"
#include "config/vq_color.h"
#include "config/vq_tools.h"
#include "platform/core/diagnostics.h"
#include "platform/media/image_budget.h"
#include "platform/core/run_loop.h"
#include "platform/core/text.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "ui/ui_helper.h"
#include "ui/vq_more_actions.h"
#include "ui/vq_splash_view.h"
#include "web/shell_hooks.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

using platform::ui::BarButtonItem;
using platform::ui::BarButtonStyle;
using platform::ui::Color;
using platform::ui::GestureRecognizer;
using platform::ui::ImageView;

namespace {

using platform::nonEmpty;

using Buttons = std::vector<std::shared_ptr<BarButtonItem>>;

// Adds or removes one of the right buttons. Shown, it goes inside the
// "more" button when that is there (unless it goes outermost itself).
void toggleRightButton(const std::shared_ptr<platform::ui::NavigationItem>& item,
                       const std::shared_ptr<BarButtonItem>& button, const std::shared_ptr<BarButtonItem>& actions,
                       bool show, bool outermost) {
    // A null button leaves the bar as it is. The items are copied, edited and written back as a
    // whole list.
    if (!button) return;
    Buttons items = item->rightBarButtonItems();
    // On an empty bar, showing makes the button the only item, and hiding writes an empty list
    // again.
    if (items.empty()) {
        item->setRightBarButtonItems(show ? Buttons{button} : Buttons{});
        return;
    }
    // A button that is already shown is not added twice, and hiding one that is absent changes
    // nothing.
    auto it = std::find(items.begin(), items.end(), button);
    if (show && it == items.end()) {
        // Index 0 is the outermost place. When the actions button is on the bar, a button that is
        // not outermost goes to index 1. For example, {more, right} becomes {more, share, right}
        // when share is shown; without "more" it would become {share, right}.
        bool insideActions = !outermost && actions && std::find(items.begin(), items.end(), actions) != items.end();
        items.insert(items.begin() + (insideActions ? 1 : 0), button);
    } else if (!show && it != items.end()) {
        items.erase(it);
    }
    item->setRightBarButtonItems(std::move(items));
}

}  // namespace

// ---- building the bar ----

namespace {

using WeakPage = std::weak_ptr<VQWebViewController>;

// A bar button with one of the package's images. Its tap reaches the page
// only while the page lives: the bar may outlast it.
std::shared_ptr<BarButtonItem> plainButton(const WeakPage& weak, const char* image, int tag) {
    // The lambda holds only a weak reference, so the bar never keeps the page alive. A tap after
    // the page is gone does nothing.
    auto onTap = [weak](BarButtonItem& sender) {
        if (auto s = weak.lock()) s->handleTap(sender);
    };
    auto button =
        BarButtonItem::withImage(platform::pictureNamed(image, platform::kMaxIconPixels), BarButtonStyle::Plain, onTap);
    // The tag is what handleTapTag switches on to pick the button's action.
    button->tag = tag;
    return button;
}

// A bar button showing an action's icon (null without one); the icon
// takes the tap.
std::shared_ptr<BarButtonItem> iconButton(VQWebViewController& page, const WeakPage& weak,
                                          const std::shared_ptr<VQActionModel>& action, int tag) {
    // This tap arrives through the icon view's gesture recognizer. handleTap(GestureRecognizer&)
    // reads the view's tag, so the setTag on the view below is what routes it.
    auto onIconTap = [weak](GestureRecognizer& sender) {
        if (auto s = weak.lock()) s->handleTap(sender);
    };
    auto icon = page.iifShowNavActionButton(action, onIconTap);
    // Without an icon there is no button, and callers skip the null.
    if (!icon) return nullptr;
    icon->setTag(tag);
    auto button = BarButtonItem::withCustomView(icon);
    button->tag = tag;
    return button;
}

}  // namespace

// Order matters here. initVQPage picks vqPage_ first, because the buttons and the title read it.
// The refresh and title options are filled only when unset (negative), and setOptions(nullptr)
// then applies them without merging anything.
void VQWebViewController::page() {
    initVQPage(url_);
    auto model = Net::getVQ();
    if (!model) return;
    if (model->inB(SwitchB::kScriptBridge)) jsBridge();
    if (opt_ && opt_->refresh() < 0) {
        // A page setting that exists wins over the model's switch. For example, with refresh -1,
        // no page setting and kNoPullToRefresh off, refresh becomes 1.
        bool on = pageSetting_ && pageSetting_->refresh_Exists() ? pageSetting_->refresh()
                                                                 : !model->inB(SwitchB::kNoPullToRefresh);
        opt_->setRefresh(on ? 1 : 0);
    }
    // Only the root page gets left buttons.
    if (isRoot_) pageLeftButtons(*model);
    pageRightButtons(*model);
    if (opt_ && opt_->showTitle() < 0) {
        bool show = pageSetting_ && pageSetting_->navigation_Exists() ? pageSetting_->navigation()
                                                                      : model->inB(SwitchB::kNavigationMode);
        opt_->setShowTitle(show ? 1 : 0);
    }
    setOptions(nullptr);
}

void VQWebViewController::pageLeftButtons(const VQModel& model) {
    // The root page shows no title; its left side has the page's action,
    // the QR scanner and the logo, each when configured.
    WeakPage weak = self();
    // An empty title makes setTitle fall back to the model's title on the root page, or show
    // nothing when a logo is configured.
    setTitle(std::optional<std::string>());
    Buttons left;
    if (auto button = iconButton(*this, weak, vqPage_ ? vqPage_->left : nullptr, kTagLeftAction))
        left.push_back(button);
    if (model.inB(SwitchB::kQrScanButton)) left.push_back(plainButton(weak, "qr", kTagQrScan));
    if (nonEmpty(model.navLogo)) {
        auto logo = std::make_shared<ImageView>();
        // The logo is loaded with template rendering off, so it keeps its own colours. Action
        // icons below pass true and take the bar's tint.
        loadNavActionButtonIcon(model.navLogo, logo, false);
        left.push_back(BarButtonItem::withCustomView(logo));
    }
    // With nothing to show, the bar's existing left items are left untouched.
    if (!left.empty()) navigationItem()->setLeftBarButtonItems(std::move(left));
}

void VQWebViewController::pageRightButtons(const VQModel& model) {
    // The "more" and share buttons are made for every page, shown or not:
    // the script bridge may show them later.
    WeakPage weak = self();
    // Both buttons are rebuilt on each call. uiShare and uiActions toggle these same objects, so
    // they must exist before the bridge uses them.
    btnActions_ = plainButton(weak, "more", kTagMore);
    btnShare_ = plainButton(weak, "share", kTagShare);
    Buttons right;
    // "More" is shown only when the rules list at least one action.
    if (vqPage_ && vqPage_->actions && !vqPage_->actions->empty()) right.push_back(btnActions_);
    // A page setting for share, when it exists, overrides the rules' share flag.
    bool share = pageSetting_ && pageSetting_->share_Exists() ? pageSetting_->share() : vqPage_ && vqPage_->share;
    if (share) right.push_back(btnShare_);
    if (auto button = iconButton(*this, weak, vqPage_ ? vqPage_->right : nullptr, kTagRightAction))
        right.push_back(button);
    // The home button appears only on the root page, and only when the model enables it.
    if (isRoot_ && model.inB(SwitchB::kHomeButton)) right.push_back(plainButton(weak, "home", kTagHome));
    if (!right.empty()) navigationItem()->setRightBarButtonItems(std::move(right));
}

// ---- action icons ----

std::shared_ptr<ImageView> VQWebViewController::iifShowNavActionButton(const std::shared_ptr<VQActionModel>& action,
                                                                       std::function<void(GestureRecognizer&)> tap) {
    // Returns null when there is no action or its icon text is empty.
    if (!action || !nonEmpty(action->icon)) return nullptr;
    auto view = std::make_shared<ImageView>();
    // Without a tap handler the view stays non-interactive.
    if (tap) {
        view->setUserInteractionEnabled(true);
        view->addGestureRecognizer(std::make_shared<platform::ui::TapGestureRecognizer>(std::move(tap)));
    }
    loadNavActionButtonIcon(action->icon, view, true);
    return view;
}

void VQWebViewController::loadNavActionButtonIcon(const std::optional<std::string>& url,
                                                  const std::shared_ptr<ImageView>& imageView, bool useTemplate) {
    if (!imageView) return;
    // The icon is sized to the bar's current height. The bar's default height is used when there
    // is no navigation controller. The height is read once, when the download starts.
    double height = platform::ui::NavigationBar::kHeight;
    if (auto nav = navigationController()) height = nav->navigationBar()->frame().height;
    // A weak reference lets the download finish after the view is gone without keeping the view
    // alive.
    std::weak_ptr<ImageView> weakView = imageView;
    platform::ImageDownloader::shared().download(
        url.value_or(""),
        [weakView, height, useTemplate](std::shared_ptr<platform::Image> image, const std::string& error) {
            // A failed download is logged and leaves the view empty and unsized.
            if (!image) {
                platform::errorLine() << "navigation bar picture not loaded: " << error << "\n";
                return;
            }
            auto view = weakView.lock();
            if (!view) return;
            view->setRendersAsTemplate(useTemplate);
            // The width keeps the picture's aspect ratio: an 88×66 image at height 44 gets width
            // 88×44/66 ≈ 58.7. An image with zero height gets width 0.
            double width = image->height() > 0 ? image->width() * height / image->height() : 0;
            view->setFrame({0, 0, width, height});
            view->setImage(image);
            // The bar places its custom views by their size.
            if (auto bar = view->superview()) bar->setNeedsLayout();
        });
}

// ---- taps ----

void VQWebViewController::handleTap(BarButtonItem& sender) { handleTapTag(sender.tag); }

void VQWebViewController::handleTap(GestureRecognizer& sender) {
    // A recognizer without a view is ignored.
    if (auto* view = sender.view()) handleTapTag(view->tag());
}

void VQWebViewController::handleTapTag(int tag) {
    // Unknown tags fall to default and do nothing.
    switch (tag) {
        case kTagLeftAction: doActionClick(vqPage_ ? vqPage_->left : nullptr); break;
        case kTagRightAction: doActionClick(vqPage_ ? vqPage_->right : nullptr); break;
        // Home reloads this controller's own starting URL.
        case kTagHome: loadUrl(url_); break;
        case kTagQrScan:
            // Each shell hook is optional, and an unset hook makes the tap do nothing.
            if (auto& screen = ShellHooks::shared().qrScreen) presentViewController(screen(), true);
            break;
        case kTagShare:
            if (auto& share = ShellHooks::shared().sharePage) share(web_, std::nullopt);
            break;
        case kTagMore: showMoreActions(); break;
        default: break;
    }
}

void VQWebViewController::showMoreActions() {
    // With no actions defined, the user gets a toast instead of an empty menu.
    if (!vqPage_ || !vqPage_->actions || vqPage_->actions->empty()) {
        UiHelper::toast("No Action Defined", web_);
        return;
    }
    // The menu is built once and reused on later taps.
    if (!moreActions_) {
        std::weak_ptr<VQWebViewController> weak = self();
        // The entry is looked up when chosen: the page's rules may have changed since.
        moreActions_ = VQMoreActions::initWithActions(vqPage_->actions, [weak](int index) {
            auto s = weak.lock();
            // A negative or out-of-range index is ignored, as is a choice made after the page is
            // gone.
            if (!s || !s->vqPage_ || !s->vqPage_->actions || index < 0) return;
            const auto& actions = *s->vqPage_->actions;
            if (static_cast<std::size_t>(index) < actions.size())
                s->doActionClick(actions[static_cast<std::size_t>(index)]);
        });
    }
    moreActions_->showInView(view());
}

void VQWebViewController::doActionClick(const std::shared_ptr<VQActionModel>& action) {
    // An action with an empty URL does nothing.
    if (!action || VQTools::isEmptyString(action->url)) return;
    // A script URL runs in this page's web view, and nothing is opened.
    if (VQTools::isJsUrl(action->url)) {
        if (web_) web_->evaluateJavaScript(*action->url);
        return;
    }
    // Any other URL goes to UiHelper::startUrl with the web view's current URL, or nothing when
    // there is no web view.
    UiHelper::startUrl(action->url, web_ ? web_->url() : std::nullopt, navigationController());
}

// ---- title ----

void VQWebViewController::setTitle(const std::optional<std::string>& title) {
    // On the root page, the model decides. With no model, or with a logo, no title is set at all.
    // A model title replaces the given one.
    if (isRoot_) {
        auto model = Net::getVQ();
        if (!model || nonEmpty(model->navLogo)) return;
        if (nonEmpty(model->title)) {
            ViewController::setTitle(*model->title);
            return;
        }
    }
    // Elsewhere, the title is set only when the rules allow titles, and an absent title becomes
    // "".
    if (vqPage_ && vqPage_->showTitle) ViewController::setTitle(title.value_or(""));
}

// ---- options ----

Color VQWebViewController::colorFromHexString(const std::string& text) {
    // Only the low 24 bits are used, as red, green and blue, and alpha is always 1. For example,
    // rgb 0x3366CC gives 0.2, 0.4, 0.8.
    std::uint32_t rgb = VQColor::read(text).rgb;
    return Color::rgba(static_cast<double>((rgb >> 16) & 0xFF) / 255.0, static_cast<double>((rgb >> 8) & 0xFF) / 255.0,
                       static_cast<double>(rgb & 0xFF) / 255.0, 1);
}

// With null options, or without opt_, nothing is merged and the stored options are simply applied
// again.
void VQWebViewController::setOptions(const std::shared_ptr<VQOptions>& options) {
    if (options && opt_) {
        // Only set values are taken: an unset one never clears the page's.
        VQOptions& o = *opt_;
        if (nonEmpty(options->url())) o.setUrl(options->url());
        if (nonEmpty(options->titleColor())) o.setTitleColor(options->titleColor());
        if (nonEmpty(options->titleText())) o.setTitleText(options->titleText());
        if (nonEmpty(options->titleTextColor())) o.setTitleTextColor(options->titleTextColor());
        if (nonEmpty(options->statusBarColor())) o.setStatusBarColor(options->statusBarColor());
        // For the numeric options, a negative value means unset.
        if (options->showTitle() >= 0) o.setShowTitle(options->showTitle());
        if (options->fullScreen() >= 0) o.setFullScreen(options->fullScreen());
        if (options->statusBarBlackText() >= 0) o.setStatusBarBlackText(options->statusBarBlackText());
        if (options->screenOrientation() >= 0) o.setScreenOrientation(options->screenOrientation());
        if (options->refresh() >= 0) o.setRefresh(options->refresh());
    }
    auto model = Net::getVQ();
    // The page's own value wins when it is non-empty; otherwise the model's value is used.
    auto pick = [](const std::optional<std::string>& mine,
                   const std::optional<std::string>& fallback) -> std::optional<std::string> {
        if (nonEmpty(mine)) return mine;
        return fallback;
    };
    std::optional<std::string> none;
    auto barColor = pick(opt_ ? opt_->titleColor() : none, model ? model->cbg : none);
    auto tint = pick(opt_ ? opt_->titleTextColor() : none, model ? model->cft : none);
    auto background = pick(opt_ ? opt_->statusBarColor() : none, model ? model->csb : none);
    auto nav = navigationController();
    if (nav) {
        auto bar = nav->navigationBar();
        // When neither source gives a colour, the bar keeps its current one.
        if (nonEmpty(barColor)) bar->setBarTintColor(colorFromHexString(*barColor));
        if (nonEmpty(tint)) {
            // One colour serves both the bar's buttons and its title.
            bar->setTintColor(colorFromHexString(*tint));
            bar->setTitleTextColor(colorFromHexString(*tint));
        }
    }
    // The status-bar colour becomes the view's background. It is skipped until the view is loaded,
    // so it does not force the view to load.
    if (nonEmpty(background) && isViewLoaded()) view()->setBackgroundColor(colorFromHexString(*background));
    if (opt_) {
        // The title goes through setTitle, so the root page's logo and title rules still apply.
        if (nonEmpty(opt_->titleText())) setTitle(opt_->titleText());
        // Only 1 and 0 act, so an unset value (-1) leaves the bar as it is. The same holds for
        // refresh below.
        if (opt_->showTitle() == 1) uiNavigation(true);
        if (opt_->showTitle() == 0) uiNavigation(false);
        // Orientation 1 is landscape and 2 is portrait; any other value leaves the orientation
        // alone.
        if (opt_->screenOrientation() == 1) UiHelper::uiLandscape();
        if (opt_->screenOrientation() == 2) UiHelper::uiPortrait();
        if (opt_->refresh() == 1) uiRefresh(true);
        if (opt_->refresh() == 0) uiRefresh(false);
        if (nonEmpty(opt_->url())) {
            // Cleared first: the load is for once, not for every appearance.
            auto url = opt_->url();
            opt_->setUrl(std::nullopt);
            loadUrl(url);
        }
    }
    setNeedsStatusBarAppearanceUpdate();
    // The bar style follows the status bar: style 0 gives bar style 0, and any other style gives
    // 1.
    if (nav) nav->navigationBar()->setBarStyle(preferredStatusBarStyle() == 0 ? 0 : 1);
    // The page's top follows the status bar and the navigation bar.
    if (isViewLoaded()) view()->setNeedsLayout();
}

// ---- VQUIDelegate ----

void VQWebViewController::uiNavigation(bool show) {
    // The bar is hidden or shown without animation. Storing the choice in opt_ keeps later
    // setOptions calls from undoing it.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(!show, false);
    if (opt_) opt_->setShowTitle(show ? 1 : 0);
    if (isViewLoaded()) view()->setNeedsLayout();
}

void VQWebViewController::uiShare(bool show) {
    // Share is not outermost, so it lands just inside "more" when "more" is present.
    toggleRightButton(navigationItem(), btnShare_, btnActions_, show, false);
}

void VQWebViewController::uiActions(bool show) {
    // The button is its own actions argument and outermost is true, so it always goes to index 0.
    toggleRightButton(navigationItem(), btnActions_, btnActions_, show, true);
}

void VQWebViewController::uiRefresh(bool on) {
    if (web_) {
        // Bounce is what allows pulling the page down. ensurePullRefresh is called whether refresh
        // is being turned on or off.
        web_->scrollView()->bounces = on;
        ensurePullRefresh();
    }
    // The choice is stored so that setOptions reapplies the same value.
    if (opt_) opt_->setRefresh(on ? 1 : 0);
}

// ---- the bar under a page pushed from outside ----

namespace {
// The status-bar style with dark text (and the bar style that goes with it).
constexpr int kStatusBarStyleDefault = 0;
}  // namespace

VQWebViewController::SavedBar VQWebViewController::showWhiteBar(
    const std::shared_ptr<platform::ui::NavigationController>& nav) {
    auto& app = platform::ui::Application::shared();
    // Every value changed below is saved first, so that restoreBar can undo exactly these changes.
    // The status bar style is saved even without a navigation controller.
    SavedBar saved;
    saved.statusBarStyle = app.statusBarStyle();
    if (nav) {
        auto bar = nav->navigationBar();
        saved.hidden = nav->isNavigationBarHidden();
        saved.tint = bar->barTintColor();
        saved.buttons = bar->tintColor();
        saved.title = bar->titleTextColor();
        saved.barStyle = bar->barStyle();
        // The bar is forced visible and white, and its tints are cleared to the platform defaults.
        nav->setNavigationBarHidden(false);
        bar->setBarTintColor(Color::white());
        bar->setTintColor(std::nullopt);
        bar->setTitleTextColor(std::nullopt);
        bar->setBarStyle(kStatusBarStyleDefault);
    }
    app.setStatusBarStyle(kStatusBarStyleDefault);
    return saved;
}

void VQWebViewController::restoreBar(const std::shared_ptr<platform::ui::NavigationController>& nav,
                                     const SavedBar& saved) {
    if (nav) {
        // The values go back field by field from what showWhiteBar saved. The caller should pass
        // the same navigation controller.
        nav->setNavigationBarHidden(saved.hidden);
        nav->navigationBar()->setBarTintColor(saved.tint);
        nav->navigationBar()->setTintColor(saved.buttons);
        nav->navigationBar()->setTitleTextColor(saved.title);
        nav->navigationBar()->setBarStyle(saved.barStyle);
    }
    // The app's status bar style is restored even when there is no navigation controller,
    // mirroring showWhiteBar.
    platform::ui::Application::shared().setStatusBarStyle(saved.statusBarStyle);
}
