/*
 * Exercises the platform HTTP client against an in-process test server. Each test routes replies
 * on the server, sends requests through HttpClient::send or perform, then checks what the server
 * recorded and the HttpResponse that came back. The fixture starts the server in SetUp. fetch
 * drives the test environment's virtual main loop until the completion has stored an answer,
 * because completions only run on that loop. Later tests cover transport failures, cancellation,
 * time limits and lanes that share a bounded number of transfer places, then the encoding and
 * Content-Type helpers. HeldAnswers blocks every reply under a mutex and condition variable, so a
 * test can count how many requests run at once in each pool.
 */
#include "platform/net/http_client.h"

#include "support/gzip.h"
#include "support/http_server.h"
#include "support/test_env.h"
#include "support/threads.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <future>
#include <thread>

using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Params;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Request;
using testsupport::SilentListener;

namespace {

// Each test gets a fresh TestEnv and HttpServer. Members are destroyed in reverse order of
// declaration, so the server goes before env.
class HttpClientTest : public ::testing::Test {
protected:
    // The server is running before each test body starts, so server.url is usable from a test's
    // first line and routes are added afterwards.
    void SetUp() override { server.start(); }

    // Sends and waits for the completion on the virtual main loop. The
    // answer lands in shared state, so a late one harms nothing.
    HttpResponse fetch(HttpRequest request) {
        auto answer = std::make_shared<std::optional<HttpResponse>>();
        // send is asynchronous and its callback only fires while the loop runs, which is why
        // runUntil follows. The shared_ptr is captured by value, so the callback never points into
        // this stack frame.
        HttpClient::send(std::move(request), [answer](const HttpResponse& r) { *answer = r; });
        EXPECT_TRUE(env.loop().runUntil([&] { return answer->has_value(); }));
        // If runUntil gives up, the expectation fails and a default HttpResponse is returned
        // instead of reading an empty optional, so callers compare against default fields rather
        // than crashing.
        return answer->value_or(HttpResponse{});
    }

    // Only the URL is set, so method and limits keep their defaults; the routes registered for GET
    // below show that the default method reaches them.
    HttpResponse get(const std::string& path) {
        HttpRequest request;
        request.url = server.url(path);
        return fetch(request);
    }

    testsupport::TestEnv env;
    HttpServer server;
};

// A port on which nobody listens.
int closedPort() {
    // Binds to loopback with sin_port left at 0 so the kernel picks a free port, reads back the
    // number, then closes without ever listening, so a connection made shortly after finds no
    // listener.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // ntohs turns the port from network byte order back into a host integer.
    return ntohs(address.sin_port);
}

}  // namespace

TEST_F(HttpClientTest, MethodsAndBodiesReachTheServer) {
    struct Case {
        std::string method, target, body;
    };
    // The cases mix query strings with bodies both present and empty for POST and PUT, so the
    // recorded target must keep the query exactly as sent.
    const Case cases[] = {
        {"GET", "/items?a=1&b=two", ""}, {"POST", "/items", "title=%E6%94%AF+x&amount=1.00"},
        {"POST", "/empty", ""},          {"PUT", "/items/7", "{\"k\":true}"},
        {"PUT", "/items/8", ""},         {"DELETE", "/items/7?force=1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        // Cleared every round so seen holds only this case's single request.
        server.clearRequests();
        HttpRequest request;
        request.method = c.method;
        request.url = server.url(c.target);
        request.body = c.body;
        HttpResponse response = fetch(request);
        EXPECT_EQ(response.status, 404);  // no route: the server's default
        auto seen = server.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, c.method);
        EXPECT_EQ(seen[0].target, c.target);
        EXPECT_EQ(seen[0].body, c.body);
        // Only POST and PUT are checked, and that includes their empty-body cases, where the
        // header must read "0".
        if (c.method == "POST" || c.method == "PUT") {
            EXPECT_EQ(seen[0].header("content-length"), std::to_string(c.body.size()));
        }
    }
}

TEST_F(HttpClientTest, FormBodyDecodesToTheSameParameters) {
    // The values include an empty string and every form-reserved character. The body is decoded by
    // the test support parser, not by the client, so encoding must round-trip exactly.
    Params params = {{"title", "支付订单"}, {"attach", ""}, {"q", "a b&c=d+e/f?g#h%"}, {"id", "0"}};
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/pay/wx/");
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = HttpClient::formEncode(params);
    // The response is ignored; only what the server recorded matters here.
    fetch(request);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(testsupport::parseFormEncoded(seen[0].body), params);
}

TEST_F(HttpClientTest, CallerHeadersAndUserAgentReachTheServerAsGiven) {
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/h");
    request.headers = {{"User-Agent", "demo/1.0 (x; iOS 11.0; Scale/2.00) VQ-APP/x86_64/375x667"},
                       {"X-App", "corvo"},
                       {"Referer", "http://example.com/page?x=1"},
                       {"X-Empty", ""}};
    // Large enough that an HTTP client could ask for "100-continue" first.
    request.body = std::string(2 * 1024 * 1024, 'z');
    HttpResponse response = fetch(request);
    EXPECT_TRUE(response.error.empty()) << response.error;
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // Counting user-agent headers proves the caller's value replaced any default rather than being
    // sent next to it.
    int userAgents = 0;
    for (const auto& [name, value] : seen[0].headers)
        if (name == "user-agent") ++userAgents;
    EXPECT_EQ(userAgents, 1);
    EXPECT_EQ(seen[0].header("user-agent"), "demo/1.0 (x; iOS 11.0; Scale/2.00) VQ-APP/x86_64/375x667");
    EXPECT_EQ(seen[0].header("x-app"), "corvo");
    EXPECT_EQ(seen[0].header("referer"), "http://example.com/page?x=1");
    // An empty value must still be sent as a header, not dropped.
    EXPECT_TRUE(seen[0].hasHeader("x-empty"));
    EXPECT_EQ(seen[0].header("x-empty"), "");
    // No Expect header was sent, so the 2 MiB body went out without a 100-continue exchange.
    EXPECT_FALSE(seen[0].hasHeader("expect"));
    // The whole body arrived: 2 * 1024 * 1024 = 2,097,152 bytes.
    EXPECT_EQ(seen[0].body.size(), request.body.size());
}

TEST_F(HttpClientTest, StatusBodyAndLowerCaseHeadersComeBack) {
    // Success and error codes alike come back as a status with an empty error: a 404 or 500 is an
    // answer, not a transport failure.
    for (int status : {200, 201, 404, 500}) {
        SCOPED_TRACE(status);
        // The route is replaced each round. status is captured by value, so each round's handler
        // answers with that round's code.
        server.route("GET", "/answer", [status](const Request&) {
            Reply reply = Reply::json("{\"e\":0}", status);
            reply.extraHeaders = {{"X-Custom-Thing", "Value With Case"}};
            return reply;
        });
        HttpResponse response = get("/answer");
        EXPECT_EQ(response.status, status);
        EXPECT_TRUE(response.error.empty());
        EXPECT_EQ(response.body, "{\"e\":0}");
        EXPECT_EQ(response.header("x-custom-thing"), "Value With Case");
        // header lookup ignores case, so the sender's mixed-case spelling finds the value too.
        EXPECT_EQ(response.header("X-Custom-Thing"), "Value With Case");
        EXPECT_EQ(response.mediaType(), "application/json");
        // Every stored name must be lower case, whatever case the server sent.
        bool lowerCase = true;
        for (const auto& [name, value] : response.headers)
            for (char ch : name) lowerCase = lowerCase && !(ch >= 'A' && ch <= 'Z');
        EXPECT_TRUE(lowerCase);
    }
}

TEST_F(HttpClientTest, BinaryBodyArrivesIntact) {
    std::string bytes;
    // 512 bytes running 0 to 255 twice, so NUL and high bytes would show any text or terminator
    // handling.
    for (int i = 0; i < 512; ++i) bytes += static_cast<char>(i % 256);
    // Capturing bytes by reference is sound because get returns before bytes leaves scope.
    server.route("GET", "/bin", [&](const Request&) { return Reply::bytes(bytes, "application/octet-stream"); });
    EXPECT_EQ(get("/bin").body, bytes);
}

TEST_F(HttpClientTest, CompressedAnswerIsUnpacked) {
    static const char gz[] =
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\xce\xcf\x2d\x28\x4a\x2d\x2e\x4e"
        "\x4d\x51\x28\xcf\x2f\xca\x49\x01\x00\x08\x9e\x34\x35\x17\x00\x00\x00";
    server.route("GET", "/gz", [](const Request&) {
        // sizeof gz - 1 drops the array's terminating NUL, so only the compressed bytes are sent.
        Reply reply = Reply::bytes(std::string(gz, sizeof gz - 1), "text/plain");
        reply.extraHeaders = {{"Content-Encoding", "gzip"}};
        return reply;
    });
    // The body equals the unpacked text, so the client decompressed it because of the
    // Content-Encoding header.
    EXPECT_EQ(get("/gz").body, "hello, compressed world");
}

TEST_F(HttpClientTest, ACallersAcceptEncodingIsSentAndTheAnswerStillUnpacked) {
    server.route("GET", "/gz", [](const Request&) {
        Reply reply = Reply::bytes(testsupport::gzipped("packed"), "text/plain");
        reply.extraHeaders = {{"Content-Encoding", "gzip"}};
        return reply;
    });
    HttpRequest request;
    request.url = server.url("/gz");
    // The caller asks for gzip itself. The header must arrive unchanged and the answer must still
    // be unpacked.
    request.headers = {{"Accept-Encoding", "gzip"}};
    EXPECT_EQ(fetch(request).body, "packed");
    ASSERT_EQ(server.requestsFor("/gz").size(), 1u);
    EXPECT_EQ(server.requestsFor("/gz")[0].header("accept-encoding"), "gzip");
}

TEST_F(HttpClientTest, BodiesLargerThanTheCapFailCountedAfterUnpacking) {
    // cap = 1 << 20 = 1,048,576 bytes.
    constexpr std::size_t cap = 1u << 20;
    // 64 * cap is passed to gzippedFill, far more than cap once unpacked, so only a limit counted
    // after unpacking can refuse it.
    const std::string bomb = testsupport::gzippedFill("", '\0', 64 * cap);
    server.route("GET", "/bomb", [bomb](const Request&) {
        Reply reply = Reply::bytes(bomb, "application/octet-stream");
        reply.extraHeaders = {{"Content-Encoding", "gzip"}};
        return reply;
    });
    // /big is one byte over the cap and /at-cap is exactly at it: cap bytes pass and cap + 1 fail,
    // so the limit is inclusive.
    server.route("GET", "/big", [](const Request&) { return Reply::bytes(std::string(cap + 1, 'x'), "text/plain"); });
    server.route("GET", "/at-cap", [](const Request&) { return Reply::bytes(std::string(cap, 'x'), "text/plain"); });
    struct Case {
        const char* path;
        bool fits;
    } cases[] = {{"/bomb", false}, {"/big", false}, {"/at-cap", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request;
        request.url = server.url(c.path);
        request.maxBodyBytes = cap;
        HttpResponse response = fetch(request);
        if (c.fits) {
            EXPECT_EQ(response.error, "");
            EXPECT_EQ(response.body.size(), cap);
        } else {
            // For 1 << 20 the message says "1 MiB", while for 1000 (checked below) it says bytes.
            EXPECT_EQ(response.error, "the answer is larger than 1 MiB");
            EXPECT_EQ(response.status, 0) << "a refused answer is no answer";
            EXPECT_TRUE(response.body.empty());
        }
    }
    EXPECT_EQ(platform::bodyTooLargeError(1000), "the answer is larger than 1000 bytes");
}

TEST_F(HttpClientTest, RedirectsAreFollowedAndOnlyTheLastHeadersKept) {
    server.route("GET", "/old", [](const Request&) {
        // The redirect carries its own X-Hop header, which must not leak into the final response.
        Reply reply = Reply::redirect("/new?x=1");
        reply.extraHeaders.emplace_back("X-Hop", "first");
        return reply;
    });
    // r.query excludes the '?', so a redirect to /new?x=1 answers moved:x=1.
    server.route("GET", "/new", [](const Request& r) { return Reply::text("moved:" + r.query); });
    HttpResponse response = get("/old");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "moved:x=1");
    // Neither the first hop's X-Hop nor its Location survives into the final response.
    EXPECT_FALSE(response.header("x-hop"));
    EXPECT_FALSE(response.header("location"));
}

TEST_F(HttpClientTest, TransportFailuresGiveStatusZeroAndAnError) {
    server.route("GET", "/drop", [](const Request&) { return Reply::drop(); });
    HttpRequest refused;
    // Connecting here meets no listener and is refused.
    refused.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    HttpRequest dropped;
    dropped.url = server.url("/drop");
    HttpRequest badUrl;
    badUrl.url = "no scheme at all";
    HttpRequest otherScheme;
    otherScheme.url = "file:///etc/passwd";
    // Refused, dropped, unparsable and non-HTTP requests must look the same to the caller: status
    // 0, a non-empty error and no body.
    for (const auto& request : {refused, dropped, badUrl, otherScheme}) {
        SCOPED_TRACE(request.url);
        HttpResponse response = fetch(request);
        EXPECT_EQ(response.status, 0);
        EXPECT_FALSE(response.error.empty());
        EXPECT_TRUE(response.body.empty());
    }
}

TEST_F(HttpClientTest, LineBreaksInMethodOrHeadersAreRefusedWithoutSending) {
    HttpRequest badHeader;
    badHeader.url = server.url("/x");
    // The value embeds CRLF, which would start a second header line if written out raw.
    badHeader.headers = {{"X-Note", "a\r\nX-Injected: yes"}};
    HttpRequest badName;
    badName.url = server.url("/x");
    // A space and a colon in the name would break the name: value form of the header line.
    badName.headers = {{"X Bad:", "v"}};
    HttpRequest badMethod;
    // A method holding a whole request line and CRLF would let the method rewrite the request.
    badMethod.method = "GET /other HTTP/1.1\r\n";
    badMethod.url = server.url("/x");
    for (const auto& request : {badHeader, badName, badMethod}) {
        HttpResponse response = fetch(request);
        EXPECT_EQ(response.status, 0);
        EXPECT_FALSE(response.error.empty());
    }
    // The server recorded nothing, so all three were refused before anything was sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, CompletionRunsLaterOnTheMainThread) {
    server.route("GET", "/quick", [](const Request&) { return Reply::text("ok"); });
    auto where = std::make_shared<std::optional<std::thread::id>>();
    HttpRequest request;
    request.url = server.url("/quick");
    HttpClient::send(request, [where](const HttpResponse&) { *where = std::this_thread::get_id(); });
    // send never calls the completion synchronously, even for a route that answers at once.
    EXPECT_FALSE(where->has_value());
    // Even once the server has answered, nothing runs until the main loop does.
    ASSERT_TRUE(server.waitFor([](const auto& all) { return !all.empty(); }));
    EXPECT_FALSE(where->has_value());
    env.loop().runUntil([&] { return where->has_value(); });
    // The completion ran on the thread driving the loop, which is the test's own thread.
    EXPECT_EQ(*where, std::this_thread::get_id());
}

TEST_F(HttpClientTest, CancelledRequestNeverCompletes) {
    // The route blocks on this shared future, so the server holds its answer until release is set.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.route("GET", "/slow", [released](const Request&) {
        released.wait();
        return Reply::text("late");
    });
    bool called = false;
    HttpRequest request;
    request.url = server.url("/slow");
    // send returns a task handle that can cancel the transfer.
    auto task = HttpClient::send(request, [&](const HttpResponse&) { called = true; });
    // Waiting until the server has the request makes the cancel hit a transfer in flight, not one
    // still in line.
    ASSERT_TRUE(server.waitFor([](const auto& all) { return !all.empty(); }));
    task->cancel();
    EXPECT_TRUE(task->isCancelled());
    // The transfer stops without waiting for the server's answer.
    env.loop().runUntilIdle(10);
    // No background job is left even though the server still has not answered.
    EXPECT_EQ(env.loop().pendingBackgroundJobs(), 0);
    // The route is released only afterwards so the server's handler can finish; its late answer
    // must still not reach the callback.
    release.set_value();
    env.loop().runUntilIdle(10);
    EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, TimeOutEndsASilentRequest) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.route("GET", "/silent", [released](const Request&) {
        released.wait();
        return Reply::text("late");
    });
    HttpRequest request;
    request.url = server.url("/silent");
    // A 0.3 s deadline, while the route waits until release is set.
    request.limits.deadlineSeconds = 0.3;
    HttpResponse response = fetch(request);
    // Released only after fetch has returned, so the server's handler can end.
    release.set_value();
    EXPECT_EQ(response.status, 0);
    // Searching for "imed out" matches both "timed out" and "Timed out".
    EXPECT_NE(response.error.find("imed out"), std::string::npos) << response.error;
}

TEST_F(HttpClientTest, ThousandsOfRequestsToAServerThatNeverAcceptsHoldFewThreadsAndAreEachAnsweredOnce) {
    // The listener never accepts, so each request hangs until its deadline ends it.
    SilentListener silent;
    constexpr int kRequests = 2000;
    struct Seen {
        // One counter and one error slot per request index; a count other than 1 means a request
        // was answered twice or never.
        std::vector<int> answers = std::vector<int>(kRequests, 0);
        std::vector<std::string> errors = std::vector<std::string>(kRequests);
        int peakThreads = 0;
        int answered = 0;
    };
    // Shared with the callbacks so their state stays valid for as long as any of them can run.
    auto seen = std::make_shared<Seen>();
    const int threadsBefore = testsupport::threadCount();
    for (int i = 0; i < kRequests; ++i) {
        HttpRequest request;
        request.url = silent.url("/n/" + std::to_string(i));
        request.limits.deadlineSeconds = 0.05;
        HttpClient::send(request, [seen, i](const HttpResponse& r) {
            ++seen->answers[i];
            seen->errors[i] = r.error;
            // The thread count is sampled every 50 completions and every 100 sends to estimate the
            // peak.
            if (++seen->answered % 50 == 0) seen->peakThreads = std::max(seen->peakThreads, testsupport::threadCount());
        });
        if (i % 100 == 0) seen->peakThreads = std::max(seen->peakThreads, testsupport::threadCount());
    }
    // Up to kMaxTransfers at a time, each ended by its deadline.
    EXPECT_TRUE(env.loop().runUntil([&] { return seen->answered == kRequests; }, 3600, 120));
    env.loop().runUntilIdle();
    // At most 4 threads above the starting count while 2000 requests are pending, so transfers
    // cannot each hold a thread.
    EXPECT_LE(seen->peakThreads, threadsBefore + 4);
    EXPECT_EQ(std::count(seen->answers.begin(), seen->answers.end(), 1), kRequests) << "each answered exactly once";
    // Ended by the deadline, in the connection or after it.
    for (std::string error : seen->errors) {
        // Lowercased so either capitalisation of the timeout message matches.
        std::transform(error.begin(), error.end(), error.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(error.find("timed out") != std::string::npos || error.find("timeout") != std::string::npos)
            << error;
    }
}

TEST_F(HttpClientTest, CancelledRequestsEndAtOnceInLineOrInTransferAndAreNeverAnswered) {
    SilentListener silent;
    server.route("GET", "/after", [](const Request&) { return Reply::text("after"); });
    auto answered = std::make_shared<int>(0);
    std::vector<std::shared_ptr<platform::HttpTask>> tasks;
    // More than are transferred at once, under the default limits of a minute and more.
    for (int i = 0; i < 4 * HttpClient::kMaxTransfers; ++i) {
        HttpRequest request;
        request.url = silent.url("/c/" + std::to_string(i));
        tasks.push_back(HttpClient::send(request, [answered](const HttpResponse&) { ++*answered; }));
    }
    // All are cancelled at once, so some are still in line and others are already in transfer.
    for (const auto& task : tasks) task->cancel();
    env.loop().runUntilIdle(30);
    // Nothing is left running even though the listener never answers.
    EXPECT_EQ(env.loop().pendingBackgroundJobs(), 0);
    EXPECT_EQ(*answered, 0);
    // Their places are free again.
    EXPECT_EQ(get("/after").body, "after");
}

TEST_F(HttpClientTest, LimitsEndSilentAndDrippingAnswersAndLetSlowLiveOnesArrive) {
    const std::string body(64 * 1024, 'x');
    server.route("GET", "/silent", [](const Request&) { return Reply::hung(); });
    // /drip sends 1 byte every 0.05 s, which is 20 bytes a second. /slow sends 4096 bytes every
    // 0.02 s, about 200 KB/s, so 64 KiB takes 16 pieces, or 0.32 s.
    server.route("GET", "/drip", [body](const Request&) { return Reply::text(body).paced(1, 0.05); });
    server.route("GET", "/slow", [body](const Request&) { return Reply::text(body).paced(4096, 0.02); });
    // Silence or a drip below 1 KiB/s for a second ends it; so does a deadline of a second.
    const platform::HttpLimits idle{
        .connectSeconds = 5, .idleSeconds = 1, .idleBytesPerSecond = 1024, .deadlineSeconds = 60};
    // Only the one-second deadline can end a request under these limits: /drip's 20 bytes a second
    // clear the 1 byte a second floor, but 65,536 bytes at that rate would take about 3,277 s.
    const platform::HttpLimits deadline{
        .connectSeconds = 5, .idleSeconds = 60, .idleBytesPerSecond = 1, .deadlineSeconds = 1};
    struct Case {
        const char* path;
        platform::HttpLimits limits;
        bool arrives;
    } cases[] = {
        {"/silent", idle, false},
        {"/drip", idle, false},
        {"/drip", deadline, false},  // 20 bytes a second pass the floor, not the deadline
        {"/slow", idle, true},       // 200 KB/s, 64 KiB in a third of a second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request;
        request.url = server.url(c.path);
        request.limits = c.limits;
        HttpResponse response = fetch(request);
        if (c.arrives) {
            EXPECT_EQ(response.error, "");
            EXPECT_EQ(response.body, body);
        } else {
            EXPECT_EQ(response.status, 0);
            EXPECT_FALSE(response.error.empty());
            EXPECT_TRUE(response.body.empty());
        }
    }
}

// ---- lanes ----

TEST_F(HttpClientTest, AFloodedLaneHoldsUpNeitherAnotherLaneNorTheGatewayNorPictures) {
    // The flood targets a listener that never accepts, so every flooded request keeps its place
    // for the default time.
    SilentListener silent;
    server.route("GET", "/quick", [](const Request&) { return Reply::text("quick"); });
    // Far more than all places together, each held for the default minute.
    auto flooded = platform::HttpLane::make();
    auto answered = std::make_shared<int>(0);
    for (int i = 0; i < 4 * HttpClient::kMaxTransfers; ++i) {
        HttpRequest request;
        request.url = silent.url("/flood/" + std::to_string(i));
        request.lane = flooded;
        HttpClient::send(request, [answered](const HttpResponse&) { ++*answered; });
    }
    // A fresh lane, the gateway lane, the images lane and no lane at all (nullptr) must each still
    // get through.
    const std::shared_ptr<platform::HttpLane> others[] = {platform::HttpLane::make(), platform::HttpLane::gateway(),
                                                          platform::HttpLane::images(), nullptr};
    for (const auto& lane : others) {
        HttpRequest request;
        request.url = server.url("/quick");
        request.lane = lane;
        // Waited for off the main loop, which the flood never leaves idle.
        auto answer = std::async(std::launch::async, [request] { return HttpClient::perform(request); });
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "held up by the flood";
        EXPECT_EQ(answer.get().body, "quick");
    }
    EXPECT_EQ(*answered, 0) << "the flood is still waiting on its silent server";
    // Closing the flooded lane ends its waiting requests so they do not outlive the test.
    flooded->close();
}

TEST_F(HttpClientTest, TimeWaitingForAPlaceCountsAgainstTheDeadline) {
    server.route("GET", "/held", [](const Request&) { return Reply::hung(); });
    // make(1) builds a lane with a single place.
    auto lane = platform::HttpLane::make(1);
    HttpRequest first;
    first.url = server.url("/held");
    first.lane = lane;
    // A null callback, because the first request's answer is never examined.
    HttpClient::send(first, nullptr);
    ASSERT_TRUE(server.waitFor([](const auto& all) { return all.size() == 1; }));
    // Its only place is held for minutes: the second ends at its own deadline.
    HttpRequest second = first;
    // A 0.5 s deadline that includes the time spent waiting for the lane's only place.
    second.limits.deadlineSeconds = 0.5;
    HttpResponse response = fetch(second);
    EXPECT_EQ(response.status, 0);
    EXPECT_NE(response.error.find("timed out"), std::string::npos) << response.error;
    // Only the first request reached the server, so the second timed out while still in line.
    EXPECT_EQ(server.requests().size(), 1u) << "it never got a place";
    lane->close();
}

TEST_F(HttpClientTest, AClosedLaneEndsItsRequestsInLineAndInFlightUnansweredAndLeavesOthersAlone) {
    server.route("GET", "/held", [](const Request&) { return Reply::hung(); });
    server.route("GET", "/quick", [](const Request&) { return Reply::text("quick"); });
    auto lane = platform::HttpLane::make();
    auto answered = std::make_shared<int>(0);
    // Three times a page lane's places are sent, so two thirds of them wait in line.
    for (int i = 0; i < 3 * platform::HttpLane::kPagePlaces; ++i) {
        HttpRequest request;
        request.url = server.url("/held");
        request.lane = lane;
        HttpClient::send(request, [answered](const HttpResponse&) { ++*answered; });
    }
    constexpr std::size_t kPlaces = platform::HttpLane::kPagePlaces;
    ASSERT_TRUE(server.waitFor([](const auto& all) { return all.size() >= kPlaces; }));
    // Exactly kPlaces connections are open, so the requests still in line never connected.
    EXPECT_TRUE(server.waitForOpenConnections([](int open) { return open == static_cast<int>(kPlaces); }));
    EXPECT_EQ(server.requestsFor("/held").size(), kPlaces) << "a page's lane holds its own number of places";
    lane->close();
    // The transfers end at once, not when the server gives up.
    EXPECT_TRUE(server.waitForOpenConnections([](int open) { return open == 0; }));
    env.loop().runUntilIdle();
    EXPECT_EQ(env.loop().pendingBackgroundJobs(), 0);
    // A request sent to the closed lane goes nowhere either.
    HttpRequest late;
    late.url = server.url("/quick");
    late.lane = lane;
    // Sent after close: it must neither reach the server nor be answered.
    HttpClient::send(late, [answered](const HttpResponse&) { ++*answered; });
    env.loop().runUntilIdle();
    EXPECT_EQ(*answered, 0);
    EXPECT_TRUE(server.requestsFor("/quick").empty());
    EXPECT_EQ(get("/quick").body, "quick") << "other lanes go on";
}

// A server whose every answer waits until the test lets one go, and that
// counts the requests it holds at once, by the pool their path names.
class HeldAnswers {
public:
    // kPools is the number of pools and sizes the arrays below.
    enum Pool { kGateway, kShared, kPictures, kPools };

    HeldAnswers() {
        // Every request goes to this default handler, whose calls block concurrently until their
        // pool has a positive letGo or stopping is set.
        server.setDefault([this](const Request& request) {
            const int pool = poolOf(request.path);
            std::unique_lock<std::mutex> lock(mutex);
            // held and the peaks are updated under the mutex before blocking. most is tracked per
            // pool, and mostInAll is the sum across all three pools.
            ++held[pool];
            most[pool] = std::max(most[pool], held[pool]);
            mostInAll = std::max(mostInAll, held[kGateway] + held[kShared] + held[kPictures]);
            // Wakes the test, which waits for the pools to fill.
            changed.notify_all();
            changed.wait(lock, [&] { return letGo[pool] > 0 || stopping; });
            // letGo is consumed only while not stopping; on shutdown every held handler leaves at
            // once.
            if (!stopping) --letGo[pool];
            --held[pool];
            // Notifies again so waiters see held drop.
            changed.notify_all();
            return Reply::text("done");
        });
        server.start();
    }
    ~HeldAnswers() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // stopping is set under the lock so any handler waking afterwards sees it.
            stopping = true;
        }
        // Handlers are woken before stop, so none is still blocked when the server shuts down.
        changed.notify_all();
        server.stop();
    }

    // rfind(prefix, 0) == 0 is a prefix test. Paths under /gateway/ and /pictures/ map to those
    // pools, and any other path counts as shared.
    static int poolOf(const std::string& path) {
        if (path.rfind("/gateway/", 0) == 0) return kGateway;
        return path.rfind("/pictures/", 0) == 0 ? kPictures : kShared;
    }

    HttpServer server;
    std::mutex mutex;
    std::condition_variable changed;
    int held[kPools] = {0, 0, 0};
    int letGo[kPools] = {0, 0, 0};
    int most[kPools] = {0, 0, 0};
    int mostInAll = 0;
    bool stopping = false;
};

TEST_F(HttpClientTest, ManyLanesTogetherNeverRunMoreThanTheirPoolsPlacesNorMoreThan32) {
    HeldAnswers held;
    using Pool = HeldAnswers::Pool;
    struct Flood {
        Pool pool;
        int places;
        const char* prefix;
        int requests;
        std::function<std::shared_ptr<platform::HttpLane>(int)> lane;
    };
    // Far more lanes than places, each with one request: every lane with
    // nothing running may take a place, so only a pool's own cap holds them.
    std::vector<std::shared_ptr<int>> owners;
    const Flood floods[] = {
        {HeldAnswers::kGateway, platform::HttpLane::kGatewayPlaces, "/gateway/", 12,
         [](int) { return platform::HttpLane::gateway(); }},
        {HeldAnswers::kShared, platform::HttpLane::kSharedPlaces, "/shared/", 60,
         [](int) { return platform::HttpLane::make(); }},
        {HeldAnswers::kPictures, platform::HttpLane::kImagePlaces, "/pictures/", 20,
         [&owners](int) {
             // Each picture request gets its own owner object, and owners keeps every one alive
             // until the test ends.
             owners.push_back(std::make_shared<int>(0));
             return platform::HttpLane::picturesOf(owners.back());
         }},
    };
    // The three pool caps add up to the overall cap, so filling every pool should reach
    // kMaxTransfers at once.
    static_assert(platform::HttpLane::kGatewayPlaces + platform::HttpLane::kSharedPlaces +
                      platform::HttpLane::kImagePlaces ==
                  HttpClient::kMaxTransfers);
    auto answered = std::make_shared<int>(0);
    int sent[HeldAnswers::kPools] = {0, 0, 0};
    for (const auto& flood : floods) {
        for (int i = 0; i < flood.requests; ++i) {
            HttpRequest request;
            request.url = held.server.url(flood.prefix + std::to_string(i));
            request.lane = flood.lane(i);
            // answered counts only replies whose body is "done".
            HttpClient::send(request, [answered](const HttpResponse& r) { *answered += r.body == "done"; });
        }
        sent[flood.pool] = flood.requests;
    }

    // Lets the answers go one at a time, each once every pool holds as many
    // as it may (or all it has left), until every request is answered.
    int letGoInAll[HeldAnswers::kPools] = {0, 0, 0};
    for (int turn = 0;; ++turn) {
        std::unique_lock<std::mutex> lock(held.mutex);
        // A pool counts as full once it holds its cap or everything it still has to release. For
        // example, shared with 60 sent and 55 released must hold min(cap, 5).
        auto full = [&] {
            for (const auto& flood : floods)
                if (held.held[flood.pool] < std::min(flood.places, sent[flood.pool] - letGoInAll[flood.pool]))
                    return false;
            return true;
        };
        // A timeout after 20 s fails the test and prints what each pool held.
        ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(20), full))
            << "held: gateway " << held.held[0] << ", shared " << held.held[1] << ", pictures " << held.held[2];
        const Flood* next = nullptr;
        // The starting pool rotates with turn, so releases alternate between pools and skip any
        // pool with nothing left.
        for (int k = 0; k < 3 && !next; ++k) {
            const Flood& flood = floods[(turn + k) % 3];
            if (letGoInAll[flood.pool] < sent[flood.pool]) next = &flood;
        }
        // Every request has been released, so the loop ends.
        if (!next) break;
        ++letGoInAll[next->pool];
        // Exactly one blocked handler of that pool may leave.
        ++held.letGo[next->pool];
        held.changed.notify_all();
    }
    // 12 + 60 + 20 = 92 requests in all.
    EXPECT_TRUE(env.loop().runUntil([&] { return *answered == 12 + 60 + 20; }, 3600, 30)) << *answered;

    std::lock_guard<std::mutex> lock(held.mutex);
    // Each pool reached its cap exactly and together they reached kMaxTransfers, so every cap was
    // both respected and filled.
    for (const auto& flood : floods) EXPECT_EQ(held.most[flood.pool], flood.places) << flood.prefix;
    EXPECT_EQ(held.mostInAll, HttpClient::kMaxTransfers);
}

TEST(HttpResponseContentType, MediaTypeAndCharset) {
    struct Case {
        std::optional<std::string> contentType;
        std::string mediaType;
        std::optional<std::string> charset;
    };
    // The media type comes back lower-cased and trimmed, and charset lower-cased and unquoted.
    // Other parameters, an empty charset value, an empty header and a missing header all give no
    // charset.
    const Case cases[] = {
        {"text/html; charset=GBK", "text/html", "gbk"},
        {"application/json", "application/json", std::nullopt},
        {"text/plain;charset=\"UTF-8\"", "text/plain", "utf-8"},
        {"Text/HTML ; Charset = ISO-8859-1 ; q=1", "text/html", "iso-8859-1"},
        {"text/plain; format=flowed", "text/plain", std::nullopt},
        {"text/plain; format=flowed; charset=gb2312", "text/plain", "gb2312"},
        {"text/plain; charset=", "text/plain", std::nullopt},
        {"", "", std::nullopt},
        {std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType.value_or("(none)"));
        HttpResponse response;
        response.status = 200;
        if (c.contentType) response.headers = {{"content-type", *c.contentType}};
        EXPECT_EQ(response.mediaType(), c.mediaType);
        EXPECT_EQ(response.charset(), c.charset);
    }
}

TEST(HttpClientEncoding, FormEncode) {
    struct Case {
        Params params;
        std::string encoded;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"a b", "c&d"}}, "a+b=c%26d"},
        {{{"k", ""}, {"n", "1"}}, "k=&n=1"},
        {{{"r", "!*'();:@&=+$,/?%#[]\""}}, "r=%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%22"},
        {{{"u", "Az09-_.~"}}, "u=Az09-_.~"},
        {{{"t", "支付"}}, "t=%E6%94%AF%E4%BB%98"},
        {{{"a[]", "1"}, {"a[]", "2"}}, "a%5B%5D=1&a%5B%5D=2"},
        {{{"line", "x\r\ny"}}, "line=x%0D%0Ay"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpClient::formEncode(c.params), c.encoded);
        EXPECT_EQ(testsupport::parseFormEncoded(c.encoded), c.params);
    }
}

TEST(HttpClientEncoding, PercentEncode) {
    // Unlike formEncode, a space becomes %20 rather than +, and + itself is encoded.
    EXPECT_EQ(HttpClient::percentEncode("a b+c"), "a%20b%2Bc");
    EXPECT_EQ(HttpClient::percentEncode("Az09-_.~"), "Az09-_.~");
    EXPECT_EQ(HttpClient::percentEncode("é/?"), "%C3%A9%2F%3F");
    // The explicit length 2 keeps the embedded NUL. Hex digits come out in upper case.
    EXPECT_EQ(HttpClient::percentEncode(std::string("\0\xff", 2)), "%00%FF");
    EXPECT_EQ(HttpClient::percentEncode(""), "");
}
