// The keyed archive reader (the configuration cache file), and the writer
// on whatever it read.

#include "platform/core/keyed_archive.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = platform::unarchiveKeyed(std::vector<std::uint8_t>(data, data + size));
    if (value) platform::archiveKeyed(*value);
    return 0;
}
