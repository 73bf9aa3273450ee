// The login handlers: WeChat and QQ login, and whether the WeChat app is
// installed.

#include "bridge/bridge.h"

#include "config/vq_config.h"
#include "platform/core/bundle.h"
#include "platform/core/localized.h"
#include "services/vq_share.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"

namespace {

using platform::localized;

// Success: code 0 with the result dictionary's JSON text; failure: code 100
// with the message, or "login_canceled" without one.
VQShare::LoginCallback answerPage(const BridgeCallback& callback) {
    return [callback](bool success, const std::optional<std::string>& message,
                      const std::optional<platform::Json>& result) {
        if (success)
            callbackResult(kBridgeOk, jsonText(result), callback);
        else
            callbackResult(kBridgeFailed, message ? *message : localized("login_canceled"), callback);
    };
}

}  // namespace

void Bridge::wxAppInstalled(const Arg& arg) { callbackBool(VQShare::isWxInstalled(), arg.callback()); }

void Bridge::wxLogin(const Arg& arg) {
    if (!VQConfig::hasWeixin()) {
        UiHelper::toast(localized("login_wx_not_config"), web_);
        return;
    }
    VQShare::wxLogin(answerPage(arg.callback()));
}

void Bridge::qqLogin(const Arg& arg) {
    if (!VQConfig::hasQQ()) {
        UiHelper::toast(localized("login_qq_not_config"), web_);
        return;
    }
    VQShare::qqLogin(answerPage(arg.callback()));
}
