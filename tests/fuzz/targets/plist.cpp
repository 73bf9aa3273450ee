// The property list reader (Info.plist, the preferences file) in every form
// it takes, and the writers on whatever it read.

#include "platform/core/plist.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = platform::plistFromBytes(std::vector<std::uint8_t>(data, data + size));
    if (!value) return 0;
    platform::plistToBytes(*value, platform::PlistFormat::Binary);
    platform::plistToBytes(*value, platform::PlistFormat::Xml);
    return 0;
}
