#pragma once
// Model images as cairo surfaces. platform::Image holds straight RGBA;
// cairo wants premultiplied native-endian ARGB32. Converted once per image
// and kept while the image lives.

#include "platform/media/image.h"
#include "platform/ui/geometry.h"

#include <cairo.h>
#include <memory>

namespace platform::gtk {

// The image's pixels as a cairo surface (owned by the cache; valid until
// the next call that prunes it, so use it at once). Null for an empty image.
cairo_surface_t* surfaceForImage(const std::shared_ptr<Image>& image);

// Converts without caching; the caller owns the surface.
cairo_surface_t* createSurface(const Image& image);

// Draws the image scaled into `dest`. With `tint`, only its shape is drawn,
// filled with the tint (template images).
void drawImage(cairo_t* cr, const std::shared_ptr<Image>& image, const ui::Rect& dest, const ui::Color* tint = nullptr);

// Forgets every cached surface (tests, and hosts going away).
void clearImageSurfaces();

}  // namespace platform::gtk
