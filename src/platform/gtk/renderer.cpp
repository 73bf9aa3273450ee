#include "platform/gtk/renderer.h"

#include "platform/core/run_loop.h"
#include "platform/gtk/image_surface.h"
#include "platform/gtk/shapes.h"
#include "platform/gtk/text.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/shape_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "platform/web/web_view.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace platform::gtk {

namespace {

// Below this a view shows nothing (and takes no touches, as the model's
// hit test says).
constexpr double kInvisibleAlpha = 0.01;
// The system blue of buttons, bars and template images.
const ui::Color kSystemBlue = ui::Color::rgba(0, 0.478, 1);

void translate(GtkSnapshot* s, double x, double y) {
    graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(s, &p);
}

graphene_rect_t grect(const ui::Rect& r) {
    graphene_rect_t g;
    graphene_rect_init(&g, static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                       static_cast<float>(r.height));
    return g;
}

GdkRGBA rgba(const ui::Color& c) {
    return GdkRGBA{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)};
}

GskRoundedRect rounded(const ui::Rect& r, double radius) {
    GskRoundedRect rr;
    graphene_rect_t g = grect(r);
    gsk_rounded_rect_init_from_rect(&rr, &g, static_cast<float>(std::min(radius, std::min(r.width, r.height) / 2)));
    return rr;
}

// A cairo context for drawing inside `area` of the snapshot, destroyed
// with its scope.
class CairoIn {
public:
    CairoIn(GtkSnapshot* s, const ui::Rect& area) {
        graphene_rect_t g = grect(area);
        cr_ = gtk_snapshot_append_cairo(s, &g);
    }
    ~CairoIn() { cairo_destroy(cr_); }
    CairoIn(const CairoIn&) = delete;
    CairoIn& operator=(const CairoIn&) = delete;
    operator cairo_t*() const { return cr_; }

private:
    cairo_t* cr_;
};

// The page's scroll view stands for the page itself, which the engine's
// widget draws: its own background would cover the page.
bool isPageScrollView(ui::View& v) {
    auto sup = v.superview();
    return sup && dynamic_cast<web::WebView*>(sup.get()) && dynamic_cast<ui::ScrollView*>(&v);
}

void collect(ui::View& v, ui::Point origin, bool visible, std::vector<WebViewPlacement>& out) {
    ui::Rect f = v.presentationFrame();
    visible = visible && !v.isHidden() && v.presentationAlpha() >= kInvisibleAlpha;
    ui::Point here{origin.x + f.x, origin.y + f.y};
    if (auto* w = dynamic_cast<web::WebView*>(&v)) {
        // A page pulled down past its top (or held there while it
        // refreshes) moves down with its scroll view's content.
        double pull = std::max(0.0, -w->scrollView()->contentOffset().y);
        out.push_back({std::static_pointer_cast<web::WebView>(w->shared_from_this()),
                       {{here.x, here.y + pull}, f.size()},
                       visible});
    }
    ui::Rect b = v.bounds();
    for (auto& child : v.subviews()) collect(*child, {here.x - b.x, here.y - b.y}, visible, out);
}

std::string clockText(double wallTime) {
    std::time_t t = static_cast<std::time_t>(wallTime);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", local.tm_hour, local.tm_min);
    return buf;
}

// ---- a draw step per kind of view ----

// What a view's draw step gets: the snapshot at the view's top-left
// corner, its bounds, where it is in the window, the run loop's time, and
// the flag to set when it moves by itself.
struct Canvas {
    GtkSnapshot* snapshot;
    ui::Rect bounds;
    ui::Point origin;
    double now;
    bool& moving;
    const Renderer::WidgetPainter& widgetPainter;
};

// The host puts the engine's widget where a web view comes in the order.
void paintWebView(Canvas& c, web::WebView& v) {
    if (c.widgetPainter) c.widgetPainter(c.snapshot, v, {c.origin, c.bounds.size()});
}

// `area` (in the view's space) grown to whole pixels of the window: a
// drawing between two pixels is resampled when it is put on screen, and
// its text blurs and loses its edges.
ui::Rect onWholePixels(const ui::Rect& area, ui::Point origin) {
    double left = std::floor(origin.x + area.minX()), top = std::floor(origin.y + area.minY());
    double right = std::ceil(origin.x + area.maxX()), bottom = std::ceil(origin.y + area.maxY());
    return {left - origin.x, top - origin.y, right - left, bottom - top};
}

void paintLabel(Canvas& c, ui::Label& label) {
    if (label.text().empty()) return;
    TextStyle style{label.font(), label.textColor(), label.textAlignment(), label.numberOfLines()};
    CairoIn cr(c.snapshot, onWholePixels(textArea(label.text(), style, c.bounds), c.origin));
    drawText(cr, label.text(), style, c.bounds);
}

void paintImageView(Canvas& c, ui::ImageView& iv) {
    if (iv.isAnimating()) c.moving = true;
    auto image = iv.displayedImage(c.now);
    if (!image) return;
    ui::Rect dest = iv.imageRect();
    // Frames of an animation may differ in size from the still image.
    if (image != iv.image() && iv.contentMode() != ui::ContentMode::ScaleToFill && iv.image() == nullptr)
        dest = c.bounds;
    CairoIn cr(c.snapshot, c.bounds);
    ui::Color tint = iv.tintColor().value_or(kSystemBlue);
    drawImage(cr, image, dest, iv.rendersAsTemplate() ? &tint : nullptr);
}

void paintButton(Canvas& c, ui::Button& button) {
    if (auto bg = button.currentBackgroundImage()) {
        CairoIn cr(c.snapshot, c.bounds);
        drawImage(cr, bg, c.bounds);
    }
    // The bar's back button gets the platform's chevron in the margin
    // before its title.
    auto bar = std::dynamic_pointer_cast<ui::NavigationBar>(button.superview());
    if (!bar || bar->backButton().get() != &button || button.currentImage()) return;
    ui::Rect chevron{-ui::NavigationBar::kMargin, c.bounds.midY() - 7, 7, 14};
    CairoIn cr(c.snapshot, chevron.insetBy(-2, -2));
    drawChevron(cr, chevron, button.titleColorForState(button.state()).value_or(kSystemBlue));
}

void paintNavigationBar(Canvas& c, ui::NavigationBar& bar) {
    // A bar right under the status bar reaches up behind it.
    double up = 0;
    if (!ui::Application::shared().isStatusBarHidden() && std::fabs(c.origin.y - ui::StatusBar::kHeight) < 0.5)
        up = ui::StatusBar::kHeight;
    GdkRGBA colour = rgba(bar.effectiveBackgroundColor());
    graphene_rect_t g = grect({0, -up, c.bounds.width, c.bounds.height + up});
    gtk_snapshot_append_color(c.snapshot, &colour, &g);
    // The hairline under the bar.
    GdkRGBA line{0, 0, 0, 0.3f};
    graphene_rect_t lg = grect({0, c.bounds.height - 0.5, c.bounds.width, 0.5});
    gtk_snapshot_append_color(c.snapshot, &line, &lg);
}

void paintProgressBar(Canvas& c, ui::ProgressBar& bar) {
    CairoIn cr(c.snapshot, c.bounds);
    // The HUD's bar is an outline with the progress inside.
    auto box = bar.superview();
    auto hud = box ? std::dynamic_pointer_cast<ui::HUD>(box->superview()) : nullptr;
    if (hud && hud->progressBar().get() == &bar) {
        drawOutlinedProgressBar(cr, c.bounds, bar.presentedProgress(),
                                bar.progressTintColor.value_or(hud->contentColor));
        return;
    }
    drawProgressBar(cr, c.bounds, bar.presentedProgress(), bar.trackTintColor.value_or(ui::Color::gray(0.72, 0.5)),
                    bar.progressTintColor.value_or(bar.tintColor().value_or(kSystemBlue)), 0);
}

void paintActivityIndicator(Canvas& c, ui::ActivityIndicator& ai) {
    if (ai.isAnimating())
        c.moving = true;
    else if (ai.hidesWhenStopped)
        return;
    ui::Size size = ai.sizeThatFits(c.bounds.size());
    ui::Rect box{c.bounds.midX() - size.width / 2, c.bounds.midY() - size.height / 2, size.width, size.height};
    CairoIn cr(c.snapshot, box);
    drawActivityIndicator(cr, box, ai.effectiveColor(), ai.phase(c.now));
}

void paintSpinner(Canvas& c, ui::Spinner& sp) {
    if (sp.isAnimating())
        c.moving = true;
    else if (sp.hidesWhenStopped)
        return;
    double size = std::min({sp.spinnerSize(), c.bounds.width, c.bounds.height});
    ui::Rect box{c.bounds.midX() - size / 2, c.bounds.midY() - size / 2, size, size};
    int style = static_cast<int>(sp.style()) + 2;
    CairoIn cr(c.snapshot, box);
    drawSpinner(cr, style, box, sp.color(), sp.phase(c.now) * spinnerPeriod(style));
}

void paintPageControl(Canvas& c, ui::PageControl& pc) {
    int pages = pc.numberOfPages();
    if (pages <= 0 || (pages == 1 && pc.hidesForSinglePage)) return;
    ui::Size size = pc.sizeForNumberOfPages(pages);
    double x = c.bounds.midX() - size.width / 2, y = c.bounds.midY() - ui::PageControl::kDotSize / 2;
    CairoIn cr(c.snapshot, c.bounds);
    for (int i = 0; i < pages; ++i) {
        setColor(cr, i == pc.currentPage() ? pc.currentPageIndicatorTintColor : pc.pageIndicatorTintColor);
        double cx = x + i * (ui::PageControl::kDotSize + ui::PageControl::kDotSpacing);
        roundedRectPath(cr, {cx, y, ui::PageControl::kDotSize, ui::PageControl::kDotSize},
                        ui::PageControl::kDotSize / 2);
        cairo_fill(cr);
    }
}

// The shape's outline: its arc, else its bounds with their corners.
void shapePath(cairo_t* cr, ui::ShapeView& shape, const ui::Rect& bounds) {
    cairo_new_path(cr);
    auto arc = shape.arc();
    if (!arc)
        roundedRectPath(cr, bounds, shape.cornerRadius());
    else if (arc->clockwise)
        cairo_arc(cr, arc->center.x, arc->center.y, arc->radius, arc->startAngle, arc->endAngle);
    else
        cairo_arc_negative(cr, arc->center.x, arc->center.y, arc->radius, arc->startAngle, arc->endAngle);
}

cairo_line_cap_t cairoCap(ui::LineCap cap) {
    switch (cap) {
        case ui::LineCap::Butt: return CAIRO_LINE_CAP_BUTT;
        case ui::LineCap::Round: return CAIRO_LINE_CAP_ROUND;
        case ui::LineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    }
    return CAIRO_LINE_CAP_BUTT;
}

void paintShape(Canvas& c, ui::ShapeView& shape) {
    CairoIn cr(c.snapshot, c.bounds);
    if (auto fill = shape.fillColor(); fill && !fill->isClear()) {
        shapePath(cr, shape, c.bounds);
        setColor(cr, *fill);
        cairo_fill(cr);
    }
    if (auto stroke = shape.strokeColor(); stroke && !stroke->isClear() && shape.lineWidth() > 0) {
        shapePath(cr, shape, c.bounds);
        setColor(cr, *stroke);
        cairo_set_line_width(cr, shape.lineWidth());
        cairo_set_line_cap(cr, cairoCap(shape.lineCap()));
        strokePart(cr, shape.presentedStrokeStart(), shape.presentedStrokeEnd());
    }
}

// The text (dots when secret), or the placeholder in grey.
std::pair<std::string, ui::Color> shownText(const ui::TextField& field) {
    std::string text = field.text();
    if (text.empty()) return {field.placeholder(), ui::Color::gray(0.7)};
    if (!field.secureTextEntry) return {text, ui::Color::black()};
    std::string dots;
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) dots += "\u2022";
    return {dots, ui::Color::black()};
}

void paintTextField(Canvas& c, ui::TextField& field) {
    // Without a look of its own, the platform's rounded white box.
    if (!field.backgroundColor() && field.borderWidth() <= 0) {
        CairoIn cr(c.snapshot, c.bounds);
        roundedRectPath(cr, c.bounds.insetBy(0.25, 0.25), 4);
        setColor(cr, ui::Color::white());
        cairo_fill_preserve(cr);
        setColor(cr, ui::Color::gray(0.75));
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
    }
    // While edited, the host's entry shows the text.
    if (c.widgetPainter && c.widgetPainter(c.snapshot, field, {c.origin, c.bounds.size()})) return;
    auto [text, colour] = shownText(field);
    CairoIn cr(c.snapshot, c.bounds);
    drawText(cr, text, {field.font, colour, ui::TextAlignment::Left, 1}, c.bounds.insetBy(4, 0));
}

void paintRefreshHeader(Canvas& c, ui::RefreshHeader& header) {
    // An arrow (turned up once the pull is far enough), or a spinning
    // indicator while refreshing, left of the texts.
    ui::Rect box{c.bounds.midX() - 100, c.bounds.midY() - 12, 24, 24};
    CairoIn cr(c.snapshot, box);
    ui::Color grey = ui::Color::gray(0.45);
    if (header.isRefreshing()) {
        c.moving = true;
        drawActivityIndicator(cr, box.insetBy(2, 2), grey, c.now);
        return;
    }
    bool pulling = header.state() == ui::RefreshHeader::State::Pulling;
    drawArrow(cr, box.insetBy(4, 1), grey, pulling ? 3.14159265358979323846 : 0);
}

void paintScrollIndicator(Canvas& c, ui::ScrollView& sv) {
    // The vertical indicator while the content moves under a finger.
    if (!(sv.isDragging() || sv.isDecelerating()) || !sv.showsVerticalScrollIndicator || isPageScrollView(sv)) return;
    const ui::Rect& bounds = c.bounds;
    double content = sv.contentSize().height;
    if (content <= bounds.height) return;
    double len = std::max(36.0, bounds.height * (bounds.height / content));
    double range = sv.maxContentOffset().y - sv.minContentOffset().y;
    double pos = range > 0 ? (sv.contentOffset().y - sv.minContentOffset().y) / range : 0;
    pos = std::clamp(pos, 0.0, 1.0);
    // The indicator is drawn in the view's frame, not its scrolled content.
    ui::Point o = sv.bounds().origin();
    ui::Rect bar{o.x + bounds.width - 5.5, o.y + 2 + (bounds.height - 4 - len) * pos, 3, len};
    CairoIn cr(c.snapshot, bar);
    setColor(cr, ui::Color::black(0.35));
    roundedRectPath(cr, bar, 1.5);
    cairo_fill(cr);
}

// A step answers whether it took the view.
using Step = bool (*)(Canvas&, ui::View&);

template <class Kind, void (*Draw)(Canvas&, Kind&)>
bool step(Canvas& c, ui::View& v) {
    auto* kind = dynamic_cast<Kind*>(&v);
    if (kind) Draw(c, *kind);
    return kind != nullptr;
}

// An empty view draws nothing of its own.
bool stopWhenEmpty(Canvas& c, ui::View&) { return c.bounds.isEmpty(); }

// The first step that takes a view draws it, so the order stays as it was
// found to work: a web view is placed even when empty, nothing else is.
constexpr Step kSteps[] = {
    step<web::WebView, paintWebView>,
    stopWhenEmpty,
    step<ui::Label, paintLabel>,
    step<ui::ImageView, paintImageView>,
    step<ui::Button, paintButton>,
    step<ui::NavigationBar, paintNavigationBar>,
    step<ui::ProgressBar, paintProgressBar>,
    step<ui::ActivityIndicator, paintActivityIndicator>,
    step<ui::Spinner, paintSpinner>,
    step<ui::PageControl, paintPageControl>,
    step<ui::ShapeView, paintShape>,
    step<ui::TextField, paintTextField>,
    step<ui::RefreshHeader, paintRefreshHeader>,
    step<ui::ScrollView, paintScrollIndicator>,
};

// The alpha a visible view is drawn with. A pressed button without an
// image of its own for the state dims, as the platform's buttons do.
double drawnAlpha(ui::View& v) {
    double alpha = v.presentationAlpha();
    auto* button = dynamic_cast<ui::Button*>(&v);
    if (button && button->isHighlighted() && !button->imageForState(ui::ControlState::Highlighted)) alpha *= 0.4;
    return alpha;
}

// A shadow falls only from a view with a background to cast it.
void drawShadow(GtkSnapshot* s, ui::View& v, const ui::Rect& bounds) {
    const auto& shadow = v.shadow();
    if (!(shadow.opacity > 0 && v.backgroundColor() && !v.backgroundColor()->isClear())) return;
    GskRoundedRect outline = rounded(bounds, v.cornerRadius());
    GdkRGBA c = rgba(shadow.color.withAlpha(shadow.color.a * shadow.opacity));
    gtk_snapshot_append_outset_shadow(s, &outline, &c, static_cast<float>(shadow.offset.x),
                                      static_cast<float>(shadow.offset.y), 0, static_cast<float>(shadow.radius * 2));
}

// The page's scroll view leaves its background to the page above it.
void drawBackground(GtkSnapshot* s, ui::View& v, const ui::Rect& bounds) {
    auto bg = v.backgroundColor();
    if (!bg || bg->isClear() || isPageScrollView(v)) return;
    GdkRGBA c = rgba(*bg);
    graphene_rect_t g = grect(bounds);
    if (v.cornerRadius() > 0) {
        GskRoundedRect rr = rounded(bounds, v.cornerRadius());
        gtk_snapshot_push_rounded_clip(s, &rr);
        gtk_snapshot_append_color(s, &c, &g);
        gtk_snapshot_pop(s);
    } else {
        gtk_snapshot_append_color(s, &c, &g);
    }
}

// Clips content and subviews to a view that clips (rounded with its
// corners); true when a clip was pushed and must be popped.
bool pushClip(GtkSnapshot* s, ui::View& v, const ui::Rect& bounds) {
    if (!v.clipsToBounds()) return false;
    if (v.cornerRadius() > 0) {
        GskRoundedRect rr = rounded(bounds, v.cornerRadius());
        gtk_snapshot_push_rounded_clip(s, &rr);
    } else {
        graphene_rect_t g = grect(bounds);
        gtk_snapshot_push_clip(s, &g);
    }
    return true;
}

// The border goes over content and subviews, unclipped.
void drawBorder(GtkSnapshot* s, ui::View& v, const ui::Rect& bounds) {
    if (!(v.borderWidth() > 0 && !v.borderColor().isClear())) return;
    GskRoundedRect rr = rounded(bounds, v.cornerRadius());
    float w = static_cast<float>(v.borderWidth());
    float widths[4] = {w, w, w, w};
    GdkRGBA c = rgba(v.borderColor());
    GdkRGBA colors[4] = {c, c, c, c};
    gtk_snapshot_append_border(s, &rr, widths, colors);
}

}  // namespace

std::vector<WebViewPlacement> placeWebViews(ui::Window& window) {
    std::vector<WebViewPlacement> out;
    // The window itself sits at the origin of the screen.
    ui::Rect b = window.bounds();
    bool visible = !window.isHidden() && window.presentationAlpha() >= kInvisibleAlpha;
    for (auto& child : window.subviews()) collect(*child, {-b.x, -b.y}, visible, out);
    return out;
}

bool Renderer::render(GtkSnapshot* s, ui::Window& window, double now) {
    now_ = now;
    moving_ = ui::runningAnimationCount() > 0 || ui::continuousAnimationsRunning();
    ui::Rect wb{0, 0, window.frame().width, window.frame().height};
    if (!window.isHidden()) {
        // The screen behind the window is black, as on the phone.
        GdkRGBA black{0, 0, 0, 1};
        graphene_rect_t g = grect(wb);
        gtk_snapshot_append_color(s, &black, &g);
        double a = window.presentationAlpha();
        if (a >= kInvisibleAlpha) {
            if (a < 1) gtk_snapshot_push_opacity(s, a);
            if (auto bg = window.backgroundColor()) {
                GdkRGBA c = rgba(*bg);
                gtk_snapshot_append_color(s, &c, &g);
            }
            ui::Rect b = window.bounds();
            gtk_snapshot_save(s);
            translate(s, -b.x, -b.y);
            for (auto& child : window.subviews()) drawView(s, *child, {-b.x, -b.y});
            gtk_snapshot_restore(s);
            if (a < 1) gtk_snapshot_pop(s);
        }
    }
    drawStatusBar(s, wb);
    return moving_;
}

void Renderer::drawView(GtkSnapshot* s, ui::View& v, ui::Point parentOrigin) {
    if (v.isHidden()) return;
    if (v.presentationAlpha() < kInvisibleAlpha) return;
    double alpha = drawnAlpha(v);
    ui::Rect f = v.presentationFrame();
    ui::Point origin{parentOrigin.x + f.x, parentOrigin.y + f.y};
    ui::Rect bounds{0, 0, f.width, f.height};

    gtk_snapshot_save(s);
    translate(s, f.x, f.y);
    if (alpha < 1) gtk_snapshot_push_opacity(s, alpha);
    drawShadow(s, v, bounds);
    drawBackground(s, v, bounds);
    bool clip = pushClip(s, v, bounds);
    drawContent(s, v, bounds, origin);
    drawSubviews(s, v, origin);
    if (clip) gtk_snapshot_pop(s);
    drawBorder(s, v, bounds);
    if (alpha < 1) gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

void Renderer::drawSubviews(GtkSnapshot* s, ui::View& v, ui::Point origin) {
    if (v.subviews().empty()) return;
    // Subviews sit in the view's bounds, which scroll by their origin.
    ui::Rect b = v.bounds();
    gtk_snapshot_save(s);
    translate(s, -b.x, -b.y);
    auto children = v.subviews();
    for (auto& child : children) drawView(s, *child, {origin.x - b.x, origin.y - b.y});
    gtk_snapshot_restore(s);
}

void Renderer::drawContent(GtkSnapshot* s, ui::View& v, const ui::Rect& bounds, ui::Point origin) {
    Canvas canvas{s, bounds, origin, now_, moving_, widgetPainter_};
    for (Step step : kSteps)
        if (step(canvas, v)) return;
}

void Renderer::drawStatusBar(GtkSnapshot* s, const ui::Rect& windowBounds) {
    auto& app = ui::Application::shared();
    if (app.isStatusBarHidden()) return;
    ui::Rect bar{0, 0, windowBounds.width, ui::StatusBar::kHeight};
    ui::Color c = app.statusBarStyle() == 1 ? ui::Color::white() : ui::Color::black();
    CairoIn cr(s, bar);
    drawSignal(cr, {6, 6, 17, 9}, c);
    double wall = RunLoop::mainShared() ? RunLoop::main().wallTime() : static_cast<double>(std::time(nullptr));
    drawText(cr, clockText(wall), {ui::Font::boldSystem(12), c, ui::TextAlignment::Center, 1}, bar);
    drawText(cr, "100%", {ui::Font::system(12), c, ui::TextAlignment::Right, 1}, {0, 0, bar.width - 38, bar.height});
    drawBattery(cr, {bar.width - 33, 5, 27, 11}, c);
}

}  // namespace platform::gtk
