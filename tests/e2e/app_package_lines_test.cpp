// What the running vqapp says on its error output about a package's
// mistakes at start, each once and in the program's own name, and what a
// sound package's start does not say: no engine document handed to the
// system.

#include "platform/core/plist.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::AppTest;
using testsupport::Json;
using testsupport::occurrences;

class AppPackageLines : public AppTest {
protected:
    bool logHas(const std::string& line, double seconds = 60) {
        return testsupport::eventually([&] { return app->log().find(line) != std::string::npos; }, seconds);
    }
};

TEST_F(AppPackageLines, AHomePageThatIsNoFileOfThePackageIsNamedOnce) {
    Json config = app->configuration();
    config["url"] = "local:www/missing.html";
    app->serveConfiguration(config);
    ASSERT_TRUE(app->start());
    const std::string line =
        "vqapp: the home page \"local:www/missing.html\" names no file of the package " + app->bundlePath() + "\n";
    ASSERT_TRUE(logHas(line)) << app->log();
    ASSERT_TRUE(app->waitForWindow());
    app->screenshot("missing-home");
    app->stop();
    EXPECT_EQ(occurrences(app->log(), line), 1u) << app->log();
}

TEST_F(AppPackageLines, ABundleIdentifierThatIsNoApplicationIdIsNamedOnceAtStart) {
    const std::string info = app->bundlePath() + "/Info.plist";
    auto plist = platform::readPlistFile(info);
    ASSERT_TRUE(plist);
    // The last element begins with a digit: the window takes a corrected id.
    const std::string id = app->bundleId() + ".2nd";
    (*plist)["CFBundleIdentifier"] = id;
    ASSERT_TRUE(platform::writePlistFile(info, *plist, platform::PlistFormat::Xml));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    const std::string line = "vqapp: the bundle identifier \"" + id +
                             "\" is not a valid application id (two or more elements separated by dots, of letters, "
                             "digits, \"_\" and \"-\", none beginning with a digit): the window's id is \"" +
                             app->bundleId() + "._2nd\", which a launcher made for the package does not match\n";
    ASSERT_TRUE(logHas(line)) << app->log();
    app->stop();
    EXPECT_EQ(occurrences(app->log(), line), 1u) << app->log();
}

class AppBridgeFrame : public AppTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AppBridgeFrame, APageStartingTheBridgeHandsNoEngineDocumentToTheSystem) {
    // The demo's way of starting the bridge: a hidden frame for the
    // bridge-loaded address, removed at once (after the page's script, or
    // in the same breath: then the frame is gone before anyone asks about
    // its first empty document). A second frame that loads from the page
    // server tells the test that the first one's navigations are behind.
    app->page("/frame.html", "<script>vqReport('frame', location.pathname)</script>");
    app->page("/home.html", std::string(R"(<script>
      window.VMRACallbacks = [function () {
        vqReport('bridge', true);
        var second = document.createElement('iframe');
        second.src = '/frame.html';
        document.body.appendChild(second);
      }];
      var frame = document.createElement('iframe');
      frame.style.display = 'none';
      frame.src = 'https://__bridge_loaded__';
      document.documentElement.appendChild(frame);
      function remove() { if (frame.parentNode) frame.parentNode.removeChild(frame); }
      )") + GetParam() + "</script>");
    Json config = app->configuration("/home.html");
    config["b"] = 256;  // bit 8: every page installs the bridge
    app->serveConfiguration(config);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageReport("bridge"));
    ASSERT_TRUE(app->waitForPageReport("frame"));
    app->screenshot("bridge-started");
    app->stop();
    EXPECT_EQ(app->log().find("about:blank"), std::string::npos) << app->log();
    EXPECT_EQ(app->log().find("cannot open"), std::string::npos) << app->log();
}

INSTANTIATE_TEST_SUITE_P(Removed, AppBridgeFrame, ::testing::Values("setTimeout(remove, 0);", "remove();"),
                         [](const auto& info) { return info.index == 0 ? "AfterTheScript" : "AtOnce"; });

}  // namespace
