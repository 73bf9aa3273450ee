#pragma once
// Numbers from outside input (pages, the gateway, files) narrowed to the
// type a field has. A value the type cannot hold (NaN, an infinity, a
// number past the type's range) has no meaning there, and converting it
// anyway is undefined behaviour; these conversions answer absent instead,
// and each reader treats absent as it treats a value of the wrong kind.

#include "platform/core/json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

// `value` as T. Integer types take the whole part (towards zero).
template <class T>
std::optional<T> checkedNumber(double value) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    using Limits = std::numeric_limits<T>;
    if (!std::isfinite(value)) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (std::fabs(value) > static_cast<double>(Limits::max())) return std::nullopt;
        return static_cast<T>(value);
    } else {
        const double whole = std::trunc(value);
        // Both bounds are exact in a double: the lowest is 0 or minus a power
        // of two, and one past the highest is a power of two.
        const double lowest = static_cast<double>(Limits::min());
        const double pastHighest = std::ldexp(1.0, Limits::digits);
        if (whole < lowest || whole >= pastHighest) return std::nullopt;
        return static_cast<T>(whole);
    }
}

// A JSON number as T: integers compared exactly (a 64-bit integer is not
// rounded through a double), fractions as above; absent for other kinds.
template <class T>
std::optional<T> checkedNumber(const Json& value) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if (value.is_number_float()) return checkedNumber<T>(value.get<double>());
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if constexpr (std::is_integral_v<T>) {
            if (!std::in_range<T>(u)) return std::nullopt;
        }
        return static_cast<T>(u);
    }
    if (value.is_number_integer()) {
        const auto i = value.get<std::int64_t>();
        if constexpr (std::is_integral_v<T>) {
            if (!std::in_range<T>(i)) return std::nullopt;
        }
        return static_cast<T>(i);
    }
    return std::nullopt;
}

}  // namespace platform
