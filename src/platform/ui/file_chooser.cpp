#include "platform/ui/file_chooser.h"

namespace platform::ui {

namespace {

FileChooser::Chooser& slot() {
    static FileChooser::Chooser chooser;
    return chooser;
}

}  // namespace

void FileChooser::install(Chooser chooser) { slot() = std::move(chooser); }

bool FileChooser::isInstalled() { return static_cast<bool>(slot()); }

bool FileChooser::choosePicture(const std::shared_ptr<ViewController>& presenter, Done done) {
    // A copy: the chooser may install another one while it runs.
    auto chooser = slot();
    if (!chooser) return false;
    chooser(presenter, std::move(done));
    return true;
}

}  // namespace platform::ui
