#pragma once
// The photo picker: lets the person choose a picture and hands it, or
// absent when they cancel, to a callback on the main thread.
//
// The desktop has no photo album of the phone's kind: the picture comes
// from the platform's file chooser (platform/ui/file_chooser.h), which the
// backend installs. Without one every pick answers absent, as a cancelled
// pick does.

#include "platform/media/image.h"
#include "platform/ui/file_chooser.h"
#include "platform/ui/view_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class VQImagePicker : public std::enable_shared_from_this<VQImagePicker> {
public:
    // `chosen` tells a chosen file that is no picture (image null) from a
    // cancelled pick.
    using Callback = std::function<void(std::shared_ptr<platform::Image> image, bool chosen)>;
    // Shows a chooser of picture files over the presenting controller and
    // reports the chosen file's path, or absent on cancel, on the main thread.
    using FileChooser = platform::ui::FileChooser::Chooser;

    // Installs the platform's chooser (tests script one here); null removes it.
    static void setFileChooser(FileChooser chooser);
    static bool hasFileChooser();

    // Starts a pick presented on the controller. The callback replaces an
    // older one and runs once, later, with the picture (null on cancel or
    // when the file is no picture, whose reason goes to the error output).
    // The owner keeps this object alive until
    // then; an answer that finds it gone is dropped. Without access to the
    // pictures it shows the "n_photo_library" toast and never answers.
    void pick(const std::shared_ptr<platform::ui::ViewController>& controller, Callback callback);

private:
    void answer(std::shared_ptr<platform::Image> image, bool chosen);
    Callback cb_;
};
