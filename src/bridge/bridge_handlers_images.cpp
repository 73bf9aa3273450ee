// The image share and image viewer handlers. Neither answers the page.

#include "bridge/bridge.h"
#include "config/vq_config.h"
#include "platform/core/json_text.h"
#include "services/vq_photo_view.h"
#include "services/vq_share_images.h"
#include "ui/ui_helper.h"
#include "web/vq_options.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

using platform::Json;

namespace {

using platform::jsonMember;

}  // namespace

void Bridge::shareImages(const Arg& arg) {
    std::vector<std::string> urls;
    if (const Json* images = jsonMember(arg.data(), "images"); images && images->is_array()) {
        // An element that is no text is passed over like any address that is not http(s).
        for (const auto& element : *images) urls.push_back(element.is_string() ? element.get<std::string>() : "");
    }
    auto page = web_ ? web_->viewController() : nullptr;
    VQShareImages::share(urls, platform::jsonString(arg.data(), "text"), web_, page);
}

void Bridge::showImages(const Arg& arg) {
    const Json& data = arg.data();
    const Json* list = jsonMember(data, "items");
    if (!list || !list->is_array() || list->empty()) {
        UiHelper::toast("No photo item to show");
        return;
    }
    // The configuration's switches, where the page gives no value of its own.
    auto option = VQPhotoViewOption::fromSwitches();
    if (const Json* orientation = jsonMember(data, "screenOrientation"))
        // Read as the page's display options read the same key.
        option->screenOrientation = JSONObject2Options(Json{{"screenOrientation", *orientation}})->screenOrientation();
    if (const Json* save = jsonMember(data, "save")) option->save = VQConfig::flagOf(*save);
    if (const Json* share = jsonMember(data, "share")) option->share = VQConfig::flagOf(*share);
    if (auto text = platform::jsonString(data, "share_text")) {
        option->share_text = *text;
    } else {
        std::string title = web_ && web_->title() ? *web_->title() : std::string();
        std::string url = web_ && web_->url() ? *web_->url() : std::string();
        option->share_text = title + " " + url;
    }
    for (const auto& element : *list) {
        if (!element.is_object()) continue;
        auto url = platform::jsonString(element, "url");
        if (!UiHelper::isHttp(url)) continue;
        auto item = std::make_shared<VQPhotoViewOptionItem>();
        item->url = *url;
        item->text = platform::jsonString(element, "text").value_or("");
        option->items.push_back(item);
    }
    if (option->items.empty()) {
        UiHelper::toast("No photo item to show");
        return;
    }
    photoViewer_ = std::make_shared<VQPhotoView>();
    photoViewer_->show(option, web_ ? web_->viewController() : nullptr);
}
