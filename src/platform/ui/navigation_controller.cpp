/*
 * Implements bar button items, navigation items, the bar that turns a top item and a back item
 * into subviews, and the controller that keeps a stack of pages. Each change to a top item makes
 * its bar rebuild: it removes every button and title view, makes new ones, then lays them out.
 * Push, pop and replace all go through replaceTop(). It inserts the incoming view, points the bar
 * at the top two pages' items, and runs the end of the change either at once or when the slide
 * ends. Only one slide is tracked in transition_, and each stack change first ends the one before.
 */
#include "platform/ui/navigation_controller.h"

#include "platform/device/device.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

#include <algorithm>

namespace platform::ui {

// ---- BarButtonItem ----

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image, BarButtonStyle style,
                                                        Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image = std::move(image);
    item->style = style;
    item->action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const std::string& title, BarButtonStyle style, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title = title;
    item->style = style;
    item->action = std::move(action);
    return item;
}

// An item with a custom view has no action; the bar shows that view itself instead of making a
// button.
std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView = std::move(view);
    return item;
}

void BarButtonItem::trigger() {
    if (!enabled || !action) return;
    // While the action runs, this keeps the item alive if a shared_ptr owns it. The action is
    // copied first, so it survives even if it reassigns action or drops the item from its bar.
    auto self = weak_from_this().lock();
    auto a = action;
    a(*this);
}

// The view that a bar last made or placed for this item, held weakly; null once that view is gone.
std::shared_ptr<View> BarButtonItem::view() const { return shownIn_.lock(); }

// ---- NavigationItem ----

void NavigationItem::changed() {
    // Only a bar that took this item as its top item in setItems() is told of the change.
    if (auto bar = std::static_pointer_cast<NavigationBar>(bar_.lock())) bar->rebuild();
}

void NavigationItem::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
    titleView_ = std::move(view);
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    // Null entries are dropped so that rebuild() can use every item directly; the animated flag is
    // ignored.
    std::erase(items, nullptr);
    left_ = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    std::erase(items, nullptr);
    right_ = std::move(items);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    // A null item clears that side.
    setLeftBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<BarButtonItem>>{});
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    setRightBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<BarButtonItem>>{});
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBack_ = hides;
    changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool on) {
    supplementBack_ = on;
    changed();
}

// ---- NavigationBar ----

NavigationBar::NavigationBar() {
    // The title label is made once and kept across rebuilds; only its text, colour, frame and
    // hidden state change.
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystem(kTitleFontSize));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setUserInteractionEnabled(false);
}

void NavigationBar::setTranslucent(bool translucent) {
    if (translucent == translucent_) return;
    translucent_ = translucent;
    if (auto s = superview()) s->setNeedsLayout();  // the page's frame depends on it
    notifyChanged();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
    barTint_ = color;
    notifyChanged();
}

void NavigationBar::setTitleTextColor(std::optional<Color> color) {
    titleColor_ = color;
    rebuild();
}

void NavigationBar::setBarStyle(int style) {
    if (style == barStyle_) return;
    barStyle_ = style;
    rebuild();
    // The status bar's text follows a shown bar's style.
    if (window()) Application::shared().updateStatusBarAppearance();
}

void NavigationBar::tintColorDidChange() {
    // Buttons take the tint when they are made; make them again.
    if (top_) rebuild();
}

Color NavigationBar::effectiveBackgroundColor() const {
    if (barTint_) return *barTint_;
    // Bar style 1 gives a near-black background, and every other style gives near-white.
    return barStyle_ == 1 ? Color::rgba(0.11, 0.11, 0.11) : Color::rgba(0.97, 0.97, 0.97);
}

void NavigationBar::setItems(std::shared_ptr<NavigationItem> top, std::shared_ptr<NavigationItem> back) {
    // The old top item stops notifying this bar, unless the same item is being set again.
    if (top_ && top_ != top) top_->bar_.reset();
    top_ = std::move(top);
    backItem_ = std::move(back);
    if (top_) top_->bar_ = weak_from_this();
    rebuild();
}

std::string NavigationBar::backButtonTitle() const {
    // The back title is the back item's own back button title, then that page's title, then the
    // literal "Back"; it is empty when there is no back item.
    if (!backItem_) return "";
    if (auto b = backItem_->backBarButtonItem()) return b->title;
    if (!backItem_->title().empty()) return backItem_->title();
    return "Back";
}

// The view is made anew on each rebuild. Its colour is the item's tint, else the bar's tint, else
// the default blue. The button's action captures the item weakly, so the button does not keep the
// item alive.
std::shared_ptr<View> NavigationBar::viewFor(const std::shared_ptr<BarButtonItem>& item) {
    if (item->customView) {
        item->shownIn_ = item->customView;
        return item->customView;
    }
    auto button = std::make_shared<Button>();
    button->setTag(item->tag);
    if (item->image) button->setImage(item->image);
    if (!item->title.empty()) button->setTitle(item->title);
    button->setTitleColor(item->tintColor.value_or(tintColor().value_or(Color::rgba(0, 0.48, 1))));
    if (item->tintColor) button->setTintColor(item->tintColor);
    button->setEnabled(item->enabled);
    std::weak_ptr<BarButtonItem> weak = item;
    button->setAction([weak](Button&) {
        if (auto i = weak.lock()) i->trigger();
    });
    item->shownIn_ = button;
    return button;
}

void NavigationBar::rebuild() {
    // Everything from the last build is removed first, so a rebuild never leaves duplicate views.
    for (auto& v : leftViews_) v->removeFromSuperview();
    for (auto& v : rightViews_) v->removeFromSuperview();
    if (titleView_) titleView_->removeFromSuperview();
    if (backButton_) backButton_->removeFromSuperview();
    leftViews_.clear();
    rightViews_.clear();
    titleView_.reset();
    backButton_.reset();
    // With no owning shared_ptr (during destruction, for example) the bar is only cleared, because
    // the back button's action needs a weak reference to the bar.
    if (weak_from_this().expired()) return;

    // The title uses the set colour, else white for bar style 1 and black for any other style.
    Color text = titleColor_.value_or(barStyle_ == 1 ? Color::white() : Color::black());
    titleLabel_->setTextColor(text);
    titleLabel_->setText(top_ ? top_->title() : "");
    if (!titleLabel_->superview()) addSubview(titleLabel_);
    if (!top_) {
        setNeedsLayout();
        return;
    }
    if (top_->titleView()) {
        titleView_ = top_->titleView();
        addSubview(titleView_);
    }
    titleLabel_->setHidden(titleView_ != nullptr);

    // The back button shows when there is a page below, the top item does not hide it, and either
    // there are no left items or they are set to supplement it.
    bool showBack = backItem_ && !top_->hidesBackButton() &&
                    (top_->leftBarButtonItems().empty() || top_->leftItemsSupplementBackButton());
    if (showBack) {
        backButton_ = std::make_shared<Button>();
        backButton_->setTitle(backButtonTitle());
        backButton_->setTitleColor(tintColor().value_or(Color::rgba(0, 0.48, 1)));
        std::weak_ptr<View> weakBar = weak_from_this();
        backButton_->setAction([weakBar](Button&) {
            auto bar = std::static_pointer_cast<NavigationBar>(weakBar.lock());
            if (bar && bar->onBack) {
                // onBack is copied before the call, so it still works if the call replaces onBack
                // on the bar.
                auto back = bar->onBack;
                back();
            }
        });
        addSubview(backButton_);
    }
    for (auto& item : top_->leftBarButtonItems()) {
        auto v = viewFor(item);
        leftViews_.push_back(v);
        addSubview(v);
    }
    for (auto& item : top_->rightBarButtonItems()) {
        auto v = viewFor(item);
        rightViews_.push_back(v);
        addSubview(v);
    }
    // Layout runs at once, so the new views have frames before the caller goes on.
    setNeedsLayout();
    layoutIfNeeded();
}

void NavigationBar::layoutSubviews() {
    double w = frame().width, h = frame().height;
    auto sizeOf = [&](const std::shared_ptr<View>& v) -> Size {
        // Made buttons take the full bar height and are at least kMinButtonWidth wide; custom
        // views keep their own size.
        if (auto b = std::dynamic_pointer_cast<Button>(v)) {
            Size s = b->sizeThatFits({});
            return {std::max(kMinButtonWidth, s.width), h};
        }
        return v->frame().size();
    };
    double left = kMargin;
    auto place = [&](const std::shared_ptr<View>& v, double x) {
        Size s = sizeOf(v);
        v->setFrame({x, (h - s.height) / 2, s.width, s.height});
        return s.width;
    };
    // From the left margin: the back button, then the left items, each followed by kSpacing.
    if (backButton_) left += place(backButton_, left) + kSpacing;
    for (auto& v : leftViews_) left += place(v, left) + kSpacing;
    double right = w - kMargin;
    // Right items are placed from the right margin inward in list order, so the first item sits at
    // the outer edge.
    for (auto& v : rightViews_) {
        Size s = sizeOf(v);
        right -= s.width;
        place(v, right);
        right -= kSpacing;
    }
    // The title centred in the bar, pushed aside by the buttons when needed.
    Size ts = titleView_ ? titleView_->frame().size() : titleLabel_->sizeThatFits({w, h});
    double room = std::max(0.0, right - left);
    ts.width = std::min(ts.width, room);
    // The centred x is clamped between the buttons. With w 320, left 150, right 260 and a title
    // 100 wide, the centre is 110, which clamps up to 150.
    double x = std::clamp((w - ts.width) / 2, left, std::max(left, right - ts.width));
    Rect tf{x, (h - ts.height) / 2, ts.width, ts.height};
    if (titleView_)
        titleView_->setFrame(tf);
    else
        titleLabel_->setFrame(tf);
}

// ---- NavigationController ----

// The navigation controller's view: lays out the bar and the top page.
class NavigationContainerView : public View {
public:
    // The owning controller is held weakly, so the view does not keep the controller alive while
    // it lays out the bar and the page.
    NavigationContainerView(const Rect& frame, std::weak_ptr<NavigationController> owner)
        : View(frame), owner_(std::move(owner)) {}
    std::string kind() const override { return "NavigationContainer"; }
    void layoutSubviews() override {
        if (auto nav = owner_.lock()) nav->layoutContainer();
    }

private:
    std::weak_ptr<NavigationController> owner_;
};

// The pending end of a top-page change: finish runs it, and from and to are the two views whose
// animations are cancelled if it has to end early.
struct NavigationController::Transition {
    std::function<void()> finish;
    std::weak_ptr<View> from, to;
};

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) stack_.push_back(std::move(root));
}

NavigationController::~NavigationController() = default;

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    // The bar is made lazily, so it can be set up before the view loads.
    if (!bar_) bar_ = std::make_shared<NavigationBar>();
    return bar_;
}

void NavigationController::loadView() {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    auto container =
        std::make_shared<NavigationContainerView>(Rect{0, 0, Device::screenWidth(), Device::screenHeight()}, self);
    setView(container);
    // Pages pushed before the view loaded get this controller as their parent now.
    for (auto& c : stack_) c->setParentViewController(self);
    container->addSubview(navigationBar());
    // The top page's view goes below the bar, so the bar stays in front.
    if (auto top = topViewController()) container->insertSubviewBelow(top->view(), bar_);
    updateBar();
    layoutContainer();
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    // A controller presented by the navigation controller comes first. Otherwise this follows the
    // top page down its chain of presented controllers to the last one.
    if (auto p = presentedViewController()) return p;
    auto top = topViewController();
    if (top)
        for (auto p = top->presentedViewController(); p; p = p->presentedViewController()) top = p;
    return top;
}

bool NavigationController::appeared() const { return isViewLoaded() && isAppearingOrVisible(); }

Rect NavigationController::navigationBarFrame() {
    double w = isViewLoaded() ? view()->frame().width : Device::screenWidth();
    double s = Application::shared().isStatusBarHidden() ? 0 : StatusBar::kHeight;
    // A hidden bar sits just above the top edge, so an animated hide slides it off. A shown bar
    // sits below the status bar, or at 0 when the status bar is hidden.
    if (barHidden_) return {0, -NavigationBar::kHeight, w, NavigationBar::kHeight};
    return {0, s, w, NavigationBar::kHeight};
}

Rect NavigationController::contentFrame() {
    Rect b = isViewLoaded() ? Rect{0, 0, view()->frame().width, view()->frame().height}
                            : Rect{0, 0, Device::screenWidth(), Device::screenHeight()};
    // With the bar hidden or translucent the page fills the whole view; otherwise it starts at the
    // bar's bottom, and its height never goes below 0.
    if (barHidden_ || navigationBar()->isTranslucent()) return b;
    double top = navigationBarFrame().maxY();
    return {0, top, b.width, std::max(0.0, b.height - top)};
}

void NavigationController::layoutContainer() {
    if (!isViewLoaded()) return;
    auto bar = navigationBar();
    bar->setFrame(navigationBarFrame());
    // Under a translucent bar the page's safe area starts below it.
    EdgeInsets extra;
    if (!barHidden_ && bar->isTranslucent()) extra.top = navigationBarFrame().maxY();
    view()->setAdditionalSafeAreaInsets(extra);
    // During a slide the transition sets the page frames. Otherwise the top page is refitted only
    // if its view is in this container.
    if (!transition_)
        if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superview() == view())
            top->view()->setFrame(contentFrame());
}

void NavigationController::updateBar() {
    auto bar = navigationBar();
    auto top = topViewController();
    std::shared_ptr<NavigationItem> back;
    // The back item is the item of the page just below the top page.
    if (stack_.size() > 1) back = stack_[stack_.size() - 2]->navigationItem();
    bar->setItems(top ? top->navigationItem() : nullptr, back);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // onBack is set again on each update and holds the controller weakly, because the controller
    // owns the bar.
    bar->onBack = [weak] {
        if (auto nav = std::static_pointer_cast<NavigationController>(weak.lock())) nav->popViewController(true);
    };
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (hidden == barHidden_) return;
    barHidden_ = hidden;
    auto bar = navigationBar();
    // Before the view loads only the bar's hidden flag changes; loadView() does the layout.
    if (!isViewLoaded()) {
        bar->setHidden(hidden);
        return;
    }
    // When showing, the bar is unhidden first so it can be seen sliding in. When hiding, it is
    // hidden only after the move, and only if no later call showed it again.
    if (!hidden) bar->setHidden(false);
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto done = [weak, hidden](bool) {
        auto nav = std::static_pointer_cast<NavigationController>(weak.lock());
        if (nav && hidden && nav->barHidden_) nav->navigationBar()->setHidden(true);
    };
    if (animated) {
        animate(
            kBarHideDuration, [&] { layoutContainer(); }, done);
    } else {
        layoutContainer();
        done(true);
    }
    Application::shared().updateStatusBarAppearance();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    // Nothing happens for null, for this controller, for a controller already on the stack, or for
    // one that already has a parent.
    if (!controller || controller.get() == this) return;
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    if (controller->parentViewController()) return;
    // Any running slide is ended first, so at most one transition is ever tracked.
    finishTransition();
    auto from = topViewController();
    stack_.push_back(controller);
    controller->setParentViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
    replaceTop(from, controller, true, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    if (stack_.size() <= 1) return nullptr;
    finishTransition();
    auto popped = stack_.back();
    stack_.pop_back();
    // The popped page keeps its parent until the change ends; then the removed list detaches it.
    replaceTop(popped, stack_.back(), false, animated, {popped});
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    // Nothing happens when the controller is not on the stack or is already on top.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    finishTransition();
    // The controller is searched for again because ending the slide runs appearance callbacks,
    // which may change the stack.
    it = std::find(stack_.begin(), stack_.end(), controller);
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    replaceTop(removed.back(), controller, false, animated, removed);
    return removed;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    std::vector<std::shared_ptr<ViewController>> list;
    for (auto& c : controllers)
        if (c && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
    finishTransition();
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    for (auto& c : stack_)
        if (std::find(list.begin(), list.end(), c) == list.end()) removed.push_back(c);
    // The change counts as a push when the new top was not on the old stack, and as a pop
    // otherwise; an empty list counts as a push.
    bool push = std::find(stack_.begin(), stack_.end(), list.empty() ? nullptr : list.back()) == stack_.end();
    stack_ = std::move(list);
    auto self = std::static_pointer_cast<ViewController>(shared_from_this());
    for (auto& c : stack_) c->setParentViewController(self);
    replaceTop(from, topViewController(), push, animated, removed);
}

void NavigationController::replaceTop(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      bool push, bool animated, std::vector<std::shared_ptr<ViewController>> removed) {
    // Removed pages are detached only when the change ends, so they keep their parent while
    // sliding out.
    auto dropRemoved = [removed] {
        for (auto& c : removed) c->setParentViewController(nullptr);
    };
    if (!isViewLoaded()) {
        dropRemoved();
        return;
    }
    auto container = view();
    // With the same top page there is no slide; the bar is still refreshed, since the page below
    // it may have changed.
    if (from == to) {
        dropRemoved();
        updateBar();
        return;
    }
    bool visible = appeared();
    std::shared_ptr<View> fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    // The leaving view is used only if it is actually in this container.
    if (fromView && fromView->superview() != container) fromView = nullptr;
    std::shared_ptr<View> toView = to ? to->view() : nullptr;
    Rect frame = contentFrame();

    // Begin and end appearance calls are made in pairs, and only while the controller is on
    // screen.
    if (visible) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    if (toView) insertIncomingView(toView, fromView, push, frame);
    updateBar();

    auto t = makeTransition(from, to, fromView, toView, visible, std::move(dropRemoved));
    // The page slides only when animated, on screen, and with both views present; otherwise the
    // change ends at once.
    if (animated && visible && fromView && toView) {
        transition_ = t;
        // The completion holds the transition weakly; transition_ is what keeps it alive until it
        // ends.
        std::weak_ptr<Transition> weakT = t;
        transition(push ? TransitionKind::Push : TransitionKind::Pop, fromView, toView, frame, kTransitionDuration,
                   [weakT] {
                       if (auto tt = weakT.lock()) tt->finish();
                   });
    } else {
        t->finish();
    }
}

void NavigationController::insertIncomingView(const std::shared_ptr<View>& toView,
                                              const std::shared_ptr<View>& fromView, bool push, const Rect& frame) {
    // A pushed page slides in over the current one, a page popped back to
    // lies under the leaving one; both stay below the bar.
    auto container = view();
    if (push || !fromView)
        container->insertSubviewBelow(toView, navigationBar());
    else
        container->insertSubviewBelow(toView, fromView);
    toView->setFrame(frame);
    toView->layoutIfNeeded();
}

std::shared_ptr<NavigationController::Transition> NavigationController::makeTransition(
    std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, std::shared_ptr<View> fromView,
    std::shared_ptr<View> toView, bool visible, std::function<void()> dropRemoved) {
    // The end of a change of the top page, run once whether the slide ends
    // or another change needs it over now. It holds this controller weakly:
    // an animation that never ends keeps nothing alive.
    auto t = std::make_shared<Transition>();
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto finished = std::make_shared<bool>(false);
    // In order, finish drops transition_, removes the leaving view, detaches removed pages, refits
    // the new top, ends the appearance calls, and then refreshes the status bar and rotation.
    t->finish = [weakSelf, from, to, fromView, visible, dropRemoved, finished] {
        if (*finished) return;
        *finished = true;
        auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
        if (!self) return;
        self->transition_.reset();
        // The leaving view is removed only if it is still in this container.
        if (fromView && fromView->superview() == self->view()) fromView->removeFromSuperview();
        dropRemoved();
        if (to && to->isViewLoaded()) to->view()->setFrame(self->contentFrame());
        if (visible) {
            if (from) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        Application::shared().updateStatusBarAppearance();
        Application::shared().attemptRotationToDeviceOrientation();
    };
    t->from = fromView;
    t->to = toView;
    return t;
}

void NavigationController::finishTransition() {
    auto t = transition_;
    if (!t) return;
    // The slide animations on both views are cancelled, and then the end runs directly; the
    // finished flag stops a later completion from running it twice.
    if (auto v = t->from.lock()) cancelAnimations(*v);
    if (auto v = t->to.lock()) cancelAnimations(*v);
    t->finish();
}

std::shared_ptr<ViewController> NavigationController::childViewControllerForStatusBarHidden() const {
    return topViewController();
}

std::shared_ptr<ViewController> NavigationController::childViewControllerForStatusBarStyle() const {
    // While the bar shows, its own style sets the status bar style; once it is hidden, the top
    // page decides.
    return barHidden_ ? topViewController() : nullptr;
}

int NavigationController::preferredStatusBarStyle() const {
    // Bar style 1 maps to status bar style 1, and any other bar style maps to 0.
    if (bar_ && !barHidden_) return bar_->barStyle() == 1 ? 1 : 0;
    return ViewController::preferredStatusBarStyle();
}

void NavigationController::forwardAppearance(bool begin, bool appearing, bool animated) {
    auto top = topViewController();
    // While a slide is running, the transition makes the appearance calls itself, so nothing is
    // forwarded.
    if (!top || transition_) return;
    if (begin)
        top->beginAppearanceTransition(appearing, animated);
    else
        top->endAppearanceTransition();
}

}  // namespace platform::ui
