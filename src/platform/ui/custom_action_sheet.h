#pragma once
// The action-sheet builder: a sheet that slides up from the bottom of the
// screen carrying a custom view and one cancel button, over a dimmed
// backdrop; closed with a completion that runs once the sheet is gone.
//
// Geometry (W x H the window): the sheet is min(W, maxWidth) wide
// (maxWidth 0: no limit), centred, its bottom bottomMargin above the
// window's bottom. From its top: headerInsets.top + itemInsets.top, the
// custom view (as wide as the sheet less the left and right insets when
// automaticWidth, else its own width; its own height), itemInsets.bottom +
// headerInsets.bottom, then, with a cancel action, a kCancelGap gap and the
// cancel button, cancel.height high and as wide as the sheet.

#include "platform/ui/button.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

struct SheetCancelAction {
    std::string title;
    Color color = Color::gray(0.5);
    double height = 45;
};

class CustomActionSheet : public ViewController {
public:
    static constexpr double kDuration = 0.25;
    static constexpr double kCancelGap = 8;

    CustomActionSheet();

    std::shared_ptr<View> customView;
    bool automaticWidth = true;
    EdgeInsets itemInsets;
    EdgeInsets headerInsets;
    std::optional<SheetCancelAction> cancelAction;
    double bottomMargin = 0;
    double cornerRadius = 0;
    double maxWidth = 0;
    Color sheetColor = Color::white();
    // Runs when the user cancels (the cancel button or a tap on the
    // backdrop), once the sheet is gone.
    std::function<void()> onCancel;

    // Presents the sheet over whatever the key window shows.
    void show();
    // Slides the sheet away; `completion` runs once it is gone (also when
    // it is closed twice, the second completion after the first).
    void close(std::function<void()> completion = {});
    bool isShowing() const { return showing_; }

    std::shared_ptr<View> sheetView() const { return sheet_; }
    std::shared_ptr<Button> cancelButton() const { return cancel_; }
    // Where the sheet stands when shown.
    Rect sheetFrame();

    void loadView() override;
    void layoutSheet();
    // Escape closes the sheet as its cancel button does.
    bool ownsKeyboard() const override { return true; }
    void keyPressed(Key key) override;

private:
    std::shared_ptr<View> sheet_;
    std::shared_ptr<Button> cancel_;
    bool showing_ = false;
    bool closing_ = false;
    std::vector<std::function<void()>> closeCompletions_;
};

}  // namespace platform::ui
