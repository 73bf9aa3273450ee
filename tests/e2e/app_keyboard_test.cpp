// The keyboard in the running vqapp while a page's alert, confirm or prompt
// is up: the panel owns it. Return answers the panel's default button,
// Escape its cancel one, a prompt's field takes the typing at once, and no
// key reaches the page behind (a focused button there must not fire again
// and repeat what it does).

#include "support/app_alert.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::alertBottom;
using testsupport::AppTest;
using testsupport::eventually;
using testsupport::Json;
using testsupport::pause;
using testsupport::Point;
using testsupport::Screenshot;

// A button that counts its clicks: the first asks an alert, the others a
// confirm; the page reports each click, each answer and each key it gets.
const char* kPayPage =
    "<style>html,body{margin:0;height:100%;background:rgb(30,160,90)}"
    "#pay{display:block;margin:80px auto;width:200px;height:80px;font:20px sans-serif;"
    "     border:0;background:rgb(40,60,200);color:#fff}</style>"
    "<button id='pay'>pay</button>"
    "<script>var clicks = 0;"
    "pay.addEventListener('click', function () {"
    "  vqReport('click', ++clicks);"
    "  if (clicks == 1) { alert('Paid'); vqReport('answer', 'alert'); }"
    "  else vqReport('answer', confirm('Pay again?'));"
    "});"
    "addEventListener('keydown', function (e) { vqReport('key', e.key); });"
    "addEventListener('load', function () {"
    "  var b = pay.getBoundingClientRect();"
    "  vqReport('ready', {innerHeight: innerHeight, x: b.left + b.width / 2, y: b.top + b.height / 2});"
    "});</script>";

// The same button asks a prompt with a default text each time.
const char* kNamePage =
    "<style>html,body{margin:0;height:100%;background:rgb(30,160,90)}"
    "#pay{display:block;margin:80px auto;width:200px;height:80px;font:20px sans-serif;"
    "     border:0;background:rgb(40,60,200);color:#fff}</style>"
    "<button id='pay'>name</button>"
    "<script>"
    "pay.addEventListener('click', function () { vqReport('answer', prompt('Name?', 'default name')); });"
    "addEventListener('keydown', function (e) { vqReport('key', e.key); });"
    "addEventListener('load', function () {"
    "  var b = pay.getBoundingClientRect();"
    "  vqReport('ready', {innerHeight: innerHeight, x: b.left + b.width / 2, y: b.top + b.height / 2});"
    "});</script>";

class AppKeyboard : public AppTest {
protected:
    // The button's middle in the window.
    Point start(const char* page = kPayPage) {
        app->page("/home.html", page);
        app->serveConfiguration(app->configuration("/home.html"));
        EXPECT_TRUE(app->start());
        auto ready = app->waitForPageReport("ready", 60);
        EXPECT_TRUE(ready && ready->is_object()) << app->log();
        if (!ready || !ready->is_object()) return {};
        double top = app->windowSize().height - ready->value("innerHeight", 0.0);
        return {ready->value("x", 0.0), top + ready->value("y", 0.0)};
    }
    bool alertShown(const std::string& name) {
        return app->waitForScreen(name, [](const Screenshot& s) { return alertBottom(s).has_value(); });
    }
    bool alertGone(const std::string& name) {
        return app->waitForScreen(name, [](const Screenshot& s) { return !alertBottom(s).has_value(); });
    }
    std::size_t answers() { return app->pageReports("answer").size(); }
    bool answered(std::size_t count) {
        return eventually([&] { return answers() >= count; }, 20);
    }
};

TEST_F(AppKeyboard, ReturnAndEscapeAnswerThePagesPanelsAndTheFocusedButtonDoesNotFireAgain) {
    Point pay = start();
    ASSERT_GT(pay.y, 0);

    // A click on the button (which then has the focus) asks the alert.
    ASSERT_TRUE(app->tap(pay));
    ASSERT_TRUE(alertShown("alert")) << "the page's alert did not come";
    ASSERT_TRUE(app->keys({"Return"}));
    ASSERT_TRUE(answered(1)) << "Return did not answer the alert";
    EXPECT_TRUE(alertGone("alert-answered"));
    pause(1.5);
    EXPECT_EQ(app->pageReports("click").size(), 1u) << "the Return reached the page's button too";

    // With no panel up Return goes to the page: the focused button asks the confirm.
    ASSERT_TRUE(app->keys({"Return"}));
    ASSERT_TRUE(alertShown("confirm")) << "the focused button did not take Return";
    ASSERT_TRUE(app->keys({"a"}));
    ASSERT_TRUE(app->keys({"Return"}));
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(app->pageReports("answer")[1], Json(true)) << "Return takes the default button";

    // Escape cancels the next confirm.
    ASSERT_TRUE(app->keys({"Return"}));
    ASSERT_TRUE(alertShown("confirm-again"));
    ASSERT_TRUE(app->keys({"Escape"}));
    ASSERT_TRUE(answered(3)) << "Escape did not answer the confirm";
    EXPECT_EQ(app->pageReports("answer")[2], Json(false)) << "Escape takes the cancel button";
    EXPECT_TRUE(alertGone("confirm-cancelled"));

    pause(1.5);
    EXPECT_EQ(app->pageReports("click").size(), 3u) << "a key meant for a panel reached the page's button";
    EXPECT_EQ(answers(), 3u);
    // The page saw the two Returns that asked the confirms, none of the
    // keys typed at the panels.
    EXPECT_EQ(app->pageReports("key"), (std::vector<Json>{Json("Enter"), Json("Enter")}))
        << "keys typed at a panel reached the page";
}

// A prompt is typed into as it shows: the typing replaces the selected
// default text and Return answers what was typed; Escape answers null.
TEST_F(AppKeyboard, APromptTakesTheTypingAtOnceReturnAnswersItAndEscapeCancels) {
    Point button = start(kNamePage);
    ASSERT_GT(button.y, 0);

    ASSERT_TRUE(app->tap(button));
    ASSERT_TRUE(alertShown("prompt")) << "the page's prompt did not come";
    ASSERT_TRUE(app->keys({"Shift_L", "j"}));
    ASSERT_TRUE(app->keys({"o"}));
    ASSERT_TRUE(app->keys({"Return"}));
    ASSERT_TRUE(answered(1)) << "Return did not answer the prompt";
    EXPECT_EQ(app->pageReports("answer")[0], Json("Jo")) << "the typed text is the answer";
    EXPECT_TRUE(alertGone("prompt-answered"));

    // Escape cancels the next one, whatever was typed.
    ASSERT_TRUE(app->tap(button));
    ASSERT_TRUE(alertShown("prompt-again"));
    ASSERT_TRUE(app->keys({"x"}));
    ASSERT_TRUE(app->keys({"Escape"}));
    ASSERT_TRUE(answered(2)) << "Escape did not answer the prompt";
    EXPECT_EQ(app->pageReports("answer")[1], Json()) << "Escape gives the page null";
    EXPECT_TRUE(alertGone("prompt-cancelled"));
    EXPECT_TRUE(app->pageReports("key").empty()) << "keys typed at the prompt reached the page";
}

}  // namespace
