#pragma once
// QR detection in still images (ZXing-cpp).

#include "platform/media/image.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// The texts of the QR codes found, first found first; empty when none.
std::vector<std::string> detectQrCodes(const Image& image);
// The same, letting go of the image once its luminance is read: when the
// caller held the last reference, the picture's pixels are freed before
// the (slow) reading, so several readings at once take a quarter of the
// memory.
std::vector<std::string> detectQrCodes(std::shared_ptr<const Image> image);
// A QR code of the text as an image (for tests and the demo package).
std::shared_ptr<Image> makeQrImage(const std::string& text, int pixelSize);

}  // namespace platform
