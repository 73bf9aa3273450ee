#include "bridge/bridge.h"

#include "bridge/plugin_manager.h"
#include "platform/net/http_client.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"

using platform::Json;

namespace {

// The lane of each web view's page bridge (or, before there is one, of its
// links), main thread only. Keyed by the web view itself, never by an
// address a later one may reuse: a gone page's lane lives on while its
// requests run, and no new page may join it.
using WebViewLanes = std::map<std::weak_ptr<const VQWebView>, std::weak_ptr<platform::HttpLane>, std::owner_less<>>;

WebViewLanes& webViewLanes() {
    static WebViewLanes lanes;
    return lanes;
}

std::shared_ptr<platform::HttpLane> laneOf(const std::shared_ptr<VQWebView>& web) {
    if (!web) return nullptr;
    auto found = webViewLanes().find(web);
    return found == webViewLanes().end() ? nullptr : found->second.lock();
}

void setLaneOf(const std::shared_ptr<VQWebView>& web, const std::shared_ptr<platform::HttpLane>& lane) {
    // Entries of web views or lanes that are gone stay until the next one comes.
    std::erase_if(webViewLanes(), [](const auto& entry) { return entry.first.expired() || entry.second.expired(); });
    webViewLanes()[web] = lane;
}

}  // namespace

std::shared_ptr<Bridge> Bridge::initWithWeb(std::shared_ptr<VQWebView> web) {
    return std::make_shared<Bridge>(std::move(web));
}

Bridge::Bridge(std::shared_ptr<VQWebView> web) : web_(std::move(web)), netLane_(platform::HttpLane::make()) {
    if (web_) setLaneOf(web_, netLane_);
}

std::shared_ptr<Bridge> Bridge::forLink(std::shared_ptr<VQWebView> web) {
    auto lane = laneOf(web);
    auto bridge = std::make_shared<Bridge>(nullptr);
    bridge->web_ = std::move(web);
    if (lane) {
        bridge->netLane_ = std::move(lane);
    } else if (bridge->web_) {
        // The web view's links share one lane until its page has a bridge.
        setLaneOf(bridge->web_, bridge->netLane_);
    }
    return bridge;
}

Bridge::~Bridge() = default;

const std::map<std::string, Bridge::Handler>& Bridge::handlerTable() {
    static const std::map<std::string, Handler> table = {
        {"debug", &Bridge::debug},
        // page and app
        {"setClipboardText", &Bridge::setClipboardText},
        {"getClipboardText", &Bridge::getClipboardText},
        {"cacheSize", &Bridge::cacheSize},
        {"clearCache", &Bridge::clearCache},
        {"getInstallId", &Bridge::getInstallId},
        {"getDeviceId", &Bridge::getDeviceId},
        {"net", &Bridge::net},
        {"appSettings", &Bridge::appSettings},
        {"appInfo", &Bridge::appInfo},
        {"action", &Bridge::action},
        {"uiNavigation", &Bridge::uiNavigation},
        {"uiShare", &Bridge::uiShare},
        {"uiActions", &Bridge::uiActions},
        {"uiRefresh", &Bridge::uiRefresh},
        {"canGoBack", &Bridge::canGoBack},
        {"canGoForward", &Bridge::canGoForward},
        {"backToHome", &Bridge::backToHome},
        {"open", &Bridge::open},
        {"setOptions", &Bridge::setOptions},
        {"openInBrowser", &Bridge::openInBrowser},
        {"toast", &Bridge::toast},
        {"exit", &Bridge::exit},
        // share
        {"share", &Bridge::share},
        {"shareText", &Bridge::shareText},
        {"shareImage", &Bridge::shareImage},
        {"shareMusic", &Bridge::shareMusic},
        {"shareVideo", &Bridge::shareVideo},
        // images
        {"shareImages", &Bridge::shareImages},
        {"showImages", &Bridge::showImages},
        // payment
        {"pay", &Bridge::pay},
        {"aliPay", &Bridge::aliPay},
        {"wxPay", &Bridge::wxPay},
        // login
        {"qqLogin", &Bridge::qqLogin},
        {"wxLogin", &Bridge::wxLogin},
        {"wxAppInstalled", &Bridge::wxAppInstalled},
        // scanning
        {"scan", &Bridge::scan},
        {"scanFromAlbum", &Bridge::scanFromAlbum},
        {"scanFromUrl", &Bridge::scanFromUrl},
        // contacts
        {"contactOne", &Bridge::contactOne},
        {"contactAll", &Bridge::contactAll},
    };
    return table;
}

bool Bridge::execute(const std::optional<Json>& message, BridgeCallback callback) {
    if (!message || !message->is_object()) return false;
    auto name = platform::jsonString(*message, "handlerName");
    std::optional<Json> data;
    if (auto it = message->find("data"); it != message->end()) data = *it;

    // Before the name is checked, so that refused calls show too.
    checkDebug(data, name);
    if (!name || name->empty()) return false;

    // A handler may end the page that owns this bridge.
    auto keep = weak_from_this().lock();
    Arg arg(data ? *data : Json::object(), std::move(callback));

    if (name->find('.') != std::string::npos) {
        if (!plugin_) plugin_ = PluginManager::initWithWeb(web_);
        auto plugin = plugin_;
        plugin->execute(*name, arg);
        return true;
    }

    const auto& table = handlerTable();
    if (auto it = table.find(*name); it != table.end()) {
        (this->*(it->second))(arg);
        return true;
    }

    unsupported(*name, arg);
    return false;
}

void Bridge::unsupported(const std::string& name, const Arg& arg) {
    std::string text = name + " function not supported";
    UiHelper::toast(text, web_);
    callbackResult(kBridgeNotSupported, text, arg.callback());
}

void Bridge::checkDebug(const std::optional<Json>& data, const std::optional<std::string>& name) {
    if (!inDebug_) return;
    std::string value = data ? data->dump(2, ' ', false, Json::error_handler_t::replace) : std::string("(null)");
    UiHelper::alertWithTitle(std::string("App Received"), "Name: " + name.value_or("(null)") + "\nValue:" + value);
}

void Bridge::debug(const Arg&) { inDebug_ = true; }
