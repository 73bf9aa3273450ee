// The caches directory: its size and its clearing.

#include "config/vq_cache.h"
#include "platform/core/paths.h"
#include "platform/device/device.h"
#include "support/test_env.h"
#include "support/test_web_view.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Every test starts from the demo package through TestEnv. TearDown puts back the first device
// profile because one test lowers the system version.
class ConfigCache : public ::testing::Test {
protected:
    ConfigCache() : env(VQ_DEMO_BUNDLE) {}
    void TearDown() override { platform::Device::setCurrent(platform::Device::profiles().front()); }

    std::string caches() const { return platform::Paths::cachesDirectory(); }
    void file(const std::string& relative, std::size_t bytes) {
        testsupport::writeTextFile(caches() + "/" + relative, std::string(bytes, 'x'));
    }
    // VQCache::size answers through a callback. measure first checks that the callback has not run
    // synchronously, then drains the event loop so the answer is delivered. It returns nothing if
    // no answer came.
    std::optional<std::uint64_t> measure() {
        std::optional<std::uint64_t> reported;
        VQCache::size([&](std::uint64_t n) { reported = n; });
        EXPECT_FALSE(reported) << "the size must come later, on the main queue";
        env.loop().runPending();
        return reported;
    }

    const std::vector<testsupport::TestWebBackend::Removal>& removals() { return web.backend().removals(); }

    testsupport::TestEnv env;
    testsupport::TestWeb web;
};

}  // namespace

// Totals under 512 bytes read as 0. Here 300 + 211 = 511 gives 0, and one more byte makes 512,
// which is reported as it is.
TEST_F(ConfigCache, SizeReportsZeroBelow512Bytes) {
    EXPECT_EQ(measure(), 0u);  // no caches directory at all
    fs::create_directories(caches());
    EXPECT_EQ(measure(), 0u);  // empty
    file("a.bin", 300);
    file("b.bin", 211);
    EXPECT_EQ(measure(), 0u);  // 511 bytes
    file("c.bin", 1);
    EXPECT_EQ(measure(), 512u);
}

// Only file contents count: 1000 + 2000 = 3000 bytes, even though web/a adds two folders.
// folderSizeAtPath and fileSizeAtPath both give 0 for a path that is not there.
TEST_F(ConfigCache, SizeSumsTheFilesBelowTheFolderNotTheFoldersThemselves) {
    file("vq.cache", 1000);
    file("web/a/b.bin", 2000);
    EXPECT_EQ(VQCache::folderSizeAtPath(caches()), 3000u);
    EXPECT_EQ(measure(), 3000u);
    EXPECT_EQ(VQCache::fileSizeAtPath(caches() + "/vq.cache"), 1000u);
    EXPECT_EQ(VQCache::fileSizeAtPath(caches() + "/nothing"), 0u);
    EXPECT_EQ(VQCache::folderSizeAtPath(caches() + "/nothing"), 0u);
}

TEST_F(ConfigCache, EmptyFoldersLeftAfterClearingMeasureZero) {
    // The web engine makes its cache folders again at once: empty, they
    // hold no data (each counts 4096 bytes on most file systems).
    file("web/a/b.bin", 5000);
    // clear finishes through the event loop, so runPending must run before the folders are made
    // again. Otherwise the clearing could remove them.
    VQCache::clear(nullptr);
    env.loop().runPending();
    for (const char* folder : {"webkit", "webkit/CacheStorage", "webkit/WebKitCache/Version 17", "images"})
        fs::create_directories(caches() + "/" + folder);
    EXPECT_EQ(measure(), 0u);
    EXPECT_EQ(VQCache::folderSizeAtPath(caches()), 0u);
}

// Nothing is deleted and the callback does not run until the loop drains. After that, exactly one
// website-data removal has been asked of the web backend, and the caches directory is still there
// but empty.
TEST_F(ConfigCache, ClearEmptiesTheDirectoryKeepsItAndDropsWebsiteData) {
    file("vq.cache", 10);
    file("web/a/b.bin", 10);
    bool done = false;
    VQCache::clear([&] { done = true; });
    EXPECT_FALSE(done);
    EXPECT_TRUE(fs::exists(caches() + "/vq.cache"));
    env.loop().runPending();
    EXPECT_TRUE(done);
    using platform::web::WebsiteDataType;
    ASSERT_EQ(removals().size(), 1u);
    EXPECT_EQ(removals()[0].types, (std::set<WebsiteDataType>{WebsiteDataType::DiskCache, WebsiteDataType::MemoryCache,
                                                              WebsiteDataType::OfflineWebApplicationCache}))
        << "the engine's caches only: cookies and storage stay";
    EXPECT_EQ(removals()[0].modifiedSince, 0) << "all of them";
    EXPECT_TRUE(fs::is_directory(caches()));
    EXPECT_TRUE(fs::is_empty(caches()));
}

// With system version 8.4, clear still deletes files but asks the web backend for no removal.
TEST_F(ConfigCache, ClearLeavesWebsiteDataAloneBeforeSystemVersion9) {
    platform::Device::setSystemVersion("8.4");
    file("x", 1);
    VQCache::clear(nullptr);
    env.loop().runPending();
    EXPECT_TRUE(removals().empty());
    EXPECT_FALSE(fs::exists(caches() + "/x"));
}

// There is no caches directory at all here, and the callback must still run once the loop drains.
TEST_F(ConfigCache, ClearCallsBackEvenWithoutACachesDirectory) {
    bool done = false;
    VQCache::clear([&] { done = true; });
    env.loop().runPending();
    EXPECT_TRUE(done);
}
