#include "platform/core/paths.h"

#include "platform/core/bundle.h"

#include <cstdlib>

namespace platform {

namespace {
std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/tmp";
}
std::string xdg(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    if (v && *v == '/') return v;
    return home() + "/" + fallback;
}
std::string appFolderName() {
    std::string id = Bundle::main().bundleIdentifier();
    // The identifier names a folder: keep it a single plain path component.
    for (char& c : id)
        if (c == '/') c = '_';
    if (id.empty() || id == "." || id == "..") return "vqapp";
    return id;
}
}  // namespace

std::string Paths::cachesDirectory() { return xdg("XDG_CACHE_HOME", ".cache") + "/" + appFolderName(); }

std::string Paths::configDirectory() { return xdg("XDG_CONFIG_HOME", ".config") + "/" + appFolderName(); }

std::string Paths::dataDirectory() { return dataHome() + "/" + appFolderName(); }

std::string Paths::dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }

}  // namespace platform
