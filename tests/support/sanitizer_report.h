#pragma once
// What the sanitizers wrote into the output of a run's processes.

#include <cstddef>
#include <string>

namespace testsupport {

// A sanitizer's report in the output, from its first line on (at most about
// 24,000 characters); empty when there is none.
std::string sanitizerReport(const std::string& output);

// The output without the leaks the desktop's file chooser makes on its own:
// the cloud-providers library that GTK's places list loads loses a few
// blocks through g_malloc and g_realloc from code without frame pointers,
// so their stacks end at GLib's allocator. A leak is taken out only when its
// stack is exactly the sanitizer's malloc and one of those two (code of ours
// calling them leaves its caller's frame too), and only while such leaks
// of one report come to at most `mostBytes`; a report left without any leak
// goes as a whole. Every other report, and every other leak, stays.
std::string withoutToolkitLeaks(const std::string& output, std::size_t mostBytes);

// What the scenarios that open the chooser let through that way: seen here,
// one block of 16 KB where a path is typed into the chooser, and 256 bytes
// of the cloud-providers library.
inline constexpr std::size_t kChooserLeakBytes = 32 * 1024;

}  // namespace testsupport
