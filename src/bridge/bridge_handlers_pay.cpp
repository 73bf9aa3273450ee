// The payment handlers: "pay" (the gateway makes the order, then WeChat Pay
// or Alipay pays it), "wxPay" (the page holds the prepay fields) and
// "aliPay" (the page holds the order string).

#include "bridge/bridge.h"

#include "config/net.h"
#include "config/vq_config.h"
#include "platform/core/bundle.h"
#include "platform/core/json_text.h"
#include "platform/core/localized.h"
#include "services/vq_share.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"

#include <charconv>
#include <cstdint>
#include <limits>

using platform::Json;

namespace {

constexpr int kChannelWx = 0;
constexpr int kChannelAli = 1;

using platform::localized;

// A page value that must be a text; any other kind counts as empty.
std::optional<std::string> textOf(const Json& data, const char* key) { return platform::jsonString(data, key); }

bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

// A number in its plain decimal form (no exponent), as the page meant it.
std::string plainNumber(const Json& value) {
    if (value.is_number_integer()) return value.dump();
    char buffer[512];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>(), std::chars_format::fixed);
    return error == std::errc() ? std::string(buffer, end) : value.dump();
}

// The page's "amount" as text: a text as given (empty means "0"), a number
// in its decimal form, absent as "(null)"; other kinds keep their JSON text
// and so never read as a number.
std::string amountText(const Json& data) {
    auto it = data.find("amount");
    if (it == data.end() || it->is_null()) return "(null)";
    if (it->is_string()) return it->get<std::string>().empty() ? std::string("0") : it->get<std::string>();
    if (it->is_number()) return plainNumber(*it);
    return it->dump();
}

// A decimal number held exactly: value = digits x 10^exponent, digits
// without leading zeros (empty for zero).
struct Decimal {
    bool negative = false;
    std::string digits;
    long exponent = 0;

    // At least 0.01: positive, with its first digit at 10^-2 or above.
    bool atLeastOneCent() const {
        return !negative && !digits.empty() && static_cast<long>(digits.size()) + exponent >= -1;
    }
    // The plain decimal text the gateway gets ("0.01", "12.5", "300").
    std::string text() const {
        if (digits.empty()) return "0";
        std::string out = negative ? "-" : "";
        long size = static_cast<long>(digits.size());
        if (exponent >= 0) return out + digits + std::string(static_cast<std::size_t>(exponent), '0');
        long point = size + exponent;
        std::string fraction;
        if (point <= 0) {
            out += "0";
            fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
        } else {
            out += digits.substr(0, static_cast<std::size_t>(point));
            fraction = digits.substr(static_cast<std::size_t>(point));
        }
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        return fraction.empty() ? out : out + "." + fraction;
    }
};

// Parses a whole decimal number ("12", "-0.5", " 1.5e3 "); absent for text
// that is not one, or one too long to be an amount.
std::optional<Decimal> parseDecimal(const std::string& text) {
    constexpr std::size_t kMaxDigits = 38;
    constexpr long kMaxExponent = 127;
    std::size_t i = 0, n = text.size();
    auto space = [&](std::size_t k) { return k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\n'); };
    auto digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    while (space(i)) ++i;
    Decimal d;
    if (i < n && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
    std::string all;
    long fractionDigits = 0;
    bool any = false;
    while (digit(i)) all += text[i++], any = true;
    if (i < n && text[i] == '.') {
        ++i;
        while (digit(i)) all += text[i++], ++fractionDigits, any = true;
    }
    if (!any) return std::nullopt;
    long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        if (!digit(i)) return std::nullopt;
        while (digit(i)) {
            exponent = exponent * 10 + (text[i++] - '0');
            if (exponent > 10 * kMaxExponent) return std::nullopt;
        }
        if (negativeExponent) exponent = -exponent;
    }
    while (space(i)) ++i;
    if (i != n) return std::nullopt;
    auto first = all.find_first_not_of('0');
    d.digits = first == std::string::npos ? std::string() : all.substr(first);
    d.exponent = exponent - fractionDigits;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back(), ++d.exponent;
    if (d.digits.empty()) d.negative = false, d.exponent = 0;
    if (d.digits.size() > kMaxDigits || d.exponent > kMaxExponent || d.exponent < -kMaxExponent) return std::nullopt;
    return d;
}

// The channel: a number by its value, a text by its leading integer (0
// without one); -1 for a number past 64 bits or any other kind, which no
// channel is.
long long channelOf(const Json& value) { return VQShare::integerValue(value).value_or(-1); }

// The payment answer: code 0 with the message on success, 100 on failure.
VQShare::PayCallback answerPage(const BridgeCallback& callback) {
    return [callback](bool success, const std::optional<std::string>& message) {
        if (success)
            callbackResult(kBridgeOk, message.value_or(std::string()), callback);
        else
            callbackResult(kBridgeFailed, message, callback);
    };
}

// The WeChat Pay fields of the gateway's order, as wxPay reads them.
Json wxOrderOf(const VQRetWxPay* ret) {
    Json order = Json::object();
    if (!ret || !ret->d) return order;
    const auto& d = *ret->d;
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"appid", &d.appid},     {"partnerid", &d.partnerid}, {"prepayid", &d.prepayid}, {"noncestr", &d.noncestr},
        {"package", &d.package}, {"timestamp", &d.timestamp}, {"sign", &d.sign}};
    for (const auto& [key, value] : fields)
        if (*value) order[key] = **value;
    return order;
}

// The gateway's answer to a payment order: hands the order to the channel's
// own handler, or tells the page why there is none.
void orderAnswered(const std::shared_ptr<Bridge>& self, const BridgeCallback& callback, bool wx, const VQRet* ret,
                   Json order) {
    UiHelper::hideAllIndicatorInView(self->web());
    if (!ret) {
        std::string text = localized("network_error");
        UiHelper::toast(text);
        callbackResult(kBridgeGatewayPayFailed, text, callback);
        return;
    }
    if (ret->e != 0) {
        if (ret->m) UiHelper::toast(wx ? *ret->m : localized(*ret->m));
        callbackResult(kBridgeGatewayPayFailed, ret->m, callback);
        return;
    }
    Arg next(std::move(order), callback);
    if (wx)
        self->wxPay(next);
    else
        self->aliPay(next);
}

}  // namespace

void Bridge::pay(const Arg& arg) {
    const Json& data = arg.data();
    auto refuse = [&](std::int32_t code, const std::string& text) {
        UiHelper::toast(text);
        callbackResult(code, text, arg.callback());
    };
    auto channelValue = data.find("channel");
    if (channelValue == data.end() || channelValue->is_null())
        return refuse(kBridgePayChannel, "Missing Parameter channel");
    long long channel = channelOf(*channelValue);
    if (channel == kChannelWx && !VQConfig::hasWeixin())
        return refuse(kBridgePayChannel, localized("pay_wx_not_config"));
    if (channel == kChannelAli && !VQConfig::hasAlipay())
        return refuse(kBridgePayChannel, localized("pay_ali_not_config"));
    if (channel != kChannelWx && channel != kChannelAli) return refuse(kBridgePayChannel, "channel should be 0 or 1");
    auto title = textOf(data, "title");
    if (isEmpty(title)) return refuse(kBridgeParamUrlOrTitle, "Missing Parameter title");
    auto orderId = textOf(data, "orderid");
    if (isEmpty(orderId)) return refuse(kBridgeParamOrderOrAppId, "Missing Parameter orderid");
    // A text that is no decimal number is refused here rather than sent.
    auto amount = parseDecimal(amountText(data));
    if (!amount || !amount->atLeastOneCent()) return refuse(kBridgeParamAmountOrField, "amount can not less than 0.01");

    std::optional<std::string> attach;
    if (auto it = data.find("attach"); it != data.end() && !it->is_null())
        attach = it->is_string()   ? it->get<std::string>()
                 : it->is_number() ? platform::jsonNumberText(*it)
                                   : platform::toJsonText(*it);

    UiHelper::showIndicatorInView(web_);
    // Kept until the gateway answers; a bridge that nobody owns is stood in
    // for by a new one on the same web view.
    auto self = weak_from_this().lock();
    if (!self) self = Bridge::initWithWeb(web_);
    BridgeCallback callback = arg.callback();
    if (channel == kChannelWx) {
        Net::wxPay(title, *orderId, amount->text(), attach, [self, callback](std::shared_ptr<VQRetWxPay> ret) {
            orderAnswered(self, callback, true, ret.get(), wxOrderOf(ret.get()));
        });
    } else {
        Net::aliPay(title, *orderId, amount->text(), attach, [self, callback](std::shared_ptr<VQRetAlipay> ret) {
            Json order = Json::object();
            if (ret && ret->d && ret->d->orderString) order["orderString"] = *ret->d->orderString;
            orderAnswered(self, callback, false, ret.get(), std::move(order));
        });
    }
}

void Bridge::wxPay(const Arg& arg) {
    if (!VQConfig::hasWeixin()) {
        UiHelper::toast(localized("pay_wx_not_config"), web_);
        return;
    }
    const Json& data = arg.data();
    auto refuse = [&](std::int32_t code, const std::string& text) {
        UiHelper::toast(text, web_);
        callbackResult(code, text, arg.callback());
    };
    auto appId = textOf(data, "appid");
    auto configured = VQConfig::weinxin();
    if (!appId || *appId != *configured)
        return refuse(kBridgeParamOrderOrAppId, "appid should be " + configured.value_or("(null)"));
    std::optional<std::string> fields[4];
    const char* const names[] = {"partnerid", "prepayid", "noncestr", "package"};
    for (int i = 0; i < 4; ++i) {
        fields[i] = textOf(data, names[i]);
        if (isEmpty(fields[i])) return refuse(kBridgeParamAmountOrField, std::string("Missing Parameter ") + names[i]);
    }
    auto timestampValue = data.find("timestamp");
    long long timestamp = timestampValue == data.end() ? 0 : VQShare::integerValue(*timestampValue).value_or(0);
    // A time past the 32-bit field would be sent as another time.
    if (timestamp <= 0 || timestamp > std::numeric_limits<std::uint32_t>::max())
        return refuse(kBridgeParamAmountOrField, "Missing Parameter timestamp");
    auto sign = textOf(data, "sign");
    if (isEmpty(sign)) return refuse(kBridgeParamAmountOrField, "Missing Parameter sign");
    VQShare::wxPay(*appId, *fields[0], *fields[1], *fields[2], *fields[3], *sign, static_cast<std::uint32_t>(timestamp),
                   answerPage(arg.callback()));
}

void Bridge::aliPay(const Arg& arg) {
    if (!VQConfig::hasAlipay()) {
        UiHelper::toast(localized("pay_ali_not_config"), web_);
        return;
    }
    VQShare::aliPay(textOf(arg.data(), "orderString"), answerPage(arg.callback()));
}
