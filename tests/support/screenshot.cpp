/*
 * Wraps a loaded image for pixel checks in tests. Screenshot::load keeps an image only when it
 * loaded and has a positive size, so width(), height() and at() can assume a usable image. count()
 * clips the rectangle to the image and runs every pixel inside it through at() and the caller's
 * test. countNear() is count() with near() as that test.
 */
#include "support/screenshot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace testsupport {

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

Rgba toRgba(const platform::ui::Color& c) {
    // Each channel is clamped to 0..1 before scaling, so 1.2 gives 255, -0.1 gives 0 and 0.5 gives
    // lround(127.5) = 128.
    auto ch = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

bool near(const Rgba& a, const Rgba& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

std::unique_ptr<Screenshot> Screenshot::load(const std::string& path) {
    auto image = platform::Image::fromFile(path);
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
    return std::unique_ptr<Screenshot>(new Screenshot(std::move(image)));
}

Rgba Screenshot::at(double x, double y) const {
    // floor rather than truncation, so x = -0.5 becomes -1 and falls outside instead of landing on
    // column 0.
    int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
    if (px < 0 || py < 0 || px >= width() || py >= height()) return {0, 0, 0, 0};
    const auto& d = image_->rgba();
    // Row-major order, four bytes a pixel; in a 10-pixel-wide image, pixel (3, 2) starts at (2 *
    // 10 + 3) * 4 = 92.
    std::size_t i =
        (static_cast<std::size_t>(py) * static_cast<std::size_t>(width()) + static_cast<std::size_t>(px)) * 4;
    return {d[i], d[i + 1], d[i + 2], d[i + 3]};
}

int Screenshot::count(const platform::ui::Rect& rect, const std::function<bool(const Rgba&)>& match) const {
    // The rectangle widens outward to whole pixels and is then clipped to the image; x from 1.5 to
    // 3.2 gives floor 1 and ceil 4, so columns 1, 2 and 3.
    int x0 = std::max(0, static_cast<int>(std::floor(rect.x)));
    int y0 = std::max(0, static_cast<int>(std::floor(rect.y)));
    int x1 = std::min(width(), static_cast<int>(std::ceil(rect.maxX())));
    int y1 = std::min(height(), static_cast<int>(std::ceil(rect.maxY())));
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (match(at(x, y))) ++n;
    return n;
}

int Screenshot::countNear(const platform::ui::Rect& rect, const Rgba& colour, int tolerance) const {
    return count(rect, [&](const Rgba& c) { return near(c, colour, tolerance); });
}

}  // namespace testsupport
