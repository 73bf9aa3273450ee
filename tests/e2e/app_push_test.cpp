// A push reaching the running vqapp: while the application is active the
// person is asked before its page opens; from the background the page
// opens at once.

#include "support/app_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using platform::ui::Point;
using testsupport::AppTest;
using testsupport::fills;
using testsupport::Json;
using testsupport::Rgba;
using testsupport::Screenshot;

const Rgba kBoxColour{247, 247, 247};  // the alert's box
// Each probe sits a quarter of kAlertWidth either side of the middle, which is the centre of each
// button half; kButtonHeight is both the fewest box rows that count as an alert and twice the
// tap's height above the box's lower edge.
const double kAlertWidth = 270, kButtonHeight = 44;

const Rgba kHomeColour{192, 48, 160}, kPushedColour{20, 160, 150};

bool pageShown(const Screenshot& shot) { return fills(shot, kHomeColour); }
bool pushedPageShown(const Screenshot& shot) { return fills(shot, kPushedColour); }

// The lower edge of the alert's box in the middle of the screen, found by
// its colour; absent when no alert shows.
std::optional<double> alertBottom(const Screenshot& shot) {
    double middle = shot.width() / 2.0;
    std::optional<double> bottom;
    // Rows are counted over the whole column, not as one unbroken run; bottom ends as the row just
    // under the last match, so rows 300 to 343 matching give 44 rows and a bottom of 344.
    int rows = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // Both button halves' colour at the same height: the box.
        if (near(shot.at(middle - kAlertWidth / 4, y), kBoxColour, 4) &&
            near(shot.at(middle + kAlertWidth / 4, y), kBoxColour, 4)) {
            bottom = y + 1;
            ++rows;
        }
    }
    // Fewer matching rows than one button's height are taken as stray pixels of that colour, not
    // an alert.
    if (rows < kButtonHeight) return std::nullopt;
    return bottom;
}

class AppPush : public AppTest {
protected:
    // Each test starts only after the page has reported "loaded" and the home colour fills the
    // screen, so a later colour change can only come from the push.
    void SetUp() override {
        AppTest::SetUp();
        // A skipped base setup has no running app to prepare.
        if (IsSkipped()) return;
        app->colourPage("/home.html", kHomeColour);
        // Both push targets share one colour and report, so the screen alone cannot tell them
        // apart; the tests check the reported path instead.
        for (const char* path : {"/first.html", "/second.html"}) app->colourPage(path, kPushedColour, "pushed");
        app->serveConfiguration(app->configuration("/home.html"));
        ASSERT_TRUE(app->start());
        ASSERT_TRUE(app->waitForPageReport("loaded"));
        ASSERT_TRUE(app->waitForScreen("home", pageShown));
    }
    // A JPush payload that names a page of the page server.
    std::string payload(const std::string& path, const std::string& alert = "新消息") {
        Json p = {{"_j_uid", 42}, {"url", app->url(path)}, {"aps", {{"alert", alert}}}};
        // The counter is incremented first, so the first payload is push1.json, and each later
        // payload gets its own file instead of overwriting an earlier one.
        return app->writeFile("push" + std::to_string(++pushes_) + ".json", p.dump());
    }
    // Taps the left (0, cancel) or right (1, open) button of the alert on screen.
    void answerAlert(const std::string& name, int button) {
        std::optional<double> bottom;
        // The predicate stores the edge it found, so the tap uses the edge from the screenshot
        // that passed.
        ASSERT_TRUE(app->waitForScreen(name, [&](const Screenshot& s) {
            return (bottom = alertBottom(s)).has_value();
        })) << "the person is asked";
        double middle = app->windowSize().width / 2;
        double x = button == 0 ? middle - kAlertWidth / 4 : middle + kAlertWidth / 4;
        // Half a button above the lower edge hits the button's middle: a bottom of 400 gives a tap
        // at y 378.
        ASSERT_TRUE(app->tap(Point{x, *bottom - kButtonHeight / 2}));
    }

private:
    int pushes_ = 0;
};

TEST_F(AppPush, WhileActiveThePageOpensOnlyWhenThePersonSaysOpen) {
    ASSERT_EQ(app->run({"--push", payload("/first.html")}), 0) << app->log();
    ASSERT_NO_FATAL_FAILURE(answerAlert("asked-first", 0));
    // The pause gives a wrongly opened page time to be requested before the check.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(app->pageRequested("/first.html")) << "cancelled: the page stays closed";
    auto after = app->screenshot("after-cancel");
    ASSERT_TRUE(after);
    EXPECT_FALSE(alertBottom(*after)) << "the alert went";

    ASSERT_EQ(app->run({"--push", payload("/second.html")}), 0);
    ASSERT_NO_FATAL_FAILURE(answerAlert("asked-second", 1));
    auto opened = app->waitForPageReport("pushed");
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, Json("/second.html"));
    EXPECT_TRUE(app->waitForScreen("opened", pushedPageShown)) << "the pushed page comes on screen";
    // Opening the second push must not also open the first, cancelled one.
    EXPECT_FALSE(app->pageRequested("/first.html"));
}

TEST_F(AppPush, ALongAlertScrollsItsMessageAndKeepsItsButtonsOnScreen) {
    std::string text;
    // Lines are added until the text is at least 6000 characters long, then it is cut to exactly
    // 6000.
    for (int line = 1; text.size() < 6000; ++line) text += "Notice line " + std::to_string(line) + ". ";
    ASSERT_EQ(app->run({"--push", payload("/first.html", text.substr(0, 6000))}), 0) << app->log();
    std::optional<double> bottom;
    ASSERT_TRUE(app->waitForScreen("long", [&](const Screenshot& s) { return (bottom = alertBottom(s)).has_value(); }));
    double height = app->windowSize().height;
    EXPECT_LT(*bottom, height - 10) << "the box runs off the screen";

    // The message scrolls under the wheel; the buttons stay.
    const platform::ui::Rect message{app->windowSize().width / 2 - 100, 100, 200, 200};
    // This is the reference picture for the message area, taken before any scrolling.
    auto before = app->screenshot("long-top");
    ASSERT_TRUE(before);
    // The wheel turns at the middle of the message area, so the message scrolls and the buttons do
    // not.
    ASSERT_TRUE(app->scroll({app->windowSize().width / 2, 200}, 5));
    auto changed = [&](const Screenshot& s) {
        int differing = 0;
        for (int y = int(message.y); y < int(message.maxY()); ++y)
            for (int x = int(message.x); x < int(message.maxX()); ++x)
                differing += !near(s.at(x, y), before->at(x, y), 30);
        // More than 200 of the area's 40000 pixels must differ by over 30 before the message
        // counts as scrolled.
        return differing > 200;
    };
    EXPECT_TRUE(app->waitForScreen("long-scrolled", changed)) << "the message did not scroll";
    auto scrolled = app->screenshot("long-scrolled-buttons");
    ASSERT_TRUE(scrolled);
    EXPECT_EQ(alertBottom(*scrolled), bottom) << "the box moved";

    ASSERT_NO_FATAL_FAILURE(answerAlert("long-answer", 1));
    EXPECT_TRUE(app->waitForPageReport("pushed")) << "the alert's open button could not be reached";
    EXPECT_TRUE(app->waitForScreen("long-opened", pushedPageShown));
}

TEST_F(AppPush, FromTheBackgroundThePageOpensWithoutAsking) {
    // No alert is answered here: the page report alone shows that the push opened without asking.
    ASSERT_EQ(app->run({"--push-background", payload("/first.html")}), 0) << app->log();
    auto opened = app->waitForPageReport("pushed");
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, Json("/first.html"));
    EXPECT_TRUE(app->waitForScreen("opened", pushedPageShown)) << "the pushed page comes on screen, nobody asked";
}

}  // namespace
