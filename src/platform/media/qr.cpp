#include "platform/media/qr.h"

// Results as UTF-8 text.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <glib.h>

#include <exception>
#include <optional>

namespace platform {

namespace {

std::string latin1(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The bytes in a character set, as UTF-8; absent at the first byte that is
// not valid there.
std::optional<std::string> strictlyFrom(const std::string& bytes, const char* charset) {
    gsize read = 0;
    gsize written = 0;
    gchar* converted =
        g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset, &read, &written, nullptr);
    if (!converted) return std::nullopt;
    std::string out(converted, written);
    g_free(converted);
    if (read != bytes.size()) return std::nullopt;
    return out;
}

// A code's text. A character set the code declares is the reader's to
// apply. Plain bytes are read as UTF-8 when they are valid UTF-8, else as
// GBK (the codes of Chinese sites carry it without saying so), else as
// Latin-1. Kanji and Hanzi segments carry their own set, and the reader's
// text already differs from Latin-1 for them.
std::string textOf(const ZXing::Result& result) {
    if (result.hasECI()) return result.text();
    const auto& raw = result.bytes();
    const std::string bytes(raw.begin(), raw.end());
    if (g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) return bytes;
    const std::string asLatin1 = latin1(bytes);
    if (result.text() != asLatin1) return result.text();
    if (auto gbk = strictlyFrom(bytes, "GBK")) return *gbk;
    return asLatin1;
}

}  // namespace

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
    // Plain bytes as Latin-1, not the reader's guess: textOf chooses.
    hints.setCharacterSet("ISO-8859-1");
    std::vector<std::string> texts;
    try {
        for (const auto& result : ZXing::ReadBarcodes(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), hints))
            if (result.isValid()) texts.push_back(textOf(result));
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
