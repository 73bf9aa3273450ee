/*
 * Builds picture files that hold little more than the header fields a decoder reads for sizes, so
 * a test can declare huge or odd dimensions in a few dozen bytes. Every builder appends to a byte
 * vector through le and be, which write a value's low `width` bytes in little- or big-endian
 * order, and through put. The RIFF formats nest chunk() calls inside out and then put the outer
 * body's size after "RIFF". Sizes are cast to unsigned and cut to their field's width, so a value
 * too big for its field keeps only its low bytes.
 */
#include "support/image_headers.h"

#include <algorithm>

namespace testsupport::headers {

namespace {

// Byte i of a value; bytes past its eight are zero (a run of zero bytes is
// written as a wide zero).
std::uint8_t byteAt(std::uint64_t v, int i) { return i < 8 ? static_cast<std::uint8_t>(v >> (8 * i)) : 0; }
// Lowest byte first: le(b, 0x123456, 3) writes 56 34 12, and a width above 8 pads with zero bytes,
// as dibHeader's 24-byte run of zeros does.
void le(Bytes& b, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(byteAt(v, i));
}
// Highest of the `width` low bytes first: be(b, 13, 4) writes 00 00 00 0D.
void be(Bytes& b, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) b.push_back(byteAt(v, i));
}
void put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void put(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A RIFF chunk, padded to an even length.
void chunk(Bytes& b, const std::string& type, const Bytes& data) {
    put(b, type);
    le(b, static_cast<std::uint32_t>(data.size()), 4);
    put(b, data);
    // The declared size stays the unpadded length; the pad byte only puts the next chunk on an
    // even offset, so a 5-byte icon takes 8 + 5 + 1 bytes.
    if (data.size() % 2) b.push_back(0);
}

}  // namespace

Bytes text(const std::string& t) { return Bytes(t.begin(), t.end()); }

Bytes gif(int screenWidth, int screenHeight, int frameWidth, int frameHeight) {
    return gif(screenWidth, screenHeight, {{frameWidth, frameHeight}});
}

Bytes gif(int screenWidth, int screenHeight, const std::vector<std::pair<int, int>>& frames) {
    Bytes b = text("GIF89a");
    le(b, static_cast<std::uint32_t>(screenWidth), 2);
    le(b, static_cast<std::uint32_t>(screenHeight), 2);
    b.insert(b.end(), {0x81, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255});
    for (const auto& [width, height] : frames) {
        // Each frame is a marker byte and four zero bytes, then its own width and height,
        // little-endian like the screen's.
        b.push_back(0x2C);
        le(b, 0, 4);
        le(b, static_cast<std::uint32_t>(width), 2);
        le(b, static_cast<std::uint32_t>(height), 2);
        // No local palette; code size 2; a clear code and the end code.
        b.insert(b.end(), {0, 2, 1, 0x2C, 0});
    }
    // A closing byte follows the last frame; with no frames the file is the header and this byte
    // alone.
    b.push_back(0x3B);
    return b;
}

Bytes png(std::uint32_t width, std::uint32_t height) {
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // IHDR's data length comes before its type; no CRC or other chunk follows, so the file ends
    // with the header fields.
    be(b, 13, 4);
    put(b, "IHDR");
    // PNG sizes take all 32 bits big-endian, so sizes above 2^31 can be declared.
    be(b, width, 4);
    be(b, height, 4);
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

Bytes jpeg(int width, int height) {
    Bytes b{0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8};
    // Height comes before width, each in two big-endian bytes, so a size above 65535 keeps only
    // its low 16 bits.
    be(b, static_cast<std::uint32_t>(height), 2);
    be(b, static_cast<std::uint32_t>(width), 2);
    b.insert(b.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xD9});
    return b;
}

Bytes dibHeader(std::int32_t width, std::int32_t height) {
    Bytes b;
    le(b, 40, 4);
    // Signed sizes are written as their unsigned bit pattern, so a height of -1 becomes FF FF FF
    // FF.
    le(b, static_cast<std::uint32_t>(width), 4);
    le(b, static_cast<std::uint32_t>(height), 4);
    le(b, 1, 2);
    le(b, 24, 2);
    // The rest of the 40-byte header is zero: 4 + 4 + 4 + 2 + 2 + 24.
    le(b, 0, 24);
    return b;
}

Bytes bmp(std::int32_t width, std::int32_t height) {
    Bytes b = text("BM");
    // Both the file size and the pixel offset say 54, the 14-byte file header plus the 40-byte
    // info header.
    le(b, 54, 4);
    le(b, 0, 4);
    le(b, 54, 4);
    put(b, dibHeader(width, height));
    return b;
}

Bytes ico(const Bytes& image) {
    Bytes b{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    // The entry ends with the image's size and its offset, 22: the 6-byte file header plus one
    // 16-byte entry, which is where put appends the image.
    le(b, static_cast<std::uint32_t>(image.size()), 4);
    le(b, 22, 4);
    put(b, image);
    return b;
}

Bytes ani(const Bytes& icon) {
    // Inside out: the icon chunk in a "fram" list, the list in an "ACON" body, the body after
    // "RIFF" and its size.
    Bytes frames = text("fram");
    chunk(frames, "icon", icon);
    Bytes body = text("ACON");
    chunk(body, "LIST", frames);
    Bytes b = text("RIFF");
    // The RIFF size counts "ACON" and everything after it, but not "RIFF" or the size field
    // itself.
    le(b, static_cast<std::uint32_t>(body.size()), 4);
    put(b, body);
    return b;
}

Bytes tiff(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pages) {
    // Marker and magic, then the first directory's offset, 8, just past these eight bytes.
    Bytes b{'I', 'I', 42, 0};
    le(b, 8, 4);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Two entries: width as a LONG, height as a SHORT when it fits one.
        le(b, 2, 2);
        // Each entry is a tag, a type, a count of 1 and a four-byte value field.
        le(b, 256, 2), le(b, 4, 2), le(b, 1, 4), le(b, pages[i].first, 4);
        // A height up to 65535 is typed SHORT, yet still fills all four value bytes, the low two
        // first.
        const bool shortHeight = pages[i].second <= 0xFFFF;
        le(b, 257, 2), le(b, shortHeight ? 3 : 4, 2), le(b, 1, 4), le(b, pages[i].second, 4);
        // The next directory starts where the next page's entry count lands once these four bytes
        // are written, b.size() + 4; the last page writes 0, ending the chain.
        le(b, i + 1 < pages.size() ? static_cast<std::uint32_t>(b.size() + 4) : 0, 4);
    }
    return b;
}

Bytes webpCanvas(int canvasWidth, int canvasHeight, int frameWidth, int frameHeight) {
    Bytes x{0x02, 0, 0, 0};
    // Sizes are stored minus one in three bytes, so 1 to 16777216 fit; a zero size wraps to FF FF
    // FF.
    le(x, static_cast<std::uint32_t>(canvasWidth - 1), 3);
    le(x, static_cast<std::uint32_t>(canvasHeight - 1), 3);
    Bytes frame;
    le(frame, 0, 6);
    le(frame, static_cast<std::uint32_t>(frameWidth - 1), 3);
    le(frame, static_cast<std::uint32_t>(frameHeight - 1), 3);
    le(frame, 100, 3);
    frame.push_back(0);
    Bytes body = text("WEBP");
    chunk(body, "VP8X", x);
    chunk(body, "ANMF", frame);
    Bytes b = text("RIFF");
    le(b, static_cast<std::uint32_t>(body.size()), 4);
    put(b, body);
    return b;
}

Bytes animatedWebp(int canvasWidth, int canvasHeight, const std::vector<AnimationFrame>& frames) {
    Bytes x{0x12, 0, 0, 0};  // alpha and animation
    le(x, static_cast<std::uint32_t>(canvasWidth - 1), 3);
    le(x, static_cast<std::uint32_t>(canvasHeight - 1), 3);
    Bytes body = text("WEBP");
    chunk(body, "VP8X", x);
    chunk(body, "ANIM", Bytes{0, 0, 0, 0, 0, 0});
    for (const auto& f : frames) {
        Bytes frame;
        // Offsets are stored halved, so an odd x loses its low bit: x = 5 is written as 2 and
        // reads back as 4.
        le(frame, static_cast<std::uint32_t>(f.x / 2), 3);
        le(frame, static_cast<std::uint32_t>(f.y / 2), 3);
        le(frame, static_cast<std::uint32_t>(f.width - 1), 3);
        le(frame, static_cast<std::uint32_t>(f.height - 1), 3);
        le(frame, 100, 3);
        frame.push_back(0);
        // The still's chunks after its "RIFF", size and "WEBP", but for its
        // own extended header.
        for (std::size_t pos = 12; pos + 8 <= f.still.size();) {
            // A chunk is four type bytes and a little-endian length; the top byte is widened first
            // so shifting it by 24 cannot overflow an int.
            const std::size_t len = f.still[pos + 4] | f.still[pos + 5] << 8 | f.still[pos + 6] << 16 |
                                    static_cast<std::size_t>(f.still[pos + 7]) << 24;
            // A chunk spans 8 + len bytes and a pad byte when len is odd, capped at the still's
            // end: len 5 at pos 12 ends at 26.
            const std::size_t end = std::min(f.still.size(), pos + 8 + len + (len & 1));
            if (std::string(f.still.begin() + pos, f.still.begin() + pos + 4) != "VP8X")
                frame.insert(frame.end(), f.still.begin() + pos, f.still.begin() + end);
            pos = end;
        }
        chunk(body, "ANMF", frame);
    }
    Bytes b = text("RIFF");
    le(b, static_cast<std::uint32_t>(body.size()), 4);
    put(b, body);
    return b;
}

Bytes qtif(int width, int height, const Bytes& picture) {
    Bytes description(86, 0);
    // The description's first four big-endian bytes hold its own size, 86; width and height are
    // big-endian 16-bit values at offsets 32 and 34.
    description[3] = 86;
    description[32] = static_cast<std::uint8_t>(width >> 8), description[33] = static_cast<std::uint8_t>(width);
    description[34] = static_cast<std::uint8_t>(height >> 8), description[35] = static_cast<std::uint8_t>(height);
    Bytes b;
    // Each atom's big-endian size counts its own 8-byte size and type, so the description atom is
    // 94 bytes.
    be(b, static_cast<std::uint32_t>(description.size() + 8), 4);
    put(b, "idsc");
    put(b, description);
    be(b, static_cast<std::uint32_t>(picture.size() + 8), 4);
    put(b, "idat");
    put(b, picture);
    return b;
}

Bytes icns(const Bytes& element) {
    Bytes b = text("icns");
    // The file size counts both 8-byte heads and the element: a 100-byte element gives 116 here
    // and 108 for the element.
    be(b, static_cast<std::uint32_t>(element.size() + 16), 4);
    put(b, "ic10");
    be(b, static_cast<std::uint32_t>(element.size() + 8), 4);
    put(b, element);
    return b;
}

}  // namespace testsupport::headers
