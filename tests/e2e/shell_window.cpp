/*
 * Builds the real-engine shell that the end-to-end tests run in. useRealScreen starts the GTK
 * backend with a fixed device profile. ShellWindow hands the test's model to Net, resets the web
 * view's shared configuration and hosts a navigation controller over a white root in a presented
 * window. Tests load pages with open, which uses UiHelper::startUrl and waits for the page title
 * and for the end of any transition. They run scripts with evalScript, which spins the loop until
 * an answer or the time-out. Destruction closes the window, clears the model from Net and resets
 * the shared configuration again.
 */
#include "shell_window.h"

#include "config/net.h"
#include "platform/core/run_loop.h"
#include "platform/device/device.h"
#include "platform/gtk/backend.h"
#include "platform/ui/geometry.h"
#include "support/e2e_wait.h"
#include "ui/ui_helper.h"

#include <gtest/gtest.h>

namespace testsupport {

// The device is the iphone8 profile in orientation 1, so every shell shares one screen size.
void useRealScreen() {
    platform::gtk::Backend::initialize();
    platform::Device::setCurrent(*platform::Device::profileNamed("iphone8"));
    platform::Device::setOrientation(1);
}

std::optional<platform::Json> evalScript(platform::web::WebView& web, const std::string& script,
                                         double timeoutSeconds) {
    // The answer may come after the time-out: it must not write into this frame then.
    auto answer = std::make_shared<std::optional<std::optional<platform::Json>>>();
    web.evaluateJavaScript(script,
                           [answer](std::optional<platform::Json> value, std::optional<platform::web::WebError> error) {
                               if (error)
                                   *answer = std::optional<platform::Json>();
                               else
                                   *answer = value ? *value : platform::Json("undefined");
                           });
    // A time-out gives nullopt.
    if (!waitUntil([&] { return answer->has_value(); }, timeoutSeconds)) return std::nullopt;
    return **answer;
}

std::shared_ptr<VQModel> ShellWindow::model(const std::string& url) {
    auto model = std::make_shared<VQModel>();
    model->isOk = true;
    model->url = url;
    // The wall time is cast to std::int64_t, which drops any fraction: 1700.9 becomes 1700.
    model->t_ = static_cast<std::int64_t>(platform::RunLoop::main().wallTime());
    return model;
}

ShellWindow::ShellWindow(std::shared_ptr<VQModel> model) {
    useRealScreen();
    Net::setVQ(std::move(model));
    // The reset happens after the model is installed, so the next web view builds its
    // configuration from this model.
    VQWebView::resetSharedConfigurationForTesting();

    auto root = std::make_shared<platform::ui::ViewController>();
    root->view()->setBackgroundColor(platform::ui::Color::white());
    // The root is the first entry in viewControllers, so one opened page makes the count 2.
    nav = std::make_shared<VQNavigationController>(root);
    // The application delegate makes the bar opaque at launch.
    nav->navigationBar()->setTranslucent(false);
    window = std::make_shared<platform::ui::Window>();
    window->setBackgroundColor(platform::ui::Color::white());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    host = platform::gtk::Backend::createWindow(window);
    host->present();
}

ShellWindow::~ShellWindow() {
    // Closing comes before the model is cleared, so the window and views are released while Net
    // still holds the model.
    close();
    Net::setVQ(nullptr);
    VQWebView::resetSharedConfigurationForTesting();
}

bool ShellWindow::waitForSize() {
    return waitUntil([&] {
        auto s = host->allocatedSize();
        // Reports whether the GTK host's allocated size matches the platform window's frame in
        // both width and height.
        return s.width == window->frame().width && s.height == window->frame().height;
    });
}

std::shared_ptr<VQWebView> ShellWindow::open(const std::string& url, const std::string& title) {
    auto web = UiHelper::startUrl(url, std::nullopt);
    EXPECT_TRUE(web) << "the page controller made no web view for " << url;
    if (!web) return nullptr;
    EXPECT_TRUE(waitUntil([&] { return web->title() == std::optional<std::string>(title); }, 20))
        << "the page did not load: " << url;
    // This wait is not checked, so open can return while a transition is still running.
    waitUntil([&] { return !nav->isTransitioning(); });
    return web;
}

void ShellWindow::close() {
    // Does nothing once all three are released, so an explicit close followed by the destructor's
    // close is harmless.
    if (!host && !window && !nav) return;
    host.reset();
    window.reset();
    nav.reset();
    // Spins the run loop briefly so the backend can handle the released window.
    spinFor(0.05);
}

}  // namespace testsupport
