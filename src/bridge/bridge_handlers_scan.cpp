// The QR scanning handlers and the scan answer.

#include "bridge/bridge.h"

#include "config/vq_config.h"
#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/ui/window.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

namespace {

// Read as the platform reads a flag; absent is false.
bool needResult(const Arg& arg) {
    auto it = arg.data().find("needResult");
    return it != arg.data().end() && VQConfig::flagOf(*it);
}

// What a still picture gave: the text for the page in result mode, else the
// gateway's QR page for a code or a toast when none was found.
VQTools::QrCallback answerOrOpen(bool result, BridgeCallback callback, std::shared_ptr<VQWebView> web) {
    return [result, callback = std::move(callback), web = std::move(web)](std::optional<std::string> text) {
        if (result) {
            callbackText(text.value_or(std::string()), callback);
            return;
        }
        if (!text) return;
        if (text->empty()) {
            UiHelper::toast(platform::Bundle::main().localizedString("long_click_qr_failed"));
            return;
        }
        auto page = web ? web->viewController() : nullptr;
        UiHelper::showQrCode(*text, page ? page->navigationController() : nullptr);
    };
}

}  // namespace

void Bridge::scan(const Arg& arg) {
    auto window = platform::ui::Window::keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return;
    bool result = needResult(arg);
    // A newer call takes the slot; the older one is never answered.
    callback_ = arg.callback();
    auto screen = VQQrViewController::initWithNeedResult(result);
    screen->setQrDelegate(weak_from_this().lock());
    root->presentViewController(screen, true);
}

void Bridge::scanFromAlbum(const Arg& arg) {
    auto page = web_ ? web_->viewController() : nullptr;
    VQTools::extractQrCodeFromAlbum(page, answerOrOpen(needResult(arg), arg.callback(), web_));
}

void Bridge::scanFromUrl(const Arg& arg) {
    VQTools::extractQrCodeFromUrl(web_, platform::jsonString(arg.data(), "imageUrl"),
                                  answerOrOpen(needResult(arg), arg.callback(), web_));
}

void Bridge::scanDone(const std::optional<std::string>& code) {
    if (!callback_) return;
    auto callback = std::exchange(callback_, nullptr);
    callbackText(code.value_or(std::string()), callback);
}
