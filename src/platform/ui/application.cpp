/*
 * Keeps one Application per main run loop, made again when the loop changes, and ties it to the
 * device orientation. A hook registered on first use makes each orientation change tell every
 * window of the new screen, update the status bar and then tell the orientation observers.
 * setDeviceOrientation calls attemptRotationToDeviceOrientation, which asks the topmost
 * full-screen controller what it allows, then rotateInterface and Device::setOrientation, whose
 * change returns through that hook. State and orientation observers are kept by id in the order
 * added and called from copies, so an observer may add or remove observers.
 */
#include "platform/ui/application.h"

#include "platform/core/run_loop.h"
#include "platform/device/device.h"
#include "platform/ui/loop_scope.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

#include <algorithm>

namespace platform::ui {

namespace {

// `deviceHooked` outlives each new `app`, so the hook is registered once; it calls shared() every
// time and reaches whichever application is current.
struct Slot {
    std::unique_ptr<Application> app;
    std::weak_ptr<RunLoop> loop;
    bool loopSeen = false;
    bool deviceHooked = false;
};

Slot& slot() {
    static Slot s;
    return s;
}

// Orientations 1 to 4 are bits 1 to 4 of the mask: mask 22 (bits 1, 2 and 4) allows 1, 2 and 4 but
// not 3. Other values never match.
bool inMask(int mask, int orientation) { return orientation >= 1 && orientation <= 4 && (mask & (1 << orientation)); }

}  // namespace

Application& Application::shared() {
    auto& s = slot();
    if (detail::mainLoopChanged(s.loop, s.loopSeen) || !s.app) s.app = std::make_unique<Application>();
    if (!s.deviceHooked) {
        // Whoever turns the interface (this object, the backend, a test),
        // the windows follow. Registered once: the device keeps observers for ever.
        s.deviceHooked = true;
        Device::onOrientationChange([](int orientation) {
            for (auto& w : Window::allWindows()) w->screenChanged();
            auto& app = Application::shared();
            app.updateStatusBarAppearance();
            auto observers = app.orientationObservers_;
            for (auto& [id, o] : observers) o(orientation);
        });
    }
    return *s.app;
}

// deviceOrientation_ starts at the device's current orientation.
Application::Application() : deviceOrientation_(Device::orientation()) {}

// Setting the same state notifies no one.
void Application::setState(ApplicationState state) {
    if (state == state_) return;
    state_ = state;
    auto observers = stateObservers_;
    for (auto& [id, o] : observers) o(state);
}

// Both kinds of observer draw ids from the one counter, so an id never names a state and an
// orientation observer at once.
int Application::addStateObserver(std::function<void(ApplicationState)> observer) {
    int id = nextObserver_++;
    stateObservers_.emplace_back(id, std::move(observer));
    return id;
}

void Application::removeStateObserver(int id) {
    std::erase_if(stateObservers_, [id](auto& e) { return e.first == id; });
}

void Application::setBadgeNumber(int badge) { badge_ = badge; }

void Application::setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

// Every URL is recorded, even with no opener, in which case the result is false.
bool Application::openURL(const std::string& url) {
    opened_.push_back(url);
    return opener_ ? opener_(url) : false;
}

// A set suspender may take over (true) unless already in the background. Otherwise an active app
// passes through Inactive, each step notifying the observers; an inactive one goes straight to
// Background.
void Application::suspend() {
    if (state_ != ApplicationState::Background && suspender_) {
        auto suspender = suspender_;
        if (suspender()) return;
    }
    // Active -> inactive -> background, as when the user leaves the app.
    if (state_ == ApplicationState::Active) setState(ApplicationState::Inactive);
    setState(ApplicationState::Background);
}

// The interface orientation, which can differ from deviceOrientation_.
int Application::statusBarOrientation() const { return Device::orientation(); }

void Application::setStatusBarHidden(bool hidden) {
    if (hidden == statusBar_.hidden) return;
    statusBar_.hidden = hidden;
    // Bars placed under the status bar move.
    for (auto& w : Window::allWindows()) {
        w->setNeedsLayout();
        // Each loaded controller along the presentation chain is laid out again, not only the
        // root.
        for (auto c = w->rootViewController(); c; c = c->presentedViewController())
            if (c->isViewLoaded()) c->view()->setNeedsLayout();
        // Pages inside containers start below the status bar, or at the top without it.
        w->safeAreaInsetsDidChange();
    }
    View::notifyChanged();
}

void Application::setStatusBarStyle(int style) {
    if (style == statusBar_.style) return;
    statusBar_.style = style;
    View::notifyChanged();
}

// Example: root, then full-screen A, then an alert: A is returned. A full-screen controller being
// dismissed is passed over, but full-screen ones above it still count.
std::shared_ptr<ViewController> Application::topmostController() const {
    auto window = Window::keyWindow();
    if (!window) return nullptr;
    auto c = window->rootViewController();
    if (!c) return nullptr;
    // The last full-screen presentation decides; alerts and sheets over it do not.
    for (auto p = c->presentedViewController(); p; p = p->presentedViewController())
        if (p->modalPresentationStyle == ModalPresentationStyle::FullScreen && !p->isBeingDismissed()) c = p;
    return c;
}

// The hidden flag and the style are read from separate child chains, which may end at different
// controllers.
void Application::updateStatusBarAppearance() {
    auto top = topmostController();
    if (!top) return;
    auto hiddenFrom = top;
    for (auto c = hiddenFrom->childViewControllerForStatusBarHidden(); c;
         c = c->childViewControllerForStatusBarHidden())
        hiddenFrom = c;
    auto styleFrom = top;
    for (auto c = styleFrom->childViewControllerForStatusBarStyle(); c; c = c->childViewControllerForStatusBarStyle())
        styleFrom = c;
    setStatusBarHidden(hiddenFrom->prefersStatusBarHidden());
    setStatusBarStyle(styleFrom->preferredStatusBarStyle());
}

// Any value is stored; only 1 to 4 start a rotation.
void Application::setDeviceOrientation(int orientation) {
    deviceOrientation_ = orientation;
    if (orientation >= 1 && orientation <= 4) attemptRotationToDeviceOrientation();
}

bool Application::deviceRespondsTo(const std::string& selector) {
    return selector == "setOrientation:" || selector == "orientation";
}

// Order of choice: the device orientation, when allowed and the controller autorotates; else the
// current one stays if allowed; else the preferred one if allowed; else the first allowed of 1, 3,
// 4, 2. Example: allowed 3 and 4, device and current 1, preferred 2: rotates to 3. A mask allowing
// none of 1 to 4 changes nothing.
void Application::attemptRotationToDeviceOrientation() {
    auto c = topmostController();
    int current = Device::orientation();
    if (!c) {
        // Nothing on screen to ask: the interface follows the device.
        if (inMask(orientation_mask::All, deviceOrientation_)) rotateInterface(deviceOrientation_);
        return;
    }
    int mask = c->supportedInterfaceOrientations();
    if (inMask(mask, deviceOrientation_) && c->shouldAutorotate()) {
        rotateInterface(deviceOrientation_);
        return;
    }
    if (inMask(mask, current)) return;
    // The current orientation is not allowed any more: take the preferred one.
    int preferred = c->preferredInterfaceOrientationForPresentation();
    if (inMask(mask, preferred)) {
        rotateInterface(preferred);
        return;
    }
    for (int o : {1, 3, 4, 2})
        if (inMask(mask, o)) {
            rotateInterface(o);
            return;
        }
}

void Application::rotateInterface(int orientation) {
    // An unchanged orientation does not reach the device, so the hook does not fire.
    if (orientation == Device::orientation()) return;
    Device::setOrientation(orientation);  // the hook above resizes the windows
}

int Application::addOrientationObserver(std::function<void(int)> observer) {
    int id = nextObserver_++;
    orientationObservers_.emplace_back(id, std::move(observer));
    return id;
}

void Application::removeOrientationObserver(int id) {
    std::erase_if(orientationObservers_, [id](auto& e) { return e.first == id; });
}

}  // namespace platform::ui
