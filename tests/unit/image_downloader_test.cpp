/*
 * Drives the shared ImageDownloader against a local HTTP server and checks what each download's
 * completion receives: the image or an error, and the thread it ran on. Each test gets a fresh
 * server with /a.png routed and a downloader whose memory cache was emptied. Because the
 * downloader is shared, TearDown empties it again and restores the default memory limit. start()
 * begins a download whose completion writes into a shared Outcome, and download() then spins the
 * test environment's loop until that completion has run. Tests add their own routes and read back
 * the requests the server saw.
 */
#include "platform/net/image_downloader.h"

#include "support/gzip.h"
#include "support/http_server.h"
#include "support/png.h"
#include "support/test_env.h"
#include "support/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <thread>

using platform::Image;
using platform::ImageDownloader;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Request;

namespace {

// 2 x 1 pixels, RGBA: opaque red, opaque blue.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x42\xff\x01\x0f\xf9\x03"
    "\xfd\x85\x11\x99\x76\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    71);

// What one completion reported; called stays false until the completion runs, so a copy taken
// after a timed-out wait shows the download never answered.
struct Outcome {
    bool called = false;
    std::shared_ptr<Image> image;
    std::string error;
    // The thread the completion ran on, compared with the test's own thread to show where
    // completions are delivered.
    std::thread::id thread;
};

class ImageDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The downloader is one shared instance, so images cached by an earlier test would answer
        // this one's downloads without reaching the server and throw off the request counts.
        ImageDownloader::shared().clearMemory();
        server.route("GET", "/a.png", [](const Request&) { return Reply::bytes(kPng, "image/png"); });
        server.start();
    }
    void TearDown() override {
        ImageDownloader::shared().clearMemory();
        // MemoryLimitDropsTheLeastRecentlyUsed shrinks the limit to 8 bytes; without this reset
        // every later test would run with a cache that holds only one tiny image.
        ImageDownloader::shared().setMemoryLimit(ImageDownloader::kDefaultMemoryLimit);
    }

    // Starts a download whose outcome lands in shared state: a completion
    // that comes after its test has given up writes nowhere it should not.
    std::shared_ptr<Outcome> start(const std::string& path, double scale = 1, const platform::Params& headers = {}) {
        auto outcome = std::make_shared<Outcome>();
        ImageDownloader::shared().download(
            server.url(path), headers,
            [outcome](std::shared_ptr<Image> image, const std::string& error) {
                outcome->called = true;
                outcome->image = std::move(image);
                outcome->error = error;
                outcome->thread = std::this_thread::get_id();
            },
            scale);
        // The completion must come later, from the loop; one run during download() itself would
        // already have set called here.
        EXPECT_FALSE(outcome->called) << "completion ran inside download()";
        return outcome;
    }

    // One download to its end; `realSeconds` is the wait for its transfer and decoding.
    Outcome download(const std::string& path, double scale = 1, const platform::Params& headers = {},
                     double realSeconds = 10) {
        auto outcome = start(path, scale, headers);
        // Runs the environment's loop until the completion has set called, giving up after
        // realSeconds of real time; on a timeout the expectation fails and the returned copy has
        // called false and no image.
        EXPECT_TRUE(env.loop().runUntil([&] { return outcome->called; }, 3600, realSeconds));
        return *outcome;
    }

    testsupport::TestEnv env;
    HttpServer server;
};

}  // namespace

TEST_F(ImageDownloaderTest, DecodesTheImageOnTheMainThread) {
    // Scale 2 turns the 2 pixel wide picture into 1 point wide, as checked below.
    Outcome outcome = download("/a.png", 2);
    ASSERT_TRUE(outcome.image) << outcome.error;
    EXPECT_TRUE(outcome.error.empty());
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    EXPECT_EQ(outcome.image->pixelWidth(), 2);
    EXPECT_EQ(outcome.image->pixelHeight(), 1);
    EXPECT_DOUBLE_EQ(outcome.image->width(), 1.0);  // scale 2
    const auto& rgba = outcome.image->rgba();
    // 2 x 1 pixels at 4 bytes each give 8 bytes: red, then blue, each with full alpha.
    ASSERT_EQ(rgba.size(), 8u);
    EXPECT_EQ((std::vector<std::uint8_t>(rgba.begin(), rgba.end())),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    // A single GET with an empty body shows that a download makes one plain request.
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_TRUE(seen[0].body.empty());
}

TEST_F(ImageDownloaderTest, FailuresGiveNoImageAndSayWhy) {
    server.route("GET", "/gone.png", [](const Request&) {
        Reply reply = Reply::bytes(kPng, "image/png");
        reply.status = 404;  // an image body does not make a 404 a success
        return reply;
    });
    server.route("GET", "/text.png", [](const Request&) { return Reply::text("not an image"); });
    server.route("GET", "/drop.png", [](const Request&) { return Reply::drop(); });
    // Four ways to fail: a 404 that still carries PNG bytes, a path with no route, a text body,
    // and a dropped connection.
    for (const char* path : {"/gone.png", "/nothing-here.png", "/text.png", "/drop.png"}) {
        SCOPED_TRACE(path);
        Outcome outcome = download(path);
        EXPECT_FALSE(outcome.image);
        EXPECT_FALSE(outcome.error.empty());
        // A failure must not be cached, or a later download of the same URL would be answered from
        // memory.
        EXPECT_FALSE(ImageDownloader::shared().cachedImage(server.url(path)));
    }
    // Because the earlier failure was not cached, this download reaches the server again, and its
    // error must name the status.
    EXPECT_NE(download("/gone.png").error.find("404"), std::string::npos);
}

TEST_F(ImageDownloaderTest, ImagesLargerThanTheCapFailAlsoWhenTheyArriveCompressed) {
    const std::size_t cap = ImageDownloader::kMaxImageBytes;
    // A PNG whose tail of zeros unpacks far beyond the cap.
    const std::string bomb = testsupport::gzippedFill(kPng, '\0', 4 * cap);
    server.route("GET", "/bomb.png", [bomb](const Request&) {
        Reply reply = Reply::bytes(bomb, "image/png");
        reply.extraHeaders = {{"Content-Encoding", "gzip"}};
        return reply;
    });
    // The uncompressed case is the 71-byte PNG plus cap zero bytes, 71 bytes over the cap, so a
    // check on the raw length must refuse it too.
    server.route("GET", "/big.png",
                 [cap](const Request&) { return Reply::bytes(kPng + std::string(cap, '\0'), "image/png"); });
    for (const char* path : {"/bomb.png", "/big.png"}) {
        SCOPED_TRACE(path);
        // Twice the cap moved and unpacked: a minute leaves room on a loaded machine.
        Outcome outcome = download(path, 1, {}, 60);
        EXPECT_FALSE(outcome.image);
        // Both routes must fail with the same size message, whether the size came off the wire or
        // out of unpacking.
        EXPECT_EQ(outcome.error, "the answer is larger than 32 MiB");
    }
}

TEST_F(ImageDownloaderTest, HundredsOfDownloadsFromAHungServerHoldFewThreadsAndEachIsAnsweredOnce) {
    // Every path without its own route now gets a reply that never arrives, so each download stays
    // open until the server stops.
    server.setDefault([](const Request&) { return Reply::hung(); });
    constexpr int kDownloads = 400;
    const int threadsBefore = testsupport::threadCount();
    std::vector<std::shared_ptr<Outcome>> outcomes;
    // start() returns at once, so all 400 downloads are queued before any of them completes.
    for (int i = 0; i < kDownloads; ++i) outcomes.push_back(start("/hung/" + std::to_string(i) + ".png"));
    // As many reach the server as the configuration's pictures' lane has places; the rest wait in line.
    constexpr std::size_t kPlaces = platform::HttpLane::kPicturePlaces;
    ASSERT_TRUE(server.waitFor([](const auto& all) { return all.size() >= kPlaces; }, 60));
    // Counted while the connections hang; with 400 downloads in flight, a thread per download
    // would far exceed the bound checked below.
    const int threadsWhileHung = testsupport::threadCount();
    // No more than kPlaces requests may have reached the server: the other downloads must still be
    // waiting rather than each holding a connection.
    EXPECT_LE(server.requests().size(), kPlaces);
    // The client's side: the transfer loop; the server's side: a thread per open connection.
    EXPECT_LE(threadsWhileHung, threadsBefore + 4 + static_cast<int>(kPlaces));

    // A server that goes away fails every download, those in line too.
    server.stop();
    // Waits up to 120 seconds of real time until all 400 completions have run, the queued ones
    // included.
    EXPECT_TRUE(env.loop().runUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->called; }); }, 3600,
        120));
    // Each failed download gives no image and a non-empty reason.
    for (const auto& outcome : outcomes) {
        EXPECT_FALSE(outcome->image);
        EXPECT_FALSE(outcome->error.empty());
    }
}

TEST_F(ImageDownloaderTest, APictureOfTooManyPixelsIsRefusedBeforeItsPixelsAreDecoded) {
    // 16,000 x 16,000 pixels in a file of some 30 KB: decoded, about a gigabyte.
    const std::string huge = testsupport::blackPng(16000, 16000);
    // The file stays under 64 KB, so only the declared dimensions, not the transfer size, can make
    // it too large.
    ASSERT_LT(huge.size(), 64u * 1024);
    server.route("GET", "/huge.png", [huge](const Request&) { return Reply::bytes(huge, "image/png"); });
    const std::string photo = testsupport::blackPng(4000, 3000);
    server.route("GET", "/photo.png", [photo](const Request&) { return Reply::bytes(photo, "image/png"); });

    rusage before{};
    // getrusage brackets the refused download; ru_maxrss is the process's peak resident size, in
    // kilobytes on Linux.
    getrusage(RUSAGE_SELF, &before);
    Outcome refused = download("/huge.png", 1, {}, 60);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_FALSE(refused.image);
    EXPECT_EQ(refused.error, "the picture is larger than 64 megapixels");
    // 256 * 1024 kilobytes is 256 MiB, about a quarter of the 16,000 x 16,000 x 4 = 1,024,000,000
    // bytes the picture would take decoded, so allocating its pixels would fail this check.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes more at the peak";

    // A photo of a real camera's size still decodes.
    Outcome decoded = download("/photo.png", 1, {}, 60);
    ASSERT_TRUE(decoded.image) << decoded.error;
    // 4000 x 3000 is 12 megapixels, well under the limit named in the refusal message.
    EXPECT_EQ(decoded.image->pixelWidth(), 4000);
    EXPECT_EQ(decoded.image->pixelHeight(), 3000);
}

TEST_F(ImageDownloaderTest, KeepsImagesInMemoryByUrl) {
    Outcome first = download("/a.png");
    ASSERT_TRUE(first.image);
    Outcome second = download("/a.png");
    // It is the same shared_ptr, not an equal copy, and the server saw only one request, so the
    // second download was answered from memory.
    EXPECT_EQ(second.image, first.image);
    EXPECT_EQ(server.requestsFor("/a.png").size(), 1u);

    // With memory emptied, the same URL must be fetched again, which raises the server's count to
    // 2.
    ImageDownloader::shared().clearMemory();
    EXPECT_TRUE(download("/a.png").image);
    EXPECT_EQ(server.requestsFor("/a.png").size(), 2u);
}

TEST_F(ImageDownloaderTest, MemoryLimitDropsTheLeastRecentlyUsed) {
    server.route("GET", "/b.png", [](const Request&) { return Reply::bytes(kPng, "image/png"); });
    ImageDownloader::shared().setMemoryLimit(8);  // room for one 2 x 1 image
    ASSERT_TRUE(download("/a.png").image);
    ASSERT_TRUE(download("/b.png").image);
    // Loading b.png's 8 bytes after a.png's goes over the 8-byte limit, so a.png, the one used
    // least recently, is dropped.
    EXPECT_FALSE(ImageDownloader::shared().cachedImage(server.url("/a.png")));
    EXPECT_TRUE(ImageDownloader::shared().cachedImage(server.url("/b.png")));
}

TEST_F(ImageDownloaderTest, CallerHeadersTravelAndAreCachedApart) {
    Outcome withCookie = download("/a.png", 1, {{"Cookie", "sid=42"}});
    ASSERT_TRUE(withCookie.image);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The caller's Cookie header reached the server unchanged.
    EXPECT_EQ(seen[0].header("cookie"), "sid=42");
    // A plain request does not get the image fetched with someone's cookie.
    EXPECT_FALSE(ImageDownloader::shared().cachedImage(server.url("/a.png")));
    ASSERT_TRUE(download("/a.png").image);
    // The plain download could not reuse the image fetched with the cookie, so the server sees a
    // second request, and that one carries no cookie.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(server.requests()[1].hasHeader("cookie"));
}
