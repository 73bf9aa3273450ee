#include "bridge/vq_js_bridge.h"

#include "bridge/bridge.h"
#include "bridge/bridge_result.h"
#include "bridge/wk_velomira.h"
#include "platform/core/json.h"
#include "platform/core/vq_url.h"
#include "web/vq_web_view.h"

using platform::Json;

std::shared_ptr<VQJsBridge> VQJsBridge::bridgeForWebView(const std::shared_ptr<VQWebView>& webView) {
    auto bridge = std::make_shared<VQJsBridge>();
    bridge->registerHandlersForWebView(webView);
    return bridge;
}

void VQJsBridge::registerHandlersForWebView(const std::shared_ptr<VQWebView>& webView) {
    if (jsBridge_ || !webView) return;
    auto previous = webView->navigationDelegate();
    jsBridge_ = WKVelomira::bridgeForWebView(webView);
    webView->setJsBridge(jsBridge_);
    if (previous) jsBridge_->setWebViewDelegate(previous);
    // Every answer here is a result; one the page cannot be handed is a failure.
    jsBridge_->setRefusedAnswer([](const std::string& reason) { return answerValue(kBridgeFailed, reason); });

    // Weak both ways: the page controller owns this object and the web view,
    // the web view owns the transport, and the transport owns this handler.
    std::weak_ptr<VQJsBridge> weakSelf = weak_from_this();
    std::weak_ptr<VQWebView> weakWeb = webView;
    jsBridge_->setVqHandler([weakSelf, weakWeb](const Json& message, const VelomiraResponseCallback& responseCallback) {
        auto self = weakSelf.lock();
        auto web = weakWeb.lock();
        if (!self || !web) return;
        if (!self->bridge_) self->bridge_ = Bridge::initWithWeb(web);
        auto bridge = self->bridge_;
        bridge->execute(message, responseCallback);
    });
}

bool VQJsBridge::handleJsBridge(const std::shared_ptr<VQWebView>& webView, const std::string& url) {
    static const std::string kPrefix = "jsbridge:";
    if (url.compare(0, kPrefix.size(), kPrefix) != 0) return false;

    auto decoded = VQUrl::percentDecode(url.substr(kPrefix.size()));
    if (!decoded || decoded->empty()) return true;
    auto calls = platform::parseJson(*decoded);
    if (!calls || !calls->is_array() || calls->empty()) return true;

    // This link's own bridge: its debug state and plugins are shared with no
    // other call; its requests wait in the page's lane.
    auto bridge = Bridge::forLink(webView);
    for (const auto& call : *calls) {
        if (!call.is_object()) continue;
        auto name = call.find("name");
        if (name == call.end() || !name->is_string()) continue;
        auto data = call.find("data");
        Json message = {{"handlerName", *name},
                        {"data", data != call.end() && data->is_object() ? *data : Json::object()}};
        bridge->execute(message, nullptr);
    }
    return true;
}
