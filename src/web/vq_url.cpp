/*
 * Splits URLs into scheme, host, query and fragment, decodes percent escapes into checked UTF-8,
 * turns a query into a name-to-value map and escapes text for a quoted script string.
 * queryDictionary builds on parse and percentDecode, and percentDecode on validUtf8, so a URL with
 * one bad escape or with bytes that are not UTF-8 yields no map at all. None of the functions keep
 * state.
 */
#include "web/vq_url.h"

#include <cctype>

namespace {

// Walks the text by lead bytes: 0xxxxxxx takes no more bytes, 110xxxxx one, 1110xxxx two, 11110xxx
// three, and any other lead fails. Each following byte must be 10xxxxxx. Example: C3 A9 passes
// (0xC3>>5 is 6, 0xA9>>6 is 2), while a lone C3 at the end fails the length check.
bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += extra + 1;
    }
    return true;
}

// -1 marks a character that is not a hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<VQUrl::Parts> VQUrl::parse(const std::string& url) {
    // A space, a control byte or DEL anywhere rejects the whole URL, so an unescaped blank parses
    // as nothing.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    auto colon = url.find(':');
    // The scheme is everything before the first colon: a letter, then letters, digits, '+', '-' or
    // '.'. A leading colon, or no colon at all, fails.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    Parts parts;
    parts.scheme = url.substr(0, colon);
    std::string rest = url.substr(colon + 1);
    // The fragment is cut off before the query, so a '?' after '#' stays in the fragment:
    // "a:b#c?d" gives fragment "c?d" and no query.
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        parts.fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    if (auto q = rest.find('?'); q != std::string::npos) {
        parts.query = rest.substr(q + 1);
        rest.resize(q);
    }
    if (rest.rfind("//", 0) == 0) {
        std::string authority = rest.substr(2, rest.find('/', 2) == std::string::npos ? std::string::npos
                                                                                       : rest.find('/', 2) - 2);
        if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
        if (!authority.empty() && authority[0] == '[') {
            auto close = authority.find(']');
            parts.host = authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
        } else {
            parts.host = authority.substr(0, authority.find(':'));
        }
    }
    return parts;
}

std::optional<std::string> VQUrl::percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two hex digits after it: a "%4" at the end or a "%zz" fails the whole
        // decode. A '+' is kept as it is and is not turned into a space.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // The decoded bytes must form UTF-8: "%C3%A9" passes, while a lone "%FF" fails.
    if (!validUtf8(out)) return std::nullopt;
    return out;
}

std::optional<std::map<std::string, std::string>> VQUrl::queryDictionary(const std::string& url) {
    auto parts = parse(url);
    if (!parts) return std::nullopt;
    std::map<std::string, std::string> result;
    // A URL without '?' gives an empty map, whereas one that does not parse gives none.
    if (!parts->query) return result;
    const std::string& q = *parts->query;
    std::size_t start = 0;
    // Items are split on '&'. Empty items ("a=1&&b=2", or a trailing '&') are skipped, and an item
    // without '=' gets an empty value. A repeated name keeps its last value: "a=1&a=2" gives
    // a="2".
    while (start <= q.size()) {
        auto amp = q.find('&', start);
        std::string item = q.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!item.empty()) {
            auto eq = item.find('=');
            auto name = percentDecode(item.substr(0, eq));
            auto value = percentDecode(eq == std::string::npos ? std::string() : item.substr(eq + 1));
            // One undecodable name or value drops the whole map.
            if (!name || !value) return std::nullopt;
            result[*name] = *value;
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return result;
}

// The result fits in a single- or double-quoted script string. '<' becomes \x3C so that a
// "</script>" in the text cannot close an enclosing script element.
std::string VQUrl::jsStringEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '<': out += "\\x3C"; break;
        default:
            // U+2028 and U+2029 end a line inside a script string.
            if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
                static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                static const char* hex = "0123456789ABCDEF";
                out += "\\x";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}
