// The share handlers: a request of each kind made from the page's data,
// settled by the share chooser and answered when WeChat or QQ reports the
// share's outcome.

#include "bridge/bridge.h"
#include "platform/core/checked_number.h"
#include "services/vq_share.h"
#include "services/vq_share_actions.h"

#include <algorithm>
#include <limits>

using platform::Json;

namespace {

// "to": a number or a text read as an integer; absent or of another kind: not chosen.
std::int32_t targetOf(const Json& data) {
    auto found = data.find("to");
    if (found == data.end() || !(found->is_number() || found->is_string())) return kShareNone;
    // A number the field cannot hold is of no kind a target has.
    if (found->is_number()) return platform::checkedNumber<std::int32_t>(*found).value_or(kShareNone);
    long long value = VQShare::integerValue(*found).value_or(kShareNone);
    constexpr long long lo = std::numeric_limits<std::int32_t>::min();
    constexpr long long hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(value, lo, hi));
}

// A request of the kind with the call's target.
template <class Option>
std::shared_ptr<Option> request(const Json& data) {
    auto option = std::make_shared<Option>();
    option->to = targetOf(data);
    return option;
}

// The fields the web page, music and video kinds share.
template <class Option>
std::shared_ptr<Option> described(const Json& data) {
    auto option = request<Option>(data);
    option->title = platform::jsonString(data, "title");
    option->desc = platform::jsonString(data, "desc");
    option->imgUrl = platform::jsonString(data, "imgUrl");
    return option;
}

}  // namespace

void Bridge::share(const Arg& arg) {
    auto option = described<VQShareWebOption>(arg.data());
    option->link = platform::jsonString(arg.data(), "link");
    shareX__(option, arg.callback());
}

void Bridge::shareText(const Arg& arg) {
    auto option = request<VQShareTextOption>(arg.data());
    option->text = platform::jsonString(arg.data(), "text");
    shareX__(option, arg.callback());
}

void Bridge::shareImage(const Arg& arg) {
    auto option = request<VQShareImageOption>(arg.data());
    option->imgUrl = platform::jsonString(arg.data(), "imgUrl");
    shareX__(option, arg.callback());
}

void Bridge::shareMusic(const Arg& arg) {
    auto option = described<VQShareMusicOption>(arg.data());
    // The music's page comes as "targetUrl".
    option->link = platform::jsonString(arg.data(), "targetUrl");
    option->musicUrl = platform::jsonString(arg.data(), "musicUrl");
    shareX__(option, arg.callback());
}

void Bridge::shareVideo(const Arg& arg) {
    auto option = described<VQShareVideoOption>(arg.data());
    option->videoUrl = platform::jsonString(arg.data(), "videoUrl");
    shareX__(option, arg.callback());
}

void Bridge::shareX__(const std::shared_ptr<VQShareOption>& option, const BridgeCallback& callback) {
    // Bridge requests never ask the page's own share hook.
    VQShareActions::shareTo(
        option, web(),
        [callback](int to, bool success, const std::string& message) {
            auto text = jsonText(Json{{"to", to}, {"message", message}});
            callbackResult(success ? kBridgeOk : kBridgeFailed, text, callback);
        },
        false);
}
