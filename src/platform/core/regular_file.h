#pragma once
// Reading a file whose content the application takes in whole (a package's
// files, its cache): only a regular file, and only up to a size fitting its
// kind, so that a FIFO, a device or a huge sparse file cannot hang the
// start or fill the memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileBytes {
    std::optional<std::vector<std::uint8_t>> bytes;
    bool missing = false;  // nothing at the path
    // Why `bytes` is absent, to follow the file's name: "cannot be read
    // (No such file or directory)", "is not a regular file", "is larger
    // than 1 MiB".
    std::string why;
};

// Opens without blocking (a FIFO would wait for a writer), then asks the
// opened file what it is: a link to a regular file is read, anything that
// is not one is refused, and so is a file larger than `maxBytes`, however
// few of its bytes are written.
FileBytes readRegularFile(const std::string& path, std::size_t maxBytes);

// "8 MiB", "512 KiB" or "100 bytes", for the messages about those limits.
std::string byteSizeText(std::size_t bytes);

}  // namespace platform
