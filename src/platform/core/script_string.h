#pragma once
// The one way outside text goes into script: inside a quoted script string.

#include <string>
#include <string_view>

namespace platform {

// `text` made safe for the inside of a single- or double-quoted script
// string, so that the string evaluates back to the text: backslash, both
// quotes, line feed, carriage return and form feed become "\\", "\"", "\'",
// "\n", "\r" and "\f"; U+2028 and U+2029, which end a line in script,
// become "\u2028" and "\u2029"; the other control characters (NUL included,
// which would cut the script short where it is handed on as a C string)
// become "\xHH"; a "<" before "/" or "!" becomes "\x3C", so that neither
// "</script>" nor "<!--" can act should the script ever stand inline in a
// page. Bytes that are not UTF-8 (lone surrogates among them) cannot be
// written in a script string at all: each maximal invalid sequence becomes
// U+FFFD, as a decoder would read it, rather than make the engine refuse
// the whole script.
std::string scriptStringEscape(std::string_view text);

}  // namespace platform
