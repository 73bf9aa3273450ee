#pragma once
// The application's own command-line options, taken out of argv before
// GTK and the application see the rest:
//   --device NAME               the device profile (iphone8, iphonese, …)
//   --screenshot FILE           save a PNG of the window …
//   --screenshot-after SECONDS  … this long after start (default 5)
//   --quit-after-screenshot     and quit once it is saved
// Both "--name value" and "--name=value" are accepted.

#include <optional>
#include <string>

namespace platform::gtk {

struct CommandLineOptions {
    std::optional<std::string> device;
    std::optional<std::string> screenshotPath;
    double screenshotAfter = 5;
    bool quitAfterScreenshot = false;
};

// Removes the options above from argv (argc shrinks). False, with a
// message, for a missing or bad value or an unknown device name; argv is
// then left as it was.
bool parseCommandLine(int& argc, char** argv, CommandLineOptions& options, std::string& error);

// Makes the named profile the current device (and resizes the windows
// already made). False, with the known names in `error`, when unknown.
bool applyDevice(const std::string& name, std::string& error);

}  // namespace platform::gtk
