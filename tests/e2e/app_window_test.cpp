// The window of the running vqapp around rotation and Back: a home page
// without a navigation bar follows the status bar as the device turns, and
// the page-load line leaves nothing behind when a pushed page is left.
// Read from the pages' reports and the screen.

#include "support/app_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using platform::ui::Point;
using testsupport::AppTest;
using testsupport::eventually;
using testsupport::fills;
using testsupport::Json;
using testsupport::Rgba;
using testsupport::Screenshot;

const Rgba kHomeColour{40, 90, 200};
const Rgba kSecondColour{200, 120, 40};
// The page-load line is green.
bool isLine(const Rgba& c) { return c.g > 200 && c.r < 80 && c.b < 80; }

std::uint64_t bit(int n) { return std::uint64_t{1} << n; }

// A page of one colour that reports its path under `key`, and its viewport
// under "size" as it loads and at every resize; with a link, the link
// fills the page's lower part.
std::string colourBody(const std::string& css, const std::string& key, const std::string& link = "") {
    std::string body = "<style>html,body{margin:0;height:100%;background:" + css +
                       "}a{position:fixed;left:0;right:0;bottom:0;height:120px;color:#fff}</style>";
    if (!link.empty()) body += "<a href='" + link + "'>next</a>";
    return body + "<script>vqReport(" + Json(key).dump() +
           ", location.pathname);"
           "function size(){ vqReport('size', {w: innerWidth, h: innerHeight}); }"
           "addEventListener('resize', size); size();</script>";
}

class AppWindow : public AppTest {
protected:
    void startOn(Json configuration) {
        app->page("/home.html", colourBody("rgb(40,90,200)", "home", "/second.html"));
        app->page("/second.html", colourBody("rgb(200,120,40)", "second") +
                                      "<script>addEventListener('pagehide', function () {"
                                      "  navigator.sendBeacon('/__report/left', JSON.stringify(location.pathname));"
                                      "});</script>");
        configuration["url"] = app->url("/home.html");
        app->serveConfiguration(configuration);
        ASSERT_TRUE(app->start());
        ASSERT_TRUE(app->waitForPageReport("home", 60)) << app->log();
        ASSERT_TRUE(app->waitForWindow());
        ASSERT_TRUE(app->waitForScreen("home", [](const Screenshot& s) { return fills(s, kHomeColour); }));
    }
    // The page's viewport as it last reported it.
    Json lastSize() {
        auto all = app->pageReports("size");
        return all.empty() ? Json() : all.back();
    }
    bool waitForSize(double w, double h) {
        Json want = {{"w", w}, {"h", h}};
        return eventually([&] { return lastSize() == want; }, 30);
    }
};

TEST_F(AppWindow, AHomePageWithoutTheBarFollowsTheStatusBarThroughRotations) {
    Json c = app->configuration();
    c["b"] = bit(8) | bit(32);  // the script bridge, all four orientations; no bar
    ASSERT_NO_FATAL_FAILURE(startOn(c));
    EXPECT_TRUE(waitForSize(375, 647)) << lastSize().dump();

    // Landscape hides the status bar: the page reaches the top.
    ASSERT_TRUE(app->keys({"Control_L", "Right"}));
    EXPECT_TRUE(waitForSize(667, 375)) << "a band is left where the status bar was: " << lastSize().dump();
    EXPECT_TRUE(app->waitForScreen("landscape", [](const Screenshot& s) {
        return s.width() == 667 && fills(s, kHomeColour, {0, 0, 667, 20}) && s.count({0, 0, 667, 4}, isLine) == 0;
    })) << "the top of the landscape window is not the page";

    // Back in portrait the page starts below the status bar again.
    ASSERT_TRUE(app->keys({"Control_L", "Left"}));
    EXPECT_TRUE(waitForSize(375, 647)) << "the page lies under the status bar: " << lastSize().dump();
    EXPECT_TRUE(app->waitForScreen("portrait", [](const Screenshot& s) {
        return s.width() == 375 && fills(s, kHomeColour, {0, 24, 375, 600});
    }));
}

TEST_F(AppWindow, BackFromAPushedPageLeavesNoLoadLineBehind) {
    Json c = app->configuration();  // "ls" 1: the load line
    c["b"] = bit(2) | bit(8);       // the bar shows, links open pages
    ASSERT_NO_FATAL_FAILURE(startOn(c));

    ASSERT_TRUE(app->tap({187, 667 - 60}));
    ASSERT_TRUE(app->waitForPageReport("second")) << "the link was not followed";
    ASSERT_TRUE(app->waitForScreen("second", [](const Screenshot& s) { return fills(s, kSecondColour); }));
    // The bar's back button, under the status bar at the bar's left.
    ASSERT_TRUE(app->tap({30, 20 + 22}));
    ASSERT_TRUE(app->waitForScreen("back", [](const Screenshot& s) { return fills(s, kHomeColour); }));
    ASSERT_TRUE(app->waitForPageReport("left")) << "the page that was left kept its content";

    // The left page empties itself; nothing of that load shows. The line
    // would stay for good, so a moment's look is enough.
    testsupport::pause(1.5);
    auto shot = app->screenshot("after-back");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->count({0, 0, 375, 4}, isLine), 0) << "a load line at the top of the window";
    EXPECT_EQ(shot->count({0, 60, 375, 5}, isLine), 0) << "a load line under the bar";
}

}  // namespace
