#pragma once
// A switch set of the configuration (`b` or `c`) with the given bits on.

#include <cstdint>
#include <initializer_list>

inline std::uint64_t bits(std::initializer_list<int> on) {
    std::uint64_t set = 0;
    for (int n : on) set |= 1ull << n;
    return set;
}
