// Animations on the virtual clock.

#include "platform/ui/animation.h"
#include "platform/ui/view.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

using namespace platform::ui;

namespace {

// Runs animations on the fixture's virtual clock and checks both sides of a view: the model
// accessors (alpha, frame) take new values as soon as animate() runs its block, while the
// presentation accessors move toward them as advance() steps time. drain() runs pending work so
// completions queued for the next turn can fire. Completion callbacks are counted to show they
// fire once, and their flag separates an animation that ran to its end from one that was cancelled
// or removed. The tests cover interpolation, empty animations, cancellation, takeover of a running
// property, delay, repeating layer animations and live animations at process exit.
class UiAnimation : public uitest::UiTest {};

TEST_F(UiAnimation, ModelTakesTheNewValuesAtOnceAndTheScreenFollowsOverTheDuration) {
    auto v = std::make_shared<View>(Rect{0, 0, 100, 100});
    int completions = 0;
    bool finishedFlag = false;
    animate(
        0.3, 0, AnimationCurve::Linear,
        [&] {
            v->setAlpha(0);
            v->setCenter({150, 50});
        },
        [&](bool finished) {
            ++completions;
            finishedFlag = finished;
        });

    EXPECT_DOUBLE_EQ(v->alpha(), 0);
    // setCenter({150, 50}) on a 100 x 100 view puts its origin at x = 100, so the model frame is
    // already (100, 0, 100, 100) before any time passes.
    EXPECT_EQ(v->frame(), (Rect{100, 0, 100, 100}));
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 1);
    EXPECT_EQ(v->presentationFrame(), (Rect{0, 0, 100, 100}));
    EXPECT_TRUE(isAnimating(*v));

    advance(0.15);
    // Half of 0.3 s on a linear curve: alpha goes from 1 toward 0 and reaches about 0.5, and x
    // goes from 0 toward 100 and reaches about 50. Tolerances are used instead of exact values.
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 0.06);
    EXPECT_NEAR(v->presentationFrame().x, 50, 6);
    EXPECT_EQ(completions, 0);

    advance(0.15);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0);
    EXPECT_EQ(v->presentationFrame(), (Rect{100, 0, 100, 100}));
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finishedFlag);
    EXPECT_FALSE(isAnimating(*v));

    // More time after the end must not fire the completion a second time.
    advance(1);
    EXPECT_EQ(completions, 1);
}

TEST_F(UiAnimation, NothingToAnimateCompletesOnTheNextTurn) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    int completions = 0;
    // The block sets alpha to the value the new view already has, so nothing changes. The
    // completion still comes, but not during the animate() call itself.
    animate(
        0.5, [&] { v->setAlpha(1); }, [&](bool) { ++completions; });
    EXPECT_EQ(completions, 0);
    drain();
    EXPECT_EQ(completions, 1);
    // An animation that changes nothing leaves no timer on the loop.
    EXPECT_EQ(env.loop().timerCount(), 0u) << "no ticking for nothing";
}

TEST_F(UiAnimation, CancellingJumpsToTheModelAndReportsUnfinished) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::vector<bool> results;
    animate(
        1, [&] { v->setAlpha(0.2); }, [&](bool f) { results.push_back(f); });
    advance(0.5);
    // Cancelling halfway puts the presentation straight onto the model value 0.2 instead of
    // leaving it partway along.
    cancelAnimations(*v);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.2);
    // Once pending work has run, the cancelled animation has reported exactly once, with false.
    drain();
    EXPECT_EQ(results, std::vector<bool>{false});
    // Time after a cancel must not bring a later report with true.
    advance(1);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(UiAnimation, ANewAnimationOfTheSamePropertyTakesOverFromWhereItIs) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    int first = 0, second = 0;
    animate(
        1, 0, AnimationCurve::Linear, [&] { v->setAlpha(0); }, [&](bool) { ++first; });
    advance(0.5);
    // Starts while the first fade shows 0.5 and heads for 1 over a full second, taking the shown
    // value as its starting point.
    animate(
        1, 0, AnimationCurve::Linear, [&] { v->setAlpha(1); }, [&](bool) { ++second; });
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 0.02) << "starts from the shown value";
    advance(0.5);
    EXPECT_EQ(first, 1) << "the first still ends at its own time";
    // One second in, the first animation has ended at its own time. The second is halfway: 0.5 +
    // (1 - 0.5) * 0.5 = 0.75, so the first ending did not pull the value back toward 0.
    EXPECT_NEAR(v->presentationAlpha(), 0.75, 0.03);
    advance(0.5);
    EXPECT_EQ(second, 1);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 1);
}

TEST_F(UiAnimation, DelayHoldsTheOldValue) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    bool done = false;
    // A 0.2 s fade after a 0.5 s delay. At 0.4 s the delay still holds alpha at 1; by 0.7 s the
    // fade has run its whole 0.2 s.
    animate(
        0.2, 0.5, AnimationCurve::EaseInOut, [&] { v->setAlpha(0); }, [&](bool) { done = true; });
    advance(0.4);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 1);
    advance(0.3);
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0);
}

TEST_F(UiAnimation, RepeatingPulseReversesForEver) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto pulse = LayerAnimation::opacity(1.0, 0.3, 1.1);
    pulse->autoreverses = true;
    // A repeat count at the float maximum keeps the pulse going for the whole test.
    // removedOnCompletion false keeps it on the view.
    pulse->repeatCount = std::numeric_limits<float>::max();
    pulse->removedOnCompletion = false;
    v->addAnimation("start", pulse);

    EXPECT_NEAR(v->presentationAlpha(), 1.0, 1e-9);
    advance(1.1);
    EXPECT_NEAR(v->presentationAlpha(), 0.3, 1e-6);
    advance(1.1);
    EXPECT_NEAR(v->presentationAlpha(), 1.0, 1e-6);
    // After two legs the pulse is back at 1 and going down again. Half a leg later it is halfway:
    // 1 - (1 - 0.3) / 2 = 0.65.
    advance(0.55);
    EXPECT_NEAR(v->presentationAlpha(), 0.65, 1e-6);
    EXPECT_TRUE(continuousAnimationsRunning());
    v->removeAllAnimations();
    // With the pulse gone the model alpha shows again, and it was never changed from 1.
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 1);
    EXPECT_FALSE(continuousAnimationsRunning());
}

TEST_F(UiAnimation, LayerAnimationReportsItsEndOrItsRemoval) {
    auto window = std::make_shared<Window>();
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    window->addSubview(v);
    std::vector<bool> stops;
    auto ring = std::make_shared<LayerAnimation>();
    ring->keyPath = "strokeEnd";
    ring->fromValue = 0;
    ring->toValue = 1;
    ring->duration = 5;
    ring->onStop = [&](bool finished) { stops.push_back(finished); };
    v->addAnimation("ring", ring);
    advance(2.5);
    // Halfway through 5 s from 0 to 1, the strokeEnd key path reads 0.5.
    EXPECT_NEAR(v->presentationValue("strokeEnd", 1), 0.5, 1e-9);
    advance(2.5);
    EXPECT_EQ(stops, std::vector<bool>{true});
    EXPECT_EQ(v->animationForKey("ring"), nullptr) << "removed when done";

    // Leaving the window stops an animation unfinished.
    stops.clear();
    // A copy of the finished animation carries the same key path, values, duration and onStop, so
    // it runs again from 0 under the same key.
    auto again = std::make_shared<LayerAnimation>(*ring);
    v->addAnimation("ring", again);
    advance(1);
    // Taking the view off its window stops its layer animation right away, and the animation
    // reports false before any more time passes.
    v->removeFromSuperview();
    EXPECT_EQ(stops, std::vector<bool>{false});
    advance(10);
    EXPECT_EQ(stops.size(), 1u);
}

}  // namespace

// At exit a fade still running lets go of its completion, and with it of
// views whose layer animations detach themselves from the animation state:
// that state must still be whole then (a splash fading out when the
// application quits).
TEST_F(UiAnimation, AnimationsStillRunningAtExitEndCleanly) {
    // EXPECT_EXIT runs the block in a child process, and the empty pattern accepts any output. The
    // locals are reset so the completion closures hold the last references to holder and spinner,
    // while the infinite ring and both 5 s animations are still running when std::exit tears down
    // the process. The test passes only if that exit finishes with code 0.
    EXPECT_EXIT(
        {
            auto holder = std::make_shared<View>(Rect{0, 0, 10, 10});
            holder->addAnimation("pulse", LayerAnimation::opacity(1, 0.3, 0.5));
            auto spinner = std::make_shared<View>(Rect{0, 0, 10, 10});
            auto ring = std::make_shared<LayerAnimation>();
            ring->keyPath = "strokeEnd";
            ring->repeatCount = std::numeric_limits<double>::infinity();
            spinner->addAnimation("ring", ring);
            auto fading = std::make_shared<View>(Rect{0, 0, 10, 10});
            animate(
                5, [&] { fading->setAlpha(0); }, [holder](bool) { holder->removeFromSuperview(); });
            animateValue(5, AnimationCurve::Linear, {}, [spinner](bool) { spinner->removeFromSuperview(); });
            holder.reset();
            spinner.reset();
            ring.reset();
            advance(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
