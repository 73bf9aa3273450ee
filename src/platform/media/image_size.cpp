/*
 * Reads only the headers of many picture formats to find the largest pixel area that any header in
 * the bytes declares. scan chooses a reader by the leading magic bytes. Container readers (icons,
 * animated cursors, QuickTime, icns, animated WebP frames) call scan or themselves again with
 * depth + 1, and scan stops past kMaxDepth. Reads go through Span, which gives 0 or an empty span
 * outside the bytes, so a truncated or inconsistent header yields a small area rather than a read
 * past the end. firstWebpFrame rebuilds the first frame of an animated WebP as a standalone still
 * file. walkGifFrames steps through GIF blocks and reports each frame's size.
 */
#include "platform/media/image_size.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

namespace {

// Nested pictures (an icon in an animated cursor in ...) are read this deep.
constexpr int kMaxDepth = 4;
// Pages of a TIFF followed; a loop of directories ends here too.
constexpr int kMaxTiffPages = 64;

// A read-only window on the bytes; reads outside it give 0.
struct Span {
    const std::uint8_t* p = nullptr;
    std::size_t n = 0;

    // Checks `at` first and then compares `len` with n - at, so at + len is never computed and
    // cannot wrap around.
    bool has(std::size_t at, std::size_t len) const { return at <= n && len <= n - at; }
    // Clamps `len` to what remains, so a chunk claiming more than the bytes gets just the rest. An
    // offset past the end gets an empty span.
    Span sub(std::size_t at, std::size_t len) const {
        if (at > n) return {};
        return {p + at, std::min(len, n - at)};
    }
    bool startsWith(std::string_view magic, std::size_t at = 0) const {
        return has(at, magic.size()) && std::memcmp(p + at, magic.data(), magic.size()) == 0;
    }
    // Reads `width` bytes (at most 4), low byte first: the bytes 34 12 with width 2 give 0x1234.
    std::uint32_t le(std::size_t at, int width) const {
        if (!has(at, static_cast<std::size_t>(width))) return 0;
        std::uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = v << 8 | p[at + static_cast<std::size_t>(i)];
        return v;
    }
    // Reads high byte first: the bytes 12 34 with width 2 give 0x1234.
    std::uint32_t be(std::size_t at, int width) const {
        if (!has(at, static_cast<std::size_t>(width))) return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i) v = v << 8 | p[at + static_cast<std::size_t>(i)];
        return v;
    }
    // Views at most `limit` bytes as text. Nothing here looks for a terminator.
    std::string_view text(std::size_t limit) const { return {reinterpret_cast<const char*>(p), std::min(n, limit)}; }
};

// Takes magnitudes, since a BMP height may be negative for top-down rows. Each side is capped at
// 2^31, so the product is at most 2^62 and fits in int64.
std::int64_t area(std::int64_t w, std::int64_t h) {
    w = std::clamp<std::int64_t>(std::llabs(w), 0, std::int64_t{1} << 31);
    h = std::clamp<std::int64_t>(std::llabs(h), 0, std::int64_t{1} << 31);
    return w * h;
}

// Declared ahead because the container readers below call back into it.
std::int64_t scan(Span b, int depth);

// The IHDR width and height are big-endian words at offsets 16 and 20, just after the signature
// and the chunk's length and type.
std::int64_t png(Span b) { return area(b.be(16, 4), b.be(20, 4)); }

// Every start-of-frame marker up to the first scan.
std::int64_t jpeg(Span b) {
    std::int64_t most = 0;
    // Starts just past the start-of-image marker.
    for (std::size_t pos = 2; b.has(pos, 4);) {
        // A byte other than 0xFF where a marker should be ends the walk.
        if (b.p[pos] != 0xFF) break;
        const std::uint8_t marker = b.p[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        // Standalone markers have no length field, so they are stepped over by two bytes.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        // Frame headers come before the first scan, so start-of-scan or end-of-image ends the
        // walk.
        if (marker == 0xDA || marker == 0xD9) break;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            most = std::max(most, area(b.be(pos + 7, 2), b.be(pos + 5, 2)));
        // The length field counts itself but not the marker. A zero length still advances the
        // position by 2, so the loop always moves forward.
        pos += 2 + b.be(pos + 2, 2);
    }
    return most;
}

// A device-independent bitmap header (in a BMP file or an icon).
std::int64_t dib(Span b, std::size_t at, bool icon) {
    const std::uint32_t size = b.le(at, 4);
    std::int64_t w, h;
    // A 12-byte header has unsigned 16-bit sides. Any other size is read with signed 32-bit sides,
    // so a negative height reaches area as its magnitude.
    if (size == 12) {
        w = b.le(at + 4, 2), h = b.le(at + 6, 2);
    } else {
        w = static_cast<std::int32_t>(b.le(at + 4, 4)), h = static_cast<std::int32_t>(b.le(at + 8, 4));
    }
    // An icon's height counts its colour and mask halves.
    return area(w, icon ? std::llabs(h) / 2 : h);
}

std::int64_t ico(Span b, int depth) {
    std::int64_t most = 0;
    const std::uint32_t count = b.le(4, 2);
    // The count comes from the header, but the loop stops at the first entry that would run past
    // the bytes.
    for (std::uint32_t i = 0; i < count && b.has(6 + 16 * std::size_t{i}, 16); ++i) {
        const std::size_t entry = 6 + 16 * std::size_t{i};
        // A zero byte in the directory stands for 256. The larger of the directory size and the
        // size declared by the entry's own image data is kept.
        most = std::max(most, area(b.p[entry] ? b.p[entry] : 256, b.p[entry + 1] ? b.p[entry + 1] : 256));
        // The entry's data offset is at +12 and its length at +8. sub clamps both to the bytes.
        Span image = b.sub(b.le(entry + 12, 4), b.le(entry + 8, 4));
        most = std::max(most, image.startsWith("\x89PNG") ? scan(image, depth + 1) : dib(image, 0, true));
    }
    return most;
}

// RIFF chunks (WebP, animated cursors), each handed to `chunk` with its
// four-character type and its payload.
template <typename F>
void riffChunks(Span b, std::size_t from, F&& chunk) {
    for (std::size_t pos = from; b.has(pos, 8);) {
        const std::uint32_t len = b.le(pos + 4, 4);
        chunk(std::string_view(reinterpret_cast<const char*>(b.p + pos), 4), b.sub(pos + 8, len), pos);
        // Each chunk has a four-byte type, a little-endian length and a payload padded to even
        // size. A 5-byte chunk at offset 12 moves the position to 12 + 8 + 5 + 1 = 26.
        pos += 8 + std::size_t{len} + (len & 1);
    }
}

std::int64_t webpChunks(Span b, std::size_t from, int depth) {
    std::int64_t most = 0;
    riffChunks(b, from, [&](std::string_view type, Span data, std::size_t) {
        // The VP8X canvas sides are stored minus one in 24-bit fields at offsets 4 and 7.
        if (type == "VP8X") most = std::max(most, area(data.le(4, 3) + 1, data.le(7, 3) + 1));
        // A lossy frame keeps 14-bit sides at offsets 6 and 8. The top two bits are masked off.
        if (type == "VP8 ") most = std::max(most, area(data.le(6, 2) & 0x3FFF, data.le(8, 2) & 0x3FFF));
        if (type == "VP8L") {
            const std::uint32_t bits = data.le(1, 4);
            // A lossless header packs two 14-bit sides, each minus one, after its first byte.
            most = std::max(most, area((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1));
        }
        if (type == "ANMF" && depth < kMaxDepth) {
            most = std::max(most, area(data.le(6, 3) + 1, data.le(9, 3) + 1));
            // An ANMF payload starts with a 16-byte frame header, and the frame's own chunks
            // follow it as a nested chunk list.
            most = std::max(most, webpChunks(data, 16, depth + 1));
        }
    });
    return most;
}

// An animated cursor: its frames are icons, inside a "LIST" of "fram".
std::int64_t ani(Span b, int depth) {
    std::int64_t most = 0;
    riffChunks(b, 12, [&](std::string_view type, Span data, std::size_t) {
        if (type != "LIST" || !data.startsWith("fram")) return;
        // A LIST payload begins with its four-byte list type, so its sub-chunks start at offset 4.
        riffChunks(data, 4, [&](std::string_view inner, Span icon, std::size_t) {
            if (inner == "icon") most = std::max(most, scan(icon, depth + 1));
        });
    });
    return most;
}

std::int64_t tiff(Span b) {
    // The byte order comes from the first two bytes, and the first directory's offset is at 4.
    const bool little = b.startsWith("II");
    auto u = [&](std::size_t at, int width) { return little ? b.le(at, width) : b.be(at, width); };
    std::int64_t most = 0;
    std::size_t ifd = u(4, 4);
    // The page limit also ends a chain of directory offsets that points back on itself.
    for (int page = 0; page < kMaxTiffPages && ifd != 0 && b.has(ifd, 2); ++page) {
        const std::uint32_t count = u(ifd, 2);
        std::int64_t w = 0, h = 0;
        for (std::uint32_t i = 0; i < count && b.has(ifd + 2 + 12 * std::size_t{i}, 12); ++i) {
            const std::size_t e = ifd + 2 + 12 * std::size_t{i};
            const std::uint32_t tag = u(e, 2);
            // A value sits in the entry's last four bytes. A SHORT (type 3) uses the first two of
            // them, and any other type is read as four bytes.
            const std::uint32_t value = u(e + 2, 2) == 3 ? u(e + 8, 2) : u(e + 8, 4);
            if (tag == 256) w = value;
            if (tag == 257) h = value;
        }
        most = std::max(most, area(w, h));
        // The next directory's offset follows the entries, and 0 ends the chain.
        ifd = u(ifd + 2 + 12 * std::size_t{count}, 4);
    }
    return most;
}

// QuickTime atoms: the image description's size and the picture inside.
std::int64_t qtif(Span b, int depth) {
    std::int64_t most = 0;
    for (std::size_t pos = 0; b.has(pos, 8);) {
        const std::uint32_t len = b.be(pos, 4);
        // An atom's length includes its 8-byte header, so a length under 8 would never advance the
        // position and the walk stops.
        if (len < 8) break;
        Span data = b.sub(pos + 8, len - 8);
        // The image description's payload holds the width at offset 32 and the height at 34.
        if (b.startsWith("idsc", pos + 4)) most = std::max(most, area(data.be(32, 2), data.be(34, 2)));
        if (b.startsWith("idat", pos + 4)) most = std::max(most, scan(data, depth + 1));
        pos += len;
    }
    return most;
}

std::int64_t icns(Span b, int depth) {
    std::int64_t most = 0;
    // Skips the 8-byte file header. Each element's length includes its own 8-byte header.
    for (std::size_t pos = 8; b.has(pos, 8);) {
        const std::uint32_t len = b.be(pos + 4, 4);
        if (len < 8) break;
        most = std::max(most, scan(b.sub(pos + 8, len - 8), depth + 1));
        pos += len;
    }
    return most;
}

// The first numbers of a text header, skipping '#' comments (PNM) or
// anything that is not a digit (XPM's values string).
std::vector<std::int64_t> numbers(std::string_view text, std::size_t count, bool comments) {
    std::vector<std::int64_t> found;
    // Stops as soon as `count` numbers are found. Any other text is skipped one character at a
    // time.
    for (std::size_t i = 0; i < text.size() && found.size() < count;) {
        if (comments && text[i] == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            std::int64_t v = 0;
            for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
                v = std::min<std::int64_t>(v * 10 + (text[i] - '0'), std::int64_t{1} << 32);
            found.push_back(v);
        } else {
            ++i;
        }
    }
    return found;
}

// Text headers are searched only within their first 64 KiB.
constexpr std::size_t kTextHeader = 64 * 1024;

std::int64_t pnm(Span b) {
    // Skips the two-character magic; width comes before height.
    auto n = numbers(b.sub(2, b.n).text(kTextHeader), 2, true);
    return n.size() == 2 ? area(n[0], n[1]) : 0;
}

std::int64_t xpm(Span b) {
    std::string_view text = b.text(kTextHeader);
    const std::size_t quote = text.find('"');
    if (quote == std::string_view::npos) return 0;
    // The first quoted string starts with width and height. With no closing quote, find gives npos
    // and substr takes the rest.
    auto n = numbers(text.substr(quote + 1, text.find('"', quote + 1) - quote - 1), 2, false);
    return n.size() == 2 ? area(n[0], n[1]) : 0;
}

std::int64_t xbm(Span b) {
    std::string_view text = b.text(kTextHeader);
    auto after = [&](std::string_view key) -> std::int64_t {
        const std::size_t at = text.find(key);
        if (at == std::string_view::npos) return 0;
        // Reads the first number within the 32 characters after the key. A missing key gives 0,
        // and so an area of 0.
        auto n = numbers(text.substr(at + key.size(), 32), 1, false);
        return n.empty() ? 0 : n[0];
    };
    return area(after("_width "), after("_height "));
}

std::int64_t scan(Span b, int depth) {
    // Nested pictures past kMaxDepth count as 0 instead of being followed further.
    if (depth > kMaxDepth) return 0;
    if (b.startsWith("\x89PNG\r\n\x1a\n")) return png(b);
    if (b.startsWith("\xFF\xD8")) return jpeg(b);
    if (b.startsWith("GIF8")) {
        // Starts from the logical screen size, then takes each frame's own size.
        std::int64_t most = area(b.le(6, 2), b.le(8, 2));
        walkGifFrames(b.p, b.n, [&](int w, int h) { most = std::max(most, area(w, h)); });
        return most;
    }
    if (b.startsWith("BM")) return dib(b, 14, false);
    if (b.startsWith(std::string_view("\0\0\1\0", 4)) || b.startsWith(std::string_view("\0\0\2\0", 4)))
        return ico(b, depth);
    if (b.startsWith("RIFF") && b.startsWith("WEBP", 8)) return webpChunks(b, 12, depth);
    if (b.startsWith("RIFF") && b.startsWith("ACON", 8)) return ani(b, depth);
    if (b.startsWith(std::string_view("II*\0", 4)) || b.startsWith(std::string_view("MM\0*", 4))) return tiff(b);
    if (b.startsWith("icns")) return icns(b, depth);
    if (b.startsWith("idsc", 4) || b.startsWith("idat", 4)) return qtif(b, depth);
    // Checking b.n > 2 makes p[1] readable before it is compared.
    if (b.n > 2 && b.p[0] == 'P' && b.p[1] >= '1' && b.p[1] <= '6') return pnm(b);
    if (b.startsWith("/* XPM */")) return xpm(b);
    if (b.startsWith("#define ")) return xbm(b);
    return 0;
}

void putLe(std::vector<std::uint8_t>& out, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putChunk(std::vector<std::uint8_t>& out, std::string_view type, Span data) {
    out.insert(out.end(), type.begin(), type.end());
    // Writes the same layout riffChunks reads: type, little-endian length, payload, then a pad
    // byte for odd lengths.
    putLe(out, static_cast<std::uint32_t>(data.n), 4);
    out.insert(out.end(), data.p, data.p + data.n);
    if (data.n & 1) out.push_back(0);
}

}  // namespace

std::optional<WebpFrame> firstWebpFrame(const std::vector<std::uint8_t>& bytes) {
    const Span b{bytes.data(), bytes.size()};
    if (!b.startsWith("RIFF") || !b.startsWith("WEBP", 8)) return std::nullopt;
    WebpFrame frame;
    std::optional<Span> first;
    riffChunks(b, 12, [&](std::string_view type, Span data, std::size_t) {
        if (type == "VP8X") frame.canvasWidth = data.le(4, 3) + 1, frame.canvasHeight = data.le(7, 3) + 1;
        if (type == "ANMF" && !first) first = data;
    });
    // Both a VP8X canvas and at least one ANMF frame are needed. Otherwise the bytes are not an
    // animated WebP.
    if (!first || frame.canvasWidth <= 0) return std::nullopt;
    const Span f = *first;
    // Frame offsets are stored halved, so a stored 5 means 10 pixels.
    frame.x = static_cast<int>(f.le(0, 3) * 2);
    frame.y = static_cast<int>(f.le(3, 3) * 2);
    frame.width = static_cast<int>(f.le(6, 3) + 1);
    frame.height = static_cast<int>(f.le(9, 3) + 1);
    // The frame's own chunks: an optional alpha plane and its image.
    std::optional<Span> alpha, image;
    std::string_view imageType;
    riffChunks(f, 16, [&](std::string_view type, Span data, std::size_t) {
        // Stops at the first image chunk. An ALPH chunk that comes before it is kept.
        if (image) return;
        if (type == "ALPH") alpha = data;
        if (type == "VP8 " || type == "VP8L") image = data, imageType = type;
    });
    if (!image) return std::nullopt;
    std::vector<std::uint8_t> body{'W', 'E', 'B', 'P'};
    if (alpha && imageType == "VP8 ") {
        // A lossy image with an alpha plane needs the extended header.
        std::vector<std::uint8_t> header{0x10, 0, 0, 0};
        putLe(header, static_cast<std::uint32_t>(frame.width - 1), 3);
        putLe(header, static_cast<std::uint32_t>(frame.height - 1), 3);
        putChunk(body, "VP8X", Span{header.data(), header.size()});
        putChunk(body, "ALPH", *alpha);
    }
    putChunk(body, imageType, *image);
    frame.still = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after the size field: "WEBP" plus the chunks.
    putLe(frame.still, static_cast<std::uint32_t>(body.size()), 4);
    frame.still.insert(frame.still.end(), body.begin(), body.end());
    return frame;
}

std::int64_t largestDeclaredPixels(const std::vector<std::uint8_t>& bytes) {
    return scan(Span{bytes.data(), bytes.size()}, 0);
}

std::size_t walkGifFrames(const std::uint8_t* data, std::size_t size,
                          const std::function<void(int width, int height)>& frame) {
    const Span b{data, size};
    // Thirteen bytes cover the signature, the version and the logical screen descriptor. The size
    // check also makes p[10] readable.
    std::size_t pos = 13;
    if (size < pos || !b.startsWith("GIF8")) return 0;
    // A global colour table holds 3 × 2^(n+1) bytes: low bits of 7 give 3 << 8 = 768.
    if (b.p[10] & 0x80) pos += 3u << ((b.p[10] & 0x07) + 1);
    auto skipSubBlocks = [&] {
        // Returns false when the bytes end before the zero-length terminator block.
        while (pos < b.n) {
            const std::size_t len = b.p[pos++];
            if (len == 0) return true;
            pos += len;
        }
        return false;
    };
    std::size_t frames = 0;
    while (pos < b.n) {
        const std::uint8_t tag = b.p[pos++];
        if (tag == 0x21) {  // extension: label, then data blocks
            // Skips the extension's label byte.
            ++pos;
            if (!skipSubBlocks()) break;
        } else if (tag == 0x2C) {  // image: descriptor, colour table, code size, data blocks
            if (pos + 9 > b.n) break;
            ++frames;
            // The frame's width is at +4 and its height at +6, both little-endian.
            if (frame) frame(b.p[pos + 4] | b.p[pos + 5] << 8, b.p[pos + 6] | b.p[pos + 7] << 8);
            const std::uint8_t packed = b.p[pos + 8];
            pos += 9;
            if (packed & 0x80) pos += 3u << ((packed & 0x07) + 1);
            // Skips the LZW minimum code size byte that comes before the data blocks.
            ++pos;
            if (!skipSubBlocks()) break;  // a truncated last image still shows what arrived
        } else {
            break;  // trailer or garbage
        }
    }
    return frames;
}

}  // namespace platform
