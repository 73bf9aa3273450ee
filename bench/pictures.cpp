// Pictures asked for at once: what a page asking for many large pictures
// costs the whole process, in memory above idle and in time.
//
//   BM_ScanLargePictures/N  N QR readings of 8,004 x 8,004 pictures (PNGs
//                           of a few hundred KB) started at once, as N
//                           scanFromUrl calls start them once their
//                           transfers are done: each decoded and read in
//                           one job under the process's pixel budget.
//   BM_AnimatedWebp         an animated WebP of 50 frames of 2,048 x 2,048
//                           (a few KB) decoded: its first frame only.
//   BM_Drawing              an SVG of 8,000 x 8,000 with a turbulence filter
//                           and four blurs (716 bytes): refused unrendered.
//
// Counters: peak_MB, the most resident memory above what the process held
// when the iteration began (the kernel's high-water mark, reset first), and
// budget_MB, the most the pixel budget had out at once.

#include "config/vq_tools_data.h"
#include "platform/core/run_loop.h"
#include "platform/media/image_budget.h"
#include "platform/media/qr.h"
#include "support/image_headers.h"
#include "support/png.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::shared_ptr<platform::VirtualRunLoop> loop() {
    static std::shared_ptr<platform::VirtualRunLoop> main = [] {
        auto l = std::make_shared<platform::VirtualRunLoop>();
        platform::RunLoop::setMain(l);
        return l;
    }();
    return main;
}

const Bytes& largeQrPng() {
    static const Bytes png = [] {
        auto image = platform::makeQrImage("https://example.com/bench", 8004);
        return image ? image->pngData() : Bytes{};
    }();
    return png;
}

// A line of /proc/self/status in kB.
double statusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) {
            std::istringstream in(line.substr(key.size() + 1));
            double kb = 0;
            in >> kb;
            return kb;
        }
    return 0;
}

// Resets the high-water mark of resident memory and gives the memory now.
double startMeasuring() {
    std::ofstream("/proc/self/clear_refs") << "5";
    platform::PixelBudget::resetMostBytesHeld();
    return statusKb("VmRSS");
}

void report(benchmark::State& state, double before) {
    state.counters["peak_MB"] = (statusKb("VmHWM") - before) / 1024;
    state.counters["budget_MB"] = static_cast<double>(platform::PixelBudget::mostBytesHeld()) / (1 << 20);
}

void BM_ScanLargePictures(benchmark::State& state) {
    auto main = loop();
    const Bytes& png = largeQrPng();
    const int count = static_cast<int>(state.range(0));
    state.counters["file_KB"] = static_cast<double>(png.size()) / 1024;
    for (auto _ : state) {
        const double before = startMeasuring();
        int found = 0, answered = 0;
        for (int i = 0; i < count; ++i)
            extractQrCodeFromDataInBackground(png, [&](std::optional<std::string> text) {
                ++answered;
                if (text && !text->empty()) ++found;
            });
        main->runUntil([&] { return answered == count; }, 3600, 3600);
        report(state, before);
        if (found != count) state.SkipWithError("a reading found no code");
    }
}
BENCHMARK(BM_ScanLargePictures)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_AnimatedWebp(benchmark::State& state) {
    const std::string still = testsupport::solidWebp(2048, 2048, 255, 0, 0);
    std::vector<testsupport::headers::AnimationFrame> frames(50, {Bytes(still.begin(), still.end()), 0, 0, 2048, 2048});
    const Bytes bytes = testsupport::headers::animatedWebp(2048, 2048, frames);
    state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024;
    for (auto _ : state) {
        const double before = startMeasuring();
        auto image = platform::Image::decode(bytes);
        report(state, before);
        if (!image) state.SkipWithError("not decoded");
    }
}
BENCHMARK(BM_AnimatedWebp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Drawing(benchmark::State& state) {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='8000' height='8000'><filter id='f'>"
        "<feTurbulence baseFrequency='0.9' numOctaves='10'/><feGaussianBlur stdDeviation='50'/>"
        "<feGaussianBlur stdDeviation='60'/><feGaussianBlur stdDeviation='70'/><feGaussianBlur stdDeviation='80'/>"
        "</filter><rect width='8000' height='8000' filter='url(#f)'/></svg>";
    const Bytes bytes(svg.begin(), svg.end());
    for (auto _ : state) {
        const double before = startMeasuring();
        auto image = platform::Image::decode(bytes);
        report(state, before);
        if (image) state.SkipWithError("the drawing was rendered");
    }
}
BENCHMARK(BM_Drawing)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
