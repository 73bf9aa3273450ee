// The string table's file format: entries, comments, escapes, and entries
// that cannot be read passed over without losing the ones around them.

#include "platform/core/bundle.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(StringsFile, ReadsEntriesCommentsAndEscapes) {
    const std::string text =
        "/* a comment */ \"ok\" = \"OK\";\n"
        "// a line comment\n"
        "\"tab\"=\"a\\tb\" ; \"lines\" = \"a\\nb\\rc\";\n"
        "\"quote\" = \"say \\\"hi\\\"\";\n"
        "\"unicode\" = \"\\U4E2D\\u6587\";\n"
        "\"alone\";\n"
        "broken = \"x\";\n"
        "\"bad value\" = x;\n"
        "\"after\" = \"still read\";\n"
        "\"open\" = \"never closed";
    const std::map<std::string, std::string> expected = {
        {"ok", "OK"},
        {"tab", "a\tb"},
        {"lines", "a\nb\rc"},
        {"quote", "say \"hi\""},
        {"unicode", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"alone", "alone"},
        {"after", "still read"},
    };
    EXPECT_EQ(platform::parseStringsFile(text), expected);
    EXPECT_TRUE(platform::parseStringsFile("").empty());
    EXPECT_TRUE(platform::parseStringsFile("/* never closed").empty());
}

}  // namespace
