#include "web/vq_options.h"

#include "config/vq_tools.h"
#include "platform/core/vq_url.h"

#include <cctype>
#include <climits>
#include <map>

namespace {

// A decimal integer after optional leading white space and a sign, up to the
// first other character; 0 when no digits begin the text. Saturates.
std::int32_t leadingInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

// A flag as the platform reads one from text: after white space, a sign and
// zeros, "Y", "y", "T", "t" or a digit 1 to 9.
bool truthOf(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::optional<std::string> nonEmpty(const std::map<std::string, std::string>& query, const std::string& key) {
    auto it = query.find(key);
    if (it == query.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::optional<std::string> present(const std::map<std::string, std::string>& query, const std::string& key) {
    auto it = query.find(key);
    if (it == query.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::shared_ptr<VQOptions> VQOptions::fromUrl(const std::optional<std::string>& url) {
    if (!url || url->empty() || url->find("xapp-") == std::string::npos) return nullptr;
    auto query = VQUrl::queryDictionary(*url);
    if (!query) return nullptr;

    std::shared_ptr<VQOptions> result;
    auto options = [&]() -> VQOptions& {
        if (!result) result = std::make_shared<VQOptions>();
        return *result;
    };
    auto text = [&](const char* name, void (VQOptions::*set)(Text)) {
        if (auto v = nonEmpty(*query, std::string("xapp-") + name)) (options().*set)(*v);
    };
    auto integer = [&](const char* name, void (VQOptions::*set)(std::int32_t)) {
        auto v = nonEmpty(*query, std::string("xapp-") + name);
        if (!v) return;
        std::int32_t n = *v == "true" ? 1 : *v == "false" ? 0 : leadingInt(*v);
        (options().*set)(n);
    };
    // A URL's options may come from anyone who can hand the shell a link
    // (pushes, scheme URLs, other sites): a script there would run in
    // whatever page the web view holds, so only page loads are taken.
    if (auto v = nonEmpty(*query, "xapp-url"); v && !VQTools::isJsUrl(*v)) options().setUrl(*v);
    integer("showTitle", &VQOptions::setShowTitle);
    text("titleColor", &VQOptions::setTitleColor);
    text("titleText", &VQOptions::setTitleText);
    text("titleTextColor", &VQOptions::setTitleTextColor);
    integer("fullScreen", &VQOptions::setFullScreen);
    text("statusBarColor", &VQOptions::setStatusBarColor);
    integer("statusBarBlackText", &VQOptions::setStatusBarBlackText);
    integer("screenOrientation", &VQOptions::setScreenOrientation);
    integer("refresh", &VQOptions::setRefresh);
    return result;
}

std::shared_ptr<VQPageSetting> VQPageSetting::fromUrl(const std::optional<std::string>& url) {
    auto setting = std::make_shared<VQPageSetting>();
    if (!url || url->empty()) return setting;

    // A plain substring test on the whole text, query or not.
    if (url->find("xapp-navigation=1") != std::string::npos) {
        setting->navigation_Exists_ = true;
        setting->navigation_ = true;
    } else if (url->find("xapp-navigation=0") != std::string::npos) {
        setting->navigation_Exists_ = true;
        setting->navigation_ = false;
    }

    auto query = VQUrl::queryDictionary(*url);
    if (!query) return setting;
    if (auto v = nonEmpty(*query, "xapp-refresh")) {
        setting->refresh_Exists_ = true;
        setting->refresh_ = truthOf(*v);
    }
    if (auto v = nonEmpty(*query, "xapp-share")) {
        setting->share_Exists_ = true;
        setting->share_ = truthOf(*v);
    }
    setting->shareTitle_ = present(*query, "xapp-share-title");
    setting->shareUrl_ = present(*query, "xapp-share-url");
    setting->shareImage_ = present(*query, "xapp-share-image");
    setting->shareDescription_ = present(*query, "xapp-share-description");
    return setting;
}

std::optional<std::string> VQPageSetting::target(const std::optional<std::string>& url) {
    if (!url || url->empty() || url->find("xapp-target") == std::string::npos) return std::nullopt;
    auto query = VQUrl::queryDictionary(*url);
    if (!query) return std::nullopt;
    return present(*query, "xapp-target");
}
