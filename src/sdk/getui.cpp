/*
 * Keeps the push client's state in one process-wide record and answers its calls the way a push
 * service would. Setters record what they are given, while registration, push-mode and alias
 * results reach the delegate later through the main run loop. Starting sets the status to starting
 * and queues the registration, which stores a client id and then moves the status to started.
 * Alias calls check, when their answer runs, that registration has completed and that the alias is
 * not empty. Each queued answer carries the generation it was made in, so answers from before
 * resetForTesting are dropped.
 */
#include "sdk/getui.h"

#include "platform/core/crypto.h"
#include "platform/core/diagnostics.h"
#include "platform/core/run_loop.h"
#include "platform/device/device.h"

#include <algorithm>
#include <iostream>
#include <set>

namespace {

struct State {
    // Each start is appended, so repeated starts are all kept, oldest first; aliasAction only
    // checks that the list is not empty.
    std::vector<GeTuiSdk::Start> starts;
    // Held weakly and locked by each queued task when it runs, so a delegate released in the
    // meantime gets no callback.
    std::weak_ptr<GeTuiSdkDelegate> delegate;
    // Starts as stopped; only startSdkWithAppId, its queued registration and setStatusForTesting
    // change it.
    SdkStatus status = SdkStatus::SdkStatusStoped;
    std::string clientId;
    bool pushOff = false;
    std::optional<std::string> token;
    std::vector<platform::Json> handled;
    // A set, so binding the same alias twice keeps one entry and aliases() returns them sorted.
    std::set<std::string> aliases;
    std::vector<std::string> tags;
    // Answers still on their way belong to the start that made them.
    unsigned generation = 0;
};

// A function-local static, built on first use and shared by every call in the process.
State& state() {
    static State s;
    return s;
}

// Runs later on the main queue, unless the library was reset meanwhile.
void later(std::function<void(GeTuiSdkDelegate*)> task) {
    // Captured now and compared when the task runs; resetForTesting increments it, so a task
    // queued before a reset returns without touching the new state or the delegate.
    unsigned generation = state().generation;
    auto run = [generation, task = std::move(task)] {
        if (state().generation != generation) return;
        // The delegate is looked up when the task runs, so a delegate set by a later start
        // receives answers queued by an earlier one, and the task gets null when none is alive.
        auto delegate = state().delegate.lock();
        task(delegate.get());
    };
    // Without a main run loop the task runs at once, so delegate callbacks then happen before the
    // calling method returns.
    if (platform::RunLoop::mainShared())
        platform::RunLoop::main().post(std::move(run));
    else
        run();
}

void aliasAction(const std::string& action, const std::string& alias, const std::string& sn,
                 std::function<void()> change) {
    // A library that was never started has no delegate to report to.
    if (state().starts.empty()) {
        platform::errorLine() << "[GeTui] " << action << " before the start is dropped\n";
        return;
    }
    later([action, alias, sn, change](GeTuiSdkDelegate* delegate) {
        std::optional<GeTuiError> error;
        // Checked when the answer runs, not at the call: not started first, then an empty alias;
        // either error skips the change and reports isSuccess false with that error.
        if (state().status != SdkStatus::SdkStatusStarted)
            error = GeTuiError{GeTuiSdk::kErrorNotStarted, "The client has not registered with the service yet."};
        else if (alias.empty())
            error = GeTuiError{GeTuiSdk::kErrorInvalidAlias, "The alias is empty."};
        else
            change();
        // The sequence number goes back unchanged so the caller can match the answer to its
        // request; with no live delegate nothing is reported, though a successful change is still
        // applied.
        if (delegate) delegate->GeTuiSdkDidAliasAction(action, !error, sn, error);
    });
}

}  // namespace

void GeTuiSdk::startSdkWithAppId(const std::string& appId, const std::string& appKey, const std::string& appSecret,
                                 std::weak_ptr<GeTuiSdkDelegate> delegate) {
    auto& s = state();
    s.starts.push_back({appId, appKey, appSecret});
    // The newest start's delegate replaces any earlier one.
    s.delegate = std::move(delegate);
    s.status = SdkStatus::SdkStatusStarting;
    platform::errorLine() << "[GeTui] started with app id " << appId << "\n";
    // The client registers with the service and gets its id.
    std::string clientId = platform::md5Hex(appId + ":" + platform::Device::identifier());
    // The client id and the started status are stored only when this task runs, so until then
    // clientId() is empty and status() reports starting.
    later([clientId](GeTuiSdkDelegate* d) {
        state().clientId = clientId;
        state().status = SdkStatus::SdkStatusStarted;
        if (d) d->GeTuiSdkDidRegisterClient(clientId);
        if (d) d->GeTuiSDkDidNotifySdkState(SdkStatus::SdkStatusStarted);
    });
}

void GeTuiSdk::registerDeviceToken(const std::string& deviceToken) { state().token = deviceToken; }

void GeTuiSdk::handleRemoteNotification(const platform::Json& userInfo) { state().handled.push_back(userInfo); }

void GeTuiSdk::setPushModeForOff(bool isValue) {
    state().pushOff = isValue;
    // The flag is stored at once; the delegate's confirmation follows later and never carries an
    // error.
    later([isValue](GeTuiSdkDelegate* d) {
        if (d) d->GeTuiSdkDidSetPushMode(isValue, std::nullopt);
    });
}

bool GeTuiSdk::pushModeOff() { return state().pushOff; }

SdkStatus GeTuiSdk::status() { return state().status; }

std::string GeTuiSdk::clientId() { return state().clientId; }

void GeTuiSdk::bindAlias(const std::string& alias, const std::string& aSn) {
    aliasAction(kActionBindAlias, alias, aSn, [alias] { state().aliases.insert(alias); });
}

void GeTuiSdk::unbindAlias(const std::string& alias, const std::string& aSn, bool isSelf) {
    // Only this device is known here, so both forms unbind the same.
    (void)isSelf;
    aliasAction(kActionUnbindAlias, alias, aSn, [alias] { state().aliases.erase(alias); });
}

// One empty tag rejects the whole list and leaves the stored tags as they were; an empty list
// passes and clears them.
bool GeTuiSdk::setTags(const std::vector<std::string>& tags) {
    if (std::any_of(tags.begin(), tags.end(), [](const std::string& t) { return t.empty(); })) return false;
    state().tags = tags;
    return true;
}

const std::vector<GeTuiSdk::Start>& GeTuiSdk::starts() { return state().starts; }
std::optional<std::string> GeTuiSdk::deviceToken() { return state().token; }
const std::vector<platform::Json>& GeTuiSdk::handledNotifications() { return state().handled; }
// Copied out of the set, so the result is sorted and free of duplicates.
std::vector<std::string> GeTuiSdk::aliases() { return {state().aliases.begin(), state().aliases.end()}; }
const std::vector<std::string>& GeTuiSdk::tags() { return state().tags; }

void GeTuiSdk::resetForTesting() {
    // The generation survives the reset and goes up by one, so answers queued before it count as
    // stale; a plain State{} alone would restart it at zero and let them run.
    unsigned generation = state().generation + 1;
    state() = State{};
    state().generation = generation;
}

// Lets a test move the status after registration, for example to offline, after which alias
// answers fail with kErrorNotStarted.
void GeTuiSdk::setStatusForTesting(SdkStatus status) { state().status = status; }
