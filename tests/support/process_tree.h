#pragma once
// The processes a program has started, read from /proc: for scenarios and
// benchmarks that bound what a running vqapp holds (its web processes, its
// memory, descriptors and threads).

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    // As the kernel keeps it: at most 15 characters ("WebKitWebProces").
    std::string name;
};

// The kernel's name of WebKit's web content processes.
inline constexpr const char* kWebProcessName = "WebKitWebProces";

// Every process below `root`: its children, theirs, and so on.
std::vector<ProcessEntry> processesBelow(pid_t root);
// How many of them carry `name`.
std::size_t countProcessesBelow(pid_t root, const std::string& name);
// Proportional set size of `root` and everything below it, in kB.
long totalPssKb(pid_t root);
// Open descriptors and threads of one process (-1 when it is gone).
long openDescriptors(pid_t pid);
long threadCount(pid_t pid);

}  // namespace testsupport
