#pragma once
// Decoded images (PNG, JPEG, GIF and whatever gdk-pixbuf reads), with a
// scale: an image of 200 x 100 pixels at scale 2 is 100 x 50 points.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Image {
public:
    // Straight (not premultiplied) RGBA, 8 bits a channel, rows packed.
    Image(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> rgba, double scale = 1);

    // The most pixels a picture may have (8192 x 8192): a larger one is
    // refused before its pixels are decoded, however small its file.
    static constexpr std::int64_t kMaxPixels = std::int64_t{64} << 20;

    // Null when the bytes are no image or one larger than kMaxPixels; then
    // `error` (when given) says which. Animated images keep their frames.
    static std::shared_ptr<Image> decode(const std::vector<std::uint8_t>& bytes, double scale = 1,
                                         std::string* error = nullptr);
    // The largest picture file read: a larger one, or one that is not a
    // regular file, is refused before it is read.
    static constexpr std::size_t kMaxFileBytes = 32u << 20;
    // Null for a file that cannot be read, is refused (above) or is no
    // image; then `error` (when given) says why.
    static std::shared_ptr<Image> fromFile(const std::string& path, double scale = 1, std::string* error = nullptr);
    // Why fromFile gives nothing for the file, naming the picture formats
    // this desktop reads (its gdk-pixbuf loaders), for the error output.
    static std::string whyUnreadable(const std::string& path);
    // A PNG of the main bundle by name: the variant for the device's screen
    // scale first ("name@2x"), then the others; null when there is none. A
    // file that is there and refused is named on the error output.
    static std::shared_ptr<Image> named(const std::string& name);

    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    double scale() const { return scale_; }
    double width() const { return w_ / scale_; }   // points
    double height() const { return h_ / scale_; }  // points
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }

    // Frames of an animated image (empty for a still one) and the time of one loop.
    const std::vector<std::shared_ptr<Image>>& frames() const { return frames_; }
    double duration() const { return duration_; }
    void setFrames(std::vector<std::shared_ptr<Image>> frames, double duration);

    // Drawn into a new transparent bitmap of the given size in points at the given scale.
    std::shared_ptr<Image> scaledTo(double widthPoints, double heightPoints, double scale) const;
    // Encoded; empty on failure. Quality 0 to 1.
    std::vector<std::uint8_t> jpegData(double quality) const;
    std::vector<std::uint8_t> pngData() const;

private:
    int w_, h_;
    std::vector<std::uint8_t> rgba_;
    double scale_;
    std::vector<std::shared_ptr<Image>> frames_;
    double duration_ = 0;
};

}  // namespace platform
