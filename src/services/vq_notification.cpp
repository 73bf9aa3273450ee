/*
 * Implements the shared notification service. sharedNotification creates the single instance under
 * std::call_once. getBadge and setBadge both go through requestAuthorization and do their work in
 * its answer. requestAuthorization fetches the centre lazily under the mutex and makes the shared
 * instance its delegate the first time. setBadge moves the badge change to the main thread and
 * blocks the centre's thread until the change is done.
 */
#include "services/vq_notification.h"

#include "platform/core/run_loop.h"
#include "platform/ui/application.h"

#include <algorithm>
#include <future>

using platform::Json;
using platform::ui::Application;

// ---------------------------------------------------------------- VQPush

void VQPush::handleRemoteNotification(const std::optional<Json>& userInfo) {
    // Only ever called without a payload: nothing to do.
    (void)userInfo;
}

// ---------------------------------------------------------------- VQNotification

std::shared_ptr<VQNotification> VQNotification::sharedNotification() {
    static std::once_flag once;
    static std::shared_ptr<VQNotification> instance;
    std::call_once(once, [] { instance = std::make_shared<VQNotification>(); });
    return instance;
}

void VQNotification::requestAuthorization(std::function<void(bool)> callback) {
    // The centre is copied out under the lock, so the request itself runs without holding the
    // mutex.
    platform::ui::UserNotificationCenter* center;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first successful fetch sets the delegate. A null centre is fetched again on the
        // next call, as it is after resetForTesting.
        if (!center_) {
            center_ = platform::ui::UserNotificationCenter::current();
            if (center_) center_->setDelegate(sharedNotification());
        }
        center = center_;
    }
    // Before version 10 there is no centre: no answer ever comes.
    if (!center) return;
    center->requestAuthorization(kAuthorizationOptions,
                                 [callback](bool granted, const std::optional<std::string>& error) {
                                     // A reported error answers false even when granted is true.
                                     if (callback) callback(granted && !error);
                                 });
}

void VQNotification::resetForTesting() {
    std::lock_guard<std::mutex> lock(mutex_);
    center_ = nullptr;
}

void VQNotification::getBadge(std::function<void(int)> callback) {
    requestAuthorization([callback](bool granted) {
        // A negative badge reads as 0: -3 answers 0.
        int badge = granted ? std::max(0, Application::shared().badgeNumber()) : 0;
        if (callback) callback(badge);
    });
}

void VQNotification::setBadge(int badge) {
    requestAuthorization([badge](bool granted) {
        // Without authorisation the badge is left as it is.
        if (!granted) return;
        auto set = [badge] {
            platform::ui::RemoteNotifications::registerUserNotificationSettings(kBadgeSettings);
            Application::shared().setBadgeNumber(badge);
        };
        auto& loop = platform::RunLoop::main();
        if (loop.isMainThread()) {
            set();
            return;
        }
        // Wait on the centre's thread until the main thread has set it.
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        loop.post([set, done] {
            set();
            done->set_value();
        });
        finished.wait();
    });
}
