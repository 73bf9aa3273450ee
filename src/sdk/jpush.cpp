/*
 * Records what the application hands the push library and answers alias and tag requests later on
 * the main run loop. Registration stores the requested types, points a shared proxy at the
 * library's delegate and makes that proxy the notification centre's delegate, so centre callbacks
 * pass through it. The registration id exists only once both a start and a device token are
 * recorded. Each alias and tag answer settles its result code when it runs: without a registration
 * id it reports kNotRegistered and leaves the stored values alone, otherwise it applies the change
 * and reports the values stored afterwards.
 */
#include "sdk/jpush.h"

#include "platform/core/diagnostics.h"
#include "platform/core/run_loop.h"
#include "platform/device/device.h"

#include <iostream>

namespace {

// Passes the notification centre's callbacks on to the library's delegate.
class CenterProxy : public platform::ui::UserNotificationCenterDelegate {
public:
    // Held weakly; when the delegate is gone the completion is still called, so the centre is not
    // left waiting.
    std::weak_ptr<JPUSHRegisterDelegate> delegate;

    void userNotificationCenter(platform::ui::UserNotificationCenter& center,
                                const platform::ui::Notification& notification,
                                std::function<void(int)> completionHandler) override {
        // Foreground notification: forwarded, or completed with options 0 when no delegate is
        // alive.
        if (auto d = delegate.lock())
            d->jpushNotificationCenter(center, notification, std::move(completionHandler));
        else if (completionHandler)
            completionHandler(0);
    }
    void userNotificationCenter(platform::ui::UserNotificationCenter& center,
                                const platform::ui::NotificationResponse& response,
                                std::function<void()> completionHandler) override {
        // Opened notification: forwarded, or completed directly when no delegate is alive.
        if (auto d = delegate.lock())
            d->jpushNotificationCenter(center, response, std::move(completionHandler));
        else if (completionHandler)
            completionHandler();
    }
};

struct State {
    // Every start, oldest first; registrationID uses the newest one's app key.
    std::vector<JPUSHService::Setup> setups;
    std::vector<int> registrations;
    // Absent until registerDeviceToken; the registration id needs it.
    std::optional<platform::Bytes> token;
    std::vector<platform::Json> handled;
    // Absent means no alias; completions receive it as stored.
    std::optional<std::string> alias;
    std::set<std::string> tags;
    // Created with the record; resetForTesting builds a new one with no delegate.
    std::shared_ptr<CenterProxy> proxy = std::make_shared<CenterProxy>();
};

State& state() {
    static State s;
    return s;
}

// A start counts as made once any setup has been recorded.
bool started() { return !state().setups.empty(); }

// The completions come later, as the library's answers from its server do.
void later(std::function<void()> task) {
    // With no main run loop the task runs at once, so completions then fire before the call
    // returns.
    if (platform::RunLoop::mainShared())
        platform::RunLoop::main().post(std::move(task));
    else
        task();
}

void answerAlias(const JPUSHService::AliasCompletion& completion, int seq, std::function<int()> change) {
    later([completion, seq, change] {
        // The change runs only if a registration id exists when the answer runs; otherwise the
        // alias stays as it was. The completion gets the alias as stored afterwards, so a refused
        // setAlias still reports the previous alias.
        int code = JPUSHService::registrationID() ? change() : JPUSHService::kNotRegistered;
        if (completion) completion(code, state().alias, seq);
    });
}

void answerTags(const JPUSHService::TagsCompletion& completion, int seq, std::function<int()> change) {
    later([completion, seq, change] {
        int code = JPUSHService::registrationID() ? change() : JPUSHService::kNotRegistered;
        std::optional<std::set<std::string>> tags;
        // An empty tag set is reported as absent rather than as an empty set, e.g. after cleanTags
        // the completion gets nullopt.
        if (!state().tags.empty()) tags = state().tags;
        if (completion) completion(code, tags, seq);
    });
}

}  // namespace

void JPUSHService::registerForRemoteNotificationConfig(const JPUSHRegisterEntity& entity,
                                                       std::weak_ptr<JPUSHRegisterDelegate> delegate) {
    auto& s = state();
    s.registrations.push_back(entity.types);
    s.proxy->delegate = std::move(delegate);
    // With no current centre the delegate is not installed and no authorisation is asked for; the
    // platform registration below still runs. The empty completion means the authorisation outcome
    // is not looked at.
    if (auto center = platform::ui::UserNotificationCenter::current()) {
        center->setDelegate(s.proxy);
        center->requestAuthorization(entity.types, {});
    }
    platform::ui::RemoteNotifications::registerForRemoteNotifications();
}

// The categories are ignored; only the types are recorded.
void JPUSHService::registerForRemoteNotificationTypes(int types, const std::optional<std::set<std::string>>&) {
    state().registrations.push_back(types);
    platform::ui::RemoteNotifications::registerUserNotificationSettings(types);
    platform::ui::RemoteNotifications::registerForRemoteNotifications();
}

void JPUSHService::setupWithOption(const platform::Json& launchOptions, const std::string& appKey,
                                   const std::string& channel, bool apsForProduction,
                                   const std::optional<std::string>& advertisingIdentifier) {
    // Every start is appended; the newest app key feeds registrationID.
    state().setups.push_back({launchOptions, appKey, channel, apsForProduction, advertisingIdentifier});
    platform::errorLine() << "[JPush] started with app key " << appKey << ", channel " << channel
                          << (apsForProduction ? ", production" : ", development") << "\n";
}

// A later token replaces the earlier one, which changes the registration id.
void JPUSHService::registerDeviceToken(const platform::Bytes& deviceToken) { state().token = deviceToken; }

void JPUSHService::handleRemoteNotification(const platform::Json& userInfo) { state().handled.push_back(userInfo); }

std::optional<std::string> JPUSHService::registrationID() {
    auto& s = state();
    if (!started() || !s.token) return std::nullopt;
    // Stable for one application on one device, as the service's ids are.
    std::string seed = s.setups.back().appKey + ":" + std::string(s.token->begin(), s.token->end());
    return platform::md5Hex(seed).substr(0, 18);
}

void JPUSHService::setAlias(const std::string& alias, AliasCompletion completion, int seq) {
    answerAlias(completion, seq, [alias] {
        // An empty alias is refused with kInvalidValue and the stored alias stays in place.
        if (alias.empty()) return kInvalidValue;
        state().alias = alias;
        return kSuccess;
    });
}

void JPUSHService::deleteAlias(AliasCompletion completion, int seq) {
    answerAlias(completion, seq, [] {
        // Deleting succeeds even when no alias is set.
        state().alias.reset();
        return kSuccess;
    });
}

void JPUSHService::getAlias(AliasCompletion completion, int seq) {
    // No change; the completion just reports the stored alias.
    answerAlias(completion, seq, [] { return kSuccess; });
}

void JPUSHService::setTags(const std::set<std::string>& tags, TagsCompletion completion, int seq) {
    answerTags(completion, seq, [tags] {
        // Replaces the whole set; an empty set clears it, and the answer then reports no tags.
        state().tags = tags;
        return kSuccess;
    });
}

void JPUSHService::addTags(const std::set<std::string>& tags, TagsCompletion completion, int seq) {
    answerTags(completion, seq, [tags] {
        // Union with the stored tags.
        state().tags.insert(tags.begin(), tags.end());
        return kSuccess;
    });
}

void JPUSHService::deleteTags(const std::set<std::string>& tags, TagsCompletion completion, int seq) {
    answerTags(completion, seq, [tags] {
        // Tags that are not stored are skipped; the code is success either way.
        for (const auto& t : tags) state().tags.erase(t);
        return kSuccess;
    });
}

void JPUSHService::cleanTags(TagsCompletion completion, int seq) {
    answerTags(completion, seq, [] {
        state().tags.clear();
        return kSuccess;
    });
}

void JPUSHService::getAllTags(TagsCompletion completion, int seq) {
    answerTags(completion, seq, [] { return kSuccess; });
}

const std::vector<JPUSHService::Setup>& JPUSHService::setups() { return state().setups; }
const std::vector<int>& JPUSHService::registrations() { return state().registrations; }
std::optional<platform::Bytes> JPUSHService::deviceToken() { return state().token; }
const std::vector<platform::Json>& JPUSHService::handledNotifications() { return state().handled; }

// Replaces the whole record, including the proxy.
void JPUSHService::resetForTesting() { state() = State{}; }
