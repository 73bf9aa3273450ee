/*
 * Implements the view controller: a view loaded on first use, a four-state appearance cycle that
 * sends each will/did callback once, and modal presentation over the outermost container.
 * Presenting links the host and the presented controller through presented_ and presenting_, puts
 * the new view on the window and animates it; dismissing finds the host and target from those
 * links, ends any transition still running, removes whatever the target presents, and animates the
 * view away. Each transition ends in a Finisher that runs once. The animation's end owns it, and
 * finishTransition_ refers to it weakly, so a later call can run it early.
 */
#include "platform/ui/view_controller.h"

#include "platform/device/device.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace {

// Runs a transition's end once, whether the animation ends or someone
// needs it finished now.
struct Finisher {
    // The transition's end step; it is empty once it has run.
    std::function<void()> body;
    void operator()() {
        if (!body) return;
        // The body is moved out and cleared before it runs, so a call made from inside the body
        // (through finishTransition_) finds nothing left to do.
        auto b = std::move(body);
        body = nullptr;
        b();
    }
};

// The controller's way to end its transition early. The running animation
// owns the finishing step, which holds the controllers; the controller only
// refers to it, so a transition that never ends (its run loop went away)
// keeps no controller alive.
std::function<void()> finisherOf(const std::shared_ptr<Finisher>& finish) {
    // Only the animation's end handler owns the Finisher. Once that is gone, this lambda does
    // nothing.
    return [weak = std::weak_ptr<Finisher>(finish)] {
        if (auto f = weak.lock()) (*f)();
    };
}

}  // namespace

ViewController::ViewController() = default;

// Clears the back reference only if the view still names this controller; setView on another
// controller may have claimed it.
ViewController::~ViewController() {
    // The view may outlive its controller (another owner holds it).
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
    // loadingView_ makes a call to view() from inside loadView return null instead of recursing.
    // If loadView sets no view, a screen-sized one is made. viewDidLoad runs after the flag is
    // cleared, so it sees the loaded view.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        if (!view_) setView(std::make_shared<View>(Rect{0, 0, Device::screenWidth(), Device::screenHeight()}));
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view is released only if it still names this controller.
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->controller_ = this;
}

void ViewController::loadView() {
    setView(std::make_shared<View>(Rect{0, 0, Device::screenWidth(), Device::screenHeight()}));
}

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationItem()->setTitle(title);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>();
    return navigationItem_;
}

int ViewController::supportedInterfaceOrientations() const {
    return Device::isPhone() ? orientation_mask::AllButUpsideDown : orientation_mask::All;
}

int ViewController::preferredInterfaceOrientationForPresentation() const { return Device::orientation(); }

bool ViewController::prefersStatusBarHidden() const { return Device::isPhone() && Device::isLandscape(); }

void ViewController::setNeedsStatusBarAppearanceUpdate() { Application::shared().updateStatusBarAppearance(); }

// Walks up from the parent, not from this controller, and returns the first NavigationController
// among the ancestors.
std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::outermost() {
    auto c = shared_from_this();
    while (auto p = c->parent_.lock()) c = p;
    return c;
}

// The animated flag is stored even when the call is ignored, and endAppearanceTransition passes on
// the stored value. A second begin in the same direction returns before any callback or
// forwarding, so viewWillAppear and viewWillDisappear are sent once per transition. view() makes
// sure the view exists before viewWillAppear.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    lastAnimated_ = animated;
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        appearance_ = Appearance::Appearing;
        view();
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    forwardAppearance(true, appearing, animated);
}

// Acts only from Appearing or Disappearing, so an end without a begin, or a second end, sends
// nothing.
void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(lastAnimated_);
        forwardAppearance(false, true, lastAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(lastAnimated_);
        forwardAppearance(false, false, lastAnimated_);
    }
}

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    // A null controller, or one that would present itself, is refused.
    if (!controller || controller.get() == this) return false;
    auto host = outermost();
    // A dismissal still running ends now: what a choice on a closing sheet
    // presents (a question, a screen) is shown instead of being refused.
    if (host->presented_ && host->presented_->beingDismissed_)
        if (auto f = std::move(host->presented_->finishTransition_)) f();
    // A dismissal ended just above has already cleared host->presented_ in its finisher, so only a
    // presentation that is still live is refused here.
    if (host->presented_ || controller->presenting_.lock() || controller->parent_.lock()) return false;
    // isViewLoaded is checked first, so asking for the window never loads the host's view.
    Window* window = host->isViewLoaded() ? host->view()->window() : nullptr;
    if (!window) return false;
    auto windowView = window->shared_from_this();

    bool full = controller->modalPresentationStyle == ModalPresentationStyle::FullScreen;
    // The links are set before the appearance callbacks, so those callbacks already see the
    // presenter and isBeingPresented.
    host->presented_ = controller;
    controller->presenting_ = host;
    controller->beingPresented_ = true;

    auto v = controller->view();
    if (full) host->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    // Measured only now: a controller pinned to an orientation turns the
    // device as it appears, and then fills the turned window.
    Rect b = window->bounds();
    // The origin is zeroed, so the view sits at the window's top-left corner even when the
    // window's bounds origin is not (0, 0).
    b.x = b.y = 0;
    windowView->addSubview(v);
    v->setFrame(b);
    v->layoutIfNeeded();

    auto finish = std::make_shared<Finisher>();
    std::weak_ptr<ViewController> weakHost = host;
    // The host is held weakly and may be gone by the end. A full-screen host's view leaves the
    // window only after the new view covers it.
    finish->body = [weakHost, controller, full, completion = std::move(completion)] {
        controller->beingPresented_ = false;
        auto h = weakHost.lock();
        if (h && full && h->isViewLoaded()) h->view()->removeFromSuperview();  // covered: off the window
        if (h && full) h->endAppearanceTransition();
        controller->endAppearanceTransition();
        Application::shared().updateStatusBarAppearance();
        Application::shared().attemptRotationToDeviceOrientation();
        if (completion) completion();
    };
    controller->finishTransition_ = finisherOf(finish);
    // The finished flag is ignored, so an interrupted animation ends the transition the same way
    // as a completed one.
    auto end = [finish](bool) { (*finish)(); };
    // Slides up from below: in a 320×568 window the view starts at y = 568 and moves to y = 0 over
    // kPresentDuration.
    if (animated && full) {
        v->setFrame(b.offsetBy(0, b.height));
        animate(
            kPresentDuration, [&] { v->setFrame(b); }, end);
    } else if (animated) {
        v->setAlpha(0);
        animate(
            kAlertPresentDuration, [&] { v->setAlpha(1); }, end);
    } else {
        // Even without animation, the end goes through animate with zero duration and the same end
        // handler.
        animate(0, {}, end);
    }
    return true;
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    std::shared_ptr<ViewController> host, target;
    // If this controller presents one, that one is dismissed. If this controller is presented, it
    // dismisses itself. Otherwise the request goes to the parent container, and a controller with
    // none of these links does nothing.
    if (presented_) {
        host = shared_from_this();
        target = presented_;
    } else if (auto p = presenting_.lock()) {
        host = p;
        target = shared_from_this();
    } else if (auto parent = parent_.lock()) {
        parent->dismissViewController(animated, std::move(completion));
        return;
    } else {
        return;
    }
    // A second dismissal while one is running is ignored.
    if (target->beingDismissed_) return;
    // A presentation still running ends now: the dismissal starts from its end.
    if (auto f = std::move(target->finishTransition_)) f();
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly.
    target->finishTransition_ = nullptr;

    // Controllers presented above the target are taken off first.
    target->dismissPresentedAbove();
    bool full = target->modalPresentationStyle == ModalPresentationStyle::FullScreen;
    target->beingDismissed_ = true;
    auto v = target->view();
    // The window is read before the callbacks run. With no window, the presenter is not put back.
    Window* window = v->window();
    target->beginAppearanceTransition(false, animated);
    if (full && window) uncoverPresenter(host, *window, v, animated);
    runDismissal(host, target, v, full, animated, std::move(completion));
}

void ViewController::dismissPresentedAbove() {
    // What this controller presents goes with it, without animations of its own.
    std::vector<std::shared_ptr<ViewController>> above;
    // If the target presents A and A presents B, then above holds A then B, and B is handled
    // first.
    for (auto c = presented_; c; c = c->presented_) above.push_back(c);
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        auto c = *it;
        if (auto f = std::move(c->finishTransition_)) f();
        c->beginAppearanceTransition(false, false);
        if (c->isViewLoaded()) c->view()->removeFromSuperview();
        c->endAppearanceTransition();
        // The presenter is unlinked as well, so presented_ never names a controller that has gone.
        if (auto p = c->presenting_.lock()) p->presented_ = nullptr;
        c->presenting_.reset();
    }
}

void ViewController::uncoverPresenter(const std::shared_ptr<ViewController>& host, Window& window,
                                      const std::shared_ptr<View>& coveringView, bool animated) {
    // A full-screen presentation took the host's view off the window: it
    // comes back below the leaving view, laid out for the window as it is now.
    if (!host->isViewLoaded()) return;
    auto hv = host->view();
    // A full-screen presentation took the host's view off the window. The view goes back below the
    // covering view so the covering view stays on top while it animates away, and it takes the
    // window's current bounds in case the window turned meanwhile.
    if (!hv->superview()) {
        window.insertSubviewBelow(hv, coveringView);
        hv->setFrame(window.bounds());
        hv->layoutIfNeeded();
    }
    // The matching end call comes from runDismissal's finisher, and only for full screen.
    host->beginAppearanceTransition(true, animated);
}

void ViewController::runDismissal(const std::shared_ptr<ViewController>& host,
                                  const std::shared_ptr<ViewController>& target, const std::shared_ptr<View>& v,
                                  bool full, bool animated, std::function<void()> completion) {
    auto finish = std::make_shared<Finisher>();
    // The frame before the animation is kept, and the finisher restores it and the alpha, so the
    // controller can be presented again in its old state.
    Rect restore = v->frame();
    finish->body = [host, target, full, restore, completion = std::move(completion)] {
        auto tv = target->view();
        tv->removeFromSuperview();
        tv->setAlpha(1);
        tv->setFrame(restore);
        host->presented_ = nullptr;
        target->presenting_.reset();
        target->beingDismissed_ = false;
        // The host's appearance ends only for full screen, matching the begin call in
        // uncoverPresenter.
        target->endAppearanceTransition();
        if (full) host->endAppearanceTransition();
        Application::shared().updateStatusBarAppearance();
        Application::shared().attemptRotationToDeviceOrientation();
        if (completion) completion();
    };
    // The finisher is the target's until it runs, so a new presentation can end it early.
    target->finishTransition_ = finisherOf(finish);
    auto end = [finish](bool) { (*finish)(); };
    // Slides down by its own height: a view at (0, 0, 320, 568) ends at y = 568.
    if (animated && full) {
        Rect b = v->frame();
        animate(
            kPresentDuration, [&] { v->setFrame(b.offsetBy(0, b.height)); }, end);
    } else if (animated) {
        // An over-full-screen view fades to alpha 0; the finisher sets the alpha back to 1.
        animate(
            kAlertPresentDuration, [&] { v->setAlpha(0); }, end);
    } else {
        animate(0, {}, end);
    }
}

}  // namespace platform::ui
