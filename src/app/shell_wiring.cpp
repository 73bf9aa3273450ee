/*
 * Fills the shared ShellHooks with lambdas that pass the shell's requests on to the bridge and the
 * services: installing a page's bridge, "jsbridge:" links, calls of page handlers,
 * shopping-library links, Alipay H5 pages, sharing, the scan screen and the picture viewer.
 * wireShell fills the bridge hooks first, then the service hooks. Filling the service hooks also
 * gives the shopping library the shell's load-failure page. Each hook only forwards its arguments
 * to one service call.
 */
#include "app/shell_wiring.h"

#include "bridge/vq_js_bridge.h"
#include "bridge/wk_velomira.h"
#include "services/plugin_b.h"
#include "services/vq_photo_view.h"
#include "services/vq_qr_view_controller.h"
#include "services/vq_share.h"
#include "services/vq_share_actions.h"
#include "sdk/alibc.h"
#include "web/shell_hooks.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

namespace {

// The page's bridge: its object, "jsbridge:" links and calls of page handlers.
void wireBridge(ShellHooks& hooks) {
    hooks.installBridge = [](const std::shared_ptr<VQWebView>& web) { return VQJsBridge::bridgeForWebView(web); };
    hooks.handleJsBridge = [](const std::shared_ptr<VQWebView>& web, const std::string& url) {
        return VQJsBridge::handleJsBridge(web, url);
    };
    hooks.callPageHandler = [](WKVelomira& transport, const std::string& name,
                               const std::optional<platform::Json>& data, ShellHooks::PageAnswer answer) {
        // Without an injected bridge the call is not sent. The answer callback is dropped without
        // running, and false tells the caller so.
        if (!transport.jsBridgeInjected()) return false;
        transport.callHandler(name, data, std::move(answer));
        return true;
    };
}

// The services that navigation meets and the page's controls open.
void wireServices(ShellHooks& hooks) {
    hooks.handleAlibc = [](const std::shared_ptr<VQWebView>& web, const std::string& url) {
        return PluginB::handleAlibc(web, url);
    };
    // The shopping library's own pages fail the way the shell's pages do.
    AlibcTradeSDK::setLoadFailurePage(&VQWebViewController::showLoadFailure);
    hooks.aliPayH5 = [](const std::string& url, const std::shared_ptr<VQWebView>& web) {
        return VQShare::aliPayH5(url, web);
    };
    hooks.sharePage = [](const std::shared_ptr<VQWebView>& web, std::optional<std::int32_t> to) {
        // Without a target the request is the page itself, and the chooser settles where it goes.
        std::shared_ptr<VQShareWebOption> option;
        if (to) {
            option = std::make_shared<VQShareWebOption>();
            option->to = *to;
        }
        VQShareActions::shareTo(option, web, nullptr, true);
    };
    hooks.qrScreen = [] { return std::make_shared<VQQrViewController>(); };
    hooks.showImages = [](std::shared_ptr<VQPhotoView> viewer, const std::vector<std::string>& urls,
                          const std::string& shareText, const std::shared_ptr<platform::ui::ViewController>& from) {
        // The options start from the app's switches, with one item per URL in the given order. An
        // empty list gives no items.
        auto option = VQPhotoViewOption::fromSwitches();
        for (const auto& url : urls) {
            auto item = std::make_shared<VQPhotoViewOptionItem>();
            item->url = url;
            option->items.push_back(item);
        }
        option->share_text = shareText;
        // A viewer passed in is shown again. Without one, a new one is made. The viewer shown is
        // returned for the caller to pass back on the next call.
        if (!viewer) viewer = std::make_shared<VQPhotoView>();
        viewer->show(option, from);
        return viewer;
    };
}

}  // namespace

void wireShell() {
    auto& hooks = ShellHooks::shared();
    wireBridge(hooks);
    wireServices(hooks);
}
