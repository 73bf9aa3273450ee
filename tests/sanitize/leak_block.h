#pragma once
// The sanitizer run's probes plant their leaks with this: a block whose only
// reference is dropped at once.

#include <glib.h>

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

// The same through GLib's allocator (g_malloc, and g_realloc of the
// block), as code that hands blocks to GLib does.
inline void leakThroughGLib(std::size_t bytes) {
    void* block = g_malloc(bytes);
    std::memset(block, 1, bytes);
    lastBlock = block;
    void* grown = g_realloc(nullptr, 2 * bytes);
    std::memset(grown, 1, 2 * bytes);
    lastBlock = grown;
    lastBlock = nullptr;
}

}  // namespace leakprobe
