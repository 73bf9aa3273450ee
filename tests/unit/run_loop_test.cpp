/*
 * Checks the virtual run loop's contract. Timers queued with schedule fire only when advance or
 * runUntil moves the clock, in due-time order, and timers due at the same moment fire in the order
 * they were scheduled. A cancelled timer does not fire. A job passed to runInBackground runs on a
 * worker thread, and the Task it returns runs on the thread that drives the loop once runUntilIdle
 * drains it. Jobs share a capped pool of workers, and a job that throws delivers nothing while
 * what it captured is released on the driving thread.
 */
#include "platform/core/run_loop.h"

#include "support/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <future>
#include <vector>

using platform::VirtualRunLoop;

TEST(VirtualRunLoop, TimersFireInOrderOnlyWhenTimeAdvances) {
    auto loop = std::make_shared<VirtualRunLoop>();
    std::vector<int> order;
    // The delay counts from the loop's clock, which reads 0 here, so this timer is due at 2.
    loop->schedule(2, [&] { order.push_back(2); });
    loop->schedule(1, [&] { order.push_back(1); });
    loop->schedule(2, [&] { order.push_back(3); });  // same time: after the first
    // runPending runs only what is already due, and at time 0 nothing is, so the list stays empty.
    loop->runPending();
    EXPECT_TRUE(order.empty());
    // Moving to 1.5 passes the timer due at 1 but not the two due at 2.
    loop->advance(1.5);
    EXPECT_EQ(order, (std::vector<int>{1}));
    // Reaching exactly 2 fires both timers due then, the first scheduled first, so the list reads
    // 1, 2, 3.
    loop->advance(0.5);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(loop->monotonicTime(), 2.0);
}

TEST(VirtualRunLoop, CancelledTimerNeverRuns) {
    auto loop = std::make_shared<VirtualRunLoop>();
    bool ran = false;
    // The id that schedule returns is the handle that cancel takes; here the timer is cancelled
    // well before it is due.
    auto id = loop->schedule(1, [&] { ran = true; });
    loop->cancel(id);
    loop->advance(5);
    EXPECT_FALSE(ran);
}

TEST(VirtualRunLoop, BackgroundCompletionRunsOnMainQueue) {
    auto loop = std::make_shared<VirtualRunLoop>();
    std::thread::id worker, completion;
    // The lambda runs on a worker, and the Task it returns is the completion handed back to the
    // loop.
    loop->runInBackground([&]() -> platform::Task {
        worker = std::this_thread::get_id();
        return [&] { completion = std::this_thread::get_id(); };
    });
    // Without this drain neither the job nor its completion is guaranteed to have run, and
    // completion would stay unset.
    loop->runUntilIdle();
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(completion, std::this_thread::get_id());
    EXPECT_EQ(loop->pendingBackgroundJobs(), 0);
}

TEST(VirtualRunLoop, ThousandsOfBackgroundJobsShareAFewThreadsAndEachDeliversOnce) {
    auto loop = std::make_shared<VirtualRunLoop>();
    constexpr int kJobs = 2000;
    // The baseline is taken before any job is queued, so the later difference counts only the
    // loop's workers.
    const int threadsBefore = testsupport::threadCount();
    // Every job blocks until released, so a thread per job would show.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Each job has its own counter, and the shared storage outlives this scope's captures. A count
    // of 1 at index i means job i delivered exactly once.
    auto delivered = std::make_shared<std::vector<int>>(kJobs, 0);
    for (int i = 0; i < kJobs; ++i) {
        loop->runInBackground([released, delivered, i]() -> platform::Task {
            // Blocks the worker until the promise is set, so started jobs hold their threads while
            // the count is taken.
            released.wait();
            return [delivered, i] { ++(*delivered)[i]; };
        });
    }
    // Taken while every started job is still blocked, so it shows the most threads the loop holds
    // at once.
    const int threadsWhileBusy = testsupport::threadCount();
    // Set only after the count, so that no job can finish early and free its thread before the
    // count is taken.
    release.set_value();
    loop->runUntilIdle(120);
    // Worker threads are the only ones added, so the count may rise by at most kMaxWorkers over
    // the baseline.
    EXPECT_LE(threadsWhileBusy, threadsBefore + platform::RunLoop::kMaxWorkers);
    EXPECT_EQ(loop->pendingBackgroundJobs(), 0);
    EXPECT_EQ(std::count(delivered->begin(), delivered->end(), 1), kJobs) << "each job delivers exactly once";
}

TEST(VirtualRunLoop, RunUntilJumpsToTimersAndWallTimeFollows) {
    // 1000 is the starting wall time. Three chained 2-second timers move it to 1006.
    auto loop = std::make_shared<VirtualRunLoop>(1000);
    int fired = 0;
    // Each firing schedules itself again 2 seconds later until it has fired three times, at 2, 4
    // and 6. The lambda refers to itself by reference, so again must outlive the loop's run.
    std::function<void()> again = [&] {
        if (++fired < 3) loop->schedule(2, again);
    };
    loop->schedule(2, again);
    // runUntil jumps the clock from one due timer to the next, and it stops once the predicate
    // holds, right after the third firing.
    EXPECT_TRUE(loop->runUntil([&] { return fired == 3; }));
    EXPECT_DOUBLE_EQ(loop->wallTime(), 1006.0);
}

namespace {
// Notes the thread it is destroyed on: what a failed job held must be let
// go on the main thread, where its owner (a view, a callback) lives.
struct DestroyedOn {
    // Points at the test's local id, which the destructor overwrites.
    std::thread::id* where;
    ~DestroyedOn() { *where = std::this_thread::get_id(); }
};
}  // namespace

TEST(VirtualRunLoop, WhatAJobThatThrowsHeldIsLetGoOnTheMainThread) {
    // The three thrown values are a bad_alloc, a runtime_error and a plain int, which is no
    // exception class at all.
    const struct {
        const char* label;
        std::function<void()> fail;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }},
        {"an error", [] { throw std::runtime_error("broken"); }},
        {"anything", [] { throw 7; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto loop = std::make_shared<VirtualRunLoop>();
        std::thread::id destroyed;
        bool succeeded = false;
        {
            // This object is moved into the job's closure, so the closure becomes its only owner.
            // The destructor runs wherever that closure is destroyed.
            auto held = std::make_shared<DestroyedOn>(DestroyedOn{&destroyed});
            loop->runInBackground([held = std::move(held), fail = c.fail, &succeeded]() -> platform::Task {
                // Throws before any completion is built, so there is nothing to deliver.
                fail();
                return [&] { succeeded = true; };
            });
        }
        // Runs the failing job and whatever the loop does after the throw, including releasing the
        // job's closure.
        loop->runUntilIdle();
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(destroyed, std::this_thread::get_id()) << "what the job held is let go on the main thread";
        // A job that threw still counts as finished, not as pending.
        EXPECT_EQ(loop->pendingBackgroundJobs(), 0);
    }
}
