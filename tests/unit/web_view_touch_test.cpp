// Touches and the wheel on a web view: a pull at the page's top reaches the
// web view's scroll view (its bounce, offset and refresh header); anything
// else stays the page's. A recogniser that takes a press takes the rest of
// it from the page.

#include "platform/ui/gesture.h"
#include "platform/ui/scroll_view.h"
#include "platform/web/web_view.h"
#include "support/test_web_view.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using platform::web::WebView;

namespace {

class WebViewTouch : public uitest::UiTest {
protected:
    // Called by gtest before each test and called again by the table-driven tests for every case.
    // It builds a new window, a 375 x 667 web view and a new refresh header, so each case starts
    // with a zero offset and an idle header. It does not reset refreshes or takenFromPage, so the
    // loops reset those by hand.
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<Window>();
        page = web.makeWebView(nullptr, {0, 0, 375, 667});
        window->addSubview(page);
        // The header's action only counts. The tests read refreshes after advance(1) to learn
        // whether a release or a pause started a refresh.
        header = std::make_shared<RefreshHeader>([this] { ++refreshes; });
        page->scrollView()->setRefreshHeader(header);
        // Lays out before any pointer event, so the scroll view has its frame when a drag arrives.
        window->layoutIfNeeded();
    }

    // A drag by (dx, dy) in ten steps of 10 ms, then a rest before lifting.
    void drag(Point from, double dx, double dy) {
        // For example, drag({180, 200}, 0, 200) moves to y = 220, 240 … 400 at t + 0.01 … t + 0.1,
        // then lifts at (180, 400) at t + 0.3, after a 0.2 s rest.
        double t = now();
        window->pointerDown(from, t);
        for (int i = 1; i <= 10; ++i) {
            window->pointerMove({from.x + dx * i / 10, from.y + dy * i / 10}, t + 0.01 * i);
            // Checked after every step, not only at the end, so the flag records that the page
            // lost the press during the drag. Once set, it stays true until the case resets it.
            if (GestureArena::shared().touchesCancelled()) takenFromPage = true;
        }
        window->pointerUp({from.x + dx, from.y + dy}, t + 0.3);
    }
    // Negative values mean the content is pulled down past its top, as in the -30 and -60 the
    // tests expect.
    double offsetY() { return page->scrollView()->contentOffset().y; }

public:  // the cases' set-ups reach the page
    // These are public so the PullCase lambdas, which get a WebViewTouch&, can reach the page's
    // scroll view.
    testsupport::TestWeb web;
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> page;
    std::shared_ptr<RefreshHeader> header;
    int refreshes = 0;
    bool takenFromPage = false;
};

// pageAtTop is what the test engine reports for the page. movement is the whole drag. setUp is an
// optional change made after the new fixture is built. pulls says whether the pull and refresh are
// expected.
struct PullCase {
    const char* name;
    bool pageAtTop;
    Point movement;
    std::function<void(WebViewTouch&)> setUp;
    bool pulls;
};

TEST_F(WebViewTouch, ADragDownFromThePagesTopPullsItsScrollViewAndRefreshes) {
    const PullCase cases[] = {
        {"down from the top", true, {0, 200}, nullptr, true},
        {"down while the page is scrolled", false, {0, 200}, nullptr, false},
        {"up from the top", true, {0, -200}, nullptr, false},
        {"sideways from the top", true, {200, 30}, nullptr, false},
        {"a scroll view that does not bounce",
         true,
         {0, 200},
         [](WebViewTouch& t) { t.page->scrollView()->bounces = false; },
         false},
        {"a scroll view without a reason to bounce",
         true,
         {0, 200},
         [](WebViewTouch& t) {
             // With no header and no forced vertical bounce, a drag down at the top is expected to
             // leave the offset at 0.
             t.page->scrollView()->setRefreshHeader(nullptr);
             t.page->scrollView()->alwaysBounceVertical = false;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture for each case, so no scroll view, header or recogniser from the
        // last case remains.
        SetUp();
        if (c.setUp) c.setUp(*this);
        // Set after the case's setUp and on the page just built, since SetUp replaced the earlier
        // page.
        testsupport::TestWeb::engineOf(*page).setPageAtTop(c.pageAtTop);
        drag({180, 200}, c.movement.x, c.movement.y);
        if (c.pulls) {
            EXPECT_TRUE(takenFromPage) << "the page gets nothing more of the press";
            EXPECT_TRUE(header->isRefreshing());
            // An offset below -kHeight + 1 means the content is held down by about the header's
            // height or more.
            EXPECT_LT(offsetY(), -RefreshHeader::kHeight + 1) << "the content stays down while refreshing";
        } else {
            EXPECT_FALSE(takenFromPage);
            EXPECT_EQ(offsetY(), 0);
            EXPECT_FALSE(header->isRefreshing());
        }
        // Lets the header's action and any settling run before the callback count is read.
        advance(1);
        EXPECT_EQ(refreshes, c.pulls ? 1 : 0);
        // Reset by hand because SetUp does not touch these two fields.
        refreshes = 0;
        takenFromPage = false;
    }
}

TEST_F(WebViewTouch, APullFollowsTheFingerAtHalfSpeedAndShowsTheHeader) {
    header->setAutomaticallyChangeAlpha(true);
    double t = now();
    window->pointerDown({180, 200}, t);
    window->pointerMove({180, 230}, t + 0.01);
    window->pointerMove({180, 260}, t + 0.02);
    // The finger went from 200 to 260, a 60-point drag. Half of it gives -30, and the alpha is
    // that 30 over the header height.
    EXPECT_EQ(offsetY(), -30) << "60 points of drag, half of it past the top";
    EXPECT_NEAR(header->alpha(), 30 / RefreshHeader::kHeight, 1e-9);
    EXPECT_EQ(header->state(), RefreshHeader::State::Idle);
    // The drag is now 130 points, which at half speed is 65 past the top. The test expects that to
    // be enough for Pulling.
    window->pointerMove({180, 330}, t + 0.03);
    EXPECT_EQ(header->state(), RefreshHeader::State::Pulling);
    // Back to a 10-point drag, which is 5 past the top, so the header drops to Idle before the
    // release.
    window->pointerMove({180, 210}, t + 0.04);
    EXPECT_EQ(header->state(), RefreshHeader::State::Idle) << "pushed back up before letting go";
    // Released while Idle, so no refresh follows and the offset settles to 0.
    window->pointerUp({180, 210}, t + 0.3);
    advance(1);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(offsetY(), 0) << "settled back";
}

TEST_F(WebViewTouch, AViewOverThePageKeepsItsDragsToItself) {
    // The button covers (20, 100) to (80, 160) on the page, so the drag's start (50, 130) falls
    // inside it.
    auto button = std::make_shared<View>(Rect{20, 100, 60, 60});
    int drags = 0;
    button->addGestureRecognizer(std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began) ++drags;
    }));
    page->addSubview(button);
    // Elsewhere this 200-point drag down from the top would pull the scroll view. Here the
    // button's pan is expected to begin once and the page's offset to stay at 0.
    drag({50, 130}, 0, 200);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(offsetY(), 0);
    EXPECT_FALSE(header->isRefreshing());
}

struct WheelCase {
    const char* name;
    bool pageAtTop;
    double notch;  // points per turn; negative brings the top into view
    // Scrolled means the web view's scroll view used the turn. Passed means the turn went on to
    // the page.
    WheelResult result;
    bool refreshes;
};

TEST_F(WebViewTouch, TheWheelPullsThePageAtItsTopAndPassesEverythingElseToThePage) {
    const WheelCase cases[] = {
        {"up at the top", true, -40, WheelResult::Scrolled, true},
        {"up while scrolled", false, -40, WheelResult::Passed, false},
        {"down at the top", true, 40, WheelResult::Passed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        testsupport::TestWeb::engineOf(*page).setPageAtTop(c.pageAtTop);
        // Three turns of -40 make -120, and half of that past the top is the -60 checked below.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(window->scrollWheel({180, 300}, {0, c.notch}), c.result);
        if (c.refreshes) {
            EXPECT_EQ(offsetY(), -60) << "half the wheel past the top";
            EXPECT_EQ(header->state(), RefreshHeader::State::Pulling);
            // Half the end delay is not yet a pause, so no refresh has started.
            advance(ScrollView::kWheelEndDelay / 2);
            EXPECT_FALSE(header->isRefreshing()) << "the wheel has not paused yet";
        } else {
            EXPECT_EQ(offsetY(), 0);
        }
        // One and a half end delays have now passed since the last turn, which counts as a pause.
        advance(ScrollView::kWheelEndDelay);
        EXPECT_EQ(header->isRefreshing(), c.refreshes) << "a pause lets go";
        advance(1);
        EXPECT_EQ(refreshes, c.refreshes ? 1 : 0);
        refreshes = 0;
    }
}

TEST_F(WebViewTouch, TheWheelBackDownUndoesAPullWithoutRefreshing) {
    // A single -40 turn at the top moves the offset to -20, half the turn.
    window->scrollWheel({180, 300}, {0, -40});
    EXPECT_EQ(offsetY(), -20);
    testsupport::TestWeb::engineOf(*page).setPageAtTop(false);  // the page's own report must not end the pull
    // While a pull is under way, the turn back goes to the scroll view even though the page no
    // longer reports being at its top, and it brings -20 back to 0.
    EXPECT_EQ(window->scrollWheel({180, 300}, {0, 40}), WheelResult::Scrolled);
    EXPECT_EQ(offsetY(), 0);
    // With the pull undone and the page not at its top, the next turn is passed on to the page.
    EXPECT_EQ(window->scrollWheel({180, 300}, {0, 40}), WheelResult::Passed) << "then the page scrolls";
    advance(1);
    EXPECT_EQ(refreshes, 0);
}

struct TakeCase {
    const char* name;
    std::function<std::shared_ptr<GestureRecognizer>()> make;
    double hold;  // seconds between press and release
    bool recognises;
    // taken means the page's touches were cancelled, as GestureArena reports it.
    bool taken;
};

TEST_F(WebViewTouch, ARecogniserThatRecognisesDuringThePressTakesTheRestFromThePage) {
    const TakeCase cases[] = {
        {"a long press",
         [] {
             auto r = std::make_shared<LongPressGestureRecognizer>();
             r->minimumPressDuration = 1.0;
             return r;
         },
         1.2, true, true},
        {"a long press let go early",
         [] {
             auto r = std::make_shared<LongPressGestureRecognizer>();
             r->minimumPressDuration = 1.0;
             return r;
         },
         0.5, false, false},
        {"a long press that leaves the touch to the page",
         [] {
             auto r = std::make_shared<LongPressGestureRecognizer>();
             r->minimumPressDuration = 1.0;
             r->cancelsTouchesInView = false;
             return r;
         },
         1.2, true, false},
        {"a tap, recognised with the release", [] { return std::make_shared<TapGestureRecognizer>(); }, 0.1, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = c.make();
        int actions = 0;
        r->addTarget([&](GestureRecognizer&) { ++actions; });
        page->addGestureRecognizer(r);
        // The recogniser sits on the page itself, and the press lands at (100, 100) inside it.
        window->pointerDown({100, 100});
        advance(c.hold);
        // Read before the release, so it shows whether the page lost the press while the finger
        // was still down. A 1.0 s long press held 1.2 s should cancel it, and a tap, recognised
        // only at release, should not.
        bool takenDuringPress = GestureArena::shared().touchesCancelled();
        window->pointerUp({100, 100});
        EXPECT_EQ(takenDuringPress, c.taken);
        // Read again after the release. The case with cancelsTouchesInView off shows that
        // recognising alone does not cancel the touches.
        EXPECT_EQ(GestureArena::shared().touchesCancelled(), c.taken) << "the release goes the same way";
        EXPECT_EQ(actions > 0, c.recognises);
        // Removed so the next case's recogniser is alone on the page. The fixture is not rebuilt
        // here.
        page->removeGestureRecognizer(r);
        advance(1);
    }
}

}  // namespace
