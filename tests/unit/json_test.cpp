#include "platform/core/json.h"

#include <gtest/gtest.h>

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
