#pragma once
// Small indicator views: page control, progress bar, the platform's
// activity indicator, and our own drawn spinner with its ten styles.
// Animated ones are drawn by the renderer from their state and the run
// loop's clock (phase); they count themselves as running animations while
// spinning in a window so that the renderer keeps redrawing.

#include "platform/ui/view.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::ui {

class PageControl : public View {
public:
    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 9;
    static constexpr double kHeight = 37;

    using View::View;
    std::string kind() const override { return "PageControl"; }

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    // Clamped to the pages.
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage = false;
    Color pageIndicatorTintColor = Color::white(0.35);
    Color currentPageIndicatorTintColor = Color::white();

    Size sizeForNumberOfPages(int pages) const;
    Size sizeThatFits(Size fits) const override {
        (void)fits;
        return sizeForNumberOfPages(pages_);
    }

private:
    int pages_ = 0;
    int current_ = 0;
};

// A thin horizontal bar: the track, and the progress drawn from the left.
class ProgressBar : public View {
public:
    static constexpr double kDefaultHeight = 2;
    static constexpr double kAnimationDuration = 0.25;

    using View::View;
    ~ProgressBar() override;
    std::string kind() const override { return "ProgressBar"; }

    // 0 to 1 (clamped). Animated: the drawn bar moves there over
    // kAnimationDuration; progress() is the new value at once.
    double progress() const { return progress_; }
    virtual void setProgress(double progress, bool animated = false);
    // What the bar shows now.
    double presentedProgress() const { return presented_; }

    std::optional<Color> progressTintColor;  // absent: the tint colour (blue)
    std::optional<Color> trackTintColor;     // absent: light grey

private:
    double progress_ = 0;
    double presented_ = 0;
    std::uint64_t animation_ = 0;
};

// A page's load progress: a line without a track that, once full, fades
// out (after kFadeDelay, over kFadeDuration) and shows again with the next
// load's progress.
class PageProgressBar : public ProgressBar {
public:
    static constexpr double kFadeDelay = kAnimationDuration;
    static constexpr double kFadeDuration = 0.25;

    explicit PageProgressBar(const Rect& frame = {});
    void setProgress(double progress, bool animated = false) override;
};

// What the run loop's animated indicators share: started and stopped by
// hand, shown while running, and counted as a running animation while
// running in a window so that the renderer keeps redrawing them.
class AnimatedIndicator : public View {
public:
    ~AnimatedIndicator() override;

    bool hidesWhenStopped;
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

protected:
    explicit AnimatedIndicator(bool hidesWhenStopped) : hidesWhenStopped(hidesWhenStopped) {}
    // Seconds since the indicator started, at the run loop's time `now`;
    // 0 when stopped.
    double elapsed(double now) const;
    void didMoveToWindow() override;

private:
    void updateRunning();
    bool animating_ = false;
    double start_ = 0;
};

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// The platform's own busy indicator (a ring of fading spokes).
class ActivityIndicator : public AnimatedIndicator {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    std::string kind() const override { return "ActivityIndicator"; }

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle style);
    // Absent: white, or grey for the grey style.
    std::optional<Color> color;
    Color effectiveColor() const;

    // Turns of the spinner since it started, at the run loop's time `now`.
    double phase(double now) const;

    // 37 points for the large style, 20 otherwise.
    Size sizeThatFits(Size fits) const override;

private:
    ActivityIndicatorStyle style_;
};

// The spinner styles the shell names (a subset of the common spinner kit).
enum class SpinnerStyle {
    Plane,
    Bounce,
    Wave,
    WanderingCubes,
    Pulse,
    ChasingDots,
    ThreeBounce,
    Circle,
    NineCubeGrid,
    FadingCircle,
};
const char* spinnerStyleName(SpinnerStyle style);

// Our own drawn spinner: the renderer draws `style` in `color` at `phase`.
class Spinner : public AnimatedIndicator {
public:
    static constexpr double kDefaultSize = 37;
    // Seconds of one cycle of the drawing.
    static double periodOf(SpinnerStyle style);

    explicit Spinner(SpinnerStyle style = SpinnerStyle::Plane, Color color = Color::gray(0.5));
    std::string kind() const override { return "Spinner"; }

    SpinnerStyle style() const { return style_; }
    void setStyle(SpinnerStyle style);
    Color color() const { return color_; }
    void setColor(Color color);
    double spinnerSize() const { return size_; }
    void setSpinnerSize(double size);
    // Progress through the current cycle, 0 to 1, at the run loop's time `now`.
    double phase(double now) const;

    Size sizeThatFits(Size fits) const override;

private:
    SpinnerStyle style_;
    Color color_;
    double size_ = kDefaultSize;
};

}  // namespace platform::ui
