/*
 * Measures a process tree through /proc. processesBelow takes one snapshot of every process's
 * parent and name from its stat file, then walks that snapshot down from the root; the counting
 * and memory helpers build on that walk, while the descriptor and thread helpers read one entry of
 * one process. A process that exits mid-scan reads as an empty file and is skipped or counts as
 * zero.
 */
#include "support/process_tree.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// Returns -1 when the key is absent or no digits follow it, since from_chars leaves value alone on
// failure; "Threads:\t12" gives 12.
long numberAfter(const std::string& text, const std::string& key) {
    auto at = text.find(key);
    if (at == std::string::npos) return -1;
    at += key.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    long value = -1;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// "pid (name) state ppid ...": the name may hold spaces and parentheses.
bool parseStat(const std::string& stat, ProcessEntry& entry) {
    // The name runs from the first "(" to the last ")", so a name such as "a) (b" stays whole.
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    entry.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    if (!(rest >> state >> parent)) return false;
    entry.parent = static_cast<pid_t>(parent);
    return true;
}

}  // namespace

std::vector<ProcessEntry> processesBelow(pid_t root) {
    std::map<pid_t, ProcessEntry> all;
    std::error_code ec;
    // When /proc cannot be opened the iterator is at its end and the snapshot is empty; only
    // all-digit entries are processes.
    for (const auto& dir : fs::directory_iterator("/proc", ec)) {
        const std::string name = dir.path().filename().string();
        long pid = 0;
        auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (err != std::errc() || end != name.data() + name.size()) continue;
        ProcessEntry entry;
        entry.pid = static_cast<pid_t>(pid);
        // A process that exits before its stat is read gives an empty text and is left out.
        if (parseStat(readFile(dir.path().string() + "/stat"), entry)) all[entry.pid] = entry;
    }
    std::vector<ProcessEntry> below;
    // Depth first over the snapshot: each child found becomes a parent to search under; the root
    // itself is never listed.
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& [pid, entry] : all) {
            if (entry.parent != parent || pid == root) continue;
            below.push_back(entry);
            parents.push_back(pid);
        }
    }
    return below;
}

std::size_t countProcessesBelow(pid_t root, const std::string& name) {
    std::size_t count = 0;
    for (const auto& entry : processesBelow(root))
        if (entry.name == name) ++count;
    return count;
}

long totalPssKb(pid_t root) {
    auto pss = [](pid_t pid) {
        // Pss from smaps_rollup in kB; a gone or unreadable process counts as 0, not -1.
        long kb = numberAfter(readFile("/proc/" + std::to_string(pid) + "/smaps_rollup"), "Pss:");
        return kb < 0 ? 0 : kb;
    };
    // The root counts here, unlike in processesBelow.
    long total = pss(root);
    for (const auto& entry : processesBelow(root)) total += pss(entry.pid);
    return total;
}

long openDescriptors(pid_t pid) {
    std::error_code ec;
    fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec);
    // No fd directory means the process is gone.
    if (ec) return -1;
    long count = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) ++count;
    return count;
}

// A gone process has an empty status with no "Threads:", so this gives -1.
long threadCount(pid_t pid) { return numberAfter(readFile("/proc/" + std::to_string(pid) + "/status"), "Threads:"); }

}  // namespace testsupport
