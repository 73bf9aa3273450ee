// What a page from the network can make the running application do, and
// what it cannot: an answer far larger than a page can take is refused
// promptly while the page stays responsive, and a page of the network
// opens no local file, while the package's own pages still open theirs.

#include "support/app_pages.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using platform::Json;
using testsupport::AppTest;
using testsupport::Reply;
using testsupport::Request;
using testsupport::Rgba;

namespace {

const Rgba kHomeBlue{40, 90, 200, 255};
const Rgba kLocalGreen{30, 160, 70, 255};
const Rgba kLocalNavy{20, 30, 110, 255};

class AppHostilePage : public AppTest {
protected:
    // The home page makes the calls in turn over the script bridge.
    void startCalling(const Json& calls, int patienceMs = 0) {
        app->page("/home.html", testsupport::bridgeCallsPage(calls, "rgb(40,90,200)", patienceMs));
        Json configuration = app->configuration("/home.html");
        configuration["b"] = 1 << 8;  // pages get the script bridge
        app->serveConfiguration(configuration);
        ASSERT_TRUE(app->start());
        ASSERT_TRUE(app->waitForWindow());
        ASSERT_TRUE(app->waitForPageReport("ready", 60)) << app->log();
    }
    // A page of the package: filled with `colour`, running `script`.
    void packagePage(const std::string& name, const Rgba& colour, const std::string& script) {
        std::ofstream(app->bundlePath() + "/" + name)
            << "<html><head><meta charset='utf-8'><style>html,body{margin:0;height:100%;background:rgb("
            << int(colour.r) << "," << int(colour.g) << "," << int(colour.b) << ")}</style></head><body><script>"
            << script << "</script></body></html>";
    }
};

TEST_F(AppHostilePage, AnAnswerTooLargeForThePageFailsPromptlyAndThePageGoesOn) {
    // Under the requests' own limit of 32 MiB, but every byte a control
    // character: as script text it would be some 200 million characters.
    app->pages().route("GET", "/huge", [](const Request&) {
        return Reply::bytes(std::string(33554000, '\x01'), "text/plain; charset=utf-8");
    });
    app->pages().route("GET", "/small", [](const Request&) { return Reply::text("small answer"); });
    startCalling(Json::array({
        testsupport::bridgeCall("net", {{"url", app->url("/huge")}, {"indicator", false}}, "huge"),
        testsupport::bridgeCall("net", {{"url", app->url("/small")}, {"indicator", false}}, "small"),
    }));
    auto huge = app->waitForPageReport("huge", 60);
    ASSERT_TRUE(huge) << app->log();
    EXPECT_EQ(huge->value("success", -1), 0);
    auto error = platform::parseJson(huge->value("text", std::string()));
    ASSERT_TRUE(error && error->is_object()) << huge->dump();
    EXPECT_EQ(error->value("errorCode", -1), 100);
    EXPECT_NE(error->value("errorMessage", std::string()).find("too large"), std::string::npos) << huge->dump();
    // The page goes on: its next call is answered, and it still draws.
    auto small = app->waitForPageReport("small", 30);
    ASSERT_TRUE(small) << app->log();
    EXPECT_EQ(small->value("success", -1), 1);
    EXPECT_EQ(small->value("text", std::string()), "small answer");
    EXPECT_TRUE(app->waitForScreen("after-huge-answer",
                                   [](const testsupport::Screenshot& s) { return testsupport::fills(s, kHomeBlue); }));
}

TEST_F(AppHostilePage, APageOfTheNetworkOpensNoLocalFile) {
    // A local page that would run its script, and a file of the system.
    app->writeFile("local.html", "<html><body style='background:rgb(30,160,70)'>local</body></html>");
    const std::string local = "file://" + app->home() + "/local.html";
    startCalling(Json::array({
                     testsupport::bridgeCall("open", {{"url", "file:///etc/passwd"}}, "passwd"),
                     testsupport::bridgeCall("open", {{"url", local}}, "local"),
                     testsupport::bridgeCall("canGoBack", Json::object(), "done"),
                 }),
                 1500);
    ASSERT_TRUE(app->waitForPageReport("done", 60)) << app->log();
    // What the person sees: the page that asked, nothing over it.
    testsupport::pause(1);
    auto shot = app->screenshot("after-open-local");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(testsupport::fills(*shot, kHomeBlue)) << "the calling page stays";
    EXPECT_FALSE(testsupport::fills(*shot, kLocalGreen));
    EXPECT_NE(app->log().find("not opening a local file"), std::string::npos) << app->log();
    EXPECT_EQ(app->log().find("root:x:0:0"), std::string::npos);
}

TEST_F(AppHostilePage, ThePackagesOwnPagesStillOpenTheirPages) {
    // The start page is the package's own; it opens another page of the package.
    packagePage("e2e-next.html", kLocalGreen, "");
    packagePage("e2e-home.html", kLocalNavy,
                "window.VMRACallbacks = [function (bridge) {"
                "  setTimeout(function () {"
                "    bridge.callHandler('open', {url: new URL('e2e-next.html', location.href).href});"
                "  }, 500);"
                "}];"
                "var f = document.createElement('iframe'); f.style.display = 'none';"
                "f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);");
    Json configuration = app->configuration("/unused.html");
    configuration["url"] = "local:e2e-home.html";
    configuration["b"] = 1 << 8;
    app->serveConfiguration(configuration);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    EXPECT_TRUE(app->waitForScreen(
        "package-page-opened", [](const testsupport::Screenshot& s) { return testsupport::fills(s, kLocalGreen); }, 60))
        << app->log();
}

}  // namespace
