#pragma once
// Picture files reduced to their headers, declaring whatever sizes a test
// needs: a few dozen bytes stand for a picture of gigabytes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::headers {

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& text);
// A GIF whose screen and one frame (a blank stroke of data) declare these sizes.
Bytes gif(int screenWidth, int screenHeight, int frameWidth, int frameHeight);
// A GIF of several such frames, each with its own declared size.
Bytes gif(int screenWidth, int screenHeight, const std::vector<std::pair<int, int>>& frames);
// Signature and IHDR only.
Bytes png(std::uint32_t width, std::uint32_t height);
// Start of image and a baseline frame header.
Bytes jpeg(int width, int height);
// A bitmap information header (40 bytes) and a BMP file of one.
Bytes dibHeader(std::int32_t width, std::int32_t height);
Bytes bmp(std::int32_t width, std::int32_t height);
// An icon file of one 16 x 16 entry holding the image bytes.
Bytes ico(const Bytes& image);
// An animated cursor of one icon.
Bytes ani(const Bytes& icon);
// A little-endian TIFF with one directory per page.
Bytes tiff(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pages);
// An extended WebP: its canvas and one animation frame.
Bytes webpCanvas(int canvasWidth, int canvasHeight, int frameWidth, int frameHeight);
// An animated WebP of the frames on a canvas of that size. Each frame is
// the image of a still WebP, `width` x `height`, placed at (x, y) (even).
struct AnimationFrame {
    Bytes still;
    int x = 0, y = 0, width = 0, height = 0;
};
Bytes animatedWebp(int canvasWidth, int canvasHeight, const std::vector<AnimationFrame>& frames);
// A QuickTime image: its description's size and the picture data inside.
Bytes qtif(int width, int height, const Bytes& picture);
// An Apple icon file of one element.
Bytes icns(const Bytes& element);

}  // namespace testsupport::headers
