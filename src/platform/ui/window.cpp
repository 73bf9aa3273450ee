/*
 * Window keeps a process-wide registry of live windows and of the key window, sizes itself to the
 * device screen, and hosts the root controller's view with presented controllers' views above it.
 * Controllers get appearance transitions only when the window is key and not hidden. Pointer
 * events go to the shared gesture arena after a layout pass; wheel turns climb from the hit view
 * through its superviews; keys go to the topmost presented controller that owns the keyboard.
 */
#include "platform/ui/window.h"

#include "platform/device/device.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/loop_scope.h"
#include "platform/ui/view_controller.h"

#include <algorithm>

namespace platform::ui {

namespace {

struct Registry {
    std::vector<Window*> windows;  // live windows; each removes itself when destroyed
    // A raw pointer; the destructor clears it, so it never points at a destroyed window.
    Window* key = nullptr;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

Window::Window() : View(Rect{0, 0, Device::screenWidth(), Device::screenHeight()}) {
    registry().windows.push_back(this);
    Application::shared();  // hooks the windows to the device's orientation
}

Window::~Window() {
    auto& r = registry();
    r.windows.erase(std::remove(r.windows.begin(), r.windows.end(), this), r.windows.end());
    if (r.key == this) r.key = nullptr;
}

// Windows whose weak_from_this cannot be locked, such as one not owned by a shared_ptr or already
// being destroyed, are left out.
std::vector<std::shared_ptr<Window>> Window::allWindows() {
    std::vector<std::shared_ptr<Window>> out;
    for (auto* w : registry().windows)
        if (auto s = std::static_pointer_cast<Window>(w->weak_from_this().lock())) out.push_back(s);
    return out;
}

std::shared_ptr<Window> Window::keyWindow() {
    auto* w = registry().key;
    return w ? std::static_pointer_cast<Window>(w->weak_from_this().lock()) : nullptr;
}

bool Window::isKeyWindow() const { return registry().key == this; }

void Window::makeKeyAndVisible() {
    registry().key = this;
    // Read before unhiding, so the root controller gets its appearance calls when the window was
    // hidden or the controller was not yet visible.
    bool wasHidden = isHidden();
    setHidden(false);
    if (root_ && (wasHidden || !root_->isVisible())) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
    Application::shared().updateStatusBarAppearance();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    auto old = root_;
    // Taken before root_ changes, so the old and new controllers see the same visibility.
    bool visible = isKeyWindow() && !isHidden();
    if (old) {
        if (visible) old->beginAppearanceTransition(false, false);
        // Checked first, so a controller whose view never loaded is not asked for it.
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (visible) old->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (!root_) return;
    auto v = root_->view();
    v->setFrame(bounds());
    if (visible) root_->beginAppearanceTransition(true, false);
    // Index 0 keeps the root view below the views of presented controllers.
    insertSubview(v, 0);
    v->layoutIfNeeded();
    if (visible) root_->endAppearanceTransition();
    if (visible) Application::shared().updateStatusBarAppearance();
}

void Window::screenChanged() {
    setFrame({0, 0, Device::screenWidth(), Device::screenHeight()});
    setNeedsLayout();
    layoutIfNeeded();
}

void Window::layoutSubviews() {
    // The root controller and every presented controller cover the window.
    Rect b{0, 0, frame().width, frame().height};
    // Follows the presentation chain from the root; a view that is animating or attached elsewhere
    // keeps its frame.
    for (auto c = root_; c; c = c->presentedViewController()) {
        if (c->isViewLoaded() && c->view()->superview().get() == this && !isAnimating(*c->view()))
            c->view()->setFrame(b);
    }
}

EdgeInsets Window::ownSafeAreaInsets() const {
    EdgeInsets in;
    // Only the status bar adds an inset; with it hidden, every inset is zero.
    if (!Application::shared().isStatusBarHidden()) in.top = StatusBar::kHeight;
    return in;
}

void Window::pointerDown(Point p, double time) {
    // Laying out first lets the arena hit-test against current frames.
    layoutIfNeeded();
    GestureArena::shared().pointerDown(std::static_pointer_cast<View>(shared_from_this()), p, time);
}

void Window::pointerMove(Point p, double time) { GestureArena::shared().pointerMove(p, time); }

void Window::pointerUp(Point p, double time) { GestureArena::shared().pointerUp(p, time); }

void Window::pointerCancel() { GestureArena::shared().pointerCancel(); }

void Window::tap(Point p) {
    pointerDown(p);
    pointerUp(p);
}

WheelResult Window::scrollWheel(Point p, Point delta, double time) {
    // A negative time, the default, means now on the main loop.
    if (time < 0) time = detail::mainLoopNow();
    for (auto v = viewAt(p); v; v = v->superview()) {
        WheelResult r = v->scrollWheel(delta, time);
        if (r != WheelResult::Ignored) return r;
    }
    return WheelResult::Ignored;
}

std::shared_ptr<View> Window::viewAt(Point p) {
    layoutIfNeeded();
    return hitTest(p);
}

std::shared_ptr<ViewController> Window::keyboardOwner() const {
    auto top = root_;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    // The root controller never owns the keyboard; only a presented one can.
    return top && top != root_ && top->ownsKeyboard() ? top : nullptr;
}

bool Window::keyDown(Key key) {
    auto owner = keyboardOwner();
    if (!owner) return false;
    // One going away takes the key too, so that a second Return cannot
    // reach the page behind it.
    if (!owner->isBeingDismissed()) owner->keyPressed(key);
    // True even while the owner is being dismissed, so the key is still swallowed.
    return true;
}

void Window::didAddSubview(View* subview) {
    // A passing message (a toast, which lets touches through) shows above
    // everything, alerts included.
    if (dynamic_cast<HUD*>(subview)) return;
    std::shared_ptr<View> lowestAlert;
    for (auto c = root_; c; c = c->presentedViewController()) {
        // A controller whose view is not loaded neither matches the new subview nor counts as an
        // alert.
        if (!c->isViewLoaded()) continue;
        // Presented views keep the order of their presentation.
        if (c->view().get() == subview) return;
        if (!lowestAlert && dynamic_cast<AlertController*>(c.get()) && c->view()->superview().get() == this)
            lowestAlert = c->view();
    }
    // With root, a sheet and then an alert presented, a subview added later goes directly under
    // the alert's view.
    if (lowestAlert) insertSubviewBelow(subview->shared_from_this(), lowestAlert);
}

}  // namespace platform::ui
