/*
 * Fetches pictures over HTTP or from the application package, decodes them on a background worker
 * and keeps decoded images in a memory cache bounded by a byte limit, evicting the least recently
 * used first. A download first looks up its cache key under the mutex; a hit is posted to the main
 * queue, a miss goes to the package loader for "file:" URLs or to HttpClient::send in a picture
 * lane. Successful decodes are stored through remember, which keeps lru_ (most recent first),
 * index_ and used_ in step.
 */
#include "platform/net/image_downloader.h"

#include "platform/core/bundle.h"
#include "platform/core/run_loop.h"

#include <cstdint>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// The cost is the size of the image's rgba data plus that of each non-null frame, so animated
// pictures weigh for all their frames.
std::size_t costOf(const Image& image) {
    std::size_t cost = image.rgba().size();
    for (const auto& frame : image.frames())
        if (frame) cost += frame->rgba().size();
    return cost;
}

}  // namespace

ImageDownloader& ImageDownloader::shared() {
    static ImageDownloader downloader;
    return downloader;
}

// Scale, URL, then each header on its own line: scale 2, "a.png" and header Accept: image/png give
// "2 a.png\nAccept: image/png"; another scale, other headers or the same headers in another order
// make a separate entry.
std::string ImageDownloader::cacheKey(const std::string& url, const Params& headers, double scale) {
    std::ostringstream key;
    key << scale << ' ' << url;
    for (const auto& [name, value] : headers) key << '\n' << name << ": " << value;
    return key.str();
}

void ImageDownloader::download(const std::string& url, Completion completion, double scale,
                               std::shared_ptr<HttpLane> lane) {
    download(url, Params{}, std::move(completion), scale, std::move(lane));
}

void ImageDownloader::download(const std::string& url, const Params& headers, Completion completion, double scale,
                               std::shared_ptr<HttpLane> lane) {
    std::string key = cacheKey(url, headers, scale);
    std::shared_ptr<Image> cached;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = index_.find(key);
        if (it != index_.end()) {
            // Splicing moves the hit to the front as most recently used without invalidating the
            // iterators that index_ holds.
            lru_.splice(lru_.begin(), lru_, it->second);
            cached = it->second->image;
        }
    }
    // A cached picture still completes through a post, never inside download itself.
    if (cached) {
        RunLoop::main().post([cached, completion = std::move(completion)] {
            if (completion) completion(cached, "");
        });
        return;
    }

    // rfind at position 0 only tests the prefix.
    if (url.rfind("file:", 0) == 0) {
        loadPackageFile(url, std::move(key), std::move(completion), scale);
        return;
    }

    HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.maxBodyBytes = kMaxImageBytes;
    // Pictures have places of their own, and each page's a lane of them: no
    // flood of requests, nor another page's pictures, holds them up.
    request.lane = lane ? std::move(lane) : HttpLane::images();
    // The transfer runs in the HTTP client's loop; decoding, which can take
    // a while for a large picture, on a background worker.
    HttpClient::send(std::move(request), [this, key = std::move(key), scale,
                                          completion = std::move(completion)](const HttpResponse& response) mutable {
        // A transport error wins; otherwise a status outside 200-299, say 404, becomes "HTTP
        // status 404", and the completion gets a null image with nothing cached.
        std::string error = response.error;
        if (error.empty() && (response.status < 200 || response.status > 299))
            error = "HTTP status " + std::to_string(response.status);
        if (!error.empty()) {
            if (completion) completion(nullptr, error);
            return;
        }
        std::vector<std::uint8_t> bytes(response.body.begin(), response.body.end());
        RunLoop::main().runInBackground([this, bytes = std::move(bytes), key = std::move(key), scale,
                                         completion = std::move(completion)]() mutable -> Task {
            std::string why;
            std::shared_ptr<Image> image = Image::decode(bytes, scale, &why);
            // The returned task caches and completes; a failed decode passes a null image with the
            // decoder's reason.
            return [this, image, why, key = std::move(key), completion = std::move(completion)] {
                if (image) remember(key, image);
                if (completion) completion(image, why);
            };
        });
    });
}

void ImageDownloader::loadPackageFile(const std::string& url, std::string key, Completion completion, double scale) {
    auto path = Bundle::main().fileInside(url);
    RunLoop::main().runInBackground(
        [this, path, key = std::move(key), scale, completion = std::move(completion)]() mutable -> Task {
            std::string error;
            std::shared_ptr<Image> image;
            // Without a path inside the package, nothing is read.
            if (!path)
                error = "not a file of the application package";
            else
                image = Image::fromFile(*path, scale, &error);
            return [this, image, error, key = std::move(key), completion = std::move(completion)] {
                if (image) remember(key, image);
                if (completion) completion(image, error);
            };
        });
}

void ImageDownloader::remember(const std::string& key, std::shared_ptr<Image> image) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = index_.find(key);
    // A replaced entry's cost is taken off first, so used_ stays the sum of the costs in lru_.
    if (it != index_.end()) {
        used_ -= it->second->cost;
        lru_.erase(it->second);
        index_.erase(it);
    }
    std::size_t cost = costOf(*image);
    // The picture still reaches its caller, just uncached.
    if (cost > limit_) return;  // would push everything else out and still not fit
    lru_.push_front(Entry{key, std::move(image), cost});
    index_[key] = lru_.begin();
    used_ += cost;
    // Eviction starts at the back; the new front entry survives, since its cost is at most limit_.
    while (used_ > limit_ && !lru_.empty()) {
        used_ -= lru_.back().cost;
        index_.erase(lru_.back().key);
        lru_.pop_back();
    }
}

void ImageDownloader::clearMemory() {
    std::lock_guard<std::mutex> lock(mutex_);
    lru_.clear();
    index_.clear();
    used_ = 0;
}

void ImageDownloader::setMemoryLimit(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = bytes;
    // A lowered limit evicts at once; a limit of 0 empties the cache.
    while (used_ > limit_ && !lru_.empty()) {
        used_ -= lru_.back().cost;
        index_.erase(lru_.back().key);
        lru_.pop_back();
    }
}

std::shared_ptr<Image> ImageDownloader::cachedImage(const std::string& url, double scale) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only entries stored without headers can match here.
    auto it = index_.find(cacheKey(url, Params{}, scale));
    return it == index_.end() ? nullptr : it->second->image;
}

}  // namespace platform
