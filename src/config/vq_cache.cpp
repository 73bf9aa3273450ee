#include "config/vq_cache.h"

#include "platform/core/paths.h"
#include "platform/core/run_loop.h"
#include "platform/device/device.h"
#include "platform/web/web_view.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every path below the folder, in listing order; links are not followed.
std::vector<fs::path> listRecursively(const std::string& folder) {
    std::vector<fs::path> paths;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return paths;
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        paths.push_back(it->path());
    }
    return paths;
}

// The web engine's caches, all of them; the removal is not waited for.
void removeWebCaches() {
    using platform::web::WebsiteDataType;
    platform::web::WebsiteDataStore::defaultDataStore().removeDataOfTypes(
        {WebsiteDataType::DiskCache, WebsiteDataType::OfflineWebApplicationCache, WebsiteDataType::MemoryCache}, 0);
}

}  // namespace

std::uint64_t VQCache::fileSizeAtPath(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::uint64_t VQCache::folderSizeAtPath(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return 0;
    std::uint64_t sum = 0;
    // A folder's own size is the file system's bookkeeping (4096 bytes each
    // on most), not cached data: an emptied cache must measure 0.
    for (const auto& entry : listRecursively(path))
        if (!fs::is_directory(fs::symlink_status(entry, ec))) sum += fileSizeAtPath(entry.string());
    return sum;
}

void VQCache::size(std::function<void(std::uint64_t)> callback) {
    platform::RunLoop::main().post([callback = std::move(callback)] {
        std::uint64_t sum = folderSizeAtPath(platform::Paths::cachesDirectory());
        if (sum < 512) sum = 0;
        if (callback) callback(sum);
    });
}

void VQCache::clear(std::function<void()> callback) {
    platform::RunLoop::main().post([callback = std::move(callback)] {
        // Removing a folder removes its contents; later paths inside it then fail quietly.
        for (const auto& path : listRecursively(platform::Paths::cachesDirectory())) {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
        if (platform::Device::systemMajorVersion() >= 9) removeWebCaches();
        if (callback) callback();
    });
}
