// Loading the package's sealed configuration and choosing a page's rules.
//
// A set-up builds a temporary application package whose corvo.config is a
// realistic configuration of about 1 MB with 1,000 custom page rules, sealed
// under the package's bundle identifier. Then:
//
//   BM_DesDecryptOnly               the DES-CBC pass alone over the sealed bytes: the floor
//   BM_LoadSealedConfig             read the file, decipher, parse, map onto VQModel
//   BM_LoadStage_*                  the same steps one by one, to see where the time goes
//   BM_MatchUrlAgainst1000Patterns  one URL through every rule's `matches`, patterns cached
//
// A closing summary gives the load / DES ratio (target: at most 2) and the
// time of one URL against the 1,000 cached patterns (target: under 1 ms).

#include "config/net.h"
#include "config/vq_config.h"
#include "config/vq_model.h"
#include "config/vq_tools.h"
#include "platform/core/crypto.h"
#include "platform/core/json.h"
#include "platform/core/plist.h"
#include "support/test_env.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using platform::Json;

namespace {

constexpr int kRuleCount = 1000;
constexpr const char* kBundleId = "com.velomira.bench";
// A page URL that two of the generated rules match (500 by host and path,
// 74 by a query parameter), as a real page URL would.
constexpr const char* kProbeUrl = "https://www.shop500.example.com/item/88231?campaign=c74&from=app&lang=zh-CN";
const std::vector<std::size_t> kProbeMatches = {74, 500};

// ---- a realistic configuration ----

std::string pick(std::mt19937& rng, const std::vector<std::string>& options) {
    return options[std::uniform_int_distribution<std::size_t>(0, options.size() - 1)(rng)];
}

// Host and path patterns of the kinds sites write: anchored hosts,
// alternations, classes, counted repeats, query parameters.
std::string rulePattern(int i) {
    const std::string n = std::to_string(i);
    switch (i % 10) {
        case 0: return "^https?://(www\\.)?shop" + n + "\\.example\\.com/item/\\d+";
        case 1: return "/product/" + n + "/(detail|reviews)(\\?.*)?$";
        case 2: return "m\\.site" + n + "\\.cn/(news|article)/[a-z0-9-]+\\.html";
        case 3: return "^https://pay\\.example\\.com/order/" + n + "/(confirm|done)";
        case 4: return "[?&]campaign=c" + n + "(&|$)";
        case 5: return "^https?://[^/]+/user/" + n + "/(profile|settings|orders)";
        case 6: return "cart/step-[1-3]\\?store=" + n;
        case 7: return "\\.example\\.org/blog/" + n + "/\\d{4}/\\d{2}/";
        case 8: return "(?:help|faq)\\.site" + n + "\\.com";
        default: return "/static/" + n + "/.+\\.(png|jpe?g|gif)$";
    }
}

Json action(std::mt19937& rng, int i, int k) {
    static const std::vector<std::string> titles = {"刷新", "分享给好友", "Open in browser", "客服", "Favourites",
                                                    "订单", "Help",       "返回首页"};
    Json a = {{"title", pick(rng, titles)}};
    if (k % 2 == 0) a["icon"] = "https://cdn.example.com/icons/" + std::to_string(i) + "-" + std::to_string(k) + ".png";
    a["url"] = k % 3 == 0 ? "javascript:window.app && app.menu(" + std::to_string(k) + ");"
                          : "https://m.example.com/page/" + std::to_string(i) + "/a" + std::to_string(k) + "?ref=menu";
    return a;
}

// About 1 KB per rule; the boolean and integer fields come in the several
// forms gateways send (true, 1, "1", "true").
Json customRule(std::mt19937& rng, int i) {
    static const std::vector<Json> flags = {true, false, 1, 0, "1", "0", "true", "YES"};
    static const std::vector<std::string> colours = {"#1E6FD9", "#FF5000", "#333333", "#f7f7f7", "#09BB07", "#E64340"};
    Json rule = Json::object();
    rule["pattern"] = rulePattern(i);
    rule["share"] = flags[static_cast<std::size_t>(i) % flags.size()];
    rule["showTitle"] = flags[static_cast<std::size_t>(i + 3) % flags.size()];
    Json actions = Json::array();
    for (int k = 0; k < i % 4 + 1; ++k) actions.push_back(action(rng, i, k));
    rule["actions"] = std::move(actions);
    if (i % 3 != 0) rule["left"] = action(rng, i, 10);
    if (i % 4 != 1) rule["right"] = action(rng, i, 11);
    rule["style"] = ".nav-" + std::to_string(i) + "{background:" + pick(rng, colours) +
                    ";color:#fff;height:44px}\n.footer,.download-app,#banner-" + std::to_string(i) +
                    "{display:none!important}\nbody{padding-bottom:env(safe-area-inset-bottom);font-family:"
                    "-apple-system,\"PingFang SC\",sans-serif}\n.price em{color:" +
                    pick(rng, colours) + "}";
    rule["script"] =
        "(function(){var d=document;d.addEventListener('DOMContentLoaded',function(){"
        "var b=d.querySelector('.open-in-app');if(b){b.parentNode.removeChild(b);}"
        "d.title=d.title.replace(/ - 商城$/,'');window.__rule=" +
        std::to_string(i) + ";});})();";
    if (i % 2 == 0) rule["css"] = "https://cdn.example.com/rules/" + std::to_string(i) + ".css";
    if (i % 5 == 0) rule["js"] = "https://cdn.example.com/rules/" + std::to_string(i) + ".js";
    if (i % 3 == 0) rule["stp"] = "^https?://[^/]+/(share|invite)/" + std::to_string(i);
    if (i % 4 == 0) rule["btp"] = "(alipays?|weixin|mqqapi)://";
    if (i % 6 == 0) rule["otp"] = "^https?://(?!([a-z0-9-]+\\.)*example\\.com)";
    return rule;
}

Json configuration() {
    std::mt19937 rng(20240229);  // fixed: every run measures the same document
    Json pages = Json::array();
    for (int i = 0; i < kRuleCount; ++i) pages.push_back(customRule(rng, i));
    Json config = {
        {"key", kBundleId},
        {"isOk", true},
        {"msg", ""},
        {"alert", "欢迎使用新版本"},
        {"navLogo", "https://cdn.example.com/logo@2x.png"},
        {"cbg", "#1E6FD9"},
        {"cft", "#FFFFFF"},
        {"csb", "#1E6FD9"},
        {"url", "https://m.example.com/?from=app"},
        {"title", "Velomira 商城"},
        {"splash",
         {{"img", "https://cdn.example.com/splash.jpg"},
          {"img_ios35", "https://cdn.example.com/splash-35.jpg"},
          {"img_ios40", "https://cdn.example.com/splash-40.jpg"},
          {"img_ios47", "https://cdn.example.com/splash-47.jpg"},
          {"img_ios55", "https://cdn.example.com/splash-55.jpg"},
          {"url", "https://m.example.com/promo/spring"},
          {"delay", "3"}}},
        {"guide",
         {{"verCode", 7},
          {"imgs",
           {"https://cdn.example.com/g1.jpg", "https://cdn.example.com/g2.jpg", "https://cdn.example.com/g3.jpg"}}}},
        {"shareImg", "https://cdn.example.com/share.png"},
        {"page",
         {{"share", true},
          {"showTitle", true},
          {"actions", {action(rng, -1, 0), action(rng, -1, 1), action(rng, -1, 2)}},
          {"style", "body{-webkit-touch-callout:none}"},
          {"stp", "^https?://[^/]+/share/"},
          {"btp", "(alipays?|weixin)://"},
          {"otp", "^https?://(?!([a-z0-9-]+\\.)*example\\.com)"}}},
        {"pages", std::move(pages)},
        {"tab",
         "<html><body><nav class=\"tabs\"><a href=\"/\">首页</a><a href=\"/cart\">购物车</a>"
         "<a href=\"/me\">我的</a></nav></body></html>"},
        {"tabh", 49},
        {"tb", "https://m.example.com/toolbar.html"},
        {"vqid", "1024"},
        {"igs", "\\.(png|jpe?g|gif|webp)(\\?|$)"},
        {"uaExt", "VelomiraShop/3.2"},
        {"sd", 3},
        {"ls", 1},
        {"b", "9223372036854775812"},
        {"c", 32},
        {"b23", 0},
        {"m26w", 60},
        {"m26h", 60},
        {"m27w", 120},
        {"m27h", 40},
        {"m27i", "https://cdn.example.com/float.png"},
        {"m40tb", "^https?://m\\.example\\.com/(cart|me)"},
        {"jss", {"https://cdn.example.com/a.js", "https://cdn.example.com/b.js"}},
    };
    return config;
}

const char* const kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>com.velomira.bench</string>
	<key>CFBundleVersion</key>
	<string>1</string>
	<key>CFBundleDisplayName</key>
	<string>Bench</string>
	<key>QXApp</key>
	<dict>
		<key>web</key>
		<string></string>
	</dict>
</dict>
</plist>
)";

// ---- the package, built once before the benchmarks run ----

// The scheme's fixed initialisation vector, for the DES pass alone.
const platform::Bytes& iv() {
    static const platform::Bytes bytes = {0x3c, 0xa1, 0x08, 0xe5, 0x71, 0xd6, 0x4b, 0x2f};
    return bytes;
}

struct World {
    std::unique_ptr<testsupport::TestEnv> env;
    std::string configPath;
    std::string plainText;           // the configuration as sealed
    platform::Bytes sealed;          // corvo.config
    platform::Bytes desKey;          // the key the DES pass alone runs with
    Json parsed;                     // plainText parsed, for the mapping stage
    std::shared_ptr<VQModel> model;  // with its rules' patterns cached
};

World& world() {
    static World w;
    return w;
}

bool fail(const std::string& message) {
    std::cerr << "bench_config_load: " << message << "\n";
    return false;
}

bool setUp() {
    World& w = world();
    w.env = std::make_unique<testsupport::TestEnv>();
    const std::string bundle = w.env->home() + "/bench.app";
    testsupport::writeTextFile(bundle + "/Info.plist", kInfoPlist);
    w.env->useBundle(bundle);
    if (VQConfig::key() != kBundleId) return fail("the package's Info.plist was not read");

    w.plainText = platform::toJsonText(configuration());
    auto sealed = VQTools::encryptDES(w.plainText, VQConfig::key());
    if (!sealed) return fail("the configuration could not be sealed");
    w.sealed = std::move(*sealed);
    w.configPath = bundle + "/corvo.config";
    if (!platform::writeFileBytesAtomically(w.configPath, w.sealed)) return fail("cannot write " + w.configPath);

    // The floor runs the cipher alone, so it needs the key bytes themselves;
    // checking its output against the text proves it is the pass the load makes.
    std::string digest = VQTools::md5(VQTools::md5(VQConfig::key()));
    w.desKey = platform::Bytes(digest.begin() + 12, digest.begin() + 20);
    auto plain = platform::desCbcDecrypt(w.sealed, w.desKey, iv());
    if (!plain || std::string(plain->begin(), plain->end()) != w.plainText)
        return fail("the bare DES pass does not give back the sealed text (has the key scheme changed?)");

    auto dictionary = Net::readYx();
    if (!dictionary) return fail("Net::readYx found no configuration in the package");
    w.parsed = *dictionary;
    std::string error;
    w.model = VQModelBase::fromJson<VQModel>(w.parsed, &error);
    if (!w.model) return fail("the configuration does not map: " + error);
    if (!w.model->pages || w.model->pages->size() != static_cast<std::size_t>(kRuleCount))
        return fail("the mapped configuration lost custom rules");

    // Compile and cache every rule's pattern, then make sure the cache holds
    // them and that the search finds what it should: a broken search that
    // matched nothing would look fast.
    std::vector<std::size_t> matched;
    for (std::size_t i = 0; i < w.model->pages->size(); ++i)
        if ((*w.model->pages)[i]->matches(std::string(kProbeUrl))) matched.push_back(i);
    if (matched != kProbeMatches) {
        std::string found;
        for (std::size_t i : matched) found += " " + std::to_string(i);
        return fail("the probe URL matched rules" + (found.empty() ? std::string(" none") : found) +
                    ", expected 74 and 500");
    }
    for (const auto& page : *w.model->pages)
        if (!VQTools::isPatternCached(*page->pattern)) return fail("pattern not cached: " + *page->pattern);

    std::cout << "Sealed configuration: " << w.sealed.size() << " bytes (" << w.plainText.size() << " bytes of JSON), "
              << kRuleCount << " custom rules\n";
    return true;
}

// ---- benchmarks ----

void BM_DesDecryptOnly(benchmark::State& state) {
    const World& w = world();
    for (auto _ : state) {
        auto plain = platform::desCbcDecrypt(w.sealed, w.desKey, iv());
        benchmark::DoNotOptimize(plain);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w.sealed.size()));
}
BENCHMARK(BM_DesDecryptOnly)->Unit(benchmark::kMillisecond);

// What the gateway client does with the package's file: read it, decipher,
// parse, map, and drop the parsed dictionary. The model outlives a real load,
// so its release is left out of the timing.
void BM_LoadSealedConfig(benchmark::State& state) {
    const World& w = world();
    for (auto _ : state) {
        std::shared_ptr<VQModel> model;
        {
            auto dictionary = Net::readYx();
            if (!dictionary) {
                state.SkipWithError("no configuration read");
                break;
            }
            model = VQModelBase::fromJson<VQModel>(*dictionary);
        }
        if (!model || !model->pages || model->pages->size() != static_cast<std::size_t>(kRuleCount)) {
            state.SkipWithError("the configuration did not map with all its rules");
            break;
        }
        benchmark::DoNotOptimize(model);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w.sealed.size()));
}
BENCHMARK(BM_LoadSealedConfig)->Unit(benchmark::kMillisecond);

void BM_LoadStage_ReadFile(benchmark::State& state) {
    const World& w = world();
    for (auto _ : state) {
        auto bytes = platform::readFileBytes(w.configPath);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_LoadStage_ReadFile)->Unit(benchmark::kMillisecond);

// The DES pass with the key derivation, padding and UTF-8 checks around it.
void BM_LoadStage_DecryptText(benchmark::State& state) {
    const World& w = world();
    const std::string key = VQConfig::key();
    for (auto _ : state) {
        auto text = VQTools::decryptDES(w.sealed, key);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_LoadStage_DecryptText)->Unit(benchmark::kMillisecond);

void BM_LoadStage_ParseJson(benchmark::State& state) {
    const World& w = world();
    for (auto _ : state) {
        auto json = platform::parseJson(w.plainText);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_LoadStage_ParseJson)->Unit(benchmark::kMillisecond);

void BM_LoadStage_MapModel(benchmark::State& state) {
    const World& w = world();
    for (auto _ : state) {
        auto model = VQModelBase::fromJson<VQModel>(w.parsed);
        benchmark::DoNotOptimize(model);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadStage_MapModel)->Unit(benchmark::kMillisecond);

// One page URL tested against every custom rule, as choosing a page's rules
// does; the patterns were compiled and cached in the set-up.
void BM_MatchUrlAgainst1000Patterns(benchmark::State& state) {
    const auto& pages = *world().model->pages;
    const std::optional<std::string> url = std::string(kProbeUrl);
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const auto& page : pages)
            if (page->matches(url)) ++matched;
        benchmark::DoNotOptimize(matched);
    }
    state.counters["rules"] = static_cast<double>(pages.size());
    state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_MatchUrlAgainst1000Patterns)->Unit(benchmark::kMicrosecond);

// ---- the closing summary ----

// Shows runs as the console does and keeps each benchmark's CPU time per
// iteration for the summary: the median when repetitions are asked for,
// else the best run. The work is single-threaded, so CPU time is the time on
// one core, and other processes sharing the machine do not distort it.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = run.run_name.function_name;
            if (!median && medians_.count(name)) continue;
            double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (median) {
                medians_.insert(name);
                seconds_[name] = seconds;
            } else if (!seconds_.count(name)) {
                seconds_[name] = seconds;
            } else {
                seconds_[name] = std::min(seconds_[name], seconds);
            }
        }
    }

    void summarise() const {
        auto find = [&](const char* name) -> std::optional<double> {
            auto it = seconds_.find(name);
            if (it == seconds_.end()) return std::nullopt;
            return it->second;
        };
        auto des = find("BM_DesDecryptOnly");
        auto load = find("BM_LoadSealedConfig");
        auto match = find("BM_MatchUrlAgainst1000Patterns");
        std::printf("\nSummary (CPU time per iteration)\n");
        if (des && load) {
            double ratio = *load / *des;
            std::printf("  load / DES pass alone: %.2f ms / %.2f ms = %.2fx  (target <= 2.00x: %s)\n", *load * 1e3,
                        *des * 1e3, ratio, ratio <= 2.0 ? "met" : "MISSED");
        } else {
            std::printf("  load / DES pass alone: not measured in this run (run both benchmarks)\n");
        }
        if (match) {
            std::printf("  one URL against %d cached patterns: %.1f us  (target < 1000 us: %s)\n", kRuleCount,
                        *match * 1e6, *match < 1e-3 ? "met" : "MISSED");
        }
    }

private:
    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!setUp()) return 1;

    int options = benchmark::ConsoleReporter::OO_Tabular;
    if (isatty(STDOUT_FILENO)) options |= benchmark::ConsoleReporter::OO_Color;
    SummaryReporter reporter(static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summarise();
    benchmark::Shutdown();

    world().model.reset();
    world().env.reset();
    return 0;
}
