#pragma once
// Helpers shared by the fuzz targets. A target runs in the environment of
// its caller: the fuzzing binary's (fuzz_env.cpp) or the corpus replay
// test's, each with a temporary home and a virtual main run loop.

#include "platform/core/run_loop.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

inline std::string text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Runs what the input left on the main queue (answers, completions).
inline void settle() {
    if (auto* loop = dynamic_cast<platform::VirtualRunLoop*>(&platform::RunLoop::main())) loop->runPending();
}

}  // namespace fuzz
