// A page's "net" request in the running vqapp outlives the page: a person
// taps "order" on a pushed page, which posts the order and goes back to the
// home page before the server has answered. The server still gets every
// attempt, each whole, after the page has gone.

#include "support/app_pages.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

namespace {

using testsupport::AppTest;
using testsupport::Json;
using testsupport::Reply;
using testsupport::Request;
using testsupport::Rgba;
using testsupport::Screenshot;

const Rgba kHomeColour{40, 90, 200};
const Rgba kOrderColour{200, 120, 40};

// A page in one colour that starts the script bridge, reports "ready", and
// runs `onTap` (with `bridge` in scope) when it is tapped.
std::string tappablePage(const std::string& colour, const std::string& onTap) {
    return "<style>html,body{margin:0;height:100%;background:" + colour +
           "}</style><script>"
           "window.VMRACallbacks = [function (bridge) {"
           "  vqReport('ready', location.pathname);"
           "  document.addEventListener('click', function () {" +
           onTap +
           "  });"
           "}];"
           "var f = document.createElement('iframe'); f.style.display = 'none';"
           "f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);"
           "</script>";
}

class AppNetLanes : public AppTest {};

TEST_F(AppNetLanes, AnOrderPostedJustBeforeThePageGoesBackHomeReachesTheServerWithEveryAttempt) {
    // The first attempt is answered (a server error) only once the page has
    // gone; the second succeeds.
    auto attempts = std::make_shared<std::atomic<int>>(0);
    auto pageGone = std::make_shared<std::promise<void>>();
    app->pages().route("POST", "/order", [attempts, gone = pageGone->get_future().share()](const Request&) {
        if (++*attempts > 1) return Reply::text("ordered");
        gone.wait_for(std::chrono::seconds(60));
        return Reply::text("busy", 503);
    });
    app->page("/home.html", "<script>vqReport('home', location.href)</script>" +
                                tappablePage("rgb(40,90,200)",
                                             "bridge.callHandler('open', {url: location.origin + '/order.html'});"));
    const std::string order =
        Json{{"url", app->url("/order")}, {"method", "POST"}, {"params", {{"orderid", "A-1"}, {"note", "two cups"}}}}
            .dump();
    app->page("/order.html",
              tappablePage("rgb(200,120,40)", "bridge.callHandler('net', " + order +
                                                  ", function (a) { vqReport('answer', a); });"
                                                  "vqReport('ordered', true);"
                                                  "setTimeout(function () {"
                                                  "  bridge.callHandler('backToHome', {loadHomePage: true});"
                                                  "}, 800);"));
    Json c = app->configuration("/home.html");
    c["b"] = std::uint64_t{1} << 8;  // the script bridge
    app->serveConfiguration(c);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    ASSERT_TRUE(app->waitForPageReport("ready"));
    ASSERT_TRUE(app->waitForScreen("home", [](const Screenshot& s) { return testsupport::fills(s, kHomeColour); }));

    // The person opens the order page and taps to order.
    ASSERT_TRUE(app->tap({187, 400}));
    ASSERT_TRUE(app->waitForScreen("order", [](const Screenshot& s) { return testsupport::fills(s, kOrderColour); }));
    ASSERT_TRUE(testsupport::eventually([&] { return app->pageReports("ready").size() == 2; }, 30))
        << "the order page did not start its bridge";
    ASSERT_TRUE(app->tap({187, 400}));
    ASSERT_TRUE(app->waitForPageReport("ordered"));

    // 0.8 s later the page goes back home, which loads the home page again.
    ASSERT_TRUE(testsupport::eventually([&] { return app->pageReports("home").size() == 2; }, 30))
        << "the page did not go back home";
    ASSERT_TRUE(
        app->waitForScreen("home-again", [](const Screenshot& s) { return testsupport::fills(s, kHomeColour); }));
    EXPECT_EQ(app->pages().requestsFor("/order").size(), 1u) << "the first attempt was made while the page was up";
    pageGone->set_value();

    // Two seconds after the failure the order is sent again, and answered.
    ASSERT_TRUE(app->pages().waitFor(
        [](const auto& all) {
            return std::count_if(all.begin(), all.end(), [](const Request& r) { return r.path == "/order"; }) == 2;
        },
        30))
        << "the order was not tried again after its page had gone";
    for (const auto& attempt : app->pages().requestsFor("/order")) {
        EXPECT_EQ(attempt.form()["orderid"], "A-1");
        EXPECT_EQ(attempt.form()["note"], "two cups") << "the whole order each time";
    }
    EXPECT_TRUE(app->running());
}

}  // namespace
