#pragma once
// The build settings: the "QXApp" dictionary of the application's Info.plist,
// a few standard Info.plist keys, the device identifier and the install
// identifier.

#include "platform/core/json.h"

#include <cstdint>
#include <optional>
#include <string>

class VQConfig {
public:
    // "QXApp" of the Info.plist, read once on first use and kept.
    static std::optional<platform::Json> vqApp();
    // One key of "QXApp"; absent without the dictionary or the key.
    static std::optional<platform::Json> qxApp(const std::string& key);

    // "CFBundleIdentifier", read at each call.
    static std::string key();

    static std::optional<std::string> alipay();
    static std::optional<std::string> weinxin();  // "QXApp" "weixin"
    static std::optional<std::string> qq();
    static std::optional<std::string> qq_mta();
    static std::optional<std::string> jpush();
    static bool jpush_pro();
    static std::optional<std::string> gtAppId();
    static std::optional<std::string> gtAppKey();
    static std::optional<std::string> gtAppSecret();
    static std::optional<std::string> web();
    static bool is_basic();

    static bool is_fullScreen();                  // "UIStatusBarHidden"
    static int statusStyle();                     // 0 dark text ("UIStatusBarStyleDefault"), else 1
    static std::int32_t appVer();                 // leading integer of "CFBundleVersion"
    static std::optional<std::string> appName();  // "CFBundleDisplayName"

    static std::string deviceId();
    // A random upper-case UUID kept under the user default "k_xapp".
    static std::string installId();

    static bool hasQQ();
    static bool hasWeixin();
    static bool hasAlipay();

    // Texts of the build settings: a text, or a number written in decimal
    // (platform::jsonTextOf).
    static std::optional<std::string> textOf(const std::optional<platform::Json>& value);
    // Booleans of the build settings, read as the platform reads a flag.
    static bool flagOf(const std::optional<platform::Json>& value);

    // Forgets the once-read "QXApp" dictionary and install identifier (tests
    // switch bundles and homes).
    static void resetForTesting();
};
