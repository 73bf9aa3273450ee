#pragma once
// The GTK backend's entry point: connects the view model to GTK once per
// process and makes the GTK windows that show model windows.
//
// Use it from a GtkApplication's activate handler (pass the application)
// or, in tests and tools, after gtk_init() (pass no application). Set the
// main run loop (platform::GLibRunLoop) before.

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace platform::ui {
class Window;
}

namespace platform::gtk {

class WindowHost;

class Backend {
public:
    // Measures label text with Pango, redraws on every model change,
    // installs the desktop clipboard as the pasteboard. Idempotent.
    static void initialize();

    // A GTK window for the model window (sized after the device's screen),
    // not yet shown: call present() on the host. The host lives as long as
    // the caller holds it.
    static std::shared_ptr<WindowHost> createWindow(std::shared_ptr<ui::Window> window, GtkApplication* app = nullptr);

    // The hosts alive now, oldest first.
    static std::vector<std::shared_ptr<WindowHost>> hosts();
    // The host of a model window, or null.
    static std::shared_ptr<WindowHost> hostFor(const ui::Window& window);

    // Hands URLs the application opens in the system to the desktop's
    // handlers (for the application; tests keep their own opener).
    static void installUrlOpener();
};

}  // namespace platform::gtk
