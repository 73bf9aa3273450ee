// Reading QR codes from a picture of the album or from an image URL.

#include "config/vq_tools.h"

#include "platform/core/diagnostics.h"
#include "config/vq_tools_data.h"
#include "platform/net/http_client.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "services/vq_image_picker.h"
#include "ui/ui_helper.h"

#include <iostream>
#include <string>
#include <vector>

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
    // A plain GET in the pictures' lane, as the image downloader makes;
    // the bytes are decoded and read in one job (not decoded here and read
    // later), so pictures asked at once wait for the pixel budget
    // undecoded.
    platform::HttpRequest request;
    request.url = *url;
    request.maxBodyBytes = platform::ImageDownloader::kMaxImageBytes;
    request.lane = platform::HttpLane::picturesOf(view);
    auto done = [view, callback = std::move(callback)](std::optional<std::string> text) {
        UiHelper::hideAllIndicatorInView(view);
        if (callback) callback(std::move(text));
    };
    platform::HttpClient::send(std::move(request), [done](const platform::HttpResponse& response) {
        std::string error = response.error;
        if (error.empty() && (response.status < 200 || response.status > 299))
            error = "HTTP status " + std::to_string(response.status);
        if (!error.empty()) {
            platform::errorLine() << "scan: picture not loaded: " << error << "\n";
            return done(std::string());
        }
        // The indicator stays while the picture is read.
        extractQrCodeFromDataInBackground(std::vector<std::uint8_t>(response.body.begin(), response.body.end()), done);
    });
}
