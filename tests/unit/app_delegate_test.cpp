// The application delegate: the launch with the main interface, the two
// push services' starts, device tokens, the roads a remote notification
// takes to the root page, URLs the application is opened with, the time
// spent in the background, and VQNotification's permission and badge.

#include "app/app_delegate.h"
#include "app/main_interface.h"
#include "page_fixture.h"

#include "platform/core/plist.h"
#include "platform/ui/application_delegate.h"
#include "platform/ui/user_notifications.h"
#include "services/app_hooks.h"
#include "services/vq_notification.h"

#include <atomic>
#include <thread>

using namespace pagetest;
using platform::ui::Application;
using platform::ui::ApplicationEvents;
using platform::ui::ApplicationState;
using platform::ui::ButtonAlert;
using platform::ui::RemoteNotifications;
using platform::ui::UserNotificationCenter;

namespace {

// Each field holds one key that usePushKeys writes into the QXApp settings; a nullopt field erases
// that key, while an empty string is written as it is. Aggregates are filled by position, so
// {std::nullopt} drops only the JPush key and {"k", std::nullopt} keeps JPush but drops the GeTui
// id. The defaults give every key, so both services can start.
struct PushKeys {
    std::optional<std::string> jpush = "jp-key";
    std::optional<std::string> gtAppId = "gt-id";
    std::optional<std::string> gtAppKey = "gt-key";
    std::optional<std::string> gtAppSecret = "gt-secret";
    // Written as jpush_pro; with the default, the launch test expects JPush's apsForProduction to
    // be true.
    bool production = true;
};

class AppTest : public PageTest {
protected:
    // Services are reset before each test as well as after, so setups, starts and delegates
    // recorded by another test cannot show up in this one's counts.
    void SetUp() override {
        PageTest::SetUp();
        resetServices();
    }
    // The system version goes back to "11.0" because some tests lower it, and later tests depend
    // on the newer notification centre.
    void TearDown() override {
        delegate.reset();
        resetServices();
        platform::Device::setSystemVersion("11.0");
        PageTest::TearDown();
    }
    // AppHooks is emptied because tests install hooks whose lambdas capture locals by reference; a
    // hook left in place would point into a finished test's stack.
    static void resetServices() {
        ApplicationEvents::resetForTesting();
        RemoteNotifications::resetForTesting();
        UserNotificationCenter::resetForTesting();
        VQNotification::sharedNotification()->resetForTesting();
        JPUSHService::resetForTesting();
        GeTuiSdk::resetForTesting();
        AppHooks::shared() = {};
    }

    // The package's build settings carry these push keys.
    void usePushKeys(const PushKeys& keys) {
        // ASSERT_TRUE in a void helper returns only from the helper, so the calling test keeps
        // running after a failure here.
        auto info = platform::readPlistFile(bundle + "/Info.plist");
        ASSERT_TRUE(info);
        Json& app = (*info)["QXApp"];
        // Only a missing value erases the key; "" is still stored, so the cases table can test an
        // empty key apart from an absent one.
        auto put = [&](const char* name, const std::optional<std::string>& value) {
            if (value)
                app[name] = *value;
            else
                app.erase(name);
        };
        put("jpush", keys.jpush);
        put("gtAppId", keys.gtAppId);
        put("gtAppKey", keys.gtAppKey);
        put("gtAppSecret", keys.gtAppSecret);
        app["jpush_pro"] = keys.production;
        ASSERT_TRUE(platform::writePlistFile(bundle + "/Info.plist", *info, platform::PlistFormat::Xml));
        // The rewritten plist takes effect only once the bundle is used again, so this must run
        // before the delegate is created.
        env.useBundle(bundle);
    }

    // Starts the application as the platform does: the main interface, then the launch.
    void startApp(const Json& launchOptions = Json::object()) {
        // The delegate is registered with ApplicationEvents before the interface loads and before
        // the launch, so the launch event reaches it. nav is null if the window's root is not a
        // VQNavigationController, which the launch test asserts.
        delegate = std::make_shared<AppDelegate>();
        ApplicationEvents::setDelegate(delegate);
        window = MainInterface::load(*delegate);
        nav = std::dynamic_pointer_cast<VQNavigationController>(window->rootViewController());
        ApplicationEvents::launch(launchOptions);
        // The root page is read after the launch, because the launch is the step that sets it up.
        root = delegate->root();
    }
    // The application with its configuration loaded and the home page shown.
    void runApp(const PushKeys& keys = {}) {
        usePushKeys(keys);
        serveConfig(config());
        startApp();
        ASSERT_TRUE(finishLaunch());
        ASSERT_TRUE(root->viewsInited());
        env.loop().runUntilIdle();
        advance(10);
    }
    // The root page alone counts as 1, so each opened page adds one.
    std::size_t pages() const { return nav->viewControllers().size(); }
    // The default payload has a url and an alert but no service mark; update overwrites any name
    // given in keys, and a keys value that is not an object is ignored.
    static Json payload(const Json& keys = Json::object()) {
        Json p = {{"url", "http://push.test/p"}, {"aps", {{"alert", "hello"}}}};
        if (keys.is_object()) p.update(keys);
        return p;
    }
    // Tests that expect a page to open at once go to the background first, because an active
    // application shows a question before opening.
    void backgroundApp() { Application::shared().setState(ApplicationState::Background); }

    std::shared_ptr<AppDelegate> delegate;
};

// Launch options reach both the delegate and JPush's setup unchanged, and the two services start
// in order: JPush, then GeTui.
TEST_F(AppTest, TheLaunchKeepsTheRootPageAndStartsBothPushServices) {
    usePushKeys({});
    serveConfig(config());
    Json options = {{"k", "v"}};
    startApp(options);
    EXPECT_EQ(AppDelegate::shared(), delegate);
    EXPECT_EQ(delegate->window(), window);
    EXPECT_TRUE(window->isKeyWindow());
    ASSERT_TRUE(nav);
    EXPECT_FALSE(nav->navigationBar()->isTranslucent());
    ASSERT_TRUE(root);
    EXPECT_EQ(nav->viewControllers().front(), root);
    EXPECT_TRUE(root->isRoot());
    EXPECT_EQ(delegate->launchOptions(), options);
    EXPECT_TRUE(splash()) << "the root page covers the window while its configuration loads";

    EXPECT_TRUE(delegate->jpushEnabed());
    ASSERT_EQ(JPUSHService::setups().size(), 1u);
    const auto& setup = JPUSHService::setups()[0];
    EXPECT_EQ(setup.appKey, "jp-key");
    EXPECT_EQ(setup.channel, "QV");
    EXPECT_TRUE(setup.apsForProduction);
    EXPECT_FALSE(setup.advertisingIdentifier);
    EXPECT_EQ(setup.launchOptions, options);
    // One registration with these exact types; a second call to the JPush registration would add a
    // second entry.
    EXPECT_EQ(JPUSHService::registrations(), std::vector<int>{7});

    EXPECT_TRUE(delegate->gtEnabed());
    ASSERT_EQ(GeTuiSdk::starts().size(), 1u);
    EXPECT_EQ(GeTuiSdk::starts()[0].appId, "gt-id");
    EXPECT_EQ(GeTuiSdk::starts()[0].appKey, "gt-key");
    EXPECT_EQ(GeTuiSdk::starts()[0].appSecret, "gt-secret");
    EXPECT_EQ(UserNotificationCenter::current()->delegate(), delegate) << "GeTui starts after JPush";
    EXPECT_TRUE(RemoteNotifications::isRegisteredForRemoteNotifications());
    // Authorisation and GeTui's start finish only on the loop, so the centre's options and the SDK
    // status are checked after draining it.
    env.loop().runUntilIdle();
    EXPECT_EQ(UserNotificationCenter::current()->authorizedOptions(), 15);
    EXPECT_EQ(GeTuiSdk::status(), SdkStatus::SdkStatusStarted);
}

// Each case resets the services and builds a fresh delegate without launching it, then calls both
// registration methods directly. Each method's result must equal the matching enabled flag, and a
// service that is switched off records no setup or start. An empty key switches a service off just
// as an absent one does.
TEST_F(AppTest, MissingCredentialsSwitchAServiceOffSilently) {
    struct Case {
        const char* name;
        PushKeys keys;
        bool jpush, getui;
    } cases[] = {
        {"all", {}, true, true},
        {"no JPush key", {std::nullopt}, false, true},
        {"empty JPush key", {""}, false, true},
        {"no GeTui id", {"k", std::nullopt}, true, false},
        {"empty GeTui key", {"k", "i", ""}, true, false},
        {"no GeTui secret", {"k", "i", "k", std::nullopt}, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        resetServices();
        usePushKeys(k.keys);
        auto d = std::make_shared<AppDelegate>();
        EXPECT_EQ(d->registerForJpushRemoteNotification(), k.jpush);
        EXPECT_EQ(d->registerForGetuiRemoteNotification(), k.getui);
        EXPECT_EQ(d->jpushEnabed(), k.jpush);
        EXPECT_EQ(d->gtEnabed(), k.getui);
        EXPECT_EQ(JPUSHService::setups().size(), k.jpush ? 1u : 0u);
        EXPECT_EQ(GeTuiSdk::starts().size(), k.getui ? 1u : 0u);
    }
}

// A second JPush registration is not folded into the first: it adds another setup with the same
// key and another registration.
TEST_F(AppTest, ResumingJPushRepeatsTheRegistrationAndTheStart) {
    runApp();
    EXPECT_TRUE(delegate->registerForJpushRemoteNotification());
    ASSERT_EQ(JPUSHService::setups().size(), 2u);
    EXPECT_EQ(JPUSHService::setups()[1].appKey, "jp-key");
    EXPECT_EQ(JPUSHService::registrations().size(), 2u);
}

// JPush gets the raw 32 bytes; GeTui gets them as lowercase hex, two digits per byte with no
// separators, which the loop rebuilds using %02x.
TEST_F(AppTest, TheDeviceTokenReachesJPushAsBytesAndGeTuiAsBareDigits) {
    runApp();
    auto token = RemoteNotifications::deviceToken();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(JPUSHService::deviceToken(), token);
    std::string hex;
    char two[3];
    for (auto b : token) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    EXPECT_EQ(GeTuiSdk::deviceToken(), hex);
    EXPECT_TRUE(JPUSHService::registrationID());

    platform::Bytes bytes{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82, 0x93};
    // The description groups four bytes, separated by spaces inside angle brackets;
    // getuiDeviceToken drops the brackets and spaces, so "<0a1b2c3d 4e5f6071 8293>" becomes
    // "0a1b2c3d4e5f60718293".
    EXPECT_EQ(RemoteNotifications::dataDescription(bytes), "<0a1b2c3d 4e5f6071 8293>");
    EXPECT_EQ(AppDelegate::getuiDeviceToken(bytes), "0a1b2c3d4e5f60718293");
}

TEST_F(AppTest, ATokenGoesOnlyToTheServicesThatRun) {
    // {std::nullopt} erases only the JPush key, so GeTui still starts and is the only service that
    // gets the token.
    runApp({std::nullopt});
    EXPECT_FALSE(JPUSHService::deviceToken());
    EXPECT_TRUE(GeTuiSdk::deviceToken());
}

// The mark picks the service: "_j_uid" goes to JPush and "_gmid_" to GeTui. A payload with both
// marks is handled once by each and opens two pages. A payload with no mark, or with the mark of a
// service that is switched off, is handled by nobody and opens nothing.
TEST_F(AppTest, PushPayloadsGoToTheServiceThatSentThemAndToTheRootPage) {
    struct Case {
        const char* name;
        PushKeys keys;
        Json marks;
        std::size_t jpushHandled, getuiHandled, opened;
    } cases[] = {
        {"JPush payload", {}, {{"_j_uid", 1}}, 1, 0, 1},
        {"GeTui payload", {}, {{"_gmid_", "m"}}, 0, 1, 1},
        {"both marks, both services", {}, {{"_j_uid", 1}, {"_gmid_", "m"}}, 1, 1, 2},
        {"no mark", {}, Json::object(), 0, 0, 0},
        {"JPush payload, JPush off", {std::nullopt}, {{"_j_uid", 1}}, 0, 0, 0},
        {"GeTui payload, GeTui off", {"k", std::nullopt}, {{"_gmid_", "m"}}, 0, 0, 0},
    };
    // Each case launches a fresh application and then sets the state back to Active, so the next
    // launch does not start in the background.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        resetServices();
        Net::setVQ(nullptr);
        runApp(k.keys);
        backgroundApp();
        delegate->handlePush(payload(k.marks));
        advance(1);
        EXPECT_EQ(JPUSHService::handledNotifications().size(), k.jpushHandled);
        EXPECT_EQ(GeTuiSdk::handledNotifications().size(), k.getuiHandled);
        EXPECT_EQ(pages(), 1 + k.opened);
        if (k.opened) {
            EXPECT_EQ(topPage()->url(), "http://push.test/p");
        }
        Application::shared().setState(ApplicationState::Active);
    }
    // The last case left JPush's count at zero, so any handling of the missing payload would show
    // here.
    delegate->handlePush(std::nullopt);
    EXPECT_EQ(JPUSHService::handledNotifications().size(), 0u) << "no payload, no one";
}

// The first entry has a completion handler and must call it exactly once with NewData. The second
// entry has none, yet both payloads open a page: 1 + 2 = 3.
TEST_F(AppTest, TheRemoteNotificationEntriesDispatchAndCompleteWithNewData) {
    runApp();
    backgroundApp();
    std::vector<platform::ui::BackgroundFetchResult> results;
    delegate->didReceiveRemoteNotification(Application::shared(), payload({{"_j_uid", 1}}),
                                           [&](platform::ui::BackgroundFetchResult r) { results.push_back(r); });
    delegate->didReceiveRemoteNotification(Application::shared(), payload({{"_gmid_", "m"}}));
    advance(1);
    EXPECT_EQ(results, std::vector{platform::ui::BackgroundFetchResult::NewData});
    EXPECT_EQ(pages(), 3u);
}

// The payload has no service mark, yet it still reaches the root page, and neither SDK handles it.
// The presentation options are passed to the callback at once, while the page opens only after
// button 1 of the alert is tapped.
TEST_F(AppTest, InTheForegroundTheCentreHandsAnyPayloadToTheRootPageOnce) {
    runApp();
    int presentation = -1;
    delegate->userNotificationCenter(*UserNotificationCenter::current(),
                                     platform::ui::Notification{"n", Json{{"url", "http://push.test/f"}}},
                                     [&](int options) { presentation = options; });
    EXPECT_EQ(presentation, 6);
    auto alerts = ButtonAlert::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "the active application asks first";
    EXPECT_EQ(root->urlPush(), "http://push.test/f");
    EXPECT_TRUE(JPUSHService::handledNotifications().empty());
    EXPECT_TRUE(GeTuiSdk::handledNotifications().empty());
    alerts[0]->tapButton(1);
    advance(1);
    EXPECT_EQ(pages(), 2u);
}

// Opening a notification from the background also makes the application active again.
TEST_F(AppTest, ANotificationOpenedFromTheBackgroundOpensItsPage) {
    runApp();
    ASSERT_TRUE(RemoteNotifications::deliver(payload({{"_gmid_", "m"}}), RemoteNotifications::Delivery::Background));
    advance(1);
    EXPECT_TRUE(ButtonAlert::visibleAlerts().empty()) << "not active: no question";
    EXPECT_EQ(pages(), 2u);
    EXPECT_EQ(topPage()->url(), "http://push.test/p");
    EXPECT_EQ(GeTuiSdk::handledNotifications().size(), 1u);
    EXPECT_EQ(Application::shared().state(), ApplicationState::Active);
}

// Once VQNotification's first request has run, VQNotification becomes the centre's delegate.
// Foreground and background deliveries then reach neither the alert, nor the page stack, nor the
// root's urlPush.
TEST_F(AppTest, AfterVQNotificationsFirstRequestTheCentreNoLongerReachesTheDelegate) {
    runApp();
    VQNotification::sharedNotification()->requestAuthorization({});
    EXPECT_EQ(UserNotificationCenter::current()->delegate(), VQNotification::sharedNotification());
    ASSERT_TRUE(RemoteNotifications::deliver(payload({{"_gmid_", "m"}}), RemoteNotifications::Delivery::Foreground));
    ASSERT_TRUE(RemoteNotifications::deliver(payload({{"_gmid_", "m"}}), RemoteNotifications::Delivery::Background));
    advance(1);
    EXPECT_TRUE(ButtonAlert::visibleAlerts().empty());
    EXPECT_EQ(pages(), 1u);
    EXPECT_FALSE(root->urlPush());
    env.loop().runUntilIdle();
}

// With GeTui switched off, JPush stays the centre's delegate, and the application delegate's JPush
// callbacks see everything. In this route, an opened payload is handled by JPush and opens a page
// even without the "_j_uid" mark.
TEST_F(AppTest, WithJPushAloneItsCallbacksActOnPushTriggersOnly) {
    runApp({"jp-key", std::nullopt});
    EXPECT_NE(UserNotificationCenter::current()->delegate(), delegate) << "JPush holds the centre";

    // Foreground: JPush handles it and it shows as an alert; the page hears nothing.
    ASSERT_TRUE(RemoteNotifications::deliver(payload({{"_j_uid", 1}}), RemoteNotifications::Delivery::Foreground));
    EXPECT_EQ(JPUSHService::handledNotifications().size(), 1u);
    EXPECT_TRUE(ButtonAlert::visibleAlerts().empty());
    int presentation = -1;
    // A TimeInterval trigger marks a local notification: it still gets presentation options, but
    // JPush's handled count does not change.
    delegate->jpushNotificationCenter(
        *UserNotificationCenter::current(),
        platform::ui::Notification{"n", payload({}), platform::ui::NotificationTrigger::TimeInterval},
        [&](int options) { presentation = options; });
    EXPECT_EQ(presentation, 4);
    EXPECT_EQ(JPUSHService::handledNotifications().size(), 1u) << "a local notification is not JPush's";

    // Opened: JPush handles it and the root page opens it.
    ASSERT_TRUE(RemoteNotifications::deliver(payload({}), RemoteNotifications::Delivery::Background));
    advance(1);
    EXPECT_EQ(JPUSHService::handledNotifications().size(), 2u);
    EXPECT_EQ(pages(), 2u);

    // A Calendar-triggered response is also local: it is completed but opens no page, so the stack
    // stays at 2.
    bool completed = false;
    platform::ui::NotificationResponse local;
    local.notification = {"n", payload({}), platform::ui::NotificationTrigger::Calendar};
    delegate->jpushNotificationCenter(*UserNotificationCenter::current(), local, [&] { completed = true; });
    advance(1);
    EXPECT_TRUE(completed);
    EXPECT_EQ(pages(), 2u);
}

// On a system older than 10 there is no centre: registration falls back to the older settings, and
// a foreground payload goes through the application delegate, which asks with an alert while
// active. VQNotification's request, badge read and badge write then never call back and leave the
// badge at 4.
TEST_F(AppTest, BeforeVersion10TheOldEntriesCarryNotificationsAndNoCentreAnswers) {
    platform::Device::setSystemVersion("9.3");
    runApp();
    EXPECT_FALSE(UserNotificationCenter::current());
    EXPECT_EQ(RemoteNotifications::currentUserNotificationSettings(), 7);
    EXPECT_EQ(JPUSHService::registrations(), std::vector<int>{7});
    ASSERT_TRUE(RemoteNotifications::deliver(payload({{"_j_uid", 1}}), RemoteNotifications::Delivery::Foreground));
    EXPECT_EQ(ButtonAlert::visibleAlerts().size(), 1u) << "through the application delegate, while active";

    bool answered = false;
    VQNotification::sharedNotification()->requestAuthorization([&](bool) { answered = true; });
    VQNotification::sharedNotification()->getBadge([&](int) { answered = true; });
    Application::shared().setBadgeNumber(4);
    VQNotification::sharedNotification()->setBadge(9);
    env.loop().runUntilIdle();
    EXPECT_FALSE(answered);
    EXPECT_EQ(Application::shared().badgeNumber(), 4);
}

TEST_F(AppTest, AnUnregisteredApplicationGetsNoRemoteNotifications) {
    // Both keys are erased, so neither service registers, and delivery fails for a marked payload
    // and for a non-object alike.
    runApp({std::nullopt, std::nullopt});
    EXPECT_FALSE(RemoteNotifications::isRegisteredForRemoteNotifications());
    EXPECT_FALSE(RemoteNotifications::deliver(payload({{"_j_uid", 1}}), RemoteNotifications::Delivery::Background));
    EXPECT_FALSE(RemoteNotifications::deliver(Json::array(), RemoteNotifications::Delivery::Background));
    advance(1);
    EXPECT_EQ(pages(), 1u);
}

// Each entry passes the URL to its shopping hook (if it has one) and then to the share hook;
// handleOpenURL uses the share hook only. Here all three forms return false, as the share hook
// does, even when the source hook returns true. Every form still opens the page named by the url
// query parameter.
TEST_F(AppTest, OpenedUrlsGoToTheRootPageThenTheShoppingHookAndTheShareServiceAnswers) {
    runApp();
    std::vector<std::string> calls;
    auto& services = AppHooks::shared();
    services.shoppingOpenUrl = [&](Application&, const std::string& url, const Json& options) {
        calls.push_back("shop " + url + " " + options.dump());
        return false;
    };
    services.shoppingOpenUrlWithSource = [&](Application&, const std::string& url,
                                             const std::optional<std::string>& source, const Json&) {
        calls.push_back("shop-source " + url + " " + source.value_or("-"));
        return true;
    };
    services.handleOpenUrl = [&](const std::string& url) {
        calls.push_back("share " + url);
        return false;
    };
    auto& app = Application::shared();
    const std::string url = "vqapp://app?url=http://x.test/a";

    EXPECT_FALSE(delegate->openURL(app, url, Json{{"o", 1}}));
    EXPECT_FALSE(delegate->openURL(app, url, std::string("com.other"), Json()));
    EXPECT_FALSE(delegate->handleOpenURL(app, url));
    EXPECT_EQ(calls, (std::vector<std::string>{"shop " + url + " {\"o\":1}", "share " + url,
                                               "shop-source " + url + " com.other", "share " + url, "share " + url}));
    advance(1);
    // The root page plus one page per call: 1 + 3 = 4.
    EXPECT_EQ(pages(), 4u) << "each form opened the page";
    EXPECT_EQ(topPage()->url(), "http://x.test/a");

    AppHooks::shared() = {};
    EXPECT_TRUE(delegate->handleOpenURL(app, "other://x")) << "the share service always answers yes";
}

// At the default version 11.0, the platform calls the options form; after lowering the version to
// 8.4, it calls the source form.
TEST_F(AppTest, ThePlatformUsesTheNewestUrlFormOfItsSystemVersion) {
    runApp();
    std::vector<std::string> calls;
    AppHooks::shared().shoppingOpenUrl = [&](Application&, const std::string&, const Json&) {
        calls.push_back("options");
        return true;
    };
    AppHooks::shared().shoppingOpenUrlWithSource = [&](Application&, const std::string&,
                                                       const std::optional<std::string>&, const Json&) {
        calls.push_back("source");
        return true;
    };
    EXPECT_TRUE(ApplicationEvents::openURL("vqapp://app?url=http://x.test/b"));
    platform::Device::setSystemVersion("8.4");
    EXPECT_TRUE(ApplicationEvents::openURL("vqapp://app?url=http://x.test/c"));
    EXPECT_EQ(calls, (std::vector<std::string>{"options", "source"}));
}

TEST_F(AppTest, ASchemeUrlOfTheLaunchOpensOnceTheConfigurationIsLoaded) {
    usePushKeys({});
    serveConfig(config());
    startApp(Json{{platform::ui::kLaunchOptionsURLKey, "vqapp://app?url=http%3A%2F%2Fx.test%2Fstart"}});
    EXPECT_EQ(root->urlVqApp(), "vqapp://app?url=http%3A%2F%2Fx.test%2Fstart") << "waiting for the views";
    EXPECT_EQ(pages(), 1u);
    ASSERT_TRUE(finishLaunch());
    advance(1);
    ASSERT_EQ(pages(), 2u);
    EXPECT_EQ(topPage()->url(), "http://x.test/start");
}

TEST_F(AppTest, TheRootPageLearnsTheWholeSecondsSpentInTheBackground) {
    runApp();
    // The virtual wall clock starts on a whole second.
    double start = env.loop().wallTime();
    advance(0.9);
    backgroundApp();
    // The application goes to the background at start + 0.9, and begin keeps only the whole
    // second, start.
    EXPECT_EQ(delegate->begin(), static_cast<std::int64_t>(start));
    advance(90.7);
    Application::shared().setState(ApplicationState::Active);
    // The application comes back at start + 91.6; counted in whole seconds from start, that gives
    // 91.
    EXPECT_EQ(root->bgTime(), 91);

    // Through the inactive state, as the platform reports it: in at
    // start + 94.6 (kept as start + 94), back at start + 100.1.
    advance(3);
    Application::shared().setState(ApplicationState::Inactive);
    EXPECT_EQ(delegate->begin(), static_cast<std::int64_t>(start)) << "inactive is not the background";
    Application::shared().setState(ApplicationState::Background);
    EXPECT_EQ(delegate->begin(), static_cast<std::int64_t>(start) + 94);
    advance(5.5);
    Application::shared().setState(ApplicationState::Inactive);
    // Moving from start + 94 to start + 100 gives 6; had begin kept the fraction (94.6), the 5.5
    // seconds would have rounded down to 5.
    EXPECT_EQ(root->bgTime(), 6);
    Application::shared().setState(ApplicationState::Active);
}

// Each alias answer reaches the aliasResult hook with its sequence number. A success carries no
// error, while unbinding the empty alias carries a non-empty error text.
TEST_F(AppTest, GeTuiAliasResultsReachThePushPluginWithTheErrorText) {
    runApp();
    std::vector<std::pair<std::string, std::optional<std::string>>> reports;
    AppHooks::shared().aliasResult = [&](const std::string& sn, const std::optional<std::string>& error) {
        reports.emplace_back(sn, error);
    };
    GeTuiSdk::bindAlias("alice", "0");
    GeTuiSdk::unbindAlias("", "1", false);
    env.loop().runUntilIdle();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::pair<std::string, std::optional<std::string>>{"0", std::nullopt}));
    EXPECT_EQ(reports[1].first, "1");
    ASSERT_TRUE(reports[1].second);
    EXPECT_FALSE(reports[1].second->empty());
}

// The main thread's id is recorded so the tests can show that callbacks run on another thread.
class VQNotificationTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        mainThread = std::this_thread::get_id();
    }
    std::thread::id mainThread;
};

// The cases: granted with 5 reports 5; granted with -3 is clamped to 0; not granted reports 0.
// Atomics are used because the callback runs off the main thread. onMain starts true and reported
// starts at -100, so a callback that never runs fails both checks.
TEST_F(VQNotificationTest, TheBadgeIsReadOnTheCentresThreadAndNeverNegative) {
    struct Case {
        bool granted;
        int badge;
        int reported;
    } cases[] = {{true, 5, 5}, {true, -3, 0}, {false, 5, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.badge);
        UserNotificationCenter::setAuthorizationGranted(k.granted);
        Application::shared().setBadgeNumber(k.badge);
        std::atomic<int> reported{-100};
        std::atomic<bool> onMain{true};
        VQNotification::sharedNotification()->getBadge([&](int badge) {
            onMain = std::this_thread::get_id() == mainThread;
            reported = badge;
        });
        env.loop().runUntilIdle();
        EXPECT_EQ(reported.load(), k.reported);
        EXPECT_FALSE(onMain.load());
    }
}

TEST_F(VQNotificationTest, AuthorisationAnswersWhetherItWasGranted) {
    for (bool granted : {true, false}) {
        UserNotificationCenter::setAuthorizationGranted(granted);
        // The answer starts at -1, so a request that never calls back fails for either setting.
        std::atomic<int> answer{-1};
        VQNotification::sharedNotification()->requestAuthorization([&](bool yes) { answer = yes; });
        env.loop().runUntilIdle();
        EXPECT_EQ(answer.load(), granted ? 1 : 0);
    }
}

// Without authorisation the badge stays at 2; with it, the badge becomes 7.
TEST_F(VQNotificationTest, SetBadgeChangesTheBadgeOnlyWithAuthorisation) {
    Application::shared().setBadgeNumber(2);
    UserNotificationCenter::setAuthorizationGranted(false);
    VQNotification::sharedNotification()->setBadge(7);
    env.loop().runUntilIdle();
    EXPECT_EQ(Application::shared().badgeNumber(), 2);

    UserNotificationCenter::setAuthorizationGranted(true);
    VQNotification::sharedNotification()->setBadge(7);
    env.loop().runUntilIdle();
    EXPECT_EQ(Application::shared().badgeNumber(), 7);
    EXPECT_EQ(RemoteNotifications::currentUserNotificationSettings(), 1) << "badge settings first";
}

// Eight threads make their first call at the same time, and each must get the same shared instance
// as a later call.
TEST_F(VQNotificationTest, OneInstanceEvenUnderConcurrentFirstCalls) {
    std::vector<std::shared_ptr<VQNotification>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = VQNotification::sharedNotification(); });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, VQNotification::sharedNotification());
}

}  // namespace
