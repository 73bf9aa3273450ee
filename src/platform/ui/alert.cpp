/*
 * AlertController builds its view lazily. loadView installs a screen-sized dimming backdrop whose
 * layoutSubviews calls layoutBox, which builds the box once, restyles the header, rebuilds buttons
 * whenever the displayed actions change and then lays out a centred alert or a bottom sheet.
 * Actions or fields added after loading only mark the view for layout. press is the single path
 * for button taps, keys and tests: it accepts one press per controller, calls onPress at once and
 * runs the action's handler after dismissal. ButtonAlert (with AlertView and ActionSheet) builds a
 * controller when shown, keeps a process-wide list of visible alerts and reports clicks by button
 * index through onPress.
 */
#include "platform/ui/alert.h"

#include "platform/core/diagnostics.h"
#include "platform/core/run_loop.h"
#include "platform/device/device.h"
#include "platform/ui/loop_scope.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <cstdio>

namespace platform::ui {

namespace {

// Button title colours: blue for ordinary and cancel actions, red for destructive ones.
const Color kActionBlue = Color::rgba(0, 0.478, 1);
const Color kDestructiveRed = Color::rgba(1, 0.231, 0.188);

// The alert's view: lays out the box whenever its size changes.
class AlertBackdrop : public View {
public:
    // The owner is held weakly so the view does not keep its controller alive; once the controller
    // is gone, layout does nothing.
    AlertBackdrop(const Rect& frame, std::weak_ptr<ViewController> owner) : View(frame), owner_(std::move(owner)) {}
    std::string kind() const override { return "AlertBackdrop"; }
    void layoutSubviews() override {
        // Runs on every layout pass, so a new size or newly added actions reflow the box.
        if (auto c = std::static_pointer_cast<AlertController>(owner_.lock())) c->layoutBox();
    }

private:
    std::weak_ptr<ViewController> owner_;
};

}  // namespace

// ---- TextField ----

void TextField::setText(const std::string& text) {
    text_ = text;
    notifyChanged();
}

void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    notifyChanged();
}

// ---- AlertAction ----

std::shared_ptr<AlertAction> AlertAction::make(const std::string& title, AlertActionStyle style, Handler handler) {
    return std::make_shared<AlertAction>(title, style, std::move(handler));
}

// ---- AlertController ----

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle style)
    : title_(std::move(title)), message_(std::move(message)), style_(style) {
    modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
}

std::shared_ptr<AlertController> AlertController::make(std::optional<std::string> title,
                                                       std::optional<std::string> message, AlertControllerStyle style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

bool AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
    // A null action is refused.
    if (!action) return false;
    // A second cancel action is refused with a message on stderr; the first one stays.
    if (action->style() == AlertActionStyle::Cancel)
        for (auto& a : actions_)
            if (a->style() == AlertActionStyle::Cancel) {
                std::fprintf(stderr, "%s: alert: only one cancel action is allowed; \"%s\" left out\n",
                             programName().c_str(), action->title().c_str());
                return false;
            }
    actions_.push_back(action);
    // Before the view loads there is nothing to mark; loadView's layoutBox picks the action up.
    if (isViewLoaded()) view()->setNeedsLayout();
    return true;
}

// Non-cancel actions keep their insertion order. The cancel action goes first only in an alert
// with exactly two actions, where it becomes the left button of the side-by-side pair; otherwise
// it goes last. Example: an alert with OK and Cancel shows Cancel, OK, while a sheet with Copy and
// Cancel shows Copy, Cancel.
std::vector<std::shared_ptr<AlertAction>> AlertController::displayedActions() const {
    std::vector<std::shared_ptr<AlertAction>> out;
    std::shared_ptr<AlertAction> cancel;
    for (auto& a : actions_) {
        if (a->style() == AlertActionStyle::Cancel)
            cancel = a;
        else
            out.push_back(a);
    }
    if (!cancel) return out;
    if (style_ == AlertControllerStyle::Alert && actions_.size() == 2)
        out.insert(out.begin(), cancel);
    else
        out.push_back(cancel);
    return out;
}

bool AlertController::addTextField(const std::function<void(TextField&)>& configure) {
    // Only the alert style takes text fields; a sheet refuses them and returns false.
    if (style_ != AlertControllerStyle::Alert) return false;
    auto field = std::make_shared<TextField>();
    if (configure) configure(*field);
    fields_.push_back(field);
    if (isViewLoaded()) view()->setNeedsLayout();
    return true;
}

void AlertController::loadView() {
    auto backdrop =
        std::make_shared<AlertBackdrop>(Rect{0, 0, Device::screenWidth(), Device::screenHeight()}, weak_from_this());
    backdrop->setBackgroundColor(Color::black(0.4));
    setView(backdrop);
    // Relies on the view counting as loaded once setView has run; otherwise layoutBox returns
    // early.
    layoutBox();
}

std::shared_ptr<Button> AlertController::buttonForAction(const std::shared_ptr<AlertAction>& action) {
    for (auto& [a, b] : buttons_)
        if (a == action) return b;
    return nullptr;
}

void AlertController::layoutBox() {
    // Called both from loadView and from the backdrop's layout pass; before loading there is no
    // view to fill.
    if (!isViewLoaded()) return;
    // The box and labels must exist before styleHeader and syncButtons touch them.
    buildBox();
    styleHeader();
    syncButtons();
    Size size = view()->frame().size();
    if (style_ == AlertControllerStyle::Alert)
        layoutAlert(size.width, size.height);
    else
        layoutSheet(size.width, size.height);
}

std::shared_ptr<View> AlertController::makeBox() {
    auto box = std::make_shared<View>();
    box->setBackgroundColor(Color::gray(0.97));
    box->setCornerRadius(13);
    box->setClipsToBounds(true);
    return box;
}

void AlertController::buildBox() {
    // Built once; later layouts reuse the same box, scroll view and labels.
    if (box_) return;
    box_ = makeBox();
    view()->addSubview(box_);
    // The title and message scroll when they are longer than the screen
    // leaves them; the buttons stay in view.
    header_ = std::make_shared<ScrollView>();
    header_->bounces = false;
    box_->addSubview(header_);
    for (auto* label : {&titleLabel_, &messageLabel_}) {
        *label = std::make_shared<Label>();
        (*label)->setNumberOfLines(0);
        (*label)->setTextAlignment(TextAlignment::Center);
        header_->addSubview(*label);
    }
}

void AlertController::styleHeader() {
    bool sheet = style_ == AlertControllerStyle::ActionSheet;
    titleLabel_->setFont(sheet ? Font::boldSystem(13) : Font::boldSystem(17));
    titleLabel_->setTextColor(sheet ? Color::gray(0.56) : Color::black());
    messageLabel_->setFont(Font::system(13));
    messageLabel_->setTextColor(sheet ? Color::gray(0.56) : Color::black());
    // An absent title or message becomes empty text, which layoutHeader hides and leaves out of
    // the height.
    titleLabel_->setText(title_.value_or(""));
    messageLabel_->setText(message_.value_or(""));
}

std::shared_ptr<Button> AlertController::makeButton(const std::shared_ptr<AlertAction>& action) {
    bool sheet = style_ == AlertControllerStyle::ActionSheet;
    auto b = std::make_shared<Button>();
    b->setTitle(action->title());
    b->setTitleColor(action->style() == AlertActionStyle::Destructive ? kDestructiveRed : kActionBlue);
    // Cancel titles are bold; sheet buttons use 20 points and alert buttons 17.
    b->titleLabel()->setFont(action->style() == AlertActionStyle::Cancel ? Font::boldSystem(sheet ? 20 : 17)
                                                                         : Font::system(sheet ? 20 : 17));
    // The weak captures keep a button from holding its controller or action alive; a tap after
    // either is gone is ignored.
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<AlertAction> weakAction = action;
    b->setAction([weak, weakAction](Button&) {
        auto self = std::static_pointer_cast<AlertController>(weak.lock());
        auto a = weakAction.lock();
        if (self && a) self->press(a);
    });
    return b;
}

void AlertController::syncButtons() {
    auto shown = displayedActions();
    // Compares by identity and order only, so a change of enabled state alone does not rebuild the
    // buttons.
    bool same = shown.size() == buttons_.size() &&
                std::equal(shown.begin(), shown.end(), buttons_.begin(),
                           [](const auto& action, const auto& entry) { return action == entry.first; });
    if (!same) {
        // Actions were added since the last layout.
        for (auto& entry : buttons_) entry.second->removeFromSuperview();
        buttons_.clear();
        for (auto& a : shown) buttons_.emplace_back(a, makeButton(a));
        bool sheet = style_ == AlertControllerStyle::ActionSheet;
        for (auto& [a, b] : buttons_) {
            // The sheet's cancel button stays out of the main box; placeSheetCancel puts it in a
            // box of its own.
            if (sheet && a->style() == AlertActionStyle::Cancel) continue;
            box_->addSubview(b);
        }
    }
    // Runs on every layout, so a change to an action's enabled flag shows at the next layout pass.
    for (auto& [a, b] : buttons_) b->setEnabled(a->enabled);
}

double AlertController::layoutHeader(double width, double maxHeight) {
    bool sheet = style_ == AlertControllerStyle::ActionSheet;
    double inner = width - 32;
    double y = 0;
    bool hasHeader = !titleLabel_->text().empty() || !messageLabel_->text().empty();
    // Top and bottom padding are added only when there is a title or message, so an empty header
    // is zero high.
    if (hasHeader) y = sheet ? 14 : kPadding;
    for (auto& l : {titleLabel_, messageLabel_}) {
        l->setHidden(l->text().empty());
        if (l->text().empty()) continue;
        Size s = l->sizeThatFits({inner, 0});
        l->setFrame({16, y, inner, s.height});
        y += s.height + 4;
    }
    if (hasHeader) y += sheet ? 10 : kPadding - 4;
    // Taller content scrolls. For example, content 300 high with maxHeight 200 gets a 200-high
    // frame, and the offset is clamped to the range 0 to 100.
    double shown = std::max(0.0, std::min(y, maxHeight));
    header_->setContentSize({width, y});
    header_->setFrame({0, 0, width, shown});
    // Keeps the scroll offset in range after the content has shrunk.
    header_->setContentOffset({0, std::clamp(header_->contentOffset().y, 0.0, y - shown)});
    return shown;
}

double AlertController::layoutFields(double width, double y) {
    for (auto& f : fields_) {
        // Fields are added to the box at layout time, not in addTextField.
        if (f->superview() != box_) box_->addSubview(f);
        f->setFrame({16, y, width - 32, TextField::kHeight});
        y += TextField::kHeight + 8;
    }
    // Four extra points follow the last field, the same as layoutAlert counts in `below`.
    return fields_.empty() ? y : y + 4;
}

void AlertController::layoutAlert(double W, double H) {
    const double bw = kAlertWidth;
    const bool sideBySide = buttons_.size() == 2;
    // The height the header must leave free: each field with its gap, plus one row for a
    // side-by-side pair or else a row per button. With one field and three buttons this is
    // TextField::kHeight + 12 + 3 * kButtonHeight.
    double below = fields_.empty() ? 0 : fields_.size() * (TextField::kHeight + 8) + 4;
    below += sideBySide ? kButtonHeight : buttons_.size() * kButtonHeight;
    // The header may take whatever remains of the height after padding on both sides.
    double y = layoutHeader(bw, H - 2 * kPadding - below);
    y = layoutFields(bw, y);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto& b = buttons_[i].second;
        if (sideBySide)
            b->setFrame({i * bw / 2, y, bw / 2, kButtonHeight});
        else
            b->setFrame({0, y + i * kButtonHeight, bw, kButtonHeight});
    }
    y += sideBySide ? kButtonHeight : buttons_.size() * kButtonHeight;
    // The box is centred both ways and is as high as its summed content.
    box_->setFrame({(W - bw) / 2, (H - y) / 2, bw, y});
}

void AlertController::layoutSheet(double W, double H) {
    // The sheet is as wide as the screen minus its margins, up to kSheetMaxWidth.
    const double bw = std::min(W - 2 * kSheetMargin, kSheetMaxWidth);
    const double x = (W - bw) / 2;
    double bottom = H - kSheetMargin;
    std::size_t others = buttons_.size();
    // A sheet's cancel action, when there is one, is the last button, since displayedActions puts
    // it last.
    if (!buttons_.empty() && buttons_.back().first->style() == AlertActionStyle::Cancel) {
        --others;
        placeSheetCancel(buttons_.back().second, {x, bottom - kSheetButtonHeight, bw, kSheetButtonHeight});
        bottom -= kSheetButtonHeight + 8;
    } else if (cancelBox_) {
        cancelBox_->removeFromSuperview();
        cancelBox_.reset();
    }
    double y = layoutHeader(bw, bottom - kPadding - others * kSheetButtonHeight);
    for (std::size_t i = 0; i < others; ++i) {
        buttons_[i].second->setFrame({0, y, bw, kSheetButtonHeight});
        y += kSheetButtonHeight;
    }
    // With no header and no other buttons y is zero, so the main box is hidden and only the cancel
    // box shows.
    box_->setHidden(y <= 0);
    box_->setFrame({x, bottom - y, bw, y});
}

void AlertController::placeSheetCancel(const std::shared_ptr<Button>& button, const Rect& frame) {
    // The sheet's cancel button stands in a box of its own.
    if (!cancelBox_) {
        cancelBox_ = makeBox();
        cancelBox_->setBackgroundColor(Color::white());
        view()->addSubview(cancelBox_);
    }
    if (button->superview() != cancelBox_) cancelBox_->addSubview(button);
    cancelBox_->setFrame(frame);
    button->setFrame({0, 0, frame.width, frame.height});
}

bool AlertController::press(const std::shared_ptr<AlertAction>& action) {
    // Only one press per controller succeeds. Later presses fail, as do presses of null or
    // disabled actions.
    if (pressed_ || !action || !action->enabled) return false;
    // The action must belong to this controller.
    if (std::find(actions_.begin(), actions_.end(), action) == actions_.end()) return false;
    pressed_ = true;
    // Holds the controller alive through onPress and the dismissal, even if a callback drops the
    // last outside reference.
    auto self = std::static_pointer_cast<AlertController>(shared_from_this());
    if (onPress) onPress(*action);
    auto run = [action] {
        if (auto h = action->handler()) h(*action);
    };
    // A presented controller runs the handler when dismissal completes; one that was never
    // presented runs it at once.
    if (presentingViewController())
        dismissViewController(true, run);
    else
        run();
    return true;
}

bool AlertController::tapAction(std::size_t index) {
    if (index >= actions_.size()) return false;
    return press(actions_[index]);
}

// The first action with that title is pressed; any later one with the same title cannot be reached
// this way.
bool AlertController::tapActionTitled(const std::string& title) {
    for (auto& a : actions_)
        if (a->title() == title) return press(a);
    return false;
}

std::shared_ptr<AlertAction> AlertController::defaultAction() const {
    // A sheet has no default action, so Return does nothing there.
    if (style_ != AlertControllerStyle::Alert) return nullptr;
    // A lone action is the default whatever its style.
    if (actions_.size() == 1) return actions_.front();
    std::shared_ptr<AlertAction> found;
    for (auto& a : actions_) {
        if (a->style() != AlertActionStyle::Default) continue;
        // Several buttons of the default style: none is the default.
        if (found) return nullptr;
        found = a;
    }
    return found;
}

std::shared_ptr<AlertAction> AlertController::cancelAction() const {
    for (auto& a : actions_)
        if (a->style() == AlertActionStyle::Cancel) return a;
    // Without a cancel-style action, the only button of a one-button alert counts as cancel, so
    // Escape presses it.
    return style_ == AlertControllerStyle::Alert && actions_.size() == 1 ? actions_.front() : nullptr;
}

// press refuses null, so a key with no matching action does nothing.
void AlertController::keyPressed(Key key) {
    if (key == Key::Return)
        press(defaultAction());
    else if (key == Key::Escape)
        press(cancelAction());
}

std::shared_ptr<View> AlertController::keyboardField() const { return fields_.empty() ? nullptr : fields_.front(); }

bool presentOverTopmost(const std::shared_ptr<ViewController>& controller, bool animated,
                        std::function<void()> completion) {
    // Fails without a key window or root controller.
    auto window = Window::keyWindow();
    if (!window || !window->rootViewController()) return false;
    auto top = window->rootViewController();
    // Walks up to the topmost presented controller, stopping below one that is being dismissed, so
    // the new controller is not presented on a leaving screen.
    while (auto p = top->presentedViewController()) {
        if (p->isBeingDismissed()) break;
        top = p;
    }
    return top->presentViewController(controller, animated, std::move(completion));
}

// ---- ButtonAlert ----

namespace {
std::vector<std::shared_ptr<ButtonAlert>>& visibleList() {
    // Holds strong references, so each shown alert stays alive until hidden removes it.
    static std::vector<std::shared_ptr<ButtonAlert>> list;
    // A new main loop (each test has its own) starts with none showing.
    static std::weak_ptr<platform::RunLoop> loop;
    static bool seen = false;
    if (detail::mainLoopChanged(loop, seen)) list.clear();
    return list;
}
}  // namespace

int ButtonAlert::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    // Returns the new button's index, counting from 0.
    return static_cast<int>(buttons_.size()) - 1;
}

std::string ButtonAlert::buttonTitleAtIndex(int index) const {
    // An out-of-range index gives an empty title.
    if (index < 0 || index >= numberOfButtons()) return "";
    return buttons_[static_cast<std::size_t>(index)];
}

std::vector<std::shared_ptr<ButtonAlert>> ButtonAlert::visibleAlerts() { return visibleList(); }

void ButtonAlert::showAs(AlertControllerStyle style, const std::string& message) {
    // Showing an alert that is already visible does nothing.
    if (visible_) return;
    visible_ = true;
    visibleList().push_back(shared_from_this());
    controller_ = AlertController::make(title_.empty() ? std::nullopt : std::optional<std::string>(title_),
                                        message.empty() ? std::nullopt : std::optional<std::string>(message), style);
    for (int i = 0; i < numberOfButtons(); ++i) {
        // When one index is both the cancel and the destructive index, cancel wins.
        auto st = i == cancelButtonIndex        ? AlertActionStyle::Cancel
                  : i == destructiveButtonIndex ? AlertActionStyle::Destructive
                                                : AlertActionStyle::Default;
        std::weak_ptr<ButtonAlert> weak = weak_from_this();
        // Since press runs handlers after dismissal, this handler hides the alert once the
        // controller is off screen.
        controller_->addAction(AlertAction::make(buttons_[static_cast<std::size_t>(i)], st, [weak](AlertAction&) {
            if (auto self = weak.lock()) self->hidden();
        }));
    }
    std::weak_ptr<ButtonAlert> weak = weak_from_this();
    // Runs before dismissal and reports the pressed action's position among the controller's
    // actions to clicked.
    controller_->onPress = [weak](AlertAction& action) {
        auto self = weak.lock();
        if (!self || !self->controller_) return;
        auto& list = self->controller_->actions();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == &action) self->clicked(static_cast<int>(i));
    };
    if (!presentOverTopmost(controller_, true)) {
        // Nothing on screen to show it over: it stays visible in the model
        // (a test or the backend can still press its buttons).
    }
}

bool ButtonAlert::tapButton(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
    auto self = shared_from_this();
    auto controller = controller_;  // pressing may let go of it
    // For a presented controller, hidden runs later from the action's handler. hidden checks
    // visible_, so a second call does nothing.
    if (controller && controller->tapAction(static_cast<std::size_t>(index))) {
        // A controller shown on screen hides itself; one never presented is done now.
        if (!controller->presentingViewController()) hidden();
        return true;
    }
    return false;
}

void ButtonAlert::dismiss(bool animated) {
    if (!visible_) return;
    // Keeps the alert alive while hidden removes it from the visible list.
    auto self = shared_from_this();
    // Dismissing reports no click; a presented alert is hidden once its animation ends, any other
    // one at once.
    if (controller_ && controller_->presentingViewController())
        controller_->dismissViewController(animated, [weak = weak_from_this()] {
            if (auto s = weak.lock()) s->hidden();
        });
    else
        hidden();
}

void ButtonAlert::hidden() {
    if (!visible_) return;
    // Cleared first, so repeated calls return early.
    visible_ = false;
    controller_.reset();
    auto& list = visibleList();
    auto self = shared_from_this();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
}

// ---- AlertView ----

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> d,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : delegate(std::move(d)), message_(std::move(message)) {
    title_ = std::move(title);
    // A cancel button, when given, takes index 0, and the other titles follow in order.
    if (cancelButtonTitle) cancelButtonIndex = addButtonWithTitle(*cancelButtonTitle);
    for (auto& t : otherButtonTitles) addButtonWithTitle(t);
}

void AlertView::show() { showAs(AlertControllerStyle::Alert, message_); }

void AlertView::clicked(int index) {
    // Keeps the alert alive while the delegate or onClick may release it; the delegate is told
    // before onClick.
    auto self = shared_from_this();
    if (auto d = delegate.lock()) d->alertView(*this, index);
    if (onClick) onClick(*this, index);
}

// ---- ActionSheet ----

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> d) : delegate(std::move(d)) {
    title_ = std::move(title);
}

// The view argument is ignored; the sheet always stands at the bottom of the screen with no
// message.
void ActionSheet::showInView(const std::shared_ptr<View>&) { showAs(AlertControllerStyle::ActionSheet, ""); }

void ActionSheet::clicked(int index) {
    // Keeps the sheet alive while the delegate or onClick may release it; the delegate is told
    // before onClick.
    auto self = shared_from_this();
    if (auto d = delegate.lock()) d->actionSheet(*this, index);
    if (onClick) onClick(*this, index);
}

}  // namespace platform::ui
