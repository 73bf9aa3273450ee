/*
 * Keeps one process-wide count of the bytes that decoding jobs have reserved, guarded by a mutex,
 * and makes reservePixels block on a condition variable until the total fits within kBytes. A Job
 * makes itself the thread's current job only when no job is open on that thread yet. A nested job
 * leaves `current` on the outermost one, so every reservation on the thread lands in that single
 * hold. The outermost job's destructor subtracts what it held and wakes any waiters. `most` tracks
 * the peak of `used` for the reporting calls.
 */
#include "platform/media/image_budget.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

struct Shared {
    std::mutex mutex;
    std::condition_variable freed;
    std::size_t used = 0;
    std::size_t most = 0;
};

Shared& shared() {
    static auto* s = new Shared;  // never destroyed: workers may still end jobs at exit
    return *s;
}

// The outermost job open on this thread, or null. reservePixels and tryReserveMore act on it.
thread_local PixelBudget::Job* current = nullptr;

}  // namespace

PixelBudget::Job::Job(Counting counting) : outer_(current), counted_(counting == kCounted) {
    if (!outer_) current = this;
}

PixelBudget::Job::~Job() {
    if (outer_) return;  // joined the outer job, which gives back
    current = nullptr;
    if (held_ == 0) return;
    auto& s = shared();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.used -= held_;
    }
    // Notified after unlocking. Each waiter rechecks used + want under the lock before it goes on.
    s.freed.notify_all();
}

void PixelBudget::reservePixels(std::int64_t pixels) {
    Job* job = current;
    if (!job || !job->counted_ || pixels <= 0) return;
    // Capping the request keeps `want` at or below kBytes. A 100M-pixel picture therefore asks for
    // 64Mi × 8 = 512 MiB, the whole budget, instead of waiting forever.
    const auto limit = static_cast<std::int64_t>(kBytes / kBytesPerPixel);
    const std::size_t want = static_cast<std::size_t>(std::min(pixels, limit)) * kBytesPerPixel;
    // A hold never shrinks: a job that already holds enough for a smaller picture returns at once.
    if (job->held_ >= want) return;
    auto& s = shared();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (job->held_ > 0) {
        // Growing while holding must not wait: two jobs could then each
        // hold part and wait for the other. Give back, then wait as anew.
        if (s.used - job->held_ + want <= kBytes) {
            s.used += want - job->held_;
            job->held_ = want;
            s.most = std::max(s.most, s.used);
            return;
        }
        s.used -= job->held_;
        job->held_ = 0;
        s.freed.notify_all();
    }
    s.freed.wait(lock, [&] { return s.used + want <= kBytes; });
    s.used += want;
    job->held_ = want;
    s.most = std::max(s.most, s.used);
}

bool PixelBudget::tryReserveMore(std::size_t bytes) {
    Job* job = current;
    if (!job) return false;
    if (!job->counted_) return true;
    auto& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Written as a subtraction so a huge `bytes` cannot overflow. `used` stays at or below kBytes
    // because every addition is checked against it.
    if (bytes > kBytes - s.used) return false;
    s.used += bytes;
    job->held_ += bytes;
    s.most = std::max(s.most, s.used);
    return true;
}

std::size_t PixelBudget::bytesHeld() {
    auto& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.used;
}

std::size_t PixelBudget::mostBytesHeld() {
    auto& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.most;
}

void PixelBudget::resetMostBytesHeld() {
    auto& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Resets to the current level, not to zero, so the next peak is measured from what is held
    // now.
    s.most = s.used;
}

}  // namespace platform
