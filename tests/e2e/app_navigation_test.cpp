// The navigation bar's buttons and the action sheet's entries in the
// running vqapp, tapped through the X server: back, home, share and "more"
// in the bar; share, refresh, copy link, open in browser, back to home and
// cancel in the sheet that the floating button opens. What happened is read
// from the pages' reports, the page server, the desktop's clipboard, a
// stand-in browser and the screen.

#include "platform/media/image.h"
#include "support/app_alert.h"
#include "support/app_pages.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::ui::Point;
using platform::ui::Size;
using testsupport::AppTest;
using testsupport::eventually;
using testsupport::fills;
using testsupport::Json;
using testsupport::pause;
using testsupport::Reply;
using testsupport::Rgba;
using testsupport::Screenshot;

const Rgba kHomeColour{40, 90, 200};
const Rgba kSecondColour{200, 120, 40};

// ---- where things are on the screen (one point a pixel) ----

// The navigation bar stands under the 20-point status bar and is 44 high.
constexpr double kBarMiddle = 20 + 44 / 2.0;
// The back button begins at the bar's left edge.
const Point kBackButton{30, kBarMiddle};
// Bar buttons with the package's 22-point images are 30 wide, 8 from the
// right edge and 8 apart; index 0 is the outermost.
Point rightBarButton(const Size& window, int index) { return {window.width - 8 - 15 - index * 38.0, kBarMiddle}; }

// The system action sheet: the cancel button in a box of its own, 57 high
// and 10 above the bottom; the other buttons, 57 high each, stacked in a
// box 8 above it.
Point systemSheetButton(const Size& window, int index, int count) {
    return {window.width / 2, window.height - 10 - 57 - 8 - (count - index - 0.5) * 57};
}
Point systemSheetCancel(const Size& window) { return {window.width / 2, window.height - 10 - 57 / 2.0}; }

// The application's own sheet with both rows: 260 high, standing on an
// 8-point gap and the 45-point cancel button at the bottom. Each row is a
// strip 100 high (the share row 20 below the top, the "more" row 20.5 below
// the share row), its 60-point buttons 20 below the strip's top, at
// x = 20 + 80 × i.
enum class Row { Share, More };
Point actionSheetButton(const Size& window, Row row, int index) {
    double top = window.height - 45 - 8 - 260;
    double strip = row == Row::Share ? top + 20 : top + 20 + 100 + 20.5;
    // The fifth button stands partly beyond the right edge; its visible part is tapped.
    double x = std::min(20 + 80.0 * index + 30, window.width - 10);
    return {x, strip + 20 + 30};
}
Point actionSheetCancel(const Size& window) { return {window.width / 2, window.height - 45 / 2.0}; }

// The floating button (60 points) in the middle of a page under the bar.
Point floatingButton(const Size& window) { return {window.width / 2, 64 + (window.height - 64) / 2}; }

// A sheet stands at the bottom: light buttons where the page is blue.
bool sheetShown(const Screenshot& shot) {
    platform::ui::Rect strip{20, static_cast<double>(shot.height()) - 40, static_cast<double>(shot.width()) - 40, 20};
    return shot.count(strip, [](const Rgba& c) { return c.r > 225 && c.g > 225 && c.b > 225; }) >
           strip.width * strip.height * 0.8;
}
bool homeShown(const Screenshot& shot) { return fills(shot, kHomeColour); }
bool secondShown(const Screenshot& shot) { return fills(shot, kSecondColour); }

// ---- pages ----

std::string css(const Rgba& c) {
    return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// A page of one colour that reports its address under `key` as it loads;
// with a link, the link fills the page's lower part.
std::string colourBody(const Rgba& colour, const std::string& key, const std::string& link = "") {
    std::string body = "<style>html,body{margin:0;height:100%;background:" + css(colour) +
                       "}a{position:fixed;left:0;right:0;bottom:0;height:120px;color:#fff}</style>";
    if (!link.empty()) body += "<a href='" + link + "'>next</a>";
    return body + "<script>vqReport(" + Json(key).dump() + ", location.href)</script>";
}

// Starts the script bridge; every page share hook reports its name and
// answers that the page did not share, so the share goes on natively.
const char* kShareHooks =
    "<script>window.VMRACallbacks=[function(bridge){"
    "  ['onMenuShareFriend','onMenuShareTimeline','onMenuShareQQ','onMenuShareQZone'].forEach(function(n){"
    "    bridge.registerHandler(n, function(data, respond){ vqReport('hook', n); respond({ok: false}); });"
    "  });"
    "  vqReport('ready', true);"
    "}];"
    "var f=document.createElement('iframe');f.style.display='none';f.src='https://__bridge_loaded__';"
    "document.documentElement.appendChild(f);</script>";

std::string pngOf(const Rgba& c) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 16 * 16; ++i)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                 static_cast<std::uint8_t>(c.b), 255});
    auto png = platform::Image(16, 16, std::move(rgba)).pngData();
    return std::string(png.begin(), png.end());
}

std::uint64_t bit(int n) { return std::uint64_t{1} << n; }

class AppNavigation : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        app->page("/second.html", colourBody(kSecondColour, "second"));
        std::string thumb = pngOf({250, 200, 0});
        app->pages().route("GET", "/thumb.png",
                           [thumb](const testsupport::Request&) { return Reply::bytes(thumb, "image/png"); });
    }

    void TearDown() override {
        // What the page server saw tells a failed run's story.
        if (app && HasFailure())
            for (const auto& r : app->pages().requests())
                std::cerr << r.method << " " << r.target << " (Referer: " << r.header("Referer") << ")\n";
        AppTest::TearDown();
    }

    // Serves the home page (with the share hooks when `bridge`) and starts
    // the application on `configuration`; returns once the page is on screen.
    void startOn(Json configuration, bool bridge = false, const std::string& homeQuery = "") {
        app->page("/home.html", colourBody(kHomeColour, "home", "/second.html") + (bridge ? kShareHooks : ""));
        configuration["url"] = app->url("/home.html") + homeQuery;
        if (bridge) configuration["b"] = configuration["b"].get<std::uint64_t>() | bit(8);
        app->serveConfiguration(configuration);
        ASSERT_TRUE(app->start());
        ASSERT_TRUE(app->waitForPageReport("home", 60)) << app->log();
        if (bridge) {
            ASSERT_TRUE(app->waitForPageReport("ready", 60)) << "the page's bridge did not start";
        }
        ASSERT_TRUE(app->waitForWindow());
        window = app->windowSize();
        ASSERT_TRUE(app->waitForScreen("home", homeShown)) << "the home page is not on screen";
    }

    // GET requests of the page server for `path`.
    int loads(const std::string& path) {
        int n = 0;
        for (const auto& r : app->pages().requestsFor(path))
            if (r.method == "GET") ++n;
        return n;
    }
    bool waitForLoads(const std::string& path, int count, double timeoutSeconds = 30) {
        return app->pages().waitFor(
            [&](const std::vector<testsupport::Request>& all) {
                int n = 0;
                for (const auto& r : all)
                    if (r.method == "GET" && r.path == path) ++n;
                return n >= count;
            },
            timeoutSeconds);
    }
    bool waitForReports(const std::string& key, std::size_t count, double timeoutSeconds = 30) {
        return eventually([&] { return app->pageReports(key).size() >= count; }, timeoutSeconds);
    }
    std::vector<std::string> reports(const std::string& key) {
        std::vector<std::string> out;
        for (const auto& r : app->pageReports(key)) out.push_back(r.is_string() ? r.get<std::string>() : r.dump());
        return out;
    }

    // Follows the home page's link; with links opening pages, the second
    // page comes on top.
    void openSecond() {
        ASSERT_TRUE(app->tap({window.width / 2, window.height - 60}));
        ASSERT_TRUE(app->waitForPageReport("second")) << "the link was not followed";
        ASSERT_TRUE(app->waitForScreen("second", secondShown)) << "the second page is not on screen";
    }

    // Taps the outermost button on the bar's right and waits for the sheet it opens.
    void openBarSheet(const std::string& name) {
        ASSERT_TRUE(app->tap(rightBarButton(window, 0)));
        ASSERT_TRUE(app->waitForScreen(name, sheetShown)) << "the bar button showed no sheet";
    }
    // Opens it and taps the button at `index` of `count`.
    void chooseInBarSheet(const std::string& name, int index, int count) {
        ASSERT_NO_FATAL_FAILURE(openBarSheet(name));
        ASSERT_TRUE(app->tap(systemSheetButton(window, index, count)));
    }
    // Cancels the system sheet: the home page is uncovered again.
    void cancelSystemSheet(const std::string& name) {
        ASSERT_TRUE(app->tap(systemSheetCancel(window)));
        EXPECT_TRUE(app->waitForScreen(name, homeShown)) << "the sheet stayed";
    }

    Size window;
};

// ---- the navigation bar ----

TEST_F(AppNavigation, BackReturnsToThePageBelowAndTheFirstPageHasNone) {
    // The page that is left says so as it goes (a beacon outlives the page).
    app->page("/second.html", colourBody(kSecondColour, "second") +
                                  "<script>addEventListener('pagehide', function () {"
                                  "  navigator.sendBeacon('/__report/left', JSON.stringify(location.pathname));"
                                  "});</script>");
    Json c = app->configuration();
    c["b"] = bit(2);  // the bar shows, links open pages
    ASSERT_NO_FATAL_FAILURE(startOn(c));

    // The first page has no back button: a tap at its place changes nothing.
    ASSERT_TRUE(app->tap(kBackButton));
    pause(1.5);
    EXPECT_TRUE(app->waitForScreen("first-page-back", homeShown, 5));
    EXPECT_TRUE(app->running());
    EXPECT_EQ(loads("/home.html"), 1);
    EXPECT_EQ(loads("/second.html"), 0);

    ASSERT_NO_FATAL_FAILURE(openSecond());
    auto opened = app->pages().requestsFor("/second.html");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].header("Referer"), app->url("/home.html")) << "a new page names the page it came from";

    ASSERT_TRUE(app->tap(kBackButton));
    EXPECT_TRUE(app->waitForScreen("back", homeShown)) << "back did not return to the home page";
    auto left = app->waitForPageReport("left");
    EXPECT_TRUE(left) << "the page that was left kept its content";
    EXPECT_EQ(left.value_or(Json()), "/second.html");
    // The page below comes back as it was: it is not loaded again.
    pause(1);
    EXPECT_EQ(loads("/home.html"), 1);
    EXPECT_EQ(reports("home").size(), 1u);

    // The home page still works as the top page: its link opens a page again.
    ASSERT_TRUE(app->tap({window.width / 2, window.height - 60}));
    EXPECT_TRUE(waitForLoads("/second.html", 2));
    EXPECT_TRUE(app->waitForScreen("second-again", secondShown));
}

TEST_F(AppNavigation, HomeLoadsTheHomePageAgain) {
    Json c = app->configuration();
    c["b"] = bit(7);  // the home button; links stay in the page
    // The home address asks for the bar.
    ASSERT_NO_FATAL_FAILURE(startOn(c, false, "?xapp-navigation=1"));
    std::string home = app->url("/home.html") + "?xapp-navigation=1";

    ASSERT_TRUE(app->tap({window.width / 2, window.height - 60}));
    ASSERT_TRUE(app->waitForPageReport("second"));
    ASSERT_TRUE(app->waitForScreen("second", secondShown)) << "the link did not load in the page";

    ASSERT_TRUE(app->tap(rightBarButton(window, 0)));
    ASSERT_TRUE(waitForLoads("/home.html", 2)) << "the home button did not load the home page";
    EXPECT_TRUE(app->waitForScreen("home-again", homeShown));
    EXPECT_TRUE(waitForReports("home", 2));
    EXPECT_EQ(reports("home"), (std::vector<std::string>{home, home}));
}

TEST_F(AppNavigation, ShareOffersTheTargetsAndSharesThePageToTheChosenOne) {
    Json c = app->configuration();
    c["b"] = bit(2);
    c["page"] = Json{{"share", true}};
    c["shareImg"] = app->url("/thumb.png");
    ASSERT_NO_FATAL_FAILURE(startOn(c, true));

    // Cancel: the chooser goes, nothing is shared.
    ASSERT_NO_FATAL_FAILURE(openBarSheet("chooser"));
    ASSERT_NO_FATAL_FAILURE(cancelSystemSheet("chooser-cancelled"));

    // WeChat timeline, WeChat friend, QQ friend, QZone: the friend.
    ASSERT_NO_FATAL_FAILURE(chooseInBarSheet("chooser-again", 1, 4));
    auto hook = app->waitForPageReport("hook");
    ASSERT_TRUE(hook) << "the page's share hook was not asked";
    EXPECT_EQ(*hook, "onMenuShareFriend");
    // The page's own share image is fetched as the thumbnail, then WeChat asks.
    EXPECT_TRUE(waitForLoads("/thumb.png", 1)) << "the configuration's share image was not fetched";
    EXPECT_TRUE(app->waitForScreen("chooser-gone", [](const Screenshot& s) { return !sheetShown(s); }));
    ASSERT_TRUE(testsupport::answerAlert(*app, "wechat-asks", 1));
    EXPECT_TRUE(app->waitForScreen("shared", homeShown));
    EXPECT_EQ(reports("hook"), std::vector<std::string>{"onMenuShareFriend"}) << "the cancelled chooser shared";
    EXPECT_EQ(loads("/home.html"), 1);
}

TEST_F(AppNavigation, MoreListsThePageActionsAndRunsTheChosenOne) {
    Json c = app->configuration();
    c["b"] = bit(2);
    c["page"] =
        Json{{"actions", Json::array({Json{{"title", "Report"}, {"url", "javascript:vqReport('action', 'ran')"}},
                                      Json{{"title", "Second"}, {"url", app->url("/second.html")}}})}};
    ASSERT_NO_FATAL_FAILURE(startOn(c));

    ASSERT_NO_FATAL_FAILURE(openBarSheet("more"));
    ASSERT_NO_FATAL_FAILURE(cancelSystemSheet("more-cancelled"));

    ASSERT_NO_FATAL_FAILURE(chooseInBarSheet("more-again", 0, 2));
    auto ran = app->waitForPageReport("action");
    ASSERT_TRUE(ran) << "the script action did not run in the page";
    EXPECT_EQ(*ran, "ran");
    EXPECT_TRUE(app->waitForScreen("script-ran", homeShown));

    ASSERT_NO_FATAL_FAILURE(chooseInBarSheet("more-third", 1, 2));
    ASSERT_TRUE(app->waitForPageReport("second")) << "the page action did not open its page";
    EXPECT_TRUE(app->waitForScreen("second", secondShown));
    auto opened = app->pages().requestsFor("/second.html");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].header("Referer"), app->url("/home.html"));
    EXPECT_EQ(reports("action").size(), 1u) << "cancel ran an action";
}

// ---- the action sheet of the floating button ----

class AppActionSheet : public AppNavigation {
protected:
    // All nine entries, links opening pages, and a 60-point floating button
    // in the middle of every page.
    Json sheetConfiguration(bool reloadRoot = false) {
        Json c = app->configuration();
        std::uint64_t b = bit(2) | bit(43) | bit(52) | bit(54);
        for (int n = 35; n <= 42; ++n) b |= bit(n);
        if (reloadRoot) b |= bit(56);
        c["b"] = b;
        c["m27w"] = 60;
        c["m27h"] = 60;
        c["shareImg"] = app->url("/thumb.png");
        return c;
    }
    // Taps the floating button and waits for the sheet.
    void openSheet(const std::string& name) {
        ASSERT_TRUE(app->tap(floatingButton(window)));
        ASSERT_TRUE(app->waitForScreen(name, sheetShown)) << "the floating button opened no sheet";
    }
    // The run's stand-in for the desktop's browser: the default handler of
    // web addresses in the run's own XDG folders, writing each address it
    // is given to a file.
    std::string installBrowser() {
        testsupport::installBrowserStandIn(*app);
        return testsupport::browserLog(*app);
    }
};

TEST_F(AppActionSheet, RefreshAsksThePageServerForThePageAgain) {
    ASSERT_NO_FATAL_FAILURE(startOn(sheetConfiguration()));
    ASSERT_NO_FATAL_FAILURE(openSheet("sheet"));
    ASSERT_TRUE(app->tap(actionSheetButton(window, Row::More, 1)));
    ASSERT_TRUE(waitForLoads("/home.html", 2)) << "refresh did not load the page again";
    EXPECT_TRUE(app->waitForScreen("refreshed", homeShown));
    EXPECT_TRUE(waitForReports("home", 2)) << "the page did not load again";
}

TEST_F(AppActionSheet, CopyLinkPutsThePageAddressOnTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(startOn(sheetConfiguration()));
    ASSERT_NO_FATAL_FAILURE(openSheet("sheet"));
    ASSERT_TRUE(app->tap(actionSheetButton(window, Row::More, 0)));
    EXPECT_TRUE(app->waitForScreen("copied", homeShown));
    // The clipboard changes hands as the sheet goes: asked again for a while.
    std::optional<std::string> pasted = app->clipboardText();
    for (int i = 0; i < 50 && pasted != app->url("/home.html"); ++i) {
        pause(0.2);
        pasted = app->clipboardText();
    }
    EXPECT_EQ(pasted, app->url("/home.html")) << "what another program pastes";
    EXPECT_EQ(loads("/home.html"), 1);
}

TEST_F(AppActionSheet, OpenInBrowserHandsThePageAddressToTheDesktopsBrowser) {
    std::string received = installBrowser();
    ASSERT_NO_FATAL_FAILURE(startOn(sheetConfiguration()));
    ASSERT_NO_FATAL_FAILURE(openSheet("sheet"));
    ASSERT_TRUE(app->tap(actionSheetButton(window, Row::More, 3)));
    std::string got;
    for (int i = 0; i < 150 && got.empty(); ++i) {
        pause(0.2);
        std::ifstream in(received);
        std::stringstream s;
        s << in.rdbuf();
        got = s.str();
    }
    EXPECT_EQ(got, app->url("/home.html") + "\n") << "what the browser was given\n" << app->log();
    EXPECT_TRUE(app->waitForScreen("handed-out", homeShown)) << "the application keeps its page";
    EXPECT_EQ(loads("/home.html"), 1);
}

TEST_F(AppActionSheet, CancelKeepsThePage) {
    std::string received = installBrowser();
    ASSERT_NO_FATAL_FAILURE(startOn(sheetConfiguration(true), true));
    ASSERT_NO_FATAL_FAILURE(openSheet("sheet"));
    ASSERT_TRUE(app->tap(actionSheetCancel(window)));
    EXPECT_TRUE(app->waitForScreen("cancelled", homeShown)) << "the sheet stayed";
    pause(1.5);
    EXPECT_EQ(loads("/home.html"), 1);
    EXPECT_TRUE(app->pageReports("hook").empty());
    EXPECT_FALSE(std::filesystem::exists(received));
    EXPECT_NE(app->clipboardText(1), app->url("/home.html"));
    // The page still answers the next tap.
    ASSERT_NO_FATAL_FAILURE(openSheet("sheet-again"));
    ASSERT_TRUE(app->tap(actionSheetButton(window, Row::More, 1)));
    EXPECT_TRUE(waitForLoads("/home.html", 2));
}

struct BackToHomeCase {
    const char* name;
    bool reloadRoot;  // the switch that makes the root page load its home page again
};
void PrintTo(const BackToHomeCase& c, std::ostream* os) { *os << c.name; }

class AppBackToHome : public AppActionSheet, public ::testing::WithParamInterface<BackToHomeCase> {};

TEST_P(AppBackToHome, ReturnsToTheFirstPage) {
    ASSERT_NO_FATAL_FAILURE(startOn(sheetConfiguration(GetParam().reloadRoot)));
    ASSERT_NO_FATAL_FAILURE(openSecond());
    ASSERT_NO_FATAL_FAILURE(openSheet("sheet"));
    ASSERT_TRUE(app->tap(actionSheetButton(window, Row::More, 4)));
    EXPECT_TRUE(app->waitForScreen("home-again", homeShown)) << "the first page did not come back";
    if (GetParam().reloadRoot) {
        EXPECT_TRUE(waitForLoads("/home.html", 2)) << "the first page was not loaded again";
    } else {
        pause(1.5);
        EXPECT_EQ(loads("/home.html"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Reload, AppBackToHome,
                         ::testing::Values(BackToHomeCase{"AsItWas", false}, BackToHomeCase{"Reloaded", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShareEntryCase {
    const char* name;
    int index;         // in the share row
    const char* hook;  // the page hook asked first
    bool thumbnail;    // the target is sent a thumbnail the application fetches
};
void PrintTo(const ShareEntryCase& c, std::ostream* os) { *os << c.name; }

class AppShareEntry : public AppActionSheet, public ::testing::WithParamInterface<ShareEntryCase> {};

TEST_P(AppShareEntry, SharesThePageToItsTarget) {
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startOn(sheetConfiguration(), true));
    ASSERT_NO_FATAL_FAILURE(openSheet("sheet"));
    ASSERT_TRUE(app->tap(actionSheetButton(window, Row::Share, c.index)));
    auto hook = app->waitForPageReport("hook");
    ASSERT_TRUE(hook) << "the page's share hook was not asked";
    EXPECT_EQ(*hook, c.hook);
    if (c.thumbnail) {
        EXPECT_TRUE(waitForLoads("/thumb.png", 1)) << "the share image was not fetched";
    }
    // The other application asks the person; approved, the page is back.
    ASSERT_TRUE(testsupport::answerAlert(*app, "asked", 1));
    EXPECT_TRUE(app->waitForScreen("shared", homeShown));
    EXPECT_EQ(app->pageReports("hook").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Targets, AppShareEntry,
                         ::testing::Values(ShareEntryCase{"WeChatFriend", 0, "onMenuShareFriend", true},
                                           ShareEntryCase{"WeChatTimeline", 1, "onMenuShareTimeline", true},
                                           ShareEntryCase{"QQFriend", 2, "onMenuShareQQ", false},
                                           ShareEntryCase{"QZone", 3, "onMenuShareQZone", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class AppRefusedPort : public AppTest {};

// WebKit drops a link to a port it refuses (127.0.0.1:1) without a word;
// the person at the screen sees the error page, as for any load that never
// reached its server.
TEST_F(AppRefusedPort, ALinkToAPortTheEngineRefusesShowsTheErrorPage) {
    app->page("/home.html",
              "<style>html,body{margin:0;height:100%}a{display:block;height:100%;background:rgb(40,90,200)}</style>"
              "<a href='http://127.0.0.1:1/x'>refused</a><script>vqReport('loaded', 1)</script>");
    app->serveConfiguration(app->configuration("/home.html"));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    ASSERT_TRUE(app->waitForPageReport("loaded"));
    ASSERT_TRUE(app->waitForScreen("home", [](const Screenshot& s) { return fills(s, kHomeColour); }));
    ASSERT_TRUE(app->tap({187, 400}));
    EXPECT_TRUE(app->waitForScreen("error-page", [](const Screenshot& s) {
        return !fills(s, kHomeColour) && fills(s, Rgba{255, 255, 255}, {20, 540, 335, 80});
    })) << "the error page is not on screen";
}

}  // namespace

namespace {

class AppOffScreen : public AppTest {
protected:
    AppOffScreen() { options.environment.push_back({"VQ_CAMERA_ACCESS", "granted"}); }
};

// A page loaded while it is not on screen (a URL handed over while the scan
// screen covers the pages: the page is pushed under it) lays itself out at
// the size it is shown at, not at nothing.
TEST_F(AppOffScreen, APageLoadedUnderTheScanScreenSeesTheSizeItIsShownAt) {
    app->page("/first.html",
              "<style>html,body{margin:0;height:100%;background:rgb(200,120,40)}</style>"
              "<script>function size(){ vqReport('size', {w: innerWidth, h: innerHeight}); }"
              "size(); addEventListener('resize', size);</script>");
    app->page("/home.html",
              testsupport::bridgeCallsPage(Json::array({testsupport::bridgeCall("scan", Json::object(), "scan")})));
    Json c = app->configuration("/home.html");
    c["b"] = bit(2) | bit(8);  // pages under the bar, the script bridge
    app->serveConfiguration(c);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    // The scan screen covers the page: black without a camera picture, the
    // green corners of its frame.
    ASSERT_TRUE(app->waitForScreen("scan", [](const Screenshot& s) {
        return fills(s, Rgba{0, 0, 0}, {0, 100, 375, 40}) &&
               s.countNear({60, 162, 255, 255}, Rgba{0, 200, 20}, 40) > 100;
    }));
    ASSERT_EQ(app->run({"vqapp://app?url=" + app->url("/first.html")}), 0);
    auto atLoad = app->waitForPageReport("size", 30);
    ASSERT_TRUE(atLoad) << "the page handed over did not load";

    // The scan screen goes; the page shows under the bar at the size it was laid out for.
    ASSERT_TRUE(app->tap({187, 667 - 60 + 15}));  // its Cancel
    ASSERT_TRUE(app->waitForScreen("first", [](const Screenshot& s) { return fills(s, kSecondColour); }));
    const Json shown = {{"w", 375}, {"h", 667 - 20 - 44}};
    EXPECT_EQ(*atLoad, shown) << "the page's viewport at its load";
    EXPECT_TRUE(eventually([&] { return app->pageReports("size").back() == shown; }, 10));
}

}  // namespace
