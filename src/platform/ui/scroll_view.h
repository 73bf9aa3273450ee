#pragma once
// A scroll view: content of its own size moved by the content offset (the
// bounds origin), dragged by its own pan recogniser, with bounce, paging and
// a pull-to-refresh header.
//
// Offsets range from (-inset.left, -inset.top) to the content's far edge
// plus the inset minus the view's size. A drag beyond the range gives half
// the finger's movement when bouncing and stops at the edge otherwise; on
// release the view settles back into the range (or on the nearest page when
// paging) over `kSettleDuration`, then reports the end of deceleration.
//
// The wheel moves the content within the range. A view that bounces
// vertically (alwaysBounceVertical, as with a refresh header) also takes a
// wheel pull past the top as a drag: half the movement, and a pause of
// kWheelEndDelay counts as letting go.

#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class RefreshHeader;

class ScrollView : public View {
public:
    static constexpr double kSettleDuration = 0.3;
    static constexpr double kOffsetAnimationDuration = 0.3;
    // A release faster than this (points per second) turns to the next page.
    static constexpr double kPagingVelocity = 300;
    // Seconds of coasting after a flick (the offset moves velocity × this).
    static constexpr double kCoastTime = 0.3;
    static constexpr double kWheelEndDelay = 0.3;

    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;
    std::string kind() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin(); }
    // Animated: moves there over kOffsetAnimationDuration, then onEndScrollingAnimation.
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(const EdgeInsets& inset);
    Point minContentOffset() const;
    Point maxContentOffset() const;

    bool pagingEnabled = false;
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool showsHorizontalScrollIndicator = true;
    bool showsVerticalScrollIndicator = true;
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    // The delegate's callbacks.
    std::function<void(ScrollView&)> onScroll;
    std::function<void(ScrollView&)> onWillBeginDragging;
    std::function<void(ScrollView&, bool willDecelerate)> onEndDragging;
    std::function<void(ScrollView&)> onEndDecelerating;
    std::function<void(ScrollView&)> onEndScrollingAnimation;

    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }

    WheelResult scrollWheel(Point delta, double time) override;
    // Whether the vertical drag or wheel goes past the top edge (bounces).
    bool pullsPastTop() const { return bounces && alwaysBounceVertical; }
    // True while the content is pulled beyond its top edge.
    bool isPulledPastTop() const { return contentOffset().y < minContentOffset().y; }

    // ---- pull to refresh ----
    // Attaches the header above the content (replacing any other) and
    // lets the view bounce vertically even when its content is short.
    void setRefreshHeader(std::shared_ptr<RefreshHeader> header);
    std::shared_ptr<RefreshHeader> refreshHeader() const { return header_; }

    void layoutSubviews() override;

private:
    void handlePan(PanGestureRecognizer& pan);
    void settle(Point velocity);
    void animateOffset(Point to, double duration, std::function<void()> done);
    void stopOffsetAnimation();
    void scrolled();
    void endWheelPull();
    void cancelWheelTimer();
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;

    Size contentSize_;
    EdgeInsets inset_;
    bool scrollEnabled_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
    Point dragStart_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<RefreshHeader> header_;
    std::uint64_t offsetAnimation_ = 0;
    bool wheelPulling_ = false;
    TimerId wheelTimer_ = 0;
    std::weak_ptr<RunLoop> wheelLoop_;
};

// The pull-to-refresh header: a state line and a last-updated line over the
// top of the content. Pulling it fully into view (kHeight points past the
// top) while dragging arms it; releasing then starts refreshing: the content
// inset grows by kHeight to keep the header in view and, once that has
// settled, the action runs. endRefreshing gives the room back.
class RefreshHeader : public View {
public:
    static constexpr double kHeight = 54;
    static constexpr double kOpenDuration = 0.25;
    static constexpr double kCloseDuration = 0.4;

    enum class State { Idle, Pulling, Refreshing };

    explicit RefreshHeader(std::function<void()> action = {});
    std::string kind() const override { return "RefreshHeader"; }

    std::function<void()> refreshingAction;

    // The second line of the header (the shell sets a fixed text).
    const std::string& lastUpdatedText() const { return lastUpdated_; }
    void setLastUpdatedText(const std::string& text);
    // The header fades in with the pull (alpha = how far it is pulled).
    bool automaticallyChangeAlpha() const { return autoAlpha_; }
    void setAutomaticallyChangeAlpha(bool on);

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    // 0 when hidden, 1 when pulled fully into view (more when further).
    double pullingPercent() const { return percent_; }
    void beginRefreshing();
    void endRefreshing();

    std::shared_ptr<Label> stateLabel() const { return stateLabel_; }
    std::shared_ptr<Label> lastUpdatedLabel() const { return lastUpdatedLabel_; }
    void layoutSubviews() override;

    // Called by the scroll view.
    void attach(ScrollView* scrollView);
    void scrollViewDidScroll(ScrollView& scrollView);
    void scrollViewDidEndDragging(ScrollView& scrollView);

private:
    void setState(State state);
    void updateAlpha();

    ScrollView* scrollView_ = nullptr;
    State state_ = State::Idle;
    std::string lastUpdated_;
    bool autoAlpha_ = false;
    double percent_ = 0;
    double originalInsetTop_ = 0;
    std::shared_ptr<Label> stateLabel_;
    std::shared_ptr<Label> lastUpdatedLabel_;
};

}  // namespace platform::ui
