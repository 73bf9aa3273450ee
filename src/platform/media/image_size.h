#pragma once
// The sizes a picture's bytes declare, read from its headers before any
// decoder runs. A loader reports the size of the picture before it
// allocates pixels, but several formats declare more sizes further on (a
// GIF frame larger than its screen, the icons of an ICO or ANI file, the
// pages of a TIFF, the frames of an animated WebP, the picture inside a
// QuickTime or ICNS file), and some loaders never report (XPM, XBM).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

// The largest number of pixels any header of the picture declares, nested
// pictures included; 0 for bytes of no format known here (the loader's own
// size report still applies to those). Reads each header once: linear in
// the size of the bytes.
std::int64_t largestDeclaredPixels(const std::vector<std::uint8_t>& bytes);

// Walks the blocks of a GIF, calling `frame` with each image's declared
// width and height; a truncated last image is still reported. Returns the
// number of images.
std::size_t walkGifFrames(const std::uint8_t* data, std::size_t size,
                          const std::function<void(int width, int height)>& frame);

// The first frame of an animated WebP, as a still WebP of its own and the
// place it takes on the animation's canvas; absent for any other bytes.
// The loader would decode every frame of the animation to show the first.
struct WebpFrame {
    int canvasWidth = 0, canvasHeight = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> still;
};
std::optional<WebpFrame> firstWebpFrame(const std::vector<std::uint8_t>& bytes);

}  // namespace platform
