// The display options a page URL carries in its "xapp-" query options, and
// the page settings read from the same URL.

#include "fuzz_input.h"
#include "web/vq_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string url = fuzz::text(data, size);
    VQOptions::fromUrl(url);
    VQPageSetting::fromUrl(url);
    VQPageSetting::target(url);
    return 0;
}
