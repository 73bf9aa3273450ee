// JSON nested too deep reaching the running vqapp from a push file: the
// start that brings it is refused with a message, and the application
// goes on taking pushes.

#include "support/app_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::AppTest;
using testsupport::Json;

TEST_F(AppTest, APushFileNestedTooDeepIsRefusedAndTheApplicationGoesOn) {
    app->page("/home.html", "<script>vqReport('loaded', location.pathname)</script>");
    app->page("/pushed.html", "<script>vqReport('pushed', location.pathname)</script>");
    app->serveConfiguration(app->configuration("/home.html"));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageReport("loaded"));

    struct Case {
        const char* name;
        std::string text;
        const char* refusal;
    } cases[] = {
        {"deep.json", std::string(400000, '[') + std::string(400000, ']'), "is nested deeper than 256 levels"},
        {"deeper.json", std::string(1000000, '{') + std::string(1000000, '}'), "is larger than 1024 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = app->writeFile(c.name, c.text);
        EXPECT_EQ(app->run({"--push-background", path}), 1);
        EXPECT_NE(app->log().find("the push file " + path + " " + c.refusal), std::string::npos) << app->log();
        ASSERT_TRUE(app->running());
    }

    Json payload = {{"_j_uid", 42}, {"url", app->url("/pushed.html")}, {"aps", {{"alert", "hi"}}}};
    EXPECT_EQ(app->run({"--push-background", app->writeFile("good.json", payload.dump())}), 0);
    EXPECT_TRUE(app->waitForPageReport("pushed"));
}

}  // namespace
