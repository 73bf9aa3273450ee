#pragma once
// The application's caches directory: its size, and clearing it together
// with the web engine's caches.

#include <cstdint>
#include <functional>
#include <string>

class VQCache {
public:
    // Reports the size of the caches directory later on the main queue: 0
    // when below 512 bytes.
    static void size(std::function<void(std::uint64_t)> callback);
    // Later on the main queue: removes everything inside the caches
    // directory (the directory stays), asks the web engine to drop its disk,
    // offline-application and memory caches, then calls back.
    static void clear(std::function<void()> callback);

    // The size the file system reports for the entry (not following a link); 0 when nothing is there.
    static std::uint64_t fileSizeAtPath(const std::string& path);
    // The sum over every entry below the path but folders (whose own size is
    // no data); 0 when nothing is there.
    static std::uint64_t folderSizeAtPath(const std::string& path);
};
