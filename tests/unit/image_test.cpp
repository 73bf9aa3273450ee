/*
 * Exercises platform::Image from both ends: pictures built in memory are encoded to PNG and JPEG
 * and decoded back, and hand-built GIF, WebP, SVG and Exif bytes test what decode() makes of them.
 * Helpers at the top build pixel buffers and a minimal GIF writer, and pixel() finds one pixel's
 * four bytes in an image's RGBA buffer. The later tests check refusals: bytes that are no image,
 * pictures over the pixel budget, and SVG drawings. The last test checks that the process-wide
 * PixelBudget caps what concurrent decodes hold and gets every byte back when they end.
 */
#include "platform/media/image.h"

#include "platform/media/image_budget.h"
#include "support/gzip.h"
#include "support/image_headers.h"
#include "support/png.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

using platform::Image;

namespace {

// A gradient with varying alpha, so every pixel is different.
std::shared_ptr<Image> gradient(int w, int h, bool opaque) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red runs from 0 to 255 across and green from 0 to 255 down; max(1, w - 1) keeps a
            // one pixel wide or tall image from dividing by zero. With w = 40, x = 39 gives 39 *
            // 255 / 39 = 255.
            rgba.push_back(static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1)));
            rgba.push_back(static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1)));
            rgba.push_back(128);
            // Alpha runs from 55 to 254, so no pixel is fully clear and, unless opaque is asked
            // for, none is fully opaque.
            rgba.push_back(opaque ? 255 : static_cast<std::uint8_t>(55 + (x + y) % 200));
        }
    return std::make_shared<Image>(w, h, std::move(rgba));
}

std::shared_ptr<Image> solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    std::vector<std::uint8_t> rgba;
    // Four bytes for each of the w * h pixels.
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, a});
    return std::make_shared<Image>(w, h, std::move(rgba));
}

const std::uint8_t* pixel(const Image& image, int x, int y) {
    // Row-major offset at 4 bytes a pixel: (1, 1) in a 4 pixel wide image is (1 * 4 + 1) * 4 = 20.
    return image.rgba().data() + (y * image.pixelWidth() + x) * 4;
}

// A small GIF writer: a four-colour palette and codes written without
// compression (a clear code before every second pixel keeps the code
// width at three bits).
std::vector<std::uint8_t> gif(int w, int h, const std::vector<std::uint8_t>& frameColours, int delayCs, int loops) {
    std::vector<std::uint8_t> b = {
        'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(w), 0, static_cast<std::uint8_t>(h), 0, 0x81, 0, 0};
    const std::uint8_t palette[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    b.insert(b.end(), std::begin(palette), std::end(palette));
    // A negative loops writes no looping extension; otherwise loops is written as two bytes, low
    // byte first.
    if (loops >= 0) {
        const std::string app = "NETSCAPE2.0";
        b.insert(b.end(), {0x21, 0xFF, 11});
        b.insert(b.end(), app.begin(), app.end());
        b.insert(b.end(), {3, 1, static_cast<std::uint8_t>(loops & 0xFF), static_cast<std::uint8_t>(loops >> 8), 0});
    }
    for (std::uint8_t colour : frameColours) {
        // Every frame gets delayCs as its delay; three frames of 10 give the 0.3 seconds the
        // animation test expects.
        b.insert(b.end(), {0x21, 0xF9, 4, 0, static_cast<std::uint8_t>(delayCs), 0, 0, 0});
        b.insert(b.end(), {0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(w), 0, static_cast<std::uint8_t>(h), 0, 0, 2});
        std::vector<std::uint8_t> data;
        std::uint32_t acc = 0;
        int bits = 0;
        // put adds one 3-bit code above the bits already pending and moves each completed byte
        // into data, low bits first.
        auto put = [&](unsigned code) {
            acc |= code << bits;
            bits += 3;
            while (bits >= 8) {
                data.push_back(static_cast<std::uint8_t>(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        };
        // Code 4 comes before every second pixel, so the code width never grows. A 4 x 4 frame
        // writes 8 of them, 16 colour codes and the closing 5: 25 codes of 75 bits, which is 9
        // whole bytes with 3 bits left over.
        for (int i = 0; i < w * h; ++i) {
            if (i % 2 == 0) put(4);
            put(colour);
        }
        put(5);
        // The 3 bits left over in that example make a tenth byte.
        if (bits > 0) data.push_back(static_cast<std::uint8_t>(acc & 0xFF));
        // data is split into blocks of at most 255 bytes, each led by its length; the 10 bytes of
        // a 4 x 4 frame make one block.
        for (std::size_t i = 0; i < data.size(); i += 255) {
            std::size_t n = std::min<std::size_t>(255, data.size() - i);
            b.push_back(static_cast<std::uint8_t>(n));
            b.insert(b.end(), data.begin() + i, data.begin() + i + n);
        }
        // A zero-length block ends the frame's data.
        b.push_back(0);
    }
    b.push_back(0x3B);
    return b;
}

}  // namespace

TEST(Image, PngRoundTripKeepsEveryPixelAndAlpha) {
    auto original = gradient(40, 30, false);
    auto png = original->pngData();
    ASSERT_GE(png.size(), 8u);
    // Index 1 holds the 'P' of the PNG signature, which shows the output is PNG.
    EXPECT_EQ(png[1], 'P');

    // Decoded at scale 2, 40 x 30 pixels are 20 x 15 points.
    auto decoded = Image::decode(png, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 40);
    EXPECT_EQ(decoded->pixelHeight(), 30);
    EXPECT_DOUBLE_EQ(decoded->width(), 20);
    EXPECT_DOUBLE_EQ(decoded->height(), 15);
    // Equal buffers show that PNG kept every colour and alpha byte.
    EXPECT_EQ(decoded->rgba(), original->rgba());
    // A still picture has an empty frame list.
    EXPECT_TRUE(decoded->frames().empty());
}

TEST(Image, JpegRoundTripIsCloseAndQualityMatters) {
    auto original = gradient(64, 48, true);
    auto best = original->jpegData(1.0);
    auto worst = original->jpegData(0.1);
    ASSERT_GE(best.size(), 2u);
    // Every JPEG stream opens with 0xFF 0xD8.
    EXPECT_EQ(best[0], 0xFF);
    EXPECT_EQ(best[1], 0xD8);
    // A lower quality must give a smaller file.
    EXPECT_LT(worst.size(), best.size());

    auto decoded = Image::decode(best);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->pixelWidth(), 64);
    ASSERT_EQ(decoded->pixelHeight(), 48);
    double diff = 0;
    for (std::size_t i = 0; i < original->rgba().size(); ++i)
        diff += std::abs(int(original->rgba()[i]) - int(decoded->rgba()[i]));
    // The mean absolute difference per channel byte must stay under 4 of 255, alpha included.
    EXPECT_LT(diff / original->rgba().size(), 4.0);
    // The gradient was opaque, and the decoded JPEG is opaque as well.
    EXPECT_EQ(pixel(*decoded, 10, 10)[3], 255);
}

TEST(Image, JpegLaysTransparencyOverBlack) {
    auto clear = solid(16, 16, 255, 255, 255, 0);
    auto decoded = Image::decode(clear->jpegData(0.9));
    ASSERT_TRUE(decoded);
    const std::uint8_t* p = pixel(*decoded, 8, 8);
    // White at zero alpha comes back close to black: its three channels together stay under 12.
    EXPECT_LT(p[0] + p[1] + p[2], 12);
}

TEST(Image, PhotoOrientationTagTurnsTheImage) {
    auto jpeg = solid(16, 8, 0, 0, 255)->jpegData(0.9);
    // An Exif segment after the start marker: one entry, orientation 6
    // (the camera was turned a quarter clockwise).
    const std::vector<std::uint8_t> exif = {
        0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0,    0,                 // APP1, length 34
        'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,                          // little-endian TIFF, IFD at 8
        0x01, 0x00,                                                              // one entry
        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  // orientation = 6
        0x00, 0x00, 0x00, 0x00};                                                 // no next IFD
    // begin() + 2 puts the segment just after the two-byte start marker.
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    auto image = Image::decode(jpeg);
    ASSERT_TRUE(image);
    // The 16 x 8 picture comes back 8 x 16, because orientation 6 swaps its sides.
    EXPECT_EQ(image->pixelWidth(), 8);
    EXPECT_EQ(image->pixelHeight(), 16);
}

TEST(Image, ScaledToGivesThePointSizeAtTheScale) {
    auto red = solid(100, 50, 255, 0, 0);
    // scaledTo takes a size in points: 50 x 25 at scale 2 needs 100 x 50 pixels, while the point
    // size stays 50 x 25.
    auto scaled = red->scaledTo(50, 25, 2);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->pixelWidth(), 100);
    EXPECT_EQ(scaled->pixelHeight(), 50);
    EXPECT_DOUBLE_EQ(scaled->scale(), 2);
    EXPECT_DOUBLE_EQ(scaled->width(), 50);
    EXPECT_DOUBLE_EQ(scaled->height(), 25);

    auto small = red->scaledTo(10, 7, 3);
    ASSERT_TRUE(small);
    // 10 x 7 points at scale 3 is 30 x 21 pixels; the centre pixel (15, 10) is still opaque red.
    EXPECT_EQ(small->pixelWidth(), 30);
    EXPECT_EQ(small->pixelHeight(), 21);
    const std::uint8_t* p = pixel(*small, 15, 10);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[3], 255);

    // A zero size or a zero scale gives no image.
    EXPECT_EQ(red->scaledTo(0, 10, 2), nullptr);
    EXPECT_EQ(red->scaledTo(10, 10, 0), nullptr);
}

TEST(Image, DecodesGifAnimationFramesAndDuration) {
    for (int loops : {0, 1, -1}) {  // forever, once more, no loop extension
        SCOPED_TRACE(loops);
        // Each frame is drawn in one palette colour; indices 1, 2 and 3 are red, green and blue.
        auto image = Image::decode(gif(4, 4, {1, 2, 3}, 10, loops));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->frames().size(), 3u);
        // Three frames of 10 hundredths of a second each make 0.3 seconds, whatever the loop
        // setting.
        EXPECT_NEAR(image->duration(), 0.3, 1e-9);
        const std::uint8_t expected[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        for (int i = 0; i < 3; ++i) {
            const std::uint8_t* p = pixel(*image->frames()[i], 1, 1);
            EXPECT_EQ(std::vector<int>(p, p + 3), std::vector<int>(expected[i], expected[i] + 3)) << "frame " << i;
        }
        // The image itself shows the first frame.
        EXPECT_EQ(pixel(*image, 0, 0)[0], 255);
    }
    // A single frame is a still: there is no frame list, and the image shows colour 2, green.
    auto still = Image::decode(gif(4, 4, {2}, 10, -1));
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->frames().empty());
    EXPECT_EQ(pixel(*still, 0, 0)[1], 255);
}

TEST(Image, FromFileReadsAndMissingFileIsNull) {
    testsupport::TestEnv env;
    const std::string path = env.home() + "/red.png";
    auto png = solid(3, 2, 255, 0, 0)->pngData();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // At scale 3, the 3 pixel wide picture is 1 point wide.
    auto image = Image::fromFile(path, 3);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_DOUBLE_EQ(image->width(), 1);
    // A path with no file gives null.
    EXPECT_EQ(Image::fromFile(env.home() + "/missing.png"), nullptr);
}

TEST(Image, BadBytesAreNoImage) {
    auto png = gradient(20, 20, false)->pngData();
    const std::string text = "not an image at all";
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end())},
        {"png header only", std::vector<std::uint8_t>(png.begin(), png.begin() + 8)},
    };
    // Every case, from empty bytes to a PNG signature with nothing after it, must fail with the
    // same message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Image::decode(c.bytes, 1, &error), nullptr);
        EXPECT_EQ(error, "the data is not an image");
    }
}

TEST(Image, PicturesOverTheBudgetOfPixelsAreRefusedWithTheReason) {
    struct Case {
        int width, height;
        bool decodes;
    } cases[] = {
        {8193, 8192, false},   // one column over 8192 x 8192
        {20000, 3500, false},  // a panorama of 70 megapixels
        {16000, 16000, false},
        {8192, 64, true},  // as wide as the budget's square, few rows
    };
    // 8192 x 8192 is 67,108,864 pixels. 8193 x 8192 = 67,117,056 and 20000 x 3500 = 70,000,000 are
    // refused, while 8192 x 64 = 524,288 decodes.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string png = testsupport::blackPng(c.width, c.height);
        std::string error;
        auto image = Image::decode(std::vector<std::uint8_t>(png.begin(), png.end()), 1, &error);
        if (c.decodes) {
            ASSERT_TRUE(image) << error;
            EXPECT_EQ(image->pixelWidth(), c.width);
            EXPECT_EQ(image->pixelHeight(), c.height);
        } else {
            EXPECT_FALSE(image);
            EXPECT_EQ(error, "the picture is larger than 64 megapixels");
        }
    }
}

TEST(Image, PixelBufferAlwaysMatchesGeometry) {
    // A 10-byte buffer for a 4 x 4 image ends up 4 * 4 * 4 = 64 bytes, and a scale of 0 reads as
    // 1.
    Image shortBuffer(4, 4, std::vector<std::uint8_t>(10, 1), 0);
    EXPECT_EQ(shortBuffer.rgba().size(), 64u);
    EXPECT_DOUBLE_EQ(shortBuffer.scale(), 1);
    // A negative width reads as 0 wide, and such an image encodes to nothing and scales to null.
    Image negative(-3, 5, {}, 2);
    EXPECT_EQ(negative.pixelWidth(), 0);
    EXPECT_TRUE(negative.pngData().empty());
    EXPECT_TRUE(negative.jpegData(0.5).empty());
    EXPECT_EQ(negative.scaledTo(10, 10, 1), nullptr);
}

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace h = testsupport::headers;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Returns a solid WebP from the test support; it is empty when this desktop writes no WebP, which
// the animation test checks before anything else.
Bytes webp(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return bytesOf(testsupport::solidWebp(w, h, r, g, b));
}

}  // namespace

TEST(Image, DrawingsAreRefusedBeforeAnyLoaderRendersThem) {
    // A drawing of 8,000 x 8,000 with a filter takes minutes and gigabytes
    // to render, however small its file; the phone's reader reads none.
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='8000' height='8000'><filter id='f'>"
        "<feTurbulence baseFrequency='0.9' numOctaves='8'/><feGaussianBlur stdDeviation='90'/></filter>"
        "<rect width='8000' height='8000' filter='url(#f)'/></svg>";
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"plain", svg},
        {"with an XML prolog", "<?xml version='1.0' encoding='UTF-8'?>\n" + svg},
        {"with a doctype",
         "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
         "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>\n" +
             svg},
        {"after a byte order mark and spaces", "\xEF\xBB\xBF  \n\t" + svg},
        {"compressed", testsupport::gzipped(svg)},
    };
    // Every variant must still be refused with some reason: the prolog, the doctype, a byte order
    // mark with spaces, or gzip.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        EXPECT_EQ(Image::decode(bytesOf(c.bytes), 1, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // The plain drawing must give the message that names SVG.
    Image::decode(bytesOf(svg), 1, &error);
    EXPECT_EQ(error, "the picture is an SVG drawing, which is not read here");
}

TEST(Image, AnAnimatedWebpIsItsFirstFrameOnItsCanvas) {
    const Bytes red = webp(16, 16, 255, 0, 0), blue = webp(64, 64, 0, 0, 255);
    ASSERT_FALSE(red.empty()) << "this desktop writes no WebP";
    // Later frames that no decoder can read: the first one is all that is read.
    Bytes broken = blue;
    // From byte 30 on, the copy is overwritten, so the frames that use it cannot be decoded and
    // only the first frame is readable.
    std::fill(broken.begin() + 30, broken.end(), 0xA5);
    const struct {
        const char* label;
        std::vector<h::AnimationFrame> frames;
    } cases[] = {
        {"two good frames", {{red, 24, 24, 16, 16}, {blue, 0, 0, 64, 64}}},
        {"fifty frames, the later ones damaged",
         [&] {
             std::vector<h::AnimationFrame> frames{{red, 24, 24, 16, 16}};
             for (int i = 1; i < 50; ++i) frames.push_back({broken, 0, 0, 64, 64});
             return frames;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        // A 64 x 64 canvas holding the 16 x 16 red frame at (24, 24), followed by the 64 x 64
        // frames.
        auto image = Image::decode(h::animatedWebp(64, 64, c.frames), 1, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->pixelWidth(), 64);
        EXPECT_EQ(image->pixelHeight(), 64);
        // No frames are exposed; the result is the canvas with the first frame drawn on it.
        EXPECT_TRUE(image->frames().empty());
        const std::uint8_t* inside = pixel(*image, 30, 30);
        // (30, 30) lies inside the red frame, which covers 24 to 39 on both axes.
        EXPECT_GT(inside[0], 200);
        EXPECT_LT(inside[2], 60);
        EXPECT_EQ(inside[3], 255);
        EXPECT_EQ(pixel(*image, 2, 2)[3], 0) << "the canvas outside the first frame is clear";
    }
}

TEST(Image, ManyDecodingsAtOnceStayWithinTheProcessPixelBudget) {
    // Each picture takes a quarter of the budget: twelve decoding at once
    // would hold three times the budget without it.
    constexpr int kSide = 4096;
    // Compilation fails unless 4096 x 4096 pixels take exactly a quarter of PixelBudget::kBytes.
    static_assert(std::size_t{kSide} * kSide * platform::PixelBudget::kBytesPerPixel ==
                  platform::PixelBudget::kBytes / 4);
    const Bytes png = bytesOf(testsupport::blackPng(kSide, kSide));
    // The peak is process-wide, so any peak from earlier decodes is cleared first.
    platform::PixelBudget::resetMostBytesHeld();
    std::vector<std::thread> threads;
    std::atomic<int> decoded{0};
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&] {
            // Counts only decodes that gave a full 4096-wide image; a refusal or a null would
            // leave the count short of 12.
            if (auto image = Image::decode(png); image && image->pixelWidth() == kSide) ++decoded;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(decoded.load(), 12);
    // The peak never went past the budget, so the threads waited on each other rather than all
    // holding pixels at once; it reached at least one picture's quarter.
    EXPECT_LE(platform::PixelBudget::mostBytesHeld(), platform::PixelBudget::kBytes);
    EXPECT_GE(platform::PixelBudget::mostBytesHeld(), platform::PixelBudget::kBytes / 4);
    EXPECT_EQ(platform::PixelBudget::bytesHeld(), 0u) << "every decoding gave back what it held";
}
