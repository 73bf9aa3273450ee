#pragma once
// The URL texts the page handlers accept, read the way the platform's URL
// parser reads them.

#include <cctype>
#include <string>

namespace bridge_handlers {

// Printable ASCII without the characters a URL must percent-encode,
// well-formed escapes and at most one fragment mark; a text with spaces or
// raw non-ASCII characters is refused.
inline bool isWellFormedUrl(const std::string& text) {
    static const std::string forbidden = "\"<>\\^`{|}";
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    int hashes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7F || forbidden.find(static_cast<char>(c)) != std::string::npos) return false;
        if (c == '#' && ++hashes > 1) return false;
        if (c == '%' && (i + 2 >= text.size() || !hex(text[i + 1]) || !hex(text[i + 2]))) return false;
    }
    return true;
}

}  // namespace bridge_handlers
