#pragma once
// What the test process is running, as the system counts it.

namespace testsupport {

// The threads of this process now (the entries of /proc/self/task).
int threadCount();

}  // namespace testsupport
