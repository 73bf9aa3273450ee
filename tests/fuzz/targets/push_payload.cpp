// A push payload as a push file brings it: parsed, then delivered to the
// application in the foreground or the background (the first byte chooses)
// through the push service to the application delegate.

#include "app/app_delegate.h"
#include "fuzz_input.h"
#include "platform/core/json.h"
#include "platform/ui/application_delegate.h"
#include "platform/ui/user_notifications.h"
#include "sdk/jpush.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::ui::RemoteNotifications;
    if (size == 0) return 0;
    auto payload = platform::parseJson(fuzz::text(data + 1, size - 1));
    if (!payload || !payload->is_object()) return 0;

    auto app = std::make_shared<AppDelegate>();
    platform::ui::ApplicationEvents::setDelegate(app);
    JPUSHService::registerForRemoteNotificationConfig({AppDelegate::kNotificationTypes, {}}, app);
    RemoteNotifications::registerForRemoteNotifications();
    fuzz::settle();
    RemoteNotifications::deliver(
        *payload, data[0] & 1 ? RemoteNotifications::Delivery::Background : RemoteNotifications::Delivery::Foreground);
    fuzz::settle();
    platform::ui::ApplicationEvents::setDelegate(nullptr);
    return 0;
}
