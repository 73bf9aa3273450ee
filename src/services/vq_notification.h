#pragma once
// VQPush and VQNotification, the notification permission and badge service
// of the notification plugin.

#include "platform/core/json.h"
#include "platform/ui/user_notifications.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The remote notification entry of the oldest systems; the application only
// calls it without a payload, which changes nothing.
class VQPush {
public:
    static void handleRemoteNotification(const std::optional<platform::Json>& userInfo);
};

// Notification permission and the application badge for the notification
// plugin. Its answers come on the notification centre's thread; before
// system version 10 there is no centre and nothing answers.
class VQNotification : public platform::ui::UserNotificationCenterDelegate {
public:
    // Badge, sound and alert.
    static constexpr int kAuthorizationOptions = 7;
    // The settings registered before the badge is set: badge only.
    static constexpr int kBadgeSettings = 1;

    // The one instance, made once even under concurrent first calls.
    static std::shared_ptr<VQNotification> sharedNotification();

    // callback(granted): true when authorised and no error was reported.
    void requestAuthorization(std::function<void(bool)> callback);
    // callback(badge): the badge (a negative one as 0), or 0 without authorisation.
    void getBadge(std::function<void(int)> callback);
    // With authorisation, sets the badge on the main thread (and waits for it).
    void setBadge(int badge);

    // The centre, fetched on first use (null before then and before version 10).
    platform::ui::UserNotificationCenter* center() const { return center_; }
    // Forgets the centre, so that the next request takes it again (tests).
    void resetForTesting();

private:
    platform::ui::UserNotificationCenter* center_ = nullptr;
    std::mutex mutex_;
};
