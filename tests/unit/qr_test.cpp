#include "platform/media/qr.h"
#include "platform/media/sound.h"

#include <gtest/gtest.h>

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
            std::copy_n(src.rgba().data() + y * src.pixelWidth() * 4, src.pixelWidth() * 4, rgba.data() + (y * w + x0) * 4);
    };
    blit(*left, 0);
    blit(*right, left->pixelWidth() + 40);
    auto found = detectQrCodes(Image(w, h, std::move(rgba)));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"left", "right"}));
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
