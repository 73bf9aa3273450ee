// The script bridge in the real engine, timed: one page call answered by
// native code (page calls, native answers, page callback runs), and 1,000
// calls made in one burst, beside the same round trip through the engine's
// own channel (a script message posted by the page, answered by evaluating
// script that runs the page's callback) as the floor.
//
// Each round is started natively by evaluating script and ends when the page
// reports, through a script message, that its callback(s) ran with the right
// answers. Rounds are timed natively (the engine coarsens performance.now()
// to whole milliseconds), so every figure includes starting and reporting a
// round; BM_TriggerAndReportOnly measures that part alone. Needs a display:
// run under xvfb-run.

#include "bridge/bridge_result.h"
#include "bridge/wk_velomira.h"
#include "platform/core/run_loop.h"
#include "platform/gtk/webkit_context.h"
#include "platform/gtk/webkit_engine.h"
#include "platform/web/web_view.h"
#include "platform/web/web_view_configuration.h"
#include "support/e2e_wait.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using platform::Json;
using namespace platform::web;

namespace {

// The page script all benchmarks share: each round function reports once through benchDone with
// its kind, its own coarse time and whether every answer was right, and the bridge and floor
// variants differ only in how the call reaches native code. The last two lines load a hidden
// iframe at a fixed address, after which setUp waits for the transport to report the bridge
// injected and for the VMRACallbacks entry to set window.started.
const char* kPage = R"HTML(<html><body><script>
window.started = false;
window.VMRACallbacks = [function(bridge) { window.B = bridge; window.started = true; }];

function report(kind, ms, ok) {
  window.webkit.messageHandlers.benchDone.postMessage({kind: kind, ms: ms, ok: ok});
}
function bridgeOk(answer, n) {
  try { var a = JSON.parse(answer); return a.success === 1 && a.text === 'n' + n; } catch (e) { return false; }
}

// No call at all: what starting a round and reporting it costs.
window.noCall = function(n) { report('none', 0, n > 0); };
// One bridge call.
window.bridgeRound = function(n) {
  var t0 = performance.now();
  window.B.callHandler('benchEcho', {n: n}, function(answer) {
    report('bridge', performance.now() - t0, bridgeOk(answer, n));
  });
};
// `count` bridge calls in one burst, done when all are answered.
window.bridgeBurst = function(count) {
  var t0 = performance.now(), left = count, ok = true;
  for (var i = 0; i < count; ++i) (function(n) {
    window.B.callHandler('benchEcho', {n: n}, function(answer) {
      if (!bridgeOk(answer, n)) ok = false;
      if (--left === 0) report('bridgeBurst', performance.now() - t0, ok);
    });
  })(i);
};

// The largest answer the page is handed: `n` bytes of one kind (1: control
// bytes, which escape the most; 0: letters), checked whole.
window.largeRound = function(n, kind) {
  var t0 = performance.now();
  window.B.callHandler('benchLarge', {n: n, kind: kind}, function(answer) {
    var ok = false;
    try { var a = JSON.parse(answer); ok = a.success === 1 && a.text.length === n; } catch (e) {}
    report('large', performance.now() - t0, ok);
  });
};

// The floor: a script message, answered by script that runs the callback.
window.floorPending = {};
window.floorAnswer = function(id, value) {
  var cb = window.floorPending[id];
  delete window.floorPending[id];
  cb(value);
};
var floorNext = 0;
function floorCall(n, cb) {
  var id = ++floorNext;
  window.floorPending[id] = cb;
  window.webkit.messageHandlers.benchFloor.postMessage({id: id, n: n});
}
window.floorRound = function(n) {
  var t0 = performance.now();
  floorCall(n, function(v) { report('floor', performance.now() - t0, v === 'n' + n); });
};
window.floorBurst = function(count) {
  var t0 = performance.now(), left = count, ok = true;
  for (var i = 0; i < count; ++i) (function(n) {
    floorCall(n, function(v) {
      if (v !== 'n' + n) ok = false;
      if (--left === 0) report('floorBurst', performance.now() - t0, ok);
    });
  })(i);
};
var f = document.createElement('iframe'); f.style.display = 'none';
f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);
</script></body></html>)HTML";

// One web view, window and bridge serve every benchmark in turn. The benchDone handler writes the
// report fields and runRound reads them. The bridge handler bumps bridgeCalls and the benchFloor
// handler bumps floorCalls, so burst can check a count before and after.
struct Harness {
    GtkWidget* window = nullptr;
    std::shared_ptr<WebView> view;
    std::shared_ptr<WKVelomira> transport;
    std::shared_ptr<NavigationDelegate> controller;
    // The last report from the page.
    bool reported = false;
    // Empty when the report had no kind, which never equals an expected kind, so runRound fails on
    // it.
    std::string kind;
    // The page's own figure, whole milliseconds at best; -1 when missing, which runRound rejects,
    // and otherwise unused in timing.
    double ms = 0;
    bool ok = false;
    long bridgeCalls = 0;
    long floorCalls = 0;
};

// Set only while main runs the benchmarks, which dereference it without a check.
Harness* g_harness = nullptr;
// Each iteration's native time in ms, kept past the harness so main can print medians after the
// benchmark library shuts down.
std::vector<double> g_noneMs, g_bridgeMs, g_floorMs, g_bridgeBurstMs, g_floorBurstMs;

// _Exit ends the process without destructors or atexit handlers, so a failed round never tears
// down the GTK and WebKit objects midway; stderr is flushed first because _Exit need not flush
// stdio streams.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_bridge_roundtrip: FAILED: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// Blocks by waiting on a flag the completion sets. The error argument is dropped, so the caller
// sees only the result, which may be empty.
std::optional<Json> evaluate(WebView& view, const std::string& script) {
    bool done = false;
    std::optional<Json> out;
    view.evaluateJavaScript(script, [&](std::optional<Json> result, std::optional<WebError>) {
        out = std::move(result);
        done = true;
    });
    if (!testsupport::waitUntil([&] { return done; })) fail("script evaluation never finished: " + script);
    return out;
}

// Order matters: both script message handlers go on the configuration before the view is built
// from it, the transport is bound to the finished view, and the page loads last. Every failure
// exits through fail, so the return is always true.
bool setUp(Harness& h) {
    auto configuration = std::make_shared<WebViewConfiguration>();
    // Reads only the fields the page's report() sends.
    configuration->userContentController->addScriptMessageHandler("benchDone", [&h](const ScriptMessage& m) {
        h.kind = platform::jsonString(m.body, "kind").value_or("");
        h.ms = m.body.value("ms", -1.0);
        h.ok = m.body.value("ok", false);
        h.reported = true;
    });
    // The floor's answer is script that calls floorAnswer(id, 'nN'). For example id 4 and n 9
    // evaluate floorAnswer(4,'n9'). A missing n yields 'n-1', which the page counts as wrong; if
    // the view is gone, no answer is sent.
    configuration->userContentController->addScriptMessageHandler("benchFloor", [&h](const ScriptMessage& m) {
        ++h.floorCalls;
        auto id = m.body.value("id", 0);
        auto n = m.body.value("n", -1);
        if (auto view = m.webView.lock())
            view->evaluateJavaScript("floorAnswer(" + std::to_string(id) + ",'n" + std::to_string(n) + "')");
    });

    // The view is the same size as the window and is shown there through its WebKit engine's
    // widget; a view without that engine ends the run.
    h.window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(h.window), 375, 667);
    h.view = std::make_shared<WebView>(platform::ui::Rect{0, 0, 375, 667}, configuration);
    h.controller = std::make_shared<NavigationDelegate>();
    h.view->setNavigationDelegate(h.controller);
    auto* engine = platform::gtk::WebKitEngine::of(*h.view);
    if (!engine) fail("the web view has no WebKit engine");
    gtk_window_set_child(GTK_WINDOW(h.window), engine->widget());
    gtk_window_present(GTK_WINDOW(h.window));

    // The transport shares the navigation delegate with the view.
    h.transport = WKVelomira::bridgeForWebView(h.view);
    h.transport->setWebViewDelegate(h.controller);
    // Counts every bridge call, whatever its handler name, before answering.
    h.transport->setVqHandler([&h](const Json& message, const VelomiraResponseCallback& respond) {
        ++h.bridgeCalls;
        if (message.value("handlerName", std::string()) == "benchLarge") {
            const Json data = message.value("data", Json::object());
            // The answer is n copies of one byte: kind 1 gives control byte 0x01, any other kind
            // gives 'a'; n 3 with kind 1 answers three 0x01 bytes.
            callbackText(std::string(data.value("n", 0), data.value("kind", 0) == 1 ? '\x01' : 'a'), respond);
            return;
        }
        // Any name other than benchLarge and benchEcho gets kBridgeNotSupported, which the page's
        // checks treat as a wrong answer.
        if (message.value("handlerName", std::string()) != "benchEcho") {
            callbackResult(kBridgeNotSupported, std::string("unexpected handler"), respond);
            return;
        }
        // Echoes "n" plus the number, so bridgeRound(7) expects text 'n7'; a message without data
        // answers "n-1", which never matches.
        auto n = message.contains("data") ? message["data"].value("n", -1) : -1;
        callbackText("n" + std::to_string(n), respond);
    });

    h.view->loadHTMLString(kPage, std::string("https://bench.localhost/"));
    // The second waitUntil argument is the limit; both set-up waits use 30.
    if (!testsupport::waitUntil([&] { return h.transport->jsBridgeInjected(); }, 30))
        fail("the page never loaded the bridge");
    // Each poll is a full evaluate, itself a nested wait, comparing the result with JSON true.
    if (!testsupport::waitUntil([&] { return evaluate(*h.view, "window.started === true") == Json(true); }, 30))
        fail("the bridge never started the page's callbacks");
    return true;
}

// Starts a round in the page and waits for its report; returns the native
// time in ms from the start of the triggering evaluation to the report.
double runRound(Harness& h, const std::string& script, const std::string& kind, double timeout) {
    // Cleared first so a report left from the previous round is not taken for this one.
    h.reported = false;
    // The clock starts before the triggering evaluation, so every figure includes starting the
    // round.
    auto start = std::chrono::steady_clock::now();
    h.view->evaluateJavaScript(script);
    if (!testsupport::waitUntil([&] { return h.reported; }, timeout)) fail("no report from " + script);
    auto end = std::chrono::steady_clock::now();
    // Kind, correctness and a reported time are all checked, so a round that ran the wrong
    // function or got a wrong answer ends the run.
    if (h.kind != kind) fail("expected a report of " + kind + ", got " + h.kind);
    if (!h.ok) fail(kind + ": a wrong answer reached the page");
    if (h.ms < 0) fail(kind + ": no time reported");
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// n rises from 1 each iteration, so noCall's n > 0 check holds and each echo differs: the third
// iteration runs bridgeRound(3) and expects 'n3'. The native time, converted to seconds, is the
// manual iteration time.
void roundTrip(benchmark::State& state, const char* fn, const char* kind, std::vector<double>* sink) {
    auto& h = *g_harness;
    long n = 0;
    for (auto _ : state) {
        double ms = runRound(h, std::string(fn) + "(" + std::to_string(++n) + ")", kind, 10);
        state.SetIterationTime(ms / 1000.0);
        sink->push_back(ms);
    }
}

// The page reports only after all 1,000 callbacks ran right; the counter delta must also be
// exactly 1,000, so lost or repeated calls on the native side end the run.
void burst(benchmark::State& state, const char* fn, const char* kind, std::vector<double>* sink, long* counter) {
    auto& h = *g_harness;
    for (auto _ : state) {
        long before = *counter;
        double ms = runRound(h, std::string(fn) + "(1000)", kind, 60);
        if (*counter - before != 1000)
            fail(std::string(kind) + ": native code saw " + std::to_string(*counter - before) + " calls, not 1000");
        state.SetIterationTime(ms / 1000.0);
        sink->push_back(ms);
    }
    // Lets the library show a rate per call rather than per burst.
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_TriggerAndReportOnly(benchmark::State& state) { roundTrip(state, "noCall", "none", &g_noneMs); }
void BM_BridgeRoundTrip(benchmark::State& state) { roundTrip(state, "bridgeRound", "bridge", &g_bridgeMs); }
void BM_FloorRoundTrip(benchmark::State& state) { roundTrip(state, "floorRound", "floor", &g_floorMs); }
void BM_BridgeBurst1000(benchmark::State& state) {
    burst(state, "bridgeBurst", "bridgeBurst", &g_bridgeBurstMs, &g_harness->bridgeCalls);
}
void BM_FloorBurst1000(benchmark::State& state) {
    burst(state, "floorBurst", "floorBurst", &g_floorBurstMs, &g_harness->floorCalls);
}

// The text of the largest answer that the page is handed whole: the
// answer's frame takes some room, and each control byte becomes 9
// characters of script (\u0001 in the answer, its backslash escaped once in
// the message and once more in the script string).
constexpr std::size_t kFrameRoom = 256;
constexpr std::size_t kLargestControlText = (VelomiraBase::kMaxScriptBytes - kFrameRoom) / 9;
// Letters need no escaping, so one byte of text is one character of script.
constexpr std::size_t kLargestLetterText = VelomiraBase::kMaxScriptBytes - kFrameRoom;
std::vector<double> g_largeControlMs, g_largeLetterMs;

// Counts the whole script limit per call as bytes processed, not the text length; only this
// variant sets a byte rate.
void BM_LargestAnswerOfControlBytes(benchmark::State& state) {
    long calls = 0;
    for (auto _ : state) {
        double ms = runRound(*g_harness, "largeRound(" + std::to_string(kLargestControlText) + ",1)", "large", 60);
        state.SetIterationTime(ms / 1000.0);
        g_largeControlMs.push_back(ms);
        ++calls;
    }
    state.SetBytesProcessed(calls * static_cast<long>(VelomiraBase::kMaxScriptBytes));
}
void BM_LargestAnswerOfLetters(benchmark::State& state) {
    for (auto _ : state) {
        double ms = runRound(*g_harness, "largeRound(" + std::to_string(kLargestLetterText) + ",0)", "large", 60);
        state.SetIterationTime(ms / 1000.0);
        g_largeLetterMs.push_back(ms);
    }
}

// Benchmarks run in the order registered here, with fixed iteration counts and the native times
// given through SetIterationTime.
BENCHMARK(BM_TriggerAndReportOnly)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_FloorRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_BridgeRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_FloorBurst1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BridgeBurst1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargestAnswerOfControlBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LargestAnswerOfLetters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Takes a copy so sorting does not reorder the global samples; empty gives 0. For {3,1,2,4}:
// sorted {1,2,3,4}, m is 2, result (2+3)/2 = 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// A non-empty VQ_WEBEXT_DIR wins. Otherwise the path is two levels above the executable's resolved
// path, plus webext.
std::string extensionDirectory() {
    if (const char* dir = std::getenv("VQ_WEBEXT_DIR"); dir && *dir) return dir;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) fail("cannot find the benchmark's own path");
    // <build>/bench/bench_bridge_roundtrip -> <build>/webext
    return (exe.parent_path().parent_path() / "webext").string();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // mkdtemp fills in the Xs in place; the XDG variables point the engine's cache, data and
    // config into that folder, which is removed at the end.
    char folder[] = "/tmp/vqbench-XXXXXX";
    std::string home = mkdtemp(folder);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

    // Fails when there is no display to open.
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_bridge_roundtrip: no display; run under xvfb-run\n");
        return 1;
    }
    platform::RunLoop::setMain(std::make_shared<platform::GLibRunLoop>());
    auto webext = extensionDirectory();
    if (!std::filesystem::exists(webext)) fail("no web-process extension directory at " + webext);
    // The extension directory and the WebKit backend are set up before any web view exists.
    platform::gtk::WebKitContext::setExtensionDirectory(webext);
    platform::gtk::installWebKitBackend();

    {
        // The harness lives in this block so it is torn down before the library shuts down and the
        // summary prints. g_harness is cleared first, then transport, view and window go in that
        // order, and a short spin lets pending events run.
        Harness harness;
        g_harness = &harness;
        setUp(harness);
        benchmark::RunSpecifiedBenchmarks();
        g_harness = nullptr;
        harness.transport.reset();
        harness.view.reset();
        gtk_window_destroy(GTK_WINDOW(harness.window));
        testsupport::spinFor(0.05);
    }
    benchmark::Shutdown();

    std::printf("\nSummary (medians over all iterations, timed natively):\n");
    bool allMet = true;
    // Lines print only for benchmarks that ran, so a filtered run gives a partial summary.
    if (!g_bridgeMs.empty() && !g_floorMs.empty()) {
        double b = median(g_bridgeMs), f = median(g_floorMs), z = median(g_noneMs);
        // A zero median would make the ratio meaningless, so it ends the run.
        if (!(f > 0) || !(b > 0)) fail("a round trip measured no time");
        double ratio = b / f;
        bool met = ratio <= 2.0;
        allMet = allMet && met;
        std::printf("  floor round trip (script message + evaluate): %.3f ms (%zu rounds)\n", f, g_floorMs.size());
        std::printf("  bridge round trip:                            %.3f ms (%zu rounds)\n", b, g_bridgeMs.size());
        std::printf("  bridge / floor = %.2fx   target <= 2x: %s\n", ratio, met ? "met" : "MISSED");
        // The cost of starting and reporting a round is taken out only when both medians exceed
        // it. With b 1.5, f 1.0 and z 0.5 it prints bridge 1.0 ms, floor 0.5 ms, 2.00x.
        if (!g_noneMs.empty() && f > z && b > z)
            std::printf(
                "  without the %.3f ms of starting and reporting a round (no call): bridge %.3f ms, floor "
                "%.3f ms, %.2fx\n",
                z, b - z, f - z, (b - z) / (f - z));
    }
    if (!g_floorBurstMs.empty())
        std::printf("  1,000 floor calls in one burst, all answered: %.1f ms\n", median(g_floorBurstMs));
    if (!g_bridgeBurstMs.empty()) {
        double b = median(g_bridgeBurstMs);
        // The target is on the median of whole bursts.
        bool met = b < 1000.0;
        allMet = allMet && met;
        std::printf("  1,000 bridge calls in one burst, all answered: %.1f ms   target < 1000 ms: %s\n", b,
                    met ? "met" : "MISSED");
    }
    if (!g_largeControlMs.empty() && !g_largeLetterMs.empty()) {
        double c = median(g_largeControlMs), l = median(g_largeLetterMs);
        // Both the control-byte and letter medians must be under 1,000 ms.
        bool met = c < 1000.0 && l < 1000.0;
        allMet = allMet && met;
        std::printf(
            "  largest answer handed whole (%zu bytes of script text): %zu control bytes %.1f ms, %zu letters %.1f "
            "ms   target < 1000 ms: %s\n",
            static_cast<std::size_t>(VelomiraBase::kMaxScriptBytes), kLargestControlText, c, kLargestLetterText, l,
            met ? "met" : "MISSED");
    }
    // Only printed: the exit status is 0 whether or not the targets were met.
    std::printf("  overall: %s\n", allMet ? "met" : "MISSED");

    std::error_code ec;
    // Errors removing the folder are ignored.
    std::filesystem::remove_all(home, ec);
    return 0;
}
