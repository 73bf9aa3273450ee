/*
 * Keeps permission state for each of camera, location and contacts in one process-wide State,
 * which is wiped when the main run loop changes, and answers access questions from it. status
 * looks first at that state, then the environment, then the user defaults. requestSystemAccess
 * either posts the current answer or queues the callback, counts a prompt, and then posts a
 * scripted answer or shows an alert whose buttons call decide. decide records the status, also in
 * the user defaults, and answerWaiting runs every callback queued while the prompt was up. request
 * and showContactsPrePermission build their reporting on top of requestSystemAccess.
 */
#include "platform/ui/permission.h"

#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/loop_scope.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform::ui {

namespace {

// Must equal the number of AccessKind values; state() indexes the array by casting the enum, so
// Camera, Location and Contacts map to 0, 1 and 2.
constexpr std::size_t kKinds = 3;

// Per-kind state; a set status hides the environment and the defaults, and a non-empty waiting
// list doubles as the flag that a prompt is in flight.
struct KindState {
    std::optional<AccessStatus> status;  // set in this process
    std::optional<bool> scripted;        // a test's answer to the system prompt
    int prompts = 0;
    // What the prompt on screen grants when the person agrees.
    AccessStatus asked = AccessStatus::Authorized;
    // Answers waiting for the prompt on screen; empty when none shows.
    std::vector<std::function<void(bool)>> waiting;
};

// loop and loopSeen exist only for detail::mainLoopChanged, which compares them with the current
// main run loop.
struct State {
    std::array<KindState, kKinds> kinds;
    std::optional<bool> locationServices;  // set in this process
    std::weak_ptr<RunLoop> loop;
    bool loopSeen = false;
};

// A new main run loop clears every kind's state and the location-services override, so values set
// under one loop never leak into the next.
State& shared() {
    static State s;
    if (detail::mainLoopChanged(s.loop, s.loopSeen)) {
        s.kinds = {};
        s.locationServices.reset();
    }
    return s;
}

KindState& state(AccessKind kind) { return shared().kinds[static_cast<std::size_t>(kind)]; }

constexpr const char* kAlwaysUsageKey = "NSLocationAlwaysUsageDescription";
constexpr const char* kWhenInUseUsageKey = "NSLocationWhenInUseUsageDescription";

std::optional<std::string> infoText(const char* key) {
    auto value = Bundle::main().objectForInfoDictionaryKey(key);
    if (value && value->is_string()) return value->get<std::string>();
    return std::nullopt;
}

std::optional<bool> parseSwitch(const std::string& text) {
    if (text == "on") return true;
    if (text == "off") return false;
    return std::nullopt;
}

const char* envName(AccessKind kind) {
    switch (kind) {
        case AccessKind::Camera: return "VQ_CAMERA_ACCESS";
        case AccessKind::Location: return "VQ_LOCATION_ACCESS";
        case AccessKind::Contacts: return "VQ_CONTACTS_ACCESS";
    }
    return "";
}

const char* defaultsKey(AccessKind kind) {
    switch (kind) {
        case AccessKind::Camera: return "privacy.camera";
        case AccessKind::Location: return "privacy.location";
        case AccessKind::Contacts: return "privacy.contacts";
    }
    return "";
}

// Writes the canonical names that parseStatus accepts, so a stored decision reads back as the same
// status.
const char* statusText(AccessStatus status) {
    switch (status) {
        case AccessStatus::NotDetermined: return "notDetermined";
        case AccessStatus::Restricted: return "restricted";
        case AccessStatus::Denied: return "denied";
        case AccessStatus::Authorized: return "authorized";
        case AccessStatus::AuthorizedWhenInUse: return "authorizedWhenInUse";
    }
    return "notDetermined";
}

// What the system prompt asks, in the platform's own words.
std::string promptTitle(AccessKind kind, AccessStatus asked) {
    // Uses the first non-empty name among CFBundleDisplayName and CFBundleName, falling back to a
    // generic phrase.
    const Json& info = Bundle::main().infoDictionary();
    std::string app;
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
        if (auto it = info.find(key); it != info.end() && it->is_string() && !it->get<std::string>().empty()) {
            app = it->get<std::string>();
            break;
        }
    if (app.empty()) app = "This application";
    const char* what = kind == AccessKind::Camera     ? "the Camera"
                       : kind == AccessKind::Location ? "Your Location"
                                                      : "Your Contacts";
    std::string title = "\u201c" + app + "\u201d Would Like to Access " + what;
    // Only a location request for Authorized (at all times) gets the suffix; while-in-use requests
    // keep the plain title.
    if (kind == AccessKind::Location && asked == AccessStatus::Authorized) title += " at All Times";
    return title;
}

std::optional<std::string> promptMessage(AccessKind kind, AccessStatus asked) {
    // Camera and contacts each have one usage key; location picks its key by the access being
    // asked, matching the choice made in locationAccessToAsk.
    const char* key = kind == AccessKind::Camera          ? "NSCameraUsageDescription"
                      : kind == AccessKind::Contacts      ? "NSContactsUsageDescription"
                      : asked == AccessStatus::Authorized ? kAlwaysUsageKey
                                                          : kWhenInUseUsageKey;
    return infoText(key);
}

// Location: at all times when the package explains why, else while in use
// when it explains that; absent when it explains neither.
std::optional<AccessStatus> locationAccessToAsk() {
    if (infoText(kAlwaysUsageKey)) return AccessStatus::Authorized;
    if (infoText(kWhenInUseUsageKey)) return AccessStatus::AuthorizedWhenInUse;
    return std::nullopt;
}

void answerWaiting(AccessKind kind, bool granted) {
    // The list is moved out and then cleared before any callback runs, so a callback that requests
    // again sees no prompt in flight and starts a fresh one.
    auto waiting = std::move(state(kind).waiting);
    state(kind).waiting.clear();
    for (auto& done : waiting)
        if (done) done(granted);
}

void decide(AccessKind kind, bool granted) {
    // Agreeing grants whatever was asked, for example AuthorizedWhenInUse for a location prompt
    // built from the while-in-use text; refusing always stores Denied.
    Permission::setStatus(kind, granted ? state(kind).asked : AccessStatus::Denied);
    answerWaiting(kind, granted);
}

void showSystemPrompt(AccessKind kind) {
    AccessStatus asked = state(kind).asked;
    auto alert =
        AlertController::make(promptTitle(kind, asked), promptMessage(kind, asked), AlertControllerStyle::Alert);
    alert->addAction(
        AlertAction::make("Don't Allow", AlertActionStyle::Cancel, [kind](AlertAction&) { decide(kind, false); }));
    alert->addAction(AlertAction::make("OK", AlertActionStyle::Default, [kind](AlertAction&) { decide(kind, true); }));
    // When the alert cannot be presented, the waiting callbacks get false but no status is stored,
    // so the next request prompts again and counts another prompt.
    if (!presentOverTopmost(alert, true)) {
        // Nobody can answer without a screen: refuse this time, remember nothing.
        RunLoop::main().post([kind] { answerWaiting(kind, false); });
    }
}

}  // namespace

// Comparisons are exact and case-sensitive; three spellings all mean Authorized.
std::optional<AccessStatus> Permission::parseStatus(const std::string& text) {
    if (text == "authorized" || text == "granted" || text == "authorizedAlways") return AccessStatus::Authorized;
    if (text == "authorizedWhenInUse") return AccessStatus::AuthorizedWhenInUse;
    if (text == "denied") return AccessStatus::Denied;
    if (text == "restricted") return AccessStatus::Restricted;
    if (text == "notDetermined") return AccessStatus::NotDetermined;
    return std::nullopt;
}

AccessStatus Permission::status(AccessKind kind) {
    if (auto set = state(kind).status) return *set;
    // An empty variable is ignored, and a text that does not parse falls through to the user
    // defaults rather than to NotDetermined.
    if (const char* env = std::getenv(envName(kind)); env && *env)
        if (auto parsed = parseStatus(env)) return *parsed;
    if (auto stored = UserDefaults::standard().string(defaultsKey(kind)))
        if (auto parsed = parseStatus(*stored)) return *parsed;
    return AccessStatus::NotDetermined;
}

void Permission::setStatus(AccessKind kind, AccessStatus status) {
    state(kind).status = status;
    UserDefaults::standard().set(defaultsKey(kind), Json(statusText(status)));
}

bool Permission::locationServicesEnabled() {
    if (auto set = shared().locationServices) return *set;
    if (const char* env = std::getenv("VQ_LOCATION_SERVICES"); env && *env)
        if (auto parsed = parseSwitch(env)) return *parsed;
    // The stored value may be a boolean or an "on"/"off" string; any other value falls through to
    // the default of on.
    if (auto stored = UserDefaults::standard().object("privacy.locationServices")) {
        if (stored->is_boolean()) return stored->get<bool>();
        if (stored->is_string())
            if (auto parsed = parseSwitch(stored->get<std::string>())) return *parsed;
    }
    return true;
}

// Unlike setStatus, this override is kept only in memory and is never written to the user
// defaults.
void Permission::setLocationServicesEnabled(std::optional<bool> enabled) { shared().locationServices = enabled; }

void Permission::setScriptedAnswer(AccessKind kind, std::optional<bool> granted) { state(kind).scripted = granted; }

int Permission::systemPromptCount(AccessKind kind) { return state(kind).prompts; }

void Permission::requestSystemAccess(AccessKind kind, std::function<void(bool granted)> done) {
    AccessStatus now = status(kind);
    // Location services switched off refuse without asking.
    if (now != AccessStatus::NotDetermined || (kind == AccessKind::Location && !locationServicesEnabled())) {
        bool granted = isGranted(now);
        RunLoop::main().post([done = std::move(done), granted] {
            if (done) done(granted);
        });
        return;
    }
    auto& s = state(kind);
    // A prompt is already in flight (shown or scripted); this caller joins the waiting list and is
    // answered by the same decision.
    bool showing = !s.waiting.empty();
    if (showing) {
        s.waiting.push_back(std::move(done));
        return;
    }
    AccessStatus asked = AccessStatus::Authorized;
    if (kind == AccessKind::Location) {
        auto toAsk = locationAccessToAsk();
        if (!toAsk) {
            // The person can only be asked with a reason to read; the
            // request stays unanswered, as the question is never put.
            std::fprintf(stderr, "%s: location access cannot be asked for: Info.plist has neither %s nor %s\n",
                         programName().c_str(), kAlwaysUsageKey, kWhenInUseUsageKey);
            // done is dropped without being stored, so it never runs; waiting stays empty and
            // prompts is not counted, so the next call logs again.
            return;
        }
        asked = *toAsk;
    }
    // The asked status must be stored before the prompt, because decide reads it when the person
    // agrees.
    s.asked = asked;
    s.waiting.push_back(std::move(done));
    // Counted before the scripted-or-shown choice, so both paths count, including a prompt that
    // later fails to present.
    ++s.prompts;
    // The scripted answer is posted, not applied at once, which keeps the prompt "in flight" until
    // the run loop turns.
    if (auto scripted = s.scripted) {
        RunLoop::main().post([kind, granted = *scripted] { decide(kind, granted); });
        return;
    }
    showSystemPrompt(kind);
}

void Permission::request(AccessKind kind, Report report) {
    // Decided states report synchronously with decidedNow false; only the undecided path reports
    // later, through the run loop.
    switch (status(kind)) {
        case AccessStatus::Authorized:
        case AccessStatus::AuthorizedWhenInUse:
            if (report) report(true, false);
            return;
        case AccessStatus::Denied:
        case AccessStatus::Restricted:
            if (report) report(false, false);
            return;
        case AccessStatus::NotDetermined:
            if (kind == AccessKind::Location && !locationServicesEnabled()) {
                if (report) report(false, false);
                return;
            }
            // decidedNow is true for any answer the system request returns, including the refusal
            // posted when no screen could show the prompt.
            requestSystemAccess(kind, [report = std::move(report)](bool granted) {
                if (report) report(granted, true);
            });
            return;
    }
}

std::shared_ptr<AlertController> Permission::showSettingsAlert(const std::string& messageKey) {
    const Bundle& bundle = Bundle::main();
    auto alert = AlertController::make(bundle.localizedString("message"), bundle.localizedString(messageKey),
                                       AlertControllerStyle::Alert);
    alert->addAction(AlertAction::make(bundle.localizedString("cancel"), AlertActionStyle::Cancel));
    alert->addAction(AlertAction::make(bundle.localizedString("setting"), AlertActionStyle::Default, [](AlertAction&) {
        Application::shared().openURL(Application::kOpenSettingsURL);
    }));
    // Returns null rather than an alert that was never presented.
    if (!presentOverTopmost(alert, true)) return nullptr;
    return alert;
}

void Permission::showContactsPrePermission(const std::string& title, const std::optional<std::string>& message,
                                           const std::string& refuseTitle, const std::string& grantTitle,
                                           std::function<void(bool granted)> report) {
    AccessStatus now = status(AccessKind::Contacts);
    if (now != AccessStatus::NotDetermined) {
        if (report) report(isGranted(now));
        return;
    }
    // The report is held in one shared callable so that both button actions, and the copy handed
    // to requestSystemAccess, reach the same function.
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(report));
    auto answer = [shared](bool granted) {
        if (*shared) (*shared)(granted);
    };
    auto alert = AlertController::make(title, message, AlertControllerStyle::Alert);
    alert->addAction(
        AlertAction::make(refuseTitle, AlertActionStyle::Cancel, [answer](AlertAction&) { answer(false); }));
    alert->addAction(AlertAction::make(grantTitle, AlertActionStyle::Default,
                                       [answer](AlertAction&) { requestSystemAccess(AccessKind::Contacts, answer); }));
    if (!presentOverTopmost(alert, true)) {
        // Nobody can answer without a screen: no access this time.
        RunLoop::main().post([answer] { answer(false); });
    }
}

}  // namespace platform::ui
