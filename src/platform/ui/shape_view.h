#pragma once
// A view that draws one path: an arc or circle, or its bounds as a
// (rounded) rectangle, filled and/or stroked, with the stroke drawn from
// strokeStart to strokeEnd along the path. A layer animation of
// "strokeEnd" (or "strokeStart") on the view moves the drawn part.

#include "platform/ui/view.h"

#include <optional>

namespace platform::ui {

enum class LineCap { Butt, Round, Square };

struct ArcPath {
    Point center;
    double radius = 0;
    double startAngle = 0;  // radians; 0 points right, angles grow clockwise on screen
    double endAngle = 0;
    bool clockwise = true;
    bool operator==(const ArcPath&) const = default;
};

class ShapeView : public View {
public:
    using View::View;
    std::string kind() const override { return "Shape"; }

    // Absent: the view's bounds.
    std::optional<ArcPath> arc() const { return arc_; }
    void setArc(std::optional<ArcPath> arc);

    std::optional<Color> fillColor() const { return fill_; }
    void setFillColor(std::optional<Color> color);
    std::optional<Color> strokeColor() const { return stroke_; }
    void setStrokeColor(std::optional<Color> color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    LineCap lineCap() const { return cap_; }
    void setLineCap(LineCap cap);
    double strokeStart() const { return strokeStart_; }
    double strokeEnd() const { return strokeEnd_; }
    void setStrokeStart(double value);
    void setStrokeEnd(double value);

    // What to draw now (animations included), clamped to 0..1.
    double presentedStrokeStart() const;
    double presentedStrokeEnd() const;

private:
    std::optional<ArcPath> arc_;
    std::optional<Color> fill_;
    std::optional<Color> stroke_;
    double lineWidth_ = 1;
    LineCap cap_ = LineCap::Butt;
    double strokeStart_ = 0;
    double strokeEnd_ = 1;
};

}  // namespace platform::ui
