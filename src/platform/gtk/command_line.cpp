#include "platform/gtk/command_line.h"

#include "platform/device/device.h"
#include "platform/ui/window.h"

#include <glib.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace platform::gtk {

bool applyDevice(const std::string& name, std::string& error) {
    auto profile = Device::profileNamed(name);
    if (!profile) {
        error = "unknown device \"" + name + "\" (known:";
        for (const auto& p : Device::profiles()) error += " " + p.name;
        error += ")";
        return false;
    }
    Device::setCurrent(*profile);
    for (auto& w : ui::Window::allWindows()) w->screenChanged();
    return true;
}

namespace {

// One argument: "--name=value" carries its value inline; anything else is
// a name alone (its value, if it takes one, is the next argument).
struct Argument {
    std::string name, value;
    bool inlineValue = false;
};

Argument splitArgument(const std::string& arg) {
    Argument out{arg, "", false};
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos)
        out = {arg.substr(0, eq), arg.substr(eq + 1), true};
    return out;
}

// The options that take a value: each checks it before it is kept.
using ValueOption = bool (*)(const std::string& value, CommandLineOptions& parsed, std::string& error);

bool setDevice(const std::string& value, CommandLineOptions& parsed, std::string& error) {
    if (!Device::profileNamed(value)) {
        std::string why;
        applyDevice(value, why);  // only for the message
        error = why;
        return false;
    }
    parsed.device = value;
    return true;
}

bool setScreenshot(const std::string& value, CommandLineOptions& parsed, std::string& error) {
    if (value.empty()) {
        error = "--screenshot needs a file name";
        return false;
    }
    parsed.screenshotPath = value;
    return true;
}

bool setScreenshotAfter(const std::string& value, CommandLineOptions& parsed, std::string& error) {
    // GTK has set the user's locale by the time a start's command line is
    // read: the number is read the same whatever its decimal separator.
    char* end = nullptr;
    double seconds = g_ascii_strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) {
        error = "--screenshot-after needs a number of seconds, not \"" + value + "\"";
        return false;
    }
    parsed.screenshotAfter = seconds;
    return true;
}

ValueOption valueOption(const std::string& name) {
    if (name == "--device") return setDevice;
    if (name == "--screenshot") return setScreenshot;
    if (name == "--screenshot-after") return setScreenshotAfter;
    return nullptr;
}

}  // namespace

bool parseCommandLine(int& argc, char** argv, CommandLineOptions& options, std::string& error) {
    CommandLineOptions parsed = options;
    std::vector<char*> rest;
    if (argc > 0) rest.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            for (; i < argc; ++i) rest.push_back(argv[i]);
            break;
        }
        Argument a = splitArgument(arg);
        if (ValueOption set = valueOption(a.name)) {
            if (!a.inlineValue) {
                if (i + 1 >= argc) {
                    error = a.name + " needs a value";
                    return false;
                }
                a.value = argv[++i];
            }
            if (!set(a.value, parsed, error)) return false;
        } else if (a.name == "--quit-after-screenshot" && !a.inlineValue) {
            parsed.quitAfterScreenshot = true;
        } else {
            // Not ours: GTK and the application read it.
            rest.push_back(argv[i]);
        }
    }
    options = parsed;
    for (std::size_t k = 0; k < rest.size(); ++k) argv[k] = rest[k];
    argc = static_cast<int>(rest.size());
    argv[argc] = nullptr;
    return true;
}

}  // namespace platform::gtk
