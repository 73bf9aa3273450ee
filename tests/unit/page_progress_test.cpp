// The page's progress bar (-99) follows its host's width when the device
// turns, and goes away once a load has ended.

#include "page_fixture.h"

#include "platform/device/device.h"
#include "platform/ui/application.h"
#include "platform/ui/indicators.h"
#include "platform/ui/navigation_controller.h"
#include "ui/ui_helper.h"

using namespace pagetest;
using platform::ui::Rect;

namespace {

class PageProgressTest : public PageTest {
protected:
    // Orientation 1 is restored before the base teardown, so a test that fails midway through a
    // turn does not leave the next test starting turned.
    void TearDown() override {
        platform::ui::Application::shared().setDeviceOrientation(1);
        PageTest::TearDown();
    }
    // Only the host's direct subviews are searched for the tag. The result is null when none
    // matches, or when the tagged view is not a ProgressBar, because of the dynamic_pointer_cast.
    std::shared_ptr<platform::ui::ProgressBar> progressIn(const std::shared_ptr<platform::ui::View>& host) {
        for (const auto& v : host->subviews())
            if (v->tag() == -99) return std::dynamic_pointer_cast<platform::ui::ProgressBar>(v);
        return nullptr;
    }

    // Launches with the bar shown or hidden; every orientation allowed.
    void checkTurning(bool barShown, Rect portrait, Rect landscape) {
        Json conf = config();
        conf["ls"] = 1;
        // Bit 2 follows barShown, and the bit at 1<<32 is set in both branches. For example,
        // barShown gives 0x100000004 and hidden gives 0x100000000.
        conf["b"] = (1ull << 32) | (barShown ? 1ull << 2 : 0);
        launch(conf);
        // With the bar shown, the line is expected on the navigation bar; otherwise it is expected
        // on the navigation controller's own view. The static_pointer_cast only widens the bar's
        // type so progressIn can take it.
        auto host = barShown ? std::static_pointer_cast<platform::ui::View>(nav->navigationBar()) : nav->view();
        // A value below 1 makes the bar appear and keeps it: the last test shows that reaching 1.0
        // fades it out.
        engineOf(root).setProgress(0.4);
        auto bar = progressIn(host);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->frame(), portrait);
        platform::ui::Application::shared().setDeviceOrientation(3);
        advance(1);
        // This guards the premise: if orientation 3 did not make the screen 667 wide, the
        // landscape expectations would fail for an unrelated reason.
        ASSERT_EQ(platform::Device::screenWidth(), 667);
        // No setProgress call comes between the turn and this check, so the frame has to follow
        // the host's width by itself.
        EXPECT_EQ(bar->frame(), landscape) << "without a new progress value";
        platform::ui::Application::shared().setDeviceOrientation(1);
        advance(1);
        // Turning back must shrink the line to 375 again rather than leave it at 667.
        EXPECT_EQ(bar->frame(), portrait);
    }
};

TEST_F(PageProgressTest, OnTheNavigationBarTheLineStretchesWhenTheDeviceTurns) {
    // On the navigation bar the 2-point line sits at y 42 and spans the full width: 375 in
    // portrait, 667 in landscape.
    checkTurning(true, {0, 42, 375, 2}, {0, 42, 667, 2});
}

TEST_F(PageProgressTest, OnTheRootViewTheLineStretchesWhenTheDeviceTurns) {
    // On the root view the same line sits at y 0, with the same widths.
    checkTurning(false, {0, 0, 375, 2}, {0, 0, 667, 2});
}

TEST_F(PageProgressTest, AFullLineFadesAwayAndTheNextLoadShowsItAgain) {
    Json conf = config();
    conf["ls"] = 1;
    conf["b"] = 1ull << 2;
    launch(conf);
    auto& engine = engineOf(root);
    engine.setProgress(0.6);
    auto bar = progressIn(nav->navigationBar());
    ASSERT_TRUE(bar);
    engine.setProgress(1.0);
    EXPECT_DOUBLE_EQ(bar->progress(), 1.0);
    EXPECT_GT(bar->presentationAlpha(), 0.5) << "the line first runs to its end";
    advance(1);
    EXPECT_EQ(bar->presentationAlpha(), 0) << "then it is gone";
    EXPECT_EQ(bar->alpha(), 0);

    engine.setProgress(0.2);
    EXPECT_EQ(bar->alpha(), 1) << "the next load shows it again";
    EXPECT_DOUBLE_EQ(bar->progress(), 0.2);
    EXPECT_DOUBLE_EQ(bar->presentedProgress(), 0.2) << "from the left, not shrinking from full width";
    engine.setProgress(0.9);
    advance(1);
    EXPECT_EQ(bar->presentationAlpha(), 1) << "a load still running keeps it";
}

TEST_F(PageProgressTest, APoppedPageLeavesNoLineOnThePagesBelow) {
    Json conf = config();
    conf["ls"] = 1;
    conf["b"] = 1ull << 2;
    launch(conf);
    UiHelper::startUrl(std::string("http://x.test/page"), std::nullopt, nav);
    advance(1);
    auto page = topPage();
    ASSERT_TRUE(page && page != root);
    engineOf(page).setProgress(1);
    nav->popViewController(true);
    advance(1);
    ASSERT_TRUE(page->isPoped());
    // The popped page empties itself; that load's progress shows nowhere.
    engineOf(page).setProgress(0.05);
    engineOf(page).setProgress(0.3);
    EXPECT_FALSE(progressIn(nav->view())) << "a line at the window's top";
    auto bar = progressIn(nav->navigationBar());
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(bar->progress(), 0) << "the bar's line belongs to the page on screen";
}

}  // namespace
