#include "platform/core/regex.h"

#include <gtest/gtest.h>

using platform::Regex;

TEST(Regex, SearchesAnywhereWithTheAskedCase) {
    struct Case {
        const char* pattern;
        bool caseInsensitive;
        const char* input;
        bool found;
    } cases[] = {
        {"baidu\\.com", true, "https://WWW.BAIDU.COM/s?wd=1", true},
        {"baidu\\.com", false, "https://WWW.BAIDU.COM/s?wd=1", false},
        {"baidu\\.com", false, "https://www.baidu.com/s?wd=1", true},
        {"item\\.htm", true, "https://h5.example.com/item.htm?id=3", true},  // in the middle
        {"^item", true, "https://h5.example.com/item.htm", false},           // anchors still anchor
        {"id=\\d+$", true, "https://a/b?id=42", true},
        {"商品", true, "https://shop.example.com/商品/1", true},
        {"CAFÉ", true, "https://x/café", true},
        {"nothing", true, "https://example.com/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.input);
        auto re = Regex::compile(c.pattern, c.caseInsensitive);
        ASSERT_TRUE(re);
        EXPECT_EQ(re->search(c.input), c.found);
    }
}

TEST(Regex, InvalidPatternGivesNull) {
    for (const char* pattern : {"(abc", "[a-", "*x", "a{2,1}"}) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(Regex::compile(pattern, true), nullptr);
    }
}

TEST(Transliteration, ReducesToAscii) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"MyApp/1.0 (iPhone; iOS 11.0; Scale/2.00)", "MyApp/1.0 (iPhone; iOS 11.0; Scale/2.00)"},
        {"Café Müller", "Cafe Muller"},
        {"中文", "zhong wen"},
        {"Ærøskøbing", "AEroskobing"},
        {"a😀b", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out = platform::transliterateToAscii(c.in);
        EXPECT_EQ(out, c.out);
        for (char ch : out) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
    }
}

TEST(Charset, DecodesNamedCharsets) {
    EXPECT_EQ(platform::decodeCharset("\xD6\xD0\xCE\xC4", "GBK"), "中文");
    EXPECT_EQ(platform::decodeCharset("\xD6\xD0\xCE\xC4", "gb2312"), "中文");
    EXPECT_EQ(platform::decodeCharset("caf\xE9", "ISO-8859-1"), "café");
    EXPECT_EQ(platform::decodeCharset("\xE4\xB8\xAD", "utf-8"), "中");
    EXPECT_EQ(platform::decodeCharset("", "GBK"), "");
}

TEST(Charset, UnknownCharsetIsAbsent) {
    for (const char* name : {"no-such-charset", "", "../../tmp/evil", "/tmp/evil"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(platform::decodeCharset("abc", name));
    }
}

// ICU reads the input in place: a long input must stay valid through the search.
TEST(RegexLongInput, AnchoredPatternMatchesAFullLengthUrl) {
    auto re = platform::Regex::compile("^https", true);
    ASSERT_TRUE(re);
    EXPECT_TRUE(re->search("https://www.shop500.example.com/item/88231?campaign=c74&from=app"));
    auto tail = platform::Regex::compile("from=app$", true);
    ASSERT_TRUE(tail);
    EXPECT_TRUE(tail->search("https://www.shop500.example.com/item/88231?campaign=c74&from=app"));
}

// A pattern that backtracks without end, against a URL a page chose, must
// not hold the application: the search gives up, counts as no match, and
// says so once for the pattern, however often it is tried.
TEST(RegexTimeLimit, RunawayPatternIsNoMatchAndReportedOnce) {
    const std::string pattern = "(a+)+$";
    const std::string url = "https://shop.example.com/" + std::string(24, 'a') + "!";
    auto re = Regex::compile(pattern, true);
    ASSERT_TRUE(re);
    testing::internal::CaptureStderr();
    const bool first = re->search(url);
    const bool second = re->search(url);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    const std::string report = "vqapp: the pattern \"" + pattern + "\" ran out of time; it counts as no match";
    const auto at = log.find(report);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(report, at + 1), std::string::npos) << "reported more than once:\n" << log;
    // The same pattern still answers inputs it can decide in time.
    EXPECT_TRUE(re->search("https://shop.example.com/aaaa"));
}

// Ordinary rules against URLs of a size pages do send stay well inside the limit.
TEST(RegexTimeLimit, OrdinaryRulesDecideLongUrls) {
    const std::string url = "https://shop.example.com/item.htm?q=" + std::string(8000, 'x') + "&id=42";
    struct Case {
        const char* pattern;
        bool found;
    } cases[] = {
        {"item\\.htm", true},     {"^https?://[^/]*example\\.com/.*id=\\d+$", true},
        {".*q=.*&id=\\d+", true}, {"baidu\\.com", false},
        {"zz.*id", false},        {".*example.*", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto re = Regex::compile(c.pattern, true);
        ASSERT_TRUE(re);
        testing::internal::CaptureStderr();
        EXPECT_EQ(re->search(url), c.found);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// Each pattern's own limit still lets many runaway patterns hold the thread
// for minutes: the searches of one decision share a budget, and once it is
// spent even a pattern that would match counts as no match, said once.
TEST(RegexBudget, ManyRunawayPatternsSpendOneBudgetAndTheRestCountAsNoMatch) {
    const std::string url = "https://home.example.com/" + std::string(40, 'a') + "!";
    auto runaway = Regex::compile("(a+)+$", true);
    auto ordinary = Regex::compile("home\\.example", true);
    ASSERT_TRUE(runaway && ordinary);
    const std::string report = "the searches of one decision ran out of their budget";
    testing::internal::CaptureStderr();
    {
        platform::RegexBudget budget;
        platform::RegexBudget inner;  // opened inside: the outer one holds
        for (int i = 0; i < 20; ++i) EXPECT_FALSE(runaway->search(url));
        EXPECT_TRUE(budget.spent());
        EXPECT_TRUE(inner.spent());
        EXPECT_FALSE(ordinary->search(url)) << "past the budget every rule counts as no match";
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const auto at = log.find(report);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(report, at + 1), std::string::npos) << "reported more than once:\n" << log;
    // The next decision starts with a budget of its own.
    platform::RegexBudget next;
    EXPECT_TRUE(ordinary->search(url));
    EXPECT_FALSE(next.spent());
}

// Thousands of ordinary rules in one decision stay well inside the budget.
TEST(RegexBudget, OrdinaryRulesDoNotSpendIt) {
    const std::string url = "https://shop.example.com/item.htm?q=" + std::string(2000, 'x') + "&id=42";
    auto found = Regex::compile(".*q=.*&id=\\d+", true);
    auto missed = Regex::compile("zz.*id", true);
    ASSERT_TRUE(found && missed);
    platform::RegexBudget budget;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(found->search(url));
        ASSERT_FALSE(missed->search(url));
    }
    EXPECT_FALSE(budget.spent());
}
