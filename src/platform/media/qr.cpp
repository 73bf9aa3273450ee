#include "platform/media/qr.h"

// Results as UTF-8 text.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <exception>

namespace platform {

std::vector<std::string> detectQrCodes(const Image& image) {
    const int w = image.pixelWidth();
    const int h = image.pixelHeight();
    if (w <= 0 || h <= 0) return {};
    // Luminance laid over white: a code drawn on a transparent background
    // reads as dark on light, as it looks on screen.
    std::vector<std::uint8_t> lum(static_cast<std::size_t>(w) * h);
    const std::uint8_t* px = image.rgba().data();
    for (std::size_t i = 0; i < lum.size(); ++i, px += 4) {
        const unsigned a = px[3];
        const unsigned y = ZXing::RGBToLum(px[0], px[1], px[2]);
        lum[i] = static_cast<std::uint8_t>((y * a + 255 * (255 - a) + 127) / 255);
    }
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    std::vector<std::string> texts;
    try {
        for (const auto& result : ZXing::ReadBarcodes(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), hints))
            if (result.isValid()) texts.push_back(result.text());
    } catch (const std::exception&) {
        // The reader reports what it found; a failure inside it means none.
    }
    return texts;
}

std::shared_ptr<Image> makeQrImage(const std::string& text, int pixelSize) {
    if (pixelSize <= 0) return nullptr;
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        writer.setEncoding(ZXing::CharacterSet::UTF8).setMargin(2);
        const auto matrix = ZXing::ToMatrix<std::uint8_t>(writer.encode(text, pixelSize, pixelSize));
        const int w = matrix.width();
        const int h = matrix.height();
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
                p[0] = p[1] = p[2] = matrix.get(x, y);
                p[3] = 255;
            }
        return std::make_shared<Image>(w, h, std::move(rgba));
    } catch (const std::exception&) {
        // Too much text for a QR code.
        return nullptr;
    }
}

}  // namespace platform
