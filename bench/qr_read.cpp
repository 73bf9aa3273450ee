// Reading the QR code of a large picture, and what that costs the main
// thread.
//
//   BM_DetectQr/N               one reading of an N x N picture with a code
//   BM_MainThreadPerReading/N   the time the calling (main) thread spends
//                               starting one background reading of an N x N
//                               picture; the reading itself runs on the
//                               workers. Before the readings left the main
//                               thread this was BM_DetectQr's time (about
//                               2.8 s at 8192 on the machine of the report).
//   BM_EightReadingsAtOnce/N    eight background readings of N x N
//                               pictures, until all have answered on the
//                               main queue (the workers bound how many run)

#include "config/vq_tools.h"
#include "platform/core/run_loop.h"
#include "platform/media/qr.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::shared_ptr<platform::Image> picture(int side) {
    static std::shared_ptr<platform::Image> kept;
    if (!kept || kept->pixelWidth() != side) kept = platform::makeQrImage("https://example.com/bench", side);
    return kept;
}

std::shared_ptr<platform::RunLoop> loop() {
    static std::shared_ptr<platform::RunLoop> main = [] {
        auto l = std::make_shared<platform::VirtualRunLoop>();
        platform::RunLoop::setMain(l);
        return l;
    }();
    return main;
}

void BM_DetectQr(benchmark::State& state) {
    auto image = picture(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(platform::detectQrCodes(*image));
}
BENCHMARK(BM_DetectQr)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_MainThreadPerReading(benchmark::State& state) {
    auto main = std::static_pointer_cast<platform::VirtualRunLoop>(loop());
    auto image = picture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        VQTools::extractQrCodeInBackground(image, nullptr);
        state.PauseTiming();
        main->runUntilIdle(600);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainThreadPerReading)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond)->Iterations(3);

void BM_EightReadingsAtOnce(benchmark::State& state) {
    auto main = std::static_pointer_cast<platform::VirtualRunLoop>(loop());
    auto image = picture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int answered = 0;
        for (int i = 0; i < 8; ++i) VQTools::extractQrCodeInBackground(image, [&](auto) { ++answered; });
        main->runUntil([&] { return answered == 8; }, 3600, 600);
    }
}
BENCHMARK(BM_EightReadingsAtOnce)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
