#pragma once
// Process-wide state of the view model belongs to one main run loop: when the
// main loop is replaced (each test sets its own), the state starts afresh,
// since timers of the old loop will never fire.

#include "platform/core/run_loop.h"

#include <memory>

namespace platform::ui::detail {

// True when the main loop is not the one remembered (and remembers it).
// Compared by ownership, not address: a new loop may reuse a freed one's memory.
inline bool mainLoopChanged(std::weak_ptr<RunLoop>& remembered, bool& initialised) {
    auto current = RunLoop::mainShared();
    auto old = remembered.lock();
    bool same = initialised && old == current && (current || remembered.expired());
    if (same) return false;
    remembered = current;
    initialised = true;
    return true;
}

// The main loop's monotonic time in seconds, 0 without a main loop.
inline double mainLoopNow() {
    auto loop = RunLoop::mainShared();
    return loop ? loop->monotonicTime() : 0;
}

}  // namespace platform::ui::detail
