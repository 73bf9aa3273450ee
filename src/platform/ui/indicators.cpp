/*
 * Provides page dots, a progress bar whose drawn value eases toward its target, a page-load bar
 * that resets and fades out, and time-driven spinners. ProgressBar keeps the target in progress_
 * and the drawn value in presented_, and only the value animation moves presented_.
 * AnimatedIndicator records a start time and registers for continuous redraws while it animates in
 * a window. ActivityIndicator and Spinner derive a 0 to 1 phase from that elapsed time, so drawing
 * needs only the current clock.
 */
#include "platform/ui/loop_scope.h"
#include "platform/ui/indicators.h"

#include "platform/core/run_loop.h"
#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

// ---- PageControl ----

void PageControl::setNumberOfPages(int pages) {
    // A negative count becomes 0, and the current page is clamped again to the new count.
    pages_ = std::max(0, pages);
    setCurrentPage(current_);
    notifyChanged();
}

void PageControl::setCurrentPage(int page) {
    // Example: with 3 pages, page 5 becomes 2; with no pages, the page is 0.
    int clamped = pages_ == 0 ? 0 : std::clamp(page, 0, pages_ - 1);
    // An unchanged page sends no notification.
    if (clamped == current_) return;
    current_ = clamped;
    notifyChanged();
}

Size PageControl::sizeForNumberOfPages(int pages) const {
    if (pages <= 0) return {0, kHeight};
    // Example: 3 pages take 3 * kDotSize + 2 * kDotSpacing.
    return {pages * kDotSize + (pages - 1) * kDotSpacing, kHeight};
}

// ---- ProgressBar ----

ProgressBar::~ProgressBar() {
    if (animation_) cancelValueAnimation(animation_);
}

void ProgressBar::setProgress(double progress, bool animated) {
    // NaN becomes 0; the target is stored at once, while presented_ is the value that is drawn.
    progress = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    progress_ = progress;
    if (animation_) {
        // The id is cleared before cancelling, so animation_ never names a cancelled animation.
        auto id = animation_;
        animation_ = 0;
        cancelValueAnimation(id);
    }
    // Without animation, or when already there, the drawn value jumps to the target.
    if (!animated || presented_ == progress) {
        presented_ = progress;
        notifyChanged();
        return;
    }
    // Starts from the drawn value, so interrupting an animation continues from where it is.
    double from = presented_;
    std::weak_ptr<View> weak = weak_from_this();
    animation_ = animateValue(
        kAnimationDuration, AnimationCurve::EaseInOut,
        [weak, from, progress](double k) {
            if (auto self = std::static_pointer_cast<ProgressBar>(weak.lock())) {
                self->presented_ = lerp(from, progress, k);
                notifyChanged();
            }
        },
        [weak](bool finished) {
            auto self = std::static_pointer_cast<ProgressBar>(weak.lock());
            // Only a finished run clears the id; a cancelled one leaves animation_ as the newer
            // call set it.
            if (self && finished) self->animation_ = 0;
        });
}

// ---- PageProgressBar ----

PageProgressBar::PageProgressBar(const Rect& frame) : ProgressBar(frame) {
    trackTintColor = Color::clear();
    setUserInteractionEnabled(false);
}

void PageProgressBar::setProgress(double progress, bool animated) {
    // Cancels any fade left from a previous full bar.
    cancelAnimations(*this);
    // Less than before is a new load: its line starts from the left, it
    // does not shrink from where the last load ended.
    if (progress < this->progress()) animated = false;
    ProgressBar::setProgress(progress, animated);
    // Below full, the bar is made fully visible again.
    if (this->progress() < 1) {
        setAlpha(1);
        return;
    }
    // Full: the line runs to its end, then fades away.
    animate(kFadeDuration, animated ? kFadeDelay : 0, AnimationCurve::EaseOut, [this] { setAlpha(0); });
}

// ---- AnimatedIndicator ----

AnimatedIndicator::~AnimatedIndicator() { removeContinuousAnimation(this); }

void AnimatedIndicator::startAnimating() {
    // Starting again while running keeps the original start time.
    if (animating_) return;
    animating_ = true;
    start_ = detail::mainLoopNow();
    setHidden(false);
    updateRunning();
    notifyChanged();
}

void AnimatedIndicator::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    if (hidesWhenStopped) setHidden(true);
    updateRunning();
    notifyChanged();
}

// Returns 0 when stopped, so the phase resets, and never goes negative if the clock goes
// backwards.
double AnimatedIndicator::elapsed(double now) const { return animating_ ? std::max(0.0, now - start_) : 0; }

void AnimatedIndicator::didMoveToWindow() { updateRunning(); }

void AnimatedIndicator::updateRunning() {
    if (animating_ && window())
        addContinuousAnimation(this);
    else
        removeContinuousAnimation(this);
}

// ---- ActivityIndicator ----

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : AnimatedIndicator(true), style_(style) {
    // The frame comes from the style: 37 by 37 for WhiteLarge, 20 by 20 otherwise.
    Size s = sizeThatFits({});
    setFrame({0, 0, s.width, s.height});
    setHidden(true);  // stopped, and hiding when stopped
    setUserInteractionEnabled(false);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style) {
    style_ = style;
    notifyChanged();
}

Color ActivityIndicator::effectiveColor() const {
    // An explicit colour overrides the style's colour.
    if (color) return *color;
    return style_ == ActivityIndicatorStyle::Gray ? Color::gray(0.5) : Color::white();
}

double ActivityIndicator::phase(double now) const {
    // For example, 2.25 s elapsed gives phase 0.25.
    return std::fmod(elapsed(now), 1.0);  // one turn a second
}

Size ActivityIndicator::sizeThatFits(Size) const {
    return style_ == ActivityIndicatorStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

// ---- Spinner ----

const char* spinnerStyleName(SpinnerStyle style) {
    switch (style) {
        case SpinnerStyle::Plane: return "plane";
        case SpinnerStyle::Bounce: return "bounce";
        case SpinnerStyle::Wave: return "wave";
        case SpinnerStyle::WanderingCubes: return "wandering cubes";
        case SpinnerStyle::Pulse: return "pulse";
        case SpinnerStyle::ChasingDots: return "chasing dots";
        case SpinnerStyle::ThreeBounce: return "three bounce";
        case SpinnerStyle::Circle: return "circle";
        case SpinnerStyle::NineCubeGrid: return "nine-cube grid";
        case SpinnerStyle::FadingCircle: return "fading circle";
    }
    // Fallback for a value outside the enum.
    return "plane";
}

double Spinner::periodOf(SpinnerStyle style) {
    switch (style) {
        case SpinnerStyle::Plane: return 1.2;
        case SpinnerStyle::Bounce: return 2.0;
        case SpinnerStyle::Wave: return 1.2;
        case SpinnerStyle::WanderingCubes: return 1.8;
        case SpinnerStyle::Pulse: return 1.0;
        case SpinnerStyle::ChasingDots: return 2.0;
        case SpinnerStyle::ThreeBounce: return 1.5;
        case SpinnerStyle::Circle: return 1.2;
        case SpinnerStyle::NineCubeGrid: return 1.5;
        case SpinnerStyle::FadingCircle: return 1.2;
    }
    // Fallback for a value outside the enum.
    return 1.2;
}

Spinner::Spinner(SpinnerStyle style, Color color) : AnimatedIndicator(false), style_(style), color_(color) {
    setFrame({0, 0, size_, size_});
    setUserInteractionEnabled(false);
}

void Spinner::setStyle(SpinnerStyle style) {
    style_ = style;
    notifyChanged();
}

void Spinner::setColor(Color color) {
    color_ = color;
    notifyChanged();
}

void Spinner::setSpinnerSize(double size) {
    // A negative size becomes 0; the frame is not changed here, only sizeThatFits reports the new
    // size.
    size_ = std::max(0.0, size);
    notifyChanged();
}

double Spinner::phase(double now) const {
    double period = periodOf(style_);
    // Example: ThreeBounce has a period of 1.5, so 2.0 s elapsed gives 0.5 / 1.5, about 0.33.
    return std::fmod(elapsed(now), period) / period;
}

Size Spinner::sizeThatFits(Size) const { return {size_, size_}; }

}  // namespace platform::ui
