// How long a request waits while pages flood the network. The first flood:
// 5,000 calls at a port that listens and never accepts and 5,000 at a
// server dripping a byte a second, all in one page's lane, as a page's "net"
// calls go. The second, beside it: four more pages with 200 such calls each,
// one page asking for 60 pictures and the configuration for 30, none of
// which ever come.
//
//   BM_QuietRoundTrip                one GET to a local server, nothing else going on: the floor
//   BM_OtherPageUnderFlood           the same GET in another page's lane, under the first flood
//   BM_GatewayUnderFlood             the same GET in the gateway's lane (configuration, orders, logins)
//   BM_PictureUnderFlood             the same GET in the configuration's pictures' lane
//   BM_FifthPageUnderFourFloods      the same GET in a fifth page's lane, under both floods
//   BM_OtherPagesPictureUnderFloods  the same GET in another page's pictures' lane, under both
//
// The floods are started once and stay for every benchmark under them; each
// iteration is one request made and answered. Under the floods the figures
// should stay within a few times the floor: a lane with nothing running
// gets the next free place, and flooding lanes leave spare places free.

#include "platform/net/http_client.h"
#include "support/http_server.h"
#include "support/test_env.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::HttpClient;
using platform::HttpLane;
using platform::HttpRequest;

constexpr int kFloodPerServer = 5000;

// The servers, and the flood that stays on them until the program ends.
// The flood's answers would go to the main queue of the virtual run loop,
// which nobody drains: the flooding page never reads them.
struct Flood {
    testsupport::TestEnv env;
    testsupport::HttpServer quick;
    testsupport::HttpServer drip;
    testsupport::SilentListener silent;
    std::shared_ptr<HttpLane> floodingPage = HttpLane::make();
    bool started = false;

    Flood() {
        quick.route("GET", "/quick", [](const testsupport::Request&) { return testsupport::Reply::text("quick"); });
        quick.start();
        drip.route("GET", "/drip", [](const testsupport::Request&) {
            return testsupport::Reply::text(std::string(4096, 'x')).paced(1, 1.0);
        });
        drip.start();
    }

    void start() {
        if (started) return;
        started = true;
        for (int i = 0; i < kFloodPerServer; ++i) {
            for (const std::string& url :
                 {silent.url("/s/" + std::to_string(i)), drip.url("/drip?n=" + std::to_string(i))}) {
                HttpRequest request;
                request.url = url;
                request.lane = floodingPage;
                HttpClient::send(std::move(request), nullptr);
            }
        }
    }
};

Flood& flood() {
    static auto* shared = new Flood;
    return *shared;
}

// Four more flooding pages, and floods of pictures, beside the first flood.
struct ManyFloods {
    static constexpr int kPages = 4;
    static constexpr int kCallsEach = 200;
    std::vector<std::shared_ptr<HttpLane>> pages;
    std::shared_ptr<int> picturePage = std::make_shared<int>(0);

    ManyFloods() {
        Flood& first = flood();
        first.start();
        auto send = [](const std::string& url, const std::shared_ptr<HttpLane>& lane) {
            HttpRequest request;
            request.url = url;
            request.lane = lane;
            HttpClient::send(std::move(request), nullptr);
        };
        for (int page = 0; page < kPages; ++page) {
            pages.push_back(HttpLane::make());
            for (int i = 0; i < kCallsEach; ++i) {
                const std::string n = std::to_string(page) + "-" + std::to_string(i);
                send(i % 2 ? first.drip.url("/drip?n=" + n) : first.silent.url("/m/" + n), pages.back());
            }
        }
        for (int i = 0; i < 60; ++i)
            send(first.silent.url("/page-picture/" + std::to_string(i)), HttpLane::picturesOf(picturePage));
        for (int i = 0; i < 30; ++i)
            send(first.silent.url("/configuration-picture/" + std::to_string(i)), HttpLane::images());
    }
};

void manyFloods() {
    static auto* floods = new ManyFloods;
    (void)floods;
}

void roundTrip(benchmark::State& state, const std::shared_ptr<HttpLane>& lane) {
    HttpRequest request;
    request.url = flood().quick.url("/quick");
    request.lane = lane;
    for (auto _ : state) {
        auto response = HttpClient::perform(request);
        if (response.body != "quick") {
            state.SkipWithError(("no answer: " + response.error).c_str());
            break;
        }
    }
}

void BM_QuietRoundTrip(benchmark::State& state) { roundTrip(state, HttpLane::make()); }
BENCHMARK(BM_QuietRoundTrip)->Unit(benchmark::kMillisecond);

void BM_OtherPageUnderFlood(benchmark::State& state) {
    flood().start();
    roundTrip(state, HttpLane::make());
}
BENCHMARK(BM_OtherPageUnderFlood)->Unit(benchmark::kMillisecond);

void BM_GatewayUnderFlood(benchmark::State& state) {
    flood().start();
    roundTrip(state, HttpLane::gateway());
}
BENCHMARK(BM_GatewayUnderFlood)->Unit(benchmark::kMillisecond);

void BM_PictureUnderFlood(benchmark::State& state) {
    flood().start();
    roundTrip(state, HttpLane::images());
}
BENCHMARK(BM_PictureUnderFlood)->Unit(benchmark::kMillisecond);

void BM_FifthPageUnderFourFloods(benchmark::State& state) {
    manyFloods();
    roundTrip(state, HttpLane::make());
}
BENCHMARK(BM_FifthPageUnderFourFloods)->Unit(benchmark::kMillisecond);

void BM_OtherPagesPictureUnderFloods(benchmark::State& state) {
    manyFloods();
    auto otherPage = std::make_shared<int>(0);
    roundTrip(state, HttpLane::picturesOf(otherPage));
}
BENCHMARK(BM_OtherPagesPictureUnderFloods)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
