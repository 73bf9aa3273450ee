// Layout as the screens rely on it: a controller is told around every
// layout of its view (presentation, push, rotation, a new screen size),
// views follow their superview's size by their autoresizing masks, and the
// screens that place their views in those callbacks show and take taps.

#include "platform/device/address_book.h"
#include "platform/media/camera.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/permission.h"
#include "services/vq_qr_view_controller.h"
#include "ui_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::Device;

namespace {

// Logs its layout callbacks and the size its view had at the end of each.
class LayoutLog : public ViewController {
public:
    // Records only the order of the callback; the size is taken in viewDidLayoutSubviews instead,
    // because only there has layout settled on the frame the view ends with.
    void viewWillLayoutSubviews() override { log.push_back("will"); }
    // Every "did" also appends the current bounds size, so sizes.back() is the size seen by the
    // most recent layout pass, which is what each case's expected value is compared against.
    void viewDidLayoutSubviews() override {
        log.push_back("did");
        sizes.push_back(view()->bounds().size());
    }
    // Starts the view at the current device's full screen size. The container resizes it
    // afterwards, so sizes such as 603 tall when pushed come from the layout and not from this
    // frame.
    void loadView() override {
        auto v = std::make_shared<LoggingView>(this);
        v->setFrame({0, 0, Device::screenWidth(), Device::screenHeight()});
        setView(v);
    }
    std::vector<std::string> log;
    std::vector<Size> sizes;

private:
    // Appends "layout" to its controller's log from the view's own layoutSubviews, so the test can
    // check that it falls between "will" and "did". It keeps a plain pointer to the controller and
    // does not own it.
    struct LoggingView : View {
        explicit LoggingView(LayoutLog* c) : owner(c) {}
        void layoutSubviews() override { owner->log.push_back("layout"); }
        LayoutLog* owner;
    };
};

// The using-declaration under public makes showOnWindow callable from the case lambdas, which only
// get the fixture by reference.
class UiLayout : public uitest::UiTest {
public:
    using UiTest::showOnWindow;
};

// One way of getting the logging page laid out. show places it on a window, change (when set)
// alters it afterwards, and expected is the size its view must have at the last layout.
struct LayoutCase {
    const char* name;
    // Puts the logging page on screen in its own way; answers the window.
    std::function<std::shared_ptr<Window>(UiLayout&, const std::shared_ptr<LayoutLog>&)> show;
    // What happens to it afterwards (nothing: only the showing counts).
    std::function<void(Window&, LayoutLog&)> change;
    Size expected;
};

// Each case shows a fresh LayoutLog page. The first three log entries after the relevant event
// must be "will", "layout", "did", and the last recorded size must be the case's expected size.
TEST_F(UiLayout, ControllersAreToldAroundEveryLayoutOfTheirView) {
    // Shared show step for the cases that only change things after the page is the window's root.
    auto asRoot = [](UiLayout& t, const std::shared_ptr<LayoutLog>& page) { return t.showOnWindow(page); };
    const LayoutCase cases[] = {
        {"presented",
         [](UiLayout& t, const std::shared_ptr<LayoutLog>& page) {
             auto w = t.showOnWindow(std::make_shared<ViewController>());
             // Presented full screen over a blank root, so it gets the whole 375 x 667 screen of
             // the default profile.
             w->rootViewController()->presentViewController(page, true);
             return w;
         },
         nullptr,
         {375, 667}},
        {"pushed",
         [](UiLayout& t, const std::shared_ptr<LayoutLog>& page) {
             auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
             auto w = t.showOnWindow(nav);
             // An opaque bar keeps content below the 20-point status bar and the 44-point bar, so
             // the pushed page is 667 - 64 = 603 tall.
             nav->navigationBar()->setTranslucent(false);
             nav->pushViewController(page, true);
             return w;
         },
         nullptr,
         {375, 603}},
        {"rotated", asRoot, [](Window&, LayoutLog&) { Application::shared().setDeviceOrientation(3); }, {667, 375}},
        {"another screen size",
         asRoot,
         [](Window& w, LayoutLog&) {
             // Switches to the profile whose window the orientation test shows as 320 x 568, then
             // tells the window its screen changed so it lays out again.
             Device::setCurrent(*Device::profileNamed("iphonese"));
             w.screenChanged();
         },
         {320, 568}},
        {"asked to lay out again", asRoot, [](Window&, LayoutLog& page) { page.view()->setNeedsLayout(); }, {375, 667}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Device profile and orientation are reset before every case, so a rotation or profile
        // switch from an earlier case cannot leak into the next one.
        resetDevice();
        Application::shared().setDeviceOrientation(1);
        auto page = std::make_shared<LayoutLog>();
        auto window = c.show(*this, page);
        // Lets animated presentations and pushes finish, so the page has had its settled layout
        // before anything is checked.
        advance(1);
        if (c.change) {
            // Clears what showing produced, so the assertions below see only the layouts caused by
            // the change. Cases with no change are judged on the showing itself.
            page->log.clear();
            page->sizes.clear();
            c.change(*window, *page);
            advance(1);
        }
        // At least the first will/layout/did triple must be present. Later passes may add more
        // entries; only their final size matters.
        ASSERT_GE(page->log.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(page->log.begin(), page->log.begin() + 3),
                  (std::vector<std::string>{"will", "layout", "did"}));
        ASSERT_FALSE(page->sizes.empty());
        EXPECT_EQ(page->sizes.back(), c.expected) << "the last layout saw the final size";
        window->setRootViewController(nullptr);
    }
    // The orientation lives in the shared Application, so it is put back to 1 for whatever runs
    // after this test.
    Application::shared().setDeviceOrientation(1);
}

// Counts the layouts it is told of.
class CountingPage : public ViewController {
public:
    // Counts only completed layouts, so the count shows which view's layout reached this
    // controller.
    void viewDidLayoutSubviews() override { ++layouts; }
    int layouts = 0;
};

// A controller hears about layouts of its current view only. Once setView replaces that view,
// layouts of the old view no longer reach the controller.
TEST_F(UiLayout, AViewTellsOnlyTheControllerItBelongsTo) {
    auto page = std::make_shared<CountingPage>();
    // Asking for the view loads it, and the first layoutIfNeeded counts as 1.
    auto old = page->view();
    old->layoutIfNeeded();
    EXPECT_EQ(page->layouts, 1);
    auto replacement = std::make_shared<View>(Rect{0, 0, 10, 10});
    page->setView(replacement);
    // The old view is marked dirty first so layoutIfNeeded really lays it out. If the count still
    // moves, the controller is still listening to it.
    old->setNeedsLayout();
    old->layoutIfNeeded();
    EXPECT_EQ(page->layouts, 1) << "a view the controller gave up";
    // The replacement's first layout is the second one the controller hears about.
    replacement->layoutIfNeeded();
    EXPECT_EQ(page->layouts, 2);
}

struct ResizeCase {
    const char* name;
    int mask;
    Rect expected;
};

// With width +100 and height -50, the change is split among the flexible parts in proportion to
// their sizes. For example, margins of 10 and 10 around a width of 80 become 20, 160 and 20. A
// flexible top margin alone takes the whole -50: 10 - 50 = -40.
TEST_F(UiLayout, AutoresizingMasksShareASizeChangeAmongTheFlexibleParts) {
    namespace ar = autoresizing;
    // A 100 x 100 view with a subview at (10, 10, 80, 20) becomes 200 x 50.
    const ResizeCase cases[] = {
        {"fixed", ar::None, {10, 10, 80, 20}},
        {"flexible width", ar::FlexibleWidth, {10, 10, 180, 20}},
        {"keeps to the right", ar::FlexibleLeftMargin, {110, 10, 80, 20}},
        {"stays centred", ar::FlexibleLeftMargin | ar::FlexibleRightMargin, {60, 10, 80, 20}},
        {"keeps to the bottom at full width", ar::FlexibleWidth | ar::FlexibleTopMargin, {10, -40, 180, 20}},
        {"keeps to the top at full width", ar::FlexibleWidth | ar::FlexibleBottomMargin, {10, 10, 180, 20}},
        {"width and both margins",
         ar::FlexibleLeftMargin | ar::FlexibleWidth | ar::FlexibleRightMargin,
         {20, 10, 160, 20}},
    };
    // Each case builds its own host and subview, so masks never carry over from one case to the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = std::make_shared<View>(Rect{0, 0, 100, 100});
        auto sub = std::make_shared<View>(Rect{10, 10, 80, 20});
        // The mask is set before the subview is added, so it applies from the first resize of the
        // host.
        sub->setAutoresizingMask(c.mask);
        host->addSubview(sub);
        host->setFrame({0, 0, 200, 50});
        EXPECT_EQ(sub->frame(), c.expected);
        // Resizing back must land exactly on the original frame, so the proportional split undoes
        // itself for these numbers.
        host->setFrame({0, 0, 100, 100});
        EXPECT_EQ(sub->frame(), (Rect{10, 10, 80, 20})) << "and back";
    }
    auto host = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto sub = std::make_shared<View>(Rect{10, 10, 80, 20});
    sub->setAutoresizingMask(autoresizing::FlexibleWidth);
    host->addSubview(sub);
    // Turning off autoresizing on the host overrides the subview's FlexibleWidth mask entirely.
    host->setAutoresizesSubviews(false);
    host->setFrame({0, 0, 200, 50});
    EXPECT_EQ(sub->frame(), (Rect{10, 10, 80, 20})) << "a view that does not autoresize its subviews";
}

// A picker that records what it was told.
class PickerDelegate : public ContactPickerDelegate {
public:
    // Keeps only the given name of each picked contact, in the order the picks arrive.
    void contactPicker(ContactPickerViewController&, const platform::Contact& contact) override {
        picked.push_back(contact.givenName);
    }
    // Counts cancellations, so tests can tell cancel apart from a pick and check that it happened
    // only once.
    void contactPickerDidCancel(ContactPickerViewController&) override { ++cancelled; }
    std::vector<std::string> picked;
    int cancelled = 0;
};

class UiLayoutPicker : public uitest::UiTest {
protected:
    // Writes a two-card contacts file into the test home and points VQ_CONTACTS_FILE at it. The
    // picker's two rows checked below come from these cards.
    void SetUp() override {
        UiTest::SetUp();
        path = env.home() + "/book.vcf";
        testsupport::writeTextFile(path,
                                   "BEGIN:VCARD\nVERSION:3.0\nN:Zhang;San;;;\nEND:VCARD\n"
                                   "BEGIN:VCARD\nVERSION:3.0\nN:Li;Si;;;\nEND:VCARD\n");
        // The last argument, 1, overwrites any value already in the environment, so this file is
        // used even if the variable was set before.
        setenv("VQ_CONTACTS_FILE", path.c_str(), 1);
    }
    void TearDown() override {
        // The variable is removed again so the next test does not read this file.
        unsetenv("VQ_CONTACTS_FILE");
        UiTest::TearDown();
    }
    // The picker over a window, once its presentation has ended.
    std::shared_ptr<ContactPickerViewController> present(std::shared_ptr<Window>& window) {
        // The window is stored through the reference so the caller can tap it and check what it
        // presents.
        window = showOnWindow(std::make_shared<ViewController>());
        auto picker = std::make_shared<ContactPickerViewController>();
        picker->delegate = delegate;
        EXPECT_TRUE(window->rootViewController()->presentViewController(picker, true));
        // Lets the animated presentation finish before the picker is returned, so row and button
        // frames are final.
        advance(1);
        return picker;
    }
    // Centre of the view in window coordinates: the point that tap and viewAt use.
    static Point middle(const View& v) {
        Rect r = v.convertToWindow(v.bounds());
        return {r.midX(), r.midY()};
    }
    std::string path;
    std::shared_ptr<PickerDelegate> delegate = std::make_shared<PickerDelegate>();
};

// The second row sits at y 108, just below the first row that starts under the 20 + 44 = 64 points
// of status bar and bar. A tap at its centre picks the second card's given name and dismisses the
// picker.
TEST_F(UiLayoutPicker, APresentedPickerShowsItsBarAndRowsAndTakesATapOnARow) {
    std::shared_ptr<Window> window;
    auto picker = present(window);
    ASSERT_EQ(picker->rows().size(), 2u);
    EXPECT_EQ(picker->cancelButton()->frame(), (Rect{8, 20, 72, 44})) << "below the status bar";
    EXPECT_EQ(picker->rows()[1]->convertToWindow(picker->rows()[1]->bounds()), (Rect{0, 108, 375, 44}));
    window->tap(middle(*picker->rows()[1]));
    advance(1);
    EXPECT_EQ(delegate->picked, std::vector<std::string>{"Si"});
    EXPECT_EQ(delegate->cancelled, 0);
    EXPECT_FALSE(window->rootViewController()->presentedViewController()) << "the picker went";
}

// After turning to 3 the picker fills 667 x 375 and its rows take the new width. viewAt proves
// Cancel is hit where its frame now is, not only drawn there.
TEST_F(UiLayoutPicker, CancelIsTappedWhereItShowsAlsoAfterARotation) {
    std::shared_ptr<Window> window;
    auto picker = present(window);
    Application::shared().setDeviceOrientation(3);
    advance(1);
    EXPECT_EQ(picker->view()->frame(), (Rect{0, 0, 667, 375}));
    EXPECT_EQ(picker->rows()[0]->frame().width, 667) << "rows follow the width";
    EXPECT_EQ(window->viewAt(middle(*picker->cancelButton())), picker->cancelButton());
    window->tap(middle(*picker->cancelButton()));
    advance(1);
    EXPECT_EQ(delegate->cancelled, 1);
    EXPECT_TRUE(delegate->picked.empty());
    // Orientation is shared, so it is turned back to 1 for later tests.
    Application::shared().setDeviceOrientation(1);
}

// The picker owns the keyboard: Escape cancels it as its "Cancel" does;
// Return has no default action to take and answers nothing; no key gets
// past it to the page.
TEST_F(UiLayoutPicker, EscapeCancelsThePickerAndReturnPicksNothing) {
    std::shared_ptr<Window> window;
    auto picker = present(window);
    // While presented, the picker receives every key first.
    EXPECT_EQ(window->keyboardOwner(), picker);
    // Return and other keys are taken (true) but neither pick nor cancel, and the picker stays
    // presented.
    EXPECT_TRUE(window->keyDown(Key::Return)) << "taken, not passed to the page";
    EXPECT_TRUE(window->keyDown(Key::Other));
    advance(1);
    EXPECT_EQ(delegate->cancelled, 0);
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_EQ(window->rootViewController()->presentedViewController(), picker) << "the picker stays";

    EXPECT_TRUE(window->keyDown(Key::Escape));
    // The second Escape arrives while the dismissal is already running. It is still taken, but the
    // delegate hears only one cancel.
    EXPECT_TRUE(window->keyDown(Key::Escape)) << "a second Escape while it goes";
    advance(1);
    EXPECT_EQ(delegate->cancelled, 1) << "cancelled once";
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_FALSE(window->rootViewController()->presentedViewController()) << "the picker went";
}

class UiLayoutScan : public uitest::UiTest {
protected:
    // Clears any camera test frame and grants camera access, so each scan test starts from the
    // same camera state.
    void SetUp() override {
        UiTest::SetUp();
        platform::Camera::setTestFrame(nullptr);
        Permission::setStatus(AccessKind::Camera, AccessStatus::Authorized);
    }
    void TearDown() override {
        // Orientation is put back to 1 even when a test fails midway.
        Application::shared().setDeviceOrientation(1);
        UiTest::TearDown();
    }
};

// The scan screen repositions its frame, scan line and buttons for the rotated size.
TEST_F(UiLayoutScan, TheScanScreenRedrawsItsFrameAndPlacesItsButtonsAfterARotation) {
    auto window = showOnWindow(std::make_shared<ViewController>());
    auto screen = std::make_shared<VQQrViewController>();
    ASSERT_TRUE(window->rootViewController()->presentViewController(screen, false));
    advance(1);
    ASSERT_TRUE(screen->cancel());
    // In portrait Cancel is centred, since (375 - 80) / 2 = 147.5, and its bottom is 30 above the
    // screen edge: 607 + 30 = 637.
    EXPECT_EQ(screen->cancel()->frame(), (Rect{147.5, 607, 80, 30}));

    Application::shared().setDeviceOrientation(3);
    advance(1);
    ASSERT_EQ(screen->view()->bounds().size(), (Size{667, 375}));
    Rect scan = screen->scanRect();
    // 547 is 120 less than the turned width of 667.
    EXPECT_EQ(scan.width, 547);
    // The drawn frame: its shade covers the whole turned view, its outline the new rectangle.
    EXPECT_EQ(screen->frameView()->frame(), (Rect{0, 0, 667, 375}));
    bool outline = false;
    // Looks for a subview of the frame view whose frame equals the new scan rectangle.
    for (auto& v : screen->frameView()->subviews()) outline = outline || v->frame() == scan;
    EXPECT_TRUE(outline) << "the scan rectangle is drawn where it now is";
    ASSERT_TRUE(screen->scanLineView());
    EXPECT_EQ(screen->scanLineView()->frame().width, scan.width);

    Rect cancel = screen->cancel()->frame();
    // After the turn the same rules give (667 - 80) / 2 = 293.5 and 315 + 30 = 345, again 30 above
    // the bottom.
    EXPECT_EQ(cancel, (Rect{293.5, 315, 80, 30}));
    EXPECT_EQ(window->viewAt({cancel.midX(), cancel.midY()}), screen->cancel()) << "Cancel is on screen";
    // The album button shares Cancel's x after the turn.
    EXPECT_EQ(screen->album()->frame().x, 293.5);
}

}  // namespace
