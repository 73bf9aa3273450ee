#pragma once
// The navigation bar's "more" sheet: the titles of the page rules' actions
// on a system action sheet, with a cancel button below them. The chosen
// action's position in the list goes to the tap callback.

#include "config/vq_model.h"
#include "platform/ui/alert.h"
#include "platform/ui/view.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VQMoreActions : public platform::ui::ActionSheetDelegate, public std::enable_shared_from_this<VQMoreActions> {
public:
    using Actions = std::optional<std::vector<std::shared_ptr<VQActionModel>>>;
    using Tap = std::function<void(int index)>;

    // No sheet and no callback for an absent or empty list.
    static std::shared_ptr<VQMoreActions> initWithActions(const Actions& actions, Tap tap);
    // Shows the sheet in the view; nothing when there is no sheet.
    void showInView(const std::shared_ptr<platform::ui::View>& view);
    // ActionSheetDelegate: an action's button reports its index; cancel reports nothing.
    void actionSheet(platform::ui::ActionSheet& sheet, int clickedButtonAtIndex) override;

    const std::shared_ptr<platform::ui::ActionSheet>& sheet() const { return sheet_; }

private:
    std::shared_ptr<platform::ui::ActionSheet> sheet_;
    Tap tap_;
};
