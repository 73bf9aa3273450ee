#pragma once
// The system activity sheet: offers what can be done with some items (texts
// and images) as an action sheet at the bottom of the screen, one button an
// activity and a cancel button; reports what was done once the sheet is gone.
//
// What the desktop offers, and nothing else:
//   - "Copy" (activity_type::CopyToPasteboard), when there is a text: the
//     texts, one a line, become the pasteboard's text (the pasteboard holds
//     texts only, so images are not copied);
//   - "Save Image" (activity_type::SaveToCameraRoll), when there is an image:
//     every image goes to the photo album (PhotoAlbum), in order.
// The other activity types name the phone's services (AirDrop, Weibo, Mail,
// ...); the desktop has none of them, so they are never offered, and
// excluding them changes nothing. A caller may exclude any type; an
// excluded type is not offered. The sheet always stands at the bottom of
// the window (the desktop shows no popovers), so it needs no anchor.

#include "platform/media/image.h"
#include "platform/ui/alert.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

using ActivityType = std::string;

namespace activity_type {
inline const ActivityType AirDrop = "airdrop";
inline const ActivityType PostToWeibo = "post-to-weibo";
inline const ActivityType PostToTencentWeibo = "post-to-tencent-weibo";
inline const ActivityType PostToFacebook = "post-to-facebook";
inline const ActivityType PostToTwitter = "post-to-twitter";
inline const ActivityType PostToFlickr = "post-to-flickr";
inline const ActivityType PostToVimeo = "post-to-vimeo";
inline const ActivityType Mail = "mail";
inline const ActivityType Message = "message";
inline const ActivityType Print = "print";
inline const ActivityType CopyToPasteboard = "copy-to-pasteboard";
inline const ActivityType AssignToContact = "assign-to-contact";
inline const ActivityType SaveToCameraRoll = "save-to-camera-roll";
inline const ActivityType AddToReadingList = "add-to-reading-list";
}  // namespace activity_type

// One item of the sheet: a text or an image.
struct ActivityItem {
    std::optional<std::string> text;
    std::shared_ptr<Image> image;
    static ActivityItem ofText(std::string text) { return {std::move(text), nullptr}; }
    static ActivityItem ofImage(std::shared_ptr<Image> image) { return {std::nullopt, std::move(image)}; }
};

class ActivityViewController : public AlertController {
public:
    // The activity chosen (absent when cancelled), whether it was done, and
    // what went wrong when it was not.
    using Completion = std::function<void(const std::optional<ActivityType>& type, bool completed,
                                          const std::optional<std::string>& error)>;

    explicit ActivityViewController(std::vector<ActivityItem> items);

    const std::vector<ActivityItem>& activityItems() const { return items_; }
    // Set before the sheet is shown.
    std::vector<ActivityType> excludedActivityTypes;
    // Runs once, after the sheet is gone and the activity has finished.
    Completion completionWithItemsHandler;

    // What the sheet offers for its items, in the order of its buttons.
    std::vector<ActivityType> availableActivityTypes() const;
    // The button title of an offered type ("Copy", "Save Image").
    static std::string titleOf(const ActivityType& type);
    // Presses the activity's button, as a tap does. False when the sheet
    // does not offer it or a button was already pressed.
    bool tapActivity(const ActivityType& type);
    // Presses the cancel button.
    bool tapCancel();

    void loadView() override;
    void viewDidDisappear(bool animated) override;

private:
    void addActions();
    void perform(const ActivityType& type);
    void finish(const std::optional<ActivityType>& type, bool completed, const std::optional<std::string>& error);

    std::vector<ActivityItem> items_;
    bool actionsAdded_ = false;
    bool pressed_ = false;
    bool finished_ = false;
};

}  // namespace platform::ui
