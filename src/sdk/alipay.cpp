/*
 * Simulates the Alipay client library's payment round trip, with all state held in one shared
 * State value. payOrder and payUrlOrder go through startPayment, which records the payment, keeps
 * its callback as the single pending one and lets a responder or an alert decide the result. The
 * result reaches answer later through sdk::later. answer either calls the pending callback
 * directly or opens a result URL into the application, which processOrderWithPaymentResult parses
 * to call the pending or standby callback. fetchOrderInfoFromH5PayUrl turns a web-cashier URL into
 * the JSON order information that paidResult later reads "returnUrl" from.
 */
#include "sdk/alipay.h"

#include "platform/core/vq_url.h"
#include "sdk/other_app.h"

#include <algorithm>
#include <cctype>

using platform::Json;

namespace {

// Kept in one function-local static so resetForTesting can replace every field at once by
// assigning a fresh State.
struct State {
    // Override handed to sdk::installedBySetting together with the settings key; setInstalled
    // writes it.
    std::optional<bool> installed;
    // When non-null, startPayment lets it decide every payment in place of the alert.
    AlipayClient::Responder responder;
    // The callback of the payment waiting for the app.
    AlipayClient::Callback pending;
    // Every started payment, including ones whose callback a later payment replaced.
    std::vector<AlipayClient::Payment> payments;
    std::vector<std::string> returnUrls;
};

State& state() {
    static State s;
    return s;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The path of an absolute URL: from the end of its authority to its query.
std::string pathOf(const std::string& url) {
    auto start = url.find("://");
    if (start == std::string::npos) return {};
    auto slash = url.find('/', start + 3);
    if (slash == std::string::npos) return {};
    auto end = url.find_first_of("?#", slash);
    return url.substr(slash, end == std::string::npos ? std::string::npos : end - slash);
}

// Alipay's web cashier: the pages that a phone with the app pays in the app.
bool isWebCashier(const std::string& url) {
    auto parts = VQUrl::parse(url);
    if (!parts) return false;
    // Scheme and host are compared lowercased, but the path is matched case-sensitively: it must
    // start with "/cashier/" or be exactly "/gateway.do".
    auto scheme = lower(parts->scheme);
    if (scheme != "http" && scheme != "https") return false;
    auto host = lower(parts->host);
    if (host != "mclient.alipay.com" && host != "mapi.alipay.com") return false;
    auto path = pathOf(url);
    return path.rfind("/cashier/", 0) == 0 || path == "/gateway.do";
}

}  // namespace

AlipayClient& AlipayClient::defaultService() {
    static AlipayClient client;
    return client;
}

bool AlipayClient::isAppInstalled() { return sdk::installedBySetting(state().installed, kInstalledDefaultsKey); }

std::string AlipayClient::resultUrl(const std::string& scheme, const Json& resultDic) {
    return sdk::appUrl(scheme, kResultHost, {{kResultKey, platform::toJsonText(resultDic)}});
}

void AlipayClient::payOrder(const std::string& orderStr, const std::string& scheme, Callback callback) {
    startPayment({orderStr, scheme, false}, std::move(callback));
}

bool AlipayClient::payUrlOrder(const std::string& orderInfo, const std::string& scheme, Callback callback) {
    // An empty order is refused before anything is recorded, so no payment is kept and the
    // callback is dropped uncalled.
    if (orderInfo.empty()) return false;
    startPayment({orderInfo, scheme, true}, std::move(callback));
    return true;
}

Json AlipayClient::paidResult(const Payment& payment) {
    if (!payment.fromWebPage) return Json{{"resultStatus", kStatusPaid}, {"memo", ""}, {"result", ""}};
    std::string returnUrl;
    // An order that is not a JSON object, or lacks a "returnUrl" string, gives an empty returnUrl
    // rather than failing.
    if (auto info = platform::parseJson(payment.order); info && info->is_object())
        returnUrl = platform::jsonString(*info, "returnUrl").value_or("");
    return Json{{"resultStatus", kStatusPaid}, {"isProcessUrlPay", true}, {"returnUrl", returnUrl}};
}

Json AlipayClient::cancelledResult(const Payment& payment) {
    if (!payment.fromWebPage) return Json{{"resultStatus", kStatusCancelled}, {"memo", "用户中途取消"}, {"result", ""}};
    return Json{{"resultStatus", kStatusCancelled}, {"isProcessUrlPay", false}, {"returnUrl", ""}};
}

void AlipayClient::startPayment(Payment payment, Callback callback) {
    auto& s = state();
    // Recorded before the responder runs, so payments() lists it even if the responder never
    // answers.
    s.payments.push_back(payment);
    // One payment at a time: a new one takes the place of one still waiting.
    s.pending = std::move(callback);
    std::string scheme = payment.scheme;
    // The scheme is captured by value so each answer builds its result URL with its own payment's
    // scheme; the delay through sdk::later keeps the callback from running inside the pay call.
    auto answerLater = [this, scheme](const Json& result) {
        sdk::later([this, scheme, result] { answer(scheme, result); });
    };
    if (s.responder) {
        s.responder(payment, answerLater);
        return;
    }
    std::string question = payment.fromWebPage ? "Pay the order of this web page with Alipay?"
                                               : "Pay this application's order with Alipay?";
    // The alert's approve or cancel becomes the paid or cancelled result for this payment's kind.
    sdk::askPerson("Alipay", question, "Pay", [payment, answerLater](bool approved) {
        answerLater(approved ? paidResult(payment) : cancelledResult(payment));
    });
}

void AlipayClient::answer(const std::string& scheme, const Json& result) {
    auto& s = state();
    // The installed check happens at answer time, so changing setInstalled between paying and
    // answering changes the route.
    if (!isAppInstalled()) {
        // Paid in the library's own cashier: no app to return from.
        auto callback = std::move(s.pending);
        s.pending = nullptr;
        if (callback) callback(result);
        return;
    }
    std::string url = resultUrl(scheme, result);
    // Each answer with the app installed opens and records its own URL, so repeated answers give
    // repeated result URLs.
    s.returnUrls.push_back(url);
    sdk::openIntoApplication(url, kAppBundleId);
}

void AlipayClient::processOrderWithPaymentResult(const std::string& resultUrl, Callback standbyCallback) {
    auto parts = VQUrl::parse(resultUrl);
    // The host must equal "safepay" exactly and the scheme is not checked; every rejected URL
    // returns without touching the pending callback.
    if (!parts || parts->host != kResultHost) return;
    auto query = VQUrl::queryDictionary(resultUrl);
    if (!query || !query->count(kResultKey)) return;
    auto result = platform::parseJson(query->at(kResultKey));
    if (!result || !result->is_object()) return;
    auto& s = state();
    // The pending callback wins over the standby one; the standby callback runs only when no
    // payment is waiting.
    auto callback = std::move(s.pending);
    s.pending = nullptr;
    if (callback)
        callback(*result);
    else if (standbyCallback)
        standbyCallback(*result);
}

std::string AlipayClient::fetchOrderInfoFromH5PayUrl(const std::string& url) {
    if (!isWebCashier(url)) return {};
    // Output is JSON text {"url": ..., "returnUrl": ...}, the form paidResult parses for a
    // web-page payment; returnUrl is left out when the query has no "return_url".
    Json info = {{"url", url}};
    if (auto query = VQUrl::queryDictionary(url)) {
        auto found = query->find("return_url");
        if (found != query->end()) info["returnUrl"] = found->second;
    }
    return platform::toJsonText(info);
}

const std::vector<AlipayClient::Payment>& AlipayClient::payments() { return state().payments; }
const std::vector<std::string>& AlipayClient::returnUrls() { return state().returnUrls; }

void AlipayClient::setResponder(Responder responder) { state().responder = std::move(responder); }
void AlipayClient::setInstalled(std::optional<bool> installed) { state().installed = installed; }
void AlipayClient::forgetCallbackForTesting() { state().pending = nullptr; }
void AlipayClient::resetForTesting() { state() = State{}; }
