#pragma once
// The navigation controller: a stack of pages under a navigation bar.
//
// Geometry, in the navigation controller's view (the window's size, W x H),
// with s = 20 when the status bar shows and 0 when it is hidden:
//   navigation bar   (0, s, W, 44) when shown; moved off the top (y = -44)
//                    and hidden when hidden.
//   top page's view  opaque bar shown:       (0, s + 44, W, H - s - 44), so
//                                            the content starts below the bar;
//                    translucent bar shown:  (0, 0, W, H), the bar drawn over it
//                                            and its safe area starting at s + 44;
//                    bar hidden:             (0, 0, W, H), its safe area
//                                            starting below the status bar.
// The bar is translucent by default, as on the phone platform.
//
// Bar contents (laid out by the bar; buttons are real subviews carrying
// their items' tags): left items from x = 8 rightwards, right items from
// W - 8 leftwards (the first item outermost), 8 points apart, each centred
// vertically; image buttons are as wide as their image and at least 30
// points, custom views keep their size; the back button (when the page
// has no left items and does not hide it) sits at the left; the title (a
// label, or the item's title view) is centred in the bar.

#include "platform/media/image.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class NavigationBar;

enum class BarButtonStyle { Plain, Done };

// A button of the navigation bar: a custom view, or an image or a title
// that the bar shows in a button of its own.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem() = default;
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image, BarButtonStyle style, Action action);
    static std::shared_ptr<BarButtonItem> withTitle(const std::string& title, BarButtonStyle style, Action action);
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

    int tag = 0;
    std::string title;
    std::shared_ptr<Image> image;
    std::shared_ptr<View> customView;
    BarButtonStyle style = BarButtonStyle::Plain;
    Action action;
    std::optional<Color> tintColor;
    bool enabled = true;

    // Runs the action, as a tap on the item's button does.
    void trigger();
    // The view that shows this item in the bar now (the custom view, or
    // the bar's button for it); null when not shown.
    std::shared_ptr<View> view() const;

private:
    friend class NavigationBar;
    std::weak_ptr<View> shownIn_;
};

// What a page shows in the bar.
class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);

    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);

    // The button that pages pushed above this one show to come back here
    // (only its title counts).
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides, bool animated = false);
    // Show the back button besides left items.
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool on);

private:
    friend class NavigationBar;
    void changed();
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
    std::shared_ptr<BarButtonItem> back_;
    bool hidesBack_ = false;
    bool supplementBack_ = false;
    std::weak_ptr<View> bar_;
};

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kMargin = 8;
    static constexpr double kSpacing = 8;
    static constexpr double kMinButtonWidth = 30;
    static constexpr double kTitleFontSize = 17;

    NavigationBar();
    std::string kind() const override { return "NavigationBar"; }

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    // The bar's background; absent: the platform's light grey (or black
    // for the black style).
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> color);
    // Colour of the title text; absent: black (white for the black style).
    std::optional<Color> titleTextColor() const { return titleColor_; }
    void setTitleTextColor(std::optional<Color> color);
    // 0 default (dark text), 1 black (light text).
    int barStyle() const { return barStyle_; }
    void setBarStyle(int style);
    // The colour drawn as background now.
    Color effectiveBackgroundColor() const;

    // The items shown: the top page's and the one below it (for the back button).
    std::shared_ptr<NavigationItem> topItem() const { return top_; }
    std::shared_ptr<NavigationItem> backItem() const { return backItem_; }
    void setItems(std::shared_ptr<NavigationItem> top, std::shared_ptr<NavigationItem> back);
    // Called when the back button is tapped.
    std::function<void()> onBack;

    // The views the bar shows now.
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Button> backButton() const { return backButton_; }
    // The title of the back button ("Back" when the page below has none).
    std::string backButtonTitle() const;

    void layoutSubviews() override;

protected:
    void tintColorDidChange() override;

private:
    friend class NavigationItem;
    void rebuild();
    std::shared_ptr<View> viewFor(const std::shared_ptr<BarButtonItem>& item);

    bool translucent_ = true;
    std::optional<Color> barTint_;
    std::optional<Color> titleColor_;
    int barStyle_ = 0;
    std::shared_ptr<NavigationItem> top_, backItem_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    std::vector<std::shared_ptr<View>> leftViews_, rightViews_;
    std::shared_ptr<View> titleView_;
};

class NavigationController : public ViewController {
public:
    static constexpr double kTransitionDuration = 0.35;
    static constexpr double kBarHideDuration = 0.2;

    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    void loadView() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::shared_ptr<ViewController> topViewController() const;
    // The top page, or what it (or this controller) presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    // A controller already on a stack is refused.
    virtual void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // Pops the top page; null (and nothing happens) with one page left.
    virtual std::shared_ptr<ViewController> popViewController(bool animated);
    // Pops down to the first page on a path of its own (popViewController is
    // not called); answers the popped pages, top last.
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToViewController(
        const std::shared_ptr<ViewController>& controller, bool animated);
    // True while an animated push or pop runs.
    bool isTransitioning() const { return transition_ != nullptr; }

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // Where the top page's view goes, and the bar (see the top of the file).
    Rect contentFrame();
    Rect navigationBarFrame();

    std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const override;
    std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const override;
    // With the bar shown, the bar's style decides (black: light text).
    int preferredStatusBarStyle() const override;

protected:
    void forwardAppearance(bool begin, bool appearing, bool animated) override;

private:
    struct Transition;
    void replaceTop(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool push, bool animated,
                    std::vector<std::shared_ptr<ViewController>> removed);
    // The steps of replaceTop.
    void insertIncomingView(const std::shared_ptr<View>& toView, const std::shared_ptr<View>& fromView, bool push,
                            const Rect& frame);
    std::shared_ptr<Transition> makeTransition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                               std::shared_ptr<View> fromView, std::shared_ptr<View> toView,
                                               bool visible, std::function<void()> dropRemoved);
    void finishTransition();
    void updateBar();
    void layoutContainer();
    bool appeared() const;

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    std::shared_ptr<Transition> transition_;
    friend class NavigationContainerView;
};

}  // namespace platform::ui
