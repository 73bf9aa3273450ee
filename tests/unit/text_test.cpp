// The shared text helpers: format texts with either rule for "%%", and
// percent-encoding by the caller's rule.

#include "platform/core/text.h"

#include <gtest/gtest.h>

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
