// Pictures of the application package load through the image downloader
// as downloaded ones do, and nothing outside the package does: links and
// ".." are resolved before the package's folder is checked.

#include "platform/core/bundle.h"
#include "platform/net/image_downloader.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using platform::Image;
using platform::ImageDownloader;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<Image> picture(int w, int h) {
    return std::make_shared<Image>(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 200));
}

void writePng(const fs::path& path, int w, int h) {
    fs::create_directories(path.parent_path());
    auto png = picture(w, h)->pngData();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

class PackagePictures : public ::testing::Test {
protected:
    void SetUp() override {
        ImageDownloader::shared().clearMemory();
        bundle = env.home() + "/app.bundle";
        writePng(fs::path(bundle) / "img" / "in.png", 3, 2);
        writePng(fs::path(bundle) / "img" / "with space.png", 4, 2);
        writePng(fs::path(env.home()) / "outside.png", 5, 2);
        std::ofstream(fs::path(bundle) / "notes.png") << "not a picture";
        fs::create_symlink(fs::path(env.home()) / "outside.png", fs::path(bundle) / "img" / "out-link.png");
        fs::create_symlink(fs::path(bundle) / "img" / "in.png", fs::path(bundle) / "in-link.png");
        // A folder beside the package whose name starts like the package's.
        writePng(fs::path(env.home()) / "app.bundle2" / "x.png", 6, 2);
        env.useBundle(bundle);
    }
    void TearDown() override { ImageDownloader::shared().clearMemory(); }

    // The width of what the downloader answers for the URL; 0 on failure.
    int loadedWidth(const std::string& url) {
        bool called = false;
        int width = 0;
        ImageDownloader::shared().download(url, [&](std::shared_ptr<Image> image, const std::string& error) {
            called = true;
            width = image ? image->pixelWidth() : 0;
            EXPECT_EQ(image == nullptr, !error.empty()) << "a failure says why";
        });
        EXPECT_FALSE(called) << "answered inside download()";
        EXPECT_TRUE(env.loop().runUntil([&] { return called; }));
        return width;
    }

    testsupport::TestEnv env;
    std::string bundle;
};

TEST_F(PackagePictures, LoadOnlyFromInsideThePackage) {
    const std::string root = platform::Bundle::main().resourceURL();
    const struct {
        const char* label;
        std::string url;
        int width;
    } cases[] = {
        {"a picture of the package", root + "img/in.png", 3},
        {"a name percent-encoded", platform::fileUrlFromPath(bundle + "/img/with space.png"), 4},
        {"with query and fragment", root + "img/in.png?v=2#top", 3},
        {"a link to a picture inside", root + "in-link.png", 3},
        {"a link out of the package", root + "img/out-link.png", 0},
        {"climbing out with ..", root + "img/../../outside.png", 0},
        {"climbing out, encoded", root + "img/%2E%2E/%2E%2E/outside.png", 0},
        {"a folder named like the package", platform::fileUrlFromPath(env.home() + "/app.bundle2/x.png"), 0},
        {"a file elsewhere", platform::fileUrlFromPath(env.home() + "/outside.png"), 0},
        {"no such file", root + "img/none.png", 0},
        {"a folder", root + "img", 0},
        {"not a picture", root + "notes.png", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(loadedWidth(c.url), c.width) << c.url;
    }
}

}  // namespace
