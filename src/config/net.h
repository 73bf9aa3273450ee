#pragma once
// The client of the configuration gateway: gateway URLs, form POSTs with the
// shell's user agent and retries, the configuration with its cache file and
// the package's fallback file, the web user agent, the statistics services,
// payment orders, WeChat login and log lines.

#include "config/vq_model.h"
#include "config/vq_ret.h"
#include "platform/core/json.h"
#include "platform/net/http_client.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Net {
public:
    using Task = std::shared_ptr<platform::HttpTask>;
    using Answer = std::optional<platform::Json>;
    using Completion = std::function<void(Answer)>;

    // The shell's version: sent as "__v" and part of the web user agent.
    static constexpr int kShellVersion = 28;

    // The current configuration, absent until a load found one.
    static std::shared_ptr<VQModel> getVQ();
    // Replaces the current configuration (tests and the load itself).
    static void setVQ(std::shared_ptr<VQModel> model);

    // The gateway's base address followed by `relative`, with "__k" and "__v".
    static std::string getUrlWithRelative(const std::string& relative);

    // Loads the configuration: the gateway (6 attempts), else the cache
    // file, else the package's file. The callback gets the current
    // configuration on the main thread.
    static Task vq(std::function<void(std::shared_ptr<VQModel>)> callback);

    // Payment orders at the gateway; `amount` is the decimal amount as text.
    static Task wxPay(const std::optional<std::string>& title, const std::string& orderId, const std::string& amount,
                      const std::optional<std::string>& attach,
                      std::function<void(std::shared_ptr<VQRetWxPay>)> complete);
    static Task aliPay(const std::optional<std::string>& title, const std::string& orderId, const std::string& amount,
                       const std::optional<std::string>& attach,
                       std::function<void(std::shared_ptr<VQRetAlipay>)> complete);
    // A WeChat login at the gateway: the answer's JSON object, or absent.
    // Without an auth code the form carries no "code" field.
    static Task netWxLogin(const std::optional<std::string>& code, std::function<void(Answer)> complete);
    // A log line for the gateway: sent only with a configuration whose bit 5 of "c" is on.
    static Task log(const std::string& text, std::int32_t cat18, std::int32_t level);

    // The largest gateway answer taken (after unpacking); a larger one is a failure.
    static constexpr std::size_t kMaxAnswerBytes = 8u << 20;
    // The limits of one attempt of the configuration load (and of log
    // lines, which nobody waits for). A gateway that accepts and stays
    // silent, or drips, ends each attempt in 8 seconds, so the six attempts
    // of the configuration end (and the cache or package file shows) within
    // about a minute; a live answer gets 60 seconds, enough for
    // kMaxAnswerBytes at 140 KB/s. Tests shorten them.
    static platform::HttpLimits& gatewayLimits();
    // A form POST in the gateway's lane; a failure is tried again 2 seconds
    // later, `retryTimes` times. With `useDes` the answer is deciphered and
    // parsed, else it must be JSON. The completion gets absent after the
    // last failure. Without limits, each attempt has the platform's default
    // ones (a minute without data): orders and logins, which a person waits
    // on, may take a busy gateway that long to answer.
    static Task api(const std::string& url, const Answer& params, Completion complete, std::int32_t retryTimes,
                    bool useDes);
    static Task api(const std::string& url, const Answer& params, Completion complete, std::int32_t retryTimes,
                    bool useDes, const platform::HttpLimits& limits);
    static Task api(const std::string& url, const Answer& params, Completion complete, std::int32_t retryTimes);

    // Runs the callback on the main queue `seconds` from now.
    static void setTimeout(std::int32_t seconds, std::function<void()> callback);

    // Registers the web user agent as the default "UserAgent".
    static void ua();
    // Starts the usage-statistics services named by the build settings.
    static void initStat();

    // The largest cache file and package file read (larger ones are refused
    // as unreadable); a configuration whose cache file would be larger is
    // not cached.
    static constexpr std::size_t kMaxCacheBytes = 64u << 20;
    static constexpr std::size_t kMaxPackageConfigBytes = kMaxAnswerBytes;
    // The cache file and the package's file. A file that is there but
    // cannot be used gives absent and, in `why`, the file and the cause
    // (a missing cache file is no fault: `why` stays empty).
    static Answer readCache(std::string* why = nullptr);
    static void writeCache(const Answer& dictionary);
    static Answer readYx(std::string* why = nullptr);

    // The process-wide HTTP session; requests still each get their own client.
    struct Session {
        std::string name = "gateway";
    };
    static Session& af();

    // The user agent of gateway requests.
    static std::string gatewayUserAgent();
    // The web engine's own user agent when set (tests set it); else the
    // device profile's web view agent, which the engine itself reports.
    static std::function<std::string()>& engineUserAgent();
    // The masked gateway base that `getUrlWithRelative` unmasks; absent
    // restores the one built into the program (tests point it elsewhere).
    static void setGatewayBaseMaskedForTesting(const std::optional<std::string>& masked);
    // The gateway base address, unmasked.
    static std::string gatewayBaseUrl();
};
