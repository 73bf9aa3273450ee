/*
 * Backs the notification centre and remote-notification registration with process-wide state kept
 * in this file. The registration flag, settings bits and device token live in a State tied to the
 * current main run loop. The authorisation setting and the granted option bits are atomics because
 * requests finish on a background task. The device token is read from a file in the configuration
 * directory, or made from 32 random bytes and written there. Delivering a payload builds a push
 * Notification and steps the application's state through the foreground or background sequence
 * around the delegate calls.
 */
#include "platform/ui/user_notifications.h"

#include "platform/core/paths.h"
#include "platform/core/plist.h"
#include "platform/core/run_loop.h"
#include "platform/device/device.h"
#include "platform/ui/application.h"
#include "platform/ui/application_delegate.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

namespace platform::ui {

namespace {

// The state belongs to one main loop, recorded in loop. token stays empty until it is first
// needed, then caches the loaded or newly made token.
struct State {
    const RunLoop* loop = nullptr;
    bool registered = false;
    int settings = 0;
    std::optional<Bytes> token;
};

// granted is the setting that answers every authorisation request, and authorized accumulates the
// option bits of the granted ones; both are touched from background tasks.
std::atomic<bool> granted{true};
std::atomic<int> authorized{0};

// When the main loop differs from the recorded one (including none), the state and the authorised
// options start over, so a registration or token never carries over to another loop.
State& state() {
    static State s;
    auto loop = RunLoop::mainShared().get();
    if (s.loop != loop) {
        s = State{};
        s.loop = loop;
        authorized = 0;
    }
    return s;
}

std::string tokenPath() { return Paths::configDirectory() + "/push-token"; }

// A stored token is reused only when the file holds exactly 32 bytes. A missing, short or long
// file gives 32 fresh bytes, each the low byte of a random_device draw, written atomically with
// user-only access.
Bytes loadOrMakeToken() {
    std::ifstream in(tokenPath(), std::ios::binary);
    Bytes token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (token.size() == 32) return token;
    token.resize(32);
    std::random_device random;
    for (auto& b : token) b = static_cast<std::uint8_t>(random() & 0xff);
    writeFileBytesAtomically(tokenPath(), token, FileAccess::UserOnly);
    // A token that could not be kept still serves this run.
    return token;
}

}  // namespace

// ---------------------------------------------------------------- centre

UserNotificationCenter* UserNotificationCenter::current() {
    // Below system version 10 there is no centre, and callers get null.
    if (Device::systemMajorVersion() < 10) return nullptr;
    // One for the process: its users keep the pointer.
    static UserNotificationCenter center;
    return &center;
}

void UserNotificationCenter::requestAuthorization(int options, AuthorizationCompletion completion) {
    // Without a main loop nothing runs, and the completion is never called.
    if (!RunLoop::mainShared()) return;
    RunLoop::main().runInBackground([options, completion = std::move(completion)]() -> Task {
        // Example: granting Badge|Sound and then Alert leaves authorized at 7; one refusal clears
        // it to 0, whatever was granted before.
        bool yes = granted.load();
        // Requests from several services run side by side: what the user granted adds up, so
        // the outcome does not depend on which request the system answers last.
        if (yes)
            authorized.fetch_or(options);
        else
            authorized = 0;
        // The completion runs on the background task and gets no error either way.
        if (completion) completion(yes, std::nullopt);
        return nullptr;
    });
}

int UserNotificationCenter::authorizedOptions() const { return authorized.load(); }

void UserNotificationCenter::setAuthorizationGranted(bool yes) { granted = yes; }
bool UserNotificationCenter::authorizationGranted() { return granted.load(); }

// Clears the setting, the answers and the delegate together.
void UserNotificationCenter::resetForTesting() {
    granted = true;
    authorized = 0;
    if (auto center = current()) center->setDelegate({});
}

// ---------------------------------------------------------------- remote notifications

void RemoteNotifications::registerForRemoteNotifications() {
    // The token is loaded or made once per loop state, but each call posts a delivery of it. The
    // delegate hears of it on a later turn of the main loop, even when the token was already
    // cached.
    auto& s = state();
    s.registered = true;
    if (!s.token) s.token = loadOrMakeToken();
    Bytes token = *s.token;
    RunLoop::main().post([token] {
        // The delegate is looked up when the posted task runs, not when registering.
        if (auto delegate = ApplicationEvents::delegate())
            delegate->didRegisterForRemoteNotificationsWithDeviceToken(Application::shared(), token);
    });
}

// Unregistering keeps the token, so registering again hands out the same one.
void RemoteNotifications::unregisterForRemoteNotifications() { state().registered = false; }

bool RemoteNotifications::isRegisteredForRemoteNotifications() { return state().registered; }

void RemoteNotifications::registerUserNotificationSettings(int types) { state().settings = types; }

int RemoteNotifications::currentUserNotificationSettings() { return state().settings; }

Bytes RemoteNotifications::deviceToken() {
    auto& s = state();
    if (!s.token) s.token = loadOrMakeToken();
    return *s.token;
}

// Example: bytes 01 02 03 04 05 give "<01020304 05>", and an empty buffer gives "<>". The
// three-character buffer holds two hex digits and the terminator.
std::string RemoteNotifications::dataDescription(const Bytes& data) {
    std::string out = "<";
    char hex[3];
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        std::snprintf(hex, sizeof hex, "%02x", data[i]);
        out += hex;
    }
    return out + ">";
}

bool RemoteNotifications::deliver(const Json& payload, Delivery delivery) {
    if (!payload.is_object()) return false;
    if (!isRegisteredForRemoteNotifications()) {
        std::fprintf(stderr, "vqapp: a remote notification arrived, but the application is not registered for them\n");
        return false;
    }
    auto& app = Application::shared();
    Notification notification;
    // Each delivery gets a fresh identifier, and the payload becomes its user info unchanged.
    notification.identifier = makeUuid();
    notification.userInfo = payload;
    notification.trigger = NotificationTrigger::Push;
    auto center = UserNotificationCenter::current();
    auto centreDelegate = center ? center->delegate() : nullptr;
    auto appDelegate = ApplicationEvents::delegate();

    // In the foreground, the centre delegate is asked how to present, and only the Alert bit of
    // its answer prints anything. With no delegate at all, nothing is called, but the delivery
    // still counts.
    if (delivery == Delivery::Foreground) {
        app.setState(ApplicationState::Active);
        if (centreDelegate) {
            centreDelegate->userNotificationCenter(*center, notification, [](int options) {
                if (options & notification_options::Alert)
                    std::fprintf(stderr, "vqapp: the notification is shown as a banner\n");
            });
        } else if (appDelegate) {
            appDelegate->didReceiveRemoteNotification(app, payload, [](BackgroundFetchResult) {});
        }
        return true;
    }

    // The application has been away (its state only: the window stays for
    // the user to see the result), the notification shows in the
    // notification centre and the user opens it.
    if (app.state() == ApplicationState::Active) app.setState(ApplicationState::Inactive);
    // The application reaches Background through Inactive and comes back through Inactive, so an
    // active application goes inactive first.
    app.setState(ApplicationState::Background);
    app.setState(ApplicationState::Inactive);
    // The centre delegate gets a response carrying the default action. Only when there is none
    // does the application delegate get the raw payload, with a completion that ignores the fetch
    // result.
    if (centreDelegate) {
        NotificationResponse response;
        response.notification = notification;
        centreDelegate->userNotificationCenter(*center, response, [] {});
    } else if (appDelegate) {
        appDelegate->didReceiveRemoteNotification(app, payload, [](BackgroundFetchResult) {});
    }
    app.setState(ApplicationState::Active);
    return true;
}

// Clearing the token cache makes the next request read the file again.
void RemoteNotifications::resetForTesting() {
    auto& s = state();
    s.registered = false;
    s.settings = 0;
    s.token.reset();
}

}  // namespace platform::ui
