// Picture bytes from pages and the gateway: the sizes their headers declare
// are read without running past the end, and no picture that decodes has
// more pixels than the budget, in any frame.

#include "platform/media/image.h"
#include "platform/media/image_size.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const std::vector<std::uint8_t> bytes(data, data + size);
    if (platform::largestDeclaredPixels(bytes) < 0) std::abort();
    auto image = platform::Image::decode(bytes);
    if (!image) return 0;
    auto within = [](const platform::Image& i) {
        return static_cast<std::int64_t>(i.pixelWidth()) * i.pixelHeight() <= platform::Image::kMaxPixels;
    };
    if (!within(*image)) std::abort();
    for (const auto& frame : image->frames())
        if (!within(*frame)) std::abort();
    return 0;
}
