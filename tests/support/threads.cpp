/*
 * Counts this process's threads by listing /proc/self/task; any directory error ends the count,
 * and an unopenable directory gives 0.
 */
#include "support/threads.h"

#include <filesystem>

namespace testsupport {

int threadCount() {
    int count = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

}  // namespace testsupport
