/*
 * Shares images through the system activity sheet. share copies any text first, then starts a Walk
 * that step advances one download at a time. Each download's callback adds the scaled image,
 * updates the progress bar and calls step for the next index, so the downloads run strictly in
 * order. When the list ends or kMaxImages images are held, presentSheet hides the bar and shows
 * the sheet, or shows a toast when nothing loaded.
 */
#include "services/vq_share_images.h"

#include "config/net.h"
#include "config/vq_model.h"
#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/core/localized.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/hud.h"
#include "platform/ui/pasteboard.h"
#include "ui/ui_helper.h"

#include <array>

using platform::ui::ActivityType;
using platform::ui::HUD;
namespace activity_type = platform::ui::activity_type;

namespace {

// Bit i of `b23` excludes the type at position i.
const std::array<const ActivityType*, 14> kExcludable = {
    &activity_type::AirDrop,
    &activity_type::PostToWeibo,
    &activity_type::PostToTencentWeibo,
    &activity_type::PostToFacebook,
    &activity_type::PostToTwitter,
    &activity_type::PostToFlickr,
    &activity_type::PostToVimeo,
    &activity_type::Mail,
    &activity_type::Message,
    &activity_type::Print,
    &activity_type::CopyToPasteboard,
    &activity_type::AssignToContact,
    &activity_type::SaveToCameraRoll,
    &activity_type::AddToReadingList,
};

using platform::localized;

// One image share in progress: each download's answer carries it on.
struct Walk {
    std::vector<std::string> urls;
    std::shared_ptr<platform::ui::View> view;
    std::shared_ptr<platform::ui::ViewController> inVC;
    std::vector<std::shared_ptr<platform::Image>> images;
    std::shared_ptr<HUD> progress;
};

void presentSheet(const std::shared_ptr<Walk>& walk) {
    if (walk->progress) walk->progress->hide(false);
    if (walk->images.empty()) {
        UiHelper::toast("No item to share");
        return;
    }
    std::vector<platform::ui::ActivityItem> items;
    for (auto& image : walk->images) items.push_back(platform::ui::ActivityItem::ofImage(image));
    auto sheet = std::make_shared<platform::ui::ActivityViewController>(std::move(items));
    // Without a model, nothing is excluded.
    if (auto model = Net::getVQ()) sheet->excludedActivityTypes = VQShareImages::excludedTypes(model->b23);
    if (walk->inVC)
        walk->inVC->presentViewController(sheet, true);
    else
        UiHelper::presentViewController(sheet, true);
}

void step(const std::shared_ptr<Walk>& walk, std::size_t i) {
    // Addresses that are not http(s) are passed over without progress.
    while (i < walk->urls.size() && !UiHelper::isHttp(walk->urls[i])) ++i;
    if (i >= walk->urls.size() || walk->images.size() >= VQShareImages::kMaxImages) {
        presentSheet(walk);
        return;
    }
    // The progress bar appears only when an http(s) address is reached, so a list without one
    // shows none.
    if (!walk->progress) {
        walk->progress = HUD::showHUDAddedTo(walk->view, true);
        if (walk->progress) {
            walk->progress->setMode(platform::ui::HUDMode::DeterminateHorizontalBar);
            walk->progress->setLabelText(localized("dimg"));
            walk->progress->setProgress(0);
        }
    }
    platform::ImageDownloader::shared().download(
        walk->urls[i],
        [walk, i](std::shared_ptr<platform::Image> image, const std::string&) {
            // A failed download or a failed resize adds nothing, but the walk still moves on.
            if (image)
                if (auto fitted = VQTools::resizeImage(image, VQShareImages::kLimitSize))
                    walk->images.push_back(fitted);
            // The fraction counts skipped addresses too: with 4 addresses, finishing index 1 shows
            // 2/4 = 0.5.
            if (walk->progress)
                walk->progress->setProgress(static_cast<double>(i + 1) / static_cast<double>(walk->urls.size()));
            step(walk, i + 1);
        },
        1, platform::HttpLane::picturesOf(walk->view));
}

}  // namespace

std::vector<ActivityType> VQShareImages::excludedTypes(std::int32_t b23) {
    std::vector<ActivityType> out;
    for (std::size_t bit = 0; bit < kExcludable.size(); ++bit)
        if ((static_cast<std::uint32_t>(b23) >> bit) & 1u) out.push_back(*kExcludable[bit]);
    return out;
}

void VQShareImages::share(const std::vector<std::string>& urls, const std::optional<std::string>& text,
                          const std::shared_ptr<platform::ui::View>& view,
                          const std::shared_ptr<platform::ui::ViewController>& inVC) {
    // An empty or absent text leaves the pasteboard as it is; the image walk starts either way.
    if (text && !text->empty()) {
        platform::Pasteboard::general().setString(*text);
        if (auto note = HUD::showHUDAddedTo(view, true)) {
            note->setMode(platform::ui::HUDMode::Text);
            note->setLabelText(localized("copy"));
            note->setUserInteractionEnabled(false);
            // Moves the note's centre from the view's middle to kCopyHudTopDistance below the top:
            // for a view 800 tall, 60 - 400 = -340.
            note->setYOffset(kCopyHudTopDistance - view->frame().height / 2);
            note->minShowTime = kCopyHudShowTime;
            // Held back by the minimum show time.
            note->hide(false);
        }
    }
    auto walk = std::make_shared<Walk>();
    walk->urls = urls;
    walk->view = view;
    walk->inVC = inVC;
    step(walk, 0);
}
