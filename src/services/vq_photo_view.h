#pragma once
// The image viewer: shows a list of images full screen in the photo browser,
// downloads each image the first time its photo is shown, captions it, and
// offers share and save buttons. The browser's orientation follows the
// configuration's switches, not the option.

#include "platform/media/image.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/photo_browser.h"
#include "platform/ui/view_controller.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class HttpLane;
}

// One photo of the viewer.
class VQPhotoViewOptionItem : public platform::ui::PhotoBrowserPhoto {
public:
    std::string url;
    std::string text;

    // The downloaded image; null until loaded (the browser shows its
    // placeholder meanwhile).
    std::shared_ptr<platform::Image> image() const override { return image_; }
    void setImage(std::shared_ptr<platform::Image> image) { image_ = std::move(image); }
    // The caption text in white in the body text style; absent when `text`
    // is empty. Made on the first request and reused after.
    std::optional<platform::ui::StyledText> captionSummary() const override;

private:
    std::shared_ptr<platform::Image> image_;
    mutable std::optional<platform::ui::StyledText> summary_;
};

// The viewer's input. It can also serve as the browser's data source.
class VQPhotoViewOption : public platform::ui::PhotoBrowserDataSource {
public:
    std::vector<std::shared_ptr<VQPhotoViewOptionItem>> items;
    bool save = false;
    bool share = false;
    std::string share_text;
    // 0 any, 1 landscape, 2 portrait.
    std::int32_t screenOrientation = 0;

    // An option without items whose switches come from the configuration's
    // `b`: `screenOrientation` 1 with bit 28, else 2 with bit 29, else 0;
    // `save` bit 25; `share` bit 26 (all off without a configuration).
    static std::shared_ptr<VQPhotoViewOption> fromSwitches();

    std::size_t numberOfPhotos() const override { return items.size(); }
    std::optional<std::size_t> indexOfPhoto(const platform::ui::PhotoPtr& photo) const override;
    platform::ui::PhotoPtr photoAtIndex(std::size_t index) const override;
};

// The photo browser of the viewer: its orientation pinned to the
// configuration.
class VQPhotoBrowser : public platform::ui::PhotoBrowser {
public:
    using PhotoBrowser::PhotoBrowser;
    // 24 (landscape) with bit 28 of `b`, else 2 (portrait) with bit 29, else 30.
    int supportedInterfaceOrientations() const override;
    // Turns the interface to the pinned orientation.
    void viewWillAppear(bool animated) override;
    // Turns the interface back to the application's own orientation.
    void viewDidDisappear(bool animated) override;

    static int pinnedOrientations();
};

class VQPhotoView : public platform::ui::PhotoBrowserDelegate, public std::enable_shared_from_this<VQPhotoView> {
public:
    // Tags of the browser's right buttons.
    static constexpr int kShareTag = 1;
    static constexpr int kSaveTag = 2;

    // Presents the viewer over the controller, opening on the first item,
    // and loads that item. An option without items shows the toast
    // "No photo item to show" instead. A browser that cannot be presented
    // (no controller, or one that already presents a screen) is let go at
    // once, as a dismissed one.
    void show(const std::shared_ptr<VQPhotoViewOption>& option,
              const std::shared_ptr<platform::ui::ViewController>& inVC);
    // The browser's buttons: tag 1 shares, tag 2 saves every item.
    void handleTap(const platform::ui::BarButtonItem& sender);
    // Shares every item's URL with the option's share text.
    void share();
    // Saves the items from `index` on to the photo album, showing progress
    // on `prog` (null: a new one on the browser's view). Web pictures and
    // those of the application package are saved; the closing toast says
    // saved only when every item reached the album.
    void save(std::int64_t index, std::shared_ptr<platform::ui::HUD> prog);

    // ---- PhotoBrowserDelegate ----
    // Loads the photo's image when it has none yet.
    void photoBrowserDidNavigateToPhoto(platform::ui::PhotoBrowser& browser, const platform::ui::PhotoPtr& photo,
                                        std::size_t index) override;
    // Lets go of the browser, the option and the data source.
    void photoBrowserDidDismiss(platform::ui::PhotoBrowser& browser) override;

    // What is shown now (null when nothing is).
    const std::shared_ptr<VQPhotoViewOption>& option() const { return option_; }
    std::shared_ptr<platform::ui::PhotoBrowser> browser() const { return browser_.lock(); }
    const std::shared_ptr<platform::ui::PhotoBrowserArrayDataSource>& dataSource() const { return dataSource_; }

private:
    void load(const std::shared_ptr<VQPhotoViewOptionItem>& item);
    // The save walk; `failed` once an item did not reach the album.
    void saveFrom(std::int64_t index, std::shared_ptr<platform::ui::HUD> prog, bool failed);

    std::shared_ptr<VQPhotoViewOption> option_;
    std::shared_ptr<platform::ui::PhotoBrowserArrayDataSource> dataSource_;
    // Held by whoever presents it: its buttons keep this viewer, so a strong
    // hold here would keep both for ever when the presenter goes away first.
    std::weak_ptr<platform::ui::PhotoBrowser> browser_;
    // The lane of the pictures of the page it is shown from.
    std::shared_ptr<platform::HttpLane> pictures_;
};
