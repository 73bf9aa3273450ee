// The sanitizer run's check on the allowance that scenarios opening the
// desktop's file chooser have for the toolkit's own leaks: a program that
// opens and closes the chooser as the application does
// (tests/sanitize/chooser_probe.cpp) and leaks in the chooser's answer
// through malloc, g_malloc and g_realloc must have exactly those leaks left
// once the allowance has taken out the toolkit's. Other builds have no
// probe and skip it.

#include "support/app_run.h"
#include "support/sanitizer_report.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ChooserProbe, TheToolkitsLeaksAloneAreTakenOut) {
#ifndef VQ_CHOOSER_PROBE_BINARY
    GTEST_SKIP() << "only a build with AddressSanitizer makes the chooser probe (scripts/sanitize.sh)";
#else
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    char* argv[] = {const_cast<char*>(VQ_CHOOSER_PROBE_BINARY), nullptr};
    char* out = nullptr;
    char* err = nullptr;
    int status = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error))
        << error->message;
    std::string output = std::string(out) + err;
    g_free(out);
    g_free(err);
    ASSERT_NE(output.find("chosen: "), std::string::npos) << "the probe never had a picture chosen:\n" << output;

    // The allowance the scenarios have (AppRun::Options::opensFileChooser).
    std::string left =
        testsupport::sanitizerReport(testsupport::withoutToolkitLeaks(output, testsupport::kChooserLeakBytes));
    const std::string kMalloc = "Direct leak of 3072 byte(s) in 2 object(s)";
    const std::string kGMalloc = "Direct leak of 1024 byte(s) in 2 object(s)";
    const std::string kGRealloc = "Direct leak of 2048 byte(s) in 2 object(s)";
    for (const auto& leak : {kMalloc, kGMalloc, kGRealloc}) {
        EXPECT_NE(left.find(leak), std::string::npos) << leak << " is not reported:\n" << left;
    }
    EXPECT_EQ(testsupport::occurrences(left, " leak of "), 3u) << "more than the probe's own leaks are left:\n" << left;
#endif
}

}  // namespace
