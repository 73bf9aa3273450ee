// One navigation decision trying many page rules that backtrack without end
// against a URL that sets them off (`(a+)+$` and a path of forty "a"s and a
// "!"): each search alone stops at its own limit, and the decision as a whole
// at its budget.
//
//   BM_RunawayRulesInOneDecision/N   N such rules in one decision (2,000 once
//                                    took 93 s on the main thread)
//   BM_OrdinaryRulesInOneDecision/N  N ordinary host and path rules
//   BM_FailingRulesInOneDecision/N   N rules that do not compile, tried
//                                    through the pattern cache
//   BM_CompilingFailingRules/N       compiling those N rules once: what each
//                                    decision paid while failures were not
//                                    remembered
//
// The time of a decision should stop growing with N once the budget is
// spent (some 30 ms here), and stay small for ordinary rules.

#include "config/vq_tools.h"
#include "platform/core/regex.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::shared_ptr<platform::Regex>> compiled(const std::vector<std::string>& patterns) {
    std::vector<std::shared_ptr<platform::Regex>> rules;
    for (const auto& p : patterns) rules.push_back(platform::Regex::compile(p, true));
    return rules;
}

// The budget's log line would fill the output: it goes to a buffer.
void decide(benchmark::State& state, const std::vector<std::shared_ptr<platform::Regex>>& rules,
            const std::string& url) {
    std::ostringstream sink;
    auto* old = std::cerr.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        platform::RegexBudget budget;
        int matched = 0;
        for (const auto& rule : rules) matched += rule->search(url);
        benchmark::DoNotOptimize(matched);
        sink.str("");
    }
    std::cerr.rdbuf(old);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rules.size()));
}

void BM_RunawayRulesInOneDecision(benchmark::State& state) {
    // Distinct texts, so that each rule is a pattern of its own.
    std::vector<std::string> patterns;
    for (int i = 0; i < state.range(0); ++i) patterns.push_back("(a+)+$|^x" + std::to_string(i));
    decide(state, compiled(patterns), "https://home.example.com/" + std::string(40, 'a') + "!");
}
BENCHMARK(BM_RunawayRulesInOneDecision)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_OrdinaryRulesInOneDecision(benchmark::State& state) {
    std::vector<std::string> patterns;
    for (int i = 0; i < state.range(0); ++i)
        patterns.push_back("^https?://(www\\.)?shop" + std::to_string(i) + "\\.example\\.com/item/\\d+");
    decide(state, compiled(patterns), "https://www.shop500.example.com/item/88231?campaign=c74&from=app");
}
BENCHMARK(BM_OrdinaryRulesInOneDecision)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// Texts that do not compile (an unclosed group), each of its own.
std::vector<std::string> failingPatterns(std::int64_t n) {
    std::vector<std::string> patterns;
    for (std::int64_t i = 0; i < n; ++i) patterns.push_back("^https?://shop" + std::to_string(i) + "\\.example/(item");
    return patterns;
}

void BM_FailingRulesInOneDecision(benchmark::State& state) {
    const auto patterns = failingPatterns(state.range(0));
    const std::string url = "https://www.shop500.example.com/item/88231";
    for (const auto& p : patterns) VQTools::regMatches(p, url);  // the first navigation
    for (auto _ : state) {
        int matched = 0;
        for (const auto& p : patterns) matched += VQTools::regMatches(p, url);
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FailingRulesInOneDecision)->Arg(700)->Unit(benchmark::kMillisecond);

void BM_CompilingFailingRules(benchmark::State& state) {
    const auto patterns = failingPatterns(state.range(0));
    for (auto _ : state) {
        int compiled = 0;
        for (const auto& p : patterns) compiled += platform::Regex::compile(p, true) != nullptr;
        benchmark::DoNotOptimize(compiled);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompilingFailingRules)->Arg(700)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
