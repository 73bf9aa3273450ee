#pragma once
// Decoded pixels in flight, counted for the whole process. A decoding (and
// whatever the same job then does with the picture, such as reading a QR
// code) reserves its bytes before the loader allocates them, and holds
// them until the job ends; a job that finds the budget taken waits there,
// undecoded, so however many pictures are asked for at once, their pixels
// in flight stay within kBytes.

#include "platform/media/image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class PixelBudget {
public:
    // The bytes that decodings and readings in flight hold at once.
    static constexpr std::size_t kBytes = std::size_t{512} << 20;
    // What one pixel costs at most while a picture is decoded and read:
    // the loader's pixels (3 or 4 bytes), the straight RGBA copy of an
    // opaque picture (4), or the picture, its luminance and the QR
    // reader's own matrices.
    static constexpr std::size_t kBytesPerPixel = 8;

    // A job's hold on the budget: what it reserves is given back when it
    // ends. A job begun inside another on the same thread joins that one,
    // so a decoding within a reading job is covered by the job's hold.
    class Job {
    public:
        enum Counting { kCounted, kUncounted };
        // An uncounted job reserves nothing: for the main thread's small
        // package pictures, which must not wait behind the workers.
        explicit Job(Counting counting = kCounted);
        ~Job();
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

    private:
        friend class PixelBudget;
        Job* outer_;
        bool counted_;
        std::size_t held_ = 0;
    };

    // Makes sure the job running on this thread holds room for a picture
    // of `pixels` pixels, waiting while other jobs hold the budget. A job
    // asking for more than the whole budget gets it all (it then runs
    // alone). Does nothing outside a job.
    static void reservePixels(std::int64_t pixels);
    // Adds `bytes` to the job's hold only when there is room now (for
    // what a picture may keep beyond its first frame); false otherwise.
    static bool tryReserveMore(std::size_t bytes);

    // What all jobs hold now, and the most they held since the last reset
    // (for tests and benchmarks).
    static std::size_t bytesHeld();
    static std::size_t mostBytesHeld();
    static void resetMostBytesHeld();
};

// The package's own pictures, decoded on the main thread, have budgets
// fitting their use: a launch or guide picture a few screens' worth (4096 x
// 4096; Image::named), an icon or button far less (1024 x 1024).
inline constexpr std::int64_t kMaxScreenPixels = std::int64_t{16} << 20;
inline constexpr std::int64_t kMaxIconPixels = std::int64_t{1} << 20;

// Image::decode with a budget of `maxPixels` instead of Image::kMaxPixels.
// Whatever the budget: an SVG drawing is refused (the phone's picture
// reader reads none, and rendering one can take minutes and gigabytes), an
// animated WebP is its first frame, and decoding waits for room in the
// PixelBudget.
std::shared_ptr<Image> decodeWithin(const std::vector<std::uint8_t>& bytes, double scale, std::string* error,
                                    std::int64_t maxPixels);
// Image::named with a budget of `maxPixels`. A file that is there and
// refused (a folder, a link to a device, no picture, too large), and a name
// with no file at all, are named once each on the error output after
// "vqapp:".
std::shared_ptr<Image> pictureNamed(const std::string& name, std::int64_t maxPixels);

}  // namespace platform
