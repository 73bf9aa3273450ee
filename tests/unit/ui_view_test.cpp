// The view tree: tags, z-order, coordinates, hit testing, safe areas.

#include "platform/ui/button.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Builds a view with the given frame and tag; the tag is 0 when left out.
std::shared_ptr<View> makeView(Rect frame, int tag = 0) {
    auto v = std::make_shared<View>(frame);
    v->setTag(tag);
    return v;
}

class UiView : public uitest::UiTest {};

TEST_F(UiView, ViewWithTagSearchesSelfFirstThenDepthFirstInOrder) {
    auto root = makeView({0, 0, 100, 100}, 7);
    auto a = makeView({}, 1);
    auto a1 = makeView({}, 2);
    auto b = makeView({}, 2);
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);

    EXPECT_EQ(root->viewWithTag(7), root);
    // The first match depth first: a's child comes before a's later sibling.
    EXPECT_EQ(root->viewWithTag(2), a1);
    // The search starts at the receiver itself, so b matches its own tag.
    EXPECT_EQ(b->viewWithTag(2), b);
    EXPECT_EQ(root->viewWithTag(-111111), nullptr);
    EXPECT_EQ(a->viewWithTag(7), nullptr) << "a subtree search never looks upwards";
}

TEST_F(UiView, SubviewOrderFollowsInsertionsAndReordering) {
    auto root = makeView({0, 0, 100, 100});
    auto a = makeView({}, 1), b = makeView({}, 2), c = makeView({}, 3), d = makeView({}, 4);
    root->addSubview(a);
    root->addSubview(b);
    // Index 0 puts c at the back, below a and b.
    root->insertSubview(c, 0);
    // d goes directly above c, which puts it ahead of a: 3, 4, 1, 2.
    root->insertSubviewAbove(d, c);
    auto tags = [&] {
        std::vector<int> out;
        for (auto& v : root->subviews()) out.push_back(v->tag());
        return out;
    };
    EXPECT_EQ(tags(), (std::vector<int>{3, 4, 1, 2}));
    // The front is the end of the subviews list.
    root->bringSubviewToFront(c);
    EXPECT_EQ(tags(), (std::vector<int>{4, 1, 2, 3}));
    root->insertSubviewBelow(c, a);
    EXPECT_EQ(tags(), (std::vector<int>{4, 3, 1, 2}));
    root->sendSubviewToBack(b);
    EXPECT_EQ(tags(), (std::vector<int>{2, 4, 3, 1}));
    // An index past the end places the view on top; a is already there, so the order is unchanged.
    root->insertSubview(a, 99);  // past the end: on top
    EXPECT_EQ(tags(), (std::vector<int>{2, 4, 3, 1}));
}

TEST_F(UiView, AddingToAnotherSuperviewMovesTheViewAndCyclesAreRefused) {
    auto p1 = makeView({}), p2 = makeView({}), child = makeView({}, 5);
    p1->addSubview(child);
    // Adding child to p2 first takes it out of p1.
    p2->addSubview(child);
    EXPECT_TRUE(p1->subviews().empty());
    ASSERT_EQ(p2->subviews().size(), 1u);
    EXPECT_EQ(child->superview(), p2);

    // Refused because it would close a cycle; neither tree changes.
    child->addSubview(p2);  // p2 is child's ancestor
    EXPECT_TRUE(child->subviews().empty());
    // A view cannot be its own subview; p2 keeps only child.
    p2->addSubview(p2);
    EXPECT_EQ(p2->subviews().size(), 1u);

    child->removeFromSuperview();
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_TRUE(p2->subviews().empty());
}

TEST_F(UiView, ConvertsBetweenViewsAndWindowThroughScrollOffsets) {
    auto window = std::make_shared<Window>();
    auto scroll = std::make_shared<ScrollView>(Rect{10, 20, 100, 100});
    scroll->setContentSize({100, 1000});
    auto inner = makeView({5, 300, 50, 50});
    window->addSubview(scroll);
    scroll->addSubview(inner);
    scroll->setContentOffset({0, 250});

    // The scroll frame origin (10, 20) plus inner's origin (5, 300) minus the offset (0, 250)
    // gives (15, 70).
    EXPECT_EQ(inner->convertToWindow(Point{0, 0}), (Point{15, 70}));
    EXPECT_EQ(inner->convertFromWindow(Point{15, 70}), (Point{0, 0}));
    // The scroll view's (0, 0) lies 5 points left of and 50 points above inner's origin once the
    // 250 offset is taken off.
    EXPECT_EQ(scroll->convertPoint({0, 0}, inner.get()), (Point{-5, -50}));
    // nullptr as the target means window coordinates: (1, 2) plus (15, 70) gives (16, 72), and the
    // size is kept.
    EXPECT_EQ(inner->convertRect({1, 2, 3, 4}, nullptr), (Rect{16, 72, 3, 4}));
}

TEST_F(UiView, HitTestTakesTheFrontMostVisibleInteractiveView) {
    auto root = makeView({0, 0, 200, 200});
    auto back = makeView({0, 0, 100, 100}, 1);
    auto front = makeView({50, 50, 100, 100}, 2);
    auto deep = makeView({10, 10, 20, 20}, 3);
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(deep);

    struct Case {
        const char* what;
        std::function<void()> change;
        Point point;
        // A tag of 0 is the root's own default tag.
        int tag;  // -1: nothing
    };
    std::vector<Case> cases = {
        {"overlap goes to the front view", [] {}, {95, 95}, 2},
        {"a subview inside the front view", [] {}, {65, 65}, 3},
        {"only the back view there", [] {}, {10, 10}, 1},
        {"outside every child: the root", [] {}, {190, 10}, 0},
        {"outside the root", [] {}, {250, 10}, -1},
        {"hidden front passes through", [&] { front->setHidden(true); }, {95, 95}, 1},
        {"nearly transparent front passes through", [&] { front->setAlpha(0.005); }, {95, 95}, 1},
        {"non-interactive front passes through", [&] { front->setUserInteractionEnabled(false); }, {95, 95}, 1},
        {"a non-interactive subview falls back to its parent",
         [&] { deep->setUserInteractionEnabled(false); },
         {65, 65},
         2},
    };
    for (auto& c : cases) {
        // Every property a case may change is reset first, so no case carries into the next.
        front->setHidden(false);
        front->setAlpha(1);
        front->setUserInteractionEnabled(true);
        deep->setUserInteractionEnabled(true);
        c.change();
        // Points are given in the root's coordinates.
        auto hit = root->hitTest(c.point);
        if (c.tag < 0) {
            EXPECT_EQ(hit, nullptr) << c.what;
        } else {
            ASSERT_TRUE(hit) << c.what;
            EXPECT_EQ(hit->tag(), c.tag) << c.what;
        }
    }
}

TEST_F(UiView, AnchorPointMovesTheCenterNotTheFrameWhenTheCenterIsReset) {
    auto v = makeView({100, 100, 40, 20});
    // The default anchor is the middle: (100 + 20, 100 + 10).
    EXPECT_EQ(v->center(), (Point{120, 110}));
    // Anchor under a touch at (10, 5) in the view, centre moved to that
    // touch's place: the view stays where it was.
    v->setAnchorPoint({10.0 / 40, 5.0 / 20});
    // With anchor (0.25, 0.25) the anchor already lies at (110, 105) in the superview, so setting
    // the centre there keeps the frame.
    v->setCenter({110, 105});
    EXPECT_EQ(v->frame(), (Rect{100, 100, 40, 20}));
    // Moving the centre by (20, 20) moves the frame origin by the same amount.
    v->setCenter({130, 125});
    EXPECT_EQ(v->frame(), (Rect{120, 120, 40, 20}));
}

TEST_F(UiView, SafeAreaStartsBelowTheStatusBar) {
    auto window = std::make_shared<Window>();
    auto full = makeView({0, 0, 375, 667});
    auto lower = makeView({0, 64, 375, 603});
    window->addSubview(full);
    window->addSubview(lower);
    // full starts at the window top, under the 20-point status bar; lower starts at 64, already
    // below it.
    EXPECT_EQ(full->safeAreaInsets().top, 20);
    EXPECT_EQ(lower->safeAreaInsets().top, 0);
    platform::ui::Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(full->safeAreaInsets().top, 0);
}

TEST_F(UiView, ChangeHookHearsVisibleChanges) {
    int calls = 0;
    // The hook is static and global, so it is cleared at the end to keep other tests from hearing
    // changes.
    View::setChangeHook([&] { ++calls; });
    auto v = makeView({0, 0, 10, 10});
    int before = calls;
    v->setAlpha(0.5);
    v->setBackgroundColor(Color::white());
    // At least one call per change; more than one is allowed.
    EXPECT_GE(calls - before, 2);
    before = calls;
    // Setting the same alpha again is no change and stays silent.
    v->setAlpha(0.5);  // no change
    EXPECT_EQ(calls, before);
    View::setChangeHook(nullptr);
}

TEST(UiGeometry, HexColoursAndRects) {
    auto c = Color::fromHex("#336699");
    ASSERT_TRUE(c);
    // Each pair is one channel scaled to 0 to 1; six digits give full alpha.
    EXPECT_DOUBLE_EQ(c->r, 0x33 / 255.0);
    EXPECT_DOUBLE_EQ(c->b, 0x99 / 255.0);
    EXPECT_DOUBLE_EQ(c->a, 1);
    // Five digits, a non-hex digit and an empty string all fail.
    EXPECT_FALSE(Color::fromHex("#33669"));
    EXPECT_FALSE(Color::fromHex("#GG6699"));
    EXPECT_FALSE(Color::fromHex(""));
    // Eight digits are accepted without '#', and the last pair is alpha: 0x80 is 128.
    EXPECT_DOUBLE_EQ(Color::fromHex("00000080")->a, 128 / 255.0);

    Rect r{10, 10, 100, 50};
    EXPECT_TRUE(r.contains({10, 10}));
    // contains is half-open: x runs from 10 up to, but not including, 110.
    EXPECT_FALSE(r.contains({110, 20})) << "the right edge is outside";
    // Each side moves inward: x 10 + 5 with width 100 - 10, y 10 + 10 with height 50 - 20.
    EXPECT_EQ(r.insetBy(5, 10), (Rect{15, 20, 90, 30}));
    // The centre is the origin plus half the size: (10 + 50, 10 + 25).
    EXPECT_EQ(r.center(), (Point{60, 35}));
}

}  // namespace
