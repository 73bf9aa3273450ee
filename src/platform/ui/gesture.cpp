/*
 * Implements the recogniser state machine, the tap, long-press and pan recognisers, and the arena
 * that feeds them one pointer. Windows call the arena's pointerDown, pointerMove, pointerUp and
 * pointerCancel; the arena collects the recognisers from the hit view up through its superviews
 * and passes each point on to those still Possible or in progress. A recogniser that wants to move
 * on calls transitionTo, which checks shouldBegin, its failure requirements and the arena's
 * willRecognize; success reaches didRecognize, which fails rivals and cancels a hit control, and
 * fail reaches didFail, which lets dependents replay their pending state. After each touch, settle
 * drops recognisers that are finished or no longer waiting. Timers run on the main run loop and
 * hold only weak references.
 */
#include "platform/ui/loop_scope.h"
#include "platform/ui/gesture.h"

#include "platform/ui/control.h"
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace platform::ui {

namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool terminal(GestureState s) {
    return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}

bool inProgress(GestureState s) { return s == GestureState::Began || s == GestureState::Changed; }

// A TimerId of 0 means no timer. The timer is cancelled only when the loop it was scheduled on is
// still alive and is still the main loop, but the id and loop are cleared in every case.
void cancelOn(std::weak_ptr<RunLoop>& loop, TimerId& id) {
    if (id == 0) return;
    if (auto l = loop.lock(); l && l == RunLoop::mainShared()) l->cancel(id);
    id = 0;
    loop.reset();
}

}  // namespace

const char* gestureStateName(GestureState state) {
    switch (state) {
        case GestureState::Possible: return "Possible";
        case GestureState::Began: return "Began";
        case GestureState::Changed: return "Changed";
        case GestureState::Ended: return "Ended";
        case GestureState::Cancelled: return "Cancelled";
        case GestureState::Failed: return "Failed";
    }
    // Reached only for a value outside the enumerators.
    return "Possible";
}

// ---- GestureRecognizer ----

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) targets_.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

std::string GestureRecognizer::description() const {
    std::ostringstream out;
    out << "<" << className() << ": state = " << gestureStateName(state_);
    if (!enabled_) out << "; enabled = NO";
    out << ">";
    return out.str();
}

// Disabling reports Cancelled to the targets of a gesture in progress, or fails a Possible one so
// that the arena and any dependents hear of it. Re-enabling changes nothing else.
void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) {
        if (inProgress(state_))
            enter(GestureState::Cancelled);
        else if (state_ == GestureState::Possible)
            fail();
    }
}

void GestureRecognizer::addTarget(Action action) {
    if (action) targets_.push_back(std::move(action));
}

// Null, the recogniser itself and a duplicate are ignored. A requirement whose recogniser has
// expired never matches in requiresFailureOf.
void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this || requiresFailureOf(*other)) return;
    failureRequirements_.push_back(other);
}

bool GestureRecognizer::requiresFailureOf(const GestureRecognizer& other) const {
    for (auto& w : failureRequirements_)
        if (w.lock().get() == &other) return true;
    return false;
}

Point GestureRecognizer::locationInView(const View* view) const {
    return view ? view->convertFromWindow(lastLocation_) : lastLocation_;
}

// Ended, Cancelled and Failed states are left as they are.
void GestureRecognizer::touchCancelled() {
    if (inProgress(state_))
        enter(GestureState::Cancelled);
    else if (state_ == GestureState::Possible)
        fail();
}

// Sends no actions, and it resets the pending state, so a deferred recognition is dropped.
void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    pendingState_ = GestureState::Possible;
    resetGesture();
}

// view_ is cleared before the cancellation, so targets reached with Cancelled see view() as null.
void GestureRecognizer::setView(View* view) {
    if (view_ && view != view_) {
        // Whatever was in progress on the old view ends; its targets must
        // not reach a view that may be going away.
        view_ = nullptr;
        touchCancelled();
        reset();
    }
    view_ = view;
}

bool GestureRecognizer::canRecognizeTogether(GestureRecognizer& a, GestureRecognizer& b) {
    if (a.shouldRecognizeSimultaneously && a.shouldRecognizeSimultaneously(a, b)) return true;
    if (b.shouldRecognizeSimultaneously && b.shouldRecognizeSimultaneously(b, a)) return true;
    return false;
}

// Once out of Possible, only an in-progress gesture moves on, and the result is true while it is
// still in progress or already at `next`. From Possible, one required recogniser that is Possible
// and engaged defers the step: `next` is stored in pendingState_ and true is returned without any
// action. For example, with a single tap requiring a double tap to fail, the first release stores
// Ended; when the double tap's 0.35 s timer fails it, dependencyFailed replays Ended. A required
// recogniser that has already recognised fails this one. One that is not engaged or has failed is
// skipped.
bool GestureRecognizer::transitionTo(GestureState next) {
    if (!enabled_) return false;
    if (state_ != GestureState::Possible) {
        // Began -> Changed/Ended/Cancelled of a recognised gesture.
        if (inProgress(state_)) enter(next);
        return inProgress(state_) || state_ == next;
    }
    if (shouldBegin && !shouldBegin(*this)) {
        fail();
        return false;
    }
    auto& arena = GestureArena::shared();
    for (auto& w : failureRequirements_) {
        auto other = w.lock();
        if (!other) continue;
        if (other->state_ == GestureState::Possible && arena.engaged(*other)) {
            // Wait for the other's verdict.
            pendingState_ = next;
            return true;
        }
        if (other->state_ == GestureState::Began || other->state_ == GestureState::Changed ||
            other->state_ == GestureState::Ended) {
            fail();
            return false;
        }
    }
    if (!arena.willRecognize(*this)) {
        fail();
        return false;
    }
    enter(next);
    arena.didRecognize(*this);
    return true;
}

// Clears any pending state and sends actions for every state except Failed and Possible.
void GestureRecognizer::enter(GestureState next) {
    state_ = next;
    pendingState_ = GestureState::Possible;
    if (next != GestureState::Failed && next != GestureState::Possible) sendActions();
}

// Iterates over a copy so that an action that adds or clears targets does not disturb the loop.
// shared_from_this requires the recogniser to be owned by a shared_ptr.
void GestureRecognizer::sendActions() {
    auto self = shared_from_this();  // an action may drop the last other owner
    auto targets = targets_;
    for (auto& t : targets) t(*this);
}

// Acts only from Possible. The weak lock keeps the recogniser alive through the arena call if it
// is owned, and gives null otherwise. The state stays Failed until reset; resetGesture here only
// stops timers and clears counts.
void GestureRecognizer::fail() {
    if (state_ != GestureState::Possible) return;
    auto self = weak_from_this().lock();
    state_ = GestureState::Failed;
    pendingState_ = GestureState::Possible;
    resetGesture();
    GestureArena::shared().didFail(*this);
}

// Only a recogniser that deferred a step acts. It replays that step through transitionTo, which
// checks the other requirements and the arena again.
void GestureRecognizer::dependencyFailed() {
    if (state_ != GestureState::Possible || pendingState_ == GestureState::Possible) return;
    GestureState next = pendingState_;
    pendingState_ = GestureState::Possible;
    transitionTo(next);
}

void GestureRecognizer::dependencyRecognized() {
    if (state_ == GestureState::Possible) fail();
}

// ---- TapGestureRecognizer ----

std::string TapGestureRecognizer::description() const {
    std::ostringstream out;
    out << "<" << className() << ": state = " << gestureStateName(state())
        << "; numberOfTapsRequired = " << numberOfTapsRequired
        << "; numberOfTouchesRequired = " << numberOfTouchesRequired << ">";
    return out.str();
}

void TapGestureRecognizer::cancelTimer() { cancelOn(timerLoop_, timer_); }

void TapGestureRecognizer::resetGesture() {
    cancelTimer();
    taps_ = 0;
}

// A tap that has counted some taps but not yet enough also counts as waiting, which keeps settle
// from failing it between taps.
bool TapGestureRecognizer::isWaiting() const {
    return GestureRecognizer::isWaiting() || (state() == GestureState::Possible && taps_ > 0);
}

// Touches are ignored while a recognition is deferred. A press that starts more than
// kMultiTapDistance from the first tap of the series fails it, and a timer fails a press held
// longer than kMaxTapDuration.
void TapGestureRecognizer::touchBegan(Point p, double time) {
    if (state() != GestureState::Possible || GestureRecognizer::isWaiting()) return;
    if (numberOfTouchesRequired != 1) {
        fail();  // one pointer only
        return;
    }
    cancelTimer();
    if (taps_ == 0) {
        first_ = p;
    } else if (distance(p, first_) > kMultiTapDistance) {
        fail();
        return;
    }
    down_ = p;
    downTime_ = time;
    lastLocation_ = p;
    // A press held too long is no tap.
    if (auto loop = RunLoop::mainShared()) {
        std::weak_ptr<GestureRecognizer> weak = weak_from_this();
        timerLoop_ = loop;
        timer_ = loop->schedule(kMaxTapDuration, [weak] {
            if (auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock())) {
                self->timer_ = 0;
                self->fail();
            }
        });
    }
}

void TapGestureRecognizer::touchMoved(Point p, double) {
    if (state() != GestureState::Possible || GestureRecognizer::isWaiting()) return;
    if (distance(p, down_) > kAllowableMovement) fail();
}

// The duration is also checked from the event times, so a slow loop cannot let a long press pass
// as a tap. With numberOfTapsRequired 2, the first release leaves taps_ at 1 and starts a 0.35 s
// timer that the next press cancels in touchBegan.
void TapGestureRecognizer::touchEnded(Point p, double time) {
    if (state() != GestureState::Possible || GestureRecognizer::isWaiting()) return;
    cancelTimer();
    if (time - downTime_ > kMaxTapDuration || distance(p, down_) > kAllowableMovement) {
        fail();
        return;
    }
    lastLocation_ = p;
    if (++taps_ >= numberOfTapsRequired) {
        transitionTo(GestureState::Ended);
        return;
    }
    // Wait for the next tap.
    if (auto loop = RunLoop::mainShared()) {
        std::weak_ptr<GestureRecognizer> weak = weak_from_this();
        timerLoop_ = loop;
        timer_ = loop->schedule(kMultiTapInterval, [weak] {
            if (auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock())) {
                self->timer_ = 0;
                self->fail();
            }
        });
    } else {
        // Without a main loop there is no way to time the gap to the next tap, so the gesture
        // fails.
        fail();
    }
}

// ---- LongPressGestureRecognizer ----

LongPressGestureRecognizer::~LongPressGestureRecognizer() { cancelTimer(); }

std::string LongPressGestureRecognizer::description() const {
    std::ostringstream out;
    out << "<" << className() << ": state = " << gestureStateName(state())
        << "; minimumPressDuration = " << minimumPressDuration << ">";
    return out.str();
}

void LongPressGestureRecognizer::cancelTimer() { cancelOn(timerLoop_, timer_); }

void LongPressGestureRecognizer::resetGesture() {
    cancelTimer();
    pressing_ = false;
}

// Needs the press still down, the state still Possible and at least minimumPressDuration elapsed
// between the press time and `time`.
void LongPressGestureRecognizer::beginIfHeld(double time) {
    if (!pressing_ || state() != GestureState::Possible || time - downTime_ < minimumPressDuration) return;
    cancelTimer();
    transitionTo(GestureState::Began);
}

void LongPressGestureRecognizer::touchBegan(Point p, double time) {
    if (state() != GestureState::Possible) return;
    down_ = p;
    downTime_ = time;
    lastLocation_ = p;
    pressing_ = true;
    cancelTimer();
    auto loop = RunLoop::mainShared();
    if (!loop) return;
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timerLoop_ = loop;
    // A negative duration is clamped to 0, so the timer fires on the next turn of the loop.
    timer_ = loop->schedule(std::max(0.0, minimumPressDuration), [weak] {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (!self) return;
        self->timer_ = 0;
        if (self->pressing_ && self->state() == GestureState::Possible) self->transitionTo(GestureState::Began);
    });
}

// lastLocation_ follows the pointer even after a failure. Before Began, a move beyond
// kAllowableMovement fails the press, and a move within it may begin the press late from the event
// times.
void LongPressGestureRecognizer::touchMoved(Point p, double time) {
    lastLocation_ = p;
    if (state() == GestureState::Possible) {
        if (distance(p, down_) > kAllowableMovement)
            fail();
        else
            beginIfHeld(time);
    } else if (inProgress(state())) {
        transitionTo(GestureState::Changed);
    }
}

// A release processed late can begin the press and then end it in this same call. A press released
// before it began fails.
void LongPressGestureRecognizer::touchEnded(Point p, double time) {
    lastLocation_ = p;
    beginIfHeld(time);
    pressing_ = false;
    cancelTimer();
    if (inProgress(state()))
        transitionTo(GestureState::Ended);
    else if (state() == GestureState::Possible)
        fail();
}

// ---- PanGestureRecognizer ----

Point PanGestureRecognizer::translationInView(const View*) const {
    // Views have no scale or rotation: a distance is the same in any of them.
    return {current_.x - start_.x, current_.y - start_.y};
}

// Moves the start point so that the current translation equals the given one. For example, with
// current_ at (50,20), setting (0,0) puts start_ at (50,20).
void PanGestureRecognizer::setTranslation(Point translation, const View*) {
    start_ = {current_.x - translation.x, current_.y - translation.y};
}

Point PanGestureRecognizer::velocityInView(const View*) const { return velocity_; }

void PanGestureRecognizer::resetGesture() { velocity_ = {}; }

void PanGestureRecognizer::touchBegan(Point p, double time) {
    if (state() != GestureState::Possible) return;
    start_ = current_ = lastSample_ = lastLocation_ = p;
    lastTime_ = time;
    velocity_ = {};
}

// The velocity covers only the step from the last sample; a step with no time elapsed keeps the
// old velocity. For example, a press at (0,0) at t=0 and a move to (6,8) at 0.05 s give a distance
// of 10, which reaches kHysteresis, so the pan begins with a velocity of (120,160).
void PanGestureRecognizer::touchMoved(Point p, double time) {
    if (terminal(state())) return;
    double dt = time - lastTime_;
    if (dt > 0) velocity_ = {(p.x - lastSample_.x) / dt, (p.y - lastSample_.y) / dt};
    lastSample_ = p;
    lastTime_ = time;
    current_ = lastLocation_ = p;
    if (state() == GestureState::Possible) {
        if (distance(p, start_) >= kHysteresis) transitionTo(GestureState::Began);
    } else {
        transitionTo(GestureState::Changed);
    }
}

// A pan that never began fails on release.
void PanGestureRecognizer::touchEnded(Point p, double time) {
    if (terminal(state())) return;
    // A finger that rested before lifting throws nothing.
    if (time - lastTime_ > 0.1) velocity_ = {};
    current_ = lastLocation_ = p;
    if (inProgress(state()))
        transitionTo(GestureState::Ended);
    else
        fail();
}

// ---- GestureArena ----

GestureArena& GestureArena::shared() {
    static GestureArena arena;
    return arena;
}

bool GestureArena::engaged(const GestureRecognizer& r) const {
    for (auto& a : active_)
        if (a.get() == &r) return true;
    return false;
}

// A negative time means now. A touch that is still tracked is cancelled first. The hit test runs
// in the root's coordinates.
void GestureArena::pointerDown(const std::shared_ptr<View>& root, Point p, double time) {
    if (time < 0) time = detail::mainLoopNow();
    if (tracking_) pointerCancel();
    tracking_ = true;
    controlCancelled_ = false;
    touchesCancelled_ = false;
    control_.reset();
    std::shared_ptr<View> hit = root ? root->hitTest(root->convertFromWindow(p)) : nullptr;
    touched_ = hit;

    auto control = std::dynamic_pointer_cast<Control>(hit);
    std::vector<std::shared_ptr<GestureRecognizer>> chain;
    for (auto v = hit; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizersForTouch(*hit)) {
            if (!r->isEnabled()) continue;
            // A control's own tap wins over its superviews' tap recognisers.
            if (control && v != hit && std::dynamic_pointer_cast<TapGestureRecognizer>(r)) continue;
            chain.push_back(r);
        }
    }
    // Recognisers still waiting from the last touch fail unless this touch reaches them too.
    auto previous = active_;
    for (auto& r : previous) {
        if (std::find(chain.begin(), chain.end(), r) == chain.end()) {
            r->fail();
            r->reset();
            active_.erase(std::remove(active_.begin(), active_.end(), r), active_.end());
        }
    }
    // Newcomers that are left in a finished state are reset, and they join after the recognisers
    // that are already waiting.
    for (auto& r : chain) {
        if (std::find(active_.begin(), active_.end(), r) != active_.end()) continue;
        if (r->state() != GestureState::Possible) r->reset();
        active_.push_back(r);
    }
    for (auto& r : chain)
        if (r->state() == GestureState::Possible) r->touchBegan(p, time);
    // The control gets touchDown unless a recogniser recognised with cancelsTouchesInView during
    // the touchBegan calls above.
    if (control && !controlCancelled_) {
        control_ = control;
        control->touchDown(control->convertFromWindow(p));
    }
}

void GestureArena::pointerMove(Point p, double time) {
    if (!tracking_) return;
    if (time < 0) time = detail::mainLoopNow();
    // The list is copied because recognising or failing can change active_ during the loop.
    auto list = active_;
    for (auto& r : list)
        if (r->state() == GestureState::Possible || inProgress(r->state())) r->touchMoved(p, time);
    if (auto c = std::dynamic_pointer_cast<Control>(control_.lock()); c && !controlCancelled_)
        c->touchDragged(c->convertFromWindow(p));
}

void GestureArena::pointerUp(Point p, double time) {
    if (!tracking_) return;
    if (time < 0) time = detail::mainLoopNow();
    auto list = active_;
    // releasing_ stops a recogniser that recognises on release, such as a tap, from marking the
    // touch cancelled for content. tracking_ is cleared before the control's touchUp so that
    // settle can run.
    releasing_ = true;
    for (auto& r : list)
        if (r->state() == GestureState::Possible || inProgress(r->state())) r->touchEnded(p, time);
    releasing_ = false;
    tracking_ = false;
    if (auto c = std::dynamic_pointer_cast<Control>(control_.lock()); c && !controlCancelled_)
        c->touchUp(c->convertFromWindow(p));
    control_.reset();
    settle();
}

void GestureArena::pointerCancel() {
    if (!tracking_) return;
    auto list = active_;
    for (auto& r : list) r->touchCancelled();
    tracking_ = false;
    // The control is told to cancel even if a recogniser already cancelled it.
    if (auto c = std::dynamic_pointer_cast<Control>(control_.lock())) c->touchCancel();
    control_.reset();
    settle();
}

// A recogniser outside the arena may always recognise. An engaged one is refused while any other
// engaged recogniser is in progress and neither delegate allows the two together.
bool GestureArena::willRecognize(GestureRecognizer& r) {
    if (!engaged(r)) return true;
    for (auto& o : active_) {
        if (o.get() == &r) continue;
        if (inProgress(o->state()) && !GestureRecognizer::canRecognizeTogether(r, *o)) return false;
    }
    return true;
}

// Dependents of `r` fail through dependencyRecognized, and any other Possible recogniser that may
// not share the gesture fails. Both reach didFail and settle, which does nothing while tracking_
// is set.
void GestureArena::didRecognize(GestureRecognizer& r) {
    if (!engaged(r)) return;
    auto list = active_;
    for (auto& o : list) {
        if (o.get() == &r) continue;
        if (o->requiresFailureOf(r)) {
            o->dependencyRecognized();
        } else if (o->state() == GestureState::Possible && !GestureRecognizer::canRecognizeTogether(r, *o)) {
            o->fail();
        }
    }
    if (r.cancelsTouchesInView && tracking_ && !releasing_) touchesCancelled_ = true;
    if (r.cancelsTouchesInView && !controlCancelled_) {
        controlCancelled_ = true;
        if (auto c = std::dynamic_pointer_cast<Control>(control_.lock())) c->touchCancel();
    }
    settle();
}

void GestureArena::didFail(GestureRecognizer& r) {
    if (!engaged(r)) return;
    auto list = active_;
    for (auto& o : list)
        if (o.get() != &r && o->requiresFailureOf(r)) o->dependencyFailed();
    settle();
}

// Returns at once while a touch is down or when entered again through fail and didFail. Each pass
// fails the Possible recognisers that are not waiting, which may let a dependent recognise, and
// removes and resets every finished one. Passes repeat until one changes nothing.
void GestureArena::settle() {
    if (tracking_ || settling_) return;
    settling_ = true;
    // Between touches only recognisers that wait for more input stay. A
    // failure can let a dependent recognise, so go round until nothing moves.
    for (bool changed = true; changed;) {
        changed = false;
        auto list = active_;
        for (auto& r : list) {
            if (r->state() == GestureState::Possible) {
                if (r->isWaiting()) continue;
                r->fail();  // never recognised; its dependents may go now
                changed = true;
            }
            if (terminal(r->state())) {
                active_.erase(std::remove(active_.begin(), active_.end(), r), active_.end());
                r->reset();
                changed = true;
            }
        }
    }
    settling_ = false;
}

}  // namespace platform::ui
