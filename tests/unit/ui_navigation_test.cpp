// The navigation controller: stack operations, appearance order, the bar and
// the page geometry; modal presentation.

#include "platform/ui/animation.h"
#include "platform/ui/navigation_controller.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Every Page writes its appearance callbacks through this pointer. The fixture points it at its
// own log in SetUp and clears it in TearDown, so pages that outlive a test write nowhere.
std::vector<std::string>* journal = nullptr;

class Page : public ViewController {
public:
    explicit Page(std::string name) : name_(std::move(name)) {}
    void viewDidLoad() override { log("didLoad"); }
    void viewWillAppear(bool) override { log("willAppear"); }
    void viewDidAppear(bool) override { log("didAppear"); }
    void viewWillDisappear(bool) override { log("willDisappear"); }
    void viewDidDisappear(bool) override { log("didDisappear"); }
    // mask and statusHidden are public so a test can change what the page answers between steps.
    int supportedInterfaceOrientations() const override { return mask; }
    bool prefersStatusBarHidden() const override { return statusHidden; }
    int mask = orientation_mask::AllButUpsideDown;
    bool statusHidden = false;

private:
    void log(const char* what) {
        // Entries are "name.callback", so one shared log shows which page got which callback, in
        // order.
        if (journal) journal->push_back(name_ + "." + what);
    }
    std::string name_;
};

// Counts the pops that go through the overridable single pop.
class CountingNavigation : public NavigationController {
public:
    using NavigationController::NavigationController;
    // Counts calls and then does the normal pop. The counter shows whether popToRoot or the back
    // button goes through this override.
    std::shared_ptr<ViewController> popViewController(bool animated) override {
        ++singlePops;
        return NavigationController::popViewController(animated);
    }
    int singlePops = 0;
};

class UiNavigation : public uitest::UiTest {
protected:
    // The log is cleared after showing the root, so tests see only what their own steps cause.
    void SetUp() override {
        UiTest::SetUp();
        journal = &log;
        root = std::make_shared<Page>("A");
        nav = std::make_shared<CountingNavigation>(root);
        window = showOnWindow(nav);
        log.clear();
    }
    void TearDown() override {
        journal = nullptr;
        UiTest::TearDown();
    }

    std::vector<std::string> log;
    std::shared_ptr<Page> root;
    std::shared_ptr<CountingNavigation> nav;
    std::shared_ptr<Window> window;
};

// Pushing loads B and sends the "will" callbacks at once. The "did" callbacks wait until
// kTransitionDuration has passed.
TEST_F(UiNavigation, AnimatedPushAndPopCallAppearanceInOrder) {
    auto b = std::make_shared<Page>("B");
    nav->pushViewController(b, true);
    EXPECT_EQ(log, (std::vector<std::string>{"B.didLoad", "A.willDisappear", "B.willAppear"}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_TRUE(nav->isTransitioning());
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(log, (std::vector<std::string>{"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear",
                                             "B.didAppear"}));
    // When the push ends, the covered page's view is taken out of the hierarchy.
    EXPECT_FALSE(root->view()->superview()) << "the covered page leaves the screen";
    EXPECT_EQ(b->navigationController(), nav);

    log.clear();
    auto popped = nav->popViewController(true);
    EXPECT_EQ(popped, b);
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(log, (std::vector<std::string>{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);
    // Popping with only the root left does nothing and answers nullptr.
    EXPECT_EQ(nav->popViewController(true), nullptr) << "the root stays";
}

// popToRoot answers the removed pages from bottom to top and does not call the single-pop
// override. The page in the middle gets no appearance callbacks.
TEST_F(UiNavigation, PopToRootTakesItsOwnPathAndAnswersThePoppedPages) {
    auto b = std::make_shared<Page>("B"), c = std::make_shared<Page>("C");
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    log.clear();
    auto popped = nav->popToRootViewController(true);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(nav->singlePops, 0);
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(log, (std::vector<std::string>{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}))
        << "the page in the middle never appears";
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // With only the root left, popToRoot answers an empty list.
    EXPECT_TRUE(nav->popToRootViewController(true).empty());

    // The page is pushed without animation so its back button exists at once for the tap.
    nav->pushViewController(b, false);
    ASSERT_TRUE(
        uitest::tapOnScreen(nav->navigationBar()->backButton()));  // the back button pops through the single pop
    EXPECT_EQ(nav->singlePops, 1);
}

// A push 0.1 into another push completes the first transition before starting the second. B
// therefore appears and disappears exactly once.
TEST_F(UiNavigation, PushDuringATransitionFinishesTheFirstOne) {
    auto b = std::make_shared<Page>("B"), c = std::make_shared<Page>("C");
    nav->pushViewController(b, true);
    advance(0.1);
    nav->pushViewController(c, true);
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.didAppear"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.didDisappear"), 1);
    // Both the model frame and the presentation frame must equal the content frame, so no
    // animation is left stuck partway.
    EXPECT_EQ(c->view()->frame(), nav->contentFrame());
    EXPECT_EQ(c->view()->presentationFrame(), nav->contentFrame());
    // Pushing a page that is already on the stack is ignored.
    nav->pushViewController(c, true);  // already there
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

// Each case sets all three inputs, so no case depends on what the case before left behind. An
// opaque bar puts the page below 20 + 44 = 64. A translucent bar lets it run full screen with a 64
// safe top. A hidden bar moves to y -44 and leaves a safe top of 20.
TEST_F(UiNavigation, PageGeometryUnderTheBar) {
    struct Case {
        const char* what;
        bool translucent, hidden, statusHidden;
        Rect bar, page;
        double safeTop;
    };
    std::vector<Case> cases = {
        {"opaque bar", false, false, false, {0, 20, 375, 44}, {0, 64, 375, 603}, 0},
        {"translucent bar", true, false, false, {0, 20, 375, 44}, {0, 0, 375, 667}, 64},
        {"hidden bar", false, true, false, {0, -44, 375, 44}, {0, 0, 375, 667}, 20},
        {"opaque bar, no status bar", false, false, true, {0, 0, 375, 44}, {0, 44, 375, 623}, 0},
    };
    for (auto& c : cases) {
        root->statusHidden = c.statusHidden;
        // Makes the Application read prefersStatusBarHidden again. Without this call the
        // status-bar change in the cases would not be applied.
        root->setNeedsStatusBarAppearanceUpdate();
        nav->navigationBar()->setTranslucent(c.translucent);
        nav->setNavigationBarHidden(c.hidden, false);
        // One layout pass applies the bar and status changes before any frame is read.
        window->layoutIfNeeded();
        EXPECT_EQ(Application::shared().isStatusBarHidden(), c.statusHidden) << c.what;
        EXPECT_EQ(nav->navigationBar()->frame(), c.bar) << c.what;
        EXPECT_EQ(root->view()->frame(), c.page) << c.what;
        EXPECT_EQ(root->view()->safeAreaInsets().top, c.safeTop) << c.what;
        EXPECT_EQ(nav->navigationBar()->isHidden(), c.hidden) << c.what;
    }
}

TEST_F(UiNavigation, BarShowsTheTopItemsButtonsWithTheirTags) {
    nav->navigationBar()->setTranslucent(false);
    int tapped = 0;
    // Makes a 44 x 44 image button whose action records its own tag, so a tap shows which item
    // fired.
    auto item = [&](int tag) {
        auto b =
            BarButtonItem::withImage(std::make_shared<platform::Image>(44, 44, std::vector<std::uint8_t>(44 * 44 * 4)),
                                     BarButtonStyle::Plain, [&tapped](BarButtonItem& i) { tapped = i.tag; });
        b->tag = tag;
        return b;
    };
    auto logo = std::make_shared<View>(Rect{0, 0, 60, 30});
    root->navigationItem()->setLeftBarButtonItems({item(101), BarButtonItem::withCustomView(logo)});
    root->navigationItem()->setRightBarButtonItems({item(106), item(105)});
    root->setTitle("Home");
    auto bar = nav->navigationBar();
    bar->layoutIfNeeded();

    auto more = bar->viewWithTag(106), share = bar->viewWithTag(105), left = bar->viewWithTag(101);
    ASSERT_TRUE(more && share && left);
    // Left items run inward from x 8. The 60 x 30 logo follows at 8 + 44 + 8 = 60 and is centred
    // vertically: (44 - 30) / 2 = 7.
    EXPECT_EQ(left->frame(), (Rect{8, 0, 44, 44}));
    EXPECT_EQ(logo->frame(), (Rect{60, 7, 60, 30}));
    // The first right item ends 8 from the edge, at 375 - 8 - 44 = 323. The next sits a further 8
    // + 44 in, at 271.
    EXPECT_EQ(more->frame(), (Rect{375 - 8 - 44, 0, 44, 44})) << "the first right item is outermost";
    EXPECT_EQ(share->frame(), (Rect{375 - 8 - 44 - 8 - 44, 0, 44, 44}));
    EXPECT_EQ(bar->titleLabel()->text(), "Home");
    // The title is centred on the full bar width: 375 / 2 = 187.5.
    EXPECT_NEAR(bar->titleLabel()->frame().center().x, 187.5, 0.01);

    // A tap at the share button's place on screen runs its item's action.
    ASSERT_TRUE(uitest::tapOnScreen(share));
    EXPECT_EQ(tapped, 105);

    // Changing the items rebuilds the bar at once.
    root->navigationItem()->setRightBarButtonItems({});
    // No layoutIfNeeded is called here: setting the items rebuilds the bar's views straight away.
    EXPECT_EQ(bar->viewWithTag(105), nullptr);
}

// The bar's tint colours the button titles and its title colour reaches the label. Its bar style,
// and whether the bar is shown, decide the application's status bar style.
TEST_F(UiNavigation, BarColoursAndStyleReachButtonsTitleAndStatusBar) {
    auto bar = nav->navigationBar();
    auto item = BarButtonItem::withTitle("Edit", BarButtonStyle::Plain, {});
    item->tag = 102;
    root->navigationItem()->setRightBarButtonItem(item);
    root->setTitle("Title");
    auto red = *Color::fromHex("#FF0000");
    bar->setTintColor(red);
    bar->setTitleTextColor(Color::white());
    bar->setBarTintColor(*Color::fromHex("#333333"));
    // Looks up the item's view by its tag, which the bar carries over from the item.
    auto button = std::dynamic_pointer_cast<Button>(bar->viewWithTag(102));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->titleColorForState(ControlState::Normal), red);
    EXPECT_EQ(bar->titleLabel()->textColor(), Color::white());
    EXPECT_EQ(bar->effectiveBackgroundColor(), *Color::fromHex("#333333"));

    EXPECT_EQ(Application::shared().statusBarStyle(), 0);
    bar->setBarStyle(1);
    EXPECT_EQ(Application::shared().statusBarStyle(), 1) << "light text over a black bar";
    nav->setNavigationBarHidden(true, false);
    EXPECT_EQ(Application::shared().statusBarStyle(), 0) << "without the bar the page decides";
}

// The back button shown over B takes its title from the previous page's back item (root's), not
// from B's. B can still hide it.
TEST_F(UiNavigation, BackButtonTakesThePreviousPagesBackItemTitle) {
    auto back = std::make_shared<BarButtonItem>();
    back->title = "back";
    root->navigationItem()->setBackBarButtonItem(back);
    auto b = std::make_shared<Page>("B");
    nav->pushViewController(b, false);
    ASSERT_TRUE(nav->navigationBar()->backButton());
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "back");
    b->navigationItem()->setHidesBackButton(true);
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
}

TEST_F(UiNavigation, PresentingCoversThePageAndDismissingBringsItBack) {
    auto modal = std::make_shared<Page>("M");
    bool presented = false, dismissed = false;
    ASSERT_TRUE(root->presentViewController(modal, true, [&] { presented = true; }));
    // Presenting from the root page goes to the navigation controller, the outermost container,
    // and the modal points back to that controller.
    EXPECT_EQ(nav->presentedViewController(), modal) << "presented by the outermost container";
    EXPECT_EQ(modal->presentingViewController(), nav);
    // A second presentation is refused while one is already shown.
    EXPECT_FALSE(root->presentViewController(std::make_shared<Page>("X"), false)) << "one at a time";
    advance(ViewController::kPresentDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(log, (std::vector<std::string>{"M.didLoad", "A.willDisappear", "M.willAppear", "A.didDisappear",
                                             "M.didAppear"}));
    // The modal covers the whole window, including where the bar was.
    EXPECT_EQ(modal->view()->frame(), window->bounds());

    log.clear();
    modal->dismissViewController(true, [&] { dismissed = true; });
    advance(ViewController::kPresentDuration);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // After dismissal the modal's view has left the hierarchy, and the covered page gets its
    // "will"/"did" appear callbacks.
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"M.willDisappear", "A.willAppear", "M.didDisappear", "A.didAppear"}));
}

// A presentation or dismissal that never reaches its end (its main loop went
// away, as at exit) keeps neither controller alive through its finishing step.
TEST_F(UiNavigation, AnUnfinishedTransitionKeepsNoControllerAlive) {
    // Each pass builds a fresh root, navigation controller and window, so the first pass's state
    // cannot keep anything alive in the second.
    for (bool dismissing : {false, true}) {
        SCOPED_TRACE(dismissing ? "dismissing" : "presenting");
        root = std::make_shared<Page>("A");
        nav = std::make_shared<CountingNavigation>(root);
        window = showOnWindow(nav);
        auto modal = std::make_shared<Page>("M");
        // When presenting, the presentation is animated and never ends. When dismissing, it is
        // shown at once, settled with advance(0), and then an animated dismissal is started that
        // never ends.
        ASSERT_TRUE(root->presentViewController(modal, !dismissing));
        if (dismissing) {
            advance(0);
            modal->dismissViewController(true);
        }
        std::weak_ptr<ViewController> weakModal = modal, weakNav = nav;
        // Holds the fixture's loop through a strong reference while a fresh VirtualRunLoop takes
        // its place, so the pending transition can never finish. The fixture's loop is then
        // restored.
        auto own = env.loop().shared_from_this();
        platform::RunLoop::setMain(std::make_shared<platform::VirtualRunLoop>());
        runningAnimationCount();  // the animations of the old loop are dropped
        platform::RunLoop::setMain(own);
        // Drops every strong reference the test holds. The weak pointers then expire only if no
        // pending finishing step still owns the controllers.
        modal.reset();
        window.reset();
        nav.reset();
        root.reset();
        EXPECT_TRUE(weakModal.expired());
        EXPECT_TRUE(weakNav.expired());
    }
}

// A navigation controller that is never on a window loads its pages' views but sends no appearance
// callbacks, even for an animated push.
TEST_F(UiNavigation, NoAppearanceCallbacksOffScreen) {
    auto offRoot = std::make_shared<Page>("R");
    auto offNav = std::make_shared<NavigationController>(offRoot);
    // Asking for the controller's view loads it, which loads the root page too ("R.didLoad").
    offNav->view();
    offNav->pushViewController(std::make_shared<Page>("S"), true);
    EXPECT_EQ(log, (std::vector<std::string>{"R.didLoad", "S.didLoad"}));
    EXPECT_EQ(offNav->viewControllers().size(), 2u);
}

}  // namespace
