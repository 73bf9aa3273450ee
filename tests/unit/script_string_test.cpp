// The one escaper of outside text placed into script: every character class
// that could end a quoted script string early, or stop the engine from
// taking the script at all, against what it becomes.

#include "platform/core/script_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* what;
    std::string in, out;
};

TEST(ScriptStringTest, EachCharacterClassBecomesItsEscape) {
    const Case cases[] = {
        {"plain text stays", "abc XYZ 019 {}[]()=+-*", "abc XYZ 019 {}[]()=+-*"},
        {"backslash", "a\\b", "a\\\\b"},
        {"single quote", "it's", "it\\'s"},
        {"double quote", "\"q\"", "\\\"q\\\""},
        {"escaped quote stays escaped", "\\'", "\\\\\\'"},
        {"line feed", "a\nb", "a\\nb"},
        {"carriage return", "a\rb", "a\\rb"},
        {"form feed", "a\fb", "a\\fb"},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         "a\\u2028b"},
        {"paragraph separator",
         "a\xE2\x80\xA9"
         "b",
         "a\\u2029b"},
        {"a neighbour of the separators stays", "\xE2\x80\xA6", "\xE2\x80\xA6"},
        {"closing script tag", "</script>", "\\x3C/script>"},
        {"closing tag in capitals", "</SCRIPT >", "\\x3C/SCRIPT >"},
        {"comment opener", "<!--", "\\x3C!--"},
        {"other less-than stays", "a<b", "a<b"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"tab", "a\tb", "a\\x09b"},
        {"vertical tab", "\v", "\\x0B"},
        {"escape character", "\x1B[0m", "\\x1B[0m"},
        {"unit separator", "\x1F", "\\x1F"},
        {"delete", "\x7F", "\\x7F"},
        {"two-byte UTF-8 stays", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"three-byte UTF-8 stays", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"four-byte UTF-8 stays", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // Each byte of an encoded surrogate is its own invalid sequence, as
        // a browser's decoder reads it.
        {"lone high surrogate",
         "a\xED\xA0\x80"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"lone low surrogate", "\xED\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate pair written as two", "\xED\xA0\xBD\xED\xB8\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"stray continuation byte",
         "a\x80"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"cut sequence at the end", "a\xE4\xB8", "a\xEF\xBF\xBD"},
        {"cut sequence before a quote", "\xE4\xB8'", "\xEF\xBF\xBD\\'"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong three-byte", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"byte FF", "\xFF", "\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::scriptStringEscape(c.in), c.out) << c.what;
}

// Whatever the input, nothing in the result can end a quoted string or a
// line: no bare quote, no line break, no separator, no control character,
// no "</" and no byte that is not UTF-8.
TEST(ScriptStringTest, NoByteValueCanBreakOutOfTheString) {
    for (int b = 0; b < 256; ++b) {
        for (const std::string& in : {std::string(1, static_cast<char>(b)), std::string("x") + char(b) + "/",
                                      std::string("\xE2\x80") + char(b)}) {
            std::string out = platform::scriptStringEscape(in);
            for (std::size_t i = 0; i < out.size(); ++i) {
                unsigned char c = static_cast<unsigned char>(out[i]);
                if (c == '\'' || c == '"') {
                    EXPECT_TRUE(i > 0 && out[i - 1] == '\\') << b;
                }
                EXPECT_FALSE(c < 0x20 || c == 0x7F) << b;
                EXPECT_FALSE(c == '<' && i + 1 < out.size() && out[i + 1] == '/') << b;
            }
            EXPECT_EQ(out.find("\xE2\x80\xA8"), std::string::npos) << b;
            EXPECT_EQ(out.find("\xE2\x80\xA9"), std::string::npos) << b;
            // Every backslash starts an escape: none is left dangling at the end.
            std::size_t trailing = 0;
            while (trailing < out.size() && out[out.size() - 1 - trailing] == '\\') ++trailing;
            EXPECT_EQ(trailing % 2, 0u) << b;
        }
    }
}

}  // namespace
