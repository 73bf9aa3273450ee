#pragma once
// Reading screenshots back in tests: pixels at points, colour comparison
// and counting pixels of a kind in a rectangle. A screenshot has one pixel
// a point.

#include "platform/media/image.h"
#include "platform/ui/geometry.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace testsupport {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

// The colour as 8-bit channels (rounded).
Rgba toRgba(const platform::ui::Color& c);
// Every channel within `tolerance` of the other's.
bool near(const Rgba& a, const Rgba& b, int tolerance = 6);

class Screenshot {
public:
    // Null when the file is missing or no PNG.
    static std::unique_ptr<Screenshot> load(const std::string& path);

    int width() const { return image_->pixelWidth(); }
    int height() const { return image_->pixelHeight(); }
    // The pixel covering point (x, y); transparent black outside.
    Rgba at(double x, double y) const;
    // Pixels inside `rect` for which `match` answers true.
    int count(const platform::ui::Rect& rect, const std::function<bool(const Rgba&)>& match) const;
    int countNear(const platform::ui::Rect& rect, const Rgba& colour, int tolerance = 6) const;

private:
    explicit Screenshot(std::shared_ptr<platform::Image> image) : image_(std::move(image)) {}
    std::shared_ptr<platform::Image> image_;
};

}  // namespace testsupport
