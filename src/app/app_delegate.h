#pragma once
// The application delegate: the launch, URLs the application is opened
// with, the push services JPush and GeTui, remote notifications and the
// time spent in the background, all handed on to the root page controller
// and the services (these through AppHooks, services/app_hooks.h).

#include "platform/core/crypto.h"
#include "platform/core/json.h"
#include "platform/ui/application_delegate.h"
#include "platform/ui/user_notifications.h"
#include "platform/ui/window.h"
#include "sdk/getui.h"
#include "sdk/jpush.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class VQWebViewController;

class AppDelegate : public platform::ui::ApplicationDelegate,
                    public platform::ui::UserNotificationCenterDelegate,
                    public JPUSHRegisterDelegate,
                    public GeTuiSdkDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // The distribution channel given to JPush.
    static constexpr const char* kJPushChannel = "QV";
    // Badge, sound and alert.
    static constexpr int kNotificationTypes = 7;
    // Badge, sound, alert and car display: asked at the GeTui start.
    static constexpr int kGeTuiAuthorizationOptions = 15;
    // Sound and alert: a foreground notification through the notification centre.
    static constexpr int kCenterPresentationOptions = 6;
    // Alert: a foreground notification through JPush.
    static constexpr int kJPushPresentationOptions = 4;
    // Payload keys marking the service that sent a notification.
    static constexpr const char* kJPushKey = "_j_uid";
    static constexpr const char* kGeTuiKey = "_gmid_";

    AppDelegate() = default;
    // The application's delegate, when it is one of these.
    static std::shared_ptr<AppDelegate> shared();

    // ---- fields ----
    std::int64_t begin() const { return begin_; }
    bool jpushEnabed() const { return jpushEnabed_; }
    bool gtEnabed() const { return gtEnabed_; }
    // Set by the main interface at launch.
    const std::shared_ptr<platform::ui::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<platform::ui::Window> window) { window_ = std::move(window); }
    const platform::Json& launchOptions() const { return launchOptions_; }
    const std::shared_ptr<VQWebViewController>& root() const { return root_; }

    // ---- the platform's application-delegate entries ----
    bool didFinishLaunchingWithOptions(platform::ui::Application& application,
                                       const platform::Json& launchOptions) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(platform::ui::Application& application,
                                                          const platform::Bytes& deviceToken) override;
    void didReceiveRemoteNotification(platform::ui::Application& application, const platform::Json& userInfo) override;
    void didReceiveRemoteNotification(
        platform::ui::Application& application, const platform::Json& userInfo,
        std::function<void(platform::ui::BackgroundFetchResult)> completionHandler) override;
    bool openURL(platform::ui::Application& application, const std::string& url,
                 const platform::Json& options) override;
    bool openURL(platform::ui::Application& application, const std::string& url,
                 const std::optional<std::string>& sourceApplication, const platform::Json& annotation) override;
    bool handleOpenURL(platform::ui::Application& application, const std::string& url) override;
    void applicationDidEnterBackground(platform::ui::Application& application) override;
    void applicationWillEnterForeground(platform::ui::Application& application) override;
    void applicationDidBecomeActive(platform::ui::Application& application) override;
    void applicationWillResignActive(platform::ui::Application& application) override;
    void applicationWillTerminate(platform::ui::Application& application) override;

    // ---- notification centre ----
    void userNotificationCenter(platform::ui::UserNotificationCenter& center,
                                const platform::ui::Notification& notification,
                                std::function<void(int)> completionHandler) override;
    void userNotificationCenter(platform::ui::UserNotificationCenter& center,
                                const platform::ui::NotificationResponse& response,
                                std::function<void()> completionHandler) override;

    // ---- JPush ----
    void jpushNotificationCenter(platform::ui::UserNotificationCenter& center,
                                 const platform::ui::Notification& notification,
                                 std::function<void(int)> completionHandler) override;
    void jpushNotificationCenter(platform::ui::UserNotificationCenter& center,
                                 const platform::ui::NotificationResponse& response,
                                 std::function<void()> completionHandler) override;

    // ---- GeTui ----
    void GeTuiSdkDidAliasAction(const std::string& action, bool isSuccess, const std::string& sequenceNum,
                                const std::optional<GeTuiError>& error) override;
    void GeTuiSdkDidReceivePayloadData(const std::string& payloadData, const std::string& taskId,
                                       const std::string& msgId, bool offLine, const std::string& appId) override;
    void GeTuiSdkDidSendMessage(const std::string& messageId, int result) override;
    void GeTuiSdkDidOccurError(const GeTuiError& error) override;
    void GeTuiSDkDidNotifySdkState(SdkStatus status) override;
    void GeTuiSdkDidSetPushMode(bool isModeOff, const std::optional<GeTuiError>& error) override;

    // ---- own operations ----
    // Hands a payload to the push service that sent it and to the root page.
    void handlePush(const std::optional<platform::Json>& userInfo);
    // Starts JPush when the build settings carry its key; answers whether it runs.
    bool registerForJpushRemoteNotification();
    // Starts GeTui when the build settings carry its credentials; answers whether it runs.
    bool registerForGetuiRemoteNotification();

    // The GeTui text of a device token: the platform's text form without
    // its angle brackets and spaces.
    static std::string getuiDeviceToken(const platform::Bytes& deviceToken);

private:
    bool shareAnswer(const std::string& url);
    void toRoot(const std::function<void(VQWebViewController&)>& action);

    std::int64_t begin_ = 0;
    bool jpushEnabed_ = false;
    bool gtEnabed_ = false;
    std::shared_ptr<platform::ui::Window> window_;
    platform::Json launchOptions_ = platform::Json::object();
    std::shared_ptr<VQWebViewController> root_;
};
