/*
 * Setters for the shape's path, colours, line width, cap and stroke range store the new value and
 * report the change through notifyChanged. Line width is kept at zero or more, and the stroke ends
 * are clamped to 0..1. The presented stroke ends read any running layer animation of that key and
 * clamp it the same way.
 */
#include "platform/ui/shape_view.h"

#include <algorithm>

namespace platform::ui {

void ShapeView::setArc(std::optional<ArcPath> arc) {
    arc_ = arc;
    notifyChanged();
}

void ShapeView::setFillColor(std::optional<Color> color) {
    fill_ = color;
    notifyChanged();
}

void ShapeView::setStrokeColor(std::optional<Color> color) {
    stroke_ = color;
    notifyChanged();
}

void ShapeView::setLineWidth(double width) {
    lineWidth_ = std::max(0.0, width);
    notifyChanged();
}

void ShapeView::setLineCap(LineCap cap) {
    cap_ = cap;
    notifyChanged();
}

void ShapeView::setStrokeStart(double value) {
    strokeStart_ = std::clamp(value, 0.0, 1.0);
    notifyChanged();
}

void ShapeView::setStrokeEnd(double value) {
    strokeEnd_ = std::clamp(value, 0.0, 1.0);
    notifyChanged();
}

double ShapeView::presentedStrokeStart() const {
    return std::clamp(presentationValue("strokeStart", strokeStart_), 0.0, 1.0);
}

double ShapeView::presentedStrokeEnd() const {
    return std::clamp(presentationValue("strokeEnd", strokeEnd_), 0.0, 1.0);
}

}  // namespace platform::ui
