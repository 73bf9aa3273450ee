/*
 * Holds the label's setters, its fitting size and the text measurement that every label shares.
 * Each setter stores its value and calls notifyChanged(). measure() uses the measurer installed
 * with setMeasurer() if there is one, and estimate() otherwise.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
// A single process-wide slot, so setMeasurer() changes measurement for every label; an empty
// function means no measurer is installed.
Label::Measurer& measurerSlot() {
    static Label::Measurer m;
    return m;
}
}  // namespace

void Label::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    notifyChanged();
}

void Label::setFont(Font font) {
    font_ = font;
    notifyChanged();
}

void Label::setTextColor(Color color) {
    color_ = color;
    notifyChanged();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    notifyChanged();
}

void Label::setNumberOfLines(int lines) {
    lines_ = std::max(0, lines);
    notifyChanged();
}

Size Label::sizeThatFits(Size fits) const {
    // A one-line label is measured with maxWidth 0, which means no wrapping; any other limit wraps
    // at the offered width.
    double maxWidth = lines_ == 1 ? 0 : fits.width;
    Size s = measure(text_, font_, maxWidth);
    // A line limit caps the height at lines × size × 1.2, rounded up: 2 lines of 17-point text cap
    // at ceil(40.8) = 41.
    if (lines_ > 1) s.height = std::min(s.height, std::ceil(lines_ * font_.size * 1.2));
    return s;
}

void Label::setMeasurer(Measurer measurer) { measurerSlot() = std::move(measurer); }

Size Label::measure(const std::string& text, Font font, double maxWidth) {
    if (auto& m = measurerSlot()) return m(text, font, maxWidth);
    return estimate(text, font, maxWidth);
}

Size Label::estimate(const std::string& text, Font font, double maxWidth) {
    if (text.empty()) return {0, 0};
    double line = 0, widest = 0;
    int lines = 1;
    auto advance = [&](double w) {
        // A wrap happens only when the line already holds something, so a line never starts empty
        // even if one character is wider than maxWidth.
        if (maxWidth > 0 && line + w > maxWidth && line > 0) {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
        }
        line += w;
    };
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
            ++i;
            continue;
        }
        // The byte length comes from the UTF-8 lead byte, so the loop advances by one character
        // per step, not by one byte.
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        advance(c < 0x80 ? font.size * 0.5 : font.size);
        i += static_cast<std::size_t>(len);
    }
    widest = std::max(widest, line);
    // For "ab" at 17 points: widest is 8.5 + 8.5 = 17, and the height is ceil(1 × 20.4) = 21.
    return {std::ceil(widest), std::ceil(lines * font.size * 1.2)};
}

}  // namespace platform::ui
