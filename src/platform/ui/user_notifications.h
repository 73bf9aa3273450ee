#pragma once
// Notifications: the notification centre (system version 10 and later) with
// its authorisation and delegate, the older user-notification settings, the
// registration for remote notifications with this installation's device
// token, and the delivery of a remote notification the way the phone's
// system delivers one.
//
// The desktop has no push service of the phone's kind: a remote
// notification arrives when someone hands its payload to deliver() (the
// application does so for "--push FILE"). Authorisation is granted unless
// the setting says otherwise (setAuthorizationGranted).

#include "platform/core/crypto.h"
#include "platform/core/json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

// Authorisation and presentation options of the notification centre.
namespace notification_options {
constexpr int Badge = 1 << 0;
constexpr int Sound = 1 << 1;
constexpr int Alert = 1 << 2;
constexpr int CarPlay = 1 << 3;
}  // namespace notification_options

// What set off a notification: the push service, or the application itself.
enum class NotificationTrigger { Push, TimeInterval, Calendar, Location };

struct Notification {
    std::string identifier;
    // The request content's user information: the push payload.
    Json userInfo = Json::object();
    NotificationTrigger trigger = NotificationTrigger::Push;
};

// The user answered a notification (opened it).
struct NotificationResponse {
    static constexpr const char* kDefaultActionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";
    Notification notification;
    std::string actionIdentifier = kDefaultActionIdentifier;
};

class UserNotificationCenter;

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // A notification arrived while the application is in the foreground;
    // the completion takes the presentation options (notification_options).
    virtual void userNotificationCenter(UserNotificationCenter& center, const Notification& notification,
                                        std::function<void(int options)> completionHandler) {
        (void)center, (void)notification;
        if (completionHandler) completionHandler(0);
    }
    // The user opened a notification.
    virtual void userNotificationCenter(UserNotificationCenter& center, const NotificationResponse& response,
                                        std::function<void()> completionHandler) {
        (void)center, (void)response;
        if (completionHandler) completionHandler();
    }
};

class UserNotificationCenter {
public:
    // The current centre, the same for the whole process; null before
    // system version 10, which has none.
    static UserNotificationCenter* current();

    // Held weakly, as the platform does.
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const { return delegate_.lock(); }

    // Asks the user (here: the setting) for the options. The completion runs
    // later on the centre's own thread, not the main thread.
    using AuthorizationCompletion = std::function<void(bool granted, const std::optional<std::string>& error)>;
    void requestAuthorization(int options, AuthorizationCompletion completion);
    // The options granted so far (0 before any request, or when refused).
    int authorizedOptions() const;

    // The setting behind the user's answer (default: granted).
    static void setAuthorizationGranted(bool granted);
    static bool authorizationGranted();

    // Forgets the delegate, the answers and the setting (tests).
    static void resetForTesting();

private:
    std::weak_ptr<UserNotificationCenterDelegate> delegate_;
};

class RemoteNotifications {
public:
    // Registers the application; the device token reaches the application
    // delegate later on the main queue.
    static void registerForRemoteNotifications();
    static void unregisterForRemoteNotifications();
    static bool isRegisteredForRemoteNotifications();

    // The settings of the systems before the notification centre: the kinds
    // of notification the application shows (notification_options bits).
    static void registerUserNotificationSettings(int types);
    static int currentUserNotificationSettings();

    // This installation's device token: 32 random bytes, kept in the
    // application's settings folder.
    static Bytes deviceToken();
    // The platform's text form of data: "<" hexadecimal digits in groups of
    // four bytes, separated by spaces ">".
    static std::string dataDescription(const Bytes& data);

    // A remote notification with this payload arrives. In the foreground the
    // application is active and the centre's delegate (else the application
    // delegate) gets it; in the background the application leaves the
    // foreground, the user opens the notification, the application comes
    // back and the centre's delegate gets the response (else the
    // application delegate the notification) before it is active again.
    // False, delivering nothing, when the application is not registered or
    // the payload is not a dictionary.
    enum class Delivery { Foreground, Background };
    static bool deliver(const Json& payload, Delivery delivery);

    // Forgets the registration (tests).
    static void resetForTesting();
};

}  // namespace platform::ui
