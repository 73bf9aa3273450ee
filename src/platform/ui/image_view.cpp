/*
 * Shows a still image, an optional highlighted image, or a sequence of frames picked by time.
 * Playback keeps no per-frame state: displayedImage works out the frame from animationStart_, the
 * duration and the clock it is given. updateAnimation registers the view for continuous redraws
 * only while it is animating and in a window. setImageURL shows a placeholder, then downloads the
 * image, and a generation counter makes a later call win over an earlier load.
 */
#include "platform/ui/image_view.h"

#include "platform/core/run_loop.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

ImageView::ImageView(std::shared_ptr<Image> image) {
    // Sizes the frame to the image before it is set.
    if (image) setFrame({0, 0, image->width(), image->height()});
    setImage(std::move(image));
}

// Unregisters so the continuous-animation list stops holding this destroyed view.
ImageView::~ImageView() { removeContinuousAnimation(this); }

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    // An animated image plays by itself, as the animated-image view does.
    if (image_ && !image_->frames().empty()) {
        // An image with frames replaces any explicit frames and uses its own duration.
        frames_.clear();
        duration_ = image_->duration();
        animating_ = true;
        // The playback clock starts now, or at 0 when there is no main loop.
        animationStart_ = RunLoop::mainShared() ? RunLoop::main().monotonicTime() : 0;
    } else if (frames_.empty()) {
        animating_ = false;
    }
    updateAnimation();
    notifyChanged();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
    highlightedImage_ = std::move(image);
    notifyChanged();
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    notifyChanged();
}

void ImageView::setContentMode(ContentMode mode) {
    mode_ = mode;
    notifyChanged();
}

void ImageView::setRendersAsTemplate(bool on) {
    template_ = on;
    notifyChanged();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> frames, double duration, int repeatCount) {
    frames_ = std::move(frames);
    // A negative duration becomes 0, which displayedImage treats as no animation, and a negative
    // repeat becomes 0, which repeats for ever.
    duration_ = std::max(0.0, duration);
    repeat_ = std::max(0, repeatCount);
    // Setting frames does not start playback; setting an empty list stops it.
    if (frames_.empty()) animating_ = false;
    updateAnimation();
    notifyChanged();
}

void ImageView::startAnimating() {
    // Explicit frames take precedence over the image's own frames; the final fallback is only an
    // empty list.
    const auto& frames = !frames_.empty() ? frames_ : (image_ ? image_->frames() : frames_);
    if (frames.empty()) return;
    animating_ = true;
    // Calling this again restarts playback from the first frame.
    animationStart_ = RunLoop::mainShared() ? RunLoop::main().monotonicTime() : 0;
    updateAnimation();
    notifyChanged();
}

void ImageView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    updateAnimation();
    notifyChanged();
}

void ImageView::updateAnimation() {
    // Only an animation in a window needs the screen redrawn.
    if (animating_ && window())
        addContinuousAnimation(this);
    else
        removeContinuousAnimation(this);
}

// Joining or leaving a window registers or unregisters the redraws.
void ImageView::didMoveToWindow() { updateAnimation(); }

std::shared_ptr<Image> ImageView::displayedImage(double now) const {
    // The highlighted image wins over everything, including a running animation.
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    const auto& frames = !frames_.empty() ? frames_ : (image_ ? image_->frames() : frames_);
    if (!animating_ || frames.empty() || duration_ <= 0) {
        if (image_) return image_;
        return frames.empty() ? nullptr : frames.front();
    }
    double elapsed = std::max(0.0, now - animationStart_);
    // With a finite repeat, the last frame stays after duration * repeat; with a duration of 1 and
    // a repeat of 2, that is from t = 2 on.
    if (repeat_ > 0 && elapsed >= duration_ * repeat_) return frames.back();
    double phase = std::fmod(elapsed, duration_) / duration_;
    // Worked example: 4 frames, a duration of 2 and 2.7 s elapsed give phase 0.35 and index 1.
    auto index = static_cast<std::size_t>(phase * static_cast<double>(frames.size()));
    // The min guards against an index equal to the size due to rounding.
    return frames[std::min(index, frames.size() - 1)];
}

void ImageView::setImageURL(const std::string& url, std::shared_ptr<Image> placeholder, LoadCompletion completion) {
    url_ = url;
    std::uint64_t generation = ++loadGeneration_;
    // The placeholder replaces the current image at once; null clears it.
    setImage(std::move(placeholder));
    if (url.empty()) {
        // The completion is called at once with the error, and no download starts.
        if (completion) completion(nullptr, "empty URL");
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    // Downloaded images count one pixel a point, as the phone's image
    // loaders do for a name without a scale suffix.
    ImageDownloader::shared().download(url, [weak, generation, completion = std::move(completion)](
                                                std::shared_ptr<Image> image, const std::string& error) {
        auto self = std::static_pointer_cast<ImageView>(weak.lock());
        // A view gone or given another URL meanwhile keeps what it shows.
        if (self && self->loadGeneration_ == generation && image) self->setImage(image);
        // The completion runs even when the view is gone or has been given a newer URL.
        if (completion) completion(image, error);
    });
}

Size ImageView::sizeThatFits(Size fits) const {
    if (!image_) return View::sizeThatFits(fits);
    return {image_->width(), image_->height()};
}

Rect ImageView::imageRect() const {
    Rect b{0, 0, frame().width, frame().height};
    // With no image, or an image with no area, the image fills the whole bounds.
    if (!image_ || image_->width() <= 0 || image_->height() <= 0) return b;
    double iw = image_->width(), ih = image_->height();
    switch (mode_) {
        case ContentMode::ScaleToFill: return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            double sx = b.width / iw, sy = b.height / ih;
            // Worked example: 200x100 bounds and a 100x100 image give Fit k = 1, a 100x100 rect at
            // x = 50, and Fill k = 2, a 200x200 rect at y = -50.
            double k = mode_ == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double w = iw * k, h = ih * k;
            return {(b.width - w) / 2, (b.height - h) / 2, w, h};
        }
        // Center uses the natural size, which may overflow the bounds.
        case ContentMode::Center: return {(b.width - iw) / 2, (b.height - ih) / 2, iw, ih};
    }
    return b;
}

}  // namespace platform::ui
