/*
 * Escapes arbitrary bytes for the inside of a quoted script string. The main loop copies printable
 * ASCII as it is, and gives the few bytes that need it a backslash or hex escape. Each byte at or
 * above 0x80 goes to sequenceAt. It either confirms a well-formed UTF-8 sequence, which is copied
 * whole, or reports how many bytes to replace with one U+FFFD. The only valid multibyte sequences
 * rewritten are those of U+2028 and U+2029.
 */
#include "platform/core/script_string.h"

#include <cstdint>

namespace platform {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at `i` (2 to 4), or 0 with
// `bad` set to the length of its longest valid start (at least 1).
std::size_t sequenceAt(std::string_view s, std::size_t i, std::size_t& bad) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t length = 0;
    // Only for the leads E0, ED, F0 and F4 does the second byte's range narrow; every later
    // continuation byte must be 80 to BF.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;   // no overlong forms
        if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    }
    bad = 1;
    if (length == 0) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        // A sequence cut short by the end of the text is invalid, and bad covers the bytes that
        // were there.
        if (i + k >= s.size()) return 0;
        unsigned char b = byte(i + k);
        if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
        // bad counts the lead and each continuation accepted so far, so a broken sequence is
        // replaced as one unit. For example, E2 82 at the end gives bad 2 and one U+FFFD. ED A0 80
        // stops at A0 (above 9F) with bad 1, and then A0 and 80, which cannot lead, give one
        // U+FFFD each.
        bad = k + 1;
    }
    return length;
}

void appendHex(std::string& out, unsigned char c) {
    static const char* hex = "0123456789ABCDEF";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

}  // namespace

std::string scriptStringEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 8);
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t bad = 1;
            std::size_t length = sequenceAt(text, i, bad);
            if (length == 0) {
                out += kReplacement;
                i += bad;
            } else if (length == 3 && c == 0xE2 && text[i + 1] == '\x80' &&
                       (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
                out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                i += 3;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\f': out += "\\f"; break;
            // A "<" that is the last byte stays as it is, since nothing follows it.
            case '<': out += i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '!') ? "\\x3C" : "<"; break;
            default:
                // Tab, NUL and the other controls below 0x20 without a short escape, and DEL,
                // become for example "\x09" and "\x00".
                if (c < 0x20 || c == 0x7F)
                    appendHex(out, c);
                else
                    out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

}  // namespace platform
