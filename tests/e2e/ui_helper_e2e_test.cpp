// The UI helpers on the real screen: a page opened with UiHelper on the
// application's navigation controller shows a WebKit page under the
// configured navigation bar, with an alert and a toast over it.

#include "platform/gtk/window_host.h"
#include "shell_window.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/window.h"
#include "support/e2e_wait.h"
#include "support/http_server.h"
#include "support/screenshot.h"
#include "ui/ui_helper.h"
#include "ui/vq_navigation_controller.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using platform::ui::Rect;
using testsupport::Rgba;
using testsupport::Screenshot;

// The configured bar colour and the page's own background.
const char* const kBarHex = "#1E50C8";
const Rgba kBar{30, 80, 200, 255};
const Rgba kPage{240, 192, 32, 255};
// An alert dims what lies under it with black at 40 %.
Rgba dimmed(const Rgba& c) { return {c.r * 6 / 10, c.g * 6 / 10, c.b * 6 / 10, 255}; }
bool isDark(const Rgba& c) { return c.r < 60 && c.g < 60 && c.b < 60; }
bool isLight(const Rgba& c) { return c.r > 230 && c.g > 230 && c.b > 230; }

// The screenshot is left in the build folder for a look.
std::string screenshotPath() {
    return (std::filesystem::path(VQ_DEMO_BUNDLE).parent_path() / "ui_helper_e2e.png").string();
}

class UiHelperE2E : public ::testing::Test {
protected:
    void SetUp() override {
        server.route("GET", "/page.html", [](const testsupport::Request&) {
            return testsupport::Reply::html(
                "<html><head><title>ready</title><style>html,body{margin:0;height:100%;background:#F0C020}"
                "</style></head><body></body></html>");
        });
        server.start();

        auto model = testsupport::ShellWindow::model(server.url("/page.html"));
        model->cbg = kBarHex;
        model->csb = kBarHex;
        model->cft = "#FFFFFF";
        model->b = 1u << 2;  // pages show the navigation bar
        shell = std::make_unique<testsupport::ShellWindow>(model);
        nav = shell->nav;
        window = shell->window;
        host = shell->host;
        ASSERT_TRUE(shell->waitForSize()) << "the window never got the device's size";
    }

    void TearDown() override {
        nav.reset();
        window.reset();
        host.reset();
        shell.reset();
        server.stop();
    }

    std::unique_ptr<Screenshot> shoot() {
        host->syncNow();
        host->waitForFrame();
        std::string error;
        EXPECT_TRUE(host->saveScreenshot(screenshotPath(), &error)) << error;
        return Screenshot::load(screenshotPath());
    }

    testsupport::HttpServer server;
    std::unique_ptr<testsupport::ShellWindow> shell;
    std::shared_ptr<VQNavigationController> nav;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::gtk::WindowHost> host;
};

TEST_F(UiHelperE2E, PageUnderTheBarWithAnAlertAndAToastOverIt) {
    auto web = UiHelper::startUrl(server.url("/page.html"), std::nullopt);
    ASSERT_TRUE(web) << "the page controller made no web view";
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("ready"); }, 20))
        << "the page did not load";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->isTransitioning(); }));

    // WebKit paints a little after the load: wait for the page's colour.
    Rect barFrame = nav->navigationBar()->convertToWindow(nav->navigationBar()->bounds());
    Rect pageFrame = web->convertToWindow(web->bounds());
    double barY = barFrame.midY();
    double pageY = pageFrame.y + 100;
    std::unique_ptr<Screenshot> shot;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            shot = shoot();
            return shot && testsupport::near(shot->at(187, pageY), kPage, 12);
        },
        20))
        << "the page never painted; at the middle: " << (shot ? shot->at(187, pageY) : Rgba{});
    EXPECT_TRUE(testsupport::near(shot->at(30, barY), kBar, 12)) << shot->at(30, barY);

    // An alert, then a toast above everything; the toast stays two seconds.
    bool okRan = false;
    UiHelper::alertWithTitle(std::string("Title"), std::string("An alert over the page"), [&] { okRan = true; });
    auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(nav->presentedViewController());
    ASSERT_TRUE(alert);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !alert->isBeingPresented(); }));
    UiHelper::toast("Saved");
    auto toast = platform::ui::HUD::HUDForView(window);
    ASSERT_TRUE(toast);
    testsupport::spinFor(platform::ui::HUD::kFadeDuration + 0.1);
    shot = shoot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(toast->superview(), window) << "the toast left before the screenshot";

    // Under the alert's dimming: the bar's colour on top, the page below it.
    EXPECT_TRUE(testsupport::near(shot->at(30, barY), dimmed(kBar), 14)) << shot->at(30, barY);
    EXPECT_TRUE(testsupport::near(shot->at(30, pageY), dimmed(kPage), 14)) << shot->at(30, pageY);

    // The alert's light box in the centre, its button where the model puts it.
    Rect centre{window->frame().midX() - 60, window->frame().midY() - 10, 120, 20};
    EXPECT_GT(shot->count(centre, isLight), 0.6 * centre.width * centre.height);
    auto button = alert->buttonForAction(alert->actions()[0]);
    ASSERT_TRUE(button);
    Rect buttonFrame = button->convertToWindow(button->bounds());
    EXPECT_TRUE(isLight(shot->at(buttonFrame.x + 6, buttonFrame.y + 6)))
        << shot->at(buttonFrame.x + 6, buttonFrame.y + 6);

    // The toast's dark box 60 points above the bottom, around its text.
    Rect box = toast->convertRect(toast->boxFrame(), nullptr);
    EXPECT_NEAR(box.midY(), window->frame().height - 60, 1);
    EXPECT_TRUE(isDark(shot->at(box.x + 4, box.midY()))) << shot->at(box.x + 4, box.midY());
    EXPECT_TRUE(isDark(shot->at(box.maxX() - 4, box.midY()))) << shot->at(box.maxX() - 4, box.midY());
    EXPECT_GT(shot->count(box, isDark), 0.5 * box.width * box.height);
    EXPECT_GT(shot->count(box, isLight), 0) << "the toast's text";

    EXPECT_FALSE(okRan);
}

}  // namespace
