// Sizes declared past a picture's first header (GIF frames, icons, pages,
// animation frames, nested pictures) are held to the pixel budget before
// any pixel is allocated.

#include "platform/media/image.h"
#include "platform/media/image_size.h"
#include "support/image_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::Image;
using platform::largestDeclaredPixels;
namespace h = testsupport::headers;

namespace {

// One sample file: a name for failure messages, its bytes, and the largest pixel count its
// declared sizes must read as.
struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int64_t pixels;
};

// 30,000 x 30,000 = 900,000,000 pixels, the size most of the huge cases declare.
constexpr std::int64_t kHuge = std::int64_t{30000} * 30000;

// Several cases pin how sizes are read: the bmp's negative height reads as 64 x 32 = 2048, the
// icon's 32 x 64 bitmap header as 32 x 32 = 1024, the pnm's comment numbers are skipped, and text
// of no known format reads as 0.
std::vector<Case> cases() {
    return {
        {"gif screen and frame", h::gif(100, 100, 100, 100), 100 * 100},
        {"gif frame larger than its screen", h::gif(100, 100, 23170, 23170), std::int64_t{23170} * 23170},
        {"gif second frame larger than its screen", h::gif(100, 100, {{100, 100}, {23170, 23170}}),
         std::int64_t{23170} * 23170},
        {"png", h::png(640, 480), 640 * 480},
        {"png huge", h::png(30000, 30000), kHuge},
        {"jpeg", h::jpeg(300, 200), 300 * 200},
        {"jpeg huge", h::jpeg(30000, 30000), kHuge},
        {"bmp", h::bmp(64, -32), 64 * 32},
        {"bmp huge", h::bmp(30000, 30000), kHuge},
        {"ico of a bitmap", h::ico(h::dibHeader(32, 64)), 32 * 32},
        {"ico of a huge png", h::ico(h::png(30000, 30000)), kHuge},
        {"ani of a huge icon", h::ani(h::ico(h::png(30000, 30000))), kHuge},
        {"tiff", h::tiff({{40, 30}}), 40 * 30},
        {"tiff huge second page", h::tiff({{40, 30}, {30000, 30000}}), kHuge},
        {"webp canvas", h::webpCanvas(320, 240, 320, 240), 320 * 240},
        {"webp frame larger than canvas", h::webpCanvas(16, 16, 16000, 16000), std::int64_t{16000} * 16000},
        {"quicktime description", h::qtif(30000, 30000, {}), kHuge},
        {"quicktime holding a huge png", h::qtif(10, 10, h::png(30000, 30000)), kHuge},
        {"icns holding a huge png", h::icns(h::png(30000, 30000)), kHuge},
        {"pnm", h::text("P5\n# a comment 99999 99999\n30000 30000\n255\n"), kHuge},
        {"xpm", h::text("/* XPM */\nstatic char *x[] = {\n\"30000 30000 1 1\",\n\"a c #000000\",\n};\n"), kHuge},
        {"xbm", h::text("#define x_width 30000\n#define x_height 30000\nstatic char x_bits[] = {0x00};\n"), kHuge},
        {"unknown", h::text("plain text"), 0},
    };
}

}  // namespace

TEST(ImageSize, EachFormatsDeclaredSizesAreRead) {
    // Each case must read exactly its expected count.
    for (const auto& c : cases()) EXPECT_EQ(largestDeclaredPixels(c.bytes), c.pixels) << c.name;
}

TEST(ImageSize, TruncatedHeadersReadAsLittleOrNothingWithoutReadingPastTheEnd) {
    for (const auto& c : cases())
        for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
            // Every proper prefix, from empty to one byte short, is read; a cut header may read a
            // smaller count or 0, but never more than the whole file's count.
            std::vector<std::uint8_t> part(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_LE(largestDeclaredPixels(part), c.pixels) << c.name << " cut at " << cut;
        }
}

TEST(ImageSize, PicturesDeclaringTooManyPixelsAnywhereAreRefusedBeforeDecoding) {
    for (const auto& c : cases()) {
        // Only cases over Image::kMaxPixels are checked; smaller ones, and the unknown text at 0,
        // are skipped.
        if (c.pixels <= Image::kMaxPixels) continue;
        SCOPED_TRACE(c.name);
        std::string error;
        // For each of these, decode must return null with the budget message, before any pixel
        // exists.
        EXPECT_EQ(Image::decode(c.bytes, 1, &error), nullptr);
        EXPECT_EQ(error, "the picture is larger than 64 megapixels");
    }
}

TEST(ImageSize, AGifFrameSomewhatLargerThanItsScreenStillDecodes) {
    std::string error;
    // An 8 x 8 frame on a 4 x 4 screen is larger than its screen but far under the budget, and
    // decodes to the screen's 4 x 4.
    auto image = Image::decode(h::gif(4, 4, 8, 8), 1, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelWidth(), 4);
    EXPECT_EQ(image->pixelHeight(), 4);
}
