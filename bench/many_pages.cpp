// What pages cost the running vqapp when one page asks for many, measured
// on the program itself under Xvfb; each iteration is a fresh run.
//
// - BM_HomePageOnly: the home page alone, the floor of the figures below.
// - BM_SixtyOpenedPages: the home page opens sixty pages through the
//   bridge's "open" as it loads. Counters, once the last page has loaded
//   and the count has settled: web processes below vqapp, the memory (PSS)
//   of vqapp with every process below it, its descriptors and threads; and
//   the most web processes seen at any sample during the flood.
// - BM_AnswerAfterToasts/N: a page shows N toasts in one burst, then makes
//   one call that native code answers; the time is that call's round trip
//   as the page measures it (N = 0: the floor).
//
// Needs the build's vqapp, its demo package and gateway, and a display: run
// under xvfb-run.

#include "support/app_pages.h"
#include "support/app_run.h"
#include "support/process_tree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using testsupport::AppRun;
using testsupport::bridgePage;
using testsupport::eventually;
using testsupport::Json;

constexpr int kPages = 60;

bool startApp(AppRun& app, benchmark::State& state) {
    if (auto why = AppRun::unavailableReason(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return false;
    }
    Json c = app.configuration();
    c["b"] = (1u << 2) | (1u << 8);  // the bar and the bridge
    app.serveConfiguration(c);
    if (!app.start()) {
        state.SkipWithError("vqapp did not start");
        return false;
    }
    return true;
}

std::size_t webProcesses(AppRun& app) {
    return testsupport::countProcessesBelow(app.pid(), testsupport::kWebProcessName);
}

// The figures of the run as it stands, once its web processes have settled.
void measure(AppRun& app, benchmark::State& state) {
    std::size_t last = webProcesses(app);
    // Settled: the same count over two seconds of samples.
    int steady = 0;
    eventually(
        [&] {
            std::size_t now = webProcesses(app);
            steady = now == last ? steady + 1 : 0;
            last = now;
            return steady >= 20;
        },
        60);
    pid_t pid = app.pid();
    state.counters["web_processes"] = static_cast<double>(last);
    state.counters["pss_MB"] = static_cast<double>(testsupport::totalPssKb(pid)) / 1024.0;
    state.counters["descriptors"] = static_cast<double>(testsupport::openDescriptors(pid));
    state.counters["threads"] = static_cast<double>(testsupport::threadCount(pid));
}

void BM_HomePageOnly(benchmark::State& state) {
    for (auto _ : state) {
        AppRun app;
        app.page("/home.html", bridgePage("vqReport('ready', 1);"));
        if (!startApp(app, state)) return;
        if (!app.waitForPageReport("ready", 60)) return state.SkipWithError("the home page did not start its bridge");
        measure(app, state);
    }
}
BENCHMARK(BM_HomePageOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SixtyOpenedPages(benchmark::State& state) {
    for (auto _ : state) {
        AppRun app;
        app.page("/home.html", bridgePage("for (var i = 0; i < " + std::to_string(kPages) +
                                          "; i++) bridge.callHandler('open', {url: location.origin + '/p.html?n=' + "
                                          "i});"));
        app.page("/p.html",
                 "<script>vqReport('page', Number(new URLSearchParams(location.search).get('n')));</script>");
        if (!startApp(app, state)) return;
        std::size_t most = 0;
        bool loaded = eventually(
            [&] {
                most = std::max(most, webProcesses(app));
                for (const auto& r : app.pageReports("page"))
                    if (r == kPages - 1) return true;
                return false;
            },
            180, 0.05);
        if (!loaded) return state.SkipWithError("the last page did not load");
        measure(app, state);
        state.counters["most_web_processes_seen"] = static_cast<double>(most);
    }
}
BENCHMARK(BM_SixtyOpenedPages)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AnswerAfterToasts(benchmark::State& state) {
    const auto toasts = state.range(0);
    for (auto _ : state) {
        AppRun app;
        app.page(
            "/home.html",
            bridgePage("for (var i = 0; i < " + std::to_string(toasts) +
                       "; i++) bridge.callHandler('toast', {s: 'toast ' + i});"
                       "var t0 = performance.now();"
                       "bridge.callHandler('appInfo', {}, function () { vqReport('ms', performance.now() - t0); });"));
        if (!startApp(app, state)) return;
        auto ms = app.waitForPageReport("ms", 180);
        if (!ms || !ms->is_number()) return state.SkipWithError("the call after the toasts was not answered");
        state.SetIterationTime(ms->get<double>() / 1000.0);
    }
}
BENCHMARK(BM_AnswerAfterToasts)->Arg(0)->Arg(5000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
