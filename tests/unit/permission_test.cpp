// Access to the camera, location and contacts: where the status comes from,
// the system's request, the camera/location component with its settings
// alert, and the contacts pre-permission alert.

#include "config/vq_tools.h"
#include "platform/core/user_defaults.h"
#include "platform/media/photo_album.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/permission.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// Collects every callback from a request as a (granted, now) pair; the tests expect now to be true
// only when that request itself was answered by a prompt or a scripted answer, and false when an
// earlier decision or switched-off location services answered it.
struct Reports {
    std::vector<std::pair<bool, bool>> got;
    // The callback captures this, so the Reports object must outlive every request that still
    // holds it, including requests that are answered only after advance or drain.
    Permission::Report report() {
        return [this](bool granted, bool now) { got.emplace_back(granted, now); };
    }
};

// Each test starts with no access variables in the environment and a bundle that explains only
// while-in-use location. It also starts with an empty controller shown on a window, which gives
// alerts a screen to be presented on.
class PermissionTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Status lookups read these variables ahead of the stored defaults, so a value left in the
        // process environment would change what every later check sees.
        unsetenv("VQ_CAMERA_ACCESS");
        unsetenv("VQ_LOCATION_SERVICES");
        // A package that may ask for location while in use.
        usePackage({{kWhenInUseKey, "To show what is near."}});
        // shownAlert looks only at what this root controller presents; the screenless test drops
        // this window to leave no key window.
        window = showOnWindow(std::make_shared<ViewController>());
    }
    // setenv changes the whole process, so the variables are cleared again for the tests that
    // follow.
    void TearDown() override {
        unsetenv("VQ_CAMERA_ACCESS");
        unsetenv("VQ_LOCATION_SERVICES");
        UiTest::TearDown();
    }

    // Which of these two keys the bundle holds decides whether location can be asked for at all,
    // and which kind of access an OK grants.
    static constexpr const char* kAlwaysKey = "NSLocationAlwaysUsageDescription";
    static constexpr const char* kWhenInUseKey = "NSLocationWhenInUseUsageDescription";

    // Makes a package whose Info.plist holds these texts the main bundle.
    void usePackage(const std::map<std::string, std::string>& info) {
        // Keys and texts are pasted into the XML unescaped, so they must not contain characters
        // such as < or &.
        std::string plist =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            "<key>CFBundleIdentifier</key><string>com.example.permission</string>\n";
        // std::map visits keys in sorted order, so the Always key is written before the WhenInUse
        // key, whatever order the caller listed them in.
        for (const auto& [key, text] : info) plist += "<key>" + key + "</key><string>" + text + "</string>\n";
        plist += "</dict>\n</plist>\n";
        // Every call writes a fresh folder (pkg1.app from SetUp, then pkg2.app, and so on), so no
        // Info.plist from an earlier call can leak keys into the new bundle.
        std::string path = env.home() + "/pkg" + std::to_string(++packages_) + ".app";
        testsupport::writeTextFile(path + "/Info.plist", plist);
        // From here on, requests read their location texts from this bundle.
        env.useBundle(path);
    }
    // Gives nullptr when nothing is presented, or when the presented controller is not an
    // AlertController. Only the root's direct presentation is looked at, not anything stacked
    // above it.
    std::shared_ptr<AlertController> shownAlert() {
        return std::dynamic_pointer_cast<AlertController>(window->rootViewController()->presentedViewController());
    }
    // The titles come back in the order the alert displays its actions.
    std::vector<std::string> titles(const std::shared_ptr<AlertController>& alert) {
        std::vector<std::string> out;
        for (auto& a : alert->displayedActions()) out.push_back(a->title());
        return out;
    }

    std::shared_ptr<Window> window;

private:
    int packages_ = 0;
};

// Worked through: nothing set gives NotDetermined. A stored "denied" gives Denied for the camera
// only. An environment value of "authorized" outranks the store. An unparseable environment value
// is ignored, so the stored "denied" shows again. A status set in this process outranks both and
// is written back to the store.
TEST_F(PermissionTest, StatusComesFromThisProcessThenEnvironmentThenDefaults) {
    EXPECT_EQ(Permission::status(AccessKind::Camera), AccessStatus::NotDetermined);

    // Each kind keeps its own defaults key; the camera's is "privacy.camera".
    platform::UserDefaults::standard().set("privacy.camera", platform::Json("denied"));
    EXPECT_EQ(Permission::status(AccessKind::Camera), AccessStatus::Denied);
    EXPECT_EQ(Permission::status(AccessKind::Location), AccessStatus::NotDetermined) << "each kind has its own";

    setenv("VQ_CAMERA_ACCESS", "authorized", 1);
    EXPECT_EQ(Permission::status(AccessKind::Camera), AccessStatus::Authorized) << "the environment wins over defaults";
    // parseStatus("sometimes") gives nullopt, so the lookup falls through to the stored "denied".
    setenv("VQ_CAMERA_ACCESS", "sometimes", 1);
    EXPECT_EQ(Permission::status(AccessKind::Camera), AccessStatus::Denied) << "an unknown text counts as not set";

    // The environment still holds "sometimes" here, which shows that the process-set status is
    // checked first.
    Permission::setStatus(AccessKind::Camera, AccessStatus::Restricted);
    EXPECT_EQ(Permission::status(AccessKind::Camera), AccessStatus::Restricted);
    // setStatus stores the status as text in the same form that parseStatus reads.
    EXPECT_EQ(platform::UserDefaults::standard().string("privacy.camera"), std::optional<std::string>("restricted"))
        << "a decision is remembered";
}

// Both helpers refuse only Restricted and Denied; NotDetermined still counts as allowed. Camera
// and photo statuses move in step, so one expected value covers both calls.
TEST_F(PermissionTest, CameraAndPhotoLibraryCountAsAllowedUnlessRefusedOrRestricted) {
    using platform::PhotoAuthorization;
    struct Case {
        AccessStatus camera;
        PhotoAuthorization photos;
        bool allowed;
    } cases[] = {
        {AccessStatus::NotDetermined, PhotoAuthorization::NotDetermined, true},
        {AccessStatus::Restricted, PhotoAuthorization::Restricted, false},
        {AccessStatus::Denied, PhotoAuthorization::Denied, false},
        {AccessStatus::Authorized, PhotoAuthorization::Authorized, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.camera));
        Permission::setStatus(AccessKind::Camera, c.camera);
        // Photo authorization is process-wide state, separate from Permission's camera status.
        platform::PhotoAlbum::setAuthorizationStatus(c.photos);
        EXPECT_EQ(VQTools::allowCamera(), c.allowed);
        EXPECT_EQ(VQTools::allowPhotoLibrary(), c.allowed);
    }
    // Later tests, and the photo album tests, expect photo access to be Authorized, so it is put
    // back here.
    platform::PhotoAlbum::setAuthorizationStatus(PhotoAuthorization::Authorized);
}

// The match is exact and case-sensitive: "Denied" and "" are rejected. "granted" and
// "authorizedAlways" both map to Authorized, while only "authorizedWhenInUse" gives
// AuthorizedWhenInUse.
TEST_F(PermissionTest, SettingTextsParse) {
    struct Case {
        const char* text;
        std::optional<AccessStatus> expected;
    } cases[] = {
        {"authorized", AccessStatus::Authorized},
        {"granted", AccessStatus::Authorized},
        {"denied", AccessStatus::Denied},
        {"restricted", AccessStatus::Restricted},
        {"notDetermined", AccessStatus::NotDetermined},
        {"", std::nullopt},
        {"Denied", std::nullopt},
        {"authorizedAlways", AccessStatus::Authorized},
        {"authorizedWhenInUse", AccessStatus::AuthorizedWhenInUse},
    };
    for (const auto& c : cases) EXPECT_EQ(Permission::parseStatus(c.text), c.expected) << c.text;
}

// An already-decided status is reported with now = false, with no prompt counted and no alert
// shown. AuthorizedWhenInUse counts as granted, just as Authorized does.
TEST_F(PermissionTest, DecidedBeforeReportsAtOnceWithoutAsking) {
    struct Case {
        AccessStatus status;
        bool granted;
    } cases[] = {{AccessStatus::Authorized, true},
                 {AccessStatus::AuthorizedWhenInUse, true},
                 {AccessStatus::Denied, false},
                 {AccessStatus::Restricted, false}};
    for (const auto& c : cases) {
        Permission::setStatus(AccessKind::Location, c.status);
        Reports r;
        Permission::request(AccessKind::Location, r.report());
        // This is checked before any advance or drain, so the callback must run inside request
        // itself.
        ASSERT_EQ(r.got.size(), 1u) << "reported before request returns";
        EXPECT_EQ(r.got[0], std::make_pair(c.granted, false));
        EXPECT_EQ(Permission::systemPromptCount(AccessKind::Location), 0);
        EXPECT_EQ(shownAlert(), nullptr);
    }
}

// Each round resets the status so that both the OK answer and the Don't Allow answer get prompted.
// The count at the end is 2 because there is one prompt per round, not one per request.
TEST_F(PermissionTest, UndecidedAsksThePersonAndRemembersTheAnswer) {
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        Permission::setStatus(AccessKind::Camera, AccessStatus::NotDetermined);
        Reports first, second;
        Permission::request(AccessKind::Camera, first.report());
        // A second request made while the first prompt is pending must not raise a second alert.
        Permission::request(AccessKind::Camera, second.report());
        EXPECT_TRUE(first.got.empty()) << "the answer comes later";
        // The prompt is looked for only after the clock has moved on.
        advance(1);
        auto alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(titles(alert), (std::vector<std::string>{"Don't Allow", "OK"}));
        // Both pending callbacks are answered only after the clock moves on again.
        EXPECT_TRUE(alert->tapActionTitled(answer ? "OK" : "Don't Allow"));
        advance(1);
        ASSERT_EQ(first.got.size(), 1u);
        ASSERT_EQ(second.got.size(), 1u) << "two requests share the one prompt";
        EXPECT_EQ(first.got[0], std::make_pair(answer, true));
        EXPECT_EQ(second.got[0], std::make_pair(answer, true));
        // The answer is kept, so a later request would report at once without asking.
        EXPECT_EQ(Permission::status(AccessKind::Camera), answer ? AccessStatus::Authorized : AccessStatus::Denied);
    }
    EXPECT_EQ(Permission::systemPromptCount(AccessKind::Camera), 2);
}

// A scripted answer stands in for the person. No alert appears, but the request still counts as
// one system prompt and still stores its outcome. The reply arrives only after the loop drains,
// just as a real answer would.
TEST_F(PermissionTest, ScriptedAnswerSkipsThePrompt) {
    Permission::setScriptedAnswer(AccessKind::Location, false);
    Reports r;
    Permission::request(AccessKind::Location, r.report());
    EXPECT_TRUE(r.got.empty());
    drain();
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0], std::make_pair(false, true));
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(Permission::systemPromptCount(AccessKind::Location), 1);
    EXPECT_EQ(Permission::status(AccessKind::Location), AccessStatus::Denied);
}

// The Always text wins when both texts are present: the prompt then shows that message, its title
// contains "at All Times", and OK grants Authorized. With only the while-in-use text, OK grants
// AuthorizedWhenInUse. With neither text, no prompt appears and the request is never answered.
TEST_F(PermissionTest, LocationAsksForWhatThePackageExplains) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> info;
        bool asks;
        std::string message;  // of the prompt
        bool atAllTimes;      // the title names it, and agreeing grants it
    } cases[] = {
        {"always and while in use", {{kAlwaysKey, "always"}, {kWhenInUseKey, "in use"}}, true, "always", true},
        {"always only", {{kAlwaysKey, "always"}}, true, "always", true},
        {"while in use only", {{kWhenInUseKey, "in use"}}, true, "in use", false},
        {"neither", {{"NSCameraUsageDescription", "camera"}}, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This replaces the bundle that SetUp installed, so only this case's keys are present.
        usePackage(c.info);
        Permission::setStatus(AccessKind::Location, AccessStatus::NotDetermined);
        int promptsBefore = Permission::systemPromptCount(AccessKind::Location);
        Reports r;
        Permission::request(AccessKind::Location, r.report());
        advance(1);
        auto alert = shownAlert();
        // The callback is never called in this case, so the request stays pending and the status
        // stays undecided.
        if (!c.asks) {
            EXPECT_EQ(alert, nullptr);
            EXPECT_TRUE(r.got.empty()) << "nobody was asked, so nobody decided";
            EXPECT_EQ(Permission::systemPromptCount(AccessKind::Location), promptsBefore);
            EXPECT_EQ(Permission::status(AccessKind::Location), AccessStatus::NotDetermined);
            continue;
        }
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), c.message);
        std::string title = alert->title().value_or("");
        // Only the presence of the phrase is checked, not the rest of the title.
        EXPECT_EQ(title.find("at All Times") != std::string::npos, c.atAllTimes) << title;
        EXPECT_TRUE(alert->tapActionTitled("OK"));
        advance(1);
        ASSERT_EQ(r.got.size(), 1u);
        EXPECT_EQ(r.got[0], std::make_pair(true, true));
        EXPECT_EQ(Permission::status(AccessKind::Location),
                  c.atAllTimes ? AccessStatus::Authorized : AccessStatus::AuthorizedWhenInUse);

        // Now that a decision has been stored, the same request is answered synchronously.
        Reports again;
        Permission::request(AccessKind::Location, again.report());
        ASSERT_EQ(again.got.size(), 1u);
        EXPECT_EQ(again.got[0], std::make_pair(true, false)) << "either kind counts as granted";
    }
}

// The enabled switch is looked up in this order: a value set in this process, then
// VQ_LOCATION_SERVICES, then the stored "privacy.locationServices" default. An unknown environment
// text is ignored. The stored value may be the text "off" or a bool. With services off, an
// undecided request is refused synchronously with (false, false), counts no prompt and stores
// nothing.
TEST_F(PermissionTest, LocationServicesOffRefuseAnUndecidedRequestWithoutAsking) {
    struct Case {
        const char* name;
        std::optional<bool> set;               // in this process
        const char* env;                       // VQ_LOCATION_SERVICES
        std::optional<platform::Json> stored;  // "privacy.locationServices"
        bool enabled;
    } cases[] = {
        {"nothing set", std::nullopt, nullptr, std::nullopt, true},
        {"environment off", std::nullopt, "off", std::nullopt, false},
        {"environment on beats stored off", std::nullopt, "on", platform::Json("off"), true},
        {"unknown environment text", std::nullopt, "maybe", std::nullopt, true},
        {"stored off", std::nullopt, nullptr, platform::Json("off"), false},
        {"stored false", std::nullopt, nullptr, platform::Json(false), false},
        {"stored true", std::nullopt, nullptr, platform::Json(true), true},
        {"set on beats environment off", true, "off", std::nullopt, true},
        {"set off", false, nullptr, std::nullopt, false},
    };
    // This is set once before the loop and lasts across all cases, so every enabled case is
    // answered yes without an alert.
    Permission::setScriptedAnswer(AccessKind::Location, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing nullopt clears the process override, so the environment and the store decide.
        Permission::setLocationServicesEnabled(c.set);
        if (c.env)
            setenv("VQ_LOCATION_SERVICES", c.env, 1);
        else
            unsetenv("VQ_LOCATION_SERVICES");
        auto& defaults = platform::UserDefaults::standard();
        if (c.stored)
            defaults.set("privacy.locationServices", *c.stored);
        else
            defaults.remove("privacy.locationServices");
        EXPECT_EQ(Permission::locationServicesEnabled(), c.enabled);

        Permission::setStatus(AccessKind::Location, AccessStatus::NotDetermined);
        int promptsBefore = Permission::systemPromptCount(AccessKind::Location);
        Reports r;
        Permission::request(AccessKind::Location, r.report());
        // A refusal must already have arrived before the loop drains.
        if (!c.enabled) {
            ASSERT_EQ(r.got.size(), 1u) << "refused at once";
            EXPECT_EQ(r.got[0], std::make_pair(false, false));
        }
        drain();
        ASSERT_EQ(r.got.size(), 1u);
        // Enabled gives (true, true) from the scripted answer; disabled gives the (false, false)
        // refusal, with no second report after the drain.
        EXPECT_EQ(r.got[0], std::make_pair(c.enabled, c.enabled));
        EXPECT_EQ(Permission::systemPromptCount(AccessKind::Location), promptsBefore + (c.enabled ? 1 : 0));
        // The OK yields AuthorizedWhenInUse because SetUp's bundle explains only while-in-use
        // location.
        EXPECT_EQ(Permission::status(AccessKind::Location),
                  c.enabled ? AccessStatus::AuthorizedWhenInUse : AccessStatus::NotDetermined)
            << "switched-off services decide nothing";
    }
}

// With services off, an earlier decision is still reported as it stands. An undecided system
// request is answered false without counting a prompt.
TEST_F(PermissionTest, LocationServicesOffLeaveAnEarlierDecisionAlone) {
    Permission::setLocationServicesEnabled(false);
    for (auto [status, granted] : {std::pair{AccessStatus::AuthorizedWhenInUse, true}, {AccessStatus::Denied, false}}) {
        Permission::setStatus(AccessKind::Location, status);
        Reports r;
        Permission::request(AccessKind::Location, r.report());
        ASSERT_EQ(r.got.size(), 1u);
        EXPECT_EQ(r.got[0], std::make_pair(granted, false));
    }
    // This starts as true, so the check below proves that the callback ran and passed false.
    bool systemAnswer = true;
    Permission::setStatus(AccessKind::Location, AccessStatus::NotDetermined);
    Permission::requestSystemAccess(AccessKind::Location, [&](bool g) { systemAnswer = g; });
    drain();
    EXPECT_FALSE(systemAnswer);
    EXPECT_EQ(Permission::systemPromptCount(AccessKind::Location), 0);
}

// With no key window there is nowhere to ask. The system request is answered false, but nothing is
// stored, so the question stays open.
TEST_F(PermissionTest, WithoutAScreenTheRequestIsRefusedAndNothingRemembered) {
    window.reset();
    ASSERT_EQ(Window::keyWindow(), nullptr);
    // granted starts as true, so a false afterwards can only come from the callback.
    bool answered = false, granted = true;
    Permission::requestSystemAccess(AccessKind::Contacts, [&](bool g) {
        answered = true;
        granted = g;
    });
    drain();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(granted);
    EXPECT_EQ(Permission::status(AccessKind::Contacts), AccessStatus::NotDetermined);
}

// The alert's title is the fixed text "message", its message is the text passed in, and it offers
// cancel and setting. Either choice dismisses it; only setting opens the settings address, exactly
// once.
TEST_F(PermissionTest, SettingsAlertOffersCancelAndTheApplicationsSettings) {
    for (const char* press : {"cancel", "setting"}) {
        SCOPED_TRACE(press);
        // The opener reports success, so the application records the opened address.
        Application::shared().setUrlOpener([](const std::string&) { return true; });
        // openedURLs accumulates across rounds, so each round compares against its own starting
        // count.
        std::size_t before = Application::shared().openedURLs().size();
        auto alert = Permission::showSettingsAlert("n_camera");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(shownAlert(), alert);
        EXPECT_EQ(alert->title(), std::optional<std::string>("message"));
        EXPECT_EQ(alert->message(), std::optional<std::string>("n_camera"));
        EXPECT_EQ(titles(alert), (std::vector<std::string>{"cancel", "setting"}));
        // The tap comes only after the presentation has had a moment to run.
        advance(1);
        EXPECT_TRUE(alert->tapActionTitled(press));
        advance(1);
        EXPECT_EQ(shownAlert(), nullptr);
        if (std::string(press) == "setting") {
            ASSERT_EQ(Application::shared().openedURLs().size(), before + 1);
            EXPECT_EQ(Application::shared().lastOpenedURL(), Application::kOpenSettingsURL);
        } else {
            EXPECT_EQ(Application::shared().openedURLs().size(), before);
        }
    }
}

// When the root already presents a controller, the alert goes on top of that one rather than on
// the root.
TEST_F(PermissionTest, SettingsAlertGoesOverTheTopmostPresentedScreen) {
    auto covering = std::make_shared<ViewController>();
    // This presents without animation.
    ASSERT_TRUE(window->rootViewController()->presentViewController(covering, false));
    advance(1);
    auto alert = Permission::showSettingsAlert("n_location");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(covering->presentedViewController(), alert);
}

class ContactsPromptTest : public PermissionTest {
protected:
    // The pre-permission alert has a title, no message, "No" as the first action and "Yes" as the
    // second. Each answer is appended to reports.
    void show() {
        Permission::showContactsPrePermission("Contacts?", std::nullopt, "No", "Yes",
                                              [this](bool granted) { reports.push_back(granted); });
    }
    std::vector<bool> reports;
};

// Refusing the pre-permission alert reports false without asking the system and stores nothing, so
// the person can be asked again later.
TEST_F(ContactsPromptTest, RefusingReportsNoAccessAndLeavesTheQuestionOpen) {
    show();
    auto alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), std::optional<std::string>("Contacts?"));
    EXPECT_EQ(alert->message(), std::nullopt);
    EXPECT_EQ(titles(alert), (std::vector<std::string>{"No", "Yes"}));
    advance(1);
    alert->tapActionTitled("No");
    advance(1);
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_EQ(Permission::systemPromptCount(AccessKind::Contacts), 0) << "the system is not asked";
    EXPECT_EQ(Permission::status(AccessKind::Contacts), AccessStatus::NotDetermined);
}

// Yes starts the system request; its scripted outcome is both reported and stored.
TEST_F(ContactsPromptTest, GrantingStartsTheSystemRequestAndReportsItsOutcome) {
    for (bool system : {true, false}) {
        SCOPED_TRACE(system);
        reports.clear();
        // Each round begins undecided, so that the pre-permission alert shows again.
        Permission::setStatus(AccessKind::Contacts, AccessStatus::NotDetermined);
        Permission::setScriptedAnswer(AccessKind::Contacts, system);
        show();
        advance(1);
        ASSERT_NE(shownAlert(), nullptr);
        shownAlert()->tapActionTitled("Yes");
        advance(1);
        EXPECT_EQ(reports, std::vector<bool>{system});
        EXPECT_EQ(Permission::status(AccessKind::Contacts), system ? AccessStatus::Authorized : AccessStatus::Denied);
    }
}

// An earlier decision skips the alert and reports synchronously; only Authorized counts as
// granted.
TEST_F(ContactsPromptTest, DecidedBeforeShowsNothingAndReportsAtOnce) {
    for (auto status : {AccessStatus::Authorized, AccessStatus::Denied, AccessStatus::Restricted}) {
        reports.clear();
        Permission::setStatus(AccessKind::Contacts, status);
        show();
        EXPECT_EQ(shownAlert(), nullptr);
        EXPECT_EQ(reports, std::vector<bool>{status == AccessStatus::Authorized});
    }
}

}  // namespace
