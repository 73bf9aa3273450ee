// The location file the location stand-in reads its fixes from.

#include "fuzz_input.h"
#include "platform/core/paths.h"
#include "sdk/baidu_location.h"
#include "support/test_env.h"

#include <cstdlib>

// Writes the input to a location file in the caches directory and points VQ_LOCATION_FILE at it
// for one call of BaiduLocationManager::currentSource, whose error is ignored. It then unsets the
// variable so the next input starts without one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = platform::Paths::cachesDirectory() + "/fuzz-location.json";
    testsupport::writeTextFile(path, fuzz::text(data, size));
    setenv("VQ_LOCATION_FILE", path.c_str(), 1);
    std::string error;
    BaiduLocationManager::currentSource(error);
    unsetenv("VQ_LOCATION_FILE");
    return 0;
}
