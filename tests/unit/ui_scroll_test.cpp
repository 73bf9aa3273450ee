// Scroll views dragged by the pointer: bounce, paging, pull to refresh.

#include "platform/ui/scroll_view.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

class UiScroll : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<Window>();
        // A 375 by 600 scroll view; the content size each test sets decides which axes can scroll.
        scroll = std::make_shared<ScrollView>(Rect{0, 0, 375, 600});
        window->addSubview(scroll);
    }

    // A drag by (dx, dy) in steps of 10 ms; `rest` seconds still before lifting.
    void drag(Point from, double dx, double dy, double rest = 0.2) {
        // Event times start at now(), so the pointer events line up with the fixture clock that
        // advance moves.
        double t = now();
        window->pointerDown(from, t);
        const int steps = 10;
        for (int i = 1; i <= steps; ++i)
            window->pointerMove({from.x + dx * i / steps, from.y + dy * i / steps}, t + 0.01 * i);
        // With rest 0 the pointer lifts right after the last move, so the drag ends at speed as a
        // flick; the default 0.2 s rest lets the speed die out first.
        window->pointerUp({from.x + dx, from.y + dy}, t + 0.01 * steps + rest);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
};

TEST_F(UiScroll, PullingPastTheHeaderAndReleasingRefreshes) {
    scroll->setContentSize({375, 300});  // shorter than the view
    int refreshes = 0;
    auto header = std::make_shared<RefreshHeader>([&] { ++refreshes; });
    header->setLastUpdatedText("REFRESH");
    header->setAutomaticallyChangeAlpha(true);
    scroll->setRefreshHeader(header);
    window->layoutIfNeeded();
    // The header is laid out just above the content, its top at minus its height, spanning the
    // full width.
    EXPECT_EQ(header->frame(), (Rect{0, -RefreshHeader::kHeight, 375, RefreshHeader::kHeight}));
    EXPECT_EQ(header->lastUpdatedLabel()->text(), "REFRESH");
    EXPECT_DOUBLE_EQ(header->alpha(), 0);

    // Not far enough: the content gives half the finger's way (40 of 80).
    drag({100, 100}, 0, 80);
    // Alpha follows how much of the header shows: 40 points of a kHeight-tall header.
    EXPECT_NEAR(header->alpha(), 40 / RefreshHeader::kHeight, 1e-9);
    advance(1);
    EXPECT_EQ(refreshes, 0);
    // Short of the threshold, the content springs back to offset zero.
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_FALSE(header->isRefreshing());

    // At half the finger's travel, 150 points gives about 75 points of pull, which here is enough
    // to start refreshing on release.
    drag({100, 100}, 0, 150);
    EXPECT_TRUE(header->isRefreshing());
    // The top inset grows by the header height, so the header stays in view while it refreshes.
    EXPECT_EQ(scroll->contentInset().top, RefreshHeader::kHeight);
    EXPECT_EQ(refreshes, 0) << "the action waits for the header to settle";
    advance(RefreshHeader::kOpenDuration);
    EXPECT_EQ(refreshes, 1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -RefreshHeader::kHeight);
    EXPECT_DOUBLE_EQ(header->alpha(), 1);

    // Ending the refresh returns the inset and the offset to zero over kCloseDuration.
    header->endRefreshing();
    advance(RefreshHeader::kCloseDuration);
    EXPECT_FALSE(header->isRefreshing());
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(UiScroll, PagingSettlesOnTheNearestPageOrTheFlickedOne) {
    scroll->pagingEnabled = true;
    // With bounces off, drags stop at either end of the content.
    scroll->bounces = false;
    scroll->setContentSize({375 * 3, 600});
    int ends = 0;
    scroll->onEndDecelerating = [&](ScrollView&) { ++ends; };

    // 150 of a 375-point page is under half and slow, so the view settles back on page 0.
    drag({300, 300}, -150, 0);  // less than half a page, slowly
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));

    drag({300, 300}, -200, 0);  // more than half
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{375, 0}));
    // onEndDecelerating fires once per settled drag, twice so far.
    EXPECT_EQ(ends, 2);

    // Only 60 points, but lifted with no rest, so the speed carries it on to the next page at 750.
    drag({300, 300}, -60, 0, 0);  // a short flick
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{750, 0}));

    drag({100, 300}, -300, 0);  // past the last page, no bounce
    // Checked without advancing: with bounces off, the offset stays on the last page even right
    // after the gesture.
    EXPECT_EQ(scroll->contentOffset(), (Point{750, 0}));
    // Content height equals the view height, so a vertical drag has nowhere to go.
    drag({100, 300}, 0, 200);  // no vertical scrolling at all
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(UiScroll, ContentOffsetAnimatesAndReports) {
    scroll->setContentSize({375, 2000});
    std::vector<double> offsets;
    int ended = 0;
    scroll->onScroll = [&](ScrollView& s) { offsets.push_back(s.contentOffset().y); };
    scroll->onEndScrollingAnimation = [&](ScrollView&) { ++ended; };
    // true animates the change, and onScroll reports the offsets along the way.
    scroll->setContentOffset({0, 500}, true);
    advance(ScrollView::kOffsetAnimationDuration);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 500}));
    EXPECT_EQ(ended, 1);
    EXPECT_GT(offsets.size(), 3u);
    // The offsets only grow on the way from 0 to 500, so the animation never overshoots or goes
    // back.
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
}

}  // namespace
