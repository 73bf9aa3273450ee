// The sanitizer run's proof that a leak in code only the running vqapp
// reaches fails a scenario: the probe copy of the program
// (tests/sanitize/app_leak_probe.cpp) leaks when a page's first bridge call
// makes the "n" plugin, and ending it as every scenario does (SIGTERM) has to
// bring LeakSanitizer's report, naming the leaking function, into a failure
// of the harness. Other builds have no probe copy and skip it.

#include "support/app_run.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::AppTest;

class AppLeakProbe : public AppTest {
protected:
    void SetUp() override {
#ifdef VQ_APP_LEAK_PROBE_BINARY
        options.program = VQ_APP_LEAK_PROBE_BINARY;
        AppTest::SetUp();
#else
        GTEST_SKIP() << "only a build with AddressSanitizer makes the probe copy of vqapp (scripts/sanitize.sh)";
#endif
    }

    // The failures the harness reports as the run ends, kept from the test.
    std::string failuresAtEnd() {
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            app.reset();
        }
        std::string text;
        for (int i = 0; i < failures.size(); ++i) text += failures.GetTestPartResult(i).message() + std::string("\n");
        return text;
    }
};

TEST_F(AppLeakProbe, ALeakInTheServicesFailsTheScenarioWhenTheProgramEnds) {
    app->page("/home.html",
              "<script>window.VMRACallbacks=[function(bridge){"
              "  bridge.callHandler('n.getBadge', {}, function(a){ vqReport('badge', a); });"
              "}];"
              "var f=document.createElement('iframe');f.style.display='none';f.src='https://__bridge_loaded__';"
              "document.documentElement.appendChild(f);</script>");
    auto configuration = app->configuration("/home.html");
    configuration["b"] = 1 << 8;  // the page's bridge
    app->serveConfiguration(configuration);
    ASSERT_TRUE(app->start());
    // The plugin was made (and the block leaked) once the page has its answer.
    ASSERT_TRUE(app->waitForPageReport("badge")) << app->log();

    std::string failures = failuresAtEnd();
    EXPECT_NE(failures.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << failures;
    EXPECT_NE(failures.find("pluginMadeLeaking"), std::string::npos) << failures;
}

}  // namespace
