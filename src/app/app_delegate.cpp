/*
 * AppDelegate takes the application's launch, push, URL and background events and passes them to
 * the root web view controller found at launch. didFinishLaunchingWithOptions finds root_ through
 * the window's navigation controller, keeps the launch options, then registers with the two push
 * services. Each registration sets its enabled flag only when its keys from VQConfig are
 * non-empty, and later token and push deliveries reach only services whose flag is set. Every
 * hand-off to the page goes through toRoot, and the background and foreground handlers share
 * begin_ to report the seconds spent away.
 */
#include "app/app_delegate.h"

#include "config/vq_config.h"
#include "platform/core/run_loop.h"
#include "platform/core/text.h"
#include "platform/device/device.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "services/app_hooks.h"
#include "services/vq_notification.h"
#include "web/vq_web_view_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

using platform::Json;
using platform::ui::Application;

namespace {

using platform::nonEmpty;

// True only for a present payload that is a JSON object holding the key; a missing payload, an
// array or a string gives false.
bool hasKey(const std::optional<Json>& payload, const char* key) {
    return payload && payload->is_object() && payload->contains(key);
}

// The device's system version text read as a decimal; the registrations below branch on whether it
// is at least 10.
double systemVersion() { return platform::readDecimal(platform::Device::current().systemVersion); }

}  // namespace

// ---------------------------------------------------------------- AppDelegate

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    // Null when the application's delegate is missing or is not an AppDelegate.
    return std::dynamic_pointer_cast<AppDelegate>(platform::ui::ApplicationEvents::delegate());
}

// Events that arrive before launch found a root, or when it found none, are dropped here without
// error.
void AppDelegate::toRoot(const std::function<void(VQWebViewController&)>& action) {
    if (root_) action(*root_);
}

bool AppDelegate::didFinishLaunchingWithOptions(Application&, const Json& launchOptions) {
    // A window set on the delegate wins over the key window. root_ stays unset unless the root
    // view controller is a navigation controller whose top controller is a VQWebViewController.
    auto window = window_ ? window_ : platform::ui::Window::keyWindow();
    auto nav =
        window ? std::dynamic_pointer_cast<platform::ui::NavigationController>(window->rootViewController()) : nullptr;
    if (nav) {
        nav->navigationBar()->setTranslucent(false);
        root_ = std::dynamic_pointer_cast<VQWebViewController>(nav->topViewController());
        if (root_) root_->baseInit();
    }
    // Must come before the registrations, since the first one passes launchOptions_ on; anything
    // but an object becomes an empty object.
    launchOptions_ = launchOptions.is_object() ? launchOptions : Json::object();
    registerForJpushRemoteNotification();
    registerForGetuiRemoteNotification();
    return true;
}

bool AppDelegate::registerForJpushRemoteNotification() {
    auto key = VQConfig::jpush();
    // Without a key the flag stays false, and the token and push handlers below skip this service.
    if (!nonEmpty(key)) {
        jpushEnabed_ = false;
        return false;
    }
    jpushEnabed_ = true;
    // From version 10 the registration goes through an entity with this delegate held weakly;
    // older versions pass the types alone.
    if (systemVersion() >= 10) {
        JPUSHRegisterEntity entity;
        entity.types = kNotificationTypes;
        JPUSHService::registerForRemoteNotificationConfig(entity, weak_from_this());
    } else {
        JPUSHService::registerForRemoteNotificationTypes(kNotificationTypes, std::nullopt);
    }
    JPUSHService::setupWithOption(launchOptions_, *key, kJPushChannel, VQConfig::jpush_pro(), std::nullopt);
    return jpushEnabed_;
}

bool AppDelegate::registerForGetuiRemoteNotification() {
    auto appId = VQConfig::gtAppId(), appKey = VQConfig::gtAppKey(), appSecret = VQConfig::gtAppSecret();
    // All three values must be non-empty; any one missing disables this service.
    if (!nonEmpty(appId) || !nonEmpty(appKey) || !nonEmpty(appSecret)) {
        gtEnabed_ = false;
        return false;
    }
    gtEnabed_ = true;
    GeTuiSdk::startSdkWithAppId(*appId, *appKey, *appSecret, weak_from_this());
    auto center = platform::ui::UserNotificationCenter::current();
    if (systemVersion() >= 10 && center) {
        center->setDelegate(weak_from_this());
        // A refusal changes nothing here.
        center->requestAuthorization(kGeTuiAuthorizationOptions, {});
        platform::ui::RemoteNotifications::registerForRemoteNotifications();
    } else {
        platform::ui::RemoteNotifications::registerForRemoteNotifications();
        platform::ui::RemoteNotifications::registerUserNotificationSettings(kNotificationTypes);
    }
    return gtEnabed_;
}

// The device token's description without its surrounding angle brackets and spaces, e.g. "<ab12
// cd34>" trims to "ab12 cd34" and then becomes "ab12cd34"; a text of only brackets gives an empty
// string.
std::string AppDelegate::getuiDeviceToken(const platform::Bytes& deviceToken) {
    std::string text = platform::ui::RemoteNotifications::dataDescription(deviceToken);
    auto first = text.find_first_not_of("<>");
    auto last = text.find_last_not_of("<>");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(Application&, const platform::Bytes& deviceToken) {
    // The same token goes to one service as raw bytes and to the other as text.
    if (jpushEnabed_) JPUSHService::registerDeviceToken(deviceToken);
    if (gtEnabed_) GeTuiSdk::registerDeviceToken(getuiDeviceToken(deviceToken));
}

void AppDelegate::handlePush(const std::optional<Json>& userInfo) {
    // A payload carrying both services' keys reaches the page twice through performPushNotify.
    if (jpushEnabed_ && hasKey(userInfo, kJPushKey)) {
        JPUSHService::handleRemoteNotification(*userInfo);
        toRoot([&](VQWebViewController& root) { root.performPushNotify(*userInfo); });
    }
    if (gtEnabed_ && hasKey(userInfo, kGeTuiKey)) {
        GeTuiSdk::handleRemoteNotification(*userInfo);
        toRoot([&](VQWebViewController& root) { root.performPushNotify(*userInfo); });
    }
}

void AppDelegate::didReceiveRemoteNotification(Application&, const Json& userInfo) { handlePush(userInfo); }

void AppDelegate::didReceiveRemoteNotification(
    Application&, const Json& userInfo, std::function<void(platform::ui::BackgroundFetchResult)> completionHandler) {
    handlePush(userInfo);
    // Always reports new data, whatever handlePush found.
    if (completionHandler) completionHandler(platform::ui::BackgroundFetchResult::NewData);
}

void AppDelegate::userNotificationCenter(platform::ui::UserNotificationCenter&,
                                         const platform::ui::Notification& notification,
                                         std::function<void(int)> completionHandler) {
    // Unlike handlePush, this forwards every notification to the page without checking the flags
    // or the payload's keys.
    toRoot([&](VQWebViewController& root) { root.performPushNotify(notification.userInfo); });
    if (completionHandler) completionHandler(kCenterPresentationOptions);
}

void AppDelegate::userNotificationCenter(platform::ui::UserNotificationCenter&,
                                         const platform::ui::NotificationResponse& response,
                                         std::function<void()> completionHandler) {
    handlePush(response.notification.userInfo);
    if (completionHandler) completionHandler();
}

void AppDelegate::jpushNotificationCenter(platform::ui::UserNotificationCenter&,
                                          const platform::ui::Notification& notification,
                                          std::function<void(int)> completionHandler) {
    // Only notifications a push triggered go to the service; the page is not told here.
    if (notification.trigger == platform::ui::NotificationTrigger::Push)
        JPUSHService::handleRemoteNotification(notification.userInfo);
    if (completionHandler) completionHandler(kJPushPresentationOptions);
}

void AppDelegate::jpushNotificationCenter(platform::ui::UserNotificationCenter&,
                                          const platform::ui::NotificationResponse& response,
                                          std::function<void()> completionHandler) {
    const auto& notification = response.notification;
    // The service receives the push even when jpushEnabed_ is false; only the page's notice
    // depends on the flag.
    if (notification.trigger == platform::ui::NotificationTrigger::Push) {
        JPUSHService::handleRemoteNotification(notification.userInfo);
        if (jpushEnabed_) toRoot([&](VQWebViewController& root) { root.performPushNotify(notification.userInfo); });
    }
    if (completionHandler) completionHandler();
}

void AppDelegate::GeTuiSdkDidAliasAction(const std::string&, bool, const std::string& sequenceNum,
                                         const std::optional<GeTuiError>& error) {
    std::optional<std::string> text;
    // A successful alias reports no text; nothing is reported when no aliasResult hook is set.
    if (error) text = error->localizedDescription;
    if (auto& report = AppHooks::shared().aliasResult) report(sequenceNum, text);
}

// These callbacks are accepted and ignored.
void AppDelegate::GeTuiSdkDidReceivePayloadData(const std::string&, const std::string&, const std::string&, bool,
                                                const std::string&) {}
void AppDelegate::GeTuiSdkDidSendMessage(const std::string&, int) {}
void AppDelegate::GeTuiSdkDidOccurError(const GeTuiError&) {}
void AppDelegate::GeTuiSDkDidNotifySdkState(SdkStatus) {}
void AppDelegate::GeTuiSdkDidSetPushMode(bool, const std::optional<GeTuiError>&) {}

bool AppDelegate::shareAnswer(const std::string& url) {
    auto& handle = AppHooks::shared().handleOpenUrl;
    // With no hook installed, every URL counts as handled.
    return handle ? handle(url) : true;
}

// The page hears of the URL first, then the optional hook runs, and the answer comes from
// handleOpenUrl alone.
bool AppDelegate::openURL(Application& application, const std::string& url, const Json& options) {
    toRoot([&](VQWebViewController& root) { root.performVqAppData(url); });
    if (auto& hook = AppHooks::shared().shoppingOpenUrl) hook(application, url, options);
    return shareAnswer(url);
}

bool AppDelegate::openURL(Application& application, const std::string& url,
                          const std::optional<std::string>& sourceApplication, const Json& annotation) {
    toRoot([&](VQWebViewController& root) { root.performVqAppData(url); });
    if (auto& hook = AppHooks::shared().shoppingOpenUrlWithSource)
        hook(application, url, sourceApplication, annotation);
    return shareAnswer(url);
}

bool AppDelegate::handleOpenURL(Application&, const std::string& url) {
    toRoot([&](VQWebViewController& root) { root.performVqAppData(url); });
    return shareAnswer(url);
}

void AppDelegate::applicationDidEnterBackground(Application&) {
    // Stored as whole seconds, so the away time below can come out up to one second longer than
    // the real one.
    begin_ = static_cast<std::int64_t>(std::trunc(platform::RunLoop::main().wallTime()));
}

void AppDelegate::applicationWillEnterForeground(Application&) {
    // E.g. leaving at 100.9 stores 100; returning at 130.4 gives 30.4, truncated to 30 seconds for
    // the page.
    double away = platform::RunLoop::main().wallTime() - static_cast<double>(begin_);
    auto seconds = static_cast<std::int64_t>(std::trunc(away));
    toRoot([&](VQWebViewController& root) { root.backgroundTime(seconds); });
}

// On every activation VQPush is called with no payload.
void AppDelegate::applicationDidBecomeActive(Application&) { VQPush::handleRemoteNotification(std::nullopt); }

void AppDelegate::applicationWillResignActive(Application&) {}

void AppDelegate::applicationWillTerminate(Application&) {}
