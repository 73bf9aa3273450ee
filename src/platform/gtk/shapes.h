#pragma once
// Cairo drawings of the platform's own controls: indicators, the ten
// spinner styles, bars, glyphs. Every function draws inside `box` (user
// space of the context); `t` is the run loop's time in seconds, so
// animations are a pure function of the clock.

#include "platform/ui/geometry.h"

#include <cairo.h>

namespace platform::gtk {

void setColor(cairo_t* cr, const ui::Color& c, double alphaFactor = 1);
void roundedRectPath(cairo_t* cr, const ui::Rect& r, double radius);

// The platform's activity indicator: twelve spokes turning in steps, the
// leading one solid and the ones behind it fading.
void drawActivityIndicator(cairo_t* cr, const ui::Rect& box, const ui::Color& color, double t);

// The spinner styles, numbered as the shell's configuration numbers them:
// 2 plane, 3 bounce, 4 wave, 5 wandering cubes, 6 pulse, 7 chasing dots,
// 8 three bounce, 9 circle, 10 nine-cube grid, 11 fading circle. Other
// numbers draw nothing and answer false.
bool drawSpinner(cairo_t* cr, int style, const ui::Rect& box, const ui::Color& color, double t);
// Seconds of one cycle of a spinner style (1 for numbers without one).
double spinnerPeriod(int style);

// A horizontal bar: the track, then the part 0..1 filled from the left.
void drawProgressBar(cairo_t* cr, const ui::Rect& box, double progress, const ui::Color& track, const ui::Color& fill,
                     double radius);
// The HUD's bar progress: a rounded outline with the progress filled inside.
void drawOutlinedProgressBar(cairo_t* cr, const ui::Rect& box, double progress, const ui::Color& color);

// Strokes the part of the context's current path from `from` to `to`
// (fractions of its length) with the current source and line settings,
// and clears the path.
void strokePart(cairo_t* cr, double from, double to);

// A back chevron "<" filling the box's height.
void drawChevron(cairo_t* cr, const ui::Rect& box, const ui::Color& color);
// The status bar's battery (full) and signal bars.
void drawBattery(cairo_t* cr, const ui::Rect& box, const ui::Color& color);
void drawSignal(cairo_t* cr, const ui::Rect& box, const ui::Color& color);
// An arrow pointing down (rotated by `angle` radians about its centre).
void drawArrow(cairo_t* cr, const ui::Rect& box, const ui::Color& color, double angle);

}  // namespace platform::gtk
