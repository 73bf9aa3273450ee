#pragma once
// Stand-in for the Alipay client library: paying an order text in the Alipay
// app, taking the payment-result URL with which that app returns, finding
// the order in an Alipay web-payment page URL and paying it in the app.
//
// The round trip is the real one's: a payment goes to the "Alipay app",
// which answers later by opening "<scheme>://safepay?result=<result>" into
// this application (the result is the JSON text of the dictionary). The
// application delegate hands that URL back to the library
// (processOrderWithPaymentResult), which answers the payment's callback, or
// the standby callback when it keeps no callback any more (as after a
// restart). Without the app the library takes the payment itself and
// answers the callback directly.
//
// Where the app's answer comes from: in the running application the app
// asks the person at the screen (an alert: pay or cancel); tests script the
// answer through the hooks at the end of AlipayClient. Whether the app
// counts as installed is the setting "sdk.alipay.installed" (installed when
// unset). Nothing leaves the machine.

#include "platform/core/json.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class AlipayClient {
public:
    // A result dictionary: "resultStatus" ("9000" paid, "6001" cancelled,
    // "4000" failed), "memo", "result"; a web-page payment's result also
    // carries "isProcessUrlPay" and "returnUrl".
    using Callback = std::function<void(const platform::Json& resultDic)>;

    static constexpr const char* kResultHost = "safepay";
    static constexpr const char* kResultKey = "result";
    static constexpr const char* kAppScheme = "alipay";
    // The source application named when the app opens a URL into this one.
    static constexpr const char* kAppBundleId = "com.alipay.iphoneclient";
    static constexpr const char* kInstalledDefaultsKey = "sdk.alipay.installed";

    static constexpr const char* kStatusPaid = "9000";
    static constexpr const char* kStatusCancelled = "6001";
    static constexpr const char* kStatusFailed = "4000";

    // The one library object.
    static AlipayClient& defaultService();

    // Pays the order text; the app returns to `scheme`. The callback gets the
    // result on the main thread, unless the library lost it first.
    void payOrder(const std::string& orderStr, const std::string& scheme, Callback callback);

    // A URL the application was opened with. A payment result ("safepay"
    // host with a result) answers the waiting payment's callback, or
    // `standbyCallback` when none waits; any other URL is ignored.
    void processOrderWithPaymentResult(const std::string& resultUrl, Callback standbyCallback);

    // The order information of an Alipay web-payment page URL; empty when
    // the URL is no such page.
    std::string fetchOrderInfoFromH5PayUrl(const std::string& url);

    // Pays the order information of a web-payment page in the app. The result
    // carries "isProcessUrlPay" (true when the payment went through) and
    // "returnUrl" (the merchant page to show afterwards). False when the
    // order information is empty.
    bool payUrlOrder(const std::string& orderInfo, const std::string& scheme, Callback callback);

    // Whether the Alipay app is on this machine: the system can open
    // "alipay:" URLs exactly when it is.
    static bool isAppInstalled();

    // ---- what the library was given (tests, diagnostics) ----
    struct Payment {
        std::string order;  // order text, or the web page's order information
        std::string scheme;
        bool fromWebPage = false;
    };
    // Every payment, oldest first.
    static const std::vector<Payment>& payments();
    // The result URLs the app opened into the application, oldest first.
    static const std::vector<std::string>& returnUrls();
    // The payment-result URL the app opens for a result.
    static std::string resultUrl(const std::string& scheme, const platform::Json& resultDic);

    // ---- the "Alipay app" (tests script it) ----
    // The results the app gives when the person pays or cancels.
    static platform::Json paidResult(const Payment& payment);
    static platform::Json cancelledResult(const Payment& payment);
    // Decides the result of a payment; it gets a way to answer, which it may
    // call later, never (the person never came back) or more than once.
    using Responder = std::function<void(const Payment& payment, std::function<void(const platform::Json&)> answer)>;
    // Null restores the running application's responder (the alert).
    static void setResponder(Responder responder);
    // Installed state; absent restores the setting.
    static void setInstalled(std::optional<bool> installed);
    // The library forgets the waiting payment's callback (as a restart does).
    static void forgetCallbackForTesting();
    static void resetForTesting();

private:
    AlipayClient() = default;
    void startPayment(Payment payment, Callback callback);
    void answer(const std::string& scheme, const platform::Json& result);
};
