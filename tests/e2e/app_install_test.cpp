// vqapp installed as a Linux application: `cmake --install` into a
// temporary prefix puts the program, its web-process extension, vq-seal, the
// demo package, the launcher and its icon in the usual folders, and the
// installed program runs from there. It holds no path of the build folder,
// so everything it loads comes from the prefix.

#include "platform/core/plist.h"
#include "platform/gtk/app_runner.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::AppTest;
using testsupport::fills;
using testsupport::Json;
using testsupport::Rgba;

const Rgba kPageColour{40, 170, 90};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder holding the installed extension module, found wherever the
// library folder is (lib/, lib/<triplet>/, lib64/ ...).
fs::path extensionFolder(const fs::path& prefix) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(prefix, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == "libvqwebext.so") return it->path().parent_path();
    return {};
}

class AppInstalled : public AppTest {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vqapp-prefix-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        prefix = tmpl;
        std::string command = std::string("\"") + VQ_CMAKE_COMMAND + "\" --install \"" + VQ_BUILD_DIR +
                              "\" --strip --prefix \"" + prefix.string() + "\" > \"" + prefix.string() +
                              "/install.log\" 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << readFile(prefix / "install.log");
        demo = prefix / "share/vqapp/demo.app";
    }
    void TearDown() override {
        AppTest::TearDown();
        std::error_code ec;
        if (!prefix.empty()) fs::remove_all(prefix, ec);
    }

    fs::path prefix, demo;
};

TEST_F(AppInstalled, PutsEachPartInItsFolderAndNoBuildPathInTheProgram) {
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin/vqapp"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin/vq-seal"));
    EXPECT_EQ(extensionFolder(prefix).filename(), "vqapp");
    EXPECT_TRUE(fs::is_regular_file(demo / "corvo.config"));
    EXPECT_TRUE(fs::is_regular_file(demo / "www/index.html"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/vqapp/package.desktop.in"));

    std::string program = readFile(prefix / "bin/vqapp");
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.find(VQ_BUILD_DIR), std::string::npos) << "the installed program names " << VQ_BUILD_DIR;

    // The launcher is named after the application id of the demo's window
    // (Wayland matches the two), and names its icon and that same class.
    auto info = platform::readPlistFile((demo / "Info.plist").string());
    ASSERT_TRUE(info && (*info)["CFBundleIdentifier"].is_string());
    std::string id = platform::gtk::applicationIdFor((*info)["CFBundleIdentifier"].get<std::string>());
    std::string launcher = readFile(prefix / "share/applications" / (id + ".desktop"));
    ASSERT_FALSE(launcher.empty()) << "no share/applications/" << id << ".desktop";
    EXPECT_NE(launcher.find("\nExec=vqapp %U\n"), std::string::npos) << launcher;
    EXPECT_NE(launcher.find("\nStartupWMClass=" + id + "\n"), std::string::npos) << launcher;
    EXPECT_NE(launcher.find("\nMimeType=x-scheme-handler/vqapp;\n"), std::string::npos) << launcher;
    EXPECT_NE(launcher.find("\nIcon=vqapp\n"), std::string::npos) << launcher;
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor/scalable/apps/vqapp.svg"));
}

// Started without --bundle, the installed program finds the package in the
// prefix's data folder and the extension in its library folder: the
// configured agent is no product list, so only the extension puts it on the
// requests the page server receives.
TEST_F(AppInstalled, RunsThePackageOfItsPrefixWithItsExtension) {
    // The run's package (the installed demo under the run's own identifier)
    // goes where the installed demo was.
    fs::rename(demo, prefix / "demo-source");
    options.program = (prefix / "bin/vqapp").string();
    options.package = (prefix / "demo-source").string();
    options.packageAt = demo.string();
    AppTest::SetUp();
    if (IsSkipped()) return;

    app->page("/home.html",
              "<style>html,body{margin:0;height:100%;background:rgb(40,170,90)}</style>"
              "<script>vqReport('ua', navigator.userAgent)</script>");
    Json configuration = app->configuration("/home.html");
    configuration["ua"] = "Installed [e2e]";
    app->serveConfiguration(configuration);
    ASSERT_TRUE(app->start());
    auto reported = app->waitForPageReport("ua");
    ASSERT_TRUE(reported);
    EXPECT_EQ(*reported, Json("Installed [e2e] VQ-APP/28/1"));
    int seen = 0;
    for (const auto& request : app->pages().requests())
        if (request.path == "/home.html") {
            ++seen;
            EXPECT_EQ(request.header("user-agent"), "Installed [e2e] VQ-APP/28/1");
        }
    EXPECT_GE(seen, 1);
    EXPECT_EQ(app->log().find("no web-process extension folder"), std::string::npos) << app->log();

    ASSERT_TRUE(app->waitForWindow());
    EXPECT_TRUE(app->waitForScreen("installed", [](const auto& shot) { return fills(shot, kPageColour); }));
}

}  // namespace
