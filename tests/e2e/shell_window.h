#pragma once
// The shell on the real screen, for tests with the real engine: a
// configuration in force and the application's navigation controller at the
// root of a window that the GTK backend shows at the device's size.
//
//   auto model = testsupport::ShellWindow::model(server.url("/page.html"));
//   testsupport::ShellWindow shell(model);
//   auto web = shell.open(server.url("/page.html"), "page title");
//   EXPECT_EQ(testsupport::evalScript(*web, "1 + 1"), Json(2));

#include "config/vq_model.h"
#include "platform/core/json.h"
#include "platform/gtk/window_host.h"
#include "platform/ui/window.h"
#include "platform/web/web_view.h"
#include "ui/vq_navigation_controller.h"
#include "web/vq_web_view.h"

#include <memory>
#include <optional>
#include <string>

namespace testsupport {

// The GTK backend and the device every such test runs on (a portrait iPhone 8).
void useRealScreen();

// The value of a script in the page (the text "undefined" for undefined);
// absent when the script failed or gave no answer in time.
std::optional<platform::Json> evalScript(platform::web::WebView& web, const std::string& script,
                                         double timeoutSeconds = 10);

class ShellWindow {
public:
    // A working configuration whose home page is `url`, dated now.
    static std::shared_ptr<VQModel> model(const std::string& url);

    // Puts `model` in force and shows the window with an opaque bar, at the device's size.
    explicit ShellWindow(std::shared_ptr<VQModel> model);
    // Closes the window and takes the configuration away.
    ~ShellWindow();
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    // True once the window has the device's size on screen.
    bool waitForSize();
    // Opens `url` as a new page and waits until it shows `title` and the push has ended.
    std::shared_ptr<VQWebView> open(const std::string& url, const std::string& title);
    // Closes the window now (before the configuration goes).
    void close();

    std::shared_ptr<VQNavigationController> nav;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::gtk::WindowHost> host;
};

}  // namespace testsupport
