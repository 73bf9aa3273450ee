/*
 * Implements the shared text helpers: URL byte escaping driven by a caller-supplied keep rule, a
 * filler for "%@" placeholders, locale-independent conversion between doubles and decimal text,
 * and a scope object that switches only the calling thread's numeric locale to "C". The number
 * functions use std::to_chars and GLib's g_ascii_strtod, neither of which follows LC_NUMERIC, so
 * they need no ClassicNumbers around them.
 */
#include "platform/core/text.h"

#include <glib.h>

#include <algorithm>
#include <charconv>

namespace platform {

bool isUnreservedUrlByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void appendPercentEscape(std::string& out, unsigned char c) {
    static const char* hex = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

std::string percentEncode(std::string_view text, bool (*keep)(unsigned char c)) {
    std::string out;
    // Reserves for the worst case, in which every byte becomes a three-character escape.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (keep(c))
            out += ch;
        else
            appendPercentEscape(out, c);
    }
    return out;
}

// Example: the pattern "%@ of %@ (100%%)" with args {"3", "7"} and DoublePercent::One gives "3 of
// 7 (100%)". With only {"3"}, the second "%@" writes nothing.
std::string formatText(std::string_view pattern, const std::vector<std::string>& args, DoublePercent percent) {
    std::string out;
    out.reserve(pattern.size() + 64);
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A "%" that starts nothing, and "%%" that stays, are written as they stand.
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == '@') {
                if (next < args.size()) out += args[next++];
                ++i;
                continue;
            }
            if (pattern[i + 1] == '%') {
                out += percent == DoublePercent::One ? "%" : "%%";
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::string decimalText(double value, int decimals) {
    // The largest double has 309 digits before the point.
    std::string out(320 + static_cast<std::size_t>(std::max(decimals, 0)), '\0');
    auto written = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, decimals);
    // If to_chars reports an error, the text is empty; otherwise it is cut to the written length,
    // which drops the unused NUL padding.
    out.resize(written.ec == std::errc() ? static_cast<std::size_t>(written.ptr - out.data()) : 0);
    return out;
}

double readDecimal(std::string_view text, std::size_t* used) {
    // g_ascii_strtod needs the end of the text marked.
    const std::string copy(text);
    char* end = nullptr;
    double value = g_ascii_strtod(copy.c_str(), &end);
    // A NUL inside text ends the parse there, so used then falls short of the text's size.
    if (used) *used = static_cast<std::size_t>(end - copy.c_str());
    return value;
}

std::optional<double> decimalNumber(std::string_view text) {
    std::size_t used = 0;
    double value = readDecimal(text, &used);
    // used 0 means no number at all, as with empty text, and used short of the size means bytes
    // were left over. So "1.5x" is refused, while " 1.5" is accepted because the leading white
    // space counts as read.
    if (used == 0 || used != text.size()) return std::nullopt;
    return value;
}

ClassicNumbers::ClassicNumbers() {
    // Only the numbers change: the thread's other categories stay as they were.
    locale_t current = duplocale(uselocale(static_cast<locale_t>(nullptr)));
    if (!current) return;
    own_ = newlocale(LC_NUMERIC_MASK, "C", current);
    // When newlocale fails, its base is left untouched and must be freed here; on success it
    // belongs to own_ and is not freed separately.
    if (!own_) {
        freelocale(current);
        return;
    }
    previous_ = uselocale(own_);
}

ClassicNumbers::~ClassicNumbers() {
    // A failed constructor never switched locales, so there is nothing to undo.
    if (!own_) return;
    // The previous locale is restored before own_ is freed, since the thread must not be left
    // using a freed locale.
    uselocale(previous_);
    freelocale(own_);
}

}  // namespace platform
