// The package's own pictures in the running vqapp: a launch picture that
// moves shows its first frame without holding the window up, and every
// picture the package names that is missing or refused is named once on
// the error output.

#include "support/app_run.h"
#include "support/image_headers.h"
#include "support/png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::AppTest;
using testsupport::eventually;
using testsupport::Json;
using testsupport::occurrences;
using testsupport::Rgba;
using testsupport::Screenshot;

const Rgba kFirstFrame{40, 180, 60};
const Rgba kPageColour{192, 48, 160};

class AppPictures : public AppTest {};

TEST_F(AppPictures, AMovingLaunchPictureShowsItsFirstFrameAndRefusedPicturesAreNamedOnce) {
    const fs::path package = app->bundlePath();
    // The launch picture of this screen: 50 frames of 2,048 x 2,048, a few
    // KB, green first and red after.
    const std::string first = testsupport::solidWebp(2048, 2048, kFirstFrame.r, kFirstFrame.g, kFirstFrame.b);
    const std::string later = testsupport::solidWebp(2048, 2048, 220, 30, 30);
    ASSERT_FALSE(first.empty()) << "this desktop writes no WebP";
    std::vector<testsupport::headers::AnimationFrame> frames{{{first.begin(), first.end()}, 0, 0, 2048, 2048}};
    for (int i = 1; i < 50; ++i) frames.push_back({{later.begin(), later.end()}, 0, 0, 2048, 2048});
    const auto moving = testsupport::headers::animatedWebp(2048, 2048, frames);
    std::ofstream(package / "LaunchImage-667h@2x.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(moving.data()), static_cast<std::streamsize>(moving.size()));
    // The guide's button a link to a device, a bar button's picture a
    // folder, the splash's own picture for this screen gone.
    fs::remove(package / "start@2x.png");
    fs::create_symlink("/dev/zero", package / "start@2x.png");
    fs::remove(package / "share@2x.png");
    fs::create_directory(package / "share@2x.png");
    fs::remove(package / "47@2x.png");

    app->colourPage("/home.html", kPageColour);
    app->pages().route("GET", "/guide.png", [](const testsupport::Request&) {
        return testsupport::Reply::bytes(testsupport::blackPng(375, 667), "image/png");
    });
    Json c = app->configuration("/home.html");
    c["splash"] = Json{{"delay", 15}};
    c["guide"] = Json{{"imgs", {app->url("/guide.png")}}, {"verCode", 1}};
    app->serveConfiguration(c);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    EXPECT_TRUE(app->waitForScreen("launch-picture", [](const Screenshot& shot) {
        return shot.count({0, 100, 375, 400}, [](const Rgba& p) { return near(p, kFirstFrame, 20); }) >
               375 * 400 * 8 / 10;
    })) << "the launch picture's first frame fills the splash";

    const std::string bundle = app->bundlePath();
    const std::vector<std::string> named{
        "vqapp: the package has no picture named \"47\" (47@2x.png, 47@3x.png, 47.png)\n",
        "vqapp: " + bundle + "/share@2x.png: the picture is refused: the file ",
        "vqapp: " + bundle + "/start@2x.png: the picture is refused: the file ",
    };
    for (const auto& line : named) {
        EXPECT_TRUE(eventually([&] { return app->log().find(line) != std::string::npos; }, 60))
            << "not named: " << line << "\n"
            << app->log();
    }
    ASSERT_TRUE(app->waitForPageReport("loaded"));
    for (const auto& line : named) EXPECT_EQ(occurrences(app->log(), line), 1u) << line;
    EXPECT_EQ(app->log().find("LaunchImage-667h"), std::string::npos) << "the moving picture is read, not refused";
}

}  // namespace
