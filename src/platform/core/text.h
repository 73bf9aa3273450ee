#pragma once
// Small text helpers that several layers share, one rule each; where
// callers differ, the difference is an argument.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A text that is present and not empty.
inline bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// The bytes a URL never needs escaped: A-Z a-z 0-9 - . _ ~ (ASCII only,
// whatever the locale).
bool isUnreservedUrlByte(unsigned char c);
// Appends "%" and the byte in two upper-case hexadecimal digits.
void appendPercentEscape(std::string& out, unsigned char c);
// The text with every byte that `keep` refuses written as an escape; which
// bytes stay is the caller's rule.
std::string percentEncode(std::string_view text, bool (*keep)(unsigned char c));

// How a format text writes "%%".
enum class DoublePercent {
    One,   // as one "%", the way format strings do
    Kept,  // as it stands
};
// Fills a format text: each "%@" takes the next argument (nothing once they
// are used up). Arguments are inserted as they are, never read as format.
std::string formatText(std::string_view pattern, const std::vector<std::string>& args, DoublePercent percent);

}  // namespace platform
