// The string table reader (a package's Localizable.strings): entries,
// comments and escapes in whatever shape a package holds them.

#include "platform/core/bundle.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::parseStringsFile(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
