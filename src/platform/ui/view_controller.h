#pragma once
// View controllers: a view loaded on first use, appearance callbacks, the
// rotation and status-bar questions, and modal presentation.
//
// Appearance callbacks (viewWillAppear … viewDidDisappear) are sent only
// while the controller is part of a visible window: the window's root
// controller, a navigation controller's top page, or a presented controller.

#include "platform/ui/view.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class NavigationController;
class NavigationItem;

enum class ModalPresentationStyle {
    // Covers the window; the presenter's view leaves the window meanwhile
    // and disappears (appearance callbacks).
    FullScreen,
    // Drawn over the presenter, which stays on screen (alerts, sheets).
    OverFullScreen,
};

// The keys a native panel answers; any other key is Other.
enum class Key { Return, Escape, Other };

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    static constexpr double kPresentDuration = 0.35;
    static constexpr double kAlertPresentDuration = 0.2;

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // ---- the view ----
    // Loads the view on first use (loadView, then viewDidLoad).
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the view (normally from loadView).
    void setView(std::shared_ptr<View> view);
    // Makes the view; the default is a plain view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}

    // ---- appearance ----
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // Around every layout of the view (presentation, push, rotation, a new
    // window size, setNeedsLayout): before its own layoutSubviews and after.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    bool isVisible() const { return appearance_ == Appearance::Appeared; }
    bool isAppearingOrVisible() const {
        return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing;
    }

    // ---- title and navigation item ----
    std::string title() const { return title_; }
    // Also the navigation item's title.
    virtual void setTitle(const std::string& title);
    std::shared_ptr<NavigationItem> navigationItem();

    // ---- rotation and status bar (the phone platform's defaults) ----
    // A mask of orientation_mask bits. Default: all but upside down on a
    // phone, all four on a tablet.
    virtual int supportedInterfaceOrientations() const;
    // Default: the current interface orientation.
    virtual int preferredInterfaceOrientationForPresentation() const;
    virtual bool shouldAutorotate() const { return true; }
    // Default: hidden in landscape on a phone, shown otherwise.
    virtual bool prefersStatusBarHidden() const;
    // 0 dark text, 1 light text.
    virtual int preferredStatusBarStyle() const { return 0; }
    // 0 none, 1 fade, 2 slide.
    virtual int preferredStatusBarUpdateAnimation() const { return 1; }
    // Asks the application to read the status-bar answers again.
    void setNeedsStatusBarAppearanceUpdate();
    // A child whose answers count instead (containers name their top page).
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const { return nullptr; }
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const { return nullptr; }

    // ---- modal presentation ----
    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;
    // Presents over this controller's outermost container. Refused (false,
    // no completion) when that container already presents one or is not
    // in a window, or when the controller is already shown somewhere.
    bool presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents, or, when it presents nothing,
    // itself from its presenter. The completion runs once it is gone.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // ---- the keyboard ----
    // A native alert, sheet or panel owns the keyboard while it is on top:
    // the window hands it the keys and none reaches the pages below.
    virtual bool ownsKeyboard() const { return false; }
    // Return takes the default button, Escape the cancel one.
    virtual void keyPressed(Key key) { (void)key; }
    // The field that takes the typing as soon as this controller owns the
    // keyboard (its text selected); null when typing has no place.
    virtual std::shared_ptr<View> keyboardField() const { return nullptr; }

    // ---- containers ----
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    // The navigation controller of this controller or of its nearest container.
    std::shared_ptr<NavigationController> navigationController() const;

    // ---- for containers and the window ----
    void setParentViewController(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }
    // Sends viewWillAppear / viewWillDisappear (once per transition).
    void beginAppearanceTransition(bool appearing, bool animated);
    // Sends the matching viewDidAppear / viewDidDisappear.
    void endAppearanceTransition();

protected:
    // Containers forward appearance to their visible children.
    virtual void forwardAppearance(bool begin, bool appearing, bool animated) {
        (void)begin, (void)appearing, (void)animated;
    }

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    std::shared_ptr<ViewController> outermost();
    // The steps of dismissViewController.
    void dismissPresentedAbove();
    static void uncoverPresenter(const std::shared_ptr<ViewController>& host, Window& window,
                                 const std::shared_ptr<View>& coveringView, bool animated);
    static void runDismissal(const std::shared_ptr<ViewController>& host, const std::shared_ptr<ViewController>& target,
                             const std::shared_ptr<View>& v, bool full, bool animated,
                             std::function<void()> completion);

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    Appearance appearance_ = Appearance::Disappeared;
    bool lastAnimated_ = false;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::weak_ptr<ViewController> parent_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    // Ends a running presentation or dismissal at once.
    std::function<void()> finishTransition_;
};

}  // namespace platform::ui
