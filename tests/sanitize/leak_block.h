#pragma once
// The sanitizer run's probes plant their leaks with this: a block whose only
// reference is dropped at once.

#include <cstdlib>
#include <cstring>

namespace leakprobe {

// A volatile store keeps the compiler from dropping the allocation.
inline void* volatile lastBlock = nullptr;

inline void leak(std::size_t bytes) {
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    lastBlock = block;
    lastBlock = nullptr;  // the only reference is gone: a leak
}

}  // namespace leakprobe
