/*
 * Makes QR codes from raw bytes and turns images into WebP files. encodedTexts builds its fixed
 * table once, on the first call. qrOfSegments hands each segment to libqrencode in byte or kanji
 * mode with no character set declared, then paints the dark modules into a white RGBA image with a
 * four-module quiet zone; webpOf wraps an image's pixels in a pixbuf and saves them through
 * gdk-pixbuf.
 */
#include "support/qr_codes.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <qrencode.h>

#include <cstdint>

namespace testsupport {

const std::vector<EncodedText>& encodedTexts() {
    static const std::vector<EncodedText> texts = {
        {"UTF-8", {{"\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95 ok"}}, "中文测试 ok"},
        // Plain GBK Chinese, also valid as half-width Shift_JIS kana.
        {"GBK", {{"\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4"}}, "中文测试"},
        {"GBK with punctuation",
         {{"\xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9\xA3\xAC\xC7\xEB\xC9\xA8\xC2\xEB\xD6\xA7\xB8\xB6"}},
         "欢迎光临，请扫码支付"},
        // Shift_JIS whose pairs are all valid, rare, GBK characters.
        {"Shift_JIS kana",
         {{"Google \x83\x82\x83\x6F\x83\x43\x83\x8B\r\nhttp://google.jp"}},
         "Google モバイル\r\nhttp://google.jp"},
        {"Shift_JIS kanji and kana",
         {{"\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67"}},
         "日本語のテキスト"},
        {"Shift_JIS half-width kana", {{"\xC3\xDE\xBB\xDE\xB2\xDD\x51\x52"}}, "ﾃﾞｻﾞｲﾝQR"},
        // Byte mode next to kanji mode: the byte segment is Shift_JIS too.
        {"byte and kanji mode", {{"\xB2\xD7\xBD\xC4"}, {"\x95\x60\x89\xE6", true}}, "ｲﾗｽﾄ描画"},
        {"UTF-8 bytes and kanji mode", {{"Caf\xC3\xA9 "}, {"\x93\x8C\x8B\x9E", true}}, "Café 東京"},
        {"Latin-1 Müller", {{"\x4D\xFC\x6C\x6C\x65\x72"}}, "Müller"},
        {"Latin-1 Zürich", {{"\x5A\xFC\x72\x69\x63\x68"}}, "Zürich"},
        {"Latin-1 Sørensen", {{"\x53\xF8\x72\x65\x6E\x73\x65\x6E"}}, "Sørensen"},
    };
    return texts;
}

std::shared_ptr<platform::Image> qrOfSegments(const std::vector<QrSegment>& segments, int moduleSize) {
    // Version 0 lets libqrencode pick the smallest version that holds the data, at
    // error-correction level M.
    QRinput* input = QRinput_new2(0, QR_ECLEVEL_M);
    if (!input) return nullptr;
    for (const auto& s : segments)
        QRinput_append(input, s.kanji ? QR_MODE_KANJI : QR_MODE_8, static_cast<int>(s.bytes.size()),
                       reinterpret_cast<const unsigned char*>(s.bytes.data()));
    // The input can be freed once encoded; a null code means the segments fit no version.
    QRcode* code = QRcode_encodeInput(input);
    QRinput_free(input);
    if (!code) return nullptr;
    // A version-1 code of 21 modules at moduleSize 6 gives modules = 29 and side = 174 pixels.
    const int quiet = 4, modules = code->width + 2 * quiet, side = modules * moduleSize;
    // Every byte starts at 255, opaque white; dark modules set only the three colour bytes to 0,
    // so alpha stays 255.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 255);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each data byte marks a dark module.
            if (!(code->data[y * code->width + x] & 1)) continue;
            for (int py = 0; py < moduleSize; ++py)
                for (int px = 0; px < moduleSize; ++px) {
                    // Row (y + quiet) * moduleSize + py times side, plus column (x + quiet) *
                    // moduleSize + px, times 4 bytes a pixel.
                    auto* p = &rgba[(static_cast<std::size_t>((y + quiet) * moduleSize + py) * side +
                                     (x + quiet) * moduleSize + px) *
                                    4];
                    p[0] = p[1] = p[2] = 0;
                }
        }
    QRcode_free(code);
    return std::make_shared<platform::Image>(side, side, std::move(rgba));
}

std::shared_ptr<platform::Image> qrOfBytes(const std::string& bytes, int moduleSize) {
    return qrOfSegments({{bytes, false}}, moduleSize);
}

std::string webpOf(const platform::Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(image.rgba().data(), GDK_COLORSPACE_RGB, TRUE, 8, w, h, w * 4, nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string bytes;
    // When WebP cannot be saved the result stays empty.
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "webp", nullptr, "quality", "100", nullptr))
        bytes.assign(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

}  // namespace testsupport
