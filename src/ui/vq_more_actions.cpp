/*
 * Builds a system action sheet of action titles with a trailing cancel button, and maps a tapped
 * button back to its position in the action list. The sheet holds this object only as a weak
 * delegate.
 */
#include "ui/vq_more_actions.h"

#include "platform/core/bundle.h"

std::shared_ptr<VQMoreActions> VQMoreActions::initWithActions(const Actions& actions, Tap tap) {
    auto more = std::make_shared<VQMoreActions>();
    if (!actions || actions->empty()) return more;
    const auto& bundle = platform::Bundle::main();
    more->sheet_ = std::make_shared<platform::ui::ActionSheet>(bundle.localizedString("more"),
                                                               std::weak_ptr<platform::ui::ActionSheetDelegate>(more));
    for (const auto& action : *actions)
        more->sheet_->addButtonWithTitle(action && action->title ? *action->title : std::string());
    more->sheet_->cancelButtonIndex = more->sheet_->addButtonWithTitle(bundle.localizedString("cancel"));
    more->tap_ = std::move(tap);
    return more;
}

void VQMoreActions::showInView(const std::shared_ptr<platform::ui::View>& view) {
    if (sheet_) sheet_->showInView(view);
}

// Cancel is always the last button: with three actions, indices 0 to 2 reach tap_ and index 3 does
// not.
void VQMoreActions::actionSheet(platform::ui::ActionSheet& sheet, int clickedButtonAtIndex) {
    if (tap_ && clickedButtonAtIndex >= 0 && clickedButtonAtIndex < sheet.numberOfButtons() - 1)
        tap_(clickedButtonAtIndex);
}
