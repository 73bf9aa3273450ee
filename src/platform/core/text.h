#pragma once
// Small text helpers that several layers share, one rule each; where
// callers differ, the difference is an argument.

#include <locale.h>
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

// Numbers as text are the same in every locale. GTK sets the process's
// locale from the user's environment, and printf, strtod and sscanf follow
// it: under a decimal comma they write "2,00" and read "1.5" as 1.

// `value` with `decimals` digits after a ".", as "%.*f" writes it in the
// "C" locale ("2.00").
std::string decimalText(double value, int decimals);
// The decimal number at the start of `text` as strtod reads it in the "C"
// locale (white space before it skipped; "10.3.1" reads 10.3, "1,5" reads
// 1), and in `used` how many bytes it took: none, and 0, when the text does
// not start with a number.
double readDecimal(std::string_view text, std::size_t* used = nullptr);
// The whole text as a decimal number; absent when anything else is in it.
std::optional<double> decimalNumber(std::string_view text);

// While one lives, this thread reads and writes numbers as the "C" locale
// does: for library calls that follow LC_NUMERIC with no way to ask them
// otherwise. The rest of the process keeps its locale.
class ClassicNumbers {
public:
    ClassicNumbers();
    ~ClassicNumbers();
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t own_ = nullptr;
    locale_t previous_ = nullptr;
};

}  // namespace platform
