#pragma once
// Gesture recognisers and the routing of pointer input to them.
//
// The backend reports one pointer: down, moves, up (Window::pointerDown …).
// The window hit-tests the down point; the recognisers of the hit view and
// of its superviews up to the window take part in that touch sequence,
// and a hit control (a Button) tracks the touch itself. Recognisers decide
// from points and times alone: taps are counted here, not by the backend
// (a next tap must come within `TapGestureRecognizer::kMultiTapInterval`).
//
// When a recogniser recognises, every other recogniser of the sequence
// that may not recognise together with it fails (unless either one's
// `shouldRecognizeSimultaneously` answers true); one that requires another
// to fail waits until that one has failed (a single tap waiting for a double
// tap) and fails when that one recognises. A recogniser that recognises with
// `cancelsTouchesInView` cancels the touch for the views: a hit control does
// not fire, and content the backend draws itself (a web page) gets nothing
// more of the press (touchesCancelled()). Tap recognisers of a control's
// superviews leave the control alone.

#include "platform/core/run_loop.h"
#include "platform/ui/geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
const char* gestureStateName(GestureState state);

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // The class name, as the phone platform's introspection would give it;
    // a subclass standing for another kind of recogniser gives its own.
    virtual std::string className() const { return "GestureRecognizer"; }
    // "<ClassName: state = Possible …>" with the recogniser's settings.
    virtual std::string description() const;

    View* view() const { return view_; }
    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Targets: each is called on every state change that the recogniser
    // reports (a discrete one: Ended; a continuous one: Began, Changed,
    // Ended, Cancelled).
    void addTarget(Action action);
    void removeAllTargets() { targets_.clear(); }
    std::size_t targetCount() const { return targets_.size(); }

    // The delegate's question: may this recogniser recognise together with
    // `other`? Absent: no.
    std::function<bool(GestureRecognizer& self, GestureRecognizer& other)> shouldRecognizeSimultaneously;
    // The delegate's question before leaving Possible; absent: yes.
    std::function<bool(GestureRecognizer& self)> shouldBegin;
    // Recognise only once `other` has failed. Held weakly.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);
    bool requiresFailureOf(const GestureRecognizer& other) const;
    bool cancelsTouchesInView = true;

    // Where the touch is (or last was), in `view`'s coordinates (null: the window's).
    Point locationInView(const View* view) const;

    // ---- input (window coordinates; time in run-loop seconds) ----
    virtual void touchBegan(Point p, double time) = 0;
    virtual void touchMoved(Point p, double time) = 0;
    virtual void touchEnded(Point p, double time) = 0;
    virtual void touchCancelled();
    // Back to Possible, forgetting the gesture in progress.
    void reset();
    // True while it waits for more input after the touch ended (a tap
    // counting towards a double tap, or waiting for another's failure).
    virtual bool isWaiting() const { return pendingState_ != GestureState::Possible; }

    // Called by View.
    void setView(View* view);

    // Whether two recognisers may recognise together (either one's delegate says yes).
    static bool canRecognizeTogether(GestureRecognizer& a, GestureRecognizer& b);

protected:
    // Asks to move to Began (continuous) or Ended (discrete) or to the
    // continuous states after Began. Returns false when it failed instead.
    bool transitionTo(GestureState next);
    void fail();
    // Subclasses forget their gesture here.
    virtual void resetGesture() {}
    Point lastLocation_;

private:
    friend class GestureArena;
    void enter(GestureState next);
    void sendActions();
    void dependencyFailed();
    void dependencyRecognized();

    View* view_ = nullptr;
    GestureState state_ = GestureState::Possible;
    GestureState pendingState_ = GestureState::Possible;
    bool enabled_ = true;
    std::vector<Action> targets_;
    std::vector<std::weak_ptr<GestureRecognizer>> failureRequirements_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kMultiTapInterval = 0.35;  // seconds between a tap's up and the next down
    static constexpr double kMaxTapDuration = 0.75;    // a press held longer is no tap
    static constexpr double kAllowableMovement = 10;   // points a finger may move during a tap
    static constexpr double kMultiTapDistance = 45;    // points between the taps of a double tap

    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "TapGestureRecognizer"; }
    std::string description() const override;

    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;

    void touchBegan(Point p, double time) override;
    void touchMoved(Point p, double time) override;
    void touchEnded(Point p, double time) override;
    bool isWaiting() const override;

protected:
    void resetGesture() override;

private:
    void cancelTimer();
    int taps_ = 0;
    Point first_;
    Point down_;
    double downTime_ = 0;
    TimerId timer_ = 0;
    std::weak_ptr<RunLoop> timerLoop_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kAllowableMovement = 10;

    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    std::string className() const override { return "LongPressGestureRecognizer"; }
    std::string description() const override;

    double minimumPressDuration = 0.5;

    void touchBegan(Point p, double time) override;
    void touchMoved(Point p, double time) override;
    void touchEnded(Point p, double time) override;

protected:
    void resetGesture() override;

private:
    void cancelTimer();
    // Begins when the events' own times show the press held long enough:
    // a loop that falls behind may handle the press and its release
    // together, before the timer could fire.
    void beginIfHeld(double time);
    Point down_;
    double downTime_ = 0;
    bool pressing_ = false;
    TimerId timer_ = 0;
    std::weak_ptr<RunLoop> timerLoop_;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 10;  // points before a drag counts as a pan

    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "PanGestureRecognizer"; }

    // Since the touch went down (or since the last setTranslation), in
    // `view`'s coordinates (the same scale as the window's).
    Point translationInView(const View* view = nullptr) const;
    void setTranslation(Point translation, const View* view = nullptr);
    // Points per second, from the last moves.
    Point velocityInView(const View* view = nullptr) const;

    void touchBegan(Point p, double time) override;
    void touchMoved(Point p, double time) override;
    void touchEnded(Point p, double time) override;

protected:
    void resetGesture() override;

private:
    Point start_;
    Point current_;
    Point velocity_;
    Point lastSample_;
    double lastTime_ = 0;
};

// Routes the one pointer to recognisers and controls (see the top of this
// file). Windows feed it; recognisers report to it.
class GestureArena {
public:
    static GestureArena& shared();

    void pointerDown(const std::shared_ptr<View>& root, Point p, double time);
    void pointerMove(Point p, double time);
    void pointerUp(Point p, double time);
    void pointerCancel();
    bool isTracking() const { return tracking_; }
    // True once a recogniser that cancels touches has recognised while the
    // current (or last) touch was down: the rest of it, the release
    // included, is the recognisers' alone. (One that recognises with the
    // release, a tap, leaves the release to the content too.)
    bool touchesCancelled() const { return touchesCancelled_; }
    // The view that the current (or last) touch went down on.
    std::shared_ptr<View> touchedView() const { return touched_.lock(); }

    // Called by recognisers.
    // False when `r` may not recognise now (another holds the gesture).
    bool willRecognize(GestureRecognizer& r);
    void didFail(GestureRecognizer& r);
    void didRecognize(GestureRecognizer& r);
    // Whether the recogniser takes part in the current (or pending) gesture.
    bool engaged(const GestureRecognizer& r) const;

private:
    void settle();
    std::vector<std::shared_ptr<GestureRecognizer>> active_;
    std::weak_ptr<View> touched_;
    std::weak_ptr<View> control_;
    bool controlCancelled_ = false;
    bool touchesCancelled_ = false;
    bool tracking_ = false;
    bool releasing_ = false;
    bool settling_ = false;
};

}  // namespace platform::ui
