#pragma once
// An image view: a still image or an animated one (frames played over a
// duration, computed from the run loop's clock by the renderer), with a
// content mode, and loading from a URL through the image downloader.

#include "platform/media/image.h"
#include "platform/ui/view.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

class ImageView : public View {
public:
    using View::View;
    explicit ImageView(std::shared_ptr<Image> image);
    ~ImageView() override;
    std::string kind() const override { return "ImageView"; }

    std::shared_ptr<Image> image() const { return image_; }
    // An image with frames plays them (see isAnimating).
    void setImage(std::shared_ptr<Image> image);
    // Shown while highlighted, when set.
    std::shared_ptr<Image> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    ContentMode contentMode() const { return mode_; }
    void setContentMode(ContentMode mode);
    // Draw the image's shape in the tint colour (template rendering).
    bool rendersAsTemplate() const { return template_; }
    void setRendersAsTemplate(bool on);

    // ---- animated images ----
    // Explicit frames played over `duration` seconds, repeating
    // (`repeatCount` 0: for ever).
    void setAnimationImages(std::vector<std::shared_ptr<Image>> frames, double duration, int repeatCount = 0);
    const std::vector<std::shared_ptr<Image>>& animationImages() const { return frames_; }
    double animationDuration() const { return duration_; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The frame to draw at the run loop's time `now` (the still image when
    // not animating).
    std::shared_ptr<Image> displayedImage(double now) const;

    // ---- loading ----
    // Downloads the URL with the image downloader and shows the image; the
    // completion gets it (null and the error on failure). A later call
    // supersedes a load still running. An empty URL only clears.
    using LoadCompletion = std::function<void(std::shared_ptr<Image> image, const std::string& error)>;
    void setImageURL(const std::string& url, std::shared_ptr<Image> placeholder = nullptr,
                     LoadCompletion completion = {});
    const std::string& imageURL() const { return url_; }

    // The image's size; the view's own size without an image.
    Size sizeThatFits(Size fits) const override;
    // Where the image is drawn inside the bounds, following the content mode.
    Rect imageRect() const;

protected:
    void didMoveToWindow() override;

private:
    void updateAnimation();
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
    ContentMode mode_ = ContentMode::ScaleToFill;
    bool template_ = false;
    std::vector<std::shared_ptr<Image>> frames_;
    double duration_ = 0;
    int repeat_ = 0;
    bool animating_ = false;
    double animationStart_ = 0;
    std::string url_;
    std::uint64_t loadGeneration_ = 0;
};

}  // namespace platform::ui
