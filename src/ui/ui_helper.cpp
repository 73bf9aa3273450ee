#include "ui/ui_helper.h"

#include "config/net.h"
#include "config/vq_tools.h"
#include "platform/core/diagnostics.h"
#include "platform/core/bundle.h"
#include "platform/core/notification_center.h"
#include "platform/core/text.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "ui/vq_spin.h"

#include <cctype>
#include "ui/vq_splash_view.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <algorithm>
#include <vector>

using platform::ui::Application;
using platform::ui::HUD;
using platform::ui::View;
using platform::ui::Window;

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The key window when no view is given.
std::shared_ptr<View> viewOrKeyWindow(const std::shared_ptr<View>& view) {
    if (view) return view;
    return Window::keyWindow();
}

// The toasts on screen. A view shows one: a new toast takes the place of
// the one shown, so a page that floods toasts holds one view, not
// thousands (each would stay two seconds).
std::vector<std::weak_ptr<HUD>>& shownToasts() {
    static std::vector<std::weak_ptr<HUD>> toasts;
    return toasts;
}

void takeDownToastIn(const View& view) {
    auto& toasts = shownToasts();
    for (auto& weak : toasts) {
        auto toast = weak.lock();
        if (!toast || toast->superview().get() != &view) continue;
        toast->minShowTime = 0;
        toast->hide(false);  // removed at once
        weak.reset();
    }
    // Those that went by themselves are forgotten too.
    toasts.erase(std::remove_if(toasts.begin(), toasts.end(),
                                [](const std::weak_ptr<HUD>& t) {
                                    auto toast = t.lock();
                                    return !toast || !toast->superview();
                                }),
                 toasts.end());
}

// Pushes a new page (or leaves it unshown when there is nowhere to push)
// and answers its web view.
std::shared_ptr<VQWebView> push(const std::shared_ptr<VQWebViewController>& page, const UiHelper::Nav& nav) {
    auto target = nav ? nav : UiHelper::rootNavigationController();
    if (target) target->pushViewController(page, true);
    return page->webView();
}

// Hands the text to the system; an absent or empty text opens nothing.
void openInSystem(const UiHelper::Text& url) {
    if (!url || url->empty()) return;
    UiHelper::openURL(*url);
}

}  // namespace

UiHelper::Nav UiHelper::rootNavigationController() {
    auto window = Window::keyWindow();
    if (!window) return nullptr;
    return std::dynamic_pointer_cast<platform::ui::NavigationController>(window->rootViewController());
}

std::shared_ptr<VQWebView> UiHelper::startUrl(const Text& url, const std::shared_ptr<VQOptions>& options,
                                              const Nav& nav) {
    if (!VQTools::isHttpUrl(url)) {
        openInSystem(url);
        return nullptr;
    }
    return push(VQWebViewController::initWithUrl(url, options), nav);
}

std::shared_ptr<VQWebView> UiHelper::startUrl(const Text& url, const Text& referer, const Nav& nav,
                                              const std::shared_ptr<platform::web::WebViewConfiguration>& config) {
    // The referer is the page that asks (a link's, a new window's).
    if (!mayOpenFrom(url, referer)) return nullptr;
    bool page = !url || url->empty() || startsWith(*url, "about:") || VQTools::isHttpUrl(url);
    if (!page) {
        openInSystem(url);
        return nullptr;
    }
    return push(VQWebViewController::initWithUrl(url, referer, config), nav);
}

std::shared_ptr<VQWebView> UiHelper::startUrl(const Text& url, const Text& referer, const Nav& nav) {
    return startUrl(url, referer, nav, nullptr);
}

std::shared_ptr<VQWebView> UiHelper::startUrl(const Text& url, const Text& referer) {
    return startUrl(url, referer, nullptr, nullptr);
}

void UiHelper::showQrCode(const Text& text, const Nav& nav) {
    std::string url = Net::getUrlWithRelative(
        platform::formatText(kQrPath, {VQTools::urlEncode(text)}, platform::DoublePercent::Kept));
    auto options = VQOptions::init();
    options->setShowTitle(1);
    startUrl(url, options, nav);
}

void UiHelper::popViewController() {
    if (auto nav = rootNavigationController()) nav->popViewController(true);
}

void UiHelper::popToRootViewController(bool reload) {
    auto nav = rootNavigationController();
    if (!nav) return;
    nav->popToRootViewController(true);
    if (reload) platform::NotificationCenter::defaultCenter().post(kNotifyReloadRoot);
}

void UiHelper::presentViewController(const std::shared_ptr<platform::ui::ViewController>& controller, bool animated,
                                     std::function<void()> completion) {
    auto nav = rootNavigationController();
    if (!nav || !controller) return;
    nav->presentViewController(controller, animated, std::move(completion));
}

void UiHelper::openURL(const std::string& url) {
    // Whether the desktop could open it is not reported to anyone.
    Application::shared().openURL(url);
}

void UiHelper::openAppSettings() { openURL(Application::kOpenSettingsURL); }

bool UiHelper::isHttp(const Text& text) {
    return text && (startsWith(*text, "http://") || startsWith(*text, "https://"));
}

bool UiHelper::isPackagePage(const Text& url) { return url && platform::Bundle::main().fileInside(*url).has_value(); }

bool UiHelper::mayOpenFrom(const Text& url, const Text& page) {
    if (!url) return true;
    // The scheme as a URL parser reads it: after leading blanks and controls, in any case.
    std::size_t start = 0;
    while (start < url->size() && static_cast<unsigned char>((*url)[start]) <= 0x20) ++start;
    std::string scheme = url->substr(start, 5);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool local = scheme == "file:";
    if (!local) return true;
    // A package page may open the package's files, and so may a link from
    // outside the pages (the application's scheme, a push): a page from the
    // network may not.
    if (isPackagePage(url->substr(start)) && (!page || isPackagePage(page))) return true;
    platform::errorLine() << "not opening a local file for " << (page ? "the page " + *page : std::string("no page"))
                          << ": " << *url << "\n";
    return false;
}

std::string UiHelper::localizedOk() { return platform::Bundle::main().localizedString("ok"); }

std::shared_ptr<platform::ui::AlertView> UiHelper::alertWithTitle(const Text& title, const Text& message) {
    auto alert = std::make_shared<platform::ui::AlertView>(
        title.value_or(""), message.value_or(""), std::weak_ptr<platform::ui::AlertViewDelegate>(), localizedOk());
    alert->show();
    return alert;
}

void UiHelper::alertWithTitle(const Text& title, const Text& message, std::function<void()> handler) {
    auto nav = rootNavigationController();
    if (!nav) return;
    auto alert = platform::ui::AlertController::make(title, message, platform::ui::AlertControllerStyle::Alert);
    alert->addAction(platform::ui::AlertAction::make(localizedOk(), platform::ui::AlertActionStyle::Default,
                                                     [handler = std::move(handler)](platform::ui::AlertAction&) {
                                                         if (handler) handler();
                                                     }));
    nav->presentViewController(alert, true);
}

void UiHelper::toast(const std::string& text, const ViewPtr& view) {
    auto in = viewOrKeyWindow(view);
    if (!in) return;
    takeDownToastIn(*in);
    auto hud = HUD::showHUDAddedTo(in, true);
    if (!hud) return;
    shownToasts().push_back(hud);
    hud->setLabelText(text);
    hud->setMode(platform::ui::HUDMode::Text);
    hud->setUserInteractionEnabled(false);
    // The offset is a single-precision value, as the HUD has always kept it.
    hud->setYOffset(static_cast<float>(in->frame().height / 2 - kToastBottomDistance));
    hud->minShowTime = kToastMinShowTime;
    // Held back by the minimum show time: it goes two seconds after it came.
    hud->hide(false);
}

void UiHelper::toast(const std::string& text) { toast(text, nullptr); }

std::shared_ptr<HUD> UiHelper::showIndicatorInView(const ViewPtr& view, int tag) {
    auto in = viewOrKeyWindow(view);
    if (!in || in->viewWithTag(tag)) return nullptr;
    auto hud = VQSpin::showInView(in);
    if (hud) hud->setTag(tag);
    return hud;
}

std::shared_ptr<HUD> UiHelper::showIndicatorInView(const ViewPtr& view) {
    return showIndicatorInView(view, kIndicatorTag);
}

void UiHelper::hideAllIndicatorInView(const ViewPtr& view) {
    for (auto& hud : HUD::allHUDsForView(viewOrKeyWindow(view))) {
        hud->removeFromSuperViewOnHide = true;
        hud->hide(true);
    }
}

void UiHelper::uiPortrait() {
    auto& app = Application::shared();
    int current = app.statusBarOrientation();
    if (current == 1 || current == 2) return;
    // Through "unknown" first, so that the device sees a change even when it
    // believes it is already upright.
    app.setDeviceOrientation(0);
    app.setDeviceOrientation(1);
}

void UiHelper::uiLandscape() {
    auto& app = Application::shared();
    if (app.statusBarOrientation() == 3) return;
    app.setDeviceOrientation(0);
    app.setDeviceOrientation(3);
}

void UiHelper::interfaceOrientation(int orientation) {
    if (!Application::deviceRespondsTo("setOrientation:")) return;
    Application::shared().setDeviceOrientation(orientation);
}

void UiHelper::showSplash() { VQSplashView::show(); }
