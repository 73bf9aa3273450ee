#pragma once
// Base64 decoding on GLib's decoder, strict about what it accepts.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The bytes of standard Base64 text (alphabet A-Z a-z 0-9 + /, "=" padding):
// absent when the length is not a multiple of 4, a character is outside the
// alphabet, or padding stands anywhere but in the last one or two places.
// GLib's decoder skips what it does not know, so the text is checked first.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace platform
