// How long a request waits while one page floods the network: 5,000 calls
// at a port that listens and never accepts and 5,000 at a server dripping a
// byte a second, all in that page's lane, as a page's "net" calls go.
//
//   BM_QuietRoundTrip            one GET to a local server, nothing else going on: the floor
//   BM_OtherPageUnderFlood       the same GET in another page's lane
//   BM_GatewayUnderFlood         the same GET in the gateway's lane (configuration, orders, logins)
//   BM_PictureUnderFlood         the same GET in the pictures' lane
//
// The flood is started once and stays for every benchmark under it; each
// iteration is one request made and answered. Under the flood the figures
// should stay within a few times the floor: the flood holds its lane's
// places, not the others'.

#include "platform/net/http_client.h"
#include "support/http_server.h"
#include "support/test_env.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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

}  // namespace

BENCHMARK_MAIN();
