/*
 * Pins down how checkedNumber turns a Json value or a bare double into an optional number of a
 * chosen type. A number comes back only when it fits the target type. NaN, infinities,
 * out-of-range values and every non-number kind give nothing, and integer targets cut fractions
 * towards zero. Table rows go through expectAll, which asks for all five targets at once, so one
 * row shows where each width and sign ends. Integers held in Json are compared against exact
 * bounds. The last test shows UserDefaults::integer reading an out-of-range stored number as 0.
 */
#include "platform/core/checked_number.h"
#include "platform/core/user_defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

using platform::checkedNumber;
using platform::Json;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Built with ldexp at run time, so these can't be constexpr like the two above. Each is an exact
// power of two in a double: the bounds the 32- and 64-bit targets are checked against.
const double k2To31 = std::ldexp(1.0, 31);
const double k2To63 = std::ldexp(1.0, 63);
const double k2To64 = std::ldexp(1.0, 64);

// One expected result per target type; an empty optional means checkedNumber must give nothing for
// that type. A default-constructed Expected, as passed by OtherKindsAreAbsent, therefore demands
// absence for all five.
struct Expected {
    std::optional<std::int32_t> i32;
    std::optional<std::uint32_t> u32;
    std::optional<std::int64_t> i64;
    std::optional<std::uint64_t> u64;
    std::optional<float> f;
};

// Checks one value against all five targets. A row that fits only the wider types shows exactly
// where each bound lies: 2^31 fits uint32 and both 64-bit types but not int32, and -2^31 fits
// int32 but neither unsigned type.
void expectAll(const Json& value, const Expected& e) {
    EXPECT_EQ(checkedNumber<std::int32_t>(value), e.i32);
    EXPECT_EQ(checkedNumber<std::uint32_t>(value), e.u32);
    EXPECT_EQ(checkedNumber<std::int64_t>(value), e.i64);
    EXPECT_EQ(checkedNumber<std::uint64_t>(value), e.u64);
    EXPECT_EQ(checkedNumber<float>(value), e.f);
}

}  // namespace

TEST(CheckedNumber, DoublesOutsideTheTypeAreAbsent) {
    const auto none = std::nullopt;
    // Float keeps 1e20 and -9.2e20 because both lie inside float's range of about 3.4e38, while
    // 1e300 is past it. 2^63 fits only uint64, and -2^63 only int64. 2^31 - 0.5 truncates to
    // 2147483647, which fits every integer target. -0.5 truncates to 0, so even the unsigned
    // targets accept it.
    struct Case {
        const char* name;
        double value;
        Expected expected;
    } cases[] = {
        {"NaN", kNaN, {none, none, none, none, none}},
        {"infinity", kInf, {none, none, none, none, none}},
        {"minus infinity", -kInf, {none, none, none, none, none}},
        {"1e20", 1e20, {none, none, none, none, 1e20f}},
        {"-1e20", -1e20, {none, none, none, none, -1e20f}},
        {"the location code seen", -9.2e20, {none, none, none, none, -9.2e20f}},
        {"1e300 (past float too)", 1e300, {none, none, none, none, none}},
        {"2^31", k2To31, {none, 2147483648u, 2147483648LL, 2147483648ull, 2147483648.0f}},
        {"-2^31", -k2To31, {INT32_MIN, none, -2147483648LL, none, -2147483648.0f}},
        {"-2^31-1", -k2To31 - 1, {none, none, -2147483649LL, none, -2147483649.0f}},
        {"2^31-1 and a half", k2To31 - 0.5, {INT32_MAX, 2147483647u, 2147483647LL, 2147483647ull, 2147483647.5f}},
        {"2^63", k2To63, {none, none, none, 9223372036854775808ull, 9223372036854775808.0f}},
        {"-2^63", -k2To63, {none, none, INT64_MIN, none, -9223372036854775808.0f}},
        {"2^64", k2To64, {none, none, none, none, 18446744073709551616.0f}},
        {"fraction 2.9", 2.9, {2, 2u, 2LL, 2ull, 2.9f}},
        {"fraction -2.9 (towards zero)", -2.9, {-2, none, -2LL, none, -2.9f}},
        {"-0.5 (whole part 0)", -0.5, {0, 0u, 0LL, 0ull, -0.5f}},
        {"zero", 0.0, {0, 0u, 0LL, 0ull, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectAll(Json(c.value), c.expected);
        // The plain double overload must agree with the Json overload, here for the int32 target.
        EXPECT_EQ(checkedNumber<std::int32_t>(c.value), c.expected.i32);
    }
}

// Json built from int64 or uint64 stays an integer, so bounds are checked exactly. INT64_MAX fits
// uint64 but 2^63 does not fit int64. The float column compares against float literals, which
// already round.
TEST(CheckedNumber, JsonIntegersAreComparedExactly) {
    const auto none = std::nullopt;
    struct Case {
        const char* name;
        Json value;
        Expected expected;
    } cases[] = {
        {"2^31", Json(std::int64_t{2147483648}), {none, 2147483648u, 2147483648LL, 2147483648ull, 2147483648.0f}},
        {"-2^31-1", Json(std::int64_t{-2147483649}), {none, none, -2147483649LL, none, -2147483649.0f}},
        {"-1", Json(-1), {-1, none, -1LL, none, -1.0f}},
        {"int64 max", Json(INT64_MAX), {none, none, INT64_MAX, 9223372036854775807ull, 9223372036854775807.0f}},
        {"2^63 (unsigned)",
         Json(std::uint64_t{1} << 63),
         {none, none, none, 9223372036854775808ull, 9223372036854775808.0f}},
        {"uint64 max", Json(UINT64_MAX), {none, none, none, UINT64_MAX, 18446744073709551615.0f}},
        // One past what a double holds exactly: must not round to 2^53.
        {"2^53+1",
         Json(std::int64_t{9007199254740993}),
         {none, none, 9007199254740993LL, 9007199254740993ull, 9007199254740993.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectAll(c.value, c.expected);
    }
}

TEST(CheckedNumber, OtherKindsAreAbsent) {
    // A text, a boolean, null, an array and an object give nothing for every target. That includes
    // "12", even though the text holds a number.
    for (const Json& value : {Json("12"), Json(true), Json(nullptr), Json::array({1}), Json::object()}) {
        SCOPED_TRACE(value.dump());
        expectAll(value, {});
    }
}

TEST(CheckedNumber, ParsedTextKeepsItsValue) {
    // What arrives from outside: JSON text (a number past a double's range
    // does not parse, so it never gets this far).
    struct Case {
        const char* text;
        std::optional<std::int32_t> i32;
    } cases[] = {
        {"-9.2e20", std::nullopt},
        {"1e308", std::nullopt},
        {"-1e308", std::nullopt},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"-2147483648", INT32_MIN},
        {"7.999", 7},
        {"-0", 0},
    };
    // ASSERT_TRUE stops a row whose text fails to parse, so each row checks only the conversion.
    // "2147483648" is one past INT32_MAX and must come out absent. "7.999" truncates to 7, and
    // "-0" reads as 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto json = platform::parseJson(c.text);
        ASSERT_TRUE(json);
        EXPECT_EQ(checkedNumber<std::int32_t>(*json), c.i32);
    }
}

// A preferences file is outside input too: a stored number past the integer
// range reads as a value of another kind (0), not as whatever the cast makes.
TEST(CheckedNumber, StoredPreferenceIntegers) {
    struct Case {
        const char* name;
        Json stored;
        long long expected;
    } cases[] = {
        {"1e20", Json(1e20), 0},
        {"-9.2e20", Json(-9.2e20), 0},
        {"infinity", Json(kInf), 0},
        {"2^63 as a double", Json(k2To63), 0},
        {"2^63 as an integer", Json(std::uint64_t{1} << 63), 0},
        {"lowest 64-bit integer", Json(INT64_MIN), INT64_MIN},
        {"fraction", Json(-9.7), -9},
        {"text", Json("12"), 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path does not exist, so the store has no file behind it and registerDefaults
        // supplies the only value under "k". Fractions truncate (-9.7 gives -9), the text "12"
        // reads as 12, and 2^63 given as an unsigned integer is past the long long range, so it
        // reads as 0 just like the large doubles.
        platform::UserDefaults defaults("/nonexistent/checked-number/defaults.plist");
        defaults.registerDefaults(Json{{"k", c.stored}});
        EXPECT_EQ(defaults.integer("k"), c.expected);
    }
}
