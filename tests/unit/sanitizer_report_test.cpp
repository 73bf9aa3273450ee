// The end-to-end harness's reading of sanitizer reports: the allowance for
// the desktop file chooser's own leaks takes out only leaks whose stacks
// end at GLib's allocator.

#include "support/sanitizer_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::sanitizerReport;
using testsupport::withoutToolkitLeaks;

// The stack stops at frame #1, so no caller above g_malloc shows. This is the shape the allowance
// takes out.
const std::string kToolkitLeak =
    "Direct leak of 784 byte(s) in 30 object(s) allocated from:\n"
    "    #0 0x557e4049f4be in malloc (/build/src/vqapp+0xa84be) (BuildId: 9458e4)\n"
    "    #1 0x7f90a489c658 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658) (BuildId: edd264)\n"
    "\n";
// This is an Indirect leak through g_realloc from a library under /usr/lib, and the first case
// expects it taken out along with the Direct one.
const std::string kToolkitRealloc =
    "Indirect leak of 256 byte(s) in 2 object(s) allocated from:\n"
    "    #0 0x557e4049f8e6 in __interceptor_realloc (/build/src/vqapp+0xa88e6) (BuildId: 9458e4)\n"
    "    #1 0x7f90a489c6f7 in g_realloc (/usr/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a6f7) (BuildId: edd264)\n"
    "\n";
// Our code calling g_malloc from a GLib callback: its caller's frame shows.
const std::string kOurGLibLeak =
    "Direct leak of 1024 byte(s) in 2 object(s) allocated from:\n"
    "    #0 0x557aa605850e in malloc (/build/src/vqapp+0xa950e) (BuildId: 7feaeb)\n"
    "    #1 0x7f41a7319658 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658) (BuildId: edd264)\n"
    "    #2 0x7f41a80a6491 in g_cclosure_marshal_VOID__BOOLEANv (/lib/x86_64-linux-gnu/libgobject-2.0.so.0+0x18491)\n"
    "\n";
// Another library's own allocator.
const std::string kOtherAllocator =
    "Direct leak of 48 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x557aa605850e in malloc (/build/src/vqapp+0xa950e) (BuildId: 7feaeb)\n"
    "    #1 0x7f41a7319658 in xmlMalloc (/lib/x86_64-linux-gnu/libxml2.so.2+0x5a658) (BuildId: edd264)\n"
    "\n";
// A frame from our own source file lies between the allocator and GLib's closure marshaller, so
// this leak must stay.
const std::string kOurLeak =
    "Direct leak of 1536 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x557e4049f4be in malloc (/build/src/vqapp+0xa84be) (BuildId: 9458e4)\n"
    "    #1 0x557e404df089 in (anonymous namespace)::onResponse(_GtkNativeDialog*, int, void*) "
    "/src/platform/gtk/file_chooser.cpp:25:5\n"
    "    #2 0x7f90a4993491 in g_cclosure_marshal_VOID__BOOLEANv (/lib/x86_64-linux-gnu/libgobject-2.0.so.0+0x18491)\n"
    "\n";
// The allocation came through operator new rather than malloc. It is kept even though the next
// frame is GLib's.
const std::string kOurNew =
    "Direct leak of 64 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x557e4049f4be in operator new(unsigned long) (/build/src/vqapp+0xa9000) (BuildId: 9458e4)\n"
    "    #1 0x7f90a4993491 in g_cclosure_marshal_VOID__BOOLEANv (/lib/x86_64-linux-gnu/libgobject-2.0.so.0+0x18491)\n"
    "\n";
// There is no g_malloc frame to tie this leak to GLib, so it stays.
const std::string kAllocatorOnly =
    "Direct leak of 32 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x557e4049f4be in malloc (/build/src/vqapp+0xa84be) (BuildId: 9458e4)\n"
    "\n";

// Wraps leak blocks in a LeakSanitizer report. A line of program output comes first and must
// survive, and the report ends with a summary line. Passing "(cut)" as the summary yields "(cut):
// 9999 byte(s)…", so the report has no SUMMARY line.
std::string report(const std::vector<std::string>& leaks, const std::string& summary = "SUMMARY: AddressSanitizer") {
    std::string text =
        "vqapp: the page is shown\n"
        "=================================================================\n"
        "==4242==ERROR: LeakSanitizer: detected memory leaks\n"
        "\n";
    for (const auto& leak : leaks) text += leak;
    return text + summary + ": 9999 byte(s) leaked in 99 allocation(s).\n";
}

TEST(SanitizerReport, TheChooserAllowanceTakesOutOnlyLeaksWithoutAFrameOfOurs) {
    struct Case {
        const char* what;
        std::string output;
        // Whether sanitizerReport still finds a report in what is kept.
        bool reported;                  // a report is left
        std::vector<std::string> left;  // leaks still in it
    };
    // The GLib-allocated leak with a marshaller frame above it, and the one from another library's
    // allocator, both stay. In the "(cut)" case no summary line is found, so sanitizerReport finds
    // no report at all, yet the leak text itself is left in place.
    const std::vector<Case> cases = {
        {"the toolkit's leaks alone go, with their report", report({kToolkitLeak, kToolkitRealloc}), false, {}},
        {"a leak with a frame of ours stays, the toolkit's beside it go",
         report({kToolkitLeak, kOurLeak}),
         true,
         {kOurLeak}},
        {"C++ allocation is never the toolkit's", report({kOurNew}), true, {kOurNew}},
        {"a GLib allocation whose stack goes on may be ours", report({kOurGLibLeak}), true, {kOurGLibLeak}},
        {"only GLib's allocator", report({kOtherAllocator}), true, {kOtherAllocator}},
        {"a stack that ends at the allocator proves nothing", report({kAllocatorOnly}), true, {kAllocatorOnly}},
        {"more than the allowance keeps everything",
         report(std::vector<std::string>(12, kToolkitLeak)),
         true,
         {kToolkitLeak}},
        {"a report cut short is kept whole", report({kToolkitLeak}, "(cut)"), false, {}},
    };
    for (const auto& c : cases) {
        // 8192 is the allowance passed in. Twelve copies of the 784-byte toolkit block come to
        // 9408 bytes, which is over it, so that case keeps everything. The first case's 784 + 256
        // = 1040 bytes fit under it.
        std::string kept = withoutToolkitLeaks(c.output, 8192);
        // An empty result from sanitizerReport means no report is left for the harness to flag.
        EXPECT_EQ(!sanitizerReport(kept).empty(), c.reported) << c.what << ":\n" << kept;
        for (const auto& leak : c.left) EXPECT_NE(kept.find(leak), std::string::npos) << c.what << ":\n" << kept;
        // The program's own output before the report is kept in every case.
        EXPECT_NE(kept.find("vqapp: the page is shown"), std::string::npos) << c.what;
    }
    // Without a summary no report is found at all; with one, the leak stays.
    EXPECT_NE(withoutToolkitLeaks(report({kToolkitLeak}, "(cut)"), 8192).find(kToolkitLeak), std::string::npos);
}

TEST(SanitizerReport, OtherReportsStayWhole) {
    // A heap-use-after-free report whose stack mentions g_malloc. It is not a leak report, so the
    // allowance must leave it exactly as it was.
    const std::string error =
        "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020\n"
        "    #0 0x7f90a489c658 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658)\n"
        "SUMMARY: AddressSanitizer: heap-use-after-free\n";
    EXPECT_EQ(withoutToolkitLeaks(error, 8192), error);
    EXPECT_FALSE(sanitizerReport(withoutToolkitLeaks(error, 8192)).empty());
    // Two programs' reports are judged each on its own.
    std::string two = report({kToolkitLeak}) + report({kOurLeak});
    // Two reports back to back. The first holds only toolkit leaks and is taken out, while the
    // second keeps our leak, so neither report decides for the other.
    std::string kept = withoutToolkitLeaks(two, 8192);
    EXPECT_EQ(kept.find(kToolkitLeak), std::string::npos) << kept;
    EXPECT_NE(kept.find(kOurLeak), std::string::npos) << kept;
}

}  // namespace
