#include "platform/ui/alert.h"

#include "platform/core/run_loop.h"
#include "platform/device/device.h"
#include "platform/ui/loop_scope.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <cstdio>

namespace platform::ui {

namespace {

const Color kActionBlue = Color::rgba(0, 0.478, 1);
const Color kDestructiveRed = Color::rgba(1, 0.231, 0.188);

// The alert's view: lays out the box whenever its size changes.
class AlertBackdrop : public View {
public:
    AlertBackdrop(const Rect& frame, std::weak_ptr<ViewController> owner) : View(frame), owner_(std::move(owner)) {}
    std::string kind() const override { return "AlertBackdrop"; }
    void layoutSubviews() override {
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
                                                       std::optional<std::string> message,
                                                       AlertControllerStyle style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

bool AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
    if (!action) return false;
    if (action->style() == AlertActionStyle::Cancel)
        for (auto& a : actions_)
            if (a->style() == AlertActionStyle::Cancel) {
                std::fprintf(stderr, "alert: only one cancel action is allowed; \"%s\" left out\n",
                             action->title().c_str());
                return false;
            }
    actions_.push_back(action);
    if (isViewLoaded()) view()->setNeedsLayout();
    return true;
}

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
    if (style_ != AlertControllerStyle::Alert) return false;
    auto field = std::make_shared<TextField>();
    if (configure) configure(*field);
    fields_.push_back(field);
    if (isViewLoaded()) view()->setNeedsLayout();
    return true;
}

void AlertController::loadView() {
    auto backdrop = std::make_shared<AlertBackdrop>(Rect{0, 0, Device::screenWidth(), Device::screenHeight()},
                                                    weak_from_this());
    backdrop->setBackgroundColor(Color::black(0.4));
    setView(backdrop);
    layoutBox();
}

std::shared_ptr<Button> AlertController::buttonForAction(const std::shared_ptr<AlertAction>& action) {
    for (auto& [a, b] : buttons_)
        if (a == action) return b;
    return nullptr;
}

void AlertController::layoutBox() {
    if (!isViewLoaded()) return;
    auto v = view();
    double W = v->frame().width, H = v->frame().height;
    auto makeBox = [] {
        auto box = std::make_shared<View>();
        box->setBackgroundColor(Color::gray(0.97));
        box->setCornerRadius(13);
        box->setClipsToBounds(true);
        return box;
    };
    if (!box_) {
        box_ = makeBox();
        v->addSubview(box_);
    }
    // Rebuild the buttons (actions may have been added since).
    for (auto& [a, b] : buttons_) b->removeFromSuperview();
    buttons_.clear();
    if (cancelBox_) cancelBox_->removeFromSuperview();
    cancelBox_.reset();
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setTextAlignment(TextAlignment::Center);
        messageLabel_ = std::make_shared<Label>();
        messageLabel_->setNumberOfLines(0);
        messageLabel_->setTextAlignment(TextAlignment::Center);
        box_->addSubview(titleLabel_);
        box_->addSubview(messageLabel_);
    }
    bool sheet = style_ == AlertControllerStyle::ActionSheet;
    titleLabel_->setFont(sheet ? Font::boldSystem(13) : Font::boldSystem(17));
    titleLabel_->setTextColor(sheet ? Color::gray(0.56) : Color::black());
    messageLabel_->setFont(Font::system(13));
    messageLabel_->setTextColor(sheet ? Color::gray(0.56) : Color::black());
    titleLabel_->setText(title_.value_or(""));
    messageLabel_->setText(message_.value_or(""));

    auto makeButton = [&](const std::shared_ptr<AlertAction>& a) {
        auto b = std::make_shared<Button>();
        b->setTitle(a->title());
        b->setTitleColor(a->style() == AlertActionStyle::Destructive ? kDestructiveRed : kActionBlue);
        b->titleLabel()->setFont(a->style() == AlertActionStyle::Cancel ? Font::boldSystem(sheet ? 20 : 17)
                                                                         : Font::system(sheet ? 20 : 17));
        b->setEnabled(a->enabled);
        std::weak_ptr<ViewController> weak = weak_from_this();
        std::weak_ptr<AlertAction> weakAction = a;
        b->setAction([weak, weakAction](Button&) {
            auto self = std::static_pointer_cast<AlertController>(weak.lock());
            auto action = weakAction.lock();
            if (self && action) self->press(action);
        });
        buttons_.emplace_back(a, b);
        return b;
    };

    double bw = sheet ? std::min(W - 2 * kSheetMargin, kSheetMaxWidth) : kAlertWidth;
    double inner = bw - 32;
    double y = 0;
    bool hasHeader = !titleLabel_->text().empty() || !messageLabel_->text().empty();
    if (hasHeader) y = sheet ? 14 : kPadding;
    auto placeLabel = [&](const std::shared_ptr<Label>& l) {
        l->setHidden(l->text().empty());
        if (l->text().empty()) return;
        Size s = l->sizeThatFits({inner, 0});
        l->setFrame({16, y, inner, s.height});
        y += s.height + 4;
    };
    placeLabel(titleLabel_);
    placeLabel(messageLabel_);
    if (hasHeader) y += sheet ? 10 : kPadding - 4;
    for (auto& f : fields_) {
        if (f->superview() != box_) box_->addSubview(f);
        f->setFrame({16, y, inner, TextField::kHeight});
        y += TextField::kHeight + 8;
    }
    if (!fields_.empty()) y += 4;

    auto shown = displayedActions();
    if (!sheet) {
        if (shown.size() == 2) {
            for (std::size_t i = 0; i < 2; ++i) {
                auto b = makeButton(shown[i]);
                box_->addSubview(b);
                b->setFrame({i * bw / 2, y, bw / 2, kButtonHeight});
            }
            y += kButtonHeight;
        } else {
            for (auto& a : shown) {
                auto b = makeButton(a);
                box_->addSubview(b);
                b->setFrame({0, y, bw, kButtonHeight});
                y += kButtonHeight;
            }
        }
        box_->setFrame({(W - bw) / 2, (H - y) / 2, bw, y});
        return;
    }
    double x = (W - bw) / 2;
    double bottom = H - kSheetMargin;
    for (auto& a : shown) {
        if (a->style() == AlertActionStyle::Cancel) {
            cancelBox_ = makeBox();
            cancelBox_->setBackgroundColor(Color::white());
            v->addSubview(cancelBox_);
            cancelBox_->setFrame({x, bottom - kSheetButtonHeight, bw, kSheetButtonHeight});
            auto b = makeButton(a);
            cancelBox_->addSubview(b);
            b->setFrame({0, 0, bw, kSheetButtonHeight});
            bottom -= kSheetButtonHeight + 8;
            continue;
        }
        auto b = makeButton(a);
        box_->addSubview(b);
        b->setFrame({0, y, bw, kSheetButtonHeight});
        y += kSheetButtonHeight;
    }
    box_->setHidden(y <= 0);
    box_->setFrame({x, bottom - y, bw, y});
}

bool AlertController::press(const std::shared_ptr<AlertAction>& action) {
    if (pressed_ || !action || !action->enabled) return false;
    if (std::find(actions_.begin(), actions_.end(), action) == actions_.end()) return false;
    pressed_ = true;
    auto self = std::static_pointer_cast<AlertController>(shared_from_this());
    if (onPress) onPress(*action);
    auto run = [action] {
        if (auto h = action->handler()) h(*action);
    };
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

bool AlertController::tapActionTitled(const std::string& title) {
    for (auto& a : actions_)
        if (a->title() == title) return press(a);
    return false;
}

bool presentOverTopmost(const std::shared_ptr<ViewController>& controller, bool animated,
                        std::function<void()> completion) {
    auto window = Window::keyWindow();
    if (!window || !window->rootViewController()) return false;
    auto top = window->rootViewController();
    while (auto p = top->presentedViewController()) {
        if (p->isBeingDismissed()) break;
        top = p;
    }
    return top->presentViewController(controller, animated, std::move(completion));
}

// ---- ButtonAlert ----

namespace {
std::vector<std::shared_ptr<ButtonAlert>>& visibleList() {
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
    return static_cast<int>(buttons_.size()) - 1;
}

std::string ButtonAlert::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return "";
    return buttons_[static_cast<std::size_t>(index)];
}

std::vector<std::shared_ptr<ButtonAlert>> ButtonAlert::visibleAlerts() { return visibleList(); }

void ButtonAlert::showAs(AlertControllerStyle style, const std::string& message) {
    if (visible_) return;
    visible_ = true;
    visibleList().push_back(shared_from_this());
    controller_ = AlertController::make(title_.empty() ? std::nullopt : std::optional<std::string>(title_),
                                        message.empty() ? std::nullopt : std::optional<std::string>(message), style);
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto st = i == cancelButtonIndex        ? AlertActionStyle::Cancel
                  : i == destructiveButtonIndex ? AlertActionStyle::Destructive
                                                : AlertActionStyle::Default;
        std::weak_ptr<ButtonAlert> weak = weak_from_this();
        controller_->addAction(AlertAction::make(buttons_[static_cast<std::size_t>(i)], st, [weak](AlertAction&) {
            if (auto self = weak.lock()) self->hidden();
        }));
    }
    std::weak_ptr<ButtonAlert> weak = weak_from_this();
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
    if (controller && controller->tapAction(static_cast<std::size_t>(index))) {
        // A controller shown on screen hides itself; one never presented is done now.
        if (!controller->presentingViewController()) hidden();
        return true;
    }
    return false;
}

void ButtonAlert::dismiss(bool animated) {
    if (!visible_) return;
    auto self = shared_from_this();
    if (controller_ && controller_->presentingViewController())
        controller_->dismissViewController(animated, [weak = weak_from_this()] {
            if (auto s = weak.lock()) s->hidden();
        });
    else
        hidden();
}

void ButtonAlert::hidden() {
    if (!visible_) return;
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
    if (cancelButtonTitle) cancelButtonIndex = addButtonWithTitle(*cancelButtonTitle);
    for (auto& t : otherButtonTitles) addButtonWithTitle(t);
}

void AlertView::show() { showAs(AlertControllerStyle::Alert, message_); }

void AlertView::clicked(int index) {
    auto self = shared_from_this();
    if (auto d = delegate.lock()) d->alertView(*this, index);
    if (onClick) onClick(*this, index);
}

// ---- ActionSheet ----

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> d) : delegate(std::move(d)) {
    title_ = std::move(title);
}

void ActionSheet::showInView(const std::shared_ptr<View>&) { showAs(AlertControllerStyle::ActionSheet, ""); }

void ActionSheet::clicked(int index) {
    auto self = shared_from_this();
    if (auto d = delegate.lock()) d->actionSheet(*this, index);
    if (onClick) onClick(*this, index);
}

}  // namespace platform::ui
