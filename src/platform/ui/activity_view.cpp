/*
 * Shows its items' activities as an action sheet whose buttons addActions builds lazily (from
 * loadView, tapActivity or tapCancel), one per entry of availableActivityTypes plus a cancel
 * button. A press runs perform, which copies the texts to the pasteboard or saves the images one
 * after another through saveFrom. Each path ends in finish, which runs the completion handler at
 * most once. onPress records that a button was pressed, so viewDidDisappear can report a sheet
 * closed some other way as cancelled. Buttons hold the controller weakly, while a running save
 * chain holds it strongly until the last save reports.
 */
#include "platform/ui/activity_view.h"

#include "platform/media/photo_album.h"
#include "platform/ui/pasteboard.h"

#include <algorithm>

namespace platform::ui {

namespace {

const char* const kCancelTitle = "Cancel";

// Saves the images one after another from `index` on; `done` gets the first
// error, if any, once all were tried.
void saveFrom(std::vector<std::shared_ptr<Image>> images, std::size_t index, std::optional<std::string> firstError,
              std::function<void(const std::optional<std::string>&)> done) {
    // With no images left, done gets the first error. An empty list calls done at once with no
    // error.
    if (index >= images.size()) {
        done(firstError);
        return;
    }
    auto image = images[index];
    // The next save starts only inside this callback, so saves run strictly in order. The vector
    // moves into each callback instead of being copied at each step.
    PhotoAlbum::saveImage(image, [images = std::move(images), index, firstError,
                                  done = std::move(done)](const std::optional<std::string>& error) mutable {
        // Only the first error is kept; the saves after a failure still run.
        if (error && !firstError) firstError = error;
        saveFrom(std::move(images), index + 1, std::move(firstError), std::move(done));
    });
}

}  // namespace

ActivityViewController::ActivityViewController(std::vector<ActivityItem> items)
    : AlertController(std::nullopt, std::nullopt, AlertControllerStyle::ActionSheet), items_(std::move(items)) {
    // Set for every button, cancel included, before its handler runs; viewDidDisappear reads it.
    onPress = [this](AlertAction&) { pressed_ = true; };
}

std::vector<ActivityType> ActivityViewController::availableActivityTypes() const {
    // An item with an empty text still counts as text.
    bool hasText = std::any_of(items_.begin(), items_.end(), [](const ActivityItem& i) { return i.text.has_value(); });
    bool hasImage = std::any_of(items_.begin(), items_.end(), [](const ActivityItem& i) { return i.image != nullptr; });
    std::vector<ActivityType> out;
    // Appends a type only when the items support it and the caller has not excluded it. The order
    // of the calls below fixes the button order: "Copy" before "Save Image".
    auto offer = [&](bool can, const ActivityType& type) {
        if (!can) return;
        if (std::find(excludedActivityTypes.begin(), excludedActivityTypes.end(), type) != excludedActivityTypes.end())
            return;
        out.push_back(type);
    };
    offer(hasText, activity_type::CopyToPasteboard);
    offer(hasImage, activity_type::SaveToCameraRoll);
    return out;
}

std::string ActivityViewController::titleOf(const ActivityType& type) {
    if (type == activity_type::CopyToPasteboard) return "Copy";
    if (type == activity_type::SaveToCameraRoll) return "Save Image";
    // Any other type is titled by its identifier string.
    return type;
}

void ActivityViewController::addActions() {
    // Guards against a second set of buttons, since loadView, tapActivity and tapCancel all call
    // this.
    if (actionsAdded_) return;
    actionsAdded_ = true;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The handlers capture only a weak pointer, so the alert's actions do not keep the controller
    // alive; a press after it is gone does nothing.
    auto self = [weak] { return std::static_pointer_cast<ActivityViewController>(weak.lock()); };
    for (const auto& type : availableActivityTypes()) {
        addAction(AlertAction::make(titleOf(type), AlertActionStyle::Default, [self, type](AlertAction&) {
            if (auto s = self()) s->perform(type);
        }));
    }
    addAction(AlertAction::make(kCancelTitle, AlertActionStyle::Cancel, [self](AlertAction&) {
        if (auto s = self()) s->finish(std::nullopt, false, std::nullopt);
    }));
}

void ActivityViewController::loadView() {
    addActions();
    AlertController::loadView();
}

bool ActivityViewController::tapActivity(const ActivityType& type) {
    addActions();
    auto offered = availableActivityTypes();
    // A type the items do not support, or one the caller excluded, fails here before any title
    // lookup.
    if (std::find(offered.begin(), offered.end(), type) == offered.end()) return false;
    return tapActionTitled(titleOf(type));
}

bool ActivityViewController::tapCancel() {
    addActions();
    return tapActionTitled(kCancelTitle);
}

void ActivityViewController::perform(const ActivityType& type) {
    if (type == activity_type::CopyToPasteboard) {
        std::string text;
        for (const auto& item : items_) {
            if (!item.text) continue;
            // Texts are joined one to a line, e.g. "a" and "b" become "a\nb".
            if (!text.empty()) text += "\n";
            text += *item.text;
        }
        Pasteboard::general().setString(text);
        finish(type, true, std::nullopt);
        return;
    }
    if (type == activity_type::SaveToCameraRoll) {
        std::vector<std::shared_ptr<Image>> images;
        for (const auto& item : items_)
            if (item.image) images.push_back(item.image);
        // The sheet is gone by now: the saves keep it until they are done.
        auto keep = std::static_pointer_cast<ActivityViewController>(shared_from_this());
        // Completed only when no save failed; otherwise the first error is reported with completed
        // false.
        saveFrom(std::move(images), 0, std::nullopt,
                 [keep, type](const std::optional<std::string>& error) { keep->finish(type, !error, error); });
        return;
    }
    // Any type other than the two handled above fails with an error.
    finish(type, false, "not available");
}

void ActivityViewController::finish(const std::optional<ActivityType>& type, bool completed,
                                    const std::optional<std::string>& error) {
    // Cancel, a finished activity and the disappear check can all reach here; only the first
    // reports.
    if (finished_) return;
    finished_ = true;
    // Moving the handler out empties completionWithItemsHandler before it runs, so whatever it
    // captured is released afterwards.
    if (auto c = std::move(completionWithItemsHandler)) c(type, completed, error);
}

void ActivityViewController::viewDidDisappear(bool animated) {
    // The base class handles the disappearance first; the check below then runs.
    AlertController::viewDidDisappear(animated);
    // Closed without a button (another screen took its place): cancelled.
    if (!pressed_ && !presentingViewController()) finish(std::nullopt, false, std::nullopt);
}

}  // namespace platform::ui
