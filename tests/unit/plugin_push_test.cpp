// The push-control plugins: GeTui ("g.") with its alias answers by sequence
// number, JPush ("j.") with its registration, alias and tags, and the
// notification authorisation and badge ("n."), each started as the
// application delegate starts the services.

#include "bridge_handlers_fixture.h"

#include "app/app_delegate.h"
#include "bridge/plugin_manager.h"
#include "platform/core/plist.h"
#include "platform/device/device.h"
#include "platform/ui/application.h"
#include "platform/ui/application_delegate.h"
#include "platform/ui/hud.h"
#include "platform/ui/permission.h"
#include "platform/ui/user_notifications.h"
#include "services/app_hooks.h"
#include "services/plugin_g.h"
#include "services/vq_notification.h"

#include <map>
#include <string>
#include <vector>

using namespace bridgetest;
using platform::ui::Application;
using platform::ui::ApplicationEvents;
using platform::ui::RemoteNotifications;
using platform::ui::UserNotificationCenter;

namespace {

class PushPluginTest : public BridgeHandlersTest {
protected:
    // The base set-up runs first. The reset then clears every process-wide fake, so each test
    // starts from fresh state; for example, GeTui sequence numbers begin again at "0".
    void SetUp() override {
        BridgeHandlersTest::SetUp();
        resetServices();
    }
    // The delegate is dropped before the services are reset. The system version goes back to
    // "11.0" because one test lowers it to "9.3". The base tear-down runs last.
    void TearDown() override {
        delegate.reset();
        resetServices();
        platform::Device::setSystemVersion("11.0");
        BridgeHandlersTest::TearDown();
    }
    // Static, because it only touches process-wide singletons. SetUp and TearDown both call it, so
    // nothing one test leaves behind reaches the next.
    static void resetServices() {
        ApplicationEvents::resetForTesting();
        RemoteNotifications::resetForTesting();
        UserNotificationCenter::resetForTesting();
        VQNotification::sharedNotification()->resetForTesting();
        JPUSHService::resetForTesting();
        GeTuiSdk::resetForTesting();
        AppHooks::shared() = {};
        PluginG::resetForTesting();
        // The JPush plugin starts JPush again through the application delegate, as main.cpp wires it.
        AppHooks::shared().registerForJpush = [] {
            // Before startPush() creates a delegate, AppDelegate::shared() gives nothing, and the
            // hook then does nothing.
            if (auto delegate = AppDelegate::shared()) delegate->registerForJpushRemoteNotification();
        };
    }

    // The application delegate starts both services with the build
    // settings' keys (none for JPush when `jpushKey` is false), as at launch.
    void startPush(bool jpushKey = true) {
        // Rewrites the bundle's Info.plist: read it, edit its "QXApp" dictionary, write it back as
        // XML. Only then is the environment pointed at the bundle.
        auto info = platform::readPlistFile(bundle + "/Info.plist");
        ASSERT_TRUE(info);
        Json& app = (*info)["QXApp"];
        if (jpushKey)
            app["jpush"] = "jp-key";
        else
            app.erase("jpush");
        app["gtAppId"] = "gt-id";
        app["gtAppKey"] = "gt-key";
        app["gtAppSecret"] = "gt-secret";
        ASSERT_TRUE(platform::writePlistFile(bundle + "/Info.plist", *info, platform::PlistFormat::Xml));
        env.useBundle(bundle);
        // Reset after the plist is written, so the delegate made below is not left with
        // configuration read before the keys changed.
        VQConfig::resetForTesting();
        delegate = std::make_shared<AppDelegate>();
        ApplicationEvents::setDelegate(delegate);
        EXPECT_EQ(delegate->registerForJpushRemoteNotification(), jpushKey);
        EXPECT_TRUE(delegate->registerForGetuiRemoteNotification());
        // Lets the registrations finish. Later checks rely on values that only exist afterwards,
        // such as GeTuiSdk::clientId() and JPUSHService::registrationID().
        settle();
    }
    void settle() { env.loop().runUntilIdle(); }

    // Calls a plugin method; the returned list fills with its answers.
    using Answers = std::shared_ptr<std::vector<std::optional<Json>>>;
    Answers call(const std::string& name, Json data = Json::object(), Bridge* through = nullptr) {
        // A shared vector, because the callback keeps its own copy and may run after call() has
        // returned. Each answer is appended, so the size counts how often the method answered.
        auto got = std::make_shared<std::vector<std::optional<Json>>>();
        (through ? through : bridge.get())
            ->execute(Json{{"handlerName", name}, {"data", std::move(data)}},
                      [got](const std::optional<Json>& v) { got->push_back(v); });
        return got;
    }
    // The one answer's text (a success, as every answer of these plugins).
    static std::string text(const Answers& got) {
        // On any count other than one, a placeholder such as "<0 answers>" is returned. The
        // comparison that follows then fails visibly instead of reading the front of an empty
        // vector.
        EXPECT_EQ(got->size(), 1u) << "answered exactly once";
        if (got->size() != 1) return "<" + std::to_string(got->size()) + " answers>";
        Answer a = readAnswer(got->front());
        EXPECT_TRUE(a.success);
        return a.text;
    }
    std::vector<std::string> toasts() {
        std::vector<std::string> out;
        // Reads the label of every HUD shown on the root web view, in the order allHUDsForView()
        // gives them.
        for (const auto& h : platform::ui::HUD::allHUDsForView(root->webView())) out.push_back(h->labelText());
        return out;
    }

    // Kept for the whole test, after ApplicationEvents::setDelegate() was given it, and released
    // first in TearDown.
    std::shared_ptr<AppDelegate> delegate;
};

// ---------------------------------------------------------------- GeTui

TEST_F(PushPluginTest, GeTuiAliasCallsAreAnsweredWhenTheirSequenceNumberIsReported) {
    startPush();
    auto bind = call("g.bindAlias", {{"alias", "alice"}});
    auto unbind = call("g.unBindAlias", {{"alias", ""}, {"isSelf", "yes"}});
    // Neither call answers at once: each waits until GeTui reports the result for its sequence
    // number.
    EXPECT_TRUE(bind->empty());
    EXPECT_TRUE(unbind->empty());
    // The first numbers of the process, kept until reported.
    EXPECT_EQ(PluginG::callbacks().size(), 2u);
    EXPECT_TRUE(PluginG::callbacks().count("0"));
    EXPECT_TRUE(PluginG::callbacks().count("1"));
    // Two calls used "0" and "1", so the next number handed out is 2.
    EXPECT_EQ(PluginG::nextSequenceNumber(), 2);

    settle();
    EXPECT_EQ(text(bind), "true");
    EXPECT_EQ(text(unbind), "false") << "GeTui refuses an empty alias";
    EXPECT_EQ(GeTuiSdk::aliases(), std::vector<std::string>{"alice"});
    // Each reported number is removed from the map, so nothing waits after both answers arrive.
    EXPECT_TRUE(PluginG::callbacks().empty());
}

TEST_F(PushPluginTest, GeTuiAliasesGivenAsNumbersAreBoundAndUnboundAsTheirText) {
    startPush();
    struct Step {
        const char* name;
        Json alias;
        const char* answer;
        std::vector<std::string> bound;
    } steps[] = {
        {"g.bindAlias", 12345, "true", {"12345"}},
        {"g.bindAlias", "alice", "true", {"12345", "alice"}},
        {"g.unBindAlias", 12345, "true", {"alice"}},
        {"g.bindAlias", Json::object(), "false", {"alice"}},  // neither text nor number: an empty alias
    };
    for (const auto& s : steps) {
        // The trace names the method and the JSON alias, so a failing step shows which one it was.
        SCOPED_TRACE(std::string(s.name) + " " + s.alias.dump());
        auto got = call(s.name, {{"alias", s.alias}});
        settle();
        EXPECT_EQ(text(got), s.answer);
        auto bound = GeTuiSdk::aliases();
        // The bound aliases are sorted before comparing, so the test does not depend on the order
        // GeTuiSdk::aliases() returns.
        std::sort(bound.begin(), bound.end());
        EXPECT_EQ(bound, s.bound);
    }
}

TEST_F(PushPluginTest, GeTuiAliasNumbersAreSharedByAllPagesAndOutliveTheirBridge) {
    startPush();
    // A call without a callback still takes its number.
    bridge->execute(Json{{"handlerName", "g.bindAlias"}, {"data", {{"alias", "a"}}}}, nullptr);
    EXPECT_TRUE(PluginG::callbacks().empty());
    auto other = Bridge::initWithWeb(root->webView());
    auto fromOther = call("g.unBindAlias", {{"alias", "a"}}, other.get());
    EXPECT_TRUE(PluginG::callbacks().count("1"));
    // The second Bridge is destroyed before GeTui reports. Its stored callback must still be
    // called after that.
    other.reset();
    settle();
    EXPECT_EQ(text(fromOther), "true") << "the kept callback answers after its Bridge went";
}

TEST_F(PushPluginTest, GeTuiReportsForUnknownOrRepeatedNumbersDoNothing) {
    startPush();
    auto bind = call("g.bindAlias", {{"alias", "alice"}});
    // "7" was never handed out, so this report finds no callback and the pending bind stays
    // unanswered.
    PluginG::doCallback("7", std::nullopt);
    EXPECT_TRUE(bind->empty());
    // The first report for "0" carries an error text, so the bind is answered "false" and the
    // entry is removed. The repeated report on the next line finds nothing.
    PluginG::doCallback("0", std::string("network down"));
    PluginG::doCallback("0", std::nullopt);
    EXPECT_EQ(text(bind), "false");
    settle();  // GeTui's own report for "0" finds nothing either
    EXPECT_EQ(bind->size(), 1u);
}

TEST_F(PushPluginTest, GeTuiThatNeverReportsLeavesTheCallWaiting) {
    // Not started: the library drops alias actions.
    auto bind = call("g.bindAlias", {{"alias", "alice"}});
    // Even after 60 time units the call is not answered, and its number stays in the map. Nothing
    // expires a waiting alias call.
    advance(60);
    EXPECT_TRUE(bind->empty());
    EXPECT_TRUE(PluginG::callbacks().count("0"));
}

TEST_F(PushPluginTest, GeTuiIsOnUnlessShutDown) {
    startPush();
    struct Case {
        SdkStatus status;
        const char* on;
    } cases[] = {{SdkStatus::SdkStatusStarting, "true"},
                 {SdkStatus::SdkStatusStarted, "true"},
                 {SdkStatus::SdkStatusOffline, "true"},
                 {SdkStatus::SdkStatusStoped, "false"}};
    for (const auto& k : cases) {
        // Every status except SdkStatusStoped counts as on. That includes SdkStatusOffline and
        // SdkStatusStarting.
        GeTuiSdk::setStatusForTesting(k.status);
        EXPECT_EQ(text(call("g.isPushTurnedOn")), k.on) << static_cast<int>(k.status);
    }
}

TEST_F(PushPluginTest, GeTuiPushModeClientIdTagsAndSilentTime) {
    // Asked before startPush(): no client id exists yet, so the answer is the empty text.
    EXPECT_EQ(text(call("g.getClientid")), "") << "no client before the registration";
    startPush();
    EXPECT_FALSE(GeTuiSdk::clientId().empty());
    EXPECT_EQ(text(call("g.getClientid")), GeTuiSdk::clientId());

    auto off = call("g.turnOffPush");
    EXPECT_TRUE(GeTuiSdk::pushModeOff());
    auto on = call("g.turnOnPush");
    EXPECT_FALSE(GeTuiSdk::pushModeOff());

    EXPECT_EQ(text(call("g.setTag", {{"tags", {"news", "sport"}}})), "true");
    EXPECT_EQ(GeTuiSdk::tags(), (std::vector<std::string>{"news", "sport"}));
    // A list holding an empty tag is refused by GeTui and the stored tags stay as they were, yet
    // the answer is still "true".
    EXPECT_EQ(text(call("g.setTag", {{"tags", {"news", ""}}})), "true") << "even when GeTui refuses them";
    EXPECT_EQ(GeTuiSdk::tags(), (std::vector<std::string>{"news", "sport"}));
    EXPECT_EQ(text(call("g.setTag", {{"tags", "news"}})), "true") << "not a list";

    // setSilentTime answers "false" for these values (begin hour 22, duration 8).
    EXPECT_EQ(text(call("g.setSilentTime", {{"beginHour", 22}, {"duration", 8}})), "false");
    settle();
    EXPECT_TRUE(off->empty());
    EXPECT_TRUE(on->empty());
}

// ---------------------------------------------------------------- JPush

TEST_F(PushPluginTest, JPushStopAndResumeTheRegistration) {
    startPush();
    // Counts the set-ups made by startPush(), so that exactly one more can be checked after the
    // resume.
    std::size_t starts = JPUSHService::setups().size();
    EXPECT_EQ(text(call("j.isPushStopped")), "false");
    auto stop = call("j.stopPush");
    // stopPush takes effect at once, before any settling.
    EXPECT_EQ(text(call("j.isPushStopped")), "true");
    auto resume = call("j.resumePush");
    // The resume goes AppHooks::registerForJpush → AppDelegate::registerForJpushRemoteNotification
    // → a new JPUSHService set-up. That is why one set-up is added, with the key "jp-key" from
    // startPush().
    settle();
    EXPECT_EQ(text(call("j.isPushStopped")), "false");
    EXPECT_EQ(JPUSHService::setups().size(), starts + 1) << "JPush started again with the same key";
    EXPECT_EQ(JPUSHService::setups().back().appKey, "jp-key");
    EXPECT_TRUE(stop->empty());
    EXPECT_TRUE(resume->empty());
}

TEST_F(PushPluginTest, JPushResumeWithoutAKeyStaysStopped) {
    startPush(false);
    call("j.stopPush");
    call("j.resumePush");
    settle();
    // Without a "jpush" key the delegate cannot set JPush up again, so the stop is never lifted
    // and no set-up is ever recorded.
    EXPECT_EQ(text(call("j.isPushStopped")), "true");
    EXPECT_TRUE(JPUSHService::setups().empty());
}

TEST_F(PushPluginTest, JPushRegistrationId) {
    // Asked before startPush(), when JPush has no registration ID yet, so the answer is the empty
    // text.
    EXPECT_EQ(text(call("j.getRegistrationID")), "") << "none before the start";
    startPush();
    auto id = JPUSHService::registrationID();
    ASSERT_TRUE(id);
    EXPECT_EQ(text(call("j.getRegistrationID")), *id);
}

TEST_F(PushPluginTest, JPushAliasCallsAnswerWithTheAliasJPushReports) {
    // Before the registration JPush fails and reports no alias: answered all the same.
    auto early = call("j.setAlias", {{"alias", "alice"}});
    EXPECT_TRUE(early->empty());
    settle();
    // Even this failed call, made before registration, answers once: with the empty text as the
    // alias.
    EXPECT_EQ(text(early), "");

    startPush();
    struct Step {
        const char* name;
        Json data;
        const char* answer;
    } steps[] = {
        {"j.setAlias", {{"alias", "alice"}}, "alice"}, {"j.getAlias", Json::object(), "alice"},
        {"j.setAlias", {{"alias", ""}}, "alice"},   // refused: what JPush still has
        {"j.setAlias", {{"alias", 42}}, "42"},      // a number: its text
        {"j.setAlias", {{"alias", {1, 2}}}, "42"},  // neither text nor number: as an empty alias
        {"j.deleteAlias", Json::object(), ""},         {"j.getAlias", Json::object(), ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + s.data.dump());
        auto got = call(s.name, s.data);
        EXPECT_TRUE(got->empty()) << "answered on completion";
        settle();
        // Each step settles before the next, so the alias JPush reports always reflects every
        // earlier step.
        EXPECT_EQ(text(got), s.answer);
    }
}

TEST_F(PushPluginTest, JPushTagCallsAnswerWithTheTagsJPushReports) {
    startPush();
    struct Step {
        const char* name;
        Json data;
        Json answer;  // null: the empty text
    } steps[] = {
        {"j.setTags", {{"tags", {"b", "a", "b"}}}, {"a", "b"}},  // the repeated tag is sent once
        {"j.addTags", {{"tags", {"c", 5}}}, {"a", "b", "c"}},    // only texts are tags
        {"j.deleteTags", {{"tags", {"a"}}}, {"b", "c"}},
        {"j.getAllTags", Json::object(), {"b", "c"}},
        {"j.cleanTags", Json::object(), nullptr},
        {"j.addTags", {{"tags", {"x"}}}, {"x"}},
        {"j.setTags", Json::object(), nullptr},  // no list: no tags
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + s.data.dump());
        auto got = call(s.name, s.data);
        EXPECT_TRUE(got->empty());
        settle();
        std::string t = text(got);
        // A null expected answer stands for the empty text: cleanTags, or setTags without a "tags"
        // list.
        if (s.answer.is_null()) {
            EXPECT_EQ(t, "");
            continue;
        }
        // Tag answers are JSON array text, parsed here before comparing.
        auto parsed = platform::parseJson(t);
        ASSERT_TRUE(parsed && parsed->is_array()) << t;
        // The order of a set means nothing.
        std::set<std::string> tags(parsed->begin(), parsed->end());
        std::set<std::string> expected(s.answer.begin(), s.answer.end());
        EXPECT_EQ(tags, expected);
        // The size check catches a tag reported twice, which the set comparison above would hide.
        EXPECT_EQ(parsed->size(), expected.size());
    }
}

// ---------------------------------------------------------------- notifications

TEST_F(PushPluginTest, NotificationAuthorisationAndBadge) {
    struct Case {
        bool granted;
        int badge;
        const char* auth;
        const char* read;
    } cases[] = {{true, 5, "true", "5"}, {true, -3, "true", "0"}, {false, 5, "false", "0"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.badge);
        UserNotificationCenter::setAuthorizationGranted(k.granted);
        Application::shared().setBadgeNumber(k.badge);
        auto auth = call("n.requestAuth");
        auto badge = call("n.getBadge");
        settle();
        EXPECT_EQ(text(auth), k.auth);
        EXPECT_EQ(text(badge), k.read);
    }
}

TEST_F(PushPluginTest, SetBadgeReadsAnIntegerAndNeedsAuthorisation) {
    struct Case {
        Json data;
        bool granted;
        int badge;
    } cases[] = {
        {{{"badge", 7}}, true, 7},   {{{"badge", "12"}}, true, 12}, {{{"badge", " 3 apples"}}, true, 3},
        {{{"badge", 4.9}}, true, 4}, {Json::object(), true, 0},     {{{"badge", "none"}}, true, 0},
        {{{"badge", 9}}, false, 2},  {{{"badge", 3e9}}, true, 0},   {{{"badge", -9.2e20}}, true, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.data.dump());
        // The badge is reset to 2 before every case, so a setBadge that does nothing shows up as
        // 2.
        Application::shared().setBadgeNumber(2);
        UserNotificationCenter::setAuthorizationGranted(k.granted);
        auto got = call("n.setBadge", k.data);
        settle();
        EXPECT_EQ(Application::shared().badgeNumber(), k.badge);
        EXPECT_TRUE(got->empty()) << "setBadge never answers";
    }
}

TEST_F(PushPluginTest, BeforeSystemVersionTenNotificationCallsNeverAnswer) {
    // Below version 10 none of the three notification methods acts. TearDown restores "11.0".
    platform::Device::setSystemVersion("9.3");
    Application::shared().setBadgeNumber(2);
    auto auth = call("n.requestAuth");
    auto badge = call("n.getBadge");
    call("n.setBadge", {{"badge", 5}});
    settle();
    // Advancing the clock shows the calls are not merely late: they never answer, and the badge is
    // never changed.
    advance(10);
    EXPECT_TRUE(auth->empty());
    EXPECT_TRUE(badge->empty());
    EXPECT_EQ(Application::shared().badgeNumber(), 2);
}

// ---------------------------------------------------------------- dispatch

TEST_F(PushPluginTest, EveryMethodOfThePluginTableIsServedAndOthersAreNot) {
    startPush();
    platform::ui::Permission::setStatus(platform::ui::AccessKind::Location, platform::ui::AccessStatus::Authorized);
    // The methods the page may call, letter by letter: each plugin's own
    // table must serve every one of them.
    const std::map<std::string, std::vector<std::string>> methods = {
        {"a", {"getCurrentPosition", "stop"}},
        {"g",
         {"turnOffPush", "turnOnPush", "isPushTurnedOn", "getClientid", "bindAlias", "unBindAlias", "setTag",
          "setSilentTime"}},
        {"j",
         {"stopPush", "resumePush", "isPushStopped", "getRegistrationID", "setAlias", "deleteAlias", "getAlias",
          "setTags", "addTags", "deleteTags", "cleanTags", "getAllTags"}},
        {"n", {"requestAuth", "getBadge", "setBadge"}},
    };
    for (const auto& [letter, names] : methods)
        for (const auto& method : names) {
            std::string name = letter + "." + method;
            // Each listed method is run with empty data and no callback. A "function not
            // supported" toast naming the method would mean the plugin's table lacks it.
            bridge->execute(Json{{"handlerName", name}, {"data", Json::object()}}, nullptr);
            for (const auto& t : toasts()) EXPECT_EQ(t.find(name), std::string::npos) << t;
        }
    settle();
    // "j.setalias" differs from the served "j.setAlias" only by case, so the lookup must respect
    // case.
    for (std::string name : {"g.unknown", "j.setalias", "n.clearBadge", "a.watch"}) {
        auto got = call(name);
        // An unknown method gets a toast naming it and no answer at all.
        EXPECT_EQ(toasts().back(), name + " function not supported");
        EXPECT_TRUE(got->empty());
    }
    ASSERT_TRUE(bridge->plugin());
    // After the calls above, the bridge's plugin manager holds a plugin for each of the four
    // letters.
    for (std::string letter : {"a", "g", "j", "n"}) EXPECT_TRUE(bridge->plugin()->pluginFor(letter)) << letter;
}

}  // namespace
