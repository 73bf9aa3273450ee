#pragma once
// Alerts and action sheets: the alert controller (presented by a view
// controller; its actions run after it has been dismissed), and the older
// alert view and action sheet that show themselves and report the index of
// the button pressed to a delegate.
//
// The alert controller's view covers the window with a dimming backdrop;
// the box and its buttons are real views (the renderer draws them like any
// other), so a tap on a button at its place works as it does on the phone.
// Geometry (W x H the window):
//   alert:        box kAlertWidth wide, centred; title, message, text fields,
//                 then the buttons kButtonHeight high, side by side when there
//                 are exactly two (cancel on the left), stacked otherwise
//                 (cancel last).
//   action sheet: box W - 2 * kSheetMargin wide (at most kSheetMaxWidth),
//                 standing kSheetMargin above the bottom; title and message,
//                 the other actions stacked kSheetButtonHeight high, and the
//                 cancel action in a box of its own kSheetMargin below.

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

class ScrollView;

// A one-line text entry (the backend edits it and writes the text back).
class TextField : public View {
public:
    static constexpr double kHeight = 24;
    using View::View;
    std::string kind() const override { return "TextField"; }
    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    bool secureTextEntry = false;
    Font font = Font::system(13);

private:
    std::string text_;
    std::string placeholder_;
};

enum class AlertActionStyle { Default, Cancel, Destructive };
enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };

class AlertAction : public std::enable_shared_from_this<AlertAction> {
public:
    using Handler = std::function<void(AlertAction&)>;
    static std::shared_ptr<AlertAction> make(const std::string& title, AlertActionStyle style, Handler handler = {});
    AlertAction(std::string title, AlertActionStyle style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool enabled = true;
    const Handler& handler() const { return handler_; }

private:
    std::string title_;
    AlertActionStyle style_;
    Handler handler_;
};

class AlertController : public ViewController {
public:
    static constexpr double kAlertWidth = 270;
    static constexpr double kButtonHeight = 44;
    static constexpr double kSheetButtonHeight = 57;
    static constexpr double kSheetMargin = 10;
    static constexpr double kSheetMaxWidth = 394;
    static constexpr double kPadding = 20;

    AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style);
    static std::shared_ptr<AlertController> make(std::optional<std::string> title, std::optional<std::string> message,
                                                 AlertControllerStyle style);

    std::optional<std::string> title() const { return title_; }
    std::optional<std::string> message() const { return message_; }
    AlertControllerStyle preferredStyle() const { return style_; }

    // A second cancel action is refused (false), as the phone refuses it.
    bool addAction(const std::shared_ptr<AlertAction>& action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    // The order the buttons are shown in (see the top of the file).
    std::vector<std::shared_ptr<AlertAction>> displayedActions() const;
    // Alerts only (refused, false, for action sheets).
    bool addTextField(const std::function<void(TextField&)>& configure = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return fields_; }

    // Presses the action as a tap on its button does: the alert is dismissed
    // and the handler runs when it is gone. False when there is no such
    // enabled action or one was already pressed.
    bool tapAction(std::size_t index);
    bool tapActionTitled(const std::string& title);
    // The button showing an action (null before the view is laid out).
    std::shared_ptr<Button> buttonForAction(const std::shared_ptr<AlertAction>& action);

    // Told when an action is pressed, before the alert goes (the old-style
    // alerts report their buttons this way).
    std::function<void(AlertAction&)> onPress;

    void loadView() override;
    // Lays out the box for the view's size.
    void layoutBox();

    // Return presses the default action, Escape the cancel one (see
    // defaultAction and cancelAction).
    bool ownsKeyboard() const override { return true; }
    void keyPressed(Key key) override;
    // The first text field: a prompt is typed into at once.
    std::shared_ptr<View> keyboardField() const override;
    // An alert's one action of the default style, or its only action;
    // null for sheets and when there is no such action.
    std::shared_ptr<AlertAction> defaultAction() const;
    // The action of the cancel style, or an alert's only action; null
    // when there is none.
    std::shared_ptr<AlertAction> cancelAction() const;

private:
    bool press(const std::shared_ptr<AlertAction>& action);
    static std::shared_ptr<View> makeBox();
    void buildBox();
    void styleHeader();
    std::shared_ptr<Button> makeButton(const std::shared_ptr<AlertAction>& action);
    // Makes the buttons again only when the actions shown changed.
    void syncButtons();
    // Places the title and message in the box's top, at most `maxHeight`
    // high (they scroll beyond it); the height they take.
    double layoutHeader(double width, double maxHeight);
    // Places the text fields from `y` down; where they end.
    double layoutFields(double width, double y);
    void layoutAlert(double W, double H);
    void layoutSheet(double W, double H);
    void placeSheetCancel(const std::shared_ptr<Button>& button, const Rect& frame);
    std::optional<std::string> title_, message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<std::shared_ptr<TextField>> fields_;
    std::shared_ptr<View> box_, cancelBox_;
    std::shared_ptr<ScrollView> header_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::vector<std::pair<std::shared_ptr<AlertAction>, std::shared_ptr<Button>>> buttons_;
    bool pressed_ = false;
};

// Presents over whatever the key window shows on top; false without a key
// window with a root controller.
bool presentOverTopmost(const std::shared_ptr<ViewController>& controller, bool animated,
                        std::function<void()> completion = {});

class AlertView;
class ActionSheet;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // The button at `clickedButtonAtIndex` was pressed (before the alert goes).
    virtual void alertView(AlertView& alertView, int clickedButtonAtIndex) = 0;
};

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheet(ActionSheet& actionSheet, int clickedButtonAtIndex) = 0;
};

// The buttons and showing shared by the old alert view and action sheet.
class ButtonAlert : public std::enable_shared_from_this<ButtonAlert> {
public:
    virtual ~ButtonAlert() = default;
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    // Index of the new button.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex = -1;
    int destructiveButtonIndex = -1;

    bool isVisible() const { return visible_; }
    // Presses a button as the user does: the delegate hears of it, then the
    // alert goes. False when not visible or the index is out of range.
    bool tapButton(int index);
    // Goes without reporting a press.
    void dismiss(bool animated);
    // What shows it on screen while visible (null when nothing could).
    std::shared_ptr<AlertController> controller() const { return controller_; }
    // The ones visible now, oldest first (they keep themselves alive meanwhile).
    static std::vector<std::shared_ptr<ButtonAlert>> visibleAlerts();

protected:
    void showAs(AlertControllerStyle style, const std::string& message);
    virtual void clicked(int index) = 0;
    std::string title_;
    std::vector<std::string> buttons_;

private:
    void hidden();
    bool visible_ = false;
    std::shared_ptr<AlertController> controller_;
};

// The old-style alert: the cancel button (when given) is index 0, the other
// buttons follow in order.
class AlertView : public ButtonAlert {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }
    std::weak_ptr<AlertViewDelegate> delegate;
    // Also told, after the delegate.
    std::function<void(AlertView&, int)> onClick;
    void show();

protected:
    void clicked(int index) override;

private:
    std::string message_;
};

// The old-style action sheet; the caller adds the buttons and names the
// cancel one.
class ActionSheet : public ButtonAlert {
public:
    explicit ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate = {});
    std::weak_ptr<ActionSheetDelegate> delegate;
    std::function<void(ActionSheet&, int)> onClick;
    // The sheet shows over the whole window whatever the view.
    void showInView(const std::shared_ptr<View>& view);

protected:
    void clicked(int index) override;
};

}  // namespace platform::ui
