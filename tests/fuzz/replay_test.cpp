// Every fuzz target over every file of its corpus (the seeds and the crash
// reproducers found so far), without a fuzzer: what once broke stays fixed.
// Each file runs in a fresh test environment.

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#define VQ_FUZZ_TARGET(name) extern "C" int vqFuzz_##name(const std::uint8_t* data, std::size_t size);
#include "fuzz_targets.inc"
#undef VQ_FUZZ_TARGET

namespace {

namespace fs = std::filesystem;

struct Target {
    std::string name;
    int (*run)(const std::uint8_t*, std::size_t);
};
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
#define VQ_FUZZ_TARGET(name) {#name, &vqFuzz_##name},
#include "fuzz_targets.inc"
#undef VQ_FUZZ_TARGET
    };
    return all;
}

const fs::path kCorpus = fs::path(VQ_FUZZ_DIR) / "corpus";

std::vector<fs::path> filesOf(const std::string& target) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kCorpus / target, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryFileRunsThroughTheTarget) {
    const Target& target = GetParam();
    auto files = filesOf(target.name);
    ASSERT_FALSE(files.empty()) << "no seeds for " << target.name << " in " << kCorpus;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A crash ends the process: name the file first.
        std::cerr << "replaying " << file.filename().string() << "\n";
        testsupport::TestEnv env;
        EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(targets()),
                         [](const ::testing::TestParamInfo<Target>& info) { return info.param.name; });

// A corpus folder without its target would never be replayed.
TEST(FuzzCorpusFolders, EachBelongsToATarget) {
    std::set<std::string> names;
    for (const auto& t : targets()) names.insert(t.name);
    for (const auto& entry : fs::directory_iterator(kCorpus))
        EXPECT_TRUE(names.count(entry.path().filename().string())) << entry.path();
}

}  // namespace
