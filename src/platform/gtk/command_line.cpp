#include "platform/gtk/command_line.h"

#include "platform/device/device.h"
#include "platform/ui/window.h"

#include <cmath>
#include <cstdlib>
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
        std::string name = arg, value;
        bool inlineValue = false;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (name == "--device") {
            if (!takeValue()) return false;
            if (!Device::profileNamed(value)) {
                std::string why;
                applyDevice(value, why);  // only for the message
                error = why;
                return false;
            }
            parsed.device = value;
        } else if (name == "--screenshot") {
            if (!takeValue()) return false;
            if (value.empty()) {
                error = "--screenshot needs a file name";
                return false;
            }
            parsed.screenshotPath = value;
        } else if (name == "--screenshot-after") {
            if (!takeValue()) return false;
            char* end = nullptr;
            double seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) {
                error = "--screenshot-after needs a number of seconds, not \"" + value + "\"";
                return false;
            }
            parsed.screenshotAfter = seconds;
        } else if (name == "--quit-after-screenshot" && !inlineValue) {
            parsed.quitAfterScreenshot = true;
        } else {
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
