/*
 * Tests the JSON layer by feeding literal texts and hand-built values to parseJson,
 * jsonDepthWithin, jsonTextPrefix, readJsonFile and the member and text readers, then checking the
 * values, kinds, texts and error messages that come back. Most tests are tables: each Case row
 * pairs an input with its expected outcome, and SCOPED_TRACE labels a failing row. The local
 * nested() helper builds deeply nested texts as plain strings in a loop. Million-level values are
 * built by moving one level at a time, so the test itself never recurses.
 */
#include "platform/core/json.h"
#include "platform/core/json_text.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <string>

using platform::Json;
using platform::parseJson;

// -5 must stay signed, 2^64-1 must stay unsigned, and 9223372036854775808 (one past the largest
// signed 64-bit value) must still fit as unsigned rather than becoming a float. The raw literal
// holds a JSON escape for U+2028, which must decode to the same character the C++ literal at the
// check writes directly.
TEST(ParseJson, KeepsNumberKindsAndTexts) {
    auto v = parseJson(R"({"i":-5,"u":18446744073709551615,"big":9223372036854775808,"f":1.5,
                          "t":"中文\u2028x","b":true,"n":null,"a":[1,"2",{"k":[]}]})");
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)["i"].is_number_integer());
    EXPECT_EQ((*v)["i"].get<long long>(), -5);
    EXPECT_TRUE((*v)["u"].is_number_unsigned());
    EXPECT_EQ((*v)["u"].get<unsigned long long>(), 18446744073709551615ULL);
    EXPECT_EQ((*v)["big"].get<unsigned long long>(), 9223372036854775808ULL);
    EXPECT_TRUE((*v)["f"].is_number_float());
    EXPECT_EQ((*v)["t"].get<std::string>(), "中文\u2028x");
    EXPECT_TRUE((*v)["b"].get<bool>());
    EXPECT_TRUE((*v)["n"].is_null());
    // Reaching this empty array takes an array index, an object key and another object key, so all
    // three container steps are checked in one expression.
    EXPECT_EQ((*v)["a"][2]["k"], Json::array());
}

TEST(ParseJson, WhatTheFastParserRefusesTheTreeParserDecides) {
    // An integer beyond 64 bits is still a number (a real one).
    auto v = parseJson(R"({"huge": 123456789012345678901234567890})");
    ASSERT_TRUE(v);
    // The 30-digit integer does not fit in 64 bits, so the expected result is a float value, not a
    // parse failure.
    EXPECT_TRUE((*v)["huge"].is_number_float());
    // The last of two equal keys wins.
    auto d = parseJson(R"({"k":1,"k":2})");
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["k"], 2);
}

TEST(ParseJson, BadTextIsAbsent) {
    // In order: empty, unclosed object, missing value, trailing comma, text after the value, a
    // lone 0xff byte (never valid UTF-8) inside a string, and a cut-off literal.
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "{\"a\":1} x", "\"\xff\"", "nul"})
        EXPECT_FALSE(parseJson(text)) << text;
}

namespace {

// `depth` arrays (or objects under the key "k") one inside the other; the
// innermost holds `inner`, or nothing.
std::string nested(std::size_t depth, bool objects = false, const std::string& inner = "") {
    // Example: nested(3) gives "[[" + "[]" + "]]" = "[[[]]]", three levels; nested(2, true, "1")
    // gives {"k":{"k":1}}. The loops add depth-1 wrappers around one innermost level, so a depth
    // of 0 still yields one level.
    const std::string open = objects ? "{\"k\":" : "[";
    const std::string close = objects ? "}" : "]";
    std::string text;
    text.reserve(depth * open.size() * 2 + inner.size());
    for (std::size_t i = 1; i < depth; ++i) text += open;
    // Without an inner value the innermost level is an empty container ("[]" or "{}"), so it still
    // counts as a level.
    text += inner.empty() ? open.substr(0, 1) + close : open + inner + close;
    for (std::size_t i = 1; i < depth; ++i) text += close;
    return text;
}

}  // namespace

TEST(ParseJson, NestingIsLimitedTo256LevelsOnBothParsers) {
    // The table's 256/257 boundary only means something if the constant really is 256, so this is
    // checked before any row runs.
    ASSERT_EQ(platform::kJsonMaxDepth, 256u);
    // A number beyond 64 bits sends the text to the tree parser.
    const std::string huge = "123456789012345678901234567890";
    struct Case {
        std::size_t depth;
        bool objects;
        std::string inner;
        bool accepted;
    } cases[] = {
        {1, false, "", true},      {256, false, "", true},      {256, false, "1", true}, {256, true, "", true},
        {256, true, "1", true},    {256, false, huge, true},    {256, true, huge, true}, {257, false, "", false},
        {257, false, "1", false},  {257, true, "", false},      {257, true, "1", false}, {257, false, huge, false},
        {257, true, huge, false},  {1024, false, "", false},    {1025, true, "", false}, {200000, false, "", false},
        {100000, true, "", false}, {100000, true, huge, false},
    };
    // Rows carrying the 30-digit number are there to send the text to the other parser, so both
    // parsers are held to the same limit and the same message.
    for (const auto& c : cases) {
        std::string text = nested(c.depth, c.objects, c.inner);
        SCOPED_TRACE(std::to_string(c.depth) + (c.objects ? " objects around " : " arrays around ") + c.inner);
        std::string error;
        auto value = parseJson(text, &error);
        EXPECT_EQ(bool(value), c.accepted) << error;
        if (c.accepted) {
            // The accepted value must be exactly c.depth deep: within c.depth but not within
            // c.depth-1. A scalar inner value adds no level, since scalars have depth 0.
            EXPECT_TRUE(platform::jsonDepthWithin(*value, c.depth));
            EXPECT_FALSE(platform::jsonDepthWithin(*value, c.depth - 1));
        } else {
            EXPECT_EQ(error, "nested deeper than 256 levels");
        }
    }
}

TEST(ParseJson, ADeepTextIsRefusedOnStderrAndASyntaxErrorSaysSo) {
    testing::internal::CaptureStderr();
    // nested(1000000) writes one opening and one closing bracket per level, 2,000,000 bytes, which
    // is the byte count the stderr line must report.
    EXPECT_FALSE(parseJson(nested(1000000)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vqapp: refused a JSON text of 2000000 bytes nested deeper than 256 levels\n");
    std::string error;
    EXPECT_FALSE(parseJson("[1,", &error));
    // rfind with position 0 returns 0 only when the message starts with "not JSON".
    EXPECT_EQ(error.rfind("not JSON", 0), 0u) << error;
}

TEST(JsonDepth, CountsArraysAndObjectsWithoutRecursing) {
    // Depths: a scalar is 0, an empty array 1, {"a":[1,2],"b":3} is 2, and an empty object inside
    // that array makes it 3.
    EXPECT_TRUE(platform::jsonDepthWithin(Json(1), 0));
    EXPECT_FALSE(platform::jsonDepthWithin(Json::array(), 0));
    EXPECT_TRUE(platform::jsonDepthWithin(Json{{"a", {1, 2}}, {"b", 3}}, 2));
    EXPECT_FALSE(platform::jsonDepthWithin(Json{{"a", {1, Json::object()}}, {"b", 3}}, 2));
    // Deeper than any call stack holds: built by moving, never copied.
    Json deep = Json::array();
    for (int i = 0; i < 1000000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    EXPECT_FALSE(platform::jsonDepthWithin(deep));
    // Ten bytes give seven brackets plus the three-byte "...", so the ellipsis counts toward the
    // limit.
    EXPECT_EQ(platform::jsonTextPrefix(deep, 10), "[[[[[[[...");
}

TEST(JsonTextPrefix, WritesAtMostTheGivenBytes) {
    // The pair object is exactly 15 bytes, so a limit of 15 keeps it whole; at 14 the text stops
    // at {"a":1,"b": (11 bytes) plus "...". Each Chinese character takes 3 UTF-8 bytes, so with 9
    // bytes a quote, one character and "..." (7 bytes) fit, but a second character would need 10.
    struct Case {
        Json value;
        std::size_t max;
        std::string text;
    } cases[] = {
        {Json{{"a", 1}, {"b", "x"}}, 60, R"({"a":1,"b":"x"})"},
        {Json{{"a", 1}, {"b", "x"}}, 15, R"({"a":1,"b":"x"})"},
        {Json{{"a", 1}, {"b", "x"}}, 14, R"({"a":1,"b":...)"},
        {Json(std::string(100000, 'y')), 8, "\"yyyy..."},
        {Json("line\nbreak"), 60, R"("line\nbreak")"},
        {Json("中文中文"), 9, "\"中..."},  // never half a character
        {Json::array({1.5, nullptr, true}), 60, "[1.5,null,true]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump().substr(0, 40));
        EXPECT_EQ(platform::jsonTextPrefix(c.value, c.max), c.text);
    }
}

TEST(ReadJsonFile, RefusesWhatIsMissingLargeDeepOrNotJson) {
    testsupport::TestEnv env;
    const std::string dir = env.home();
    // Writes the file and returns its path, so a row can build its path and its file in one
    // expression.
    auto write = [&](const std::string& name, const std::string& text) {
        testsupport::writeTextFile(dir + "/" + name, text);
        return dir + "/" + name;
    };
    // Size is checked before depth: deep.json is 1,000,000 bytes, under 1024 KiB (1,048,576), so
    // its depth fails it; deeper.json is 2,000,000 bytes and fails on size first. large.json holds
    // 1,048,576 x's plus 4 bytes of brackets and quotes, just over the limit.
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {dir + "/missing.json", "cannot be read"},
        {write("deep.json", nested(500000)), "is nested deeper than 256 levels"},
        {write("deeper.json", nested(1000000)), "is larger than 1024 KiB"},
        {write("large.json", "[\"" + std::string(1 << 20, 'x') + "\"]"), "is larger than 1024 KiB"},
        {write("broken.json", "{\"aps\":"), "is not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(platform::readJsonFile(c.path, error));
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    auto value = platform::readJsonFile(write("good.json", R"({"aps":{"alert":"hi"}})"), error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ((*value)["aps"]["alert"], "hi");
}

// The one text reader: a text as it is, a number by the one rule for
// numbers, nothing else.
TEST(JsonTextReader, ReadsTextsAndNumbersByOneRule) {
    // Whole numbers print as integers up to 2^53-1; from 2^53 on, and for 1e300, the shortest
    // exponent form is kept. Values stored as integer kinds print exactly, including 2^64-1 and
    // the most negative 64-bit value. -0.0 prints as "0".
    struct Case {
        const char* what;
        const char* json;  // the member "v" of this object is read
        std::optional<std::string> text;
    } cases[] = {
        {"text", R"({"v":"abc"})", "abc"},
        {"empty text", R"({"v":""})", ""},
        {"text of digits stays as written", R"({"v":"007"})", "007"},
        {"integer", R"({"v":42})", "42"},
        {"negative integer", R"({"v":-7})", "-7"},
        {"zero", R"({"v":0})", "0"},
        {"past 63 bits", R"({"v":18446744073709551615})", "18446744073709551615"},
        {"most negative", R"({"v":-9223372036854775808})", "-9223372036854775808"},
        {"whole number written with a fraction", R"({"v":3.0})", "3"},
        {"whole number with an exponent", R"({"v":1e3})", "1000"},
        {"negative zero", R"({"v":-0.0})", "0"},
        {"largest whole double below 2^53", R"({"v":9007199254740991.0})", "9007199254740991"},
        {"whole number at 2^53 keeps its shortest form", R"({"v":9007199254740992.0})", "9.007199254740992e+15"},
        {"large whole number", R"({"v":1e300})", "1e+300"},
        {"fraction", R"({"v":2.5})", "2.5"},
        {"shortest form", R"({"v":0.1})", "0.1"},
        {"small fraction", R"({"v":0.01})", "0.01"},
        {"tiny", R"({"v":1.5e-7})", "1.5e-07"},
        {"negative fraction", R"({"v":-12.75})", "-12.75"},
        {"true is a flag, not a text", R"({"v":true})", std::nullopt},
        {"false", R"({"v":false})", std::nullopt},
        {"null", R"({"v":null})", std::nullopt},
        {"list", R"({"v":["a"]})", std::nullopt},
        {"object", R"({"v":{"a":1}})", std::nullopt},
        {"missing", R"({"w":"abc"})", std::nullopt},
        {"not an object", R"(["v"])", std::nullopt},
        {"a text, not an object", R"("v")", std::nullopt},
    };
    // The readers must agree: jsonTextAt on the object, jsonTextOf on the member, and for numbers
    // jsonNumberText, all give the row's text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto value = platform::parseJson(c.json);
        ASSERT_TRUE(value);
        EXPECT_EQ(platform::jsonTextAt(*value, "v"), c.text);
        if (const platform::Json* member = platform::jsonMember(*value, "v")) {
            EXPECT_EQ(platform::jsonTextOf(*member), c.text);
            // Only numbers reach this check, so *c.text is never taken from an empty optional.
            if (member->is_number()) {
                EXPECT_EQ(platform::jsonNumberText(*member), *c.text);
            }
        }
    }
    // A text made of digits is not a number to jsonNumberText, which answers with an empty string.
    EXPECT_EQ(platform::jsonNumberText(platform::Json("12")), "") << "a text is no number";
}

TEST(JsonTextReader, MembersAreFoundOnlyInObjects) {
    auto object = platform::parseJson(R"({"a":null,"b":1})");
    ASSERT_TRUE(object);
    // A member whose value is null is present, unlike a missing key, which yields nullptr.
    ASSERT_NE(platform::jsonMember(*object, "a"), nullptr) << "a null member is there";
    EXPECT_TRUE(platform::jsonMember(*object, "a")->is_null());
    EXPECT_EQ(*platform::jsonMember(*object, "b"), 1);
    EXPECT_EQ(platform::jsonMember(*object, "c"), nullptr);
    // Arrays and texts never have members, even when they contain the key's text.
    EXPECT_EQ(platform::jsonMember(platform::Json::array({"a"}), "a"), nullptr);
    EXPECT_EQ(platform::jsonMember(platform::Json("a"), "a"), nullptr);
    // jsonTextAt would give "1" for this member, but jsonString answers only for JSON strings.
    EXPECT_EQ(platform::jsonString(*object, "b"), std::nullopt) << "jsonString takes texts only";
}
