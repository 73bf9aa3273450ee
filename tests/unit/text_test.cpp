// The shared text helpers: format texts with either rule for "%%",
// percent-encoding by the caller's rule, and numbers as text in any locale.

#include "platform/core/text.h"
#include "support/comma_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using platform::DoublePercent;
using platform::formatText;

TEST(TextFormat, PlaceholdersTakeTheArgumentsInOrderUnderEitherPercentRule) {
    struct Case {
        const char* pattern;
        std::vector<std::string> args;
        DoublePercent percent;
        const char* out;
    } cases[] = {
        {"qr/?x=%@", {"a%20b"}, DoublePercent::Kept, "qr/?x=a%20b"},
        {"%@ and %@", {"1", "2"}, DoublePercent::One, "1 and 2"},
        {"%@ and %@", {"1"}, DoublePercent::One, "1 and "},   // arguments used up: nothing
        {"%@", {"%@ %%", "x"}, DoublePercent::One, "%@ %%"},  // an argument is never format
        {"100%%;%@", {"a"}, DoublePercent::One, "100%;a"},
        {"100%%;%@", {"a"}, DoublePercent::Kept, "100%%;a"},
        {"50% off %", {}, DoublePercent::One, "50% off %"},  // a lone "%" stays
        {"", {"a"}, DoublePercent::One, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatText(c.pattern, c.args, c.percent), c.out) << c.pattern;
}

TEST(TextPercentEncode, TheCallersRuleSaysWhatStays) {
    auto unreserved = [](unsigned char c) { return platform::isUnreservedUrlByte(c); };
    auto slashToo = [](unsigned char c) { return platform::isUnreservedUrlByte(c) || c == '/'; };
    EXPECT_EQ(platform::percentEncode("Az09-._~", unreserved), "Az09-._~");
    EXPECT_EQ(platform::percentEncode("/a b/\xC3\xA9", unreserved), "%2Fa%20b%2F%C3%A9");
    EXPECT_EQ(platform::percentEncode("/a b/\xC3\xA9", slashToo), "/a%20b/%C3%A9");
    EXPECT_EQ(platform::percentEncode(std::string("\0\xff", 2), slashToo), "%00%FF");
}

// Numbers as text, written and read the same in the "C" locale and under a
// decimal comma.
TEST(TextDecimals, WriteAndReadWithADecimalPointInEveryLocale) {
    struct Written {
        double value;
        int decimals;
        const char* text;
    } written[] = {{2, 2, "2.00"}, {2.5, 2, "2.50"}, {3, 0, "3"}, {-0.125, 3, "-0.125"}, {1.5, 6, "1.500000"}};
    struct Read {
        const char* text;
        double value;
        std::size_t used;
        std::optional<double> whole;
    } read[] = {
        {"49.5", 49.5, 4, 49.5},           {"1.5e3", 1500, 5, 1500},    {" -0.25", -0.25, 6, -0.25},
        {"10.3.1", 10.3, 4, std::nullopt}, {"1,5", 1, 1, std::nullopt}, {"11.0", 11, 4, 11},
        {"abc", 0, 0, std::nullopt},       {"", 0, 0, std::nullopt},
    };
    auto check = [&] {
        for (const auto& w : written) EXPECT_EQ(platform::decimalText(w.value, w.decimals), w.text) << w.text;
        for (const auto& r : read) {
            SCOPED_TRACE(r.text);
            std::size_t used = 99;
            EXPECT_EQ(platform::readDecimal(r.text, &used), r.value);
            EXPECT_EQ(used, r.used);
            EXPECT_EQ(platform::decimalNumber(r.text), r.whole);
        }
    };
    {
        SCOPED_TRACE("the process's own locale");
        check();
    }
    testsupport::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    SCOPED_TRACE("a decimal comma");
    check();
}

// A library that follows the locale reads "1.5" as 1.5 inside the scope;
// the thread has the user's locale back after it.
TEST(TextDecimals, ClassicNumbersHoldForTheScopeOnly) {
    testsupport::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    {
        platform::ClassicNumbers numbers;
        EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
        EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    }
    EXPECT_EQ(std::strtod("1.5", nullptr), 1);
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}
