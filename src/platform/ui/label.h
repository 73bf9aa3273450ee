#pragma once
// A text label. Text is measured by a hook the backend installs (Pango);
// without one, a plain estimate is used so that layout stays deterministic
// in tests.

#include "platform/ui/view.h"

#include <functional>
#include <string>

namespace platform::ui {

enum class TextAlignment { Left, Center, Right };

struct Font {
    double size = 17;
    bool bold = false;
    bool operator==(const Font&) const = default;
    static Font system(double size) { return {size, false}; }
    static Font boldSystem(double size) { return {size, true}; }
};

class Label : public View {
public:
    using View::View;
    std::string kind() const override { return "Label"; }

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    Font font() const { return font_; }
    void setFont(Font font);
    Color textColor() const { return color_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    // 0: as many lines as the text needs.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);

    // Wraps at `fits.width` when more than one line is allowed.
    Size sizeThatFits(Size fits) const override;

    // ---- text measurement ----
    // Size of `text` set in `font`, wrapped at `maxWidth` (<= 0: one line).
    using Measurer = std::function<Size(const std::string& text, Font font, double maxWidth)>;
    static void setMeasurer(Measurer measurer);
    static Size measure(const std::string& text, Font font, double maxWidth);
    // The estimate used without a measurer: half the font size for each
    // ASCII character, the full size for others, 1.2 times the size a line.
    static Size estimate(const std::string& text, Font font, double maxWidth);

private:
    std::string text_;
    Font font_;
    Color color_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
};

}  // namespace platform::ui
