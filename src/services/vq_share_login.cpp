// Login operations of the share service: WeChat login (an auth code from
// the WeChat app, exchanged at the gateway) and QQ login (authorisation in
// the QQ app, then the user's profile).

#include "services/vq_share.h"

#include "config/net.h"
#include "platform/core/bundle.h"
#include "platform/core/localized.h"
#include "ui/ui_helper.h"

using platform::Json;

namespace {

using platform::localized;

// The slot's callback, leaving the slot empty before the callback runs (it
// may start the next login).
VQShare::LoginCallback take(VQShare::LoginCallback& slot) {
    auto callback = std::move(slot);
    slot = nullptr;
    return callback;
}

void answer(VQShare::LoginCallback& slot, bool success, const std::optional<std::string>& message,
            const std::optional<Json>& result) {
    if (auto callback = take(slot)) callback(success, message, result);
}

}  // namespace

void VQShare::wxLogin(LoginCallback callback) {
    // Registers the app id with the library before asking it anything.
    defaultShare();
    if (!WXApi::isWXAppInstalled()) {
        if (callback) callback(false, localized("share_wx_not_install"), std::nullopt);
        return;
    }
    pendingWxLoginCallback = std::move(callback);
    auto req = std::make_shared<SendAuthReq>();
    req->scope = "snsapi_userinfo";
    req->state = "state";
    WXApi::sendReq(req);
}

void VQShare::onAuthResp(const SendAuthResp& resp) {
    if (resp.errCode != WXSuccess) {
        answer(pendingWxLoginCallback, false, localized("login_canceled"), std::nullopt);
        return;
    }
    // An answer without a code leaves "code" out, at the gateway and in the page's result.
    const std::optional<std::string> code = resp.code;
    UiHelper::showIndicatorInView(nullptr);
    // The exchange runs even with nobody waiting: the gateway learns of the login.
    Net::netWxLogin(code, [code](Net::Answer reply) {
        UiHelper::hideAllIndicatorInView(nullptr);
        if (!pendingWxLoginCallback) return;
        Json result = reply && reply->is_object() ? *reply : Json::object();
        // The code is the app's: without one, a "code" of the gateway's goes too.
        if (code)
            result["code"] = *code;
        else
            result.erase("code");
        answer(pendingWxLoginCallback, true, std::nullopt, result);
    });
}

void VQShare::qqLogin(LoginCallback callback) {
    auto oauth = defaultShare()->qqOAuth();
    pendingQQLoginCallback = std::move(callback);
    if (!oauth) return;
    oauth->authMode = kAuthModeQQApp;
    oauth->authorize({"get_user_info", "get_simple_userinfo", "add_share"}, false);
}

namespace {

// What every QQ login result carries: the login's token and openid.
Json qqIdentity(const std::shared_ptr<TencentOAuth>& oauth) {
    Json result = Json::object();
    if (!oauth) return result;
    if (oauth->accessToken()) result["access_token"] = *oauth->accessToken();
    if (oauth->openId()) result["openid"] = *oauth->openId();
    return result;
}

}  // namespace

void VQShare::tencentDidLogin() {
    if (qqOAuth_ && qqOAuth_->getUserInfo()) {
        UiHelper::showIndicatorInView(nullptr);
        return;
    }
    answer(pendingQQLoginCallback, true, std::nullopt, qqIdentity(qqOAuth_));
}

void VQShare::getUserInfoResponse(const std::optional<APIResponse>& response) {
    UiHelper::hideAllIndicatorInView(nullptr);
    if (!pendingQQLoginCallback) return;
    Json result = qqIdentity(qqOAuth_);
    if (response && response->retCode == 0 && !response->jsonResponse.is_null())
        result["userinfo"] = response->jsonResponse;
    answer(pendingQQLoginCallback, true, std::nullopt, result);
}

void VQShare::tencentDidNotLogin(bool cancelled) {
    (void)cancelled;
    answer(pendingQQLoginCallback, false, localized("login_canceled"), std::nullopt);
}

void VQShare::tencentDidNotNetWork() { answer(pendingQQLoginCallback, false, localized("login_error"), std::nullopt); }

std::vector<std::string> VQShare::getAuthorizedPermissions(const std::vector<std::string>& permissions,
                                                           const Json& extraParams) {
    (void)extraParams;
    return permissions;
}
