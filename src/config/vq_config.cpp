/*
 * Reads the build settings from the main bundle's info dictionary, the user defaults and the
 * device. The "QXApp" dictionary and the install identifier are each looked up once and kept in
 * one process-wide OnceState under its mutex; every other key is read from the bundle at each
 * call. Raw JSON values pass through textOf and flagOf, so callers get texts and flags whatever
 * JSON type the plist used. resetForTesting clears the cache, and the next call reads everything
 * again.
 */
#include "config/vq_config.h"

#include "platform/core/bundle.h"
#include "platform/core/crypto.h"
#include "platform/core/json_text.h"
#include "platform/core/text.h"
#include "platform/core/user_defaults.h"
#include "platform/device/device.h"

#include <climits>
#include <mutex>

using platform::Json;

namespace {

// appRead is kept apart from app so that a missing or non-object "QXApp" is remembered as absent
// and not looked up again.
struct OnceState {
    std::mutex mutex;
    bool appRead = false;
    std::optional<Json> app;
    std::optional<std::string> installId;
};

// A function-local static is built on the first call, and C++11 makes that first construction
// thread-safe.
OnceState& once() {
    static OnceState state;
    return state;
}

const char* const kInstallIdKey = "k_xapp";

// Nothing read through here is cached; each call asks the bundle again.
std::optional<Json> infoValue(const std::string& key) {
    return platform::Bundle::main().objectForInfoDictionaryKey(key);
}

using platform::nonEmpty;

// The leading integer of a text, as the platform reads one: white space,
// an optional sign, digits; 0 when there is none, clamped to 32 bits.
std::int32_t leadingInt(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    // Only one sign is taken, so "--5" gives 0 because the second '-' is not a digit.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > INT_MAX) {
            // On overflow the magnitude stops at INT_MAX, or at INT_MAX+1 when negative so that
            // the negation gives INT_MIN: "-99999999999" gives -2147483648.
            value = negative ? static_cast<long long>(INT_MAX) + 1 : INT_MAX;
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::optional<std::string> VQConfig::textOf(const std::optional<Json>& value) {
    return value ? platform::jsonTextOf(*value) : std::nullopt;
}

bool VQConfig::flagOf(const std::optional<Json>& value) {
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    // Any non-zero number is true, so 0.5 is true.
    if (value->is_number()) return value->get<double>() != 0;
    if (value->is_string()) {
        const std::string s = value->get<std::string>();
        std::size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        // After white space, one sign and the leading zeros, the first remaining character
        // decides: "00042" and "yes" are true, while "-0", "000" and "0.5" are false ('.' is
        // neither a digit nor Y/T).
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < s.size() && s[i] == '0') ++i;
        if (i >= s.size()) return false;
        char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

std::optional<Json> VQConfig::vqApp() {
    auto& s = once();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The flag is set before the lookup, so a failed or non-object lookup is not retried until
    // resetForTesting.
    if (!s.appRead) {
        s.appRead = true;
        auto app = infoValue("QXApp");
        if (app && app->is_object()) s.app = std::move(app);
    }
    // The cached dictionary is copied out while the lock is still held.
    return s.app;
}

std::optional<Json> VQConfig::qxApp(const std::string& key) {
    auto app = vqApp();
    if (!app) return std::nullopt;
    auto it = app->find(key);
    // A JSON null counts the same as a missing key.
    if (it == app->end() || it->is_null()) return std::nullopt;
    return *it;
}

std::string VQConfig::key() { return platform::Bundle::main().bundleIdentifier(); }

std::optional<std::string> VQConfig::alipay() { return textOf(qxApp("alipay")); }
std::optional<std::string> VQConfig::weinxin() { return textOf(qxApp("weixin")); }
std::optional<std::string> VQConfig::qq() { return textOf(qxApp("qq")); }
std::optional<std::string> VQConfig::qq_mta() { return textOf(qxApp("qq_mta")); }
std::optional<std::string> VQConfig::jpush() { return textOf(qxApp("jpush")); }
bool VQConfig::jpush_pro() { return flagOf(qxApp("jpush_pro")); }
std::optional<std::string> VQConfig::gtAppId() { return textOf(qxApp("gtAppId")); }
std::optional<std::string> VQConfig::gtAppKey() { return textOf(qxApp("gtAppKey")); }
std::optional<std::string> VQConfig::gtAppSecret() { return textOf(qxApp("gtAppSecret")); }
std::optional<std::string> VQConfig::web() { return textOf(qxApp("web")); }
bool VQConfig::is_basic() { return flagOf(qxApp("is_basic")); }

// The plist value goes through flagOf, so a boolean, a non-zero number or a text starting with Y,
// T or 1-9 means hidden.
bool VQConfig::is_fullScreen() { return flagOf(infoValue("UIStatusBarHidden")); }

int VQConfig::statusStyle() {
    auto style = textOf(infoValue("UIStatusBarStyle"));
    // Any other text, a non-text value or an absent key gives 1.
    return style && *style == "UIStatusBarStyleDefault" ? 0 : 1;
}

std::int32_t VQConfig::appVer() {
    auto version = infoValue("CFBundleVersion");
    if (!version) return 0;
    // A text is read from its start, so "12.3b" gives 12; a JSON integer is read from its dumped
    // text, and a float is first written out by platform::decimalText with 6. Booleans and other
    // types give 0.
    if (version->is_string()) return leadingInt(version->get<std::string>());
    if (version->is_number())
        return leadingInt(version->is_number_float() ? platform::decimalText(version->get<double>(), 6)
                                                     : version->dump());
    return 0;
}

std::optional<std::string> VQConfig::appName() { return textOf(infoValue("CFBundleDisplayName")); }

std::string VQConfig::deviceId() { return platform::Device::identifier(); }

std::string VQConfig::installId() {
    auto& s = once();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Once cached, the value is returned without touching the user defaults again.
    if (s.installId) return *s.installId;
    auto stored = platform::UserDefaults::standard().string(kInstallIdKey);
    // A missing stored value, or one nonEmpty rejects, is replaced by a new UUID, which is written
    // back so later launches reuse it.
    if (!nonEmpty(stored)) {
        stored = platform::makeUuid();
        platform::UserDefaults::standard().set(kInstallIdKey, *stored);
    }
    s.installId = stored;
    return *stored;
}

// These go through qq(), weinxin() and alipay(), so each call reads the key again from the cached
// dictionary.
bool VQConfig::hasQQ() { return nonEmpty(qq()); }
bool VQConfig::hasWeixin() { return nonEmpty(weinxin()); }
bool VQConfig::hasAlipay() { return nonEmpty(alipay()); }

// It takes the same lock as vqApp and installId, so a reset never interleaves with a first read.
void VQConfig::resetForTesting() {
    auto& s = once();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.appRead = false;
    s.app.reset();
    s.installId.reset();
}
