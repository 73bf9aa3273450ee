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

// A cairo context for drawing inside `area` of the snapshot; the caller
// destroys it.
cairo_t* cairoIn(GtkSnapshot* s, const ui::Rect& area) {
    graphene_rect_t g = grect(area);
    return gtk_snapshot_append_cairo(s, &g);
}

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
                       {{here.x, here.y + pull}, f.size()}, visible});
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
    double alpha = v.presentationAlpha();
    if (alpha < kInvisibleAlpha) return;
    ui::Rect f = v.presentationFrame();
    ui::Point origin{parentOrigin.x + f.x, parentOrigin.y + f.y};
    ui::Rect bounds{0, 0, f.width, f.height};
    auto* button = dynamic_cast<ui::Button*>(&v);
    // A pressed button without an image of its own for the state dims, as
    // the platform's buttons do.
    if (button && button->isHighlighted() && !button->imageForState(ui::ControlState::Highlighted))
        alpha *= 0.4;

    gtk_snapshot_save(s);
    translate(s, f.x, f.y);
    if (alpha < 1) gtk_snapshot_push_opacity(s, alpha);

    const auto& shadow = v.shadow();
    if (shadow.opacity > 0 && v.backgroundColor() && !v.backgroundColor()->isClear()) {
        GskRoundedRect outline = rounded(bounds, v.cornerRadius());
        GdkRGBA c = rgba(shadow.color.withAlpha(shadow.color.a * shadow.opacity));
        gtk_snapshot_append_outset_shadow(s, &outline, &c, static_cast<float>(shadow.offset.x),
                                          static_cast<float>(shadow.offset.y), 0,
                                          static_cast<float>(shadow.radius * 2));
    }

    if (auto bg = v.backgroundColor(); bg && !bg->isClear() && !isPageScrollView(v)) {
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

    bool clip = v.clipsToBounds();
    if (clip) {
        if (v.cornerRadius() > 0) {
            GskRoundedRect rr = rounded(bounds, v.cornerRadius());
            gtk_snapshot_push_rounded_clip(s, &rr);
        } else {
            graphene_rect_t g = grect(bounds);
            gtk_snapshot_push_clip(s, &g);
        }
    }

    drawContent(s, v, bounds, origin);

    if (!v.subviews().empty()) {
        ui::Rect b = v.bounds();
        gtk_snapshot_save(s);
        translate(s, -b.x, -b.y);
        auto children = v.subviews();
        for (auto& child : children) drawView(s, *child, {origin.x - b.x, origin.y - b.y});
        gtk_snapshot_restore(s);
    }

    if (clip) gtk_snapshot_pop(s);

    if (v.borderWidth() > 0 && !v.borderColor().isClear()) {
        GskRoundedRect rr = rounded(bounds, v.cornerRadius());
        float w = static_cast<float>(v.borderWidth());
        float widths[4] = {w, w, w, w};
        GdkRGBA c = rgba(v.borderColor());
        GdkRGBA colors[4] = {c, c, c, c};
        gtk_snapshot_append_border(s, &rr, widths, colors);
    }

    if (alpha < 1) gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

void Renderer::drawContent(GtkSnapshot* s, ui::View& v, const ui::Rect& bounds, ui::Point origin) {
    if (dynamic_cast<web::WebView*>(&v)) {
        if (widgetPainter_) widgetPainter_(s, v, {origin, bounds.size()});
        return;
    }
    if (bounds.isEmpty()) return;

    if (auto* label = dynamic_cast<ui::Label*>(&v)) {
        if (label->text().empty()) return;
        cairo_t* cr = cairoIn(s, bounds);
        drawText(cr, label->text(),
                 {label->font(), label->textColor(), label->textAlignment(), label->numberOfLines()}, bounds);
        cairo_destroy(cr);
        return;
    }

    if (auto* iv = dynamic_cast<ui::ImageView*>(&v)) {
        if (iv->isAnimating()) moving_ = true;
        auto image = iv->displayedImage(now_);
        if (!image) return;
        ui::Rect dest = iv->imageRect();
        // Frames of an animation may differ in size from the still image.
        if (image != iv->image() && iv->contentMode() != ui::ContentMode::ScaleToFill && iv->image() == nullptr)
            dest = bounds;
        cairo_t* cr = cairoIn(s, bounds);
        ui::Color tint = v.tintColor().value_or(kSystemBlue);
        drawImage(cr, image, dest, iv->rendersAsTemplate() ? &tint : nullptr);
        cairo_destroy(cr);
        return;
    }

    if (auto* button = dynamic_cast<ui::Button*>(&v)) {
        if (auto bg = button->currentBackgroundImage()) {
            cairo_t* cr = cairoIn(s, bounds);
            drawImage(cr, bg, bounds);
            cairo_destroy(cr);
        }
        // The bar's back button gets the platform's chevron in the margin
        // before its title.
        if (auto bar = std::dynamic_pointer_cast<ui::NavigationBar>(v.superview());
            bar && bar->backButton().get() == &v && !button->currentImage()) {
            ui::Rect chevron{-ui::NavigationBar::kMargin, bounds.midY() - 7, 7, 14};
            cairo_t* cr = cairoIn(s, chevron.insetBy(-2, -2));
            ui::Color c = button->titleColorForState(button->state()).value_or(kSystemBlue);
            drawChevron(cr, chevron, c);
            cairo_destroy(cr);
        }
        return;
    }

    if (auto* bar = dynamic_cast<ui::NavigationBar*>(&v)) {
        ui::Color bg = bar->effectiveBackgroundColor();
        // A bar right under the status bar reaches up behind it.
        double up = 0;
        if (!ui::Application::shared().isStatusBarHidden() && std::fabs(origin.y - ui::StatusBar::kHeight) < 0.5)
            up = ui::StatusBar::kHeight;
        ui::Rect area{0, -up, bounds.width, bounds.height + up};
        GdkRGBA c = rgba(bg);
        graphene_rect_t g = grect(area);
        gtk_snapshot_append_color(s, &c, &g);
        // The hairline under the bar.
        GdkRGBA line{0, 0, 0, 0.3f};
        graphene_rect_t lg = grect({0, bounds.height - 0.5, bounds.width, 0.5});
        gtk_snapshot_append_color(s, &line, &lg);
        return;
    }

    if (auto* bar = dynamic_cast<ui::ProgressBar*>(&v)) {
        cairo_t* cr = cairoIn(s, bounds);
        // The HUD's bar is an outline with the progress inside.
        auto box = v.superview();
        auto hud = box ? std::dynamic_pointer_cast<ui::HUD>(box->superview()) : nullptr;
        if (hud && hud->progressBar().get() == bar) {
            drawOutlinedProgressBar(cr, bounds, bar->presentedProgress(),
                                    bar->progressTintColor.value_or(hud->contentColor));
            cairo_destroy(cr);
            return;
        }
        drawProgressBar(cr, bounds, bar->presentedProgress(), bar->trackTintColor.value_or(ui::Color::gray(0.72, 0.5)),
                        bar->progressTintColor.value_or(v.tintColor().value_or(kSystemBlue)), 0);
        cairo_destroy(cr);
        return;
    }

    if (auto* ai = dynamic_cast<ui::ActivityIndicator*>(&v)) {
        if (ai->isAnimating()) moving_ = true;
        else if (ai->hidesWhenStopped) return;
        ui::Size size = ai->sizeThatFits(bounds.size());
        ui::Rect box{bounds.midX() - size.width / 2, bounds.midY() - size.height / 2, size.width, size.height};
        cairo_t* cr = cairoIn(s, box);
        drawActivityIndicator(cr, box, ai->effectiveColor(), ai->phase(now_));
        cairo_destroy(cr);
        return;
    }

    if (auto* sp = dynamic_cast<ui::Spinner*>(&v)) {
        if (sp->isAnimating()) moving_ = true;
        else if (sp->hidesWhenStopped) return;
        double size = std::min({sp->spinnerSize(), bounds.width, bounds.height});
        ui::Rect box{bounds.midX() - size / 2, bounds.midY() - size / 2, size, size};
        int style = static_cast<int>(sp->style()) + 2;
        cairo_t* cr = cairoIn(s, box);
        drawSpinner(cr, style, box, sp->color(), sp->phase(now_) * spinnerPeriod(style));
        cairo_destroy(cr);
        return;
    }

    if (auto* pc = dynamic_cast<ui::PageControl*>(&v)) {
        int pages = pc->numberOfPages();
        if (pages <= 0 || (pages == 1 && pc->hidesForSinglePage)) return;
        ui::Size size = pc->sizeForNumberOfPages(pages);
        double x = bounds.midX() - size.width / 2, y = bounds.midY() - ui::PageControl::kDotSize / 2;
        cairo_t* cr = cairoIn(s, bounds);
        for (int i = 0; i < pages; ++i) {
            setColor(cr, i == pc->currentPage() ? pc->currentPageIndicatorTintColor : pc->pageIndicatorTintColor);
            double cx = x + i * (ui::PageControl::kDotSize + ui::PageControl::kDotSpacing);
            roundedRectPath(cr, {cx, y, ui::PageControl::kDotSize, ui::PageControl::kDotSize},
                            ui::PageControl::kDotSize / 2);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        return;
    }

    if (auto* shape = dynamic_cast<ui::ShapeView*>(&v)) {
        cairo_t* cr = cairoIn(s, bounds);
        auto path = [&] {
            cairo_new_path(cr);
            if (auto arc = shape->arc()) {
                if (arc->clockwise)
                    cairo_arc(cr, arc->center.x, arc->center.y, arc->radius, arc->startAngle, arc->endAngle);
                else
                    cairo_arc_negative(cr, arc->center.x, arc->center.y, arc->radius, arc->startAngle, arc->endAngle);
            } else {
                roundedRectPath(cr, bounds, v.cornerRadius());
            }
        };
        if (auto fill = shape->fillColor(); fill && !fill->isClear()) {
            path();
            setColor(cr, *fill);
            cairo_fill(cr);
        }
        if (auto stroke = shape->strokeColor(); stroke && !stroke->isClear() && shape->lineWidth() > 0) {
            path();
            setColor(cr, *stroke);
            cairo_set_line_width(cr, shape->lineWidth());
            switch (shape->lineCap()) {
                case ui::LineCap::Butt: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
                case ui::LineCap::Round: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
                case ui::LineCap::Square: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
            }
            strokePart(cr, shape->presentedStrokeStart(), shape->presentedStrokeEnd());
        }
        cairo_destroy(cr);
        return;
    }

    if (auto* field = dynamic_cast<ui::TextField*>(&v)) {
        // Without a look of its own, the platform's rounded white box.
        if (!v.backgroundColor() && v.borderWidth() <= 0) {
            cairo_t* cr = cairoIn(s, bounds);
            roundedRectPath(cr, bounds.insetBy(0.25, 0.25), 4);
            setColor(cr, ui::Color::white());
            cairo_fill_preserve(cr);
            setColor(cr, ui::Color::gray(0.75));
            cairo_set_line_width(cr, 0.5);
            cairo_stroke(cr);
            cairo_destroy(cr);
        }
        // While edited, the host's entry shows the text.
        if (widgetPainter_ && widgetPainter_(s, v, {origin, bounds.size()})) return;
        // The text (dots when secret), or the placeholder in grey.
        std::string text = field->text();
        ui::Color color = ui::Color::black();
        if (text.empty()) {
            text = field->placeholder();
            color = ui::Color::gray(0.7);
        } else if (field->secureTextEntry) {
            std::string dots;
            for (std::size_t i = 0; i < text.size(); ++i)
                if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) dots += "\u2022";
            text = dots;
        }
        cairo_t* cr = cairoIn(s, bounds);
        drawText(cr, text, {field->font, color, ui::TextAlignment::Left, 1}, bounds.insetBy(4, 0));
        cairo_destroy(cr);
        return;
    }

    if (auto* header = dynamic_cast<ui::RefreshHeader*>(&v)) {
        // An arrow (turned up once the pull is far enough), or a spinning
        // indicator while refreshing, left of the texts.
        ui::Rect box{bounds.midX() - 100, bounds.midY() - 12, 24, 24};
        cairo_t* cr = cairoIn(s, box);
        ui::Color grey = ui::Color::gray(0.45);
        if (header->isRefreshing()) {
            moving_ = true;
            drawActivityIndicator(cr, box.insetBy(2, 2), grey, now_);
        } else {
            drawArrow(cr, box.insetBy(4, 1), grey,
                      header->state() == ui::RefreshHeader::State::Pulling ? 3.14159265358979323846 : 0);
        }
        cairo_destroy(cr);
        return;
    }

    if (auto* sv = dynamic_cast<ui::ScrollView*>(&v)) {
        // The vertical indicator while the content moves under a finger.
        if (!(sv->isDragging() || sv->isDecelerating()) || !sv->showsVerticalScrollIndicator || isPageScrollView(v))
            return;
        double content = sv->contentSize().height;
        if (content <= bounds.height) return;
        double visible = bounds.height / content;
        double len = std::max(36.0, bounds.height * visible);
        double range = sv->maxContentOffset().y - sv->minContentOffset().y;
        double pos = range > 0 ? (sv->contentOffset().y - sv->minContentOffset().y) / range : 0;
        pos = std::clamp(pos, 0.0, 1.0);
        // The indicator is drawn in the view's frame, not its scrolled content.
        ui::Point o = sv->bounds().origin();
        ui::Rect bar{o.x + bounds.width - 5.5, o.y + 2 + (bounds.height - 4 - len) * pos, 3, len};
        cairo_t* cr = cairoIn(s, bar);
        setColor(cr, ui::Color::black(0.35));
        roundedRectPath(cr, bar, 1.5);
        cairo_fill(cr);
        cairo_destroy(cr);
        return;
    }
}

void Renderer::drawStatusBar(GtkSnapshot* s, const ui::Rect& windowBounds) {
    auto& app = ui::Application::shared();
    if (app.isStatusBarHidden()) return;
    ui::Rect bar{0, 0, windowBounds.width, ui::StatusBar::kHeight};
    ui::Color c = app.statusBarStyle() == 1 ? ui::Color::white() : ui::Color::black();
    cairo_t* cr = cairoIn(s, bar);
    drawSignal(cr, {6, 6, 17, 9}, c);
    double wall = RunLoop::mainShared() ? RunLoop::main().wallTime() : static_cast<double>(std::time(nullptr));
    drawText(cr, clockText(wall), {ui::Font::boldSystem(12), c, ui::TextAlignment::Center, 1}, bar);
    drawText(cr, "100%", {ui::Font::system(12), c, ui::TextAlignment::Right, 1}, {0, 0, bar.width - 38, bar.height});
    drawBattery(cr, {bar.width - 33, 5, 27, 11}, c);
    cairo_destroy(cr);
}

}  // namespace platform::gtk
