/*
 * Keeps a process-wide list of weak references to window hosts and wires the UI model to GTK.
 * initialize() runs its setup once and is called again by createWindow(), so a host is never made
 * before the hooks are in place. hosts() and hostFor() read the same list that the model's change
 * hook walks to redraw every live window. installUrlOpener() sets an opener that refuses file:
 * URLs and passes the rest to the desktop.
 */
#include "platform/gtk/backend.h"

#include "platform/gtk/file_chooser.h"
#include "platform/gtk/pasteboard_gdk.h"
#include "platform/gtk/text.h"
#include "platform/gtk/window_host.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <cstdio>

namespace platform::gtk {

namespace {

// A function-local static is built on first use. The weak pointers leave each host's lifetime to
// whoever holds the shared pointer.
std::vector<std::weak_ptr<WindowHost>>& registry() {
    static std::vector<std::weak_ptr<WindowHost>> hosts;
    return hosts;
}

}  // namespace

void Backend::initialize() {
    static bool done = false;
    if (done) return;
    done = true;
    ui::Label::setMeasurer(
        [](const std::string& text, ui::Font font, double maxWidth) { return measureText(text, font, maxWidth); });
    // Walking the registry at each change also reaches hosts made after initialize(). Expired
    // entries are skipped here, not removed.
    ui::View::setChangeHook([] {
        for (auto& weak : registry())
            if (auto host = weak.lock()) host->setNeedsDisplay();
    });
    installDesktopPasteboard();
    installFileChooser();
}

std::shared_ptr<WindowHost> Backend::createWindow(std::shared_ptr<ui::Window> window, GtkApplication* app) {
    initialize();
    if (!window) return nullptr;
    auto host = std::make_shared<WindowHost>(std::move(window), app);
    auto& r = registry();
    // Expired entries are pruned only when a window is added. Appending keeps hosts() oldest
    // first.
    std::erase_if(r, [](const std::weak_ptr<WindowHost>& w) { return w.expired(); });
    r.push_back(host);
    return host;
}

std::vector<std::shared_ptr<WindowHost>> Backend::hosts() {
    std::vector<std::shared_ptr<WindowHost>> out;
    for (auto& weak : registry())
        if (auto host = weak.lock()) out.push_back(host);
    return out;
}

std::shared_ptr<WindowHost> Backend::hostFor(const ui::Window& window) {
    // Matches by the model window's address and returns the first host that shows it.
    for (auto& host : hosts())
        if (host->window().get() == &window) return host;
    return nullptr;
}

void Backend::installUrlOpener() {
    ui::Application::shared().setUrlOpener([](const std::string& url) {
        // Local files would open in whatever the desktop runs for their
        // type (a script, a launcher): pages do not get to do that.
        // Schemes are case-insensitive: "File:" is a local file too.
        if (g_ascii_strncasecmp(url.c_str(), "file:", 5) == 0) {
            std::fprintf(stderr, "vqapp: not opening a local file in the system: %s\n", url.c_str());
            return false;
        }
        GError* error = nullptr;
        bool ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
        if (!ok) {
            // The error can be null when the launch fails, so the message falls back to "no
            // handler".
            std::fprintf(stderr, "vqapp: cannot open %s: %s\n", url.c_str(), error ? error->message : "no handler");
            g_clear_error(&error);
        }
        return ok;
    });
}

}  // namespace platform::gtk
