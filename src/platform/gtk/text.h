#pragma once
// Text with Pango: the one place that turns the model's fonts into Pango
// font descriptions, so that measuring (Label's measurer) and drawing agree.

#include "platform/ui/geometry.h"
#include "platform/ui/label.h"

#include <cairo.h>
#include <pango/pango.h>
#include <string>

namespace platform::gtk {

struct TextStyle {
    ui::Font font;
    ui::Color color = ui::Color::black();
    ui::TextAlignment alignment = ui::TextAlignment::Left;
    // 0: as many lines as the text needs; the last shown line ends in "…"
    // when the text is cut.
    int lines = 1;
};

// Size of `text` in `font`, wrapped at `maxWidth` (<= 0: one line per
// paragraph), rounded up to whole points.
ui::Size measureText(const std::string& text, ui::Font font, double maxWidth);

// Pango attributes that set a text in `font` (for GTK text widgets); the
// caller unrefs the list.
PangoAttrList* fontAttributes(ui::Font font);

// Draws the text inside `box` (in the context's user space), centred
// vertically as the phone platform's labels are, aligned horizontally. The
// layout keeps to the box (cut with "…" or wrapped); the glyphs' ink is not
// clipped to it, as the phone's labels do not clip.
void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, const ui::Rect& box);

// The area that drawText in `box` covers: the box and wherever the glyphs
// of the same layout put ink beyond it (bold strokes, overhanging letters,
// the move onto whole pixels). Draw text in this area, or its edges are lost.
ui::Rect textArea(const std::string& text, const TextStyle& style, const ui::Rect& box);

}  // namespace platform::gtk
