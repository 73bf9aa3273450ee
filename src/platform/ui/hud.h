#pragma once
// The progress HUD: a rounded dark box centred in the view it covers
// (moved by yOffset), holding an indicator or a custom view and a label.
//
// Box geometry: content laid out top-down with kPadding between items and
// kMargin around them, the box at least kMinSize wide and high (square: as
// wide as high); centre at the HUD's centre plus (0, yOffset).
//
// Showing fades in over kFadeDuration (animated). Hiding honours
// minShowTime: a HUD shown at t and asked to hide earlier than
// t + minShowTime hides at t + minShowTime; it fades out when animated and
// is then removed from its superview (removeFromSuperViewOnHide) and its
// completion runs.

#include "platform/core/run_loop.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

enum class HUDMode { Indeterminate, DeterminateHorizontalBar, CustomView, Text };

class HUD : public View {
public:
    static constexpr double kFadeDuration = 0.3;
    static constexpr double kMargin = 20;
    static constexpr double kPadding = 4;
    static constexpr double kMinSize = 0;
    static constexpr double kBarWidth = 120;
    static constexpr double kBarHeight = 10;
    static constexpr double kLabelFontSize = 16;
    static constexpr double kDetailsFontSize = 12;

    explicit HUD(const Rect& frame = {});
    ~HUD() override;
    std::string kind() const override { return "HUD"; }

    // A new HUD covering the view, added to it and shown.
    static std::shared_ptr<HUD> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);
    // The HUDs that are direct children of the view, back to front.
    static std::vector<std::shared_ptr<HUD>> allHUDsForView(const std::shared_ptr<View>& view);
    // The top-most such HUD, or null.
    static std::shared_ptr<HUD> HUDForView(const std::shared_ptr<View>& view);
    // Hides the top-most HUD of the view; false when there is none.
    static bool hideHUDForView(const std::shared_ptr<View>& view, bool animated);

    HUDMode mode() const { return mode_; }
    void setMode(HUDMode mode);
    const std::string& labelText() const { return labelText_; }
    void setLabelText(const std::string& text);
    const std::string& detailsLabelText() const { return detailsText_; }
    void setDetailsLabelText(const std::string& text);
    // 0 to 1, for the determinate modes.
    double progress() const { return progress_; }
    void setProgress(double progress);
    std::shared_ptr<View> customView() const { return custom_; }
    void setCustomView(std::shared_ptr<View> view);

    double yOffset() const { return yOffset_; }
    void setYOffset(double offset);
    bool isSquare() const { return square_; }
    void setSquare(bool square);
    double minShowTime = 0;
    bool removeFromSuperViewOnHide = false;
    Color boxColor = Color::black(0.8);
    Color contentColor = Color::white();
    // Runs once the HUD has hidden (after the fade, after removal).
    std::function<void()> completion;

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    // Shown and not (yet) hidden.
    bool isShowing() const { return showing_; }

    // ---- the parts (read by the renderer and tests) ----
    // The box, in the HUD's coordinates.
    Rect boxFrame() const { return box_ ? box_->frame() : Rect{}; }
    std::shared_ptr<View> box() const { return box_; }
    std::shared_ptr<Label> label() const { return label_; }
    std::shared_ptr<Label> detailsLabel() const { return details_; }
    // The indicator of the indeterminate mode, the bar of the bar mode.
    std::shared_ptr<ActivityIndicator> activityIndicator() const { return activity_; }
    std::shared_ptr<ProgressBar> progressBar() const { return bar_; }

    void layoutSubviews() override;

private:
    void ensureParts();
    void updateIndicator();
    void doHide(bool animated);
    void done();
    void cancelTimers();

    HUDMode mode_ = HUDMode::Indeterminate;
    std::string labelText_;
    std::string detailsText_;
    double progress_ = 0;
    double yOffset_ = 0;
    bool square_ = false;
    bool showing_ = false;
    bool finished_ = false;
    double showStarted_ = -1;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Label> details_;
    std::shared_ptr<ActivityIndicator> activity_;
    std::shared_ptr<ProgressBar> bar_;
    std::shared_ptr<View> custom_;
    std::shared_ptr<View> indicator_;  // the one shown now
    std::uint64_t generation_ = 0;     // each show or hide outdates the callbacks of the last
    TimerId minShowTimer_ = 0;
    TimerId delayTimer_ = 0;
    std::weak_ptr<RunLoop> timerLoop_;
};

}  // namespace platform::ui
