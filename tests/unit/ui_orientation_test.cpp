// The interface orientation: device profiles, forcing, supported masks and
// the status bar.

#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using platform::Device;

namespace {

// mask and preferred are public so tests can change what the page answers while it is on screen.
class MaskedPage : public ViewController {
public:
    explicit MaskedPage(int m) : mask(m) {}
    int supportedInterfaceOrientations() const override { return mask; }
    int preferredInterfaceOrientationForPresentation() const override { return preferred; }
    int mask;
    int preferred = 1;
};

class UiOrientation : public uitest::UiTest {};

// The window frame follows the device profile and orientation directly. No layout call is needed:
// orientation 3 swaps 320 x 568 into 568 x 320.
TEST_F(UiOrientation, WindowFollowsTheDeviceProfileAndTheOrientation) {
    Device::setCurrent(*Device::profileNamed("iphonese"));
    auto window = std::make_shared<Window>();
    EXPECT_EQ(window->frame(), (Rect{0, 0, 320, 568}));
    Device::setOrientation(3);
    EXPECT_EQ(window->frame(), (Rect{0, 0, 568, 320}));
    Device::setOrientation(1);
    EXPECT_EQ(window->frame(), (Rect{0, 0, 320, 568}));
}

TEST_F(UiOrientation, DeviceOrientationTurnsTheInterfaceWithinTheSupportedMask) {
    auto page = std::make_shared<MaskedPage>(orientation_mask::Portrait);
    auto window = showOnWindow(page);
    auto& app = Application::shared();
    // Only the name the Application recognises answers true; any other name answers false.
    EXPECT_TRUE(Application::deviceRespondsTo("setOrientation:"));
    EXPECT_FALSE(Application::deviceRespondsTo("setColour:"));

    app.setDeviceOrientation(0);
    app.setDeviceOrientation(3);
    // The device is turned to 3, but a portrait-only mask keeps the status bar orientation at 1
    // and the width at 375.
    EXPECT_EQ(app.statusBarOrientation(), 1) << "a portrait-only page stays upright";
    EXPECT_EQ(window->frame().width, 375);

    // Once the mask allows all orientations, the same turn goes through, and the window and root
    // view become 667 x 375.
    page->mask = orientation_mask::All;
    app.setDeviceOrientation(0);
    app.setDeviceOrientation(3);
    EXPECT_EQ(app.statusBarOrientation(), 3);
    EXPECT_EQ(window->frame(), (Rect{0, 0, 667, 375}));
    EXPECT_EQ(page->view()->frame(), (Rect{0, 0, 667, 375})) << "the root view fills the turned window";
    EXPECT_TRUE(app.isStatusBarHidden()) << "a phone hides the status bar in landscape";

    app.setDeviceOrientation(0);
    app.setDeviceOrientation(1);
    EXPECT_EQ(app.statusBarOrientation(), 1);
    EXPECT_FALSE(app.isStatusBarHidden());
}

// Presenting a page that only allows landscape and prefers 3 turns the device. Dismissing it turns
// back to 1 for the portrait-only page below.
TEST_F(UiOrientation, PresentingALandscapeControllerTurnsAndDismissingTurnsBack) {
    auto page = std::make_shared<MaskedPage>(orientation_mask::Portrait);
    auto window = showOnWindow(page);
    auto viewer = std::make_shared<MaskedPage>(orientation_mask::Landscape);
    viewer->preferred = 3;
    page->presentViewController(viewer, true);
    advance(1);
    EXPECT_EQ(Device::orientation(), 3);
    EXPECT_EQ(viewer->view()->frame(), (Rect{0, 0, 667, 375}));
    viewer->dismissViewController(true);
    advance(1);
    EXPECT_EQ(Device::orientation(), 1);
}

// Turns the device as it appears and back as it goes, as a viewer pinned
// to an orientation does.
class TurningPage : public MaskedPage {
public:
    // Calls setDeviceOrientation from inside its own appearance callbacks, while the presentation
    // is still running.
    TurningPage() : MaskedPage(orientation_mask::Landscape) {}
    void viewWillAppear(bool animated) override {
        MaskedPage::viewWillAppear(animated);
        Application::shared().setDeviceOrientation(3);
    }
    void viewDidDisappear(bool animated) override {
        MaskedPage::viewDidDisappear(animated);
        Application::shared().setDeviceOrientation(1);
    }
};

// Runs both animated and at once. After turning, the viewer fills the turned window, and after
// dismissal the portrait page is back at 375 x 667.
TEST_F(UiOrientation, AControllerThatTurnsTheDeviceAsItAppearsFillsTheTurnedWindow) {
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        auto page = std::make_shared<MaskedPage>(orientation_mask::Portrait);
        auto window = showOnWindow(page);
        auto viewer = std::make_shared<TurningPage>();
        page->presentViewController(viewer, animated);
        advance(1);
        EXPECT_EQ(Device::orientation(), 3);
        EXPECT_EQ(viewer->view()->frame(), (Rect{0, 0, 667, 375}));
        viewer->dismissViewController(animated);
        advance(1);
        EXPECT_EQ(Device::orientation(), 1);
        EXPECT_EQ(page->view()->frame(), (Rect{0, 0, 375, 667}));
    }
}

TEST_F(UiOrientation, NavigationBarFollowsTheTurn) {
    auto nav = std::make_shared<NavigationController>(std::make_shared<MaskedPage>(orientation_mask::All));
    nav->navigationBar()->setTranslucent(false);
    auto window = showOnWindow(nav);
    // In portrait the opaque bar sits below the 20-point status bar.
    EXPECT_EQ(nav->navigationBar()->frame(), (Rect{0, 20, 375, 44}));
    Application::shared().setDeviceOrientation(4);
    // The base navigation controller answers with its own defaults (all but
    // upside down), which include landscape.
    EXPECT_EQ(Device::orientation(), 4);
    window->layoutIfNeeded();
    // In the turned orientation the status bar is hidden, so the bar moves to y 0 and the page
    // gets 375 - 44 = 331 of height.
    EXPECT_EQ(nav->navigationBar()->frame(), (Rect{0, 0, 667, 44}));
    EXPECT_EQ(nav->topViewController()->view()->frame(), (Rect{0, 44, 667, 331}));
}

TEST_F(UiOrientation, ApplicationStateObserversAndURLs) {
    auto& app = Application::shared();
    std::vector<ApplicationState> seen;
    int id = app.addStateObserver([&](ApplicationState s) { seen.push_back(s); });
    // suspend reports two states in order: Inactive, then Background.
    app.suspend();
    EXPECT_EQ(seen, (std::vector<ApplicationState>{ApplicationState::Inactive, ApplicationState::Background}));
    app.setState(ApplicationState::Active);
    // After the observer is removed, the Inactive set below is not recorded, so three states in
    // total were seen.
    app.removeStateObserver(id);
    app.setState(ApplicationState::Inactive);
    EXPECT_EQ(seen.size(), 3u);

    // Without a URL opener, openURL answers false.
    EXPECT_FALSE(app.openURL("tel:123")) << "nothing installed to open it";
    std::string opened;
    app.setUrlOpener([&](const std::string& u) {
        opened = u;
        return true;
    });
    EXPECT_TRUE(app.openURL("https://example.com/"));
    EXPECT_EQ(opened, "https://example.com/");
    // openedURLs also keeps the URL that could not be opened, in call order.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"tel:123", "https://example.com/"}));
}

}  // namespace
