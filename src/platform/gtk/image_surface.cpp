/*
 * Converts straight RGBA images into premultiplied ARGB32 cairo surfaces and keeps one surface per
 * live image. The surfaces live in a process-wide map keyed by the image's address.
 * surfaceForImage uses the entry's weak pointer to check that a cached entry still belongs to the
 * same image. On a miss it converts with createSurface, and once the map holds 256 entries it
 * first prunes those whose images are gone. drawImage scales the surface into a destination
 * rectangle, either painting it or using it as a mask for a tint colour.
 */
#include "platform/gtk/image_surface.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace platform::gtk {

namespace {

// The cache owns its surfaces: an entry that goes, even with the cache at
// the end of the program, takes its surface with it.
struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

struct Entry {
    std::weak_ptr<Image> image;
    std::unique_ptr<cairo_surface_t, SurfaceRelease> surface;
};

std::unordered_map<const Image*, Entry>& cache() {
    static std::unordered_map<const Image*, Entry> c;
    return c;
}

// Drops the entries whose images have died, and their surfaces are destroyed with them.
void prune() {
    std::erase_if(cache(), [](const auto& entry) { return entry.second.image.expired(); });
}

}  // namespace

cairo_surface_t* createSurface(const Image& image) {
    int w = image.pixelWidth(), h = image.pixelHeight();
    const auto& rgba = image.rgba();
    // Null for an empty image or a buffer shorter than w*h*4 bytes; for example, a 10x10 image
    // needs at least 400 bytes.
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Cairo needs a flush before direct pixel writes and mark_dirty after them.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
        // Surface rows are stride bytes apart, which may exceed w*4, while the source rows are
        // packed.
        auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x, src += 4) {
            std::uint32_t a = src[3];
            // Premultiplies with rounding: red 255 at alpha 128 gives (255*128+127)/255 = 128.
            std::uint32_t r = (src[0] * a + 127) / 255;
            std::uint32_t g = (src[1] * a + 127) / 255;
            std::uint32_t b = (src[2] * a + 127) / 255;
            // One native-endian 32-bit word per pixel with alpha in the top byte, which is cairo's
            // ARGB32 layout.
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* surfaceForImage(const std::shared_ptr<Image>& image) {
    if (!image) return nullptr;
    auto& c = cache();
    auto it = c.find(image.get());
    if (it != c.end()) {
        // The same address may now belong to another image.
        if (it->second.image.lock() == image) return it->second.surface.get();
        c.erase(it);
    }
    // Pruning runs only once 256 entries exist, so most calls skip the scan. Any surface handed
    // out earlier for an image that has since died is destroyed here.
    if (c.size() >= 256) prune();
    cairo_surface_t* s = createSurface(*image);
    if (!s) return nullptr;
    c[image.get()] = Entry{image, std::unique_ptr<cairo_surface_t, SurfaceRelease>(s)};
    return s;
}

void drawImage(cairo_t* cr, const std::shared_ptr<Image>& image, const ui::Rect& dest, const ui::Color* tint) {
    if (dest.isEmpty()) return;
    cairo_surface_t* s = surfaceForImage(image);
    if (!s) return;
    // Scale from image pixels to dest; for example, a 100-pixel-wide image drawn into a 50-wide
    // rect gives sx 0.5.
    double sx = dest.width / image->pixelWidth(), sy = dest.height / image->pixelHeight();
    cairo_save(cr);
    cairo_rectangle(cr, dest.x, dest.y, dest.width, dest.height);
    cairo_clip(cr);
    cairo_translate(cr, dest.x, dest.y);
    cairo_scale(cr, sx, sy);
    if (tint) {
        cairo_set_source_rgba(cr, tint->r, tint->g, tint->b, tint->a);
        // The surface's alpha masks the tint colour, so only the image's shape is filled.
        cairo_mask_surface(cr, s, 0, 0);
    } else {
        cairo_set_source_surface(cr, s, 0, 0);
        // Pixel art and icons scaled up stay crisp enough; photos scaled
        // down get a proper filter.
        cairo_pattern_set_filter(cairo_get_source(cr), sx < 1 || sy < 1 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

void clearImageSurfaces() { cache().clear(); }

}  // namespace platform::gtk
