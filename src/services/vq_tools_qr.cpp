// Reading QR codes from a picture of the album or from an image URL.

#include "config/vq_tools.h"

#include "platform/net/image_downloader.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "services/vq_image_picker.h"
#include "ui/ui_helper.h"

#include <iostream>

namespace {

std::shared_ptr<VQImagePicker>& slot() {
    static std::shared_ptr<VQImagePicker> picker;
    return picker;
}

}  // namespace

std::shared_ptr<VQImagePicker> VQTools::pickerSlot() { return slot(); }

void VQTools::extractQrCodeFromAlbum(const std::shared_ptr<platform::ui::ViewController>& controller,
                                     QrCallback callback) {
    auto picker = std::make_shared<VQImagePicker>();
    slot() = picker;
    std::weak_ptr<VQImagePicker> weak = picker;
    picker->pick(controller,
                 [weak, callback = std::move(callback)](std::shared_ptr<platform::Image> image, bool chosen) {
                     // A newer pick may have taken the slot meanwhile: leave that one.
                     if (auto self = weak.lock(); self && slot() == self) slot().reset();
                     if (!callback) return;
                     // A chosen file that is no picture holds no code, as a picture
                     // without one: only a cancelled pick answers absent.
                     if (!image) return callback(chosen ? std::optional<std::string>(std::string()) : std::nullopt);
                     extractQrCodeInBackground(std::move(image), callback);
                 });
}

void VQTools::extractQrCodeFromUrl(const std::shared_ptr<platform::ui::View>& view,
                                   const std::optional<std::string>& url, QrCallback callback) {
    if (!UiHelper::isHttp(url)) {
        if (callback) callback(std::nullopt);
        return;
    }
    UiHelper::showIndicatorInView(view);
    platform::ImageDownloader::shared().download(
        *url,
        [view, callback = std::move(callback)](std::shared_ptr<platform::Image> image, const std::string& error) {
            if (!image) std::cerr << "scan: picture not loaded: " << error << "\n";
            if (!image || !callback) {
                UiHelper::hideAllIndicatorInView(view);
                if (callback) callback(std::string());
                return;
            }
            // The indicator stays while the picture is read.
            extractQrCodeInBackground(std::move(image), [view, callback](std::optional<std::string> text) {
                UiHelper::hideAllIndicatorInView(view);
                callback(std::move(text));
            });
        },
        1, platform::HttpLane::picturesOf(view));
}
