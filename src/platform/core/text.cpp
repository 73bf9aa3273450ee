#include "platform/core/text.h"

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

}  // namespace platform
