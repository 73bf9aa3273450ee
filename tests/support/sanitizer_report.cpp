#include "support/sanitizer_report.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

namespace testsupport {

// The application's reports end in a summary line, LeakSanitizer says so
// when its own checker fails (no summary then), and the web-process
// extension's minimal UBSan runtime writes one line, "ubsan: CHECK", before
// it aborts.
std::string sanitizerReport(const std::string& output) {
    static const std::vector<std::string> kFirstLines = {
        "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
        "runtime error:", "LeakSanitizer has encountered a fatal error", "\nubsan: "};
    static const std::vector<std::string> kVerdicts = {"SUMMARY: AddressSanitizer", "SUMMARY: LeakSanitizer",
                                                       "SUMMARY: UndefinedBehaviorSanitizer",
                                                       "LeakSanitizer has encountered a fatal error", "\nubsan: "};
    const std::string text = "\n" + output;
    if (std::none_of(kVerdicts.begin(), kVerdicts.end(),
                     [&](const std::string& v) { return text.find(v) != std::string::npos; }))
        return "";
    std::size_t first = text.size();
    for (const auto& line : kFirstLines) first = std::min(first, text.find(line));
    first = text.rfind('\n', first == text.size() ? 0 : first);
    const std::size_t kMost = 24000;
    std::string report = text.substr(first + 1, kMost);
    if (text.size() - first - 1 > kMost) report += "\n[...]";
    return report;
}

namespace {

bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return line;
}

// Frame #0 of a block that C code allocated: the sanitizer's own malloc.
bool cAllocatorFrame(std::string_view frame) {
    for (std::string_view name : {" in malloc ", " in calloc ", " in realloc ", " in __interceptor_malloc ",
                                  " in __interceptor_calloc ", " in __interceptor_realloc "}) {
        if (frame.find(name) != std::string_view::npos) return true;
    }
    return false;
}

// Frame #1 of a block allocated through GLib's allocator.
bool glibAllocatorFrame(std::string_view frame) {
    if (frame.find("(/lib/x86_64-linux-gnu/libglib-2.0.so") == std::string_view::npos &&
        frame.find("(/usr/lib/x86_64-linux-gnu/libglib-2.0.so") == std::string_view::npos)
        return false;
    return frame.find(" in g_malloc (") != std::string_view::npos ||
           frame.find(" in g_realloc (") != std::string_view::npos;
}

struct Leak {
    std::size_t first = 0, end = 0;  // lines [first, end)
    std::size_t bytes = 0;
    bool toolkits = false;
};

}  // namespace

std::string withoutToolkitLeaks(const std::string& output, std::size_t mostBytes) {
    std::vector<std::string> lines;
    {
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::vector<bool> drop(lines.size(), false);
    const std::string kHeader = "ERROR: LeakSanitizer: detected memory leaks";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(kHeader) == std::string::npos) continue;
        // One report: its leaks up to its summary line.
        std::size_t start = i > 0 && startsWith(lines[i - 1], "=====") ? i - 1 : i;
        std::size_t summary = i + 1;
        while (summary < lines.size() && !startsWith(lines[summary], "SUMMARY: ")) ++summary;
        if (summary == lines.size()) break;  // cut short: kept whole
        std::vector<Leak> leaks;
        for (std::size_t j = i + 1; j < summary; ++j) {
            std::string_view line = lines[j];
            if (startsWith(line, "Direct leak of ") || startsWith(line, "Indirect leak of ")) {
                Leak leak;
                leak.first = j;
                leak.bytes = std::strtoull(line.data() + line.find(" of ") + 4, nullptr, 10);
                std::size_t k = j + 1;
                while (k < summary && startsWith(trimmed(lines[k]), "#")) ++k;
                // Code that keeps frame pointers (all of ours) and calls
                // g_malloc leaves its caller's frame in the stack: only a
                // stack that ends at GLib's allocator came from code without
                // them.
                leak.toolkits =
                    k == j + 3 && cAllocatorFrame(trimmed(lines[j + 1])) && glibAllocatorFrame(trimmed(lines[j + 2]));
                leak.end = k;
                leaks.push_back(leak);
                j = k - 1;
            }
        }
        std::size_t toolkitBytes = 0;
        for (const auto& leak : leaks) {
            if (leak.toolkits) toolkitBytes += leak.bytes;
        }
        if (toolkitBytes > mostBytes) continue;
        bool ours = std::any_of(leaks.begin(), leaks.end(), [](const Leak& l) { return !l.toolkits; });
        if (!ours) {
            std::fill(drop.begin() + start, drop.begin() + summary + 1, true);
            continue;
        }
        for (const auto& leak : leaks) {
            if (!leak.toolkits) continue;
            std::fill(drop.begin() + leak.first, drop.begin() + leak.end, true);
            // The blank line after it.
            if (leak.end < summary && lines[leak.end].empty()) drop[leak.end] = true;
        }
    }
    std::string kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!drop[i]) kept += lines[i] + "\n";
    }
    return kept;
}

}  // namespace testsupport
