// End-to-end tests: GTK and WebKitGTK for real (under Xvfb), the GLib main
// loop as the platform's main run loop, and the WebKit web engine with the
// shell's web-process extension.

#include "app/shell_wiring.h"
#include "platform/core/run_loop.h"
#include "platform/gtk/webkit_context.h"
#include "platform/gtk/webkit_engine.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (the build does it) needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    // WebKit keeps caches and storage under the XDG folders: keep them out
    // of the user's own.
    char folder[] = "/tmp/vqe2e-XXXXXX";
    std::string home = mkdtemp(folder);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

    if (!gtk_init_check()) {
        std::fprintf(stderr, "e2e: no display; run under xvfb-run\n");
        return 1;
    }
    platform::RunLoop::setMain(std::make_shared<platform::GLibRunLoop>());
    platform::gtk::WebKitContext::setExtensionDirectory(VQ_WEBEXT_DIR);
    platform::gtk::installWebKitBackend();
    // The pages built in this process reach the bridge and the services as in the application.
    wireShell();

    int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return result;
}
