/*
 * Base64 decoding that checks the text itself before GLib's g_base64_decode sees it, so malformed
 * input gives absent instead of partial bytes.
 */
#include "platform/core/base64.h"

#include <glib.h>

namespace platform {

namespace {

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool strictBase64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    for (std::size_t i = 0; i + padding < text.size(); ++i)
        if (!inAlphabet(text[i])) return false;
    return true;
}

}  // namespace

std::optional<std::string> base64Decode(std::string_view text) {
    if (!strictBase64(text)) return std::nullopt;
    // Empty text passes the check, since 0 is a multiple of 4, and decodes to nothing without
    // calling GLib.
    if (text.empty()) return std::string();
    std::string input(text);  // GLib wants a terminated text
    gsize length = 0;
    guchar* bytes = g_base64_decode(input.c_str(), &length);
    std::string out(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return out;
}

}  // namespace platform
