#include "services/vq_photo_view.h"

#include "config/net.h"
#include "config/vq_model.h"
#include "platform/media/image_budget.h"
#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"
#include "platform/media/photo_album.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/application.h"
#include "services/vq_share_images.h"
#include "ui/ui_helper.h"
#include "ui/vq_splash_view.h"

#include <algorithm>
#include <iostream>

namespace mask = platform::ui::orientation_mask;
using platform::ui::BarButtonItem;
using platform::ui::HUD;
using platform::ui::PhotoPtr;

namespace {

// The body text style of the platform.
constexpr double kBodyFontSize = 17;

bool switchB(int bit) {
    auto model = Net::getVQ();
    return model && model->inB(bit);
}

// Turns the interface to a mask's orientation; a mask of all four leaves it.
void forceOrientation(int mask) {
    if (mask == mask::All) return;
    UiHelper::interfaceOrientation(mask == mask::Portrait ? 1 : 3);
}

}  // namespace

// ---- VQPhotoViewOptionItem ----

std::optional<platform::ui::StyledText> VQPhotoViewOptionItem::captionSummary() const {
    if (text.empty()) return std::nullopt;
    if (!summary_)
        summary_ =
            platform::ui::StyledText{text, platform::ui::Font::system(kBodyFontSize), platform::ui::Color::white()};
    return summary_;
}

// ---- VQPhotoViewOption ----

std::shared_ptr<VQPhotoViewOption> VQPhotoViewOption::fromSwitches() {
    auto option = std::make_shared<VQPhotoViewOption>();
    option->screenOrientation = switchB(SwitchB::kViewerLandscape) ? 1 : switchB(SwitchB::kViewerPortrait) ? 2 : 0;
    option->save = switchB(SwitchB::kViewerSave);
    option->share = switchB(SwitchB::kViewerShare);
    return option;
}

std::optional<std::size_t> VQPhotoViewOption::indexOfPhoto(const PhotoPtr& photo) const {
    auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item == photo; });
    if (!photo || it == items.end()) return std::nullopt;
    return static_cast<std::size_t>(it - items.begin());
}

PhotoPtr VQPhotoViewOption::photoAtIndex(std::size_t index) const {
    return index < items.size() ? items[index] : nullptr;
}

// ---- VQPhotoBrowser ----

int VQPhotoBrowser::pinnedOrientations() {
    if (switchB(SwitchB::kViewerLandscape)) return mask::Landscape;
    if (switchB(SwitchB::kViewerPortrait)) return mask::Portrait;
    return mask::All;
}

int VQPhotoBrowser::supportedInterfaceOrientations() const { return pinnedOrientations(); }

void VQPhotoBrowser::viewWillAppear(bool animated) {
    PhotoBrowser::viewWillAppear(animated);
    forceOrientation(pinnedOrientations());
}

void VQPhotoBrowser::viewDidDisappear(bool animated) {
    PhotoBrowser::viewDidDisappear(animated);
    // Without a configuration there is no mask of the application's own to
    // go back to: the interface is left as it is.
    auto model = Net::getVQ();
    forceOrientation(model ? model->orientation() : mask::All);
}

// ---- VQPhotoView ----

void VQPhotoView::show(const std::shared_ptr<VQPhotoViewOption>& option,
                       const std::shared_ptr<platform::ui::ViewController>& inVC) {
    if (!option || option->items.empty()) {
        UiHelper::toast("No photo item to show");
        return;
    }
    option_ = option;
    pictures_ = platform::HttpLane::picturesOf(inVC);
    dataSource_ = std::make_shared<platform::ui::PhotoBrowserArrayDataSource>(
        std::vector<PhotoPtr>(option->items.begin(), option->items.end()));
    auto browser = std::make_shared<VQPhotoBrowser>(
        dataSource_, option->items.front(), std::weak_ptr<platform::ui::PhotoBrowserDelegate>(shared_from_this()));
    browser_ = browser;

    // The buttons keep the viewer while its browser is up, even when its
    // owner has let go of it; the dismissal ends that.
    auto self = shared_from_this();
    auto onTap = [self](BarButtonItem& item) { self->handleTap(item); };
    std::vector<std::shared_ptr<BarButtonItem>> buttons;
    auto button = [&](const char* image, int tag) {
        auto item = BarButtonItem::withImage(platform::pictureNamed(image, platform::kMaxIconPixels),
                                             platform::ui::BarButtonStyle::Plain, onTap);
        item->tag = tag;
        buttons.push_back(item);
    };
    if (option->share) button("sys_share", kShareTag);
    if (option->save) button("sys_down", kSaveTag);
    browser->setRightBarButtonItems(std::move(buttons));

    // A browser that could not be shown is let go at once, as a dismissed one.
    if (!inVC || !inVC->presentViewController(browser, true)) photoBrowserDidDismiss(*browser);
    // The browser reports only the photos paged to, not the one it opens on.
    load(option->items.front());
}

void VQPhotoView::load(const std::shared_ptr<VQPhotoViewOptionItem>& item) {
    if (!item || item->image()) return;
    // A photo that failed before shows the spinner again while it is retried.
    if (auto browser = this->browser()) browser->updatePhoto(item);
    std::weak_ptr<VQPhotoView> weak = shared_from_this();
    platform::ImageDownloader::shared().download(
        item->url,
        [weak, item](std::shared_ptr<platform::Image> image, const std::string& error) {
            auto self = weak.lock();
            auto browser = self ? self->browser() : nullptr;
            if (!image) {
                // The browser gives up its spinner for the failure mark;
                // showing the photo again retries.
                platform::errorLine() << "image viewer: picture not loaded: " << error << "\n";
                if (browser) browser->photoLoadingFailed(item);
                return;
            }
            item->setImage(image);
            if (browser) browser->updatePhoto(item);
        },
        1, pictures_);
}

void VQPhotoView::photoBrowserDidNavigateToPhoto(platform::ui::PhotoBrowser&, const PhotoPtr& photo, std::size_t) {
    load(std::dynamic_pointer_cast<VQPhotoViewOptionItem>(photo));
}

void VQPhotoView::photoBrowserDidDismiss(platform::ui::PhotoBrowser& browser) {
    // A browser shown before the current one changes nothing of it.
    if (&browser != browser_.lock().get()) return;
    browser_.reset();
    option_.reset();
    dataSource_.reset();
}

void VQPhotoView::handleTap(const BarButtonItem& sender) {
    if (sender.tag == kShareTag)
        share();
    else if (sender.tag == kSaveTag)
        save(0, nullptr);
}

void VQPhotoView::share() {
    if (!option_) return;
    std::vector<std::string> urls;
    for (const auto& item : option_->items) urls.push_back(item->url);
    auto browser = browser_.lock();
    VQShareImages::share(urls, option_->share_text, browser ? browser->view() : nullptr, browser);
}

void VQPhotoView::save(std::int64_t index, std::shared_ptr<HUD> prog) { saveFrom(index, std::move(prog), false); }

void VQPhotoView::saveFrom(std::int64_t index, std::shared_ptr<HUD> prog, bool failed) {
    if (!option_ || option_->items.empty()) {
        UiHelper::toast("No item to save");
        return;
    }
    const auto& items = option_->items;
    auto count = static_cast<std::int64_t>(items.size());
    auto browser = browser_.lock();
    auto browserView = browser ? browser->view() : nullptr;
    // Addresses that are neither web nor file addresses are passed over at
    // once; their pictures are not saved.
    auto fetchable = [](const std::string& url) { return UiHelper::isHttp(url) || url.rfind("file:", 0) == 0; };
    for (; index >= 0 && index < count && !fetchable(items[static_cast<std::size_t>(index)]->url); ++index)
        failed = true;
    if (index < 0 || index >= count) {
        if (prog) prog->hide(false);
        // A save that lost a picture never says saved.
        UiHelper::toast(
            platform::Bundle::main().localizedString(failed ? "long_click_save_failed" : "long_click_save_succ"),
            browserView);
        return;
    }
    if (!prog) {
        prog = HUD::showHUDAddedTo(browserView, true);
        if (prog) {
            prog->setMode(platform::ui::HUDMode::DeterminateHorizontalBar);
            prog->setLabelText(platform::Bundle::main().localizedString("long_click_save"));
            prog->setProgress(0);
        }
    }
    // Each download's answer, once the album has written the picture,
    // carries the rest of the walk.
    auto self = shared_from_this();
    auto next = [self, index, count, prog](bool failedSoFar) {
        if (prog) prog->setProgress(static_cast<double>(index + 1) / static_cast<double>(count));
        self->saveFrom(index + 1, prog, failedSoFar);
    };
    platform::ImageDownloader::shared().download(
        items[static_cast<std::size_t>(index)]->url,
        [next, failed](std::shared_ptr<platform::Image> image, const std::string& error) {
            if (!image) {
                platform::errorLine() << "image viewer: picture not saved: " << error << "\n";
                return next(true);
            }
            platform::PhotoAlbum::saveImage(
                image, [next, failed](const std::optional<std::string>& error) { next(failed || error.has_value()); });
        },
        1, pictures_);
}
