#pragma once
// Stand-in for the JPush client library: registration for notifications
// (with the notification centre on system version 10 and later), the start
// with the application key, the device token, remote-notification handling,
// the registration id, and alias and tag operations.
//
// The round trip is the real one's: registering asks the platform for
// remote notifications, whose device token comes back through the
// application delegate, which hands it here; the registration id exists
// from then on. On version 10 and later the library is the notification
// centre's delegate (until someone else takes that place) and passes the
// centre's callbacks on to its own delegate. Alias and tag operations are
// kept by the stand-in and answer later on the main queue; nothing leaves
// the machine.

#include "platform/core/crypto.h"
#include "platform/core/json.h"
#include "platform/ui/user_notifications.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// JPUSHRegisterEntity: what to register for.
struct JPUSHRegisterEntity {
    // notification_options bits: badge, sound, alert.
    int types = 0;
    std::set<std::string> categories;
};

// The library's own delegate (JPUSHRegisterDelegate).
class JPUSHRegisterDelegate {
public:
    virtual ~JPUSHRegisterDelegate() = default;
    // A notification in the foreground; the completion takes presentation options.
    virtual void jpushNotificationCenter(platform::ui::UserNotificationCenter& center,
                                         const platform::ui::Notification& notification,
                                         std::function<void(int options)> completionHandler) = 0;
    // The user opened a notification.
    virtual void jpushNotificationCenter(platform::ui::UserNotificationCenter& center,
                                         const platform::ui::NotificationResponse& response,
                                         std::function<void()> completionHandler) = 0;
};

class JPUSHService {
public:
    // Result codes of the alias and tag completions.
    static constexpr int kSuccess = 0;
    static constexpr int kNotRegistered = 6002;
    static constexpr int kInvalidValue = 6003;

    // Version 10 and later: registers for notifications through the
    // notification centre; the library becomes the centre's delegate.
    static void registerForRemoteNotificationConfig(const JPUSHRegisterEntity& entity,
                                                    std::weak_ptr<JPUSHRegisterDelegate> delegate);
    // Before version 10: the older notification settings.
    static void registerForRemoteNotificationTypes(int types, const std::optional<std::set<std::string>>& categories);
    // Starts the library.
    static void setupWithOption(const platform::Json& launchOptions, const std::string& appKey,
                                const std::string& channel, bool apsForProduction,
                                const std::optional<std::string>& advertisingIdentifier);
    // The device token as the platform gave it.
    static void registerDeviceToken(const platform::Bytes& deviceToken);
    // A remote notification the application received (counted as opened).
    static void handleRemoteNotification(const platform::Json& userInfo);
    // Absent until both the start and the device token are there.
    static std::optional<std::string> registrationID();

    using AliasCompletion = std::function<void(int iResCode, const std::optional<std::string>& iAlias, int seq)>;
    using TagsCompletion =
        std::function<void(int iResCode, const std::optional<std::set<std::string>>& iTags, int seq)>;
    static void setAlias(const std::string& alias, AliasCompletion completion, int seq);
    static void deleteAlias(AliasCompletion completion, int seq);
    static void getAlias(AliasCompletion completion, int seq);
    static void setTags(const std::set<std::string>& tags, TagsCompletion completion, int seq);
    static void addTags(const std::set<std::string>& tags, TagsCompletion completion, int seq);
    static void deleteTags(const std::set<std::string>& tags, TagsCompletion completion, int seq);
    static void cleanTags(TagsCompletion completion, int seq);
    static void getAllTags(TagsCompletion completion, int seq);

    // ---- what the library was given (tests, diagnostics) ----
    struct Setup {
        platform::Json launchOptions;
        std::string appKey;
        std::string channel;
        bool apsForProduction = false;
        std::optional<std::string> advertisingIdentifier;
    };
    // Every start, oldest first.
    static const std::vector<Setup>& setups();
    // Every registration: the entity's types (version 10 and later) or the
    // older types, oldest first.
    static const std::vector<int>& registrations();
    static std::optional<platform::Bytes> deviceToken();
    // Every payload handed to handleRemoteNotification, oldest first.
    static const std::vector<platform::Json>& handledNotifications();
    static void resetForTesting();
};
