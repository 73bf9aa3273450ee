// The content of a QR code that declares no character set, as any
// generator may write it: byte-mode runs and kanji-mode pairs in any order
// (each 0x00 byte of the input ends a run; a run starting with 0x01 is
// kanji mode, its pairs kept where the mode can carry them). The reader's
// choice of character set must give valid UTF-8 whatever the bytes.

#include "fuzz_input.h"
#include "platform/media/qr.h"
#include "support/qr_codes.h"

#include <glib.h>

#include <cstdlib>

namespace {

// Kanji mode carries Shift_JIS pairs from 0x8140 to 0x9FFC and 0xE040 to 0xEBBF.
std::string kanjiPairs(const std::string& run) {
    std::string pairs;
    for (std::size_t i = 0; i + 1 < run.size(); i += 2) {
        const unsigned lead = static_cast<unsigned char>(run[i]), trail = static_cast<unsigned char>(run[i + 1]);
        const unsigned code = lead << 8 | trail;
        if (((code >= 0x8140 && code <= 0x9FFC) || (code >= 0xE040 && code <= 0xEBBF)) && trail >= 0x40 &&
            trail != 0x7F)
            pairs += run.substr(i, 2);
    }
    return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 600) return 0;  // more than a picture of a code holds at this size
    std::vector<testsupport::QrSegment> segments;
    const std::string input = fuzz::text(data, size);
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\0', start);
        if (end == std::string::npos) end = input.size();
        std::string run = input.substr(start, end - start);
        const bool kanji = !run.empty() && run[0] == '\x01';
        if (kanji) run = kanjiPairs(run.substr(1));
        if (!run.empty()) segments.push_back({run, kanji});
        start = end + 1;
    }
    if (segments.empty()) return 0;
    auto code = testsupport::qrOfSegments(segments, 2);
    if (!code) return 0;
    for (const auto& text : platform::detectQrCodes(*code))
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) std::abort();
    return 0;
}
