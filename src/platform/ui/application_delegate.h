#pragma once
// The application delegate: what the platform tells the application as a
// whole (the launch, URLs it is opened with, the push device token, remote
// notifications, and the moves between foreground and background), and the
// platform side that calls it.
//
// The application's state follows what the user does (the GTK backend maps
// the window's focus and minimised state onto Application::setState); once
// launched, each change reaches the delegate as the phone platform reports
// it: active -> inactive "will resign active", inactive -> background "did
// enter background", background -> inactive "will enter foreground",
// inactive -> active "did become active" (a jump over the middle state
// reports both steps).

#include "platform/core/crypto.h"
#include "platform/core/json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class Application;

// Keys of the launch options and of the URL-opening options.
inline constexpr const char* kLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* kOpenURLOptionsSourceApplicationKey = "UIApplicationOpenURLOptionsSourceApplicationKey";

// Background-fetch results answered after a remote notification.
enum class BackgroundFetchResult { NewData = 0, NoData = 1, Failed = 2 };

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The launch; the answer false means the URL of the launch options is not to be opened.
    virtual bool didFinishLaunchingWithOptions(Application& application, const Json& launchOptions) {
        (void)application, (void)launchOptions;
        return true;
    }

    // ---- push registration and remote notifications ----
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application& application, const Bytes& deviceToken) {
        (void)application, (void)deviceToken;
    }
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application& application, const std::string& error) {
        (void)application, (void)error;
    }
    // The older form, without the fetch completion.
    virtual void didReceiveRemoteNotification(Application& application, const Json& userInfo) {
        (void)application, (void)userInfo;
    }
    // The form the platform calls; by default the older form, then "no data".
    virtual void didReceiveRemoteNotification(Application& application, const Json& userInfo,
                                              std::function<void(BackgroundFetchResult)> completionHandler);

    // ---- URLs the application is opened with, newest form first ----
    virtual bool openURL(Application& application, const std::string& url, const Json& options);
    virtual bool openURL(Application& application, const std::string& url,
                         const std::optional<std::string>& sourceApplication, const Json& annotation);
    virtual bool handleOpenURL(Application& application, const std::string& url) {
        (void)application, (void)url;
        return false;
    }

    // ---- life cycle ----
    virtual void applicationWillResignActive(Application& application) { (void)application; }
    virtual void applicationDidEnterBackground(Application& application) { (void)application; }
    virtual void applicationWillEnterForeground(Application& application) { (void)application; }
    virtual void applicationDidBecomeActive(Application& application) { (void)application; }
    virtual void applicationWillTerminate(Application& application) { (void)application; }
};

// The platform side: hands the application's events to the delegate.
class ApplicationEvents {
public:
    // The process's delegate (one per main run loop, as the application).
    static void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    static std::shared_ptr<ApplicationDelegate> delegate();

    // The launch: the application is inactive while the delegate prepares,
    // then follows its state (see the top of this file) and becomes active.
    // A URL in the launch options is then opened, unless the delegate
    // answered false.
    static bool launch(const Json& launchOptions = Json::object());
    static bool isLaunched();

    // A URL handed to the application (by the desktop, another
    // application or a second start): the newest form of the delegate's
    // URL entries that the system version has (9 and later: with options;
    // before: with the source application). Answers the delegate's answer.
    static bool openURL(const std::string& url, const std::optional<std::string>& sourceApplication = std::nullopt);

    // The process is about to end.
    static void terminate();

    // Forgets the delegate and the launch (tests).
    static void resetForTesting();
};

}  // namespace platform::ui
