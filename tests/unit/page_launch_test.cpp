// The root page's road from launch to the home page: the splash, the
// configuration fetch, the alerts that end the application, the one-time
// notice, the switches read at launch, and the push and scheme URLs that
// wait for the configuration.

#include "page_fixture.h"

#include "platform/core/bundle.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"

using namespace pagetest;
using platform::ui::Application;
using platform::ui::ApplicationState;
using platform::ui::ButtonAlert;

namespace {

// Adds nothing to the fixture; each test writes its own configuration, serves it through the local
// gateway and starts the root page itself.
class PageLaunchTest : public PageTest {};

TEST_F(PageLaunchTest, WithoutAnyConfigurationTheAlertEndsTheProcessWithStatusZero) {
    // The gateway answers 500 to every route and the package's corvo.config is deleted, so the
    // launch has neither a fetched nor a packaged configuration to fall back on.
    noConfigAnywhere();
    startRoot();
    // Checked before finishLaunch, because the splash is taken away as soon as the failure alert
    // appears.
    ASSERT_TRUE(splash()) << "the splash covers the window while the configuration loads";
    ASSERT_TRUE(finishLaunch());

    auto alert = presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "APP无法联网，请检查网络设置。");
    // The title is the main bundle's localized "message" string, so the expectation follows
    // whatever localization the package carries.
    EXPECT_EQ(alert->title(), platform::Bundle::main().localizedString("message"));
    EXPECT_FALSE(splash()) << "the splash goes at once, without the guide";
    EXPECT_FALSE(root->viewsInited());
    EXPECT_FALSE(root->webView());
    EXPECT_TRUE(exits.empty()) << "nothing ends before the alert is dismissed";

    // tapAction(0) runs the alert's only action; advance(1) gives the loop a turn so the exit
    // handler installed in SetUp records the status instead of ending the test process.
    ASSERT_TRUE(alert->tapAction(0));
    advance(1);
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(PageLaunchTest, AConfigurationThatIsNotOkShowsItsMessageAndEnds) {
    Json c = config();
    // With isOk false, the alert shows the configuration's own msg in place of the fixed network
    // text, and still ends with status zero.
    c["isOk"] = false;
    c["msg"] = "服务已停止";
    serveConfig(c);
    startRoot();
    ASSERT_TRUE(finishLaunch());

    auto alert = presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "服务已停止");
    EXPECT_FALSE(splash());
    EXPECT_FALSE(root->viewsInited());
    ASSERT_TRUE(alert->tapAction(0));
    advance(1);
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(PageLaunchTest, AnOkConfigurationShowsTheHomePageWithTheInstallHeader) {
    // launch waits until viewsInited, so the splash is still counting down when the page is
    // already loaded beneath it.
    launch(config());
    EXPECT_TRUE(splash()) << "the splash counts down over the page";
    EXPECT_EQ(root->url(), kHome);
    auto load = engineOf(root).lastLoad();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->request.url, kHome);
    // The home request carries the installation id in x-app and sends no Referer.
    EXPECT_EQ(load->request.header("x-app"), VQConfig::installId());
    EXPECT_FALSE(load->request.header("Referer"));
    EXPECT_TRUE(exits.empty());
    // Compared as raw pointers because the delegate getter yields the base NavigationDelegate
    // type.
    EXPECT_EQ(root->webView()->navigationDelegate().get(), static_cast<platform::web::NavigationDelegate*>(root.get()));
}

TEST_F(PageLaunchTest, TheNoticeIsShownOncePerInstallationWhateverItsText) {
    Json c = config();
    c["alert"] = "欢迎";
    launch(c);
    // The "alert" field becomes one notice titled by the localized "alert" string, and the
    // "__alert" user default records that it was shown.
    auto alerts = ButtonAlert::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    auto notice = std::dynamic_pointer_cast<platform::ui::AlertView>(alerts.front());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message(), "欢迎");
    EXPECT_EQ(notice->title(), platform::Bundle::main().localizedString("alert"));
    EXPECT_TRUE(platform::UserDefaults::standard().boolean("__alert"));
    notice->tapButton(0);
    advance(1);

    // The next launch, with another text, shows nothing.
    window.reset();
    // Dropping the window, navigation controller, root page and model stands in for a second
    // launch in the same installation; the user defaults survive, so "__alert" suppresses the
    // notice although the text differs.
    nav.reset();
    root.reset();
    Net::setVQ(nullptr);
    c["alert"] = "又一条";
    launch(c);
    EXPECT_TRUE(ButtonAlert::visibleAlerts().empty());
}

TEST_F(PageLaunchTest, LaunchSwitches) {
    struct Case {
        const char* name;
        // b is the switch mask written into the configuration; idleTimerOff and cachesFirst are
        // what bits 14 and 6 are expected to cause.
        std::uint64_t b;
        bool idleTimerOff;
        bool cachesFirst;
    } cases[] = {
        {"no switches", 0, false, false},
        {"bit 14 keeps the screen on", 1ull << 14, true, false},
        {"bit 6 clears the caches first", 1ull << 6, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The application object is shared by all cases, so a timer disabled by the bit 14 case
        // would otherwise carry into the next one.
        Application::shared().setIdleTimerDisabled(false);
        // The backend's removal log grows across cases; only entries from this index on belong to
        // the current case.
        const std::size_t removalsBefore = web.backend().removals().size();
        Json c = config();
        c["b"] = k.b;
        // Without a model set, each launch fetches the served configuration afresh.
        Net::setVQ(nullptr);
        launch(c);
        drain();
        auto& engine = engineOf(root);
        EXPECT_EQ(Application::shared().isIdleTimerDisabled(), k.idleTimerOff);
        // Clearing the caches must not cause a second load of the home page.
        ASSERT_EQ(engine.loads().size(), 1u);
        EXPECT_EQ(engine.lastLoad()->request.url, kHome);
        // How many loads the page had asked for when the web caches went.
        std::vector<std::size_t> loadsAtRemoval;
        // loadsBefore is how many loads the page had asked for at each removal; for bit 6 the
        // expected {0} means the caches went before the first load.
        for (auto i = removalsBefore; i < web.backend().removals().size(); ++i)
            loadsAtRemoval.push_back(web.backend().removals()[i].loadsBefore);
        if (k.cachesFirst)
            EXPECT_EQ(loadsAtRemoval, std::vector<std::size_t>{0}) << "the caches go before the home page loads";
        else
            EXPECT_TRUE(loadsAtRemoval.empty());
        window.reset();
        nav.reset();
        root.reset();
    }
}

TEST_F(PageLaunchTest, TheSplashShowsWithoutAConfigurationOrWithOneOlderThanSixHours) {
    struct Case {
        const char* name;
        bool loaded;
        // age is subtracted from the wall time stored in __t; 21600 is 6 × 3600 seconds.
        std::int64_t age;
        bool splash;
    } cases[] = {
        {"none loaded", false, 0, true},
        {"loaded just now", true, 0, false},
        {"exactly six hours old", true, 21600, false},
        {"one second older", true, 21601, true},
    };
    // The gateway serves an OK configuration for every case, so each launch ends on the home page
    // whatever model was preloaded.
    serveConfig(config());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Net::setVQ(nullptr);
        if (k.loaded) {
            // Loaded but not OK, so the root page fetches again.
            auto m = model(Json{{"isOk", false}, {"__t", static_cast<std::int64_t>(wallNow()) - k.age}});
        }
        startRoot();
        // The splash is decided while startRoot loads the view, before any fetch ends: it shows
        // with no model or one strictly older than 21600 seconds, so 21601 shows it and 21600 does
        // not.
        EXPECT_EQ(splash() != nullptr, k.splash);
        ASSERT_TRUE(finishLaunch());
        EXPECT_TRUE(root->viewsInited());
        window.reset();
        nav.reset();
        root.reset();
    }
}

TEST_F(PageLaunchTest, AnOkConfigurationAlreadyLoadedOnlyForgetsALongBackgroundTime) {
    struct Case {
        std::int64_t seconds;
        std::int64_t after;
    } cases[] = {{61, 0}, {60, 60}, {0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.seconds);
        // An OK model already in Net lets the root page skip the fetch and the splash.
        model(config());
        startRoot([&](VQWebViewController& page) { page.backgroundTime(k.seconds); });
        EXPECT_EQ(root->bgTime(), k.after);
        EXPECT_FALSE(splash());
        drain();
        // Checked after drain, so a fetch started later on the loop would also be caught.
        EXPECT_TRUE(server.requestsFor("/gate/ios/").empty()) << "nothing is fetched";
        window.reset();
        nav.reset();
        root.reset();
    }
}

TEST_F(PageLaunchTest, APushArrivingWhileTheConfigurationLoadsOpensOnceItArrives) {
    serveConfig(config());
    startRoot();
    // In the background, a push with a URL shows no alert; its URL waits in urlPush and the badge
    // is cleared.
    Application::shared().setState(ApplicationState::Background);
    root->performPushNotify(Json{{"url", "http://push.test/a"}});
    EXPECT_EQ(root->urlPush(), "http://push.test/a");
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(Application::shared().badgeNumber(), 0);

    ASSERT_TRUE(finishLaunch());
    // The waiting push opens one loop turn after the views exist, and the slot is emptied.
    advance(1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(topPage()->url(), "http://push.test/a");
    EXPECT_FALSE(root->urlPush());
    // The fixture's TearDown does not reset the application state, so the test puts it back
    // itself.
    Application::shared().setState(ApplicationState::Active);
}

TEST_F(PageLaunchTest, AnActivePushAsksFirstAndOpenWaitsForTheConfiguration) {
    serveConfig(config());
    startRoot();
    Application::shared().setState(ApplicationState::Active);
    // While active, each push with an aps alert shows its own alert; both write the same urlPush
    // slot, so the second URL replaces the first.
    root->performPushNotify(Json{{"url", "http://push.test/a"}, {"aps", {{"alert", "新消息"}}}});
    root->performPushNotify(Json{{"url", "http://push.test/b"}, {"aps", {{"alert", "又一条"}}}});
    auto alerts = ButtonAlert::visibleAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    auto first = std::dynamic_pointer_cast<platform::ui::AlertView>(alerts[0]);
    auto second = std::dynamic_pointer_cast<platform::ui::AlertView>(alerts[1]);
    EXPECT_EQ(first->message(), "新消息");
    EXPECT_EQ(first->title(), platform::Bundle::main().localizedString("message_recevied"));
    EXPECT_EQ(first->buttonTitleAtIndex(1), platform::Bundle::main().localizedString("open"));

    // "open" on the first alert: the latest URL waits for the configuration.
    first->tapButton(1);
    // "open" on the first alert leaves the latest URL, b, waiting, because the configuration has
    // not arrived yet.
    EXPECT_EQ(root->urlPush(), "http://push.test/b");
    ASSERT_TRUE(finishLaunch());
    advance(1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(topPage()->url(), "http://push.test/b");

    // The other alert has nothing left to open.
    second->tapButton(1);
    // The slot was consumed by the launch, so "open" on the second alert pushes nothing more.
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(PageLaunchTest, DecliningAPushForgetsIt) {
    launch(config());
    root->performPushNotify(Json{{"url", "http://push.test/a"}});
    auto alerts = ButtonAlert::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    // Button 0 declines: the slot empties and no page is pushed.
    alerts.back()->tapButton(0);
    EXPECT_FALSE(root->urlPush());
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(PageLaunchTest, APushWithoutAUrlOnlyResetsTheBadge) {
    launch(config());
    Application::shared().setBadgeNumber(5);
    // No url key, an empty url and a non-string url each only reset the badge from 5 to 0, with no
    // alert and nothing kept.
    for (const Json& payload : {Json::object(), Json{{"url", ""}}, Json{{"url", 7}}}) {
        root->performPushNotify(payload);
        EXPECT_EQ(Application::shared().badgeNumber(), 0);
        EXPECT_FALSE(root->urlPush());
    }
    EXPECT_TRUE(ButtonAlert::visibleAlerts().empty());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(PageLaunchTest, SchemeUrlsWaitForTheViewsAndOpenOnlyTheirOwnForm) {
    serveConfig(config());
    // An absolute file URL inside the copied package's www folder; it is url-encoded so it
    // survives as the query value.
    const std::string packagePage = "file://" + bundle + "/www/about.html";
    struct Case {
        std::string url;
        // opens is the URL the pushed page must show, or nullopt when the scheme URL opens
        // nothing: a wrong host, another scheme, an empty or missing url, or a file outside the
        // package.
        std::optional<std::string> opens;
    } cases[] = {
        {"vqapp://app?url=http%3A%2F%2Fx.test%2Fp%3Fa%3D1", "http://x.test/p?a=1"},
        // A link from outside opens the package's own pages, and no other file.
        {"vqapp://app?url=" + VQTools::urlEncode(packagePage), packagePage},
        {"vqapp://app?url=file%3A%2F%2F%2Fetc%2Fos-release", std::nullopt},
        {"vqapp2://app?url=http://x.test/q", "http://x.test/q"},
        {"vqapp://other?url=http://x.test/p", std::nullopt},
        {"myapp://app?url=http://x.test/p", std::nullopt},
        {"vqapp://app?url=", std::nullopt},
        {"vqapp://app?x=1", std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url);
        Net::setVQ(nullptr);
        startRoot();
        root->performVqAppData(k.url);
        // Before the views exist the whole raw scheme URL is kept, not only its url value.
        EXPECT_EQ(root->urlVqApp(), k.url) << "kept until the views exist";
        ASSERT_TRUE(finishLaunch());
        advance(1);
        EXPECT_FALSE(root->urlVqApp());
        // Each case starts with only the root on the stack, so two means exactly one page was
        // opened.
        ASSERT_EQ(nav->viewControllers().size(), k.opens ? 2u : 1u);
        if (k.opens) {
            EXPECT_EQ(topPage()->url(), *k.opens);
        }
        window.reset();
        nav.reset();
        root.reset();
    }
}

TEST_F(PageLaunchTest, SchemeUrlsThatComeBeforeTheViewsEachOpenInTheirOrder) {
    serveConfig(config());
    startRoot();
    for (const char* url : {"vqapp://app?url=http://x.test/1", "other://not-a-page", "vqapp://app?url=http://x.test/2",
                            "vqapp://app?url=http://x.test/3"})
        root->performVqAppData(std::string(url));
    EXPECT_EQ(root->urlVqApp(), "vqapp://app?url=http://x.test/1") << "the first waits in the slot";
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    ASSERT_TRUE(finishLaunch());
    advance(1);
    EXPECT_FALSE(root->urlVqApp());
    std::vector<std::string> opened;
    // Index 0 is the root; value_or("") turns a page without a URL into an empty string for the
    // comparison.
    for (std::size_t i = 1; i < nav->viewControllers().size(); ++i)
        opened.push_back(std::dynamic_pointer_cast<VQWebViewController>(nav->viewControllers()[i])->url().value_or(""));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://x.test/1", "http://x.test/2", "http://x.test/3"}));
}

TEST_F(PageLaunchTest, ASchemeUrlAfterTheLaunchOpensAtOnce) {
    launch(config());
    root->performVqAppData(std::string("vqapp://app?url=http://x.test/now"));
    // Once the views exist nothing waits in the slot; the page is pushed on the next loop turn.
    EXPECT_FALSE(root->urlVqApp());
    advance(1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(topPage()->url(), "http://x.test/now");
}

TEST_F(PageLaunchTest, TheReloadNotificationLoadsTheHomePageAgain) {
    launch(config());
    auto& engine = engineOf(root);
    std::size_t before = engine.loads().size();
    // The post adds exactly one load, and it is again kHome.
    platform::NotificationCenter::defaultCenter().post(VQWebViewController::kNotifyReloadRoot);
    ASSERT_EQ(engine.loads().size(), before + 1);
    EXPECT_EQ(engine.lastLoad()->request.url, kHome);
}

TEST_F(PageLaunchTest, TheBackButtonOfPagesAboveReadsBack) {
    launch(config());
    // The root's back item titles the back button of every page pushed above it, read from the
    // localized "back" string.
    auto back = root->navigationItem()->backBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, platform::Bundle::main().localizedString("back"));
}

}  // namespace
