// The HUD: showing, minimum show time, fading, removal and geometry.

#include "platform/ui/gesture.h"
#include "platform/ui/hud.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// The window is created but not made key, and the 375 by 640 host is the only view the HUDs are
// added to.
class UiHUD : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<Window>();
        host = std::make_shared<View>(Rect{0, 0, 375, 640});
        window->addSubview(host);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<View> host;
};

// hide(false) is called right after showing, so minShowTime defers the removal until 2 s after the
// show. The box centre is 640 / 2 - 60 = 260 below the host's centre and at x = 375 / 2 = 187.5.
// The completion runs once and never again.
TEST_F(UiHUD, ToastStaysForItsMinimumShowTimeThenLeavesItsView) {
    auto hud = HUD::showHUDAddedTo(host, true);
    hud->setLabelText("saved");
    hud->setMode(HUDMode::Text);
    hud->setUserInteractionEnabled(false);
    hud->setYOffset(host->frame().height / 2 - 60);
    hud->minShowTime = 2;
    int completions = 0;
    hud->completion = [&] { ++completions; };
    hud->hide(false);

    hud->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(hud->boxFrame().center().y - host->bounds().center().y, 260);
    EXPECT_DOUBLE_EQ(hud->boxFrame().center().x, 187.5);
    EXPECT_EQ(hud->activityIndicator()->superview(), nullptr) << "text only";

    advance(1.99);
    EXPECT_EQ(hud->superview(), host);
    EXPECT_TRUE(hud->isShowing());
    advance(0.01);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(completions, 1);
    advance(5);
    EXPECT_EQ(completions, 1);
}

TEST_F(UiHUD, AnimatedHideFadesBeforeRemoval) {
    auto hud = HUD::showHUDAddedTo(host, false);
    advance(1);
    hud->hide(true);
    // The alpha drops to 0 at once, but the view stays attached until kFadeDuration has passed.
    EXPECT_DOUBLE_EQ(hud->alpha(), 0);
    EXPECT_EQ(hud->superview(), host) << "still fading";
    advance(HUD::kFadeDuration);
    EXPECT_EQ(hud->superview(), nullptr);
}

TEST_F(UiHUD, HideAfterDelayAndShowingAgainCancelsAPendingHide) {
    auto hud = HUD::showHUDAddedTo(host, false);
    // The delayed hide removes the HUD between 1.4 s and 1.6 s. Calling show after an animated
    // hide cancels the pending removal and brings the presentation alpha back to 1.
    hud->hide(false, 1.5);
    advance(1.4);
    EXPECT_EQ(hud->superview(), host);
    advance(0.2);
    EXPECT_EQ(hud->superview(), nullptr);

    auto again = HUD::showHUDAddedTo(host, false);
    again->hide(true);
    advance(0.1);
    again->show(false);
    advance(1);
    EXPECT_EQ(again->superview(), host) << "the fade-out was overtaken";
    EXPECT_TRUE(again->isShowing());
    EXPECT_DOUBLE_EQ(again->presentationAlpha(), 1);
}

TEST_F(UiHUD, AllHUDsForViewAreItsDirectChildren) {
    auto child = std::make_shared<View>(Rect{0, 0, 100, 100});
    host->addSubview(child);
    auto a = HUD::showHUDAddedTo(host, false);
    HUD::showHUDAddedTo(child, false);
    auto b = HUD::showHUDAddedTo(host, false);
    // Only direct children are listed, in the order they were added. HUDForView gives the last
    // one, and hideHUDForView removes that one and returns true.
    EXPECT_EQ(HUD::allHUDsForView(host), (std::vector<std::shared_ptr<HUD>>{a, b}));
    EXPECT_EQ(HUD::HUDForView(host), b);
    EXPECT_TRUE(HUD::hideHUDForView(host, false));
    EXPECT_EQ(HUD::allHUDsForView(host), (std::vector<std::shared_ptr<HUD>>{a}));
    EXPECT_TRUE(HUD::allHUDsForView(nullptr).empty());
}

TEST_F(UiHUD, TouchesPassThroughOnlyWhenInteractionIsOff) {
    int taps = 0;
    auto behind = std::make_shared<View>(Rect{0, 0, 375, 640});
    host->addSubview(behind);
    behind->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
    auto hud = HUD::showHUDAddedTo(host, false);
    window->tap({100, 100});
    // A HUD with interaction on swallows taps aimed at views under it. Turning interaction off
    // lets the same tap reach the view behind.
    EXPECT_EQ(taps, 0) << "a busy HUD blocks the views under it";
    hud->setUserInteractionEnabled(false);
    window->tap({100, 100});
    EXPECT_EQ(taps, 1);
}

TEST_F(UiHUD, ModesPutTheirIndicatorInTheBox) {
    auto hud = HUD::showHUDAddedTo(host, false);
    EXPECT_TRUE(hud->activityIndicator()->isAnimating());
    // The default mode puts an animating activity indicator in the box. The horizontal bar mode
    // takes it out and sizes the box to kBarWidth plus kMargin on each side.
    EXPECT_EQ(hud->activityIndicator()->superview(), hud->box());

    hud->setMode(HUDMode::DeterminateHorizontalBar);
    hud->setLabelText("dimg");
    hud->setProgress(0.5);
    hud->layoutIfNeeded();
    EXPECT_EQ(hud->progressBar()->superview(), hud->box());
    EXPECT_EQ(hud->activityIndicator()->superview(), nullptr);
    EXPECT_DOUBLE_EQ(hud->progressBar()->progress(), 0.5);
    EXPECT_DOUBLE_EQ(hud->boxFrame().width, HUD::kBarWidth + 2 * HUD::kMargin);

    auto spinner = std::make_shared<Spinner>(SpinnerStyle::NineCubeGrid, Color::white());
    hud->setCustomView(spinner);
    hud->setMode(HUDMode::CustomView);
    hud->setLabelText("");
    hud->setSquare(true);
    hud->layoutIfNeeded();
    EXPECT_EQ(spinner->superview(), hud->box());
    EXPECT_DOUBLE_EQ(hud->boxFrame().width, hud->boxFrame().height);
    // In square custom-view mode the box is the spinner's default size plus kMargin on each side,
    // in both width and height.
    EXPECT_DOUBLE_EQ(hud->boxFrame().width, Spinner::kDefaultSize + 2 * HUD::kMargin);
}

}  // namespace
