#pragma once
// The application process on the desktop: a GtkApplication, one instance per
// bundle identifier, that runs the application delegate and its window.
//
// Command line (options as "--name value" or "--name=value"):
//   --bundle DIR                 the application package (default: the built one)
//   --device NAME                the device profile
//   --screenshot FILE            save a PNG of the window …
//   --screenshot-after SECONDS   … this long after the start (default 5)
//   --quit-after-screenshot      and quit once it is saved
//   --push FILE                  deliver the JSON payload in FILE as a remote
//                                notification, the application being active
//   --push-background FILE       the same, the application being in the background
//   -h, --help                   print the usage and the gateway line and exit (status 0)
//   --version                    print the version and the gateway line and exit (status 0)
//   URL                          a URL to open (vqapp://app?url=…); one on the
//                                first start, further ones are named as not opened
// A start while an instance of the same package runs hands its URLs, in
// order, and its pushes to that instance and ends; the device and screenshot
// options only apply to the first start. The command line is checked before
// the display is opened. Exit status 2 for a bad command line (an unknown
// option, a bad value, an argument that is no URL) or a package whose
// Info.plist cannot be read, 1 when a push or a screenshot failed or a URL
// was not opened.
//
// The application's state follows the window: minimised is the background,
// unfocused inactive, focused active.
//
// SIGTERM quits the application as quitApplication does, through the main
// loop; when the loop does not turn to it within 15 s (the main thread busy
// with one long piece of work) or does not finish quitting 30 s later, or
// a second SIGTERM comes, the process ends at once with status 143 (128 + 15).

#include "platform/ui/application_delegate.h"
#include "platform/ui/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gtk {

struct AppSetup {
    // The package used without --bundle.
    std::string defaultBundle;
    // The folder of the web-process extension.
    std::string webExtensionDirectory;
    // Called once in the running instance, after the package and the device
    // are set: the application delegate, and the window of the main
    // interface (the delegate's window).
    std::function<std::shared_ptr<ui::ApplicationDelegate>()> makeDelegate;
    std::function<std::shared_ptr<ui::Window>(ui::ApplicationDelegate& delegate)> loadMainInterface;
    // Whether the application opens a page for a URL it is handed on the
    // command line (its scheme's page URLs); another is named as not opened.
    std::function<bool(const std::string& url)> opensUrl;
    // The program's version and the gateway's base address, for --version
    // and --help ("gateway: <address>", for whoever serves the gateway).
    std::string version;
    std::string gatewayBase;
};

// Runs the application; returns the process's exit status.
int runApplication(int argc, char** argv, const AppSetup& setup);

// Ends the running application with this exit status (from the main thread).
void quitApplication(int status);

// The GApplication id of a bundle identifier: the identifier itself when it
// is a valid id, else a valid id made from it.
std::string applicationIdFor(const std::string& bundleIdentifier);

// The options that are not the device's or the screenshot's.
struct AppArguments {
    std::optional<std::string> bundle;
    std::vector<std::string> pushFiles;            // delivered as if active
    std::vector<std::string> backgroundPushFiles;  // delivered as if in the background
    std::vector<std::string> urls;
};
// Takes --bundle, --push and --push-background and the URLs out of argv
// (argc shrinks); other options stay. False, with a message, for a missing
// value or an unknown option.
bool parseAppArguments(int& argc, char** argv, AppArguments& arguments, std::string& error);

}  // namespace platform::gtk
