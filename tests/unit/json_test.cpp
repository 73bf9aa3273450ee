#include "platform/core/json.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <string>

using platform::Json;
using platform::parseJson;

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
    EXPECT_EQ((*v)["a"][2]["k"], Json::array());
}

TEST(ParseJson, WhatTheFastParserRefusesTheTreeParserDecides) {
    // An integer beyond 64 bits is still a number (a real one).
    auto v = parseJson(R"({"huge": 123456789012345678901234567890})");
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)["huge"].is_number_float());
    // The last of two equal keys wins.
    auto d = parseJson(R"({"k":1,"k":2})");
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["k"], 2);
}

TEST(ParseJson, BadTextIsAbsent) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "{\"a\":1} x", "\"\xff\"", "nul"})
        EXPECT_FALSE(parseJson(text)) << text;
}

namespace {

// `depth` arrays (or objects under the key "k") one inside the other; the
// innermost holds `inner`, or nothing.
std::string nested(std::size_t depth, bool objects = false, const std::string& inner = "") {
    const std::string open = objects ? "{\"k\":" : "[";
    const std::string close = objects ? "}" : "]";
    std::string text;
    text.reserve(depth * open.size() * 2 + inner.size());
    for (std::size_t i = 1; i < depth; ++i) text += open;
    text += inner.empty() ? open.substr(0, 1) + close : open + inner + close;
    for (std::size_t i = 1; i < depth; ++i) text += close;
    return text;
}

}  // namespace

TEST(ParseJson, NestingIsLimitedTo256LevelsOnBothParsers) {
    ASSERT_EQ(platform::kJsonMaxDepth, 256u);
    // A number beyond 64 bits sends the text to the tree parser.
    const std::string huge = "123456789012345678901234567890";
    struct Case {
        std::size_t depth;
        bool objects;
        std::string inner;
        bool accepted;
    } cases[] = {
        {1, false, "", true},     {256, false, "", true},    {256, false, "1", true},  {256, true, "", true},
        {256, true, "1", true},   {256, false, huge, true},  {256, true, huge, true},  {257, false, "", false},
        {257, false, "1", false}, {257, true, "", false},    {257, true, "1", false},  {257, false, huge, false},
        {257, true, huge, false}, {1024, false, "", false},  {1025, true, "", false},  {200000, false, "", false},
        {100000, true, "", false}, {100000, true, huge, false},
    };
    for (const auto& c : cases) {
        std::string text = nested(c.depth, c.objects, c.inner);
        SCOPED_TRACE(std::to_string(c.depth) + (c.objects ? " objects around " : " arrays around ") + c.inner);
        std::string error;
        auto value = parseJson(text, &error);
        EXPECT_EQ(bool(value), c.accepted) << error;
        if (c.accepted) {
            EXPECT_TRUE(platform::jsonDepthWithin(*value, c.depth));
            EXPECT_FALSE(platform::jsonDepthWithin(*value, c.depth - 1));
        } else {
            EXPECT_EQ(error, "nested deeper than 256 levels");
        }
    }
}

TEST(ParseJson, ADeepTextIsRefusedOnStderrAndASyntaxErrorSaysSo) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parseJson(nested(1000000)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "JSON: refused a text of 2000000 bytes nested deeper than 256 levels\n");
    std::string error;
    EXPECT_FALSE(parseJson("[1,", &error));
    EXPECT_EQ(error.rfind("not JSON", 0), 0u) << error;
}

TEST(JsonDepth, CountsArraysAndObjectsWithoutRecursing) {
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
    EXPECT_EQ(platform::jsonTextPrefix(deep, 10), "[[[[[[[...");
}

TEST(JsonTextPrefix, WritesAtMostTheGivenBytes) {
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
    auto write = [&](const std::string& name, const std::string& text) {
        testsupport::writeTextFile(dir + "/" + name, text);
        return dir + "/" + name;
    };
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
