#pragma once
// The desktop clipboard as the general pasteboard.

#include "platform/ui/pasteboard.h"

#include <gdk/gdk.h>

#include <optional>
#include <string>

namespace platform::gtk {

class DesktopPasteboard : public Pasteboard {
public:
    // The default display's clipboard (gtk_init must have run).
    DesktopPasteboard();
    ~DesktopPasteboard() override;
    DesktopPasteboard(const DesktopPasteboard&) = delete;
    DesktopPasteboard& operator=(const DesktopPasteboard&) = delete;

    // What we put there ourselves answers at once; text put there by
    // another application is read when it arrives, so it answers once
    // the main loop has run.
    std::optional<std::string> string() const override;
    void setString(const std::string& text) override;

private:
    void refresh();
    GdkClipboard* clipboard_ = nullptr;
    gulong changed_ = 0;
    std::optional<std::string> text_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// Installs a DesktopPasteboard as Pasteboard::general() (needs a display;
// without one the in-memory pasteboard stays).
void installDesktopPasteboard();

}  // namespace platform::gtk
