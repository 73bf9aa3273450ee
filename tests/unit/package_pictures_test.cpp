// Pictures of the application package load through the image downloader
// as downloaded ones do, and nothing outside the package does: links and
// ".." are resolved before the package's folder is checked.

#include "platform/core/bundle.h"
#include "platform/media/image_budget.h"
#include "platform/net/image_downloader.h"
#include "support/image_headers.h"
#include "support/png.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using platform::Image;
using platform::ImageDownloader;
namespace fs = std::filesystem;

namespace {

// Builds a w by h image whose bytes are all 200, at four bytes per pixel, so a 3 by 2 picture
// holds 24 bytes. The size_t cast makes the multiplication happen in size_t rather than int.
std::shared_ptr<Image> picture(int w, int h) {
    return std::make_shared<Image>(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 200));
}

void writePng(const fs::path& path, int w, int h) {
    // Making the parent folders first lets SetUp write into img/ and app.bundle2/ under a fresh
    // home.
    fs::create_directories(path.parent_path());
    auto png = picture(w, h)->pngData();
    // Binary mode keeps the PNG bytes as they are. The stream is a temporary, so the file is
    // closed at the end of this statement, before any load reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

class PackagePictures : public ::testing::Test {
protected:
    void SetUp() override {
        // The downloader is shared, so clearing its memory stops a picture cached by an earlier
        // test from answering a URL here.
        ImageDownloader::shared().clearMemory();
        bundle = env.home() + "/app.bundle";
        // Each picture gets its own width (3, 4, 5 or 6), so the width that loadedWidth returns
        // tells which file was read, and 0 means none was.
        writePng(fs::path(bundle) / "img" / "in.png", 3, 2);
        writePng(fs::path(bundle) / "img" / "with space.png", 4, 2);
        writePng(fs::path(env.home()) / "outside.png", 5, 2);
        // This file has a .png name but holds text, so it must be refused as not a picture.
        std::ofstream(fs::path(bundle) / "notes.png") << "not a picture";
        // create_symlink takes the target first. Here img/out-link.png inside the package points
        // at outside.png beside it, and in-link.png on the next line points back into the package.
        fs::create_symlink(fs::path(env.home()) / "outside.png", fs::path(bundle) / "img" / "out-link.png");
        fs::create_symlink(fs::path(bundle) / "img" / "in.png", fs::path(bundle) / "in-link.png");
        // A folder beside the package whose name starts like the package's.
        writePng(fs::path(env.home()) / "app.bundle2" / "x.png", 6, 2);
        // The package is set only after every file and link exists.
        env.useBundle(bundle);
    }
    // Cleared again so pictures cached here cannot answer in the next test.
    void TearDown() override { ImageDownloader::shared().clearMemory(); }

    // The width of what the downloader answers for the URL; 0 on failure.
    int loadedWidth(const std::string& url) {
        // The callback records that it ran and the width, and checks that an image comes exactly
        // when the error text is empty. If the loop stops before the callback runs, runUntil fails
        // its expectation and 0 is returned.
        bool called = false;
        int width = 0;
        ImageDownloader::shared().download(url, [&](std::shared_ptr<Image> image, const std::string& error) {
            called = true;
            width = image ? image->pixelWidth() : 0;
            EXPECT_EQ(image == nullptr, !error.empty()) << "a failure says why";
        });
        // Checked before the loop runs, so an answer given synchronously inside download() is
        // caught.
        EXPECT_FALSE(called) << "answered inside download()";
        EXPECT_TRUE(env.loop().runUntil([&] { return called; }));
        return width;
    }

    testsupport::TestEnv env;
    std::string bundle;
};

TEST_F(PackagePictures, LoadOnlyFromInsideThePackage) {
    // Most cases append a path to the package's resource URL. The case with a space builds its URL
    // from a file path instead. A width of 0 means the load must fail.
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
        // Each failure names its case, and the streamed message adds its URL.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(loadedWidth(c.url), c.width) << c.url;
    }
}

}  // namespace

namespace {

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST_F(PackagePictures, PicturesByNameWithinTheirBudgetAndEveryRefusalNamedOnce) {
    const fs::path root(bundle);
    writePng(root / "icon@2x.png", 8, 8);
    // A link to a device rather than a regular file; the next line makes a folder. Both carry a
    // picture's name.
    fs::create_symlink("/dev/zero", root / "device@2x.png");
    fs::create_directories(root / "folder@2x.png");
    // 2048 by 1024 is 2,097,152 pixels: within the screen budget, but refused under the icon
    // budget with the 1 megapixel message. 5000 by 4000 is 20,000,000 pixels, over the 16
    // megapixels its message names.
    writeBytes(root / "wide@2x.png", testsupport::blackPng(2048, 1024));
    writeBytes(root / "big@2x.png", testsupport::blackPng(5000, 4000));
    const std::string red = testsupport::solidWebp(64, 64, 255, 0, 0);
    ASSERT_FALSE(red.empty()) << "this desktop writes no WebP";
    std::vector<testsupport::headers::AnimationFrame> frames;
    // Fifty identical full-size red frames at offset 0,0. The file is saved under a .png name and
    // must still load 64 wide, and, like every loaded picture here, come back with no frames.
    for (int i = 0; i < 50; ++i) frames.push_back({std::vector<std::uint8_t>(red.begin(), red.end()), 0, 0, 64, 64});
    const auto moving = testsupport::headers::animatedWebp(64, 64, frames);
    writeBytes(root / "moving@2x.png", std::string(moving.begin(), moving.end()));

    const std::string at = bundle + "/";
    const struct {
        const char* name;
        std::int64_t budget;
        int width;            // 0: none
        std::string message;  // the line on the error output; empty: none
    } cases[] = {
        {"icon", platform::kMaxIconPixels, 8, ""},
        {"moving", platform::kMaxScreenPixels, 64, ""},
        {"wide", platform::kMaxScreenPixels, 2048, ""},
        {"wide", platform::kMaxIconPixels, 0,
         "vqapp: " + at + "wide@2x.png: the picture is refused: the picture is larger than 1 megapixel\n"},
        {"big", platform::kMaxScreenPixels, 0,
         "vqapp: " + at + "big@2x.png: the picture is refused: the picture is larger than 16 megapixels\n"},
        {"device", platform::kMaxScreenPixels, 0, "vqapp: " + at + "device@2x.png: the picture is refused: the file "},
        {"folder", platform::kMaxScreenPixels, 0, "vqapp: " + at + "folder@2x.png: the picture is refused: the file "},
        {"missing", platform::kMaxScreenPixels, 0,
         "vqapp: the package has no picture named \"missing\" (missing@2x.png, missing@3x.png, missing.png)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice. Its message may appear only on the first call, and the second call
        // must print nothing.
        for (int time = 0; time < 2; ++time) {
            testing::internal::CaptureStderr();
            auto image = platform::pictureNamed(c.name, c.budget);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(image ? image->pixelWidth() : 0, c.width);
            if (image) {
                EXPECT_TRUE(image->frames().empty());
            }
            // Messages are compared as prefixes of what was printed, so the device and folder
            // cases are checked only up to "the file ".
            if (time == 1 || c.message.empty()) {
                EXPECT_EQ(said, "") << "named once";
            } else {
                EXPECT_EQ(said.substr(0, c.message.size()), c.message) << said;
            }
        }
    }
}
