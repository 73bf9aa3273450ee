/*
 * Scrolls content by moving the view's bounds origin, which serves as the content offset, and lets
 * a pan gesture, the mouse wheel and animations drive it. A drag runs through handlePan, which
 * measures offsets from dragStart_ and rubber-bands at half speed past the edges. It ends in
 * settle, which picks a resting offset by page or by momentum, reports onEndDragging and animates
 * there. The dragging_, wheelPulling_ and decelerating_ flags and the single animation id
 * offsetAnimation_ are shared by these paths, and each new movement stops the running animation
 * first. An attached RefreshHeader hears every offset change through scrolled and the end of each
 * drag, and while refreshing it widens the top inset so it stays in view.
 */
#include "platform/ui/scroll_view.h"

#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

ScrollView::ScrollView() : ScrollView(Rect{}) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    // Scrolling only shifts the bounds origin, so content outside the bounds must be clipped.
    setClipsToBounds(true);
    pan_ = std::make_shared<PanGestureRecognizer>();
    // The recogniser must not keep the view alive: it reaches it through view().
    pan_->addTarget([](GestureRecognizer& r) {
        if (auto* sv = dynamic_cast<ScrollView*>(r.view())) sv->handlePan(static_cast<PanGestureRecognizer&>(r));
    });
    addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() {
    // Cancels the pending wheel timer and offset animation, and detaches the header so that its
    // raw scrollView_ pointer is cleared.
    cancelWheelTimer();
    stopOffsetAnimation();
    if (header_) header_->attach(nullptr);
}

void ScrollView::setContentSize(Size size) {
    // An equal size does nothing, so no change notice goes out.
    if (size == contentSize_) return;
    contentSize_ = size;
    notifyChanged();
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    if (inset == inset_) return;
    inset_ = inset;
    notifyChanged();
}

// The smallest offset lets the insets show: with a top inset of 60, the content can rest at y -60.
Point ScrollView::minContentOffset() const { return {-inset_.left, -inset_.top}; }

// The largest offset puts the content's far edge, plus the right or bottom inset, at the frame's
// edge, and never goes below the minimum. Content 1170 wide in a 390 frame gives 780; content
// narrower than the frame gives the minimum.
Point ScrollView::maxContentOffset() const {
    Point lo = minContentOffset();
    return {std::max(lo.x, contentSize_.width + inset_.right - frame().width),
            std::max(lo.y, contentSize_.height + inset_.bottom - frame().height)};
}

bool ScrollView::scrollsHorizontally() const {
    // Content 390 wide in a 390 frame does not scroll horizontally unless alwaysBounceHorizontal
    // is set.
    return alwaysBounceHorizontal || contentSize_.width + inset_.left + inset_.right > frame().width;
}

bool ScrollView::scrollsVertically() const {
    return alwaysBounceVertical || contentSize_.height + inset_.top + inset_.bottom > frame().height;
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    // Disabling also turns off the pan, so drags stop; scrollWheel checks scrollEnabled_ itself.
    pan_->setEnabled(enabled);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    // A running animation stops first, so the newest offset wins.
    stopOffsetAnimation();
    if (!animated) {
        // An unanimated move reports only through scrolled; onEndScrollingAnimation follows
        // animated moves only.
        if (offset == contentOffset()) return;
        setBoundsOrigin(offset);
        scrolled();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    // The callback fires only when the animation runs to its end; a stopped animation reports
    // nothing.
    animateOffset(offset, kOffsetAnimationDuration, [weak] {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (self && self->onEndScrollingAnimation) self->onEndScrollingAnimation(*self);
    });
}

void ScrollView::animateOffset(Point to, double duration, std::function<void()> done) {
    stopOffsetAnimation();
    Point from = contentOffset();
    std::weak_ptr<View> weak = weak_from_this();
    offsetAnimation_ = animateValue(
        duration, AnimationCurve::EaseOut,
        [weak, from, to](double k) {
            if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) {
                self->setBoundsOrigin(lerp(from, to, k));
                self->scrolled();
            }
        },
        [weak, done = std::move(done)](bool finished) {
            auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            // If the view is gone or the animation was cancelled, done does not run.
            if (!self || !finished) return;
            // The id is cleared before done runs, so done may start a new animation and keep its
            // id.
            self->offsetAnimation_ = 0;
            if (done) done();
        });
}

void ScrollView::stopOffsetAnimation() {
    if (offsetAnimation_ == 0) return;
    auto id = offsetAnimation_;
    // The id is cleared before cancelling, so the field never names an animation that is being
    // cancelled.
    offsetAnimation_ = 0;
    cancelValueAnimation(id);
}

void ScrollView::scrolled() {
    if (header_) header_->scrollViewDidScroll(*this);
    if (onScroll) onScroll(*this);
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    switch (pan.state()) {
        case GestureState::Began: {
            // A wheel pull also set dragging_, so it must be ended here before the finger's drag
            // begins.
            if (wheelPulling_) {
                // A finger takes over from the wheel where it is.
                cancelWheelTimer();
                wheelPulling_ = false;
            }
            stopOffsetAnimation();
            decelerating_ = false;
            dragging_ = true;
            // Every later pan position is measured from this offset.
            dragStart_ = contentOffset();
            if (onWillBeginDragging) onWillBeginDragging(*this);
            // Falls through so the movement already in the Began event is applied at once.
            [[fallthrough]];
        }
        case GestureState::Changed: {
            Point t = pan.translationInView(this);
            Point lo = minContentOffset(), hi = maxContentOffset();
            auto axis = [&](double start, double delta, double min, double max, bool scrolls) {
                // An axis that cannot scroll stays where the drag began.
                if (!scrolls) return start;
                double v = start - delta;
                // Past an edge, only half the extra distance shows when bounces is on: min 0,
                // start 0 and translation 60 give v -60 and an offset of -30. Without bounces the
                // offset stops at the edge.
                if (v < min) return bounces ? min - (min - v) / 2 : min;
                if (v > max) return bounces ? max + (v - max) / 2 : max;
                return v;
            };
            Point offset{axis(dragStart_.x, t.x, lo.x, hi.x, scrollsHorizontally()),
                         axis(dragStart_.y, t.y, lo.y, hi.y, scrollsVertically())};
            if (offset != contentOffset()) {
                setBoundsOrigin(offset);
                scrolled();
            }
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled: {
            dragging_ = false;
            // A cancelled gesture settles without momentum.
            Point v = pan.state() == GestureState::Ended ? pan.velocityInView(this) : Point{};
            // The header hears of the drag's end after dragging_ is cleared, so isDragging is
            // false there.
            if (header_) header_->scrollViewDidEndDragging(*this);
            settle(v);
            break;
        }
        default: break;
    }
}

WheelResult ScrollView::scrollWheel(Point delta, double) {
    // dragging_ without wheelPulling_ means a finger holds the view. Equal flags are the normal
    // cases: neither set, or a wheel pull.
    if (!scrollEnabled_ || dragging_ != wheelPulling_) return WheelResult::Ignored;  // a finger has it
    Point lo = minContentOffset(), hi = maxContentOffset();
    Point o = contentOffset();
    // Ties between the axes count as vertical.
    bool vertical = std::abs(delta.y) >= std::abs(delta.x);
    // A pull begins only for an upward wheel at or above the top when pullsPastTop allows it. Once
    // begun, every wheel event continues it.
    if (wheelPulling_ || (pullsPastTop() && vertical && delta.y < 0 && o.y <= lo.y)) {
        // Past the top the content follows half the wheel, as under a finger.
        if (!wheelPulling_) {
            stopOffsetAnimation();
            decelerating_ = false;
            // Setting dragging_ as well lets the header treat the pull like a finger drag.
            wheelPulling_ = dragging_ = true;
            if (onWillBeginDragging) onWillBeginDragging(*this);
        }
        // The distance past the top changes by half the wheel delta: top 0, offset -20 and delta
        // -10 give 25, so the offset becomes -25. Downward deltas shrink it toward 0.
        double beyond = std::max(0.0, lo.y - o.y - delta.y / 2);
        setBoundsOrigin({o.x, lo.y - beyond});
        scrolled();
        cancelWheelTimer();
        // Back at the top, the pull ends at once. Otherwise a timer, restarted by each event, ends
        // it after kWheelEndDelay without wheel events.
        if (beyond <= 0) {
            endWheelPull();
        } else if (auto loop = RunLoop::mainShared()) {
            std::weak_ptr<View> weak = weak_from_this();
            wheelLoop_ = loop;
            wheelTimer_ = loop->schedule(kWheelEndDelay, [weak] {
                if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) {
                    self->wheelTimer_ = 0;
                    self->endWheelPull();
                }
            });
        }
        return WheelResult::Scrolled;
    }
    // Ordinary wheel scrolling clamps to the bounds; taking the max with lo covers content smaller
    // than the frame.
    Point to{std::clamp(o.x + delta.x, lo.x, std::max(lo.x, hi.x)),
             std::clamp(o.y + delta.y, lo.y, std::max(lo.y, hi.y))};
    if (to == o) return WheelResult::Ignored;
    setContentOffset(to, false);
    return WheelResult::Scrolled;
}

void ScrollView::endWheelPull() {
    cancelWheelTimer();
    if (!wheelPulling_) return;
    wheelPulling_ = dragging_ = false;
    if (header_) header_->scrollViewDidEndDragging(*this);
    // A wheel pull settles without momentum.
    settle({});
}

void ScrollView::cancelWheelTimer() {
    if (wheelTimer_ == 0) return;
    // The timer is cancelled only on the loop it was scheduled on, and only while that loop is
    // still the main one; otherwise it is just forgotten.
    if (auto l = wheelLoop_.lock(); l && l == RunLoop::mainShared()) l->cancel(wheelTimer_);
    wheelTimer_ = 0;
    wheelLoop_.reset();
}

void ScrollView::settle(Point velocity) {
    Point lo = minContentOffset(), hi = maxContentOffset();
    Point cur = contentOffset();
    Point target;
    // Pages are one frame in size, so paging needs a nonzero frame.
    if (pagingEnabled && frame().width > 0 && frame().height > 0) {
        auto page = [](double offset, double size, double v, double start) {
            // Picks the nearest page by default: width 390 and offset 500 give page 1, at 390.
            double p = std::round(offset / size);
            // A flick turns one page from where the drag started.
            double from = std::round(start / size);
            // A flick past kPagingVelocity turns one page from the drag's starting page, even
            // before the halfway point. With start 390, a negative velocity gives page 2 (780) and
            // a positive one gives page 0.
            if (v < -kPagingVelocity) p = from + 1;
            if (v > kPagingVelocity) p = from - 1;
            return p * size;
        };
        target = {scrollsHorizontally() ? page(cur.x, frame().width, velocity.x, dragStart_.x) : cur.x,
                  scrollsVertically() ? page(cur.y, frame().height, velocity.y, dragStart_.y) : cur.y};
    } else {
        // Without paging, the content coasts on by velocity times kCoastTime, in the direction of
        // the fling.
        target = {scrollsHorizontally() ? cur.x - velocity.x * kCoastTime : cur.x,
                  scrollsVertically() ? cur.y - velocity.y * kCoastTime : cur.y};
    }
    // The clamp also brings a rubber-banded offset back inside the bounds.
    target.x = std::clamp(target.x, lo.x, hi.x);
    target.y = std::clamp(target.y, lo.y, hi.y);
    // After the clamp, target.y is at least lo.y. So while refreshing, an offset pulled above the
    // top settles exactly at lo.y, which includes the header's extra inset.
    if (header_ && header_->isRefreshing()) target.y = std::min(target.y, cur.y < lo.y ? lo.y : target.y);
    bool moves = target != cur;
    // onEndDragging always runs and is told whether an animation follows. When none follows,
    // onEndDecelerating never comes.
    if (onEndDragging) onEndDragging(*this, moves);
    if (!moves) return;
    decelerating_ = true;
    std::weak_ptr<View> weak = weak_from_this();
    animateOffset(target, kSettleDuration, [weak] {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self) return;
        // Reached only when the settle animation runs to its end.
        self->decelerating_ = false;
        if (self->onEndDecelerating) self->onEndDecelerating(*self);
    });
}

void ScrollView::setRefreshHeader(std::shared_ptr<RefreshHeader> header) {
    if (header_ == header) return;
    if (header_) {
        header_->attach(nullptr);
        header_->removeFromSuperview();
    }
    header_ = std::move(header);
    if (!header_) return;
    // Vertical bounce is forced on so the header can be pulled down even over short content.
    alwaysBounceVertical = true;
    header_->attach(this);
    // Inserting needs shared ownership; without it, layoutSubviews inserts the header later. Index
    // 0 puts it behind the other subviews.
    if (!weak_from_this().expired()) insertSubview(header_, 0);
    setNeedsLayout();
}

void ScrollView::layoutSubviews() {
    if (!header_) return;
    if (!header_->superview() && !weak_from_this().expired()) insertSubview(header_, 0);
    // The header sits just above the content's top edge and spans the full width.
    header_->setFrame({0, -RefreshHeader::kHeight, frame().width, RefreshHeader::kHeight});
}

// ---- RefreshHeader ----

RefreshHeader::RefreshHeader(std::function<void()> action)
    : View(Rect{0, -kHeight, 0, kHeight}), refreshingAction(std::move(action)) {
    // The labels are created here but added only in layoutSubviews, once the header is
    // shared-owned.
    stateLabel_ = std::make_shared<Label>();
    stateLabel_->setFont(Font::boldSystem(14));
    stateLabel_->setTextAlignment(TextAlignment::Center);
    stateLabel_->setTextColor(Color::gray(0.35));
    lastUpdatedLabel_ = std::make_shared<Label>();
    lastUpdatedLabel_->setFont(Font::boldSystem(14));
    lastUpdatedLabel_->setTextAlignment(TextAlignment::Center);
    lastUpdatedLabel_->setTextColor(Color::gray(0.35));
    // The header takes no touches itself.
    setUserInteractionEnabled(false);
    setState(State::Idle);
}

void RefreshHeader::setLastUpdatedText(const std::string& text) {
    lastUpdated_ = text;
    lastUpdatedLabel_->setText(text);
}

void RefreshHeader::setAutomaticallyChangeAlpha(bool on) {
    autoAlpha_ = on;
    updateAlpha();
}

void RefreshHeader::updateAlpha() {
    // With automatic alpha, the header fades in with the pull fraction, clamped to 0 through 1.
    // While refreshing, or when automatic alpha is off, it is fully opaque.
    if (!autoAlpha_ || state_ == State::Refreshing)
        setAlpha(1);
    else
        setAlpha(std::clamp(percent_, 0.0, 1.0));
}

void RefreshHeader::setState(State state) {
    state_ = state;
    switch (state) {
        case State::Idle: stateLabel_->setText("Pull down to refresh"); break;
        case State::Pulling: stateLabel_->setText("Release to refresh"); break;
        case State::Refreshing: stateLabel_->setText("Loading..."); break;
    }
    updateAlpha();
}

void RefreshHeader::layoutSubviews() {
    if (!stateLabel_->superview() && !weak_from_this().expired()) {
        addSubview(stateLabel_);
        addSubview(lastUpdatedLabel_);
    }
    double w = frame().width;
    stateLabel_->setFrame({0, 8, w, 19});
    lastUpdatedLabel_->setFrame({0, 27, w, 19});
}

void RefreshHeader::attach(ScrollView* scrollView) {
    scrollView_ = scrollView;
    // Records the top inset from before the header changes it, since pull distances are measured
    // from it. Detaching keeps the old value.
    if (scrollView) originalInsetTop_ = scrollView->contentInset().top;
}

void RefreshHeader::scrollViewDidScroll(ScrollView& sv) {
    if (state_ == State::Refreshing) return;
    // happen is the offset where the content rests at its top. percent is the pull beyond it in
    // header heights, so a pull half a header past gives 0.5.
    double happen = -originalInsetTop_;
    double y = sv.contentOffset().y;
    percent_ = y < happen ? (happen - y) / kHeight : 0;
    // The state follows the pull only while dragging, so after release Pulling remains for
    // scrollViewDidEndDragging to act on.
    if (sv.isDragging()) setState(y <= happen - kHeight ? State::Pulling : State::Idle);
    updateAlpha();
}

void RefreshHeader::scrollViewDidEndDragging(ScrollView&) {
    // Releasing after a pull of at least one header height starts the refresh; a shorter pull does
    // nothing.
    if (state_ == State::Pulling) beginRefreshing();
}

void RefreshHeader::beginRefreshing() {
    if (state_ == State::Refreshing) return;
    setState(State::Refreshing);
    percent_ = 1;
    auto fire = [weak = weak_from_this()] {
        auto self = std::static_pointer_cast<RefreshHeader>(weak.lock());
        // The action runs only if the header is still refreshing, so endRefreshing during the
        // opening animation skips it. A copy is called so the action may replace refreshingAction
        // while it runs.
        if (self && self->state_ == State::Refreshing && self->refreshingAction) {
            auto action = self->refreshingAction;
            action();
        }
    };
    ScrollView* sv = scrollView_;
    if (!sv) {
        fire();
        return;
    }
    // Keep the header in view while refreshing, then run the action.
    originalInsetTop_ = sv->contentInset().top;
    EdgeInsets in = sv->contentInset();
    in.top = originalInsetTop_ + kHeight;
    sv->setContentInset(in);
    Point from = sv->contentOffset();
    // The target offset shows the whole header: the top inset plus the header's height.
    Point to{from.x, -in.top};
    std::weak_ptr<View> weakSv = sv->weak_from_this();
    animateValue(
        kOpenDuration, AnimationCurve::EaseOut,
        [weakSv, from, to](double k) {
            auto s = std::static_pointer_cast<ScrollView>(weakSv.lock());
            // A finger on the view takes precedence, and frames are skipped while it drags.
            if (s && !s->isDragging()) s->setBoundsOrigin(lerp(from, to, k));
        },
        [fire](bool) { fire(); });
}

void RefreshHeader::endRefreshing() {
    if (state_ != State::Refreshing) return;
    percent_ = 0;
    setState(State::Idle);
    ScrollView* sv = scrollView_;
    if (!sv) return;
    EdgeInsets in = sv->contentInset();
    in.top = originalInsetTop_;
    sv->setContentInset(in);
    Point from = sv->contentOffset();
    // Moves only when the content sits above its restored top, for example while the header still
    // shows. If the user has scrolled down into the content, the offset stays.
    Point to{from.x, std::max(from.y, -in.top)};
    std::weak_ptr<View> weakSv = sv->weak_from_this();
    animateValue(kCloseDuration, AnimationCurve::EaseOut, [weakSv, from, to](double k) {
        auto s = std::static_pointer_cast<ScrollView>(weakSv.lock());
        if (s && !s->isDragging()) s->setBoundsOrigin(lerp(from, to, k));
    });
}

}  // namespace platform::ui
