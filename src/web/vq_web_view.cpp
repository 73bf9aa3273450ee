/*
 * Builds and drives the web view of each page. Views made without a given configuration share one
 * configuration; it is built on first use from the configuration model with the shell's user
 * scripts and kept until reset. As its own UI delegate, the view turns the page's alert, confirm
 * and prompt panels into native alerts presented by its owning controller. It also decides whether
 * a page asking for a new window gets a new page, the same view or nothing. It places the floating
 * menu button by the model's switches, gathers the page's large images through a shell hook, and
 * calls named page handlers over the bridge hook, always answering the caller.
 */
#include "web/vq_web_view.h"

#include "config/net.h"
#include "config/vq_config.h"
#include "config/vq_model.h"
#include "platform/media/image_budget.h"
#include "platform/core/bundle.h"
#include "platform/core/localized.h"
#include "platform/core/script_string.h"
#include "platform/core/vq_url.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "ui/ui_helper.h"
#include "ui/vq_actions_view.h"
#include "ui/vq_splash_view.h"
#include "web/shell_hooks.h"
#include "web/vq_options.h"
#include "web/vq_web_view_controller.h"

#include <algorithm>

using platform::Json;
using platform::ui::AlertAction;
using platform::ui::AlertActionStyle;
using platform::ui::AlertController;
using platform::ui::AlertControllerStyle;
using platform::ui::Rect;
using platform::web::FrameInfo;
using platform::web::NavigationAction;
using platform::web::NavigationType;
using platform::web::ProcessPool;
using platform::web::UserScript;
using platform::web::UserScriptInjectionTime;
using platform::web::WebViewConfiguration;
using platform::web::WindowFeatures;

namespace {

// Injected first, at document start, into pages on the shared configuration; it stops the
// long-press callout on the page.
const char* const kNoCalloutScript = "document.documentElement.style.webkitTouchCallout='none';";

// Forms that post into a new window submit in the same window instead.
const char* const kFormTargetScript =
    "!function(){var f=document.getElementsByTagName('form');for(var i=0;i<f.length;i++){"
    "var t=f[i].getAttribute('target'),m=f[i].getAttribute('method');"
    "if(t&&m&&t.toLowerCase()==='_blank'&&m.toLowerCase()==='post')f[i].removeAttribute('target');}}();";

// Holds the shared configuration and stays empty until the first build.
// sharedWKWebViewConfiguration fills it and resetSharedConfigurationForTesting empties it.
std::shared_ptr<WebViewConfiguration>& sharedConfiguration() {
    static std::shared_ptr<WebViewConfiguration> configuration;
    return configuration;
}

// The script that loads one of the configuration's scripts into every frame.
// The URL is escaped: a quote in it must not end the string and run as script.
std::string scriptLoader(const std::string& url) {
    return "var a=document.createElement('script');a.src='" + platform::scriptStringEscape(url) +
           "',document.documentElement.appendChild(a);";
}

using platform::localized;

}  // namespace

VQWebView::VQWebView(const std::shared_ptr<WebViewConfiguration>& configuration) : WebView(Rect{}, configuration) {}

VQWebView::~VQWebView() = default;

// Passes no configuration, so the shared one is used.
std::shared_ptr<VQWebView> VQWebView::initWithViewController(
    const std::shared_ptr<VQWebViewController>& viewController) {
    return initWithViewController(viewController, nullptr);
}

std::shared_ptr<VQWebView> VQWebView::initWithViewController(const std::shared_ptr<VQWebViewController>& viewController,
                                                             const std::shared_ptr<WebViewConfiguration>& config) {
    auto model = Net::getVQ();
    if (!model) return nullptr;
    auto web = std::make_shared<VQWebView>(config ? config : sharedWKWebViewConfiguration());
    // Only a weak reference is kept, so the view does not keep its controller alive.
    web->viewController_ = viewController;
    // There is no bridge yet: callJsHandler answers "not handled" until setJsBridge installs one.
    web->jsBridge_ = nullptr;
    // The view is its own UI delegate. This step and showFloatView need the view to be owned by a
    // shared_ptr already, which make_shared above provides.
    web->setUIDelegate(std::static_pointer_cast<platform::web::UIDelegate>(web));
    web->setAllowsBackForwardNavigationGestures(true);
    // The button appears here only when the model's kFloatButton switch is on; createWebView adds
    // it to new pages itself.
    if (model->inB(SwitchB::kFloatButton)) web->showFloatView();
    return web;
}

std::shared_ptr<WebViewConfiguration> VQWebView::sharedWKWebViewConfiguration() {
    auto& shared = sharedConfiguration();
    // Once built, the configuration is reused as it is. Later changes to the model's script list
    // reach only a configuration built after a reset.
    if (shared) return shared;
    auto configuration = std::make_shared<WebViewConfiguration>();
    auto content = std::make_shared<platform::web::UserContentController>();
    // Injection order: the callout script, then one loader per model->jss entry in list order, all
    // at document start. The form fix runs at document end, once the page's forms exist.
    content->addUserScript(UserScript(kNoCalloutScript, UserScriptInjectionTime::AtDocumentStart, false));
    if (auto model = Net::getVQ(); model && model->jss) {
        for (const auto& url : *model->jss)
            content->addUserScript(UserScript(scriptLoader(url), UserScriptInjectionTime::AtDocumentStart, false));
    }
    content->addUserScript(UserScript(kFormTargetScript, UserScriptInjectionTime::AtDocumentEnd, false));
    configuration->userContentController = content;
    configuration->processPool = ProcessPool::create();
    // Media plays inline, may go to AirPlay and may start without a tap.
    configuration->allowsInlineMediaPlayback = true;
    configuration->allowsAirPlayForMediaPlayback = true;
    configuration->mediaPlaybackRequiresUserAction = false;
    shared = configuration;
    return shared;
}

// Created on the first call; every later call returns the same pool.
std::shared_ptr<ProcessPool> VQWebView::sharedProcessPool() {
    static std::shared_ptr<ProcessPool> pool = ProcessPool::create();
    return pool;
}

// The next sharedWKWebViewConfiguration call builds a new configuration from the model of that
// moment. Views already made keep the old one.
void VQWebView::resetSharedConfigurationForTesting() { sharedConfiguration().reset(); }

// ---- floating button ----

void VQWebView::showFloatView() {
    // Runs once per view: a subview already tagged kFloatViewTag means the button exists.
    if (viewWithTag(kFloatViewTag)) return;
    auto model = Net::getVQ();
    auto button = ZFRobotFloatingView::initWithFrame(Rect{});
    // The button is draggable only with the kFloatDraggable switch; without a model it stays
    // fixed.
    button->setDraggable(model && model->inB(SwitchB::kFloatDraggable));
    button->setTag(kFloatViewTag);
    // A non-empty image address from the model wins; otherwise the bundled "act_float" picture is
    // used, held to kMaxIconPixels.
    if (model && model->m27i && !model->m27i->empty())
        button->setImageURL(*model->m27i);
    else
        button->setImage(platform::pictureNamed("act_float", platform::kMaxIconPixels));
    button->setDelegate(
        std::static_pointer_cast<ZFRobotFloatingViewDelegate>(std::static_pointer_cast<VQWebView>(shared_from_this())));
    button->setUserInteractionEnabled(true);
    addSubview(button);
    // Forgetting the last laid-out size makes layoutFloatView place this new button even when the
    // view's size has not changed. The button is placed at once and again on the next layout pass.
    floatLaidOutFor_.reset();
    setNeedsLayout();
    layoutFloatView();
}

// Every layout pass checks the button, but the size guard in layoutFloatView moves it only when
// the size changes.
void VQWebView::layoutSubviews() {
    WebView::layoutSubviews();
    layoutFloatView();
}

void VQWebView::layoutFloatView() {
    auto button = viewWithTag(kFloatViewTag);
    // There is nothing to place when the tagged view is missing or sits under a parent other than
    // this view.
    if (!button || button->superview().get() != this) return;
    // Placed by the rules again only when this view's size changes: a drag
    // leaves the button where the user put it.
    auto size = bounds().size();
    if (floatLaidOutFor_ && *floatLaidOutFor_ == size) return;
    floatLaidOutFor_ = size;
    button->setAnchorPoint({0.5, 0.5});
    button->setFrame(floatViewFrame(Net::getVQ(), size));
}

// Width and height come from the model and are zero without one. Both go unchanged into the frame,
// with an 8-point margin from the chosen edges.
Rect VQWebView::floatViewFrame(const std::shared_ptr<VQModel>& model, platform::ui::Size in) {
    const double margin = 8;
    double w = model ? model->m27w : 0;
    double h = model ? model->m27h : 0;
    enum class H { Left, Right, Centre } hp = H::Centre;
    enum class V { Top, Bottom, Centre } vp = V::Top;
    int bit = 0;
    // The lowest-numbered switch that is on between kFloatBottomRight and kFloatCentre picks the
    // place. If none is on, or the one found is not named in the cases, the button goes top
    // centre.
    for (int b = SwitchB::kFloatBottomRight; b <= SwitchB::kFloatCentre && model; ++b)
        if (model->inB(b)) {
            bit = b;
            break;
        }
    switch (bit) {
        case SwitchB::kFloatBottomRight: hp = H::Right, vp = V::Bottom; break;
        case SwitchB::kFloatRight: hp = H::Right, vp = V::Centre; break;
        case SwitchB::kFloatTopRight: hp = H::Right, vp = V::Top; break;
        case SwitchB::kFloatBottomLeft: hp = H::Left, vp = V::Bottom; break;
        case SwitchB::kFloatLeft: hp = H::Left, vp = V::Centre; break;
        case SwitchB::kFloatTopLeft: hp = H::Left, vp = V::Top; break;
        case SwitchB::kFloatBottom: hp = H::Centre, vp = V::Bottom; break;
        case SwitchB::kFloatCentre: hp = H::Centre, vp = V::Centre; break;
        default: hp = H::Centre, vp = V::Top; break;
    }
    // Example: in a 375 by 667 view, a 60 by 60 button placed bottom right gets x 307 and y 599.
    // Placed centre it gets x 157.5 and y 303.5, and by default x 157.5 and y 8.
    double x = hp == H::Left ? margin : hp == H::Right ? in.width - margin - w : (in.width - w) / 2;
    double y = vp == V::Top ? margin : vp == V::Bottom ? in.height - margin - h : (in.height - h) / 2;
    return {x, y, w, h};
}

void VQWebView::didTapOnFloatingView(ZFRobotFloatingView&) {
    // Held weakly because the answer may come after the view is gone; in that case nothing opens.
    std::weak_ptr<VQWebView> weak = std::static_pointer_cast<VQWebView>(shared_from_this());
    callJsHandler("onMenuAction", std::nullopt, [weak](bool ok, std::optional<Json>) {
        // A page that reports ok has handled the tap itself.
        if (ok) return;
        auto self = weak.lock();
        if (!self) return;
        // The page did not take the tap: the sheet of the switched-on entries.
        VQActionsView::initWithButtons(std::nullopt, self)->show();
    });
}

// ---- images ----

std::string VQWebView::imageCollectionScript(std::int32_t minWidth, std::int32_t minHeight) {
    // An image without a source (a placeholder a page fills in later) is
    // left out: its empty address would spoil the whole collection.
    return "(function(w,h){var r={share_text:document.title+' '+location.href,items:[]},"
           "m=document.getElementsByTagName('img');for(var i=0;i<m.length;i++){var e=m[i];"
           "if(!e.getAttribute('src')||!e.src)continue;"
           "if(e.width>=w&&e.height>=h)r.items.push({url:e.src});}return r;})(" +
           std::to_string(minWidth) + "," + std::to_string(minHeight) + ")";
}

void VQWebView::showImages() {
    // The minimum width and height come from the model. Without a model both are 0, so every image
    // with a source counts.
    auto model = Net::getVQ();
    std::string script = imageCollectionScript(model ? model->m26w : 0, model ? model->m26h : 0);
    std::weak_ptr<VQWebView> weak = std::static_pointer_cast<VQWebView>(shared_from_this());
    evaluateJavaScript(script, [weak](std::optional<Json> result, std::optional<platform::web::WebError>) {
        auto self = weak.lock();
        // Anything other than a non-empty object with a non-empty "items" array shows nothing.
        if (!self || !result || !result->is_object() || result->empty()) return;
        auto found = result->find("items");
        if (found == result->end() || !found->is_array() || found->empty()) return;
        std::vector<std::string> urls;
        for (const auto& element : *found) {
            auto url = element.is_object() ? platform::jsonString(element, "url") : std::nullopt;
            // One image without an address spoils the whole collection.
            if (!url || url->empty()) return;
            // A page from the network shows no local file.
            if (!UiHelper::mayOpenFrom(url, self->url())) continue;
            urls.push_back(*url);
        }
        // Nothing opens when the filter above left no image.
        if (urls.empty()) return;
        auto shareText = platform::jsonString(*result, "share_text").value_or("");
        // The hook receives the viewer kept so far, and its result replaces it. With no hook set,
        // nothing opens.
        if (auto& show = ShellHooks::shared().showImages)
            self->viewer_ = show(self->viewer_, urls, shareText, self->viewController());
    });
}

// ---- page handlers ----

void VQWebView::callJsHandler(const std::string& name, const std::optional<Json>& appData, HandlerCallback callback) {
    // The page's answer reaches the caller as a flag and its data.
    ShellHooks::PageAnswer onAnswer;
    // Without a callback, no answer handler is built and the hook gets an empty one.
    if (callback) {
        onAnswer = [callback](const std::optional<Json>& answer) {
            // An absent or non-object answer counts as not handled: ok false and no data.
            if (!answer || !answer->is_object()) {
                callback(false, std::nullopt);
                return;
            }
            // "ok" goes through VQConfig::flagOf. "data" is passed on as found, or absent when the
            // key is missing.
            std::optional<Json> ok, data;
            if (auto it = answer->find("ok"); it != answer->end()) ok = *it;
            if (auto it = answer->find("data"); it != answer->end()) data = *it;
            callback(VQConfig::flagOf(ok), data);
        };
    }
    auto& call = ShellHooks::shared().callPageHandler;
    // Only a hook that accepts the call leaves the answer to the page. A missing bridge or hook,
    // or a refusal, falls through to the immediate answer below.
    if (jsBridge_ && call && call(*jsBridge_, name, appData, std::move(onAnswer))) return;
    // Without an injected transport nobody can answer: the caller hears
    // "not handled" at once rather than never.
    if (callback) callback(false, std::nullopt);
}

void VQWebView::setApplicationIconBadgeNumber(int number) {
    platform::ui::Application::shared().setBadgeNumber(number);
}

// ---- new windows ----

std::shared_ptr<platform::web::WebView> VQWebView::createWebView(
    platform::web::WebView& webView, const std::shared_ptr<WebViewConfiguration>& configuration,
    const NavigationAction& action, const WindowFeatures&) {
    const std::string u = action.request.url;
    auto model = Net::getVQ();
    // The URL's own xapp- navigation switch, when it gives one, overrides the model's
    // kNavigationMode switch.
    auto setting = VQPageSetting::fromUrl(u);
    bool navigationMode =
        setting->navigation_Exists() ? setting->navigation() : (model && model->inB(SwitchB::kNavigationMode));
    // The opener's current address goes to the new page as its referer.
    std::optional<std::string> referer = webView.url();

    // A navigation of type Other (neither link nor form) always becomes a new page on the engine's
    // configuration, returned to the engine as the new window. The float button is added unless
    // navigation mode is on.
    if (action.navigationType == NavigationType::Other) {
        auto web = UiHelper::startUrl(u, referer, nullptr, configuration);
        if (web && !navigationMode) web->showFloatView();
        return web;
    }
    // Any other new window needs an http(s) address; anything else opens nothing and loads
    // nothing.
    if (u.empty() || !UiHelper::isHttp(u)) return nullptr;
    auto target = VQPageSetting::target(u);
    // A "browser" target, or an address the model's page rules match, opens a separate page
    // without the engine's configuration, and the engine gets no window.
    if ((target && *target == "browser") || (model && model->page && model->page->otpMatches(u))) {
        auto web = UiHelper::startUrl(u, referer);
        if (web && !navigationMode) web->showFloatView();
        return nullptr;
    }
    // Form posts never open a new page; they load in the opener below.
    bool form = action.navigationType == NavigationType::FormSubmitted ||
                action.navigationType == NavigationType::FormResubmitted;
    // Example: a link asking for a new window in navigation mode, with kNewWindowInPlace off,
    // gives a new page. With navigation mode off, or with that switch on, the opener loads the
    // link itself and the engine gets no window.
    if (navigationMode && !(model && model->inB(SwitchB::kNewWindowInPlace)) && !form)
        return UiHelper::startUrl(u, referer, nullptr, configuration);
    webView.loadRequest(action.request);
    return nullptr;
}

// ---- script panels ----

namespace {

// Returns false when the controller is gone or refuses the alert. Each panel then finishes at
// once, so the page's script is not left waiting.
bool presentPanel(const std::shared_ptr<VQWebViewController>& owner, const std::shared_ptr<AlertController>& alert) {
    return owner && owner->presentViewController(alert, true);
}

}  // namespace

void VQWebView::runJavaScriptAlertPanel(platform::web::WebView&, const std::string& message, const FrameInfo&,
                                        std::function<void()> completionHandler) {
    auto alert = AlertController::make(std::nullopt, message, AlertControllerStyle::Alert);
    // The handler sits in one shared copy that the closure of every button reaches.
    auto done = std::make_shared<std::function<void()>>(std::move(completionHandler));
    alert->addAction(AlertAction::make(localized("ok"), AlertActionStyle::Default, [done](AlertAction&) {
        if (*done) (*done)();
    }));
    // If the alert is not shown, the handler runs at once.
    if (!presentPanel(viewController(), alert) && *done) (*done)();
}

void VQWebView::runJavaScriptConfirmPanel(platform::web::WebView&, const std::string& message, const FrameInfo&,
                                          std::function<void(bool)> completionHandler) {
    auto alert = AlertController::make(std::nullopt, message, AlertControllerStyle::Alert);
    auto done = std::make_shared<std::function<void(bool)>>(std::move(completionHandler));
    // "no" is the cancel button and answers false; "yes" answers true.
    alert->addAction(AlertAction::make(localized("no"), AlertActionStyle::Cancel, [done](AlertAction&) {
        if (*done) (*done)(false);
    }));
    alert->addAction(AlertAction::make(localized("yes"), AlertActionStyle::Default, [done](AlertAction&) {
        if (*done) (*done)(true);
    }));
    // If the alert is not shown, the answer is false, as with "no".
    if (!presentPanel(viewController(), alert) && *done) (*done)(false);
}

void VQWebView::runJavaScriptTextInputPanel(platform::web::WebView&, const std::string& prompt,
                                            const std::optional<std::string>& defaultText, const FrameInfo&,
                                            std::function<void(std::optional<std::string>)> completionHandler) {
    auto alert = AlertController::make(std::nullopt, prompt, AlertControllerStyle::Alert);
    auto done = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(completionHandler));
    alert->addTextField([defaultText](platform::ui::TextField& field) { field.setText(defaultText.value_or("")); });
    // The field is fetched after addTextField so that the OK closure reads what the user typed.
    // Without a field, OK answers an empty text.
    auto field = alert->textFields().empty() ? nullptr : alert->textFields().front();
    alert->addAction(AlertAction::make(localized("ok"), AlertActionStyle::Default, [done, field](AlertAction&) {
        if (*done) (*done)(field ? field->text() : std::string());
    }));
    // Cancel answers absent, which differs from OK with an empty field.
    alert->addAction(AlertAction::make(localized("cancel"), AlertActionStyle::Cancel, [done](AlertAction&) {
        if (*done) (*done)(std::nullopt);
    }));
    // If the alert is not shown, the answer is absent, as with Cancel.
    if (!presentPanel(viewController(), alert) && *done) (*done)(std::nullopt);
}

// A page that closes its own window takes the current page controller off through
// UiHelper::popViewController.
void VQWebView::webViewDidClose(platform::web::WebView&) { UiHelper::popViewController(); }
