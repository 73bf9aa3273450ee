// The root page's tab bar and tool bar in the running vqapp: a bar whose
// content is the page server's address without a path shows its page, and a
// click on a bar's link loads it in the page above.

#include "support/app_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::AppTest;
using testsupport::Json;

class AppPageBars : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        app->page("/home.html", "<script>vqReport('home', location.pathname)</script>");
        app->page("/second.html", "<script>vqReport('second', location.pathname)</script>");
        app->page("/third.html", "<script>vqReport('third', location.pathname)</script>");
        // Each bar is one link that fills it.
        const std::string fill = "style='display:block;position:fixed;left:0;top:0;right:0;bottom:0;margin:0'";
        app->page("/", "<a href='/second.html' " + fill + ">second</a><script>vqReport('tab', location.href)</script>",
                  "tab");
        toolBar = "<html><body style='margin:0'><a href='" + app->url("/third.html") + "' " + fill +
                  ">third</a></body></html>";
    }
    std::string toolBar;
};

TEST_F(AppPageBars, TheTabBarAndTheToolBarLoadTheirLinksInThePage) {
    Json c = app->configuration("/home.html");
    std::string server = app->url("/");
    c["tab"] = server.substr(0, server.size() - 1);  // "http://127.0.0.1:PORT": no path
    c["tb"] = toolBar;
    c["c"] = 1;  // bit 0: the tool bar
    app->serveConfiguration(c);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageReport("home"));
    ASSERT_TRUE(app->waitForPageReport("tab")) << "the tab bar stayed blank";
    ASSERT_TRUE(app->waitForWindow());
    auto size = app->windowSize();

    // The tool bar (36 high) at the very bottom, the tab bar (49) above it.
    ASSERT_TRUE(app->tap({size.width / 2, size.height - 36 - 24}));
    auto second = app->waitForPageReport("second");
    ASSERT_TRUE(second) << "the tab bar's link did not load in the page";
    EXPECT_EQ(*second, "/second.html");

    ASSERT_TRUE(app->tap({size.width / 2, size.height - 18}));
    auto third = app->waitForPageReport("third");
    ASSERT_TRUE(third) << "the tool bar's link did not load in the page";
    EXPECT_EQ(*third, "/third.html");
    app->screenshot("bars");
}

}  // namespace
