#pragma once
// Access to the camera, the location and the contacts: the privacy
// settings that remember what the person decided, the system's own access
// request, and the two permission components built on them (one asks for
// camera or location access and offers the settings alert, the other shows
// the contacts pre-permission alert).
//
// Where the status comes from, first found wins:
//   1. a value set in this process (setStatus, or a decision at a prompt);
//   2. the environment variable VQ_CAMERA_ACCESS, VQ_LOCATION_ACCESS or
//      VQ_CONTACTS_ACCESS;
//   3. the user default "privacy.camera", "privacy.location" or
//      "privacy.contacts" (where decisions are remembered);
//   4. not determined.
// Texts read from 2 and 3: "authorized" (or "granted", "authorizedAlways"),
// "authorizedWhenInUse" (location only), "denied", "restricted",
// "notDetermined"; anything else counts as not set.
//
// Location services as a whole (the device-wide switch), first found wins:
//   1. a value set in this process (setLocationServicesEnabled; tests);
//   2. the environment variable VQ_LOCATION_SERVICES, "on" or "off";
//   3. the user default "privacy.locationServices", "on"/"off" or a boolean;
//   4. on.
// With location services off an undecided location request is refused
// without asking anybody.
//
// Location is asked for at all times when Info.plist has
// "NSLocationAlwaysUsageDescription", else while in use when it has
// "NSLocationWhenInUseUsageDescription"; without either the application
// cannot ask at all: the request is logged and never answered, as the
// person is never asked.
//
// The system request asks the person at the screen with an alert ("Don't
// Allow" / "OK"); a test scripts its answer instead (setScriptedAnswer).
// Values set in this process belong to the main run loop: each test starts
// clean.

#include "platform/ui/alert.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

enum class AccessKind { Camera, Location, Contacts };
// Authorized is access at all times; location may also be granted only while
// the application is in use.
enum class AccessStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3, AuthorizedWhenInUse = 4 };

class Permission {
public:
    // (granted, decided just now)
    using Report = std::function<void(bool granted, bool decidedNow)>;

    // ---- privacy settings ----
    static AccessStatus status(AccessKind kind);
    // Also remembered in the user defaults.
    static void setStatus(AccessKind kind, AccessStatus status);
    // Parses a setting text; absent when it names no status.
    static std::optional<AccessStatus> parseStatus(const std::string& text);
    // Either kind of granted access.
    static bool isGranted(AccessStatus status) {
        return status == AccessStatus::Authorized || status == AccessStatus::AuthorizedWhenInUse;
    }
    static bool locationServicesEnabled();
    // Tests: overrides the environment and the defaults (absent: stop overriding).
    static void setLocationServicesEnabled(std::optional<bool> enabled);

    // ---- the system's own request ----
    // Asks the person when the status is not determined and records the
    // answer; otherwise answers the current state. The answer always comes
    // later, on the main queue. Requests made while the prompt is showing
    // share its answer.
    static void requestSystemAccess(AccessKind kind, std::function<void(bool granted)> done);
    // Tests: answer system requests with this instead of showing the prompt
    // (absent: show the prompt again).
    static void setScriptedAnswer(AccessKind kind, std::optional<bool> granted);
    // How many times the system prompt was asked for (shown or scripted).
    static int systemPromptCount(AccessKind kind);

    // ---- camera or location access ----
    // Refused or restricted before: (false, false) at once. Granted before
    // (for location: at all times or while in use): (true, false) at once.
    // Undecided: the system request, then (answer, true) on the main queue;
    // for location with location services off, (false, false) at once.
    static void request(AccessKind kind, Report report);
    // "message" as title, the caller's message key, "cancel" and "setting"
    // (the latter opens this application's page in the system settings),
    // texts from the string table; shown over the top-most presented
    // screen. The alert, or null when no window could show it.
    static std::shared_ptr<AlertController> showSettingsAlert(const std::string& messageKey);

    // ---- contacts pre-permission ----
    // Undecided: an alert with the title, message (absent: none) and the two
    // buttons; refusing reports false, granting starts the system request
    // and reports its outcome on the main queue. Decided before: nothing is
    // shown and whether access is granted is reported at once.
    static void showContactsPrePermission(const std::string& title, const std::optional<std::string>& message,
                                          const std::string& refuseTitle, const std::string& grantTitle,
                                          std::function<void(bool granted)> report);
};

}  // namespace platform::ui
