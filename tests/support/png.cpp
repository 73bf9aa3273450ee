/*
 * Builds pictures in memory: blackPng writes a PNG byte by byte, deflating its rows through
 * deflated() and sealing every chunk with zlib's CRC-32, while solidWebp leaves the encoding to
 * gdk-pixbuf's WebP saver.
 */
#include "support/png.h"

#include "support/gzip.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <cstdint>

namespace testsupport {

namespace {

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A chunk is its data length, then type and data, then a CRC-32 over type and data but not the
// length, which is why the two are joined first.
void appendChunk(std::string& out, const std::string& type, const std::string& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    out += typed;
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

std::string blackPng(int width, int height) {
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, not interlaced
    // Each row: filter type 0, then the row's bits, all black.
    const std::string row(1 + (static_cast<std::size_t>(width) + 7) / 8, '\0');
    std::string rows;
    // Rows round the width up to whole bytes: width 9 gives 1 + 2 = 3 bytes a row, and the long
    // zero run deflates to little.
    rows.reserve(row.size() * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) rows += row;

    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", deflated(rows));
    // IEND has no data: its length is 0 and its CRC covers the type alone.
    appendChunk(png, "IEND", "");
    return png;
}

std::string solidWebp(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!pixbuf) return {};
    // The colour is packed as 0xRRGGBBAA, red in the top byte: (255, 0, 0) gives 0xFF0000FF.
    gdk_pixbuf_fill(pixbuf, static_cast<guint32>(r) << 24 | static_cast<guint32>(g) << 16 | b << 8 | 0xFF);
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string out;
    // When saving fails the buffer stays null and the result empty; g_free on null does nothing.
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "webp", nullptr, nullptr)) out.assign(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

}  // namespace testsupport
