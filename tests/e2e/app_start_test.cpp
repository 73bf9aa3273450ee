// Starting the running vqapp as a user does: the splash with its countdown
// and skip button, and the guide, shown once per guide version.

#include "platform/media/image.h"
#include "support/app_alert.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ui::Rect;
using testsupport::AppTest;
using testsupport::fills;
using testsupport::Json;
using testsupport::Reply;
using testsupport::Request;
using testsupport::Rgba;
using testsupport::Screenshot;

const Rgba kPageColour{192, 48, 160};
const Rgba kGuideFirst{230, 120, 20};
const Rgba kGuideSecond{20, 160, 150};

// The countdown button of a 375-point-wide screen, and its middle.
const Rect kSkipButton{329, 30, 36, 36};
const platform::ui::Point kSkipMiddle{347, 48};

bool pageShown(const Screenshot& shot) { return fills(shot, kPageColour); }
// The splash: the package's blue picture over most of the screen, and the
// countdown ring's red track.
bool splashShown(const Screenshot& shot) {
    int blue = shot.count({0, 100, 375, 400}, [](const Rgba& c) { return c.b > 170 && c.r < 90 && c.g < 150; });
    int red = shot.count(kSkipButton, [](const Rgba& c) { return c.r > 180 && c.g < 70 && c.b < 70; });
    return blue > 375 * 400 * 0.8 && red > 20;
}

// A picture of one colour, as large as the screen (so that no scaling
// blurs its edges).
std::string solidPng(const Rgba& c) {
    const int w = 375, h = 667;
    std::vector<std::uint8_t> rgba;
    rgba.reserve(w * h * 4);
    for (int i = 0; i < w * h; ++i)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                 static_cast<std::uint8_t>(c.b), 255});
    auto png = platform::Image(w, h, std::move(rgba)).pngData();
    return std::string(png.begin(), png.end());
}

class AppStart : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        app->colourPage("/home.html", kPageColour);
    }
    Json withSplash(int delay) {
        Json c = app->configuration("/home.html");
        c["splash"] = Json{{"delay", delay}};
        return c;
    }
};

TEST_F(AppStart, TheSplashCountsDownAndGivesWayToThePage) {
    // Long enough to be seen on a slow machine, short enough to wait for.
    app->serveConfiguration(withSplash(8));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForScreen("splash", splashShown)) << "the splash with its countdown";
    // Nobody touches anything: the ring runs out and the page shows.
    EXPECT_TRUE(app->waitForScreen("after-countdown", pageShown, 30));
    EXPECT_TRUE(app->waitForPageReport("loaded"));
}

TEST_F(AppStart, TheSkipButtonEndsTheSplashAndATapElsewhereDoesNot) {
    // A countdown far longer than the test waits.
    app->serveConfiguration(withSplash(120));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForScreen("splash", splashShown));
    ASSERT_TRUE(app->waitForPageReport("loaded")) << "the page loads under the splash";

    // Without a tap address a tap on the picture does nothing.
    ASSERT_TRUE(app->tap({187, 300}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    auto still = app->screenshot("after-tap-on-picture");
    ASSERT_TRUE(still);
    EXPECT_TRUE(splashShown(*still));

    ASSERT_TRUE(app->tap(kSkipMiddle));
    EXPECT_TRUE(app->waitForScreen("after-skip", pageShown, 15)) << "skip ends the splash long before its countdown";
}

class AppGuide : public AppStart {
protected:
    void SetUp() override {
        AppStart::SetUp();
        if (IsSkipped()) return;
        std::string first = solidPng(kGuideFirst), second = solidPng(kGuideSecond);
        app->pages().route("GET", "/guide1.png", [first](const Request&) { return Reply::bytes(first, "image/png"); });
        app->pages().route("GET", "/guide2.png",
                           [second](const Request&) { return Reply::bytes(second, "image/png"); });
    }
    Json withGuide(int version) {
        Json c = withSplash(1);
        c["guide"] = Json{{"imgs", {app->url("/guide1.png"), app->url("/guide2.png")}}, {"verCode", version}};
        return c;
    }
    // The guide's page of that colour fills the screen's width.
    bool guideShows(const std::string& name, const Rgba& colour) {
        return app->waitForScreen(name, [&](const Screenshot& s) { return fills(s, colour, {0, 250, 375, 200}); });
    }
};

TEST_F(AppGuide, IsShownOncePerVersionPagedByDragAndLeftByItsStartButton) {
    app->serveConfiguration(withGuide(3));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(guideShows("guide-first-page", kGuideFirst)) << "the guide follows the splash";

    // Paging: a drag to the left settles on the second picture.
    ASSERT_TRUE(app->drag({320, 330}, {30, 330}));
    ASSERT_TRUE(guideShows("guide-second-page", kGuideSecond)) << "the scroller stops at the page's edge";
    auto onLast = app->screenshot("guide-start-button");
    ASSERT_TRUE(onLast);
    // The start button on the last page's lower right (it pulses between
    // full and faint, so only its standing out from the page is certain).
    EXPECT_GT(onLast->count({311, 603, 44, 44}, [](const Rgba& c) { return !near(c, kGuideSecond, 24); }), 200);

    ASSERT_TRUE(app->tap({333, 625}));
    ASSERT_TRUE(app->waitForScreen("after-guide", pageShown, 15));

    // The same version again: straight to the page.
    app->stop();
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForScreen("second-start", pageShown, 40));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto later = app->screenshot("second-start-later");
    ASSERT_TRUE(later);
    EXPECT_TRUE(pageShown(*later)) << "no guide for a version already shown";
    EXPECT_EQ(app->gatewayRequests().size(), 2u) << "one configuration request a start";

    // A new version is shown again.
    app->stop();
    app->serveConfiguration(withGuide(4));
    ASSERT_TRUE(app->start());
    EXPECT_TRUE(guideShows("new-version", kGuideFirst));
}

TEST_F(AppGuide, TheOneTimeNoticeStaysAboveTheGuide) {
    Json c = withGuide(1);
    c["alert"] = "A notice shown once";
    app->serveConfiguration(c);
    ASSERT_TRUE(app->start());
    // The guide comes under the notice, dimmed by it.
    const Rgba dimmed{kGuideFirst.r * 6 / 10, kGuideFirst.g * 6 / 10, kGuideFirst.b * 6 / 10};
    ASSERT_TRUE(app->waitForScreen("notice-over-guide", [&](const Screenshot& s) {
        return testsupport::alertBottom(s) && s.countNear({0, 250, 30, 200}, dimmed, 12) > 30 * 200 * 0.9;
    })) << "the notice is not on screen above the guide";
    ASSERT_TRUE(testsupport::answerAlert(*app, "notice", 0));
    EXPECT_TRUE(guideShows("guide-after-notice", kGuideFirst)) << "the guide is not there once the notice is answered";
}

}  // namespace
