// The vqapp executable: the application delegate and the main interface on
// the desktop's application process.

#include "app/app_delegate.h"
#include "app/main_interface.h"
#include "app/shell_wiring.h"
#include "config/net.h"
#include "platform/core/paths.h"
#include "platform/gtk/app_runner.h"
#include "services/app_hooks.h"
#include "services/plugin_b.h"
#include "services/vq_share.h"
#include "web/vq_web_view_controller.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

// Built with AddressSanitizer (or LeakSanitizer alone): the leak check
// that std::_Exit would skip runs before it.
#if defined(__SANITIZE_ADDRESS__)
#define VQ_LEAK_CHECK_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VQ_LEAK_CHECK_AT_EXIT 1
#endif
#endif
#ifdef VQ_LEAK_CHECK_AT_EXIT
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    platform::gtk::AppSetup setup;
    setup.defaultBundle = platform::Paths::besideProgram({VQ_INSTALLED_DEMO, VQ_BUILT_DEMO});
    setup.webExtensionDirectory = platform::Paths::besideProgram({VQ_INSTALLED_WEBEXT, VQ_BUILT_WEBEXT});
    setup.makeDelegate = [] {
        // The shell reaches the bridge and the services through its hooks.
        wireShell();
        // URLs the application is opened with reach the shopping library, and
        // the share service answers them (WeChat, QQ and Alipay come back that way).
        auto& services = AppHooks::shared();
        services.handleOpenUrl = [](const std::string& url) { return VQShare::handleOpenUrl(url); };
        services.shoppingOpenUrl = [](platform::ui::Application& app, const std::string& url,
                                      const platform::Json& options) {
            return PluginB::application(app, url, options);
        };
        services.shoppingOpenUrlWithSource =
            [](platform::ui::Application& app, const std::string& url, const std::optional<std::string>& source,
               const platform::Json& annotation) { return PluginB::application(app, url, source, annotation); };
        // The JPush plugin starts JPush again as the launch did.
        services.registerForJpush = [] {
            if (auto delegate = AppDelegate::shared()) delegate->registerForJpushRemoteNotification();
        };
        // Leave through the application's own loop, so that the engine shuts down cleanly.
        VQWebViewController::setExitHandler([](int status) { platform::gtk::quitApplication(status); });
        return std::static_pointer_cast<platform::ui::ApplicationDelegate>(std::make_shared<AppDelegate>());
    };
    setup.loadMainInterface = [](platform::ui::ApplicationDelegate& delegate) {
        return MainInterface::load(static_cast<AppDelegate&>(delegate));
    };
    setup.version = VQ_VERSION;
    setup.gatewayBase = Net::gatewayBaseUrl();
    setup.opensUrl = [](const std::string& url) { return VQWebViewController::vqAppPage(url).has_value(); };
    int status = platform::gtk::runApplication(argc, argv, setup);
    // Leave without running the static destructors: timers still queued on
    // the main loop hold views whose destructors would reach for that loop
    // while it is itself being destroyed.
    std::fflush(nullptr);
#ifdef VQ_LEAK_CHECK_AT_EXIT
    // What is still held is reachable from the loop and the globals; what
    // is not is a leak, and the check ends the program with the sanitizer's
    // exit code when it finds one.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}
