#pragma once
// Fetches one image by a plain GET and decodes it off the main thread; the
// result comes back on the main queue. Decoded images are kept in memory
// by URL.

#include "platform/media/image.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class ImageDownloader {
public:
    // image null on failure; error says why.
    using Completion = std::function<void(std::shared_ptr<Image> image, const std::string& error)>;
    static ImageDownloader& shared();
    void download(const std::string& url, Completion completion, double scale = 1);
    void clearMemory();
};

}  // namespace platform
