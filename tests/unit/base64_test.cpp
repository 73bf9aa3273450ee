// Base64 as the gateway's masked address is decoded: standard alphabet,
// padding only at the end, anything else refused.

#include "platform/core/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    const char* in;
    std::optional<std::string> out;
};

TEST(Base64Test, DecodesStrictStandardBase64AndRefusesTheRest) {
    const Case cases[] = {
        {"", std::string()},
        {"YQ==", std::string("a")},
        {"YWI=", std::string("ab")},
        {"YWJj", std::string("abc")},
        {"aHR0cDovLzEyNy4wLjAuMTo4MC8=", std::string("http://127.0.0.1:80/")},
        {"+/+/", std::string("\xFB\xFF\xBF")},
        {"AAA=", std::string("\0\0", 2)},
        {"YWJ", std::nullopt},  // length not a multiple of 4
        {"YQ=", std::nullopt},
        {"YQ===", std::nullopt},
        {"Y===", std::nullopt},  // three padding characters
        {"====", std::nullopt},
        {"YQ==YWJj", std::nullopt},  // padding inside
        {"Y=Jj", std::nullopt},
        {"YW J", std::nullopt},  // white space is no Base64
        {"YWJ\n", std::nullopt},
        {"YW-_", std::nullopt},  // the URL alphabet is not the standard one
        {"YW*j", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::base64Decode(c.in), c.out) << '"' << c.in << '"';
}

}  // namespace
