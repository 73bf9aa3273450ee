#include "platform/net/image_downloader.h"

#include "support/gzip.h"
#include "support/http_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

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

struct Outcome {
    bool called = false;
    std::shared_ptr<Image> image;
    std::string error;
    std::thread::id thread;
};

class ImageDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ImageDownloader::shared().clearMemory();
        server.route("GET", "/a.png", [](const Request&) { return Reply::bytes(kPng, "image/png"); });
        server.start();
    }
    void TearDown() override {
        ImageDownloader::shared().clearMemory();
        ImageDownloader::shared().setMemoryLimit(ImageDownloader::kDefaultMemoryLimit);
    }

    Outcome download(const std::string& path, double scale = 1, const platform::Params& headers = {}) {
        Outcome outcome;
        ImageDownloader::shared().download(
            server.url(path), headers,
            [&](std::shared_ptr<Image> image, const std::string& error) {
                outcome.called = true;
                outcome.image = std::move(image);
                outcome.error = error;
                outcome.thread = std::this_thread::get_id();
            },
            scale);
        EXPECT_FALSE(outcome.called) << "completion ran inside download()";
        EXPECT_TRUE(env.loop().runUntil([&] { return outcome.called; }));
        return outcome;
    }

    testsupport::TestEnv env;
    HttpServer server;
};

}  // namespace

TEST_F(ImageDownloaderTest, DecodesTheImageOnTheMainThread) {
    Outcome outcome = download("/a.png", 2);
    ASSERT_TRUE(outcome.image) << outcome.error;
    EXPECT_TRUE(outcome.error.empty());
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    EXPECT_EQ(outcome.image->pixelWidth(), 2);
    EXPECT_EQ(outcome.image->pixelHeight(), 1);
    EXPECT_DOUBLE_EQ(outcome.image->width(), 1.0);  // scale 2
    const auto& rgba = outcome.image->rgba();
    ASSERT_EQ(rgba.size(), 8u);
    EXPECT_EQ((std::vector<std::uint8_t>(rgba.begin(), rgba.end())),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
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
    for (const char* path : {"/gone.png", "/nothing-here.png", "/text.png", "/drop.png"}) {
        SCOPED_TRACE(path);
        Outcome outcome = download(path);
        EXPECT_FALSE(outcome.image);
        EXPECT_FALSE(outcome.error.empty());
        EXPECT_FALSE(ImageDownloader::shared().cachedImage(server.url(path)));
    }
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
    server.route("GET", "/big.png", [cap](const Request&) { return Reply::bytes(kPng + std::string(cap, '\0'), "image/png"); });
    for (const char* path : {"/bomb.png", "/big.png"}) {
        SCOPED_TRACE(path);
        Outcome outcome = download(path);
        EXPECT_FALSE(outcome.image);
        EXPECT_EQ(outcome.error, "the answer is larger than 32 MiB");
    }
}

TEST_F(ImageDownloaderTest, KeepsImagesInMemoryByUrl) {
    Outcome first = download("/a.png");
    ASSERT_TRUE(first.image);
    Outcome second = download("/a.png");
    EXPECT_EQ(second.image, first.image);
    EXPECT_EQ(server.requestsFor("/a.png").size(), 1u);

    ImageDownloader::shared().clearMemory();
    EXPECT_TRUE(download("/a.png").image);
    EXPECT_EQ(server.requestsFor("/a.png").size(), 2u);
}

TEST_F(ImageDownloaderTest, MemoryLimitDropsTheLeastRecentlyUsed) {
    server.route("GET", "/b.png", [](const Request&) { return Reply::bytes(kPng, "image/png"); });
    ImageDownloader::shared().setMemoryLimit(8);  // room for one 2 x 1 image
    ASSERT_TRUE(download("/a.png").image);
    ASSERT_TRUE(download("/b.png").image);
    EXPECT_FALSE(ImageDownloader::shared().cachedImage(server.url("/a.png")));
    EXPECT_TRUE(ImageDownloader::shared().cachedImage(server.url("/b.png")));
}

TEST_F(ImageDownloaderTest, CallerHeadersTravelAndAreCachedApart) {
    Outcome withCookie = download("/a.png", 1, {{"Cookie", "sid=42"}});
    ASSERT_TRUE(withCookie.image);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("cookie"), "sid=42");
    // A plain request does not get the image fetched with someone's cookie.
    EXPECT_FALSE(ImageDownloader::shared().cachedImage(server.url("/a.png")));
    ASSERT_TRUE(download("/a.png").image);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(server.requests()[1].hasHeader("cookie"));
}
