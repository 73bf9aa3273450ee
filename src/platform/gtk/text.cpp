#include "platform/gtk/text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace platform::gtk {

namespace {

// The CJK family carries Latin glyphs too, so mixed texts keep one look;
// fontconfig falls back for anything it lacks.
constexpr const char* kFamily = "Noto Sans CJK SC, DejaVu Sans, Sans";

PangoFontDescription* describe(ui::Font font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, kFamily);
    // One point of the model is one logical pixel.
    pango_font_description_set_absolute_size(d, std::max(1.0, font.size) * PANGO_SCALE);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return d;
}

// Measuring and drawing must lay text out alike, or a label sized by its
// measure cuts its own last letter: both use unhinted metrics.
const cairo_font_options_t* fontOptions() {
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        return o;
    }();
    return options;
}

// Pango layouts need a context; measuring has no surface, so it uses a
// private one on the default cairo font map (main thread only).
PangoContext* measuringContext() {
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        pango_cairo_context_set_font_options(c, fontOptions());
        return c;
    }();
    return context;
}

void configure(PangoLayout* layout, const std::string& text, ui::Font font, double maxWidth, int lines,
               ui::TextAlignment alignment) {
    PangoFontDescription* d = describe(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    if (maxWidth > 0) {
        pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    if (lines > 0 && maxWidth > 0) {
        pango_layout_set_height(layout, -lines);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    switch (alignment) {
        case ui::TextAlignment::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
        case ui::TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case ui::TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    }
}

}  // namespace

PangoAttrList* fontAttributes(ui::Font font) {
    PangoAttrList* list = pango_attr_list_new();
    PangoFontDescription* d = describe(font);
    pango_attr_list_insert(list, pango_attr_font_desc_new(d));
    pango_font_description_free(d);
    return list;
}

ui::Size measureText(const std::string& text, ui::Font font, double maxWidth) {
    if (text.empty()) return {0, 0};
    PangoLayout* layout = pango_layout_new(measuringContext());
    configure(layout, text, font, maxWidth, 0, ui::TextAlignment::Left);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {std::ceil(static_cast<double>(logical.width) / PANGO_SCALE),
            std::ceil(static_cast<double>(logical.height) / PANGO_SCALE)};
}

namespace {

// The layout that shows `text` in `box`, in `context`: a single-line label
// cuts its text with "…" at its width; a multi-line one wraps and cuts at
// its line count or its height.
PangoLayout* layoutIn(PangoContext* context, const std::string& text, const TextStyle& style, const ui::Rect& box) {
    PangoLayout* layout = pango_layout_new(context);
    int lines = style.lines;
    if (lines == 0) {
        double lineHeight = std::max(1.0, style.font.size * 1.2);
        lines = std::max(1, static_cast<int>(std::floor(box.height / lineHeight + 0.25)));
    }
    configure(layout, text, style.font, box.width, lines, style.alignment);
    if (style.lines == 1) pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
    return layout;
}

// Where the layout's origin goes: centred vertically in the box.
ui::Point originIn(PangoLayout* layout, const ui::Rect& box) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double h = static_cast<double>(logical.height) / PANGO_SCALE;
    return {box.x, box.y + (box.height - h) / 2};
}

bool drawsNothing(const std::string& text, const TextStyle& style, const ui::Rect& box) {
    return text.empty() || box.width <= 0 || box.height <= 0 || style.color.a <= 0;
}

}  // namespace

ui::Rect textArea(const std::string& text, const TextStyle& style, const ui::Rect& box) {
    if (drawsNothing(text, style, box)) return box;
    PangoLayout* layout = layoutIn(measuringContext(), text, style, box);
    ui::Point origin = originIn(layout, box);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    g_object_unref(layout);
    auto points = [](int pango) { return static_cast<double>(pango) / PANGO_SCALE; };
    ui::Rect inked{origin.x + points(ink.x), origin.y + points(ink.y), points(ink.width), points(ink.height)};
    double left = std::min(box.minX(), inked.minX()), top = std::min(box.minY(), inked.minY());
    double right = std::max(box.maxX(), inked.maxX()), bottom = std::max(box.maxY(), inked.maxY());
    // A pixel more on each side for the move onto whole pixels.
    return ui::Rect{left, top, right - left, bottom - top}.insetBy(-1, -1);
}

void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, const ui::Rect& box) {
    if (drawsNothing(text, style, box)) return;
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_update_context(cr, context);
    pango_cairo_context_set_font_options(context, fontOptions());
    PangoLayout* layout = layoutIn(context, text, style, box);
    g_object_unref(context);
    ui::Point origin = originIn(layout, box);
    cairo_save(cr);
    cairo_set_source_rgba(cr, style.color.r, style.color.g, style.color.b, style.color.a);
    // Text on whole pixels stays crisp.
    double x = origin.x, y = origin.y;
    cairo_user_to_device(cr, &x, &y);
    x = std::round(x);
    y = std::round(y);
    cairo_device_to_user(cr, &x, &y);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

}  // namespace platform::gtk
