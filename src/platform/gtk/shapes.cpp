/*
 * Cairo drawing helpers for small control shapes: rounded rectangles, progress bars, a stroke of
 * part of a path, chevrons, arrows, status-bar glyphs, and time-driven activity indicators and
 * spinners. The animated shapes are pure functions of the time t. cycle turns t into a phase in
 * [0,1) for each part, keyframes eases between (progress, value) points, and each spinner draws
 * into the largest square centred in its box. drawSpinner dispatches styles 2 to 11 between
 * cairo_save and cairo_restore, and spinnerPeriod gives the cycle length each of those styles
 * uses. setColor, roundedRectPath and dot only set the source or add to the path; filling is left
 * to the caller.
 */
#include "platform/gtk/shapes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace platform::gtk {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Where in its cycle an animation of `period` seconds is at time t, for a
// part that starts `delay` seconds later than the first (0 <= result < 1).
double cycle(double t, double period, double delay = 0) {
    // fmod keeps the sign of t - delay, so a part not yet started gives a negative phase that is
    // moved back into range. For example, t 0.3, delay 1, period 2 gives -0.35, which becomes
    // 0.65.
    double p = std::fmod(t - delay, period) / period;
    return p < 0 ? p + 1 : p;
}

// Quadratic ease-in for the first half and ease-out for the second: 0 maps to 0, 0.25 to 0.125,
// 0.5 to 0.5 and 1 to 1.
double easeInOut(double x) { return x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2; }

// A value along key frames (progress, value), eased between them.
double keyframes(double p, std::initializer_list<std::pair<double, double>> frames) {
    // Frames must be in ascending progress. Starting from the first frame means a p at or before
    // it returns that frame's value through the equal-progress branch.
    auto prev = *frames.begin();
    for (auto& f : frames) {
        if (p <= f.first) {
            // This branch also avoids dividing by zero when two frames share a progress.
            if (f.first <= prev.first) return f.second;
            // With frames {0,0},{0.5,1},{1,0} and p 0.75, prev is (0.5,1) and x is 0.5, which
            // eases to 0.5, giving 0.5.
            double x = (p - prev.first) / (f.first - prev.first);
            return prev.second + (f.second - prev.second) * easeInOut(x);
        }
        prev = f;
    }
    // Past the last frame the last value holds.
    return prev.second;
}

// The largest square centred in the box.
ui::Rect square(const ui::Rect& box) {
    // A 40 by 20 box gives a 20-point square centred on the box.
    double s = std::min(box.width, box.height);
    return {box.midX() - s / 2, box.midY() - s / 2, s, s};
}

void dot(cairo_t* cr, double cx, double cy, double r) {
    // A radius shrunk to zero by a keyframe adds nothing, so no degenerate arc is filled.
    if (r <= 0) return;
    // Starting a new sub-path keeps the arc from being joined to the previous point, so several
    // dots can share one fill.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
}

void plane(cairo_t* cr, const ui::Rect& b, double t) {
    // Flips over its horizontal axis, then over its vertical one.
    double p = cycle(t, 1.2);
    double sx = 1, sy = 1;
    // In the first half the height goes through cos from 1 to -1, that is, full, edge-on, then
    // full again; the width does the same in the second half.
    if (p < 0.5)
        sy = std::cos(easeInOut(p * 2) * kPi);
    else
        sx = std::cos(easeInOut((p - 0.5) * 2) * kPi);
    double s = b.width * 0.8;
    // The 2% floor keeps the rectangle from vanishing while it is edge-on.
    double w = s * std::max(0.02, std::fabs(sx)), h = s * std::max(0.02, std::fabs(sy));
    cairo_rectangle(cr, b.midX() - w / 2, b.midY() - h / 2, w, h);
    cairo_fill(cr);
}

void bounce(cairo_t* cr, const ui::Rect& b, double t, const ui::Color& c) {
    // Two overlapping circles growing and shrinking in turn.
    for (int i = 0; i < 2; ++i) {
        // The second circle starts 1 s, half the period, behind the first, so one grows while the
        // other shrinks. The 0.6 alpha lets the overlap show.
        double k = keyframes(cycle(t, 2.0, i * 1.0), {{0, 0}, {0.5, 1}, {1, 0}});
        setColor(cr, c, 0.6);
        dot(cr, b.midX(), b.midY(), b.width / 2 * k);
        cairo_fill(cr);
    }
}

void wave(cairo_t* cr, const ui::Rect& b, double t) {
    // Five bars stretching one after the other.
    double barW = b.width / 5 * 0.7, gap = b.width / 5 * 0.3;
    for (int i = 0; i < 5; ++i) {
        // Bars are staggered by 0.1 s, rest at 40% of the height and peak at phase 0.2.
        double k = keyframes(cycle(t, 1.2, i * 0.1), {{0, 0.4}, {0.2, 1}, {0.4, 0.4}, {1, 0.4}});
        double h = b.height * k;
        double x = b.x + gap / 2 + i * (barW + gap);
        cairo_rectangle(cr, x, b.midY() - h / 2, barW, h);
    }
    cairo_fill(cr);
}

void wanderingCubes(cairo_t* cr, const ui::Rect& b, double t) {
    // Two small cubes running round the square, turning and shrinking at
    // the corners.
    double cube = b.width * 0.25, travel = b.width - cube;
    for (int i = 0; i < 2; ++i) {
        // Each of the four legs takes a quarter of 1.8 s. The second cube runs half a period
        // behind, at the opposite corner.
        double p = cycle(t, 1.8, i * 0.9) * 4;
        // This keeps the leg in 0..3 even if rounding brings the phase to 1.
        int leg = std::min(3, static_cast<int>(p));
        double f = easeInOut(p - leg);
        double x = 0, y = 0;
        // With y pointing down, the legs run along the top left to right, down the right, along
        // the bottom right to left, then up the left.
        switch (leg) {
            case 0:
                x = f;
                y = 0;
                break;
            case 1:
                x = 1;
                y = f;
                break;
            case 2:
                x = 1 - f;
                y = 1;
                break;
            default:
                x = 0;
                y = 1 - f;
                break;
        }
        // Scale is 1 at each corner (f 0 or 1) and dips to 0.5 halfway along a leg.
        double scale = 1 - 0.5 * std::sin(f * kPi);
        // A quarter turn per leg, so one full turn per cycle.
        double angle = -(leg + f) * kPi / 2;
        cairo_save(cr);
        // Translating to the cube's centre makes the rotation and scale act about that centre.
        cairo_translate(cr, b.x + cube / 2 + x * travel, b.y + cube / 2 + y * travel);
        cairo_rotate(cr, angle);
        cairo_scale(cr, scale, scale);
        cairo_rectangle(cr, -cube / 2, -cube / 2, cube, cube);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

void pulse(cairo_t* cr, const ui::Rect& b, double t, const ui::Color& c) {
    double p = cycle(t, 1.0);
    double k = easeInOut(p);
    // The radius grows eased while the opacity falls linearly from 1 to 0, so the dot fades as it
    // widens.
    setColor(cr, c, 1 - p);
    dot(cr, b.midX(), b.midY(), b.width / 2 * k);
    cairo_fill(cr);
}

void chasingDots(cairo_t* cr, const ui::Rect& b, double t) {
    // Two dots on a turning ring, each swelling and shrinking.
    double angle = cycle(t, 2.0) * 2 * kPi;
    double r = b.width * 0.3;
    cairo_save(cr);
    cairo_translate(cr, b.midX(), b.midY());
    cairo_rotate(cr, angle);
    for (int i = 0; i < 2; ++i) {
        double k = keyframes(cycle(t, 2.0, i * 1.0), {{0, 0}, {0.5, 1}, {1, 0}});
        // The dots sit at the top and bottom of the ring, with centres width/2 - r from the
        // middle, so a full-size dot (radius 0.3 of the width) touches the edge.
        dot(cr, 0, (i == 0 ? -1 : 1) * (b.width / 2 - r), r * k);
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

void threeBounce(cairo_t* cr, const ui::Rect& b, double t) {
    // Dot centres are at 1/6, 3/6 and 5/6 of the width; the radius is 85% of a sixth.
    double r = b.width / 6 * 0.85;
    for (int i = 0; i < 3; ++i) {
        // Delays of -0.32, -0.16 and 0 put the left dot ahead, so the bounce runs left to right.
        double k = keyframes(cycle(t, 1.4, (i - 2) * 0.16), {{0, 0}, {0.4, 1}, {0.8, 0}, {1, 0}});
        dot(cr, b.x + b.width / 6 * (1 + 2 * i), b.midY(), r * k);
    }
    cairo_fill(cr);
}

void circle(cairo_t* cr, const ui::Rect& b, double t, bool fading, const ui::Color& c) {
    // Twelve dots round a circle: growing in turn, or fading in turn.
    double r = b.width * 0.075;
    for (int i = 0; i < 12; ++i) {
        // Dots are 30 degrees apart, starting at the top and going clockwise (sin for x, -cos for
        // y, with y down).
        double a = i * kPi / 6;
        double x = b.midX() + std::sin(a) * (b.width / 2 - r);
        double y = b.midY() - std::cos(a) * (b.width / 2 - r);
        double p = cycle(t, 1.2, i * 0.1);
        if (fading) {
            // Opacity holds 0 until phase 0.39, jumps to 1 at 0.4, then fades back to 0 by the
            // cycle's end.
            double o = keyframes(p, {{0, 0}, {0.39, 0}, {0.4, 1}, {1, 0}});
            setColor(cr, c, o);
            dot(cr, x, y, r);
        } else {
            double k = keyframes(p, {{0, 0}, {0.4, 1}, {0.8, 0}, {1, 0}});
            setColor(cr, c);
            dot(cr, x, y, r * k);
        }
        cairo_fill(cr);
    }
}

void cubeGrid(cairo_t* cr, const ui::Rect& b, double t) {
    // Nine cubes shrinking away and back in a diagonal wave.
    static const double delays[9] = {0.2, 0.3, 0.4, 0.1, 0.2, 0.3, 0.0, 0.1, 0.2};
    double cell = b.width / 3;
    for (int i = 0; i < 9; ++i) {
        // Each cube shrinks to nothing by phase 0.35, is back to full size by 0.7, and rests
        // there.
        double k = keyframes(cycle(t, 1.3, delays[i]), {{0, 1}, {0.35, 0}, {0.7, 1}, {1, 1}});
        double s = cell * k;
        // i % 3 is the column and i / 3 the row.
        double cx = b.x + cell * (i % 3 + 0.5), cy = b.y + cell * (i / 3 + 0.5);
        cairo_rectangle(cr, cx - s / 2, cy - s / 2, s, s);
    }
    cairo_fill(cr);
}

}  // namespace

void setColor(cairo_t* cr, const ui::Color& c, double alphaFactor) {
    // The factor scales the colour's own alpha rather than replacing it.
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alphaFactor);
}

void roundedRectPath(cairo_t* cr, const ui::Rect& r, double radius) {
    // The radius is limited to half the shorter side, so a 40 by 10 rect with radius 8 gets 5 and
    // fully round ends; a negative radius gives a plain rectangle.
    radius = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        return;
    }
    cairo_new_sub_path(cr);
    // Corner arcs run clockwise from the top right. cairo_arc draws the straight edges between
    // them, and close_path draws the left edge.
    cairo_arc(cr, r.maxX() - radius, r.y + radius, radius, -kPi / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, kPi / 2);
    cairo_arc(cr, r.x + radius, r.maxY() - radius, radius, kPi / 2, kPi);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void drawActivityIndicator(cairo_t* cr, const ui::Rect& box, const ui::Color& color, double t) {
    ui::Rect b = square(box);
    if (b.isEmpty()) return;
    // The lead spoke, 0 to 11, advances every 1/12 s; at t 0.5 it is spoke 6.
    int lead = static_cast<int>(cycle(t, 1.0) * 12);
    double outer = b.width / 2, inner = outer * 0.45;
    cairo_save(cr);
    cairo_translate(cr, b.midX(), b.midY());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(1.0, b.width * 0.09));
    for (int i = 0; i < 12; ++i) {
        // Alpha falls by 0.1 per spoke behind the lead, floored at 0.2: 3 behind gives 0.7, and 9
        // behind gives 0.2.
        int behind = (lead - i + 12) % 12;
        setColor(cr, color, std::max(0.2, 1 - behind / 10.0));
        double a = i * kPi / 6;
        cairo_move_to(cr, std::sin(a) * inner, -std::cos(a) * inner);
        // The outer end is pulled in by half the line width, so the round cap stays inside the
        // square.
        cairo_line_to(cr, std::sin(a) * (outer - cairo_get_line_width(cr) / 2),
                      -std::cos(a) * (outer - cairo_get_line_width(cr) / 2));
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

bool drawSpinner(cairo_t* cr, int style, const ui::Rect& box, const ui::Color& color, double t) {
    ui::Rect b = square(box);
    // Styles outside 2..11 return false to tell the caller they are not drawn here. An empty box
    // counts as handled and draws nothing.
    if (style < 2 || style > 11) return false;
    if (b.isEmpty()) return true;
    cairo_save(cr);
    // The source is set once for the shapes that fill in a single colour; bounce, pulse and circle
    // set their own alpha.
    setColor(cr, color);
    switch (style) {
        case 2: plane(cr, b, t); break;
        case 3: bounce(cr, b, t, color); break;
        case 4: wave(cr, b, t); break;
        case 5: wanderingCubes(cr, b, t); break;
        case 6: pulse(cr, b, t, color); break;
        case 7: chasingDots(cr, b, t); break;
        case 8: threeBounce(cr, b, t); break;
        case 9: circle(cr, b, t, false, color); break;
        case 10: cubeGrid(cr, b, t); break;
        case 11: circle(cr, b, t, true, color); break;
    }
    cairo_restore(cr);
    return true;
}

// These periods match the cycle lengths used by the drawing functions above; any other style falls
// back to 1 s.
double spinnerPeriod(int style) {
    switch (style) {
        case 2: return 1.2;
        case 3: return 2.0;
        case 4: return 1.2;
        case 5: return 1.8;
        case 6: return 1.0;
        case 7: return 2.0;
        case 8: return 1.4;
        case 9: return 1.2;
        case 10: return 1.3;
        case 11: return 1.2;
        default: return 1.0;
    }
}

void drawProgressBar(cairo_t* cr, const ui::Rect& box, double progress, const ui::Color& track, const ui::Color& fill,
                     double radius) {
    if (box.isEmpty()) return;
    // NaN is treated as 0, then the value is clamped to 0..1.
    progress = std::clamp(std::isnan(progress) ? 0.0 : progress, 0.0, 1.0);
    setColor(cr, track);
    roundedRectPath(cr, box, radius);
    cairo_fill(cr);
    if (progress <= 0) return;
    setColor(cr, fill);
    // roundedRectPath limits the radius to half the fill's width, so a short fill stays round: 5%
    // of a 100-wide bar is 5 wide, allowing a radius of at most 2.5.
    roundedRectPath(cr, {box.x, box.y, box.width * progress, box.height}, radius);
    cairo_fill(cr);
}

void drawOutlinedProgressBar(cairo_t* cr, const ui::Rect& box, double progress, const ui::Color& color) {
    if (box.isEmpty()) return;
    progress = std::clamp(std::isnan(progress) ? 0.0 : progress, 0.0, 1.0);
    double lw = 2;
    // Insetting by half the line width keeps the 2-point stroke inside the box.
    ui::Rect outline = box.insetBy(lw / 2, lw / 2);
    setColor(cr, color);
    cairo_set_line_width(cr, lw);
    roundedRectPath(cr, outline, outline.height / 2);
    cairo_stroke(cr);
    // Insetting by 1.5 line widths leaves a 2-point gap between the stroke and the fill.
    ui::Rect inner = box.insetBy(lw * 1.5, lw * 1.5);
    if (progress <= 0 || inner.isEmpty()) return;
    cairo_save(cr);
    roundedRectPath(cr, inner, inner.height / 2);
    // Clipping to the rounded inner shape gives the plain rectangle below rounded ends.
    cairo_clip(cr);
    cairo_rectangle(cr, inner.x, inner.y, inner.width * progress, inner.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

void strokePart(cairo_t* cr, double from, double to) {
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    // An empty range discards the current path and strokes nothing.
    if (to <= from) {
        cairo_new_path(cr);
        return;
    }
    // The full range strokes the path as it is, keeping its curves.
    if (from <= 0 && to >= 1) {
        cairo_stroke(cr);
        return;
    }
    // The flattened copy turns curves into line segments, so length is the sum of segment lengths.
    // The current path is then cleared and rebuilt from the chosen pieces.
    cairo_path_t* path = cairo_copy_path_flat(cr);
    cairo_new_path(cr);
    // The length of the flattened path, then the walk from `from` to `to`.
    auto walk = [&](bool draw, double total) {
        double done = 0, x = 0, y = 0, startX = 0, startY = 0;
        bool pen = false;
        // Each element spans its header plus its points, so the loop steps by header.length.
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
            cairo_path_data_t* d = &path->data[i];
            double nx = x, ny = y;
            switch (d->header.type) {
                case CAIRO_PATH_MOVE_TO:
                    x = startX = d[1].point.x;
                    y = startY = d[1].point.y;
                    pen = false;
                    // A move starts a new sub-path, so the pen lifts and the next drawn piece
                    // begins with a move_to.
                    continue;
                case CAIRO_PATH_LINE_TO:
                    nx = d[1].point.x;
                    ny = d[1].point.y;
                    break;
                case CAIRO_PATH_CLOSE_PATH:
                    nx = startX;
                    ny = startY;
                    break;
                // A flattened path holds no curve elements, so any other type is skipped.
                default: continue;
            }
            double len = std::hypot(nx - x, ny - y);
            if (draw && len > 0) {
                double a = from * total, b = to * total;
                // These are the fractions of this segment inside [a, b]. With a total of 100, from
                // 0.25 to 0.5, and a 20-long segment starting at 20, s0 is 0.25 and s1 is clamped
                // to 1.
                double s0 = std::clamp((a - done) / len, 0.0, 1.0), s1 = std::clamp((b - done) / len, 0.0, 1.0);
                if (s1 > s0) {
                    double ax = x + (nx - x) * s0, ay = y + (ny - y) * s0;
                    if (!pen) cairo_move_to(cr, ax, ay);
                    cairo_line_to(cr, x + (nx - x) * s1, y + (ny - y) * s1);
                    // The pen stays down only when the segment was drawn to its end, so the next
                    // segment continues the same line with a join.
                    pen = s1 >= 1;
                } else {
                    pen = false;
                }
            }
            done += len;
            x = nx;
            y = ny;
        }
        return done;
    };
    // The first pass only measures. A zero-length path skips the drawing pass and strokes an empty
    // path.
    double total = walk(false, 0);
    if (total > 0) walk(true, total);
    cairo_path_destroy(path);
    cairo_stroke(cr);
}

void drawChevron(cairo_t* cr, const ui::Rect& box, const ui::Color& color) {
    if (box.isEmpty()) return;
    // The chevron points left, is at most 0.55 of its height wide, and has its apex at 12% of that
    // width.
    double h = box.height, w = std::min(box.width, h * 0.55);
    cairo_save(cr);
    setColor(cr, color);
    cairo_set_line_width(cr, std::max(1.5, h * 0.14));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, box.x + w, box.y + h * 0.08);
    cairo_line_to(cr, box.x + w * 0.12, box.midY());
    cairo_line_to(cr, box.x + w, box.maxY() - h * 0.08);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawBattery(cairo_t* cr, const ui::Rect& box, const ui::Color& color) {
    if (box.isEmpty()) return;
    cairo_save(cr);
    setColor(cr, color);
    double nub = std::max(1.5, box.width * 0.08);
    // The half-point offset centres the 1-point stroke on pixel rows. The body leaves room on the
    // right for the nub.
    ui::Rect body{box.x + 0.5, box.y + 0.5, box.width - nub - 1, box.height - 1};
    cairo_set_line_width(cr, 1);
    roundedRectPath(cr, body, 2.5);
    cairo_stroke(cr);
    // The inner fill is inset by 2 points, so the battery always shows as full.
    roundedRectPath(cr, body.insetBy(2, 2), 1.5);
    cairo_fill(cr);
    // The nub is 40% of the height, centred vertically just right of the body.
    cairo_rectangle(cr, body.maxX() + 0.5, box.midY() - box.height * 0.2, nub, box.height * 0.4);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawSignal(cairo_t* cr, const ui::Rect& box, const ui::Color& color) {
    if (box.isEmpty()) return;
    cairo_save(cr);
    setColor(cr, color);
    double barW = box.width / 4 * 0.7, gap = box.width / 4 * 0.3;
    for (int i = 0; i < 4; ++i) {
        // Bars are 40%, 60%, 80% and 100% of the height, aligned at the bottom.
        double h = box.height * (0.4 + 0.2 * i);
        roundedRectPath(cr, {box.x + i * (barW + gap), box.maxY() - h, barW, h}, 0.8);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void drawArrow(cairo_t* cr, const ui::Rect& box, const ui::Color& color, double angle) {
    if (box.isEmpty()) return;
    // Unrotated, the arrow points down, from -h/2 to its tip at +h/2. angle is in radians, about
    // the box centre, as cairo_rotate takes it.
    double h = box.height, w = std::min(box.width, h * 0.6);
    cairo_save(cr);
    cairo_translate(cr, box.midX(), box.midY());
    cairo_rotate(cr, angle);
    setColor(cr, color);
    cairo_set_line_width(cr, std::max(1.5, w * 0.14));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 0, -h / 2);
    cairo_line_to(cr, 0, h / 2);
    // The head is two strokes meeting at the tip, starting w/2 above it and w/2 to either side.
    cairo_move_to(cr, -w / 2, h / 2 - w / 2);
    cairo_line_to(cr, 0, h / 2);
    cairo_line_to(cr, w / 2, h / 2 - w / 2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace platform::gtk
