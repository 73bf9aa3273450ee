// The running vqapp keeps the phone's contracts in its window: a pull at the
// top of the home page refreshes it, and the page's exit call sends the
// window away until the application is started again.

#include "support/app_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::AppTest;
using testsupport::eventually;
using testsupport::Json;
using testsupport::pause;
using testsupport::XDisplay;

// Reports each load and what the page can see of the application's state.
const char* kCountingPage =
    "<style>html,body{margin:0}div{height:2000px;background:linear-gradient(#c030a0,#3030c0)}</style><div></div>"
    "<script>vqReport('loaded', performance.now());"
    "document.addEventListener('visibilitychange', function () { vqReport('visibility', document.visibilityState); });"
    "addEventListener('scroll', function () { if (scrollY > 0) vqReport('scrolled', scrollY); });"
    "</script>";

class AppPlatform : public AppTest {};

TEST_F(AppPlatform, APullAtTheTopOfTheHomePageRefreshesIt) {
    app->page("/home.html", kCountingPage);
    app->serveConfiguration(app->configuration("/home.html"));  // pull-to-refresh is on by default
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    ASSERT_TRUE(app->waitForPageReport("loaded"));
    ASSERT_EQ(app->pageReports("loaded").size(), 1u);

    ASSERT_TRUE(app->drag({187, 150}, {187, 450}, 0.8));
    ASSERT_TRUE(eventually([&] { return app->pageReports("loaded").size() >= 2; }, 20)) << "the page was loaded again";
    EXPECT_EQ(app->pageReports("loaded").size(), 2u);

    // Scrolled down, a drag is the page's own and refreshes nothing.
    // The reloaded page takes the wheel once its refresh has closed: turn it
    // until the page is well away from its top.
    auto scrolledAway = [&] {
        auto reports = app->pageReports("scrolled");
        return !reports.empty() && reports.back().is_number() && reports.back().get<double>() >= 200;
    };
    ASSERT_TRUE(eventually(
        [&] {
            app->scroll({187, 300}, 5);
            return eventually(scrolledAway, 1);
        },
        20))
        << "the wheel scrolls the reloaded page";
    // The window hears that the page left its top from the web process, on
    // another road than the page's reports: give it a moment.
    pause(1);
    ASSERT_TRUE(app->drag({187, 150}, {187, 450}, 0.8));
    pause(2);
    EXPECT_EQ(app->pageReports("loaded").size(), 2u);
}

TEST_F(AppPlatform, ExitSendsTheWindowAwayAndAnotherStartBringsItBack) {
    Json configuration = app->configuration("/home.html");
    configuration["b"] = 1ull << 8;  // the script bridge
    app->page("/home.html", std::string(kCountingPage) +
                                "<script>window.VMRACallbacks = [function (bridge) {"
                                "  vqReport('bridge', true);"
                                "  document.addEventListener('click', function () { bridge.callHandler('exit', {}); });"
                                "}];"
                                "var f = document.createElement('iframe'); f.style.display = 'none';"
                                "f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);"
                                "</script>");
    app->serveConfiguration(configuration);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    ASSERT_TRUE(app->waitForPageReport("bridge"));

    ASSERT_TRUE(app->tap({187, 300}));
    XDisplay display;
    ASSERT_TRUE(display.problem().empty()) << display.problem();
    EXPECT_TRUE(eventually([&] { return !display.findWindow(app->pid()); }, 10)) << "the window left the screen";
    EXPECT_TRUE(app->running()) << "the process goes on";

    EXPECT_EQ(app->run({}), 0);
    EXPECT_TRUE(app->waitForWindow(10)) << "another start brings the window back";
    EXPECT_TRUE(app->running());
}

}  // namespace
