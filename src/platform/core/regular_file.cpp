/*
 * Opens a path without blocking, checks through fstat on the open descriptor that it names a
 * regular file no larger than the limit, then reads it in 64 KiB blocks into a FileBytes. Every
 * failure sets `why` and leaves `bytes` empty; only a failed open can set `missing`, and only for
 * ENOENT.
 */
#include "platform/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {

namespace {

std::string cannotRead(int error) { return "cannot be read (" + std::generic_category().message(error) + ")"; }

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads to the end, at most `maxBytes` + 1 bytes: a file that grows while
// it is read is still caught by the limit.
FileBytes readAll(int fd, std::size_t maxBytes, std::size_t expected) {
    FileBytes out;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(expected);
    std::uint8_t block[65536];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.why = cannotRead(errno);
            return out;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), block, block + n);
        // Checked after each block: with a 1 MiB limit, a file that grows while it is read is
        // refused within one block of passing 1 MiB.
        if (bytes.size() > maxBytes) {
            out.why = "is larger than " + byteSizeText(maxBytes);
            return out;
        }
    }
    out.bytes = std::move(bytes);
    return out;
}

}  // namespace

FileBytes readRegularFile(const std::string& path, std::size_t maxBytes) {
    FileBytes out;
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        out.missing = errno == ENOENT;
        out.why = cannotRead(errno);
        return out;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        out.why = cannotRead(errno);
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        out.why = "is not a regular file";
        return out;
    }
    // st_size is the file's length, not the bytes actually written, so a huge sparse file is
    // refused here before any read.
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        out.why = "is larger than " + byteSizeText(maxBytes);
        return out;
    }
    return readAll(file.fd, maxBytes, static_cast<std::size_t>(info.st_size));
}

std::string byteSizeText(std::size_t bytes) {
    // Only exact multiples get a unit: 2097152 gives "2 MiB", 2048 gives "2 KiB", 1536 gives "1536
    // bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace platform
