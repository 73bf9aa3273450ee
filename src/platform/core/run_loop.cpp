/*
 * Holds the process-wide main run loop, runs background jobs on one shared pool of detached
 * threads and posts each job's completion back to the loop that started it, and implements two
 * loops: one on GLib's main loop, and a virtual one whose clock moves only when a test advances
 * it. A job counts as pending from beginBackgroundJob until its completion is posted; the virtual
 * loop's idle wait relies on that count and on the wake from backgroundJobDelivered. Timers return
 * TimerIds for cancel; cancelling an id that has fired or was cancelled does nothing.
 */
#include "platform/core/run_loop.h"

#include <glib.h>

#include <chrono>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace platform {

namespace {
std::shared_ptr<RunLoop>& mainSlot() {
    static std::shared_ptr<RunLoop> loop;
    return loop;
}
}  // namespace

RunLoop& RunLoop::main() {
    auto& loop = mainSlot();
    // Throws until setMain has stored a loop; mainShared instead returns null.
    if (!loop) throw std::logic_error("no main run loop set");
    return *loop;
}

std::shared_ptr<RunLoop> RunLoop::mainShared() { return mainSlot(); }

void RunLoop::setMain(std::shared_ptr<RunLoop> loop) { mainSlot() = std::move(loop); }

namespace {

// The workers of every run loop's background jobs: at most kMaxWorkers
// threads, started as jobs come and kept; further jobs wait in line. Never
// destroyed, so a worker still busy at exit touches nothing that is gone.
class WorkerPool {
public:
    static WorkerPool& shared() {
        static auto* pool = new WorkerPool;
        return *pool;
    }

    void run(Task job) {
        std::unique_lock<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
        // More queued jobs than idle workers means this job has no thread ready for it.
        bool waiting = static_cast<int>(queue_.size()) > idle_;
        // The job stays queued and a worker is woken unless it must wait, the pool is below
        // kMaxWorkers, no thread can be started and no worker exists yet.
        if (!waiting || workers_ >= RunLoop::kMaxWorkers || startWorker() || workers_ > 0) {
            lock.unlock();
            wake_.notify_one();
            return;
        }
        // No thread at all can be made: the job runs here rather than never.
        Task now = std::move(queue_.back());
        queue_.pop_back();
        lock.unlock();
        now();
    }

private:
    // Called with the lock held.
    bool startWorker() {
        try {
            // Detached: the pool is never destroyed, so the captured `this` stays valid for the
            // thread's whole life.
            std::thread([this] { work(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        ++workers_;
        return true;
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            // idle_ counts workers blocked here; run compares it with the queue length to decide
            // whether to start another thread.
            wake_.wait(lock, [this] { return !queue_.empty(); });
            --idle_;
            Task job = std::move(queue_.front());
            queue_.pop_front();
            // The job runs without the lock, so run can queue more and other workers can take jobs
            // meanwhile.
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    int workers_ = 0;
    int idle_ = 0;
};

}  // namespace

void RunLoop::runInBackground(std::function<Task()> work) {
    beginBackgroundJob();
    // Requires the loop to be owned by a shared_ptr; the copy keeps it alive until the job has
    // handed over its completion.
    auto self = shared_from_this();
    WorkerPool::shared().run([self, work = std::move(work)]() mutable {
        Task done;
        try {
            // The work returns the task to run on this loop once it is done; an empty one is
            // allowed and skipped.
            done = work();
        } catch (...) {
            // What the work held (a callback, a view) is let go on the main
            // thread, where it lives; work that must answer its caller on
            // failure catches its own exceptions.
            done = [work = std::move(work)]() mutable { work = nullptr; };
        }
        self->finishBackgroundJob(std::move(done));
    });
}

void RunLoop::finishBackgroundJob(Task done) {
    // The job counts as pending until its completion is queued, so a test
    // that waits for idleness never misses it.
    post([done = std::move(done)] {
        if (done) done();
    });
    --pending_;
    // Wakes anyone waiting for jobs to finish; the virtual loop uses it to end the wait in
    // runUntilIdle.
    backgroundJobDelivered();
}

// ---------------------------------------------------------------- GLib

struct GLibRunLoop::Impl {
    GMainLoop* loop = nullptr;
    // Maps this loop's TimerIds to GLib source ids, so cancel and the destructor can remove timers
    // that have not fired; a firing timer erases its own entry.
    std::unordered_map<TimerId, guint> sources;
    TimerId nextId = 1;
};

GLibRunLoop::GLibRunLoop() : impl_(std::make_unique<Impl>()) {}

GLibRunLoop::~GLibRunLoop() {
    // Removing a source makes GLib call its destroy notifier, which deletes the timer's payload.
    for (auto& [id, source] : impl_->sources) g_source_remove(source);
    if (impl_->loop) g_main_loop_unref(impl_->loop);
}

namespace {
gboolean runTaskOnce(gpointer data) {
    auto* task = static_cast<Task*>(data);
    (*task)();
    // The task runs once; GLib then calls deleteTask on the heap copy.
    return G_SOURCE_REMOVE;
}
void deleteTask(gpointer data) { delete static_cast<Task*>(data); }
}  // namespace

void GLibRunLoop::post(Task task) {
    // An idle source, never an immediate invoke: a posted task must not run
    // before its poster returns, even on the main thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, runTaskOnce, new Task(std::move(task)), deleteTask);
}

TimerId GLibRunLoop::schedule(double seconds, Task task) {
    TimerId id = impl_->nextId++;
    struct Payload {
        GLibRunLoop* self;
        TimerId id;
        Task task;
    };
    auto* payload = new Payload{this, id, std::move(task)};
    // Clamp: a delay past what a guint holds in milliseconds (about 49
    // days) waits for the longest time GLib can, instead of overflowing.
    double wanted = seconds <= 0 ? 0 : seconds * 1000.0 + 0.5;
    // Rounded to the nearest millisecond: 0.0014 s gives 1.9, so 1 ms; zero or negative delays
    // give 0.
    guint ms = wanted >= static_cast<double>(G_MAXUINT) ? G_MAXUINT : static_cast<guint>(wanted);
    guint source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
            auto* p = static_cast<Payload*>(data);
            // Erased before the task runs, so a cancel of this id from inside the task finds
            // nothing and does not remove the source being dispatched.
            p->self->impl_->sources.erase(p->id);
            p->task();
            return G_SOURCE_REMOVE;
        },
        payload, [](gpointer data) { delete static_cast<Payload*>(data); });
    impl_->sources[id] = source;
    return id;
}

void GLibRunLoop::cancel(TimerId id) {
    auto it = impl_->sources.find(id);
    if (it == impl_->sources.end()) return;
    g_source_remove(it->second);
    impl_->sources.erase(it);
}

double GLibRunLoop::monotonicTime() const { return g_get_monotonic_time() / 1e6; }

double GLibRunLoop::wallTime() const { return g_get_real_time() / 1e6; }

void GLibRunLoop::run() {
    // Made lazily on the default context and reused by later runs; quit before the first run does
    // nothing.
    if (!impl_->loop) impl_->loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(impl_->loop);
}

void GLibRunLoop::quit() {
    if (impl_->loop) g_main_loop_quit(impl_->loop);
}

// ---------------------------------------------------------------- virtual

VirtualRunLoop::VirtualRunLoop(double startWallTime) : startWall_(startWallTime) {}

void VirtualRunLoop::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
    }
    cv_.notify_all();
}

TimerId VirtualRunLoop::schedule(double seconds, Task task) {
    std::lock_guard<std::mutex> lock(mutex_);
    TimerId id = nextId_++;
    // Keyed by due time on the virtual clock; runOneDueTimer and advance take the first entry as
    // the next due.
    timers_.emplace(now_ + (seconds < 0 ? 0 : seconds), Timer{id, std::move(task)});
    return id;
}

void VirtualRunLoop::cancel(TimerId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A linear scan, since the timers are keyed by due time rather than by id.
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.id == id) {
            timers_.erase(it);
            return;
        }
    }
}

double VirtualRunLoop::monotonicTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

double VirtualRunLoop::wallTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startWall_ + now_;
}

void VirtualRunLoop::backgroundJobDelivered() { cv_.notify_all(); }

bool VirtualRunLoop::runOneDueTimer() {
    Task task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = timers_.begin();
        // Only a timer due at or before the current virtual time runs; the clock is not moved
        // here.
        if (it == timers_.end() || it->first > now_) return false;
        task = std::move(it->second.task);
        timers_.erase(it);
    }
    // Runs outside the lock so the task can post, schedule or cancel.
    task();
    return true;
}

int VirtualRunLoop::runPending() {
    int ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Queued tasks drain before any due timer, and only one timer runs per turn, so the
            // tasks it posts run before the next timer.
            if (!queue_.empty()) {
                task = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (task) {
            task();
            ++ran;
            continue;
        }
        if (runOneDueTimer()) {
            ++ran;
            continue;
        }
        return ran;
    }
}

void VirtualRunLoop::runUntilIdle(double realTimeout) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeout);
    for (;;) {
        runPending();
        std::unique_lock<std::mutex> lock(mutex_);
        // Idle means no queued task and no background job still pending; timers are not waited
        // for.
        if (queue_.empty() && pendingBackgroundJobs() == 0) return;
        if (!queue_.empty()) continue;
        // Woken by post or backgroundJobDelivered; returns only when the real deadline has passed
        // with a job still pending, otherwise loops to run what came in.
        if (cv_.wait_until(lock, deadline, [&] { return !queue_.empty() || pendingBackgroundJobs() == 0; }) == false &&
            std::chrono::steady_clock::now() >= deadline)
            return;
    }
}

double VirtualRunLoop::nextTimerIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // -1 for no timer at all; runUntil reads any negative value as none left.
    if (timers_.empty()) return -1;
    return timers_.begin()->first - now_;
}

void VirtualRunLoop::advance(double seconds) {
    double target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        target = now_ + seconds;
    }
    runPending();
    // The clock jumps to each due time in turn and never backward. Example: now 10, timers at 12
    // and 15, advance(4): the first timer runs at 12, then the clock stops at 14 and the timer at
    // 15 stays.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = timers_.begin();
            if (it == timers_.end() || it->first > target) {
                now_ = target;
                break;
            }
            if (it->first > now_) now_ = it->first;
        }
        runPending();
    }
    runPending();
}

bool VirtualRunLoop::runUntil(const std::function<bool()>& done, double maxVirtual, double realTimeout) {
    double limit = monotonicTime() + maxVirtual;
    for (;;) {
        runUntilIdle(realTimeout);
        if (done()) return true;
        double next = nextTimerIn();
        // With no timer left nothing more happens in virtual time, so the answer is done's present
        // value.
        if (next < 0) return done();
        // Stops rather than advance past maxVirtual, since the next timer would fire beyond the
        // limit.
        if (monotonicTime() + next > limit) return done();
        advance(next);
    }
}

}  // namespace platform
