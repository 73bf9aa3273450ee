// Pointer input routed through the window to recognisers and buttons.

#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Sends pointer events through a window to a 200 x 200 view at (50, 100) and checks how tap,
// long-press and pan recognisers and buttons decide. Each event carries its own timestamp from the
// virtual clock. press() puts a down, an advance of the clock and an up together, so anything that
// fires on time alone, such as a long press beginning, can happen during the hold. The tests cover
// recognisers waiting on others to fail, limits on movement and duration, events handled late,
// translation resets, a button losing its touch to a recogniser, and conflicts settled by
// shouldRecognizeSimultaneously.
class UiGesture : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<Window>();
        target = std::make_shared<View>(Rect{50, 100, 200, 200});
        window->addSubview(target);
    }

    // A press at `p` held for `hold` seconds of virtual time.
    void press(Point p, double hold = 0.05) {
        window->pointerDown(p, now());
        advance(hold);
        window->pointerUp(p, now());
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> target;
};

TEST_F(UiGesture, SingleTapWaitsForTheDoubleTapToFail) {
    std::vector<std::string> seen;
    auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { seen.push_back("single"); });
    auto dbl = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { seen.push_back("double"); });
    dbl->numberOfTapsRequired = 2;
    // The single tap waits for the double to fail, so it cannot fire while a second tap may still
    // come.
    single->requireGestureRecognizerToFail(dbl);
    target->addGestureRecognizer(single);
    target->addGestureRecognizer(dbl);

    // A double tap: only the double.
    press({100, 150});
    advance(0.1);
    // The second press is 2 points away and 0.1 s after the first, close enough in space and time
    // to count as the second tap.
    press({102, 152});
    advance(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"double"}));

    // A lone tap: the single, once the double has given up.
    seen.clear();
    press({100, 150});
    EXPECT_TRUE(seen.empty()) << "the single waits while a second tap may come";
    // Just past kMultiTapInterval the double gives up, and only then does the waiting single fire.
    advance(TapGestureRecognizer::kMultiTapInterval + 0.01);
    EXPECT_EQ(seen, (std::vector<std::string>{"single"}));

    // Two taps too far apart in time: two singles.
    seen.clear();
    press({100, 150});
    // A 0.6 s gap is longer than the multi-tap interval, so each press ends as a single of its
    // own.
    advance(0.6);
    press({100, 150});
    advance(0.6);
    EXPECT_EQ(seen, (std::vector<std::string>{"single", "single"}));
}

TEST_F(UiGesture, TapFailsWhenTheFingerWandersOrStaysTooLong) {
    int taps = 0;
    target->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
    window->pointerDown({100, 150}, now());
    // A 30-point move during the press fails the first tap. The next press fails by being held
    // past kMaxTapDuration.
    window->pointerMove({130, 150}, now());
    window->pointerUp({130, 150}, now());
    press({100, 150}, TapGestureRecognizer::kMaxTapDuration + 0.1);
    EXPECT_EQ(taps, 0);
    // Only a short press that stays still counts as a tap.
    press({100, 150});
    EXPECT_EQ(taps, 1);
}

TEST_F(UiGesture, LongPressBeginsAfterItsMinimumDurationOnce) {
    std::vector<GestureState> states;
    auto lp = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) { states.push_back(r.state()); });
    lp->minimumPressDuration = 1.0;
    target->addGestureRecognizer(lp);

    press({100, 150}, 0.9);
    EXPECT_TRUE(states.empty()) << "0.9 s is not a long press";

    window->pointerDown({100, 150}, now());
    advance(0.99);
    EXPECT_TRUE(states.empty());
    // The hold passes 1.0 s with no further event, so the clock alone makes the long press begin.
    advance(0.02);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began}));
    // The location is in the target's coordinates: window point (100, 150) minus the target's
    // origin (50, 100) gives (50, 50).
    EXPECT_EQ(lp->locationInView(target.get()), (Point{50, 50}));
    window->pointerUp({100, 150}, now());
    // Lifting the pointer adds Ended after Began.
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));
}

// A pointer that wanders before the press is long enough is no long press;
// a small tremble within the allowed movement still is one.
TEST_F(UiGesture, LongPressFailsWhenThePointerMovesTooFarBeforeItBegins) {
    struct Case {
        const char* name;
        Point moveTo;
        bool begins;
    } cases[] = {
        {"still", {100, 150}, true},
        {"within the allowed movement", {100 + LongPressGestureRecognizer::kAllowableMovement - 1, 150}, true},
        {"past it", {100, 150 + LongPressGestureRecognizer::kAllowableMovement + 5}, false},
        {"far away", {220, 280}, false},
    };
    // Each case moves once halfway through the minimum duration and then holds a full further
    // duration. A press that survives the move has therefore begun before the release.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int began = 0;
        auto lp = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) {
            if (r.state() == GestureState::Began) ++began;
        });
        target->addGestureRecognizer(lp);
        window->pointerDown({100, 150}, now());
        advance(lp->minimumPressDuration / 2);
        window->pointerMove(c.moveTo, now());
        advance(lp->minimumPressDuration);
        window->pointerUp(c.moveTo, now());
        EXPECT_EQ(began, c.begins ? 1 : 0);
        // Removing each case's recogniser keeps them from piling up on the shared target.
        target->removeGestureRecognizer(lp);
    }
}

// A loop that falls behind may handle a press and its release together,
// before the timer could fire: the events' own times decide.
TEST_F(UiGesture, LongPressGoesByTheEventsTimesWhenTheLoopHandlesThemLate) {
    struct Case {
        const char* name;
        double heldFor;
        bool moveFirst;  // the pointer reports itself still before the release
        std::vector<GestureState> states;
    } cases[] = {
        {"released after the duration", 1.2, false, {GestureState::Began, GestureState::Ended}},
        {"still after the duration, then released", 1.2, true, {GestureState::Began, GestureState::Ended}},
        {"released before it", 0.5, false, {}},
        {"still before it, then released", 0.5, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GestureState> states;
        auto lp =
            std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) { states.push_back(r.state()); });
        lp->minimumPressDuration = 1.0;
        target->addGestureRecognizer(lp);
        // All three events reach the recogniser within one turn of the loop.
        const double down = now();
        window->pointerDown({100, 150}, down);
        // The optional move carries the release's time, so a recogniser that goes by event times
        // sees the whole hold even though the clock has not moved.
        if (c.moveFirst) window->pointerMove({101, 150}, down + c.heldFor);
        window->pointerUp({101, 150}, down + c.heldFor);
        // No clock time has passed, so the result must come from the event times alone.
        EXPECT_EQ(states, c.states);
        advance(2);
        EXPECT_EQ(states, c.states) << "the timer adds nothing afterwards";
        target->removeGestureRecognizer(lp);
    }
}

TEST_F(UiGesture, PanReportsTranslationAndCanBeReset) {
    std::vector<Point> translations;
    std::vector<GestureState> states;
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->addTarget([&](GestureRecognizer& r) {
        // Targets receive the base recogniser, so the cast is needed to reach the pan's
        // translation and velocity.
        auto& p = static_cast<PanGestureRecognizer&>(r);
        states.push_back(p.state());
        translations.push_back(p.translationInView(nullptr));
        // Resetting after each Began or Changed report makes the next translation measure from the
        // last reported point.
        if (p.state() == GestureState::Began || p.state() == GestureState::Changed) p.setTranslation({0, 0});
    });
    target->addGestureRecognizer(pan);

    window->pointerDown({100, 150}, now());
    // A 4-point move stays under the pan's starting threshold, so nothing begins.
    window->pointerMove({104, 150}, now() + 0.01);  // within the hysteresis
    EXPECT_TRUE(states.empty());
    window->pointerMove({120, 160}, now() + 0.02);
    window->pointerMove({130, 165}, now() + 0.03);
    window->pointerUp({130, 165}, now() + 0.2);

    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Changed, GestureState::Ended}));
    ASSERT_EQ(translations.size(), 3u);
    // Began reports (120, 160) - (100, 150) = (20, 10). Changed measures from the reset: (130,
    // 165) - (120, 160) = (10, 5). Ended comes after a further reset with no movement, so it
    // reports (0, 0).
    EXPECT_EQ(translations[0], (Point{20, 10}));
    EXPECT_EQ(translations[1], (Point{10, 5})) << "measured from the reset";
    EXPECT_EQ(translations[2], (Point{0, 0}));
    // The last move is at +0.03 s and the lift at +0.2 s at the same point.
    EXPECT_EQ(pan->velocityInView(nullptr), (Point{0, 0})) << "it rested before lifting";
}

TEST_F(UiGesture, ButtonFiresOnReleaseInsideAndNotWhenAGestureTakesTheTouch) {
    auto button = std::make_shared<Button>(Rect{10, 10, 80, 40});
    // The button at (10, 10) inside the target at (50, 100) covers window points (60, 110) to
    // (140, 150), so (70, 120) is on it.
    target->addSubview(button);
    int fired = 0, superTaps = 0;
    button->setAction([&](Button&) { ++fired; });
    // A tap recogniser on the button's superview leaves the button alone.
    target->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++superTaps; }));

    window->pointerDown({70, 120}, now());
    EXPECT_TRUE(button->isHighlighted());
    window->pointerUp({70, 120}, now());
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(fired, 1);
    // The touch ended on the button, so the superview's tap recogniser did not fire.
    EXPECT_EQ(superTaps, 0);

    // Released far away: no action.
    window->pointerDown({70, 120}, now());
    window->pointerMove({300, 600}, now());
    // Dragging off the button clears the highlight, and releasing out there does not fire the
    // action.
    EXPECT_FALSE(button->isHighlighted());
    window->pointerUp({300, 600}, now());
    EXPECT_EQ(fired, 1);

    // A long press on the superview that recognises cancels the button's touch.
    auto lp = std::make_shared<LongPressGestureRecognizer>();
    target->addGestureRecognizer(lp);
    window->pointerDown({70, 120}, now());
    // Holding past the long press's default minimum lets the superview's recogniser take the
    // touch, so the release on the button does not fire it.
    advance(lp->minimumPressDuration + 0.1);
    window->pointerUp({70, 120}, now());
    EXPECT_EQ(fired, 1);
}

TEST_F(UiGesture, ConflictingRecognisersNeedTheDelegatesLeaveToRunTogether) {
    auto inner = std::make_shared<View>(Rect{0, 0, 100, 100});
    target->addSubview(inner);
    int innerBegan = 0, outerBegan = 0;
    auto innerLp = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began) ++innerBegan;
    });
    innerLp->minimumPressDuration = 0.5;
    auto outerLp = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began) ++outerBegan;
    });
    outerLp->minimumPressDuration = 1.0;
    inner->addGestureRecognizer(innerLp);
    target->addGestureRecognizer(outerLp);

    // (60, 110) lies in the inner view, which is the target's top-left 100 x 100 corner. The inner
    // 0.5 s long press reaches its time before the outer 1.0 s one.
    press({60, 110}, 1.2);
    EXPECT_EQ(innerBegan, 1);
    EXPECT_EQ(outerBegan, 0) << "the earlier one holds the gesture";

    // Once the outer recogniser may run alongside the inner one, both begin during the same 1.2 s
    // hold.
    outerLp->shouldRecognizeSimultaneously = [](GestureRecognizer&, GestureRecognizer&) { return true; };
    press({60, 110}, 1.2);
    EXPECT_EQ(innerBegan, 2);
    EXPECT_EQ(outerBegan, 1);
}

TEST_F(UiGesture, RequiringAnotherToFailMakesALongPressWait) {
    // Another long press made to wait for ours: a long hold is ours alone;
    // a shorter one lets the other through once ours has failed.
    std::vector<std::string> seen;
    auto mine = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began) seen.push_back("mine");
    });
    mine->minimumPressDuration = 1.0;
    auto other = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began) seen.push_back("other");
    });
    other->minimumPressDuration = 0.5;
    other->requireGestureRecognizerToFail(mine);
    target->addGestureRecognizer(mine);
    target->addGestureRecognizer(other);

    // Held 1.2 s, mine begins at 1.0 s. The other is made to wait for mine to fail, so it never
    // begins, even though its 0.5 s has passed.
    press({100, 150}, 1.2);
    EXPECT_EQ(seen, (std::vector<std::string>{"mine"}));
    seen.clear();
    // Held 0.7 s, mine fails short of its 1.0 s, which frees the other, whose 0.5 s has already
    // passed.
    press({100, 150}, 0.7);
    EXPECT_EQ(seen, (std::vector<std::string>{"other"})) << "the other goes once mine has failed";
}

TEST_F(UiGesture, DescriptionNamesTheTapCount) {
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->numberOfTapsRequired = 2;
    // Only the class name and the tap count are required to appear in the description.
    EXPECT_NE(tap->description().find("numberOfTapsRequired = 2"), std::string::npos);
    EXPECT_NE(tap->description().find("TapGestureRecognizer"), std::string::npos);
}

}  // namespace
