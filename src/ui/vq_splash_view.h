#pragma once
// The splash screen that covers the key window while the configuration
// loads, its round countdown button, and the guide pages shown once per
// guide version after it.

#include "config/vq_model.h"
#include "platform/media/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/indicators.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/shape_view.h"
#include "platform/ui/view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// A button with a ring that draws itself round once over a given time.
class DrawCircleProgressButton : public platform::ui::Button {
public:
    // Made through initWithFrame.
    explicit DrawCircleProgressButton(const platform::ui::Rect& frame);
    static std::shared_ptr<DrawCircleProgressButton> initWithFrame(const platform::ui::Rect& frame);

    // Keeps the callback, then starts the ring; the callback runs once the
    // ring is complete, not when the animation is cut short.
    void startAnimationDuration(double duration, std::function<void()> block);
    // The animation's delegate callback.
    void animationDidStop(bool finished);

    // Made on first use (a layer or path set before is used as it is).
    const platform::ui::ArcPath& bezierPath();
    void setBezierPath(std::optional<platform::ui::ArcPath> path) { bezierPath_ = std::move(path); }
    std::shared_ptr<platform::ui::ShapeView> trackLayer();
    void setTrackLayer(std::shared_ptr<platform::ui::ShapeView> layer) { trackLayer_ = std::move(layer); }
    std::shared_ptr<platform::ui::ShapeView> progressLayer();
    void setProgressLayer(std::shared_ptr<platform::ui::ShapeView> layer) { progressLayer_ = std::move(layer); }

    // Unset colours and a line width of 0 take the defaults.
    platform::ui::Color trackColor() const;
    void setTrackColor(std::optional<platform::ui::Color> color) { trackColor_ = color; }
    platform::ui::Color progressColor() const;
    void setProgressColor(std::optional<platform::ui::Color> color) { progressColor_ = color; }
    platform::ui::Color fillColor() const;
    void setFillColor(std::optional<platform::ui::Color> color) { fillColor_ = color; }
    double lineWidth() const { return lineWidth_ == 0 ? 2 : lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    const std::function<void()>& myBlock() const { return myBlock_; }
    void setMyBlock(std::function<void()> block) { myBlock_ = std::move(block); }

private:
    std::optional<platform::ui::Color> trackColor_;
    std::optional<platform::ui::Color> progressColor_;
    std::optional<platform::ui::Color> fillColor_;
    double lineWidth_ = 0;
    double animationDuration_ = 0;
    std::shared_ptr<platform::ui::ShapeView> trackLayer_;
    std::shared_ptr<platform::ui::ShapeView> progressLayer_;
    std::optional<platform::ui::ArcPath> bezierPath_;
    std::function<void()> myBlock_;
};

// The guide: a paged row of images whose last page carries a pulsing start
// button.
class VQGuideView : public platform::ui::View {
public:
    static constexpr double kStartSize = 44;
    static constexpr double kStartInset = 64;
    static constexpr float kPulseSeconds = 1.1f;
    static constexpr double kFadeOut = 0.25;

    // Made by show (the layout is built by init).
    VQGuideView() = default;
    static std::shared_ptr<VQGuideView> init();

    // Makes a guide the size of the key window, adds it there and fills it.
    static std::shared_ptr<VQGuideView> show(const std::shared_ptr<VQGuideModel>& guide);
    void perform(const std::shared_ptr<VQGuideModel>& guide);
    // Animated: fades out over kFadeOut, then leaves the window.
    void hide(bool animated);
    // The start button's tap.
    void handleTap();
    // The start button's pulse: opacity 1.0 to 0.3 and back, for ever.
    std::shared_ptr<platform::ui::LayerAnimation> alphaLight(float seconds);
    // The scroller stopped: the page control follows it.
    void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView);

    const std::shared_ptr<platform::ui::ScrollView>& scroller() const { return scroller_; }
    const std::shared_ptr<platform::ui::PageControl>& pager() const { return pager_; }
    const std::shared_ptr<platform::ui::ImageView>& start() const { return start_; }

    void layoutSubviews() override;

protected:
    // Leaving the superview stops the start button's pulse first.
    void willMoveToSuperview(platform::ui::View* newSuperview) override;

private:
    void buildLayout();

    std::shared_ptr<platform::ui::ScrollView> scroller_;
    std::shared_ptr<platform::ui::PageControl> pager_;
    std::shared_ptr<platform::ui::ImageView> start_;
};

// The splash screen.
class VQSplashView : public platform::ui::View {
public:
    // Tag of the countdown button.
    static constexpr int kTickTag = 1230;
    // Part of the width left free under the gateway image.
    static constexpr double kBottomRatio = 0.2037037037037037;
    static constexpr std::int32_t kDefaultTickDelay = 3;
    static constexpr double kFadeIn = 0.75;
    static constexpr double kFadeOut = 0.25;
    // The guide version last shown.
    static constexpr const char* kGuideVersionKey = "k_gruide_ver";

    // Made by init (the layout is built there).
    VQSplashView() = default;
    // A splash with its launch image and a turning indicator, not yet shown.
    static std::shared_ptr<VQSplashView> init();

    // A new splash over everything in the key window, sized to it.
    static std::shared_ptr<VQSplashView> show();
    // Fills the splash from the configuration (absent allowed) and starts the countdown.
    void perform(const std::shared_ptr<VQModel>& model);
    // Removes the splash (faded when animated), after showing the guide when asked.
    void hide(bool animated, bool checkGuide);
    // Shows the gateway image (absent: the package's image of the screen class) with the countdown.
    void showTopImage(std::shared_ptr<platform::Image> image);
    // Makes the countdown button and starts it.
    std::shared_ptr<DrawCircleProgressButton> createTickProg(float seconds);
    void handleSkipTap();
    // The tap on the splash: opens the tap URL, if any.
    void handleTap(platform::ui::GestureRecognizer& sender);

    const std::shared_ptr<platform::ui::ImageView>& top() const { return top_; }
    const std::shared_ptr<platform::ui::ImageView>& bg() const { return bg_; }
    const std::shared_ptr<platform::ui::ActivityIndicator>& indicator() const { return indicator_; }
    std::int32_t tickDelay() const { return tickDelay_; }
    std::int32_t screenType() const { return screenType_; }
    const std::optional<std::string>& tapUrl() const { return tapUrl_; }

    // The screen class of a screen height: 55, 47, 40 or 35.
    static std::int32_t screenTypeForHeight(double height);
    // An image of the application package by name ("55", "start"): the
    // variant for the screen's scale, another scale, or the plain PNG.
    static std::shared_ptr<platform::Image> imageNamed(const std::string& name);
    // The launch image whose declared size equals the portrait screen, by
    // the Info.plist's "UILaunchImages"; absent when none matches.
    static std::optional<std::string> launchImageName();

    void layoutSubviews() override;

private:
    void buildLayout();

    std::shared_ptr<platform::ui::ImageView> top_;
    std::shared_ptr<platform::ui::ImageView> bg_;
    std::shared_ptr<platform::ui::ActivityIndicator> indicator_;
    std::int32_t tickDelay_ = 0;
    std::int32_t screenType_ = 0;
    std::optional<std::string> tapUrl_;
};
