#include "platform/core/paths.h"

#include "platform/core/bundle.h"

#include <cstdlib>
#include <filesystem>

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

std::string Paths::programDirectory() {
    std::error_code ec;
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : program.parent_path().string();
}

std::string Paths::besideProgram(const std::vector<std::string>& relatives) {
    if (relatives.empty()) return "";
    std::filesystem::path folder = programDirectory();
    std::error_code ec;
    for (const auto& relative : relatives) {
        auto candidate = (folder / relative).lexically_normal();
        if (std::filesystem::exists(candidate, ec)) return candidate.string();
    }
    return (folder / relatives.front()).lexically_normal().string();
}

}  // namespace platform
