#include "platform/core/paths.h"

#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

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

// Takes group and other access from a folder (or, unless `folderOnly`, a
// file) of the user's own. Opened without following a link, so the mode
// changed is the one checked.
void narrowToUser(const std::string& path, bool folderOnly = false) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
        (S_ISDIR(st.st_mode) || (!folderOnly && S_ISREG(st.st_mode))) && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
}

// Everything below the folder narrowed; a web engine's cache may hold many
// files, so the walk stops after a bounded number of entries.
void narrowTree(const std::string& folder) {
    namespace fs = std::filesystem;
    constexpr std::size_t kMaxEntries = 200000;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    std::size_t seen = 0;
    for (fs::recursive_directory_iterator end; !ec && it != end && seen < kMaxEntries; it.increment(ec), ++seen) {
        auto status = it->symlink_status(ec);
        if (ec) {  // gone meanwhile
            ec.clear();
            continue;
        }
        bool wide = (status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none;
        if (wide && (fs::is_directory(status) || fs::is_regular_file(status))) narrowToUser(it->path().string());
    }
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

bool Paths::makePrivateFolder(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The missing folders, deepest first; each made 0700, as the XDG base
    // directories ask, whatever the umask.
    std::vector<fs::path> missing;
    for (fs::path p = fs::path(path).lexically_normal(); !p.empty() && !fs::exists(fs::symlink_status(p, ec));
         p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return false;
    narrowToUser(path, true);
    return fs::is_directory(path, ec);
}

void Paths::securePrivateFolders() {
    for (const auto& folder : {dataDirectory(), cachesDirectory(), configDirectory()}) {
        if (!makePrivateFolder(folder)) {
            errorLine() << "cannot make " << folder << " private to this user\n";
            continue;
        }
        narrowTree(folder);
    }
}

}  // namespace platform
