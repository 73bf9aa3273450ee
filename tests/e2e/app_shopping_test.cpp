// Shopping pages in the running vqapp: a page calls each operation of the
// shopping plugin; pages for the Taobao app reach the desktop's browser (a
// stand-in script of the run), in-app pages are pushed under a white bar,
// the Taobao login asks the person at the screen, and shopping links met
// while browsing are taken away from the web view.

#include "platform/core/json.h"
#include "support/app_alert.h"
#include "support/app_pages.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::AppTest;
using testsupport::bridgeCall;
using testsupport::Json;
using testsupport::Rgba;
using testsupport::Screenshot;

const Rgba kPageColour{40, 90, 200};
const Rgba kTradeColour{230, 120, 20};

class AppShopping : public AppTest {
protected:
    // Starts the application on a page that makes the calls.
    void startCalling(const Json& calls, Json configuration = Json()) {
        testsupport::installBrowserStandIn(*app);
        app->page("/home.html", testsupport::bridgeCallsPage(calls, "rgb(40,90,200)", 1500));
        if (configuration.is_null()) configuration = app->configuration("/home.html");
        configuration["b"] = configuration.value("b", std::int64_t{0}) | (std::int64_t{1} << 8);  // the script bridge
        app->serveConfiguration(configuration);
        ASSERT_TRUE(app->start());
        ASSERT_TRUE(app->waitForWindow());
        ASSERT_TRUE(app->waitForPageReport("ready", 60)) << app->log();
    }
    Json answer(const std::string& key) {
        auto a = app->waitForPageReport(key, 30);
        EXPECT_TRUE(a) << "the page got no answer under " << key;
        return a.value_or(Json());
    }
    // Waits until the browser was opened `count` times; what it was opened with.
    std::vector<std::string> browserOpened(std::size_t count) {
        testsupport::eventually([&] { return testsupport::browserOpened(*app).size() >= count; }, 30, 0.2);
        return testsupport::browserOpened(*app);
    }
};

Json ok() { return Json{{"success", 1}, {"text", ""}}; }
Json failed(const std::string& message) {
    return Json{{"success", 0}, {"text", Json{{"errorCode", 1}, {"errorMessage", message}}.dump()}};
}

// What each page call opens in the Taobao app ("h5" false).
struct AppPageCase {
    const char* key;
    const char* method;
    Json data;
    // The address the browser gets; empty: none, and the call fails.
    std::string opened;
    std::string failure;
};

TEST_F(AppShopping, PagesForTheTaobaoAppReachTheDesktopsBrowser) {
    const std::vector<AppPageCase> cases = {
        {"detail", "b.detail", {{"itemId", "42"}}, "https://item.taobao.com/item.htm?id=42", ""},
        {"shop", "b.shop", {{"shopId", 7}}, "https://shop.m.taobao.com/shop/shop_index.htm?shop_id=7", ""},
        {"addCart",
         "b.addCart",
         {{"itemId", "a b&c"}},
         "https://h5.m.taobao.com/awp/base/cart.htm?add=1&id=a%20b%26c",
         ""},
        {"cart", "b.cart", Json::object(), "https://h5.m.taobao.com/mlapp/cart.html", ""},
        {"orders", "b.order", Json::object(), "https://h5.m.taobao.com/mlapp/olist.html?status=0&all=1", ""},
        {"someOrders",
         "b.order",
         {{"status", 3}, {"allOrder", false}},
         "https://h5.m.taobao.com/mlapp/olist.html?status=3&all=0",
         ""},
        {"url", "b.url", {{"url", "https://shop.example/p?q=1"}}, "https://shop.example/p?q=1", ""},
        {"noItem", "b.detail", Json::object(), "", "The page needs an item or shop id"},
        {"script", "b.url", {{"url", "javascript:alert(1)"}}, "", "The page URL is not a web address"},
        {"file", "b.url", {{"url", "file:///etc/passwd"}}, "", "The page URL is not a web address"},
    };
    Json calls = Json::array();
    // Setters answer nobody and leave the page's later calls working.
    for (const char* setter : {"b.setChannel", "b.setTaokeParams", "b.setISVCode", "b.setISVVersion",
                               "b.setSyncForTaoke", "b.setForceH5", "b.setShouldUseAlipay"})
        calls.push_back(bridgeCall(setter, {{"b", true}, {"s", "1.0"}, {"typeName", "t"}, {"pid", "mm_1"}}, setter));
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        Json data = c.data;
        data["h5"] = false;
        calls.push_back(bridgeCall(c.method, data, c.key));
        if (!c.opened.empty()) expected.push_back(c.opened);
    }
    ASSERT_NO_FATAL_FAILURE(startCalling(calls));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(answer(c.key), c.failure.empty() ? ok() : failed(c.failure));
    }
    auto opened = browserOpened(expected.size());
    // Each opening is a process of its own: their lines may come in any order.
    std::sort(opened.begin(), opened.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
    for (const char* setter : {"b.setChannel", "b.setTaokeParams", "b.setISVCode", "b.setISVVersion",
                               "b.setSyncForTaoke", "b.setForceH5", "b.setShouldUseAlipay"})
        EXPECT_TRUE(app->pageReports(setter).empty()) << setter << " was answered";
    EXPECT_TRUE(app->waitForScreen("after", [](const Screenshot& shot) {
        return testsupport::fills(shot, kPageColour);
    })) << "a page for the Taobao app leaves the page where it was";
}

TEST_F(AppShopping, LoginLogoutAndAnInAppPage) {
    app->page("/trade.html",
              "<style>html,body{margin:0;height:100%;background:rgb(230,120,20)}</style>"
              "<script>vqReport('trade', location.href)</script>",
              "Trade");
    ASSERT_NO_FATAL_FAILURE(startCalling(Json::array(
        {bridgeCall("b.login", Json::object(), "login"), bridgeCall("b.logout", Json::object(), "logout"),
         bridgeCall("b.login", Json::object(), "loginCancelled"), bridgeCall("b.detail", Json::object(), "inAppFailed"),
         bridgeCall("b.url", {{"url", app->url("/trade.html?x=1")}}, "inApp")})));

    ASSERT_TRUE(testsupport::answerAlert(*app, "login-asked", 1));
    Json login = answer("login");
    EXPECT_EQ(login.value("success", -1), 1) << login.dump();
    EXPECT_EQ(platform::parseJson(login.value("text", "")), (Json{{"nick", "Taobao test user"},
                                                                  {"openId", "test-open-id"},
                                                                  {"openSid", "test-open-sid"},
                                                                  {"topAccessToken", "test-access-token"},
                                                                  {"topAuthCode", "test-auth-code"}}))
        << login.dump();
    EXPECT_EQ(answer("logout"), ok());
    ASSERT_TRUE(testsupport::answerAlert(*app, "login-asked-again", 0));
    EXPECT_EQ(answer("loginCancelled"), failed("Login cancelled"));

    // An in-app page that cannot be shown leaves the page without a bar, as it was.
    EXPECT_EQ(answer("inAppFailed"), failed("The page needs an item or shop id"));
    EXPECT_TRUE(app->waitForScreen("in-app-failed", [](const Screenshot& shot) {
        return testsupport::fills(shot, kPageColour, {0, 24, 375, 36});
    })) << "the bar stayed after the page failed";

    // "h5" absent: the page is pushed in the application under a white bar.
    EXPECT_EQ(answer("inApp"), ok());
    auto trade = app->waitForPageReport("trade", 30);
    ASSERT_TRUE(trade) << "the in-app page did not load";
    EXPECT_EQ(*trade, app->url("/trade.html?x=1"));
    EXPECT_TRUE(app->waitForScreen("in-app", [](const Screenshot& shot) {
        return testsupport::fills(shot, kTradeColour) &&
               shot.countNear({100, 24, 175, 36}, Rgba{255, 255, 255}, 8) > 175 * 36 / 2;
    })) << "the in-app page with a white bar is not on the screen";
    EXPECT_TRUE(testsupport::browserOpened(*app).empty()) << "nothing went to the browser";

    // The bar's back button at its left takes the person back to the page.
    ASSERT_TRUE(app->tap({24, 20 + 22}));
    EXPECT_TRUE(app->waitForScreen("back", [](const Screenshot& shot) {
        return testsupport::fills(shot, kPageColour);
    })) << "the back button did not bring the page back";
}

// A page whose bar has white buttons and title (on a dark bar) opens an
// in-app page: its white bar shows the way back in a colour that shows.
TEST_F(AppShopping, TheInAppPagesWhiteBarShowsItsBackButton) {
    app->page("/trade.html", "<style>html,body{margin:0;height:100%;background:rgb(230,120,20)}</style>", "Trade");
    Json configuration = app->configuration("/home.html");
    configuration["cbg"] = "#1e3c8c";
    configuration["cft"] = "#ffffff";
    ASSERT_NO_FATAL_FAILURE(
        startCalling(Json::array({bridgeCall("b.url", {{"url", app->url("/trade.html")}}, "inApp")}), configuration));
    EXPECT_EQ(answer("inApp"), ok());
    // The white bar, and at its left the back button: blue, not white.
    auto blue = [](const Rgba& c) { return c.b > 180 && c.r < 120; };
    EXPECT_TRUE(app->waitForScreen("in-app-back", [&](const Screenshot& shot) {
        return testsupport::fills(shot, kTradeColour) &&
               shot.countNear({150, 24, 75, 36}, Rgba{255, 255, 255}, 8) > 75 * 36 / 2 &&
               shot.count({0, 24, 80, 36}, blue) > 40;
    })) << "the back button does not show on the white bar";
    // The title shows too: dark ink in the middle of the bar.
    auto shot = app->screenshot("in-app-title");
    ASSERT_TRUE(shot);
    EXPECT_GT(shot->count({100, 24, 175, 36}, [](const Rgba& c) { return c.r + c.g + c.b < 200; }), 20)
        << "the title does not show on the white bar";
}

// A port on this machine that nothing listens on (it was free a moment ago).
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// An in-app page whose address cannot be reached shows the shell's error
// page under its white bar, not a blank page.
TEST_F(AppShopping, AnInAppPageThatCannotLoadShowsTheErrorPage) {
    int port = closedPort();
    ASSERT_GT(port, 0);
    std::string gone = "http://127.0.0.1:" + std::to_string(port) + "/gone.html";
    ASSERT_NO_FATAL_FAILURE(startCalling(Json::array({bridgeCall("b.url", {{"url", gone}}, "inApp")})));
    EXPECT_EQ(answer("inApp"), ok());
    // The white bar, then the error page: its picture and text on white.
    auto notWhite = [](const Rgba& c) { return c.r + c.g + c.b < 600; };
    EXPECT_TRUE(app->waitForScreen("in-app-failed", [&](const Screenshot& shot) {
        return shot.countNear({100, 24, 175, 36}, Rgba{255, 255, 255}, 8) > 175 * 36 / 2 &&
               testsupport::fills(shot, Rgba{255, 255, 255}, {0, 70, 375, 100}) &&
               shot.count({0, 64, 375, 603}, notWhite) > 1500;
    })) << "the page that could not load does not say so";
}

// Shopping links met while browsing: with the switch on, a link whose host
// matches the configured pattern goes to the Taobao app and the page stays;
// other links load as usual.
TEST_F(AppShopping, ShoppingLinksGoToTheTaobaoApp) {
    Json configuration = app->configuration("/home.html");
    configuration["b"] = std::int64_t{1} << 58;
    configuration["m40tb"] = "^shop\\.example$";
    testsupport::installBrowserStandIn(*app);
    app->page("/home.html",
              "<style>html,body{margin:0;height:100%;background:rgb(40,90,200)}"
              "a{position:absolute;left:0;width:375px;height:150px;display:block}</style>"
              "<a id=shop style='top:100px;background:#fff' href='https://shop.example/item?id=9'>shop</a>"
              "<a id=other style='top:400px;background:#000' href='/other.html'>other</a>"
              "<script>vqReport('ready', true)</script>");
    app->colourPage("/other.html", kTradeColour, "other");
    app->serveConfiguration(configuration);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    ASSERT_TRUE(app->waitForPageReport("ready", 60));
    // The page under the status bar: the white shop link, then the black one.
    auto home = [](const Screenshot& shot) {
        return testsupport::fills(shot, Rgba{255, 255, 255}, {0, 140, 375, 100}) &&
               testsupport::fills(shot, kPageColour, {0, 300, 375, 80}) &&
               testsupport::fills(shot, Rgba{0, 0, 0}, {0, 440, 375, 100});
    };
    ASSERT_TRUE(app->waitForScreen("home", home)) << "the links are not on the screen";

    ASSERT_TRUE(app->tap({187, 200}));
    auto opened = browserOpened(1);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://shop.example/item?id=9"}));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(home(*app->screenshot("after-shop-link"))) << "the page stays where it was";
    EXPECT_EQ(app->pageReports("ready").size(), 1u);

    ASSERT_TRUE(app->tap({187, 500}));
    EXPECT_TRUE(app->waitForPageReport("other", 30)) << "another link loads as usual";
    EXPECT_EQ(testsupport::browserOpened(*app).size(), 1u);
}

}  // namespace
