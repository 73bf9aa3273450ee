#pragma once
// Choosing a picture file: the desktop's stand-in for the phone's photo
// library picker. The backend installs a chooser (a file dialog over the
// window); tests install a scripted one. Without one nothing can be chosen.

#include "platform/ui/view_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class FileChooser {
public:
    // Reports the chosen file's path, or absent on cancel, on the main thread.
    using Done = std::function<void(std::optional<std::string> path)>;
    // Shows a chooser of picture files for the window of the presenting
    // controller (which may be null) and reports once.
    using Chooser = std::function<void(const std::shared_ptr<ViewController>& presenter, Done done)>;

    // Null removes it.
    static void install(Chooser chooser);
    static bool isInstalled();
    // Starts a choice; false (and no report) when no chooser is installed.
    static bool choosePicture(const std::shared_ptr<ViewController>& presenter, Done done);
};

}  // namespace platform::ui
