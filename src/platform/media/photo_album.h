#pragma once
// The photo album: where saved pictures go and whether the application may
// reach it. The desktop keeps pictures as files: the album is a folder of
// the user's pictures directory named after the application
// ($XDG_PICTURES_DIR, else ~/Pictures, then the bundle identifier).

#include "platform/media/image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class PhotoAuthorization { NotDetermined, Restricted, Denied, Authorized };

class PhotoAlbum {
public:
    // Runs on the main queue: absent on success, else what went wrong.
    using Completion = std::function<void(const std::optional<std::string>& error)>;

    // The album folder (not created).
    static std::string directory();

    // Writes the picture as a new PNG file of the album, off the main
    // thread. Without access the completion gets an error and nothing is
    // written. The path of the file written last is kept (tests read it).
    static void saveImage(const std::shared_ptr<Image>& image, Completion completion);
    static std::optional<std::string> lastSavedPath();

    // Access to the album. The desktop asks nobody: access is granted
    // unless a setting (or a test) says otherwise.
    static PhotoAuthorization authorizationStatus();
    static void setAuthorizationStatus(PhotoAuthorization status);
};

}  // namespace platform
