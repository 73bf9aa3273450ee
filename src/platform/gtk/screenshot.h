#pragma once
// Screenshots of a host's window, for tests and for the application's
// --screenshot option.

#include <functional>
#include <string>

namespace platform::gtk {

class WindowHost;

// After `delaySeconds` on the main loop, waits for the window to have
// painted a frame, saves it to `path` and reports (ok, error text) to `done`
// (which may quit the application).
void scheduleScreenshot(WindowHost& host, const std::string& path, double delaySeconds,
                        std::function<void(bool ok, const std::string& error)> done);

}  // namespace platform::gtk
