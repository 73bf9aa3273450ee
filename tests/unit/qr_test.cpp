#include "platform/media/qr.h"
#include "platform/media/sound.h"
#include "support/qr_codes.h"

#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>

using platform::detectQrCodes;
using platform::Image;
using platform::makeQrImage;

TEST(Qr, FindsTheTextOfAGeneratedCode) {
    for (const std::string text : {"https://example.com/qr/?x=42&y=%20", "扫码登录：中文内容", "A"}) {
        SCOPED_TRACE(text);
        auto image = makeQrImage(text, 240);
        ASSERT_TRUE(image);
        EXPECT_GE(image->pixelWidth(), 240);
        EXPECT_EQ(detectQrCodes(*image), std::vector<std::string>{text});
    }
}

TEST(Qr, FindsCodeAfterJpegAndScaling) {
    const std::string text = "https://example.com/pay?id=7";
    auto jpeg = Image::decode(makeQrImage(text, 300)->jpegData(0.6));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(detectQrCodes(*jpeg), std::vector<std::string>{text});
    auto smaller = jpeg->scaledTo(90, 90, 2);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(detectQrCodes(*smaller), std::vector<std::string>{text});
}

TEST(Qr, ReadsCodeOnTransparentBackground) {
    // Dark modules on a clear background, as a code drawn for a web page.
    auto code = makeQrImage("transparent", 200);
    std::vector<std::uint8_t> rgba = code->rgba();
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] > 128) rgba[i] = rgba[i + 1] = rgba[i + 2] = rgba[i + 3] = 0;
    Image clear(code->pixelWidth(), code->pixelHeight(), std::move(rgba));
    EXPECT_EQ(detectQrCodes(clear), std::vector<std::string>{"transparent"});
}

TEST(Qr, FindsEveryCodeOfAnImage) {
    auto left = makeQrImage("left", 200);
    auto right = makeQrImage("right", 200);
    const int w = left->pixelWidth() + right->pixelWidth() + 40;
    const int h = std::max(left->pixelHeight(), right->pixelHeight());
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 255);
    auto blit = [&](const Image& src, int x0) {
        for (int y = 0; y < src.pixelHeight(); ++y)
            std::copy_n(src.rgba().data() + y * src.pixelWidth() * 4, src.pixelWidth() * 4,
                        rgba.data() + (y * w + x0) * 4);
    };
    blit(*left, 0);
    blit(*right, left->pixelWidth() + 40);
    auto found = detectQrCodes(Image(w, h, std::move(rgba)));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"left", "right"}));
}

namespace {

// A code of the text written in a character set.
std::shared_ptr<Image> codeOf(const std::wstring& points, ZXing::CharacterSet set) {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setEncoding(set).setMargin(2);
    const auto matrix = ZXing::ToMatrix<std::uint8_t>(writer.encode(points, 240, 240));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(matrix.width()) * matrix.height() * 4, 255);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            for (int k = 0; k < 3; ++k)
                rgba[(static_cast<std::size_t>(y) * matrix.width() + x) * 4 + k] = matrix.get(x, y);
    return std::make_shared<Image>(matrix.width(), matrix.height(), std::move(rgba));
}

// A code holding exactly these bytes in byte mode, with no character set
// declared (as many generators write them): each byte a code point below 256.
std::shared_ptr<Image> codeOfBytes(const std::string& bytes) {
    std::wstring points;
    for (unsigned char c : bytes) points += static_cast<wchar_t>(c);
    return codeOf(points, ZXing::CharacterSet::Unknown);
}

}  // namespace

TEST(Qr, BytesWithoutACharacterSetAreUtf8ElseGbkElseLatin1) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"\xD6\xD0\xCE\xC4", "中文"},
        {"\xC9\xA8\xD2\xBB\xC9\xA8\xA3\xAC\xB4\xF2\xBF\xAA\xCD\xF8\xD2\xB3", "扫一扫，打开网页"},
        {"https://example.com/?q=\xD6\xD0\xCE\xC4", "https://example.com/?q=中文"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "中文"},  // UTF-8 first
        {"caf\xE9", "caf\xC3\xA9"},            // a lone GBK lead byte at the end: Latin-1
        {"\xFF\xFEok", "\xC3\xBF\xC3\xBEok"},  // bytes no GBK text has: Latin-1
        // Pairs that look as much like Shift_JIS as like GBK: GBK wins the tie
        // (as Shift_JIS they would read 爍 and the Cyrillic А).
        {"\xE0\xA1", "唷"},
        {"\x84\x40", "凘"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto image = codeOfBytes(c.bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(detectQrCodes(*image), std::vector<std::string>{c.text});
    }
}

// Codes as generators write them, without a declared character set: the
// text is the reading of the bytes that is likeliest text, whatever the
// bytes would also be valid in.
TEST(Qr, UndeclaredBytesAreReadInTheirLikeliestCharacterSet) {
    for (const auto& c : testsupport::encodedTexts()) {
        SCOPED_TRACE(c.label);
        auto image = testsupport::qrOfSegments(c.segments);
        ASSERT_TRUE(image);
        EXPECT_EQ(detectQrCodes(*image), std::vector<std::string>{c.text});
    }
}

TEST(Qr, KanjiSegmentsKeepTheirOwnCharacterSet) {
    // 日本 is 93 FA 96 7B in Shift_JIS, written in the code's kanji mode;
    // the same bytes would also read as GBK.
    auto image = codeOf(L"\u65E5\u672C", ZXing::CharacterSet::Shift_JIS);
    ASSERT_TRUE(image);
    EXPECT_EQ(detectQrCodes(*image), std::vector<std::string>{"日本"});
}

TEST(Qr, ImageWithoutCodeGivesNothing) {
    std::vector<std::uint8_t> noise(120 * 80 * 4);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 7919) % 251);
    EXPECT_TRUE(detectQrCodes(Image(120, 80, std::move(noise))).empty());
    EXPECT_TRUE(detectQrCodes(Image(50, 50, std::vector<std::uint8_t>(50 * 50 * 4, 255))).empty());
    EXPECT_TRUE(detectQrCodes(Image(0, 0, {})).empty());
    EXPECT_EQ(makeQrImage("x", 0), nullptr);
}

TEST(Sound, RecordsThePathEvenWithoutASoundService) {
    platform::Sound::playSystemSound("/nonexistent/r/qr.wav");
    EXPECT_EQ(platform::Sound::lastPlayed(), "/nonexistent/r/qr.wav");
    platform::Sound::playSystemSound("/other/tip.wav");
    EXPECT_EQ(platform::Sound::lastPlayed(), "/other/tip.wav");
}
