/*
 * Runs block, value and layer animations on the main run loop from one process-wide state.
 * `animate` runs the changes while a capture list sits on the state's stack, so the view setters
 * record each changed property's old presented value through the detail hooks. Each captured
 * property whose model value moved becomes a PropAnimation, shown at progress 0 at once. At most
 * one timer is pending; it presents the running animations, takes out the finished ones and only
 * then runs their completions. Attached layer animations and spinner owners sit in sets that
 * continuousAnimationsRunning reads.
 */
#include "platform/ui/animation.h"

#include "platform/core/run_loop.h"
#include "platform/ui/loop_scope.h"
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace platform::ui {

namespace {

// One tick at 60 Hz is the longest scheduleTick waits; an animation ending 5 ms from now is ticked
// after 5 ms, not 16.7.
constexpr double kTick = 1.0 / 60;
// Timers land on the end time give or take a rounding error.
constexpr double kEpsilon = 1e-6;

enum class Prop { Frame, Alpha };

// One `animate` call: `remaining` counts its property animations still running, and the completion
// runs when it reaches zero, with false once `cancelled` is set.
struct Group {
    std::function<void(bool)> completion;
    int remaining = 0;
    bool cancelled = false;
};

// `raw` is what cancelAnimations, isAnimating and superseding match on, since the weak pointer
// cannot be compared after its view is gone. A superseded animation keeps running, so its group
// still completes at its end, but it no longer presents.
struct PropAnimation {
    std::weak_ptr<View> view;
    const View* raw = nullptr;
    Prop prop = Prop::Frame;
    Rect fromFrame, toFrame;
    double fromAlpha = 0, toAlpha = 0;
    double start = 0, duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::shared_ptr<Group> group;
    bool superseded = false;  // a newer animation of the same property presents it
};

// `id` is how cancelValueAnimation finds it; ids start at 1, so the 0 that animateValue returns
// without a loop names no running animation.
struct ValueAnimation {
    std::uint64_t id = 0;
    double start = 0, duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::function<void(double)> step;
    std::function<void(bool)> completion;
};

// The `from` values are where the animation starts (the presented value, possibly mid-animation);
// the `model` values are the model before the changes, compared with the model after them.
struct Captured {
    std::weak_ptr<View> view;
    View* raw;
    Prop prop;
    Rect fromFrame;
    double fromAlpha;
    Rect modelFrame;
    double modelAlpha;
};

// `captures` is a stack so that a nested `animate` inside another's changes records into its own
// list.
struct State {
    std::vector<PropAnimation> running;
    std::vector<ValueAnimation> values;
    std::uint64_t nextValueId = 1;
    std::vector<std::vector<Captured>*> captures;
    bool tickScheduled = false;
    TimerId tick = 0;
    std::set<const void*> continuous;
    std::set<LayerAnimation*> layers;
    std::weak_ptr<RunLoop> loop;
    bool loopSeen = false;

    // Drops the running animations. Their completions may hold the last
    // reference to views, whose ends reach back into this state (layer
    // animations leaving the set, a view asking whether it animates): the
    // lists are emptied first and the completions let go after.
    void dropAnimations() {
        auto oldRunning = std::move(running);
        auto oldValues = std::move(values);
        running.clear();
        values.clear();
        // Cleared so that the first animation after a loop change schedules a tick on the new
        // loop.
        tickScheduled = false;
    }
};

State& state() {
    // Never destroyed: at exit, views still held by a running animation (a
    // splash fading out) or by other statics end after any destruction
    // order would have taken the lists they leave.
    static State& s = *new State;
    // A new main loop (each test has its own) starts with no animations:
    // timers of the old one will never fire.
    if (detail::mainLoopChanged(s.loop, s.loopSeen)) {
        // Spinner owners of the old loop stop counting, so they keep no redrawing going.
        s.continuous.clear();
        s.dropAnimations();
    }
    return s;
}

// Seconds of the main loop's monotonic clock; on the virtual clock, the time the loop has been
// advanced to.
double now() { return RunLoop::main().monotonicTime(); }

// Called once for each finished or cut animation of the group. With a frame and an alpha
// animation, the first call leaves remaining at 1 and returns; the second reaches 0 and runs
// completion(!cancelled). The completion is moved out and cleared before it runs, so it runs once.
void finishGroup(const std::shared_ptr<Group>& g) {
    if (--g->remaining > 0 || !g->completion) return;
    auto done = std::move(g->completion);
    g->completion = nullptr;
    done(!g->cancelled);
}

// Sets the view's presented value at eased progress t between from and to; does nothing once the
// view is gone.
void present(PropAnimation& a, double t) {
    auto v = a.view.lock();
    if (!v) return;
    double k = applyCurve(a.curve, t);
    if (a.prop == Prop::Frame)
        v->setPresentationFrame(lerp(a.fromFrame, a.toFrame, k));
    else
        v->setPresentationAlpha(lerp(a.fromAlpha, a.toAlpha, k));
}

// Clearing the presented override shows the model value again.
void clearPresentation(PropAnimation& a) {
    auto v = a.view.lock();
    if (!v) return;
    if (a.prop == Prop::Frame)
        v->setPresentationFrame(std::nullopt);
    else
        v->setPresentationAlpha(std::nullopt);
}

void scheduleTick();

// The timer callback. Example: start 2.0, duration 0.5, t 2.25 gives p 0.5, which EaseInOut maps
// to 0.5.
void onTick() {
    auto& st = state();
    st.tickScheduled = false;
    double t = now();
    // Completions may start new animations: take the finished ones out first.
    std::vector<PropAnimation> finished;
    for (auto it = st.running.begin(); it != st.running.end();) {
        // A timer set for the end time may fire a rounding error early; the tolerance ends the
        // animation there instead of needing one more tick.
        if (t >= it->start + it->duration - kEpsilon) {
            // A superseded animation must not clear the value a newer animation of the same
            // property is presenting.
            if (!it->superseded) clearPresentation(*it);
            finished.push_back(std::move(*it));
            it = st.running.erase(it);
        } else {
            if (!it->superseded) {
                // A zero duration counts as complete; the clamp holds progress at 0 while a
                // delayed start lies ahead.
                double p = it->duration > 0 ? (t - it->start) / it->duration : 1;
                present(*it, std::clamp(p, 0.0, 1.0));
            }
            ++it;
        }
    }
    std::vector<ValueAnimation> doneValues;
    for (auto it = st.values.begin(); it != st.values.end();) {
        if (t >= it->start + it->duration - kEpsilon) {
            doneValues.push_back(std::move(*it));
            it = st.values.erase(it);
        } else {
            double p = it->duration > 0 ? (t - it->start) / it->duration : 1;
            auto step = it->step;  // a step may start or stop animations
            auto curve = it->curve;
            ++it;
            if (step) step(applyCurve(curve, std::clamp(p, 0.0, 1.0)));
        }
    }
    // Completions run only once both lists are settled, so an animation they start joins the lists
    // and is ticked by the schedule below. A finished value animation gets step(1) before
    // completion(true).
    for (auto& a : finished) finishGroup(a.group);
    for (auto& v : doneValues) {
        if (v.step) v.step(1);
        if (v.completion) v.completion(true);
    }
    // tickScheduled was cleared at the top, so this schedules again only if something still runs.
    scheduleTick();
}

void scheduleTick() {
    auto& st = state();
    if (st.tickScheduled || (st.running.empty() && st.values.empty())) return;
    double t = now();
    double next = kTick;
    for (auto& a : st.running) next = std::min(next, a.start + a.duration - t);
    for (auto& a : st.values) next = std::min(next, a.start + a.duration - t);
    st.tickScheduled = true;
    st.tick = RunLoop::main().schedule(std::max(0.0, next), onTick);
}

// Posted, the completion runs on a later turn of the loop rather than inside the caller; with no
// loop it runs at once.
void postCompletion(std::function<void(bool)> completion, bool finished) {
    if (!completion) return;
    if (auto loop = RunLoop::mainShared())
        loop->post([c = std::move(completion), finished] { c(finished); });
    else
        completion(finished);
}

}  // namespace

// At t 0.25: Linear 0.25, EaseIn 0.0625, EaseOut 0.4375, EaseInOut 0.15625; every curve maps 0 to
// 0 and 1 to 1. The last return covers a value outside the enum.
double applyCurve(AnimationCurve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
        case AnimationCurve::Linear: return t;
        case AnimationCurve::EaseIn: return t * t;
        case AnimationCurve::EaseOut: return t * (2 - t);
        case AnimationCurve::EaseInOut: return t * t * (3 - 2 * t);
    }
    return t;
}

void animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
    animate(duration, 0, AnimationCurve::EaseInOut, changes, std::move(completion));
}

void animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes,
             std::function<void(bool)> completion) {
    auto& st = state();
    if (!RunLoop::mainShared()) {
        // No loop to animate on: apply at once.
        if (changes) changes();
        if (completion) completion(true);
        return;
    }
    // The list lives in this frame; it is popped on both the normal and the throwing path, so the
    // state never keeps a pointer to it after return.
    std::vector<Captured> captured;
    st.captures.push_back(&captured);
    try {
        if (changes) changes();
    } catch (...) {
        st.captures.pop_back();
        throw;
    }
    st.captures.pop_back();

    // NaN and negative durations and delays become 0.
    if (std::isnan(duration) || duration < 0) duration = 0;
    if (std::isnan(delay) || delay < 0) delay = 0;
    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    // Every animation of one call shares the same start, after the delay.
    double start = now() + delay;
    for (auto& c : captured) {
        auto v = c.view.lock();
        if (!v) continue;
        PropAnimation a;
        a.view = c.view;
        a.raw = c.raw;
        a.prop = c.prop;
        a.start = start;
        a.duration = duration;
        a.curve = curve;
        a.group = group;
        if (c.prop == Prop::Frame) {
            a.fromFrame = c.fromFrame;
            a.toFrame = v->frame();
            // A property set back to its old model value inside the changes (alpha 1 to 0 to 1)
            // does not animate.
            if (c.modelFrame == a.toFrame) continue;
        } else {
            a.fromAlpha = c.fromAlpha;
            a.toAlpha = v->alpha();
            if (c.modelAlpha == a.toAlpha) continue;
        }
        // With no duration and no delay the view simply shows its model value; the property adds
        // nothing to `remaining`.
        if (duration + delay <= 0) continue;
        // The older animation keeps running unseen, so its own group's completion still comes at
        // its end.
        for (auto& other : st.running)
            if (other.raw == a.raw && other.prop == a.prop) other.superseded = true;
        // Shows the start value now, so the view does not jump to the model value before the first
        // tick.
        present(a, 0);
        ++group->remaining;
        st.running.push_back(std::move(a));
    }
    // Nothing to animate: the completion still runs later, never inside this call.
    if (group->remaining == 0) {
        postCompletion(std::move(group->completion), true);
        return;
    }
    scheduleTick();
}

std::uint64_t animateValue(double duration, AnimationCurve curve, std::function<void(double)> step,
                           std::function<void(bool)> completion) {
    auto& st = state();
    if (!RunLoop::mainShared()) {
        if (step) step(1);
        if (completion) completion(true);
        return 0;
    }
    if (std::isnan(duration) || duration < 0) duration = 0;
    ValueAnimation v;
    v.id = st.nextValueId++;
    v.start = now();
    v.duration = duration;
    v.curve = curve;
    v.step = std::move(step);
    v.completion = std::move(completion);
    std::uint64_t id = v.id;
    // The first step, with 0, runs before the id is returned.
    if (v.step) v.step(0);
    st.values.push_back(std::move(v));
    scheduleTick();
    return id;
}

// An unknown or finished id is ignored. The step is not called again, so the value stays where the
// last step left it.
void cancelValueAnimation(std::uint64_t id) {
    auto& st = state();
    auto it = std::find_if(st.values.begin(), st.values.end(), [id](auto& v) { return v.id == id; });
    if (it == st.values.end()) return;
    auto completion = std::move(it->completion);
    st.values.erase(it);
    postCompletion(std::move(completion), false);
}

// Presented values are cleared even when nothing was running. A group with another view's
// animation left stays pending, and because `cancelled` is set, finishGroup later reports false.
void cancelAnimations(View& view) {
    auto& st = state();
    std::vector<PropAnimation> cut;
    for (auto it = st.running.begin(); it != st.running.end();) {
        if (it->raw == &view) {
            cut.push_back(std::move(*it));
            it = st.running.erase(it);
        } else {
            ++it;
        }
    }
    view.setPresentationFrame(std::nullopt);
    view.setPresentationAlpha(std::nullopt);
    for (auto& a : cut) {
        a.group->cancelled = true;
        if (--a.group->remaining == 0 && a.group->completion) {
            postCompletion(std::move(a.group->completion), false);
            a.group->completion = nullptr;
        }
    }
}

// Also true for superseded animations and for ones still in their delay.
bool isAnimating(const View& view) {
    for (auto& a : state().running)
        if (a.raw == &view) return true;
    return false;
}

int runningAnimationCount() { return static_cast<int>(state().running.size()); }

// Without an incoming view only the completion runs. With a finalFrame 320 wide, a push starts the
// incoming view 320 to the right and moves the outgoing one about 107 left; a pop starts the
// incoming one about 107 left, below the outgoing one.
void transition(TransitionKind kind, const std::shared_ptr<View>& from, const std::shared_ptr<View>& to,
                const Rect& finalFrame, double duration, std::function<void()> completion) {
    if (!to) {
        if (completion) completion();
        return;
    }
    Rect fromFrame = from ? from->frame() : Rect{};
    double w = finalFrame.width;
    // Start positions are set outside the animation; the moves inside it.
    switch (kind) {
        case TransitionKind::Push: to->setFrame(finalFrame.offsetBy(w, 0)); break;
        case TransitionKind::Pop:
            to->setFrame(finalFrame.offsetBy(-w / 3, 0));
            if (from && to->superview() && from->superview() == to->superview())
                to->superview()->insertSubviewBelow(to, from);
            break;
        case TransitionKind::CrossFade:
            to->setFrame(finalFrame);
            to->setAlpha(0);
            break;
    }
    // Capturing by reference is sound: animate runs the changes before it returns.
    animate(
        duration,
        [&] {
            switch (kind) {
                case TransitionKind::Push:
                    to->setFrame(finalFrame);
                    if (from) from->setFrame(fromFrame.offsetBy(-w / 3, 0));
                    break;
                case TransitionKind::Pop:
                    to->setFrame(finalFrame);
                    if (from) from->setFrame(fromFrame.offsetBy(w, 0));
                    break;
                case TransitionKind::CrossFade: to->setAlpha(1); break;
            }
        },
        [from, fromFrame, kind, completion = std::move(completion)](bool) {
            // The outgoing view goes back to where it was, for when it returns.
            if (from && kind != TransitionKind::CrossFade) from->setFrame(fromFrame);
            if (completion) completion();
        });
}

// ---- layer animations ----

std::shared_ptr<LayerAnimation> LayerAnimation::opacity(double from, double to, double duration) {
    auto a = std::make_shared<LayerAnimation>();
    a->keyPath = "opacity";
    a->fromValue = from;
    a->toValue = to;
    a->duration = duration;
    return a;
}

// Example: duration 1, no autoreverse, repeatCount 2: total 2, and from elapsed 2 on the phase is
// 2 − floor(2 − kEpsilon)·1 = 1, so the end value stays; without kEpsilon the phase would be 0 and
// the start value would show. Past 1 in an autoreversing cycle k folds back: phase 1.5 gives k
// 0.5.
double LayerAnimation::valueAt(double t) const {
    double elapsed = std::max(0.0, t - begin_);
    // A zero duration presents the end value at once.
    if (duration <= 0) return toValue;
    double cycle = autoreverses ? 2 * duration : duration;
    double total = cycle * repeatCount;
    double phase;
    if (elapsed >= total)
        phase = std::isfinite(total) ? total - std::floor(total / cycle - kEpsilon) * cycle : 0;
    else
        phase = std::fmod(elapsed, cycle);
    double k = phase / duration;
    if (k > 1) k = 2 - k;
    return lerp(fromValue, toValue, applyCurve(curve, k));
}

// Never true for an infinite repeat count.
bool LayerAnimation::isFinishedAt(double t) const {
    double cycle = autoreverses ? 2 * duration : duration;
    double total = cycle * repeatCount;
    return std::isfinite(total) && t - begin_ >= total - kEpsilon;
}

// The end timer holds a weak pointer, so it keeps no released animation alive, and does nothing
// once detached or stopped. While the animation is removed from each key still holding it,
// stopped_ is set, so any stop reached during the removal returns early; it is then cleared so
// stop(true) reports a finished run.
void LayerAnimation::attach(View* view) {
    view_ = view;
    stopped_ = false;
    begin_ = RunLoop::mainShared() ? now() : 0;
    state().layers.insert(this);
    double cycle = autoreverses ? 2 * duration : duration;
    double total = cycle * repeatCount;
    if (!std::isfinite(total) || !RunLoop::mainShared()) return;
    std::weak_ptr<LayerAnimation> weak = weak_from_this();
    RunLoop::main().schedule(std::max(0.0, total), [weak] {
        auto self = weak.lock();
        if (!self || !self->view_ || self->stopped_) return;
        View* v = self->view_;
        if (self->removedOnCompletion) {
            // Remove under whatever key it is still held, quietly: it finished.
            self->stopped_ = true;
            for (auto& key : v->animationKeys())
                if (v->animationForKey(key) == self) v->removeAnimation(key);
        }
        self->stopped_ = false;
        self->stop(true);
    });
}

// Runs onStop at most once; the copy lets the callback reassign or clear onStop while it runs.
void LayerAnimation::stop(bool finished) {
    if (stopped_) return;
    stopped_ = true;
    if (onStop) {
        auto callback = onStop;
        callback(finished);
    }
}

// Without notify the animation is only marked stopped, so neither the end timer nor a later stop
// reports anything.
void LayerAnimation::detach(bool notify) {
    view_ = nullptr;
    state().layers.erase(this);
    if (notify)
        stop(false);
    else
        stopped_ = true;
}

// Any spinner owner counts; otherwise any attached layer animation not yet finished, so an
// infinite one keeps redrawing as long as it is attached.
bool continuousAnimationsRunning() {
    auto& st = state();
    if (!st.continuous.empty()) return true;
    if (st.layers.empty() || !RunLoop::mainShared()) return false;
    double t = now();
    for (auto* l : st.layers)
        if (!l->isFinishedAt(t)) return true;
    return false;
}

void addContinuousAnimation(const void* owner) { state().continuous.insert(owner); }
void removeContinuousAnimation(const void* owner) { state().continuous.erase(owner); }

namespace detail {

// True only while some `animate` call is running its changes.
bool animationCapturing() { return !state().captures.empty(); }

// Only the first change of a property within one `animate` keeps its old values. A view with no
// owning shared_ptr has an expired weak pointer and is not animated.
static void capture(View& view, Prop prop, const Rect& frame, double alpha, const Rect& modelFrame, double modelAlpha) {
    auto& list = *state().captures.back();
    for (auto& c : list)
        if (c.raw == &view && c.prop == prop) return;  // the first old value counts
    auto weak = view.weak_from_this();
    if (weak.expired()) return;
    list.push_back({weak, &view, prop, frame, alpha, modelFrame, modelAlpha});
}

void captureFrame(View& view, const Rect& presented, const Rect& model) {
    capture(view, Prop::Frame, presented, 0, model, 0);
}
void captureAlpha(View& view, double presented, double model) { capture(view, Prop::Alpha, {}, presented, {}, model); }

}  // namespace detail

}  // namespace platform::ui
