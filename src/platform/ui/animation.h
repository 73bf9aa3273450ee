#pragma once
// Time-based animations on the main run loop.
//
// `animate` works like the phone platform's block animations: the changes
// run at once, so the model (frame(), alpha()) holds the final values right
// away, while the presented values (presentationFrame(), presentationAlpha())
// move from the old values to the new ones over the duration, ticked at
// about 60 Hz on RunLoop::main(). On the virtual clock, advancing the run
// loop by the duration ends the animation and runs the completion once.
//
// Layer animations (LayerAnimation) are keyed, repeatable animations of a
// view's presented opacity (a pulse); the renderer redraws while
// `continuousAnimationsRunning()` is true.

#include "platform/ui/geometry.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace platform::ui {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// Maps linear progress 0..1 through the curve.
double applyCurve(AnimationCurve curve, double t);

// Animates every change of alpha, frame or center made by `changes` on any
// view. `completion(finished)` runs once, on the main queue, when all of
// them are done (at once, on the next turn of the loop, when nothing
// changed or the duration is 0). `finished` is false when the animations
// were cut short by `cancelAnimations`.
void animate(double duration, const std::function<void()>& changes, std::function<void(bool finished)> completion = {});
void animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes,
             std::function<void(bool finished)> completion = {});

// Ends the running animations of a view (presented values jump to the
// model's); their completions run with finished = false.
void cancelAnimations(View& view);
// True while any animation of the view is running.
bool isAnimating(const View& view);
// Number of running block animations of any view.
int runningAnimationCount();

// A value animation for properties outside the view model's own (a content
// offset, a progress): `step(k)` gets the eased progress k from 0 to 1 on
// every tick and 1 at the end; then `completion(true)`. Returns an id.
std::uint64_t animateValue(double duration, AnimationCurve curve, std::function<void(double k)> step,
                           std::function<void(bool finished)> completion = {});
// Stops it where it is; its completion runs with false (on the main queue).
void cancelValueAnimation(std::uint64_t id);

// Transitions between two views that share a superview, as the navigation
// controller's push and pop show them: the incoming view slides in from
// the right over the outgoing one (push), or the outgoing one slides out to
// the right uncovering the incoming one (pop). Both end at `finalFrame`
// (the incoming) and their own frames; the completion runs once at the end.
enum class TransitionKind { Push, Pop, CrossFade };
void transition(TransitionKind kind, const std::shared_ptr<View>& from, const std::shared_ptr<View>& to,
                const Rect& finalFrame, double duration, std::function<void()> completion);

// A keyed animation of a layer property, added with View::addAnimation.
// Only "opacity" is presented (it replaces the view's alpha while it runs);
// other key paths are kept for the renderer to read.
class LayerAnimation : public std::enable_shared_from_this<LayerAnimation> {
public:
    std::string keyPath = "opacity";
    double fromValue = 1;
    double toValue = 0;
    double duration = 0.25;
    bool autoreverses = false;
    // A whole or fractional number of cycles; infinity: for ever.
    double repeatCount = 1;
    // When false the final value stays presented after the end.
    bool removedOnCompletion = true;
    AnimationCurve curve = AnimationCurve::Linear;
    // The delegate's callback: finished is true when the animation ran to its
    // end, false when it was removed before (also when its view left the
    // window). Runs once.
    std::function<void(bool finished)> onStop;

    static std::shared_ptr<LayerAnimation> opacity(double from, double to, double duration);

    // The presented value at monotonic time `now` (seconds of the run loop).
    double valueAt(double now) const;
    bool isFinishedAt(double now) const;
    double beginTime() const { return begin_; }
    View* view() const { return view_; }

    // Called by View. `notify`: report an unfinished stop to onStop.
    void attach(View* view);
    void detach(bool notify = true);

private:
    void stop(bool finished);
    View* view_ = nullptr;
    double begin_ = 0;
    bool stopped_ = false;
};

// True while a layer animation or an animating spinner needs the screen
// redrawn every frame.
bool continuousAnimationsRunning();
// Spinners and activity indicators count themselves in and out.
void addContinuousAnimation(const void* owner);
void removeContinuousAnimation(const void* owner);

namespace detail {
// Hooks for the view setters: while `animate` runs its changes, the old
// presented value of each changed property is recorded.
bool animationCapturing();
// `presented`: where the animation starts; `model`: the value before the
// change (when the changes end on it again, nothing animates).
void captureFrame(View& view, const Rect& presented, const Rect& model);
void captureAlpha(View& view, double presented, double model);
}  // namespace detail

}  // namespace platform::ui
