// Loading and reloading a page: the "x-app" and "Referer" headers, script
// URLs, the reload rules, a popped page dropping its content, pages made
// before any configuration, the navigation bar and pull-to-refresh of pushed
// pages, and the rotation and status-bar answers.

#include "page_fixture.h"

#include "platform/core/plist.h"
#include "platform/device/device.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/web/content_processes.h"
#include "ui/ui_helper.h"

using namespace pagetest;
using platform::ui::Application;

namespace {

// Adds two helpers to the shared PageTest fixture. Tests that loop over cases call
// Net::setVQ(nullptr) and launch again each round, then reset window, nav and root at the end, so
// every case starts from its own launch rather than from the last case's pages.
class PageLoadingTest : public PageTest {
protected:
    // Pushes a page made with a URL and a referer over the launched root.
    std::shared_ptr<VQWebViewController> push(const std::string& url,
                                              const std::optional<std::string>& referer = std::nullopt) {
        auto page = VQWebViewController::initWithUrl(url, referer);
        nav->pushViewController(page, false);
        // One step of the fixture's clock lets the push run to the end, so the new page's engine
        // already holds its first load. layoutIfNeeded then settles the frames, which the
        // full-screen test reads straight after pushing.
        advance(1);
        window->layoutIfNeeded();
        return page;
    }
    void setStatusBarHiddenSetting(bool hidden) {
        // Rewrites UIStatusBarHidden in the test bundle's Info.plist, then points the environment
        // at the bundle again and resets VQConfig, so a page made afterwards answers from the new
        // value.
        auto info = platform::readPlistFile(bundle + "/Info.plist");
        ASSERT_TRUE(info);
        (*info)["UIStatusBarHidden"] = hidden;
        ASSERT_TRUE(platform::writePlistFile(bundle + "/Info.plist", *info, platform::PlistFormat::Xml));
        env.useBundle(bundle);
        VQConfig::resetForTesting();
    }
};

// Each case pushes one more page over the last, with nothing popped, and reads that page's own
// engine. A given referer is sent unchanged, while an empty string and an absent referer both send
// no Referer header. x-app always equals VQConfig::installId(), which is expected to be 36
// characters long.
TEST_F(PageLoadingTest, LoadsCarryTheInstallIdentifierAndTheReferer) {
    launch(config());
    struct Case {
        std::optional<std::string> referer;
        std::optional<std::string> sent;
    } cases[] = {
        {"http://from.test/a", "http://from.test/a"}, {std::string(), std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.referer.value_or("(absent)"));
        auto page = push("http://x.test/p", k.referer);
        auto load = engineOf(page).lastLoad();
        ASSERT_TRUE(load);
        EXPECT_EQ(load->request.url, "http://x.test/p");
        EXPECT_EQ(load->request.header("x-app"), VQConfig::installId());
        EXPECT_EQ(VQConfig::installId().size(), 36u);
        EXPECT_EQ(load->request.header("Referer"), k.sent);
    }
}

// Counts are taken relative to the root engine's loads after launch. A javascript: tab URL is
// evaluated and adds no load, an http one adds exactly one, and loadUrl with an empty or absent
// URL adds none.
TEST_F(PageLoadingTest, AScriptUrlRunsInThePageAndLoadsNothing) {
    launch(config());
    auto& engine = engineOf(root);
    std::size_t loads = engine.loads().size();
    root->tabItemTapped("javascript:document.title='x'");
    EXPECT_TRUE(engine.evaluated("javascript:document.title='x'"));
    EXPECT_EQ(engine.loads().size(), loads);
    root->tabItemTapped("http://x.test/tab");
    EXPECT_EQ(engine.loads().size(), loads + 1);
    EXPECT_EQ(engine.lastLoad()->request.url, "http://x.test/tab");
    root->loadUrl(std::string());
    root->loadUrl(std::nullopt);
    EXPECT_EQ(engine.loads().size(), loads + 1);
}

// Each case launches with its own b, picks the root or a page pushed on kHome, sets the engine's
// current URL and calls reloadWebView once. A current URL of five characters or fewer counts as
// none: 'a:bcd' has five, so the page loads its own URL afresh. Removal comes once here, on the
// root with bit 6 and the home URL. Another URL, or a pushed page on kHome, reloads without it.
TEST_F(PageLoadingTest, ReloadRules) {
    struct Case {
        const char* name;
        bool onRoot;
        std::uint64_t b;
        std::optional<std::string> current;
        bool reloads;  // else loads the page URL afresh
        bool clearsCaches;
    } cases[] = {
        {"no current URL", true, 0, std::nullopt, false, false},
        {"five characters or fewer", true, 0, "a:bcd", false, false},
        {"a current page", true, 0, "http://x.test/now", true, false},
        {"the home URL with bit 6 clears first", true, 1ull << 6, kHome, true, true},
        {"another URL with bit 6", true, 1ull << 6, "http://x.test/now", true, false},
        {"a pushed page on the home URL", false, 1ull << 6, kHome, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Json c = config();
        c["b"] = k.b;
        Net::setVQ(nullptr);
        launch(c);
        // Runs what the launch queued, so the counts taken next see only what reloadWebView
        // causes.
        drain();
        auto page = k.onRoot ? root : push(kHome);
        auto& engine = engineOf(page);
        if (k.current) engine.setURL(k.current);
        int removalsBefore = static_cast<int>(web.backend().removals().size());
        std::size_t loads = engine.loads().size();
        int reloads = engine.reloadCount();
        page->reloadWebView();
        if (k.clearsCaches) {
            EXPECT_EQ(engine.reloadCount(), reloads) << "the reload waits for the caches";
        }
        // Finishes the cache removal and the reload that waits behind it. Every count below is
        // compared only after this step.
        drain();
        EXPECT_EQ(static_cast<int>(web.backend().removals().size()) - removalsBefore, k.clearsCaches ? 1 : 0);
        if (k.reloads) {
            EXPECT_EQ(engine.reloadCount(), reloads + 1);
            EXPECT_EQ(engine.loads().size(), loads);
        } else {
            EXPECT_EQ(engine.reloadCount(), reloads);
            ASSERT_EQ(engine.loads().size(), loads + 1);
            // A fresh load goes to the page's own url(), not to the engine's current URL. It still
            // carries x-app.
            EXPECT_EQ(engine.lastLoad()->request.url, *page->url());
            EXPECT_EQ(engine.lastLoad()->request.header("x-app"), VQConfig::installId());
        }
        window.reset();
        nav.reset();
        root.reset();
    }
}

// Both loadUrl and reloadWebView get the same six writings, so both paths must sort them alike. An
// upper-case scheme and host and an explicit port 80 still mean home. A fragment, a query, an
// upper-case path letter or a percent-escaped letter each make another URL and remove nothing.
TEST_F(PageLoadingTest, LoadAndReloadKnowTheHomeUrlByOneRule) {
    // With bit 6, the home URL clears the caches first, in the writing the
    // engine gives it too; an escape the engine keeps is another URL.
    struct Case {
        const char* url;
        bool home;
    } cases[] = {
        {kHome, true},
        {"HTTP://Home.Test:80/index.html", true},
        {"http://home.test/%69ndex.html", false},
        {"http://home.test/index.html#top", false},
        {"http://home.test/index.html?x=1", false},
        {"http://home.test/Index.html", false},
    };
    Json c = config();
    c["b"] = 1ull << 6;
    launch(c);
    drain();
    auto& engine = engineOf(root);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url);
        std::size_t removals = web.backend().removals().size();
        std::size_t loads = engine.loads().size();
        root->loadUrl(std::string(k.url));
        EXPECT_EQ(engine.loads().size(), k.home ? loads : loads + 1) << "a home load waits for the caches";
        drain();
        EXPECT_EQ(web.backend().removals().size() - removals, k.home ? 1u : 0u) << "load";
        // After drain every URL has exactly one new load, home or not, and the request keeps the
        // URL as written.
        ASSERT_EQ(engine.loads().size(), loads + 1);
        EXPECT_EQ(engine.lastLoad()->request.url, k.url);

        removals = web.backend().removals().size();
        int reloads = engine.reloadCount();
        // The engine's current URL is set to the same writing, since reloadWebView judges that
        // URL. The reload count rises by one either way.
        engine.setURL(std::string(k.url));
        root->reloadWebView();
        drain();
        EXPECT_EQ(web.backend().removals().size() - removals, k.home ? 1u : 0u) << "reload";
        EXPECT_EQ(engine.reloadCount(), reloads + 1);
    }
}

// Pushing the second page only covers the first. Popping the second gives its engine an HTML load
// with empty text and no base URL, which empties it, while the first keeps its request load.
TEST_F(PageLoadingTest, APoppedPageDropsItsContentAPageCoveredByAnotherKeepsIt) {
    launch(config());
    auto first = push("http://x.test/1");
    auto second = push("http://x.test/2");
    auto last = engineOf(first).lastLoad();
    EXPECT_EQ(last->kind, TestWebEngine::Load::Kind::Request) << "covered, not popped";
    EXPECT_FALSE(first->isPoped());

    nav->popViewController(true);
    advance(1);
    EXPECT_TRUE(second->isPoped());
    auto dropped = engineOf(second).lastLoad();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind, TestWebEngine::Load::Kind::HTML);
    EXPECT_EQ(dropped->html, "");
    EXPECT_FALSE(dropped->baseURL);
    EXPECT_EQ(engineOf(first).lastLoad()->kind, TestWebEngine::Load::Kind::Request);
}

// With bit 8, kMaxLive + 1 pages are pushed and each load is completed. pages[0] is then expected
// to have lost its process and to wait without a reload while it is covered. Popping from the top,
// only the round with i == 1, which uncovers pages[0], reloads a page, exactly once. Afterwards
// pages[0] is live again.
TEST_F(PageLoadingTest, APageBeyondTheProcessBoundLoadsAgainWhenTheStackComesBackToIt) {
    auto c = config();
    c["b"] = 1 << 8;  // the bridge's transport passes the page's callbacks on
    launch(c);
    constexpr std::size_t kBound = platform::web::ContentProcesses::kMaxLive;
    std::vector<std::shared_ptr<VQWebViewController>> pages;
    for (std::size_t i = 0; i <= kBound; ++i) {
        pages.push_back(push("http://x.test/" + std::to_string(i)));
        engineOf(pages.back()).completeLastLoad();
    }
    EXPECT_TRUE(pages[0]->webView()->jsBridge()) << "the transport stands between the view and its page";
    EXPECT_FALSE(platform::web::ContentProcesses::isLive(*pages[0]->webView()));
    EXPECT_EQ(engineOf(pages[0]).reloadCount(), 0) << "covered: it waits";

    for (std::size_t i = kBound; i > 0; --i) {
        nav->popViewController(true);
        advance(1);
        EXPECT_EQ(engineOf(pages[i - 1]).reloadCount(), i == 1 ? 1 : 0) << "page " << i - 1;
    }
    EXPECT_TRUE(platform::web::ContentProcesses::isLive(*pages[0]->webView()));
}

// There is no launch, so there is no configuration. The page has no web view, its view gets no
// subviews, and neither reloadWebView nor tabItemTapped creates an engine. A page made with no URL
// is the root kind.
TEST_F(PageLoadingTest, APageShownBeforeAnyConfigurationStaysEmpty) {
    auto page = VQWebViewController::initWithUrl(std::string("http://x.test/p"), std::nullopt);
    EXPECT_FALSE(page->webView());
    EXPECT_FALSE(page->isRoot());
    page->view();
    EXPECT_FALSE(page->viewsInited());
    EXPECT_TRUE(page->view()->subviews().empty());
    page->reloadWebView();
    page->tabItemTapped("http://x.test/q");
    EXPECT_TRUE(web.backend().engines().empty());

    auto rootType = VQWebViewController::initWithUrl(std::nullopt, std::nullopt);
    EXPECT_TRUE(rootType->isRoot());
}

// The URL's xapp-navigation overrides bit 2 in both directions, and xapp-refresh=no turns refresh
// off just as bit 3 does. Once a page is shown, its options hold a resolved 0 or 1 instead of the
// unset -1. Refresh on means the scroll view bounces and carries a refresh header.
TEST_F(PageLoadingTest, APushedPageShowsItsBarAndRefreshByItsUrlOrTheSwitches) {
    struct Case {
        const char* name;
        std::uint64_t b;
        const char* url;
        bool barShown;
        bool refresh;
    } cases[] = {
        {"defaults: bar hidden, refresh on", 0, "http://x.test/p", false, true},
        {"bit 2 shows the bar", 1ull << 2, "http://x.test/p", true, true},
        {"bit 3 switches refresh off", 1ull << 3, "http://x.test/p", false, false},
        {"the URL wins over bit 2", 1ull << 2, "http://x.test/p?xapp-navigation=0", false, true},
        {"the URL shows the bar", 0, "http://x.test/p?xapp-navigation=1&xapp-refresh=no", true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Json c = config();
        c["b"] = k.b;
        Net::setVQ(nullptr);
        launch(c);
        auto page = push(k.url);
        EXPECT_EQ(!nav->isNavigationBarHidden(), k.barShown);
        ASSERT_TRUE(page->options());
        EXPECT_EQ(page->options()->showTitle(), k.barShown ? 1 : 0);
        EXPECT_EQ(page->options()->refresh(), k.refresh ? 1 : 0);
        EXPECT_EQ(page->webView()->scrollView()->bounces, k.refresh);
        EXPECT_EQ(page->webView()->scrollView()->refreshHeader() != nullptr, k.refresh);
        window.reset();
        nav.reset();
        root.reset();
    }
}

// Options applied to a shown page act at once: showTitle 0 hides the bar and url starts a load,
// after which the options' url is cleared.
TEST_F(PageLoadingTest, OptionsSetLaterReachAPageAndEachPageRestoresItsBarOnAppearing) {
    Json c = config();
    c["b"] = 1ull << 2;
    launch(c);
    ASSERT_FALSE(nav->isNavigationBarHidden());
    auto page = push("http://x.test/p");
    auto hide = VQOptions::init();
    hide->setShowTitle(0);
    hide->setUrl("http://x.test/next");
    page->setOptions(hide);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(engineOf(page).lastLoad()->request.url, "http://x.test/next");
    EXPECT_FALSE(page->options()->url()) << "the URL loads once";

    nav->popViewController(false);
    advance(1);
    EXPECT_FALSE(nav->isNavigationBarHidden()) << "the root page shows its bar again";
}

TEST_F(PageLoadingTest, AFullScreenPageHidesTheStatusBarAndStartsAtTheTop) {
    launch(config());
    // The root starts 20 down. The full-screen page starts at 0 with the whole 667 height, and
    // showing the bar again gives a top of 20 and a height of 647, which is 667 minus 20.
    EXPECT_EQ(root->webView()->frame().y, 20);
    auto page = push("http://x.test/p?xapp-fullScreen=1&xapp-statusBarBlackText=1");
    EXPECT_TRUE(Application::shared().isStatusBarHidden());
    EXPECT_EQ(Application::shared().statusBarStyle(), 0);
    EXPECT_EQ(page->webView()->frame(), platform::ui::Rect(0, 0, 375, 667));

    // Options set later by the page move its top too.
    auto show = VQOptions::init();
    show->setFullScreen(0);
    page->setOptions(show);
    window->layoutIfNeeded();
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    EXPECT_EQ(page->webView()->frame(), platform::ui::Rect(0, 20, 375, 647));

    nav->popViewController(false);
    advance(1);
    window->layoutIfNeeded();
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    EXPECT_EQ(Application::shared().statusBarStyle(), 1);
    EXPECT_EQ(root->webView()->frame(), platform::ui::Rect(0, 20, 375, 647));
}

// Orientation is set to 0 before each launch, so the 'nothing forced' case shows that the launch
// wrote nothing. b is 64 bits wide, so 1ull << 32 is a real switch. The device is set back
// afterwards.
TEST_F(PageLoadingTest, TheLaunchTurnsTheDeviceToTheConfiguredOrientation) {
    struct Case {
        const char* name;
        std::uint64_t b;
        int orientation;
    } cases[] = {
        {"portrait only", 0, 1},
        {"landscape", 1ull << 31, 3},
        {"all: nothing forced", 1ull << 32, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Application::shared().setDeviceOrientation(0);
        Json c = config();
        c["b"] = k.b;
        Net::setVQ(nullptr);
        launch(c);
        EXPECT_EQ(Application::shared().deviceOrientation(), k.orientation);
        window.reset();
        nav.reset();
        root.reset();
        Application::shared().setDeviceOrientation(1);
        resetDevice();
    }
}

// Pages are made without a launch. A set screenOrientation wins over b, as option 2 against bit 32
// shows. An unset value or an absent record falls back to b: bit 31 answers like option 1, and a b
// of 0 answers like option 2. With no configuration at all, the answer is 30, as for option 0.
TEST_F(PageLoadingTest, SupportedOrientations) {
    struct Case {
        const char* name;
        int screenOrientation;           // -2: no options record
        std::optional<std::uint64_t> b;  // absent: no configuration
        int mask;
    } cases[] = {
        {"options 0", 0, 1ull << 31, 30},
        {"options 1", 1, std::nullopt, 24},
        {"options 2", 2, 1ull << 32, 2},
        {"unset: the configuration", -1, 1ull << 31, 24},
        {"no options: the configuration", -2, 0, 2},
        {"no options, no configuration", -2, std::nullopt, 30},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Net::setVQ(nullptr);
        if (k.b) model(Json{{"isOk", true}, {"b", *k.b}});
        std::shared_ptr<VQOptions> options;
        if (k.screenOrientation > -2) {
            options = VQOptions::init();
            options->setScreenOrientation(k.screenOrientation);
        }
        auto page = VQWebViewController::initWithUrl(std::string("http://x.test/"), options);
        EXPECT_EQ(page->supportedInterfaceOrientations(), k.mask);
    }
}

// A record with fullScreen set decides alone, over both the setting and c. An unset fullScreen
// keeps the plist setting even against bit 6 of c. With no record at all, bit 6 of c decides, and
// with neither a record nor a configuration the setting answers.
TEST_F(PageLoadingTest, StatusBarHiddenAnswers) {
    struct Case {
        const char* name;
        bool setting;                    // UIStatusBarHidden
        int fullScreen;                  // -2: no options record
        std::optional<std::uint64_t> c;  // absent: no configuration
        bool hidden;
    } cases[] = {
        {"options hide", false, 1, 0, true},
        {"options show over the setting", true, 0, 1ull << 6, false},
        {"unset keeps the setting", true, -1, 0, true},
        {"unset keeps the setting, shown", false, -1, 1ull << 6, false},
        {"no options: bit 6 of c", false, -2, 1ull << 6, true},
        {"no options: bit 6 clear", true, -2, 0, false},
        {"no options, no configuration: the setting", true, -2, std::nullopt, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        setStatusBarHiddenSetting(k.setting);
        Net::setVQ(nullptr);
        if (k.c) model(Json{{"isOk", true}, {"c", *k.c}});
        std::shared_ptr<VQOptions> options;
        if (k.fullScreen > -2) {
            options = VQOptions::init();
            options->setFullScreen(k.fullScreen);
        }
        auto page = VQWebViewController::initWithUrl(std::string("http://x.test/"), options);
        EXPECT_EQ(page->prefersStatusBarHidden(), k.hidden);
    }
}

// Unlike the hand-made record with fullScreen unset in StatusBarHiddenAnswers, a pushed page's
// record still follows bit 6 of c until fullScreen 0 is set.
TEST_F(PageLoadingTest, AShownPageWithoutDisplayOptionsStillAnswersBitSixOfC) {
    Json c = config();
    c["c"] = 1ull << 6;
    launch(c);
    auto page = push("http://x.test/plain");
    ASSERT_TRUE(page->options());
    EXPECT_TRUE(page->prefersStatusBarHidden());
    auto options = VQOptions::init();
    options->setFullScreen(0);
    page->setOptions(options);
    EXPECT_FALSE(page->prefersStatusBarHidden());
}

// No configuration is installed. With the device at orientation 3 the answer is true, although
// fullScreen 0 would otherwise show the bar.
TEST_F(PageLoadingTest, InLandscapeThePlatformDecidesTheStatusBar) {
    auto options = VQOptions::init();
    options->setFullScreen(0);
    options->setScreenOrientation(0);
    auto page = VQWebViewController::initWithUrl(std::string("http://x.test/"), options);
    platform::Device::setOrientation(3);
    EXPECT_TRUE(page->prefersStatusBarHidden()) << "a phone hides it in landscape";
}

// Black text 1 gives style 0 and black text 0 gives style 1, even with bit 9 set. An unset value
// follows bit 9, giving 0 with it and 1 without. The animation answer is 2 in every case.
TEST_F(PageLoadingTest, StatusBarStyleAndAnimation) {
    struct Case {
        const char* name;
        int blackText;  // -2: no options record
        std::optional<std::uint64_t> b;
        int style;
    } cases[] = {
        {"dark text", 1, 0, 0},
        {"light text", 0, 1ull << 9, 1},
        {"unset, bit 9", -1, 1ull << 9, 0},
        {"unset, no bit 9", -1, 0, 1},
        {"no configuration: the setting (light content)", -2, std::nullopt, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Net::setVQ(nullptr);
        if (k.b) model(Json{{"isOk", true}, {"b", *k.b}});
        std::shared_ptr<VQOptions> options;
        if (k.blackText > -2) {
            options = VQOptions::init();
            options->setStatusBarBlackText(k.blackText);
        }
        auto page = VQWebViewController::initWithUrl(std::string("http://x.test/"), options);
        EXPECT_EQ(page->preferredStatusBarStyle(), k.style);
        EXPECT_EQ(page->preferredStatusBarUpdateAnimation(), 2);
    }
}

}  // namespace
