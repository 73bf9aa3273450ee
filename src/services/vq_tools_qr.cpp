// Reading QR codes from a picture of the album or from an image URL.

#include "config/vq_tools.h"

#include "platform/net/image_downloader.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "services/vq_image_picker.h"
#include "ui/ui_helper.h"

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
    picker->pick(controller, [weak, callback = std::move(callback)](std::shared_ptr<platform::Image> image) {
        // A newer pick may have taken the slot meanwhile: leave that one.
        if (auto self = weak.lock(); self && slot() == self) slot().reset();
        if (callback) callback(image ? extractQrCode(image) : std::nullopt);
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
        *url, [view, callback = std::move(callback)](std::shared_ptr<platform::Image> image, const std::string&) {
            UiHelper::hideAllIndicatorInView(view);
            if (!callback) return;
            if (!image) {
                callback(std::string());
                return;
            }
            callback(extractQrCode(image));
        });
}
