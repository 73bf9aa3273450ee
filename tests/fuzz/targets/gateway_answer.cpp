// The gateway's sealed answer: deciphered, parsed, mapped onto the
// configuration and kept in the cache file, which must read back as
// written or keep what it held. The first byte chooses the form of the
// rest: even, the body as it came; odd, a text sealed here first, so that
// the parser and the mapping see more than deciphering failures.

#include "config/net.h"
#include "config/vq_model.h"
#include "config/vq_tools.h"
#include "fuzz_input.h"
#include "platform/core/json.h"

#include <cstdlib>
#include <iostream>

namespace {
const char* const kKey = "com.velomira.demo";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string rest = fuzz::text(data + 1, size - 1);
    platform::Bytes body(rest.begin(), rest.end());
    if (data[0] & 1) {
        auto sealed = VQTools::encryptDES(rest, kKey);
        if (!sealed) return 0;
        body = *sealed;
    }
    auto text = VQTools::decryptDES(body, kKey);
    if (!text || text->empty()) return 0;
    auto answer = platform::parseJson(*text);
    if (!answer || !answer->is_object()) return 0;

    std::string error;
    auto model = VQModelBase::fromJson<VQModel>(*answer, &error);
    if (!model) return 0;

    // A good cache is there to be kept.
    auto before = Net::readCache();
    if (!before) {
        Net::writeCache(platform::Json{{"isOk", true}, {"url", "http://home.test/"}});
        before = Net::readCache();
    }
    Net::writeCache(answer);
    auto after = Net::readCache();
    if (after != answer && after != before) {
        std::cerr << "the cache neither reads back the answer nor keeps what it held\n";
        std::abort();
    }
    return 0;
}
