/*
 * Saves pictures as PNG files in a folder of the user's pictures directory named after the bundle
 * identifier, and keeps the access setting. saveImage checks access and the image on the caller's
 * thread, then encodes and writes in the background. Every outcome reaches the completion as a
 * task posted to the main run loop. The last written path is shared with readers behind a mutex,
 * since background writes set it.
 */
#include "platform/media/photo_album.h"

#include "platform/core/bundle.h"
#include "platform/core/crypto.h"
#include "platform/core/run_loop.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace platform {

namespace {

// Starts granted; only setAuthorizationStatus changes it. It is atomic so that any thread may read
// or set it.
std::atomic<PhotoAuthorization> authorization{PhotoAuthorization::Authorized};
std::mutex lastMutex;
std::optional<std::string> lastPath;

std::string picturesHome() {
    if (const char* dir = std::getenv("XDG_PICTURES_DIR"); dir && *dir) return dir;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/Pictures";
}

}  // namespace

std::string PhotoAlbum::directory() {
    std::string id = Bundle::main().bundleIdentifier();
    // An identifier is a reverse domain name; anything else must not climb out.
    if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..") id = "Saved";
    return picturesHome() + "/" + id;
}

void PhotoAlbum::saveImage(const std::shared_ptr<Image>& image, Completion completion) {
    // Builds the task that hands the error to the completion, or nullopt on success; a null
    // completion is skipped.
    auto done = [completion](std::optional<std::string> error) {
        return [completion, error] {
            if (completion) completion(error);
        };
    };
    if (authorizationStatus() != PhotoAuthorization::Authorized) {
        RunLoop::main().post(done("no access to the photo album"));
        return;
    }
    if (!image) {
        RunLoop::main().post(done("no picture"));
        return;
    }
    // Read before the job starts, so the folder is fixed at call time.
    std::string folder = directory();
    RunLoop::main().runInBackground([image, folder, done]() -> Task {
        auto png = image->pngData();
        if (png.empty()) return done("the picture could not be encoded");
        std::error_code ec;
        // A failure here is left to show as a failed write below.
        std::filesystem::create_directories(folder, ec);
        // A fresh UUID for each file, so saves never overwrite one another.
        std::string path = folder + "/" + makeUuid() + ".png";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        out.close();
        // Checked after close, so a failed flush also counts; the partial file is removed.
        if (!out) {
            std::filesystem::remove(path, ec);
            return done("the picture could not be written to " + folder);
        }
        {
            std::lock_guard<std::mutex> lock(lastMutex);
            lastPath = path;
        }
        return done(std::nullopt);
    });
}

std::optional<std::string> PhotoAlbum::lastSavedPath() {
    std::lock_guard<std::mutex> lock(lastMutex);
    return lastPath;
}

PhotoAuthorization PhotoAlbum::authorizationStatus() { return authorization.load(); }

void PhotoAlbum::setAuthorizationStatus(PhotoAuthorization status) { authorization = status; }

}  // namespace platform
