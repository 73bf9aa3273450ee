#include "support/qr_codes.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <qrencode.h>

#include <cstdint>

namespace testsupport {

std::shared_ptr<platform::Image> qrOfSegments(const std::vector<QrSegment>& segments, int moduleSize) {
    QRinput* input = QRinput_new2(0, QR_ECLEVEL_M);
    if (!input) return nullptr;
    for (const auto& s : segments)
        QRinput_append(input, s.kanji ? QR_MODE_KANJI : QR_MODE_8, static_cast<int>(s.bytes.size()),
                       reinterpret_cast<const unsigned char*>(s.bytes.data()));
    QRcode* code = QRcode_encodeInput(input);
    QRinput_free(input);
    if (!code) return nullptr;
    const int quiet = 4, modules = code->width + 2 * quiet, side = modules * moduleSize;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 255);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            if (!(code->data[y * code->width + x] & 1)) continue;
            for (int py = 0; py < moduleSize; ++py)
                for (int px = 0; px < moduleSize; ++px) {
                    auto* p = &rgba[(static_cast<std::size_t>((y + quiet) * moduleSize + py) * side + (x + quiet) * moduleSize + px) * 4];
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
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "webp", nullptr, "quality", "100", nullptr))
        bytes.assign(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

}  // namespace testsupport
