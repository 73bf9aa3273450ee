// The handlers that serve the page itself and the application: pasteboard,
// caches, identifiers, application information, the action sheet, the page
// controller's bar and refresh switches, back and forward state, opening
// URLs, display options, toasts and going to the background.

#include "bridge/bridge.h"
#include "bridge/bridge_handlers_url.h"
#include "bridge/bridge_result.h"
#include "config/net.h"
#include "config/vq_cache.h"
#include "config/vq_config.h"
#include "platform/core/json_text.h"
#include "platform/core/vq_url.h"
#include "platform/ui/application.h"
#include "platform/ui/pasteboard.h"
#include "services/plugin_methods.h"
#include "ui/ui_helper.h"
#include "ui/vq_actions_view.h"
#include "web/vq_options.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using platform::Json;

namespace {

using platform::jsonMember;
using platform::jsonTextAt;
using plugin_methods::flagAt;
using plugin_methods::integerAt;

// A non-empty text, else absent (the handler then does nothing).
std::optional<std::string> nonEmptyTextAt(const Json& data, const char* key) {
    // An empty text is treated like a missing key, so every handler built on this ignores "" the
    // same way it ignores an absent value.
    auto text = jsonTextAt(data, key);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// The text form ("%@") of any value, as the page sees a value written out.
std::string describe(const Json* v) {
    // A missing key and a JSON null both give "(null)"; true and false give "1" and "0"; arrays
    // and objects give their JSON text, e.g. {"a":1}.
    if (!v || v->is_null()) return "(null)";
    if (v->is_string()) return v->get<std::string>();
    if (v->is_boolean()) return v->get<bool>() ? "1" : "0";
    if (v->is_number()) return platform::jsonNumberText(*v);
    return v->dump();
}

}  // namespace

std::shared_ptr<VQOptions> Bridge::JSONObject2Options(const Json& data) {
    auto options = VQOptions::init();
    // Three states per flag: -1 when the key is absent, else 1 or 0 as flagAt reads it; e.g.
    // {"refresh": false} sets 0, while no "refresh" key sets -1.
    auto flag01 = [&](const char* key) { return jsonMember(data, key) ? (flagAt(data, key) ? 1 : 0) : -1; };
    options->setShowTitle(flag01("showTitle"));
    options->setTitleColor(jsonTextAt(data, "titleColor"));
    options->setTitleText(jsonTextAt(data, "titleText"));
    options->setTitleTextColor(jsonTextAt(data, "titleTextColor"));
    options->setFullScreen(flag01("fullScreen"));
    options->setStatusBarColor(jsonTextAt(data, "statusBarColor"));
    options->setStatusBarBlackText(flag01("statusBarBlackText"));
    // The orientation follows the same rule: -1 when the key is absent, else the page's integer as
    // given.
    options->setScreenOrientation(jsonMember(data, "screenOrientation") ? integerAt(data, "screenOrientation") : -1);
    options->setRefresh(flag01("refresh"));
    return options;
}

void Bridge::setClipboardText(const Arg& arg) {
    // Without a "text" key, describe yields "(null)", and that text is put on the pasteboard.
    platform::Pasteboard::general().setString(describe(jsonMember(arg.data(), "text")));
}

void Bridge::getClipboardText(const Arg& arg) {
    auto text = platform::Pasteboard::general().string();
    // A pasteboard with no string answers an empty text.
    callbackText(text ? *text : std::string(), arg.callback());
}

void Bridge::cacheSize(const Arg& arg) {
    auto callback = arg.callback();
    // The size arrives through the cache's callback and goes to the page as decimal text, e.g.
    // "1048576".
    VQCache::size([callback](std::uint64_t bytes) { callbackText(std::to_string(bytes), callback); });
}

void Bridge::clearCache(const Arg& arg) {
    auto callback = arg.callback();
    // The page gets code 0 with no message only after clearing reports completion.
    VQCache::clear([callback] { callbackResult(0, std::nullopt, callback); });
}

void Bridge::getInstallId(const Arg& arg) { callbackText(VQConfig::installId(), arg.callback()); }

void Bridge::getDeviceId(const Arg& arg) { callbackText(VQConfig::deviceId(), arg.callback()); }

void Bridge::appSettings(const Arg&) { UiHelper::openAppSettings(); }

void Bridge::appInfo(const Arg& arg) {
    // Zero-initialised so that, when uname fails, deviceName simply stays empty; on success it
    // reads like "host (machine release)".
    struct utsname system {};
    std::string deviceName;
    if (::uname(&system) == 0)
        deviceName = std::string(system.nodename) + " (" + system.machine + " " + system.release + ")";
    // Without a model, appId is 0 and url and packageName are empty texts.
    auto model = Net::getVQ();
    auto orEmpty = [](const std::optional<std::string>& s) { return s ? *s : std::string(); };
    // certMD5 and certSHA1 are always sent as empty texts.
    Json info = {
        {"appId", model ? model->vqid : 0},
        {"appVer", VQConfig::appVer()},
        {"appName", orEmpty(VQConfig::appName())},
        {"url", model ? orEmpty(model->url) : std::string()},
        {"packageName", model ? orEmpty(model->key) : std::string()},
        {"platformVer", Net::kShellVersion},
        {"deviceName", deviceName},
        {"deviceId", VQConfig::deviceId()},
        {"installId", VQConfig::installId()},
        {"certMD5", ""},
        {"certSHA1", ""},
    };
    callbackJson(info, arg.callback());
}

void Bridge::uiNavigation(const Arg& arg) {
    // This and the next three switches do nothing when there is no web view or no page controller;
    // each reads its flag from "b".
    if (auto page = web_ ? web_->viewController() : nullptr) page->uiNavigation(flagAt(arg.data(), "b"));
}

void Bridge::uiShare(const Arg& arg) {
    if (auto page = web_ ? web_->viewController() : nullptr) page->uiShare(flagAt(arg.data(), "b"));
}

void Bridge::uiActions(const Arg& arg) {
    if (auto page = web_ ? web_->viewController() : nullptr) page->uiActions(flagAt(arg.data(), "b"));
}

void Bridge::uiRefresh(const Arg& arg) {
    if (auto page = web_ ? web_->viewController() : nullptr) page->uiRefresh(flagAt(arg.data(), "b"));
}

// With no web view, both history answers are false.
void Bridge::canGoBack(const Arg& arg) { callbackBool(web_ && web_->canGoBack(), arg.callback()); }

void Bridge::canGoForward(const Arg& arg) { callbackBool(web_ && web_->canGoForward(), arg.callback()); }

void Bridge::backToHome(const Arg& arg) { UiHelper::popToRootViewController(flagAt(arg.data(), "loadHomePage")); }

void Bridge::open(const Arg& arg) {
    auto url = nonEmptyTextAt(arg.data(), "url");
    // An absent or empty "url" makes the call a silent no-op.
    if (!url) return;
    // A page from the network opens no local file.
    if (!UiHelper::mayOpenFrom(url, web_ ? web_->url() : std::nullopt)) return;
    // The display options come from the same object as "url", so the page sends keys such as
    // "fullScreen" beside it.
    auto options = JSONObject2Options(arg.data());
    auto page = web_ ? web_->viewController() : nullptr;
    UiHelper::startUrl(url, options, page ? page->navigationController() : nullptr);
}

void Bridge::setOptions(const Arg& arg) {
    auto page = web_ ? web_->viewController() : nullptr;
    if (!page) return;
    auto options = JSONObject2Options(arg.data());
    // Unlike open, the options here carry the page's "url" too, possibly absent.
    options->setUrl(jsonTextAt(arg.data(), "url"));
    page->setOptions(options);
}

void Bridge::openInBrowser(const Arg& arg) {
    auto text = nonEmptyTextAt(arg.data(), "s");
    // The text must pass both the well-formedness check and VQUrl parsing; a refusal shows nothing
    // and gives no answer.
    if (!text || !bridge_handlers::isWellFormedUrl(*text) || !VQUrl::parse(*text)) return;
    UiHelper::openURL(*text);
}

void Bridge::toast(const Arg& arg) {
    auto text = nonEmptyTextAt(arg.data(), "s");
    if (!text) return;
    UiHelper::toast(*text, web_);
}

// The application is suspended to the background, not ended.
void Bridge::exit(const Arg&) { platform::ui::Application::shared().suspend(); }

// The page's action sheet with the entries the page names in "btns" (the
// value goes on as it came); no answer.
void Bridge::action(const Arg& arg) {
    const Json* btns = jsonMember(arg.data(), "btns");
    // A missing "btns" is handed on as absent rather than as an empty list.
    auto sheet = VQActionsView::initWithButtons(btns ? std::optional<Json>(*btns) : std::nullopt, web_);
    sheet->show();
}
