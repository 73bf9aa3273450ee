#pragma once
// The main run loop: the main queue, timers and background work whose
// completions come back to the main queue. Two implementations: GLib's main
// loop for the application and a virtual clock for tests.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <deque>
#include <thread>

namespace platform {

using Task = std::function<void()>;
using TimerId = std::uint64_t;

class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    virtual ~RunLoop() = default;

    // Queue a task for the main thread. Safe from any thread.
    virtual void post(Task task) = 0;
    // Run a task on the main thread after `seconds`. Main thread only.
    virtual TimerId schedule(double seconds, Task task) = 0;
    // Cancel a scheduled task that has not run yet. Main thread only.
    virtual void cancel(TimerId id) = 0;
    // Seconds on a monotonic clock.
    virtual double monotonicTime() const = 0;
    // Seconds since 1970.
    virtual double wallTime() const = 0;

    // Run `work` on one of a few shared worker threads (queued while all are
    // busy); the task it returns runs on the main queue. The main loop never
    // blocks on the work. Safe from any thread.
    void runInBackground(std::function<Task()> work);
    // A job that runs elsewhere (the HTTP transfer loop) counts as background
    // work from begin until finish queues its completion (which may be null).
    // Safe from any thread.
    void beginBackgroundJob() { ++pending_; }
    void finishBackgroundJob(Task done);
    // Background jobs started and not yet delivered to the main queue.
    int pendingBackgroundJobs() const { return pending_.load(); }
    // The most worker threads that background jobs run on.
    static constexpr int kMaxWorkers = 4;

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

    // The process-wide main loop. Set once at start (application or test).
    static RunLoop& main();
    static std::shared_ptr<RunLoop> mainShared();
    static void setMain(std::shared_ptr<RunLoop> loop);

protected:
    RunLoop() : mainThread_(std::this_thread::get_id()) {}
    // Called when a background job's completion has been queued.
    virtual void backgroundJobDelivered() {}

private:
    std::atomic<int> pending_{0};
    std::thread::id mainThread_;
};

// GLib's default main context. Used by the application.
class GLibRunLoop : public RunLoop {
public:
    GLibRunLoop();
    ~GLibRunLoop() override;
    void post(Task task) override;
    TimerId schedule(double seconds, Task task) override;
    void cancel(TimerId id) override;
    double monotonicTime() const override;
    double wallTime() const override;

    // Iterate the default main context until quit() (for tools and tests
    // that have no GtkApplication running the loop).
    void run();
    void quit();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A deterministic clock for unit tests: timers fire only when the test
// advances time; posted tasks run when the test drains the queue.
class VirtualRunLoop : public RunLoop {
public:
    // Wall time starts at `startWallTime` (seconds since 1970).
    explicit VirtualRunLoop(double startWallTime = 1.8e9);
    void post(Task task) override;
    TimerId schedule(double seconds, Task task) override;
    void cancel(TimerId id) override;
    double monotonicTime() const override;
    double wallTime() const override;

    // Run every queued task and every timer that is due now, until none is
    // left. Returns the number of tasks run.
    int runPending();
    // Drain, and wait (in real time, at most `realTimeout` seconds) for
    // background jobs to deliver their completions. Does not move time.
    void runUntilIdle(double realTimeout = 10);
    // Move virtual time forward by `seconds`, firing timers in order and
    // draining after each.
    void advance(double seconds);
    // Drain, wait for background work, and jump to the next timer until
    // `done` answers true, virtual time has moved `maxVirtual` seconds,
    // or nothing is left to run. Returns `done()`.
    bool runUntil(const std::function<bool()>& done, double maxVirtual = 3600, double realTimeout = 10);
    // Seconds until the next timer, or a negative value when none.
    double nextTimerIn() const;
    std::size_t timerCount() const { return timers_.size(); }

protected:
    void backgroundJobDelivered() override;

private:
    bool runOneDueTimer();
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> queue_;
    struct Timer {
        TimerId id;
        Task task;
    };
    std::multimap<double, Timer> timers_;  // by virtual monotonic time
    double now_ = 0;
    double startWall_;
    TimerId nextId_ = 1;
};

}  // namespace platform
