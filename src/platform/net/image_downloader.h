#pragma once
// Fetches one image by a plain GET and decodes it off the main thread; the
// result comes back on the main queue. Decoded images are kept in memory
// by URL.

#include "platform/media/image.h"
#include "platform/net/http_client.h"

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class ImageDownloader {
public:
    // image null on failure; error says why.
    using Completion = std::function<void(std::shared_ptr<Image> image, const std::string& error)>;
    static ImageDownloader& shared();

    // The completion always runs later on the main queue, also for an image
    // already in memory. A "file:" URL loads a picture of the application
    // package the same way; any other file is refused. A web picture waits
    // in `lane` (a page's, HttpLane::picturesOf; null: the configuration's).
    void download(const std::string& url, Completion completion, double scale = 1,
                  std::shared_ptr<HttpLane> lane = nullptr);
    // The same with request headers of the caller's (a "Cookie", say);
    // images fetched with headers are kept apart from plain ones.
    void download(const std::string& url, const Params& headers, Completion completion, double scale = 1,
                  std::shared_ptr<HttpLane> lane = nullptr);
    void clearMemory();

    // The largest image file taken (after unpacking a compressed transfer);
    // a larger one is a failure.
    static constexpr std::size_t kMaxImageBytes = Image::kMaxFileBytes;

    // The memory cache gives up its least recently used images beyond this
    // many bytes of decoded pixels.
    static constexpr std::size_t kDefaultMemoryLimit = 64u << 20;
    void setMemoryLimit(std::size_t bytes);
    std::shared_ptr<Image> cachedImage(const std::string& url, double scale = 1) const;

private:
    struct Entry {
        std::string key;
        std::shared_ptr<Image> image;
        std::size_t cost;
    };
    static std::string cacheKey(const std::string& url, const Params& headers, double scale);
    void loadPackageFile(const std::string& url, std::string key, Completion completion, double scale);
    void remember(const std::string& key, std::shared_ptr<Image> image);

    mutable std::mutex mutex_;
    std::list<Entry> lru_;  // most recently used first
    std::map<std::string, std::list<Entry>::iterator> index_;
    std::size_t used_ = 0;
    std::size_t limit_ = kDefaultMemoryLimit;
};

}  // namespace platform
