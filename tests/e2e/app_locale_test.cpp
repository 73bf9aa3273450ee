// The running vqapp under a German user's locale, whose decimal mark is a
// comma: every number it writes or reads as text keeps its decimal point.
// The user agents at the gateway and at a page's server, a numeric text of
// the configuration, a bridge answer's coordinates and the command line's
// seconds.

#include "support/app_pages.h"
#include "support/app_run.h"
#include "support/comma_locale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using testsupport::AppTest;
using testsupport::Json;
using testsupport::Rgba;

const Rgba kTabColour{200, 60, 40};

class AppLocale : public AppTest {
protected:
    void SetUp() override {
        {
            testsupport::CommaDecimalLocale probe;
            if (!probe.active()) GTEST_SKIP() << probe.missing();
        }
        // The inherited settings go, or they would come first in the environment.
        options.unset = {"LANG", "LANGUAGE", "LC_ALL", "LC_NUMERIC", "VQ_LOCATION_FILE"};
        options.environment = {
            {"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}, {"VQ_LOCATION_ACCESS", "authorized"}};
        AppTest::SetUp();
        if (IsSkipped()) return;
        // The location stand-in's own file in the run's configuration folder.
        std::filesystem::create_directories(app->home() + "/config/" + app->bundleId());
        app->writeFile("config/" + app->bundleId() + "/location.json",
                       Json{{"fixes", {{{"latitude", 31.2304}, {"longitude", 121.4737}, {"altitude", 4.5}}}}}.dump());
    }
};

TEST_F(AppLocale, UserAgentsConfigurationAndBridgeAnswersKeepTheDecimalPoint) {
    app->pages().route("GET", "/api", [](const testsupport::Request&) { return testsupport::Reply::text("ok"); });
    app->page("/home.html",
              testsupport::bridgeCallsPage(Json::array({
                  testsupport::bridgeCall("net", {{"url", app->url("/api")}, {"indicator", false}}, "net"),
                  testsupport::bridgeCall("a.getCurrentPosition", {{"coorType", "WGS84"}}, "position"),
              })));
    // The tab bar's page tells its height, which the configuration gives as a numeric text.
    app->page("/",
              "<style>html,body{margin:0;height:100%;background:rgb(200,60,40)}</style><script>"
              "function tell(){vqReport('tabHeight', window.innerHeight)}"
              "addEventListener('load', tell); addEventListener('resize', tell);</script>",
              "tab");
    Json configuration = app->configuration("/home.html");
    configuration["b"] = 1 << 8;  // the script bridge
    const std::string root = app->url("/");
    configuration["tab"] = root.substr(0, root.size() - 1);
    configuration["tabh"] = "1.2e2";
    app->serveConfiguration(configuration);
    ASSERT_TRUE(app->start());

    ASSERT_TRUE(testsupport::eventually([&] { return !app->gatewayRequests().empty(); }, 40)) << app->log();
    const std::string gatewayAgent = app->gatewayRequests().front().header("user-agent");
    EXPECT_NE(gatewayAgent.find(" (iPhone; iOS 11.0; Scale/2.00) VQ-APP/iPhone10,1/375x667"), std::string::npos)
        << gatewayAgent;

    auto net = app->waitForPageReport("net");
    ASSERT_TRUE(net) << app->log();
    EXPECT_EQ((*net)["success"], 1) << net->dump();
    ASSERT_TRUE(app->waitForPageRequest("/api"));
    for (const auto& request : app->pages().requestsFor("/api")) {
        const std::string agent = request.header("user-agent");
        EXPECT_TRUE(agent.ends_with(" (iPhone; iOS 11.0; Scale/2.00)")) << agent;
    }

    auto position = app->waitForPageReport("position");
    ASSERT_TRUE(position) << app->log();
    ASSERT_TRUE((*position)["text"].is_string()) << position->dump();
    const std::string text = (*position)["text"].get<std::string>();
    EXPECT_NE(text.find("31.2304"), std::string::npos) << text;
    EXPECT_NE(text.find("121.4737"), std::string::npos) << text;
    auto fix = platform::parseJson(text);
    ASSERT_TRUE(fix) << text;
    EXPECT_DOUBLE_EQ((*fix)["latitude"].get<double>(), 31.2304);

    // "1.2e2" is 120 points: the tab bar's page is that high, and the
    // bottom of the window shows its colour over that height.
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            auto heights = app->pageReports("tabHeight");
            return !heights.empty() && heights.back() == 120;
        },
        30))
        << ::testing::PrintToString(app->pageReports("tabHeight"));
    ASSERT_TRUE(app->waitForWindow());
    auto size = app->windowSize();
    EXPECT_TRUE(app->waitForScreen("tab-bar", [&](const testsupport::Screenshot& shot) {
        return testsupport::fills(shot, kTabColour, {0, size.height - 115, size.width, 110}) &&
               !testsupport::fills(shot, kTabColour, {0, size.height - 135, size.width, 10});
    }));
}

TEST_F(AppLocale, TheCommandLinesFractionalSecondsAreTaken) {
    app->page("/home.html", "<style>html,body{margin:0;height:100%;background:rgb(40,90,200)}</style>");
    app->serveConfiguration(app->configuration("/home.html"));
    const std::string shot = app->home() + "/later.png";
    ASSERT_TRUE(app->start({"--screenshot", shot, "--screenshot-after", "1.5"}));
    // The program saves the picture once it is whole: the window, 375 points wide.
    std::unique_ptr<testsupport::Screenshot> picture;
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            picture = testsupport::Screenshot::load(shot);
            return picture != nullptr;
        },
        40))
        << app->log();
    if (picture) {
        EXPECT_EQ(picture->width(), 375);
    }
    EXPECT_EQ(app->log().find("--screenshot-after needs"), std::string::npos) << app->log();
}

}  // namespace
