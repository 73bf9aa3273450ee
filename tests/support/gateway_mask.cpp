/*
 * Builds a masked form of a URL by two rounds of standard Base64 with "=" padding, searching over
 * the choices that unmasking discards. maskGatewayBase puts backticks before the URL and encodes
 * it, inserts at most one "q" into that text, encodes again and turns "=" into "8".
 */
#include "support/gateway_mask.h"

#include <cstdint>

namespace testsupport {

namespace {

std::string base64(const std::string& in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Each whole group of three bytes becomes four characters. For example, 4 bytes give one
    // group, and the single byte left over becomes two characters plus "==", for 8 in all.
    for (; i + 2 < in.size(); i += 3) {
        std::uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                          static_cast<unsigned char>(in[i + 2]);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    std::size_t rest = in.size() - i;
    if (rest == 1) {
        std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace

// Backticks before the address and one "q" in the inner text are the free
// choices: vary them until neither Base64 text holds a character that a
// later unmasking step would remove.
std::string maskGatewayBase(const std::string& url) {
    // Unmasking removes every backtick, so a URL that holds one could never come back.
    if (url.find('`') != std::string::npos) return "";
    for (std::size_t ticks = 0; ticks < 32; ++ticks) {
        std::string inner = base64(std::string(ticks, '`') + url);
        // A "q" of its own would be removed along with the inserted one.
        if (inner.find('q') != std::string::npos) continue;
        for (std::size_t at = 0; at <= inner.size(); ++at) {
            std::string withQ = inner;
            // When at is 0 nothing is inserted. When at is k, the "q" goes before character k-1.
            if (at > 0) withQ.insert(at - 1, "q");
            std::string outer = base64(withQ);
            // An "8" here would wrongly turn into "=" when the text is unmasked.
            if (outer.find('8') != std::string::npos) continue;
            for (char& c : outer)
                if (c == '=') c = '8';
            return outer;
        }
    }
    return "";
}

}  // namespace testsupport
