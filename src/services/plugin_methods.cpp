/*
 * Implements the readers for a call's JSON data. Each reader returns a fixed default instead of
 * failing when the key is missing or holds the wrong kind: false, "", an empty list or 0.
 * integerAt reads numbers with a checked 32-bit conversion and scans text by hand, then clamps
 * both text and flags to the 32-bit range.
 */
#include "services/plugin_methods.h"

#include "config/vq_config.h"
#include "platform/core/checked_number.h"
#include "platform/core/json_text.h"

#include <cmath>
#include <cstdint>
#include <limits>

using platform::Json;

namespace plugin_methods {

using platform::jsonMember;

bool flagAt(const Json& data, const char* key) {
    const Json* v = jsonMember(data, key);
    // A missing key is false before flagOf is consulted.
    return v && VQConfig::flagOf(*v);
}

std::string textAt(const Json& data, const char* key) { return platform::jsonTextAt(data, key).value_or(""); }

std::vector<std::string> textsAt(const Json& data, const char* key) {
    std::vector<std::string> texts;
    const Json* v = jsonMember(data, key);
    if (!v || !v->is_array()) return texts;
    for (const auto& item : *v)
        if (item.is_string()) texts.push_back(item.get<std::string>());
    return texts;
}

int integerAt(const Json& data, const char* key) {
    const Json* v = jsonMember(data, key);
    if (!v) return 0;
    // A number past 32 bits reads as one of another kind.
    if (v->is_number()) return platform::checkedNumber<std::int32_t>(*v).value_or(0);
    // Flags and text share this double, so both go through the finiteness check and the clamp
    // below.
    double number = 0;
    if (v->is_boolean()) {
        number = v->get<bool>() ? 1 : 0;
    } else if (v->is_string()) {
        const std::string s = v->get<std::string>();
        std::size_t i = s.find_first_not_of(" \t\n\r");
        // An empty or all-whitespace text reads as 0.
        if (i == std::string::npos) return 0;
        bool negative = false;
        // The sign is consumed: "-12" reads 12 and then negates it. A lone "+" or "-" with no
        // digits reads 0.
        if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
        // Text is read as the platform reads it: past 32 bits it is clamped.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && number <= 1e10; ++i) number = number * 10 + (s[i] - '0');
        if (negative) number = -number;
    }
    if (!std::isfinite(number)) return 0;
    if (number > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (number < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    // The value is whole and in range here, so the cast loses nothing.
    return static_cast<int>(number);
}

}  // namespace plugin_methods
