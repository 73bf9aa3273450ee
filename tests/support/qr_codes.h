#pragma once
// Pictures as other programs write them: QR codes made byte for byte
// (byte-mode segments with no character set declared, kanji-mode
// segments), and WebP files.

#include "platform/media/image.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct QrSegment {
    std::string bytes;  // Shift_JIS pairs for a kanji segment
    bool kanji = false;
};

// Texts as generators write them without declaring a character set (each
// byte sequence also valid in another set), and the text each holds.
struct EncodedText {
    const char* label;
    std::vector<QrSegment> segments;
    std::string text;
};
const std::vector<EncodedText>& encodedTexts();

// A code of the segments, `moduleSize` pixels a module with a quiet zone;
// null when they do not fit a code.
std::shared_ptr<platform::Image> qrOfSegments(const std::vector<QrSegment>& segments, int moduleSize = 6);
// A code of these bytes in one byte-mode segment.
std::shared_ptr<platform::Image> qrOfBytes(const std::string& bytes, int moduleSize = 6);

// The picture as a WebP file's bytes (empty without the desktop's WebP loader).
std::string webpOf(const platform::Image& image);

}  // namespace testsupport
