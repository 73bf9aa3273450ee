#include "platform/media/qr.h"

// Results as UTF-8 text.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <glib.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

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
    // iconv passes the old five- and six-byte forms as UTF-8: GLib's check
    // takes only what is UTF-8 today.
    if (std::string_view(charset) == "UTF-8") {
        if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::nullopt;
        return bytes;
    }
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

bool isHigh(unsigned char c) { return c >= 0x80; }
bool inRange(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// How much the bytes read as Shift_JIS look like Japanese text: kana and
// common kanji count for it, rare and private characters against. Half-width
// kana are as likely GBK pairs; a sound mark after a kana that takes one
// is what tells real half-width text.
int shiftJisLikeness(const std::string& b) {
    int score = 0;
    unsigned char kana = 0;  // the half-width kana just before, if any
    for (std::size_t i = 0; i < b.size();) {
        const unsigned char c = b[i];
        const unsigned char before = std::exchange(kana, 0);
        if (!isHigh(c)) {
            ++i;
        } else if (inRange(c, 0xA1, 0xDF)) {
            if (c == 0xDE)
                score += (before == 0xB3 || inRange(before, 0xB6, 0xC4) || inRange(before, 0xCA, 0xCE)) ? 4 : -2;
            if (c == 0xDF) score += inRange(before, 0xCA, 0xCE) ? 4 : -2;
            kana = c;
            ++i;
        } else {
            if (c == 0x82 || c == 0x83 || inRange(c, 0x88, 0x98))
                score += 2;  // kana, first-level kanji
            else if (c == 0x81 || inRange(c, 0x99, 0x9F) || inRange(c, 0xE0, 0xEA))
                score += 1;  // punctuation, second level
            else if (inRange(c, 0xF0, 0xF9))
                score -= 3;  // private use
            else
                score -= 1;  // vendor extensions
            i += 2;
        }
    }
    return score;
}

// How much the bytes read as GBK (GB18030) look like Chinese text: the
// common hanzi of GB2312 count for it, the extensions against.
int gbkLikeness(const std::string& b) {
    int score = 0;
    for (std::size_t i = 0; i < b.size();) {
        const unsigned char c = b[i];
        if (!isHigh(c)) {
            ++i;
            continue;
        }
        const unsigned char t = i + 1 < b.size() ? b[i + 1] : 0;
        if (inRange(t, 0x30, 0x39)) {  // four-byte sequence: outside GBK
            score -= 3;
            i += 4;
            continue;
        }
        if (inRange(c, 0xB0, 0xD7) && inRange(t, 0xA1, 0xFE))
            score += 2;  // first-level hanzi
        else if ((inRange(c, 0xD8, 0xF7) || inRange(c, 0xA1, 0xA9)) && inRange(t, 0xA1, 0xFE))
            score += 1;  // second level, punctuation
        else
            score -= 1;
        i += 2;
    }
    return score;
}

// How much the bytes read as Latin-1 look like European text: an accented
// letter beside a plain one; control codes and runs of high bytes are unlikely.
int latin1Likeness(const std::string& b) {
    int score = 0;
    auto letter = [](unsigned char c) { return g_ascii_isalpha(c); };
    for (std::size_t i = 0; i < b.size(); ++i) {
        const unsigned char c = b[i];
        if (!isHigh(c)) continue;
        const unsigned char before = i > 0 ? b[i - 1] : 0, after = i + 1 < b.size() ? b[i + 1] : 0;
        if (c < 0xA0)
            score -= 3;
        else if (isHigh(before))
            score -= 1;
        else if (c >= 0xC0 && c != 0xD7 && c != 0xF7 && (letter(before) || letter(after)))
            score += 1;
    }
    return score;
}

// A code's content in pieces: runs of byte-mode bytes (no set declared) and
// characters of kanji or hanzi segments, which carry their own set.
struct Piece {
    std::string bytes;
    std::string text;  // for a piece of its own set
};

struct Content {
    std::vector<Piece> pieces;
    std::string plain;  // every byte-mode byte
    bool kanji = false, hanzi = false;
};

// Splits the content by lining the reader's text (byte mode read as Latin-1)
// up with its bytes: a byte-mode byte reads as the same code point, a kanji
// or hanzi character stands for two bytes. Absent when they do not line up.
std::optional<Content> split(const std::string& bytes, const std::string& text) {
    Content content;
    std::size_t i = 0;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar ch = g_utf8_get_char(p);
        if (i >= bytes.size()) return std::nullopt;
        if (ch == static_cast<unsigned char>(bytes[i])) {
            if (content.pieces.empty() || !content.pieces.back().text.empty()) content.pieces.push_back({});
            content.pieces.back().bytes += bytes[i];
            content.plain += bytes[i++];
            continue;
        }
        if (i + 1 >= bytes.size()) return std::nullopt;
        Piece own{bytes.substr(i, 2), std::string(p, static_cast<const char*>(g_utf8_next_char(p)))};
        // Kanji mode is by far the commoner of the two.
        const bool hanzi =
            strictlyFrom(own.bytes, "CP932") != own.text && strictlyFrom(own.bytes, "GB18030") == own.text;
        (hanzi ? content.hanzi : content.kanji) = true;
        content.pieces.push_back(std::move(own));
        i += 2;
    }
    if (i != bytes.size()) return std::nullopt;
    return content;
}

// The content with its byte-mode runs read in a set; absent when a run is
// not valid there.
std::optional<std::string> readIn(const Content& content, const char* charset) {
    std::string out;
    for (const auto& piece : content.pieces) {
        if (!piece.text.empty()) {
            out += piece.text;
        } else if (auto run = strictlyFrom(piece.bytes, charset)) {
            out += *run;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// The reading of plain bytes that looks most like text: UTF-8 when valid;
// next to kanji or hanzi segments, their own set; else the likeliest of
// GBK, Shift_JIS and Latin-1 (GBK first on a tie: Chinese sites write it
// without saying so).
std::string choose(const Content& content) {
    if (auto utf8 = readIn(content, "UTF-8")) return *utf8;
    if (content.kanji || content.hanzi) {
        if (auto own = readIn(content, content.kanji ? "CP932" : "GB18030")) return *own;
        return *readIn(content, "ISO-8859-1");
    }
    struct Reading {
        const char* charset;
        int (*likeness)(const std::string&);
    };
    static const Reading readings[] = {
        {"GB18030", gbkLikeness}, {"CP932", shiftJisLikeness}, {"ISO-8859-1", latin1Likeness}};
    std::optional<std::string> best;
    int bestScore = 0;
    for (const auto& r : readings) {
        auto text = readIn(content, r.charset);
        if (!text) continue;
        const int score = r.likeness(content.plain);
        if (!best || score > bestScore) best = std::move(text), bestScore = score;
    }
    return best ? *best : latin1(content.plain);
}

// A code's text. A character set the code declares is the reader's to
// apply; codes without one are read as their bytes look likeliest.
std::string textOf(const ZXing::Result& result) {
    if (result.hasECI()) return result.text();
    const auto& raw = result.bytes();
    const std::string bytes(raw.begin(), raw.end());
    auto content = split(bytes, result.text());
    if (!content || std::none_of(content->plain.begin(), content->plain.end(), [](char c) { return isHigh(c); }))
        return result.text();
    return choose(*content);
}

}  // namespace

namespace {

// Luminance laid over white: a code drawn on a transparent background
// reads as dark on light, as it looks on screen.
std::vector<std::uint8_t> luminanceOf(const Image& image) {
    std::vector<std::uint8_t> lum(static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight());
    const std::uint8_t* px = image.rgba().data();
    for (std::size_t i = 0; i < lum.size(); ++i, px += 4) {
        const unsigned a = px[3];
        const unsigned y = ZXing::RGBToLum(px[0], px[1], px[2]);
        lum[i] = static_cast<std::uint8_t>((y * a + 255 * (255 - a) + 127) / 255);
    }
    return lum;
}

std::vector<std::string> readCodes(const std::vector<std::uint8_t>& lum, int w, int h) {
    if (w <= 0 || h <= 0) return {};
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    // Plain bytes as Latin-1, not the reader's guess: textOf chooses.
    hints.setCharacterSet("ISO-8859-1");
    std::vector<std::string> texts;
    try {
        for (const auto& result :
             ZXing::ReadBarcodes(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), hints))
            if (result.isValid()) texts.push_back(textOf(result));
    } catch (const std::exception&) {
        // The reader reports what it found; a failure inside it means none.
    }
    return texts;
}

}  // namespace

std::vector<std::string> detectQrCodes(const Image& image) {
    return readCodes(luminanceOf(image), image.pixelWidth(), image.pixelHeight());
}

std::vector<std::string> detectQrCodes(std::shared_ptr<const Image> image) {
    if (!image) return {};
    const int w = image->pixelWidth(), h = image->pixelHeight();
    auto lum = luminanceOf(*image);
    image.reset();
    return readCodes(lum, w, h);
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
