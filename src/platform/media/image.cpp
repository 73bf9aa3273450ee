#include "platform/media/image.h"

#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"
#include "platform/core/regular_file.h"
#include "platform/device/device.h"
#include "platform/media/image_budget.h"
#include "platform/media/image_size.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

namespace platform {

namespace {

// An animation whose frames would take more than this much memory keeps
// only its first frame: a long, large GIF must not exhaust the process.
constexpr std::size_t kMaxFrameBytes = 256u * 1024 * 1024;
constexpr std::size_t kMaxFrames = 1000;

struct Unref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref>;

// Packed straight RGBA of a pixbuf (which may lack alpha and pad its rows).
std::shared_ptr<Image> imageOfPixbuf(GPtr<GdkPixbuf> pixbuf, double scale) {
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB)
        return nullptr;
    const int w = gdk_pixbuf_get_width(pixbuf.get());
    const int h = gdk_pixbuf_get_height(pixbuf.get());
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    if (w <= 0 || h <= 0 || (alpha ? channels != 4 : channels != 3)) return nullptr;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    const guint8* src = gdk_pixbuf_read_pixels(pixbuf.get());
    std::vector<std::uint8_t> rgba(rowBytes * h);
    std::uint8_t* dst = rgba.data();
    for (int y = 0; y < h; ++y) {
        const guint8* row = src + static_cast<std::size_t>(y) * stride;
        if (alpha) {
            std::memcpy(dst, row, rowBytes);
            dst += rowBytes;
        } else {
            for (int x = 0; x < w; ++x) {
                *dst++ = row[3 * x];
                *dst++ = row[3 * x + 1];
                *dst++ = row[3 * x + 2];
                *dst++ = 255;
            }
        }
    }
    return std::make_shared<Image>(w, h, std::move(rgba), scale);
}

GPtr<GdkPixbuf> ref(GdkPixbuf* pixbuf) {
    return GPtr<GdkPixbuf>(pixbuf ? static_cast<GdkPixbuf*>(g_object_ref(pixbuf)) : nullptr);
}

// A pixbuf that shares the image's pixels (valid while the image lives).
GPtr<GdkPixbuf> pixbufOfImage(const Image& image) {
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return nullptr;
    return GPtr<GdkPixbuf>(gdk_pixbuf_new_from_data(image.rgba().data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                    image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4,
                                                    nullptr, nullptr));
}

// The number of images in a GIF, read from its block structure: gdk-pixbuf's
// animation iterator loops without saying where a loop ends.
std::size_t gifFrameCount(const std::vector<std::uint8_t>& b) { return walkGifFrames(b.data(), b.size(), nullptr); }

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// Steps through one loop of the animation, copying each frame, when the
// pixel budget has room for the frames now; otherwise the first stays alone.
void readFrames(GdkPixbufAnimation* animation, std::size_t count, Image& first, double scale) {
    const std::size_t frameBytes = first.rgba().size();
    if (count < 2 || count > kMaxFrames || frameBytes == 0 || count > kMaxFrameBytes / frameBytes) return;
    if (!PixelBudget::tryReserveMore(count * frameBytes)) return;
    GTimeVal time{0, 0};
    GPtr<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation, &time));
    if (!iter) return;
    std::vector<std::shared_ptr<Image>> frames;
    double duration = 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto frame = imageOfPixbuf(ref(gdk_pixbuf_animation_iter_get_pixbuf(iter.get())), scale);
        if (!frame) return;
        frames.push_back(std::move(frame));
        const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter.get());
        if (delay < 0) break;  // the animation stops here
        duration += delay / 1000.0;
        g_time_val_add(&time, static_cast<glong>(delay) * 1000);
        gdk_pixbuf_animation_iter_advance(iter.get(), &time);
    }
    if (frames.size() >= 2) first.setFrames(std::move(frames), duration);
}
G_GNUC_END_IGNORE_DEPRECATIONS

std::string tooLargeText(std::int64_t maxPixels) {
    const std::int64_t mega = maxPixels >> 20;
    return "the picture is larger than " + std::to_string(mega) + (mega == 1 ? " megapixel" : " megapixels");
}

// Content types that gdk-pixbuf hands to a drawing's loader (SVG):
// rendering a drawing can take minutes and gigabytes whatever its size,
// and the phone's picture reader reads none.
const std::vector<std::string>& drawingTypes() {
    static const std::vector<std::string> types = [] {
        std::vector<std::string> out;
        GSList* list = gdk_pixbuf_get_formats();
        for (GSList* f = list; f; f = f->next) {
            auto* format = static_cast<GdkPixbufFormat*>(f->data);
            if (!gdk_pixbuf_format_is_scalable(format)) continue;
            gchar** mimes = gdk_pixbuf_format_get_mime_types(format);
            for (gchar** m = mimes; m && *m; ++m) {
                gchar* type = g_content_type_from_mime_type(*m);
                if (type) out.emplace_back(type);
                g_free(type);
            }
            g_strfreev(mimes);
        }
        g_slist_free(list);
        return out;
    }();
    return types;
}

// The loader chooses its module by the content type guessed from the first
// bytes; the same guess tells a drawing here, before any loader sees it.
bool isDrawing(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t length : {std::size_t{1024}, std::size_t{64} << 10}) {
        gboolean uncertain = FALSE;
        gchar* guessed = g_content_type_guess(nullptr, bytes.data(), std::min(length, bytes.size()), &uncertain);
        bool drawing = false;
        for (const auto& type : drawingTypes())
            if (guessed && g_content_type_is_a(guessed, type.c_str())) drawing = true;
        g_free(guessed);
        if (drawing) return true;
    }
    return false;
}

struct SizeCheck {
    std::int64_t maxPixels;
    bool tooLarge = false;
};

// Told the size before any pixel is decoded: a picture over the budget is
// stopped there, since a size of 0 x 0 makes the loader fail instead of
// allocating its pixels (a small file can unpack to gigabytes). A picture
// within it waits here for room in the process's pixel budget.
void checkSize(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    if (pixels <= check->maxPixels) {
        PixelBudget::reservePixels(pixels);
        return;
    }
    check->tooLarge = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// The loader's first picture, upright, and its animation when it moves.
struct Loaded {
    GPtr<GdkPixbuf> still;
    GPtr<GdkPixbufAnimation> animation;
};

Loaded load(const std::vector<std::uint8_t>& bytes, SizeCheck& check) {
    GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(checkSize), &check);
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
    if (error) g_clear_error(&error);
    // Closing is needed even after a failed write; its error is the
    // verdict on a truncated image.
    bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    if (error) g_clear_error(&error);
    if (!ok || !closed) return {};
    GdkPixbuf* still = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!still) return {};
    Loaded loaded;
    // A photo's orientation tag decides which way up it is shown and
    // therefore its width and height.
    loaded.still.reset(gdk_pixbuf_apply_embedded_orientation(still));
    GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader.get());
    if (animation && !gdk_pixbuf_animation_is_static_image(animation))
        loaded.animation.reset(static_cast<GdkPixbufAnimation*>(g_object_ref(animation)));
    return loaded;
}

// The first frame of an animated WebP laid on its canvas, which the frame
// need not fill.
std::shared_ptr<Image> onCanvas(std::shared_ptr<Image> frame, const WebpFrame& place, double scale) {
    if (frame->pixelWidth() == place.canvasWidth && frame->pixelHeight() == place.canvasHeight && place.x == 0 &&
        place.y == 0)
        return frame;
    const std::size_t canvasRow = static_cast<std::size_t>(place.canvasWidth) * 4;
    std::vector<std::uint8_t> canvas(canvasRow * place.canvasHeight, 0);
    const int w = std::min(frame->pixelWidth(), place.canvasWidth - place.x);
    const int h = std::min(frame->pixelHeight(), place.canvasHeight - place.y);
    for (int y = 0; w > 0 && y < h; ++y)
        std::memcpy(canvas.data() + (place.y + y) * canvasRow + static_cast<std::size_t>(place.x) * 4,
                    frame->rgba().data() + static_cast<std::size_t>(y) * frame->pixelWidth() * 4,
                    static_cast<std::size_t>(w) * 4);
    return std::make_shared<Image>(place.canvasWidth, place.canvasHeight, std::move(canvas), scale);
}

// Decodes a picture of at most `maxPixels`; `why` tells a refused one.
std::shared_ptr<Image> decodePixels(const std::vector<std::uint8_t>& bytes, double scale, std::int64_t maxPixels,
                                    std::string& why) {
    PixelBudget::Job job;
    why = "the data is not an image";
    if (bytes.empty()) return nullptr;
    if (isDrawing(bytes)) {
        why = "the picture is an SVG drawing, which is not read here";
        return nullptr;
    }
    // Sizes declared after the first header (a GIF frame larger than its
    // screen, the icons of an icon file) reach no size report of the
    // loader: they are checked here, before the loader allocates for them.
    const std::int64_t declared = largestDeclaredPixels(bytes);
    if (declared > maxPixels) {
        why = tooLargeText(maxPixels);
        return nullptr;
    }
    PixelBudget::reservePixels(declared);
    // An animated WebP is read as its first frame, as the phone's picture
    // reader shows it: the loader would decode every frame.
    const auto webp = firstWebpFrame(bytes);
    SizeCheck check{maxPixels};
    Loaded loaded = load(webp ? webp->still : bytes, check);
    if (check.tooLarge) why = tooLargeText(maxPixels);
    if (!loaded.still) return nullptr;
    // A loader that decodes first and tells the size afterwards is held to the same budget.
    if (static_cast<std::int64_t>(gdk_pixbuf_get_width(loaded.still.get())) *
            gdk_pixbuf_get_height(loaded.still.get()) >
        maxPixels) {
        why = tooLargeText(maxPixels);
        return nullptr;
    }
    auto image = imageOfPixbuf(std::move(loaded.still), scale);
    if (!image) return nullptr;
    if (webp) return onCanvas(std::move(image), *webp, scale);
    if (loaded.animation) readFrames(loaded.animation.get(), gifFrameCount(bytes), *image, scale);
    return image;
}

std::shared_ptr<Image> fromFileWithin(const std::string& path, double scale, std::string* error,
                                      std::int64_t maxPixels) {
    auto read = readRegularFile(path, Image::kMaxFileBytes);
    if (!read.bytes) {
        if (error) *error = "the file " + read.why;
        return nullptr;
    }
    return decodeWithin(*read.bytes, scale, error, maxPixels);
}

// Named once each: a package picture is looked up again at every screen.
void reportOnce(const std::string& line) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (reported.insert(line).second) errorLine() << line << "\n";
}

}  // namespace

Image::Image(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> rgba, double scale)
    : w_(pixelWidth > 0 ? pixelWidth : 0),
      h_(pixelHeight > 0 ? pixelHeight : 0),
      rgba_(std::move(rgba)),
      scale_(scale > 0 && std::isfinite(scale) ? scale : 1) {
    // Whatever the caller handed over, the pixels match the geometry, so
    // readers never run past the end.
    rgba_.resize(static_cast<std::size_t>(w_) * h_ * 4, 0);
}

void Image::setFrames(std::vector<std::shared_ptr<Image>> frames, double duration) {
    frames_ = std::move(frames);
    duration_ = duration;
}

std::shared_ptr<Image> decodeWithin(const std::vector<std::uint8_t>& bytes, double scale, std::string* error,
                                    std::int64_t maxPixels) {
    std::string why;
    auto image = decodePixels(bytes, scale, maxPixels, why);
    if (!image && error) *error = why;
    return image;
}

std::shared_ptr<Image> Image::decode(const std::vector<std::uint8_t>& bytes, double scale, std::string* error) {
    return decodeWithin(bytes, scale, error, kMaxPixels);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale, std::string* error) {
    return fromFileWithin(path, scale, error, kMaxPixels);
}

std::string Image::whyUnreadable(const std::string& path) {
    std::string formats;
    GSList* list = gdk_pixbuf_get_formats();
    for (GSList* f = list; f; f = f->next) {
        gchar* name = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data));
        formats += (formats.empty() ? "" : ", ") + std::string(name ? name : "?");
        g_free(name);
    }
    g_slist_free(list);
    const std::string readable = " (pictures read here: " + formats + ")";
    // What fromFile refuses before it decodes, in its words.
    auto read = readRegularFile(path, kMaxFileBytes);
    if (read.missing) return path + ": no such picture file";
    if (!read.bytes) return path + ": the file " + read.why;
    if (!gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr))
        return path + ": not a picture in a format this desktop reads" + readable;
    return path + ": the picture is damaged or too large to decode" + readable;
}

std::shared_ptr<Image> Image::named(const std::string& name) { return pictureNamed(name, kMaxScreenPixels); }

std::shared_ptr<Image> pictureNamed(const std::string& name, std::int64_t maxPixels) {
    const Bundle& bundle = Bundle::main();
    if (bundle.resourcePath().empty() || name.empty()) return nullptr;
    // Decoded on the main thread, one at a time and small: not held up by
    // the workers' budget.
    PixelBudget::Job job(PixelBudget::Job::kUncounted);
    int own = static_cast<int>(std::lround(Device::current().scale));
    std::vector<int> scales{own};
    for (int s : {2, 3, 1})
        if (s != own) scales.push_back(s);
    std::string files;
    bool refused = false;
    for (int s : scales) {
        const std::string file = (s == 1 ? name : name + "@" + std::to_string(s) + "x") + ".png";
        files += (files.empty() ? "" : ", ") + file;
        // Whatever is there under the name counts: a folder or a link to a
        // device is refused and named, not passed over.
        const std::string path = bundle.resourcePath() + "/" + file;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
        std::string why;
        if (auto image = fromFileWithin(path, s, &why, maxPixels)) return image;
        reportOnce(path + ": the picture is refused: " + why);
        refused = true;
    }
    if (!refused) reportOnce("the package has no picture named \"" + name + "\" (" + files + ")");
    return nullptr;
}

std::shared_ptr<Image> Image::scaledTo(double widthPoints, double heightPoints, double scale) const {
    if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(widthPoints) || !std::isfinite(heightPoints))
        return nullptr;
    const double pw = std::round(widthPoints * scale);
    const double ph = std::round(heightPoints * scale);
    if (pw < 1 || ph < 1 || pw > std::numeric_limits<int>::max() / 8 || ph > std::numeric_limits<int>::max() / 8)
        return nullptr;
    auto source = pixbufOfImage(*this);
    if (!source) return nullptr;
    GPtr<GdkPixbuf> scaled(
        gdk_pixbuf_scale_simple(source.get(), static_cast<int>(pw), static_cast<int>(ph), GDK_INTERP_BILINEAR));
    return imageOfPixbuf(std::move(scaled), scale);
}

std::vector<std::uint8_t> Image::jpegData(double quality) const {
    if (w_ <= 0 || h_ <= 0) return {};
    if (!(quality >= 0)) quality = 0;
    if (quality > 1) quality = 1;
    const std::string q = std::to_string(static_cast<int>(std::lround(quality * 100)));
    // JPEG has no alpha: the pixels are laid over black, as a bitmap with
    // premultiplied colours loses its alpha channel.
    GPtr<GdkPixbuf> opaque(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w_, h_));
    if (!opaque) return {};
    guint8* dst = gdk_pixbuf_get_pixels(opaque.get());
    const int stride = gdk_pixbuf_get_rowstride(opaque.get());
    for (int y = 0; y < h_; ++y) {
        const std::uint8_t* src = rgba_.data() + static_cast<std::size_t>(y) * w_ * 4;
        guint8* row = dst + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w_; ++x, src += 4) {
            const unsigned a = src[3];
            row[3 * x] = static_cast<guint8>((src[0] * a + 127) / 255);
            row[3 * x + 1] = static_cast<guint8>((src[1] * a + 127) / 255);
            row[3 * x + 2] = static_cast<guint8>((src[2] * a + 127) / 255);
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    bool ok = gdk_pixbuf_save_to_buffer(opaque.get(), &buffer, &size, "jpeg", &error, "quality", q.c_str(), nullptr);
    if (error) g_clear_error(&error);
    std::vector<std::uint8_t> out;
    if (ok && buffer) out.assign(buffer, buffer + size);
    g_free(buffer);
    return out;
}

std::vector<std::uint8_t> Image::pngData() const {
    auto pixbuf = pixbufOfImage(*this);
    if (!pixbuf) return {};
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    bool ok = gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &error, nullptr);
    if (error) g_clear_error(&error);
    std::vector<std::uint8_t> out;
    if (ok && buffer) out.assign(buffer, buffer + size);
    g_free(buffer);
    return out;
}

}  // namespace platform
