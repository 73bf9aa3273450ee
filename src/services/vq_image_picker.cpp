#include "services/vq_image_picker.h"

#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"
#include "platform/core/run_loop.h"
#include "ui/ui_helper.h"

#include <iostream>

namespace ui = platform::ui;

void VQImagePicker::setFileChooser(FileChooser chooser) { ui::FileChooser::install(std::move(chooser)); }

bool VQImagePicker::hasFileChooser() { return ui::FileChooser::isInstalled(); }

void VQImagePicker::pick(const std::shared_ptr<platform::ui::ViewController>& controller, Callback callback) {
    if (!VQTools::allowPhotoLibrary()) {
        UiHelper::toast(platform::Bundle::main().localizedString("n_photo_library"));
        return;
    }
    cb_ = std::move(callback);
    std::weak_ptr<VQImagePicker> weak = weak_from_this();
    bool started = ui::FileChooser::choosePicture(controller, [weak](std::optional<std::string> path) {
        if (!path) {
            if (auto self = weak.lock()) self->answer(nullptr, false);
            return;
        }
        // Decoding a large photo must not hold up the main thread.
        platform::RunLoop::main().runInBackground([weak, file = *path]() -> platform::Task {
            auto image = platform::Image::fromFile(file);
            // A chosen file that is no picture answers as none (but chosen);
            // the error output says why.
            if (!image) platform::errorLine() << "photo picker: " << platform::Image::whyUnreadable(file) << "\n";
            return [weak, image] {
                if (auto self = weak.lock()) self->answer(image, true);
            };
        });
    });
    if (!started) {
        // Nothing to choose from: answer as a cancelled pick does, later.
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->answer(nullptr, false);
        });
    }
}

void VQImagePicker::answer(std::shared_ptr<platform::Image> image, bool chosen) {
    // The callback may release this picker (its owner clears its slot).
    auto keep = shared_from_this();
    auto callback = cb_;
    if (callback) callback(std::move(image), chosen);
}
