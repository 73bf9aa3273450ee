// The root page's layout of web view, tab bar and tool bar, the pushed
// page's layout, and the load indicators: the progress bar (-99) and the
// spinner (-98), and the end of pull-to-refresh.

#include "page_fixture.h"

#include "platform/device/device.h"
#include "platform/ui/hud.h"
#include "platform/ui/indicators.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "ui/ui_helper.h"

using namespace pagetest;
using platform::ui::Rect;

namespace {

class PageLayoutTest : public PageTest {
protected:
    // One rotation test turns the shared application's orientation, so it is put back to 1 before
    // the base teardown runs.
    void TearDown() override {
        platform::ui::Application::shared().setDeviceOrientation(1);
        PageTest::TearDown();
    }
    // Launches with this configuration, the view declaring `bottomInset`
    // points at its bottom edge covered (a phone without a home button).
    void launchWithInset(const Json& configuration, double bottomInset) {
        serveConfig(configuration);
        startRoot();
        // Set after startRoot has made the view and before finishLaunch lays out the bars, which
        // read the safe area when they are placed.
        root->view()->setAdditionalSafeAreaInsets({0, 0, bottomInset, 0});
        ASSERT_TRUE(finishLaunch());
        ASSERT_TRUE(root->viewsInited());
        window->layoutIfNeeded();
    }
    // Searches direct subviews only and returns the first with the tag; -99 marks the progress bar
    // and -98 the spinner.
    std::shared_ptr<platform::ui::View> sub(const std::shared_ptr<platform::ui::View>& view, int tag) {
        for (const auto& v : view->subviews())
            if (v->tag() == tag) return v;
        return nullptr;
    }
};

// tab and tb are configuration strings, loaded as a request when tab starts with http and as HTML
// otherwise; tabOnTop sets bit 63, toolBarSwitch becomes "c", and a nullopt frame means that view
// must not exist.
struct LayoutCase {
    const char* name;
    std::string version;
    std::optional<std::string> tab;
    int tabh;
    bool tabOnTop;
    std::optional<std::string> tb;
    bool toolBarSwitch;
    std::optional<Rect> tabFrame;
    Rect webFrame;
    std::optional<Rect> tbFrame;
};

// The window is 375 x 667; the bar is hidden, so the page's top sits under
// the 20-point status bar; the bottom inset is 34 points.
const LayoutCase kLayouts[] = {
    {"neither", "11.0", std::nullopt, 0, false, std::nullopt, false, std::nullopt, {0, 20, 375, 647}, std::nullopt},
    {"tool bar takes the inset",
     "11.0",
     std::nullopt,
     0,
     false,
     "<a href='x'>t</a>",
     true,
     std::nullopt,
     {0, 20, 375, 577},
     Rect{0, 597, 375, 70}},
    {"bottom tab of height 0 is 49 plus the inset",
     "11.0",
     "http://tab.test/",
     0,
     false,
     std::nullopt,
     false,
     Rect{0, 584, 375, 83},
     {0, 20, 375, 564},
     std::nullopt},
    {"bottom tab above the tool bar",
     "11.0",
     "http://tab.test/",
     50,
     false,
     "<p>tb</p>",
     true,
     Rect{0, 547, 375, 50},
     {0, 20, 375, 527},
     Rect{0, 597, 375, 70}},
    {"top tab",
     "11.0",
     "http://tab.test/",
     60,
     true,
     std::nullopt,
     false,
     Rect{0, 20, 375, 60},
     {0, 80, 375, 587},
     std::nullopt},
    {"top tab and tool bar",
     "11.0",
     "<p>tabs</p>",
     -3,
     true,
     "<p>tb</p>",
     true,
     Rect{0, 20, 375, 49},
     {0, 69, 375, 528},
     Rect{0, 597, 375, 70}},
    {"before 11 no inset",
     "10.3",
     "http://tab.test/",
     0,
     false,
     "<p>tb</p>",
     true,
     Rect{0, 582, 375, 49},
     {0, 20, 375, 562},
     Rect{0, 631, 375, 36}},
    {"iOS 8: 20 points under a shown status bar without the bar",
     "8.4",
     std::nullopt,
     0,
     false,
     std::nullopt,
     false,
     std::nullopt,
     {0, 20, 375, 647},
     std::nullopt},
    {"tool bar switch without content",
     "11.0",
     std::nullopt,
     0,
     false,
     "",
     true,
     std::nullopt,
     {0, 20, 375, 647},
     std::nullopt},
    {"tool bar content without switch",
     "11.0",
     std::nullopt,
     0,
     false,
     "<p>tb</p>",
     false,
     std::nullopt,
     {0, 20, 375, 647},
     std::nullopt},
};

TEST_F(PageLayoutTest, TabBarAndToolBarCases) {
    for (const auto& k : kLayouts) {
        SCOPED_TRACE(k.name);
        // From 11.0 the 34-point inset is added to the lowest bar: a tool bar of 36 + 34 = 70 sits
        // at 667 − 70 = 597, and a lone bottom tab of 49 + 34 = 83 sits at 584; under 10.3 the tab
        // is 49 at 582 and the tool bar 36 at 631, with no inset.
        platform::Device::setSystemVersion(k.version);
        Json c = config();
        if (k.tab) c["tab"] = *k.tab;
        // A tabh of 0 or −3 both give the default 49 points; 50 and 60 are used as given.
        c["tabh"] = k.tabh;
        if (k.tb) c["tb"] = *k.tb;
        c["c"] = k.toolBarSwitch ? 1 : 0;
        // With bit 63 the tab sits under the status bar, so a 60-point tab ends at 80 and the web
        // view runs from there to 667, a height of 587.
        if (k.tabOnTop) c["b"] = 1ull << 63;
        Net::setVQ(nullptr);
        launchWithInset(c, 34);

        EXPECT_EQ(root->webView()->frame(), k.webFrame);
        ASSERT_EQ(root->tabView() != nullptr, k.tabFrame.has_value());
        if (k.tabFrame) {
            EXPECT_EQ(root->tabView()->frame(), *k.tabFrame);
            EXPECT_EQ(root->tabView()->superview(), root->view());
            auto load = testsupport::TestWeb::engineOf(*root->tabView()).lastLoad();
            ASSERT_TRUE(load);
            // rfind at position 0 is a prefix test that tells a URL tab from an HTML one.
            if (k.tab->rfind("http", 0) == 0)
                EXPECT_EQ(load->request.url, *k.tab);
            else
                EXPECT_EQ(load->html, *k.tab);
        }
        ASSERT_EQ(root->toolBarView() != nullptr, k.tbFrame.has_value());
        if (k.tbFrame) {
            EXPECT_EQ(root->toolBarView()->frame(), *k.tbFrame);
            auto load = testsupport::TestWeb::engineOf(*root->toolBarView()).lastLoad();
            ASSERT_TRUE(load);
            EXPECT_EQ(load->html, *k.tb);
        }
        window.reset();
        nav.reset();
        root.reset();
    }
}

TEST_F(PageLayoutTest, TheWebViewStartsBelowAShownNavigationBar) {
    Json c = config();
    // The shown bar is opaque, so the page's view starts at 20 + 44 = 64 with height 603, which is
    // the web view's 554 plus the bottom tab's 49.
    c["b"] = 1ull << 2;  // the bar shows
    c["tab"] = "http://tab.test/";
    launchWithInset(c, 0);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // The opaque bar takes 64 points off the page's view.
    EXPECT_EQ(root->view()->frame(), Rect(0, 64, 375, 603));
    EXPECT_EQ(root->webView()->frame(), Rect(0, 0, 375, 554));
    EXPECT_EQ(root->tabView()->frame(), Rect(0, 554, 375, 49));
}

TEST_F(PageLayoutTest, APushedPageHasNoBarsAndFillsItsViewToTheBottom) {
    Json c = config();
    c["tab"] = "http://tab.test/";
    c["tb"] = "<p>tb</p>";
    c["c"] = 1;
    launchWithInset(c, 34);
    // startUrl pushes a new page onto nav; advance(1) lets the push finish.
    UiHelper::startUrl(std::string("http://x.test/page"), std::nullopt, nav);
    advance(1);
    auto page = topPage();
    ASSERT_TRUE(page && page != root);
    window->layoutIfNeeded();
    EXPECT_FALSE(page->tabView());
    EXPECT_FALSE(page->toolBarView());
    // The pushed page ignores tab, tb and c and fills from the status bar's 20 points down to 667.
    EXPECT_EQ(page->webView()->frame(), Rect(0, 20, 375, 647));
}

TEST_F(PageLayoutTest, TheProgressBarSitsAtTheBottomOfAShownBarAndNeverShowsLessThanATenth) {
    Json c = config();
    // ls 1 chooses the progress bar; 42 + 2 = 44 puts it on the bar's bottom edge, and 0.05 is
    // raised to 0.1.
    c["ls"] = 1;
    c["b"] = 1ull << 2;
    launch(c);
    auto& engine = engineOf(root);
    auto bar = nav->navigationBar();
    engine.setProgress(0.05);
    auto progress = std::dynamic_pointer_cast<platform::ui::ProgressBar>(sub(bar, -99));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->frame(), Rect(0, 42, 375, 2));
    EXPECT_EQ(progress->progressTintColor, platform::ui::Color::rgba(0, 1, 0));
    EXPECT_DOUBLE_EQ(progress->progress(), 0.1);
    engine.setProgress(0.7);
    EXPECT_DOUBLE_EQ(progress->progress(), 0.7);
    int count = 0;
    // Counting tag −99 after two progress updates shows the same bar was reused, not added again.
    for (const auto& v : bar->subviews()) count += v->tag() == -99;
    EXPECT_EQ(count, 1) << "one bar, reused";

    // Leaving the page resets it.
    UiHelper::startUrl(std::string("http://x.test/page"), std::nullopt, nav);
    // Pushing another page sets the root's bar back to 0.
    advance(1);
    EXPECT_DOUBLE_EQ(progress->progress(), 0);
}

TEST_F(PageLayoutTest, WithTheBarHiddenTheProgressBarSitsAtTheTopOfTheRootView) {
    Json c = config();
    c["ls"] = 1;
    launch(c);
    ASSERT_TRUE(nav->isNavigationBarHidden());
    engineOf(root).setProgress(0.3);
    // With the bar hidden it goes into nav's view at y 0, and the navigation bar gets none.
    auto progress = std::dynamic_pointer_cast<platform::ui::ProgressBar>(sub(nav->view(), -99));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->frame(), Rect(0, 0, 375, 2));
    EXPECT_DOUBLE_EQ(progress->progress(), 0.3);
    EXPECT_FALSE(sub(nav->navigationBar(), -99));
}

TEST_F(PageLayoutTest, WithoutTheBarTheHomePageFollowsTheStatusBarThroughARotation) {
    Json c = config();
    c["b"] = 1ull << 32;  // all four orientations on a phone; no bar
    launch(c);
    ASSERT_TRUE(nav->isNavigationBarHidden());
    auto& app = platform::ui::Application::shared();
    EXPECT_EQ(root->webView()->frame(), Rect(0, 20, 375, 647));
    // In orientation 3 the status bar hides and the web view fills 667 × 375 from y 0; orientation
    // 1 brings back the 20-point offset.
    app.setDeviceOrientation(3);
    advance(1);
    EXPECT_TRUE(app.isStatusBarHidden());
    EXPECT_EQ(root->webView()->frame(), Rect(0, 0, 667, 375)) << "a band where the status bar was";
    app.setDeviceOrientation(1);
    advance(1);
    EXPECT_FALSE(app.isStatusBarHidden());
    EXPECT_EQ(root->webView()->frame(), Rect(0, 20, 375, 647)) << "the page lies under the status bar";
}

TEST_F(PageLayoutTest, TheSpinnerShowsBelowEightTenthsAndLeavesAfter) {
    Json c = config();
    // ls 3 chooses the spinner, added once under tag −98 at 0.2 and kept, not duplicated, at 0.5.
    c["ls"] = 3;
    launch(c);
    auto& engine = engineOf(root);
    auto webView = root->webView();
    engine.setProgress(0.2);
    auto spinner = std::dynamic_pointer_cast<platform::ui::HUD>(sub(webView, -98));
    ASSERT_TRUE(spinner);
    engine.setProgress(0.5);
    int count = 0;
    for (const auto& v : webView->subviews()) count += v->tag() == -98;
    EXPECT_EQ(count, 1);
    engine.setProgress(0.8);
    // At 0.8 it is no longer found by tag, and after two loop turns it has no superview at all.
    EXPECT_FALSE(sub(webView, -98));
    advance(2);
    EXPECT_FALSE(spinner->superview()) << "the spinner leaves the view after it faded";
    EXPECT_FALSE(sub(nav->navigationBar(), -99));
}

// Without ls, style zero applies and neither indicator appears in any of the three places.
TEST_F(PageLayoutTest, NoIndicatorForStyleZero) {
    launch(config());
    engineOf(root).setProgress(0.2);
    EXPECT_FALSE(sub(root->webView(), -98));
    EXPECT_FALSE(sub(nav->navigationBar(), -99));
    EXPECT_FALSE(sub(nav->view(), -99));
}

TEST_F(PageLayoutTest, RefreshingEndsOnceTheLoadPassesHalfWay) {
    launch(config());
    auto scroll = root->webView()->scrollView();
    auto header = scroll->refreshHeader();
    ASSERT_TRUE(header) << "pull-to-refresh is on by default";
    EXPECT_EQ(header->lastUpdatedText(), "REFRESH");
    EXPECT_TRUE(header->automaticallyChangeAlpha());
    // advance(1) runs the refresh action; with no current URL yet the home page loads again,
    // making two loads.
    header->beginRefreshing();
    advance(1);
    ASSERT_TRUE(header->isRefreshing());
    // The refresh action: the page has no current URL yet, so the home page loads afresh.
    auto& engine = engineOf(root);
    ASSERT_EQ(engine.loads().size(), 2u);
    EXPECT_EQ(engine.lastLoad()->request.url, kHome);
    engine.setProgress(0.5);
    EXPECT_TRUE(header->isRefreshing());
    // Refreshing ends only above half way: 0.5 keeps it going and 0.51 ends it.
    engine.setProgress(0.51);
    EXPECT_FALSE(header->isRefreshing());
}

}  // namespace
