// Payment operations of the share service: WeChat Pay and Alipay with their
// pending results, Alipay web-payment pages turned into app payments, and
// the routing of URLs and WeChat responses that come back from other apps.

#include "services/vq_share.h"

#include "config/vq_config.h"
#include "platform/core/bundle.h"
#include "platform/core/checked_number.h"
#include "platform/core/localized.h"
#include "platform/core/run_loop.h"
#include "platform/core/text.h"
#include "platform/core/vq_url.h"
#include "platform/web/web_view.h"
#include "sdk/alipay.h"
#include "ui/ui_helper.h"

#include <cstdlib>

using platform::Json;

namespace {

using platform::localized;

using platform::nonEmpty;

// Takes the slot's callback and empties the slot, so that a callback that
// starts a new payment finds the slot free.
template <class F>
F take(F& slot) {
    F callback = std::move(slot);
    slot = nullptr;
    return callback;
}

}  // namespace

std::optional<long long> VQShare::integerValue(const Json& value) {
    if (value.is_number()) return platform::checkedNumber<long long>(value);
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (!value.is_string()) return std::nullopt;
    // strtoll skips leading white space, takes a sign and clamps on overflow.
    return std::strtoll(value.get_ref<const std::string&>().c_str(), nullptr, 10);
}

void VQShare::wxPay(const std::string& appId, const std::string& partnerId, const std::string& prepayId,
                    const std::string& nonceStr, const std::string& package, const std::string& sign,
                    std::uint32_t timeStamp, PayCallback callback) {
    // The request goes out under the id registered with the library.
    (void)appId;
    defaultShare();
    if (!WXApi::isWXAppInstalled()) {
        std::string text = localized("share_wx_not_install");
        UiHelper::alertWithTitle(localized("message"), text);
        if (callback) callback(false, text);
        return;
    }
    pendingWxPayCallback = std::move(callback);
    auto req = std::make_shared<PayReq>();
    req->partnerId = partnerId;
    req->prepayId = prepayId;
    req->nonceStr = nonceStr;
    req->timeStamp = timeStamp;
    req->package = package;
    req->sign = sign;
    // A request the library cannot send keeps its callback waiting, as one
    // that WeChat never answers.
    WXApi::sendReq(req);
}

void VQShare::aliPay(const std::optional<std::string>& orderString, PayCallback callback) {
    auto scheme = VQConfig::alipay();
    if (!nonEmpty(scheme)) {
        if (callback) callback(false, localized("alipay_not_support"));
        return;
    }
    if (!nonEmpty(orderString)) {
        if (callback) callback(false, std::string("Missing Parameter orderString"));
        return;
    }
    pendingAlipayCallback = std::move(callback);
    AlipayClient::defaultService().payOrder(*orderString, *scheme,
                                            [](const Json& result) { doAlipayCallback(result); });
}

void VQShare::doAlipayCallback(const Json& result) {
    auto callback = take(pendingAlipayCallback);
    if (!callback) return;
    bool success =
        result.is_object() && result.contains("resultStatus") && integerValue(result["resultStatus"]) == 9000;
    callback(success, platform::toJsonText(result));
}

bool VQShare::aliPayH5(const std::string& url, const WebPtr& webView) {
    auto& alipay = AlipayClient::defaultService();
    std::string orderInfo = alipay.fetchOrderInfoFromH5PayUrl(url);
    if (orderInfo.empty()) return false;
    auto scheme = VQConfig::alipay();
    if (!nonEmpty(scheme)) return false;
    if (!AlipayClient::isAppInstalled()) return false;
    std::weak_ptr<platform::web::WebView> weakWeb = webView;
    alipay.payUrlOrder(orderInfo, *scheme, [weakWeb](const Json& result) {
        if (!result.is_object()) return;
        auto processed = result.find("isProcessUrlPay");
        if (processed == result.end() || !VQConfig::flagOf(*processed)) return;
        auto returnUrl = platform::jsonString(result, "returnUrl");
        if (!nonEmpty(returnUrl)) return;
        platform::RunLoop::main().post([weakWeb, url = *returnUrl] {
            if (auto web = weakWeb.lock()) web->loadRequest(platform::web::URLRequest(url));
        });
    });
    return true;
}

bool VQShare::handleOpenUrl(const std::string& url) {
    auto share = defaultShare();
    QQApiInterface::handleOpenURL(url, share->qqDelegate());
    TencentOAuth::HandleOpenURL(url);
    WXApi::handleOpenURL(url, share);
    auto parts = VQUrl::parse(url);
    if (parts && parts->host == AlipayClient::kResultHost)
        AlipayClient::defaultService().processOrderWithPaymentResult(
            url, [](const Json& result) { doAlipayCallback(result); });
    return true;
}

void VQShare::onResp(const BaseResp& resp) {
    if (dynamic_cast<const PayResp*>(&resp)) {
        auto callback = take(pendingWxPayCallback);
        if (!callback) return;
        if (resp.errCode == WXSuccess) {
            callback(true, std::nullopt);
        } else {
            callback(false, "errCode: " + std::to_string(resp.errCode) + ", errStr: " + resp.errStr.value_or("(null)"));
        }
    } else if (dynamic_cast<const SendMessageToWXResp*>(&resp)) {
        doShareCallback(resp.errCode == WXSuccess);
    } else if (auto auth = dynamic_cast<const SendAuthResp*>(&resp)) {
        onAuthResp(*auth);
    }
}
