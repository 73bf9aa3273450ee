// What pages cost the running vqapp when a page asks for many: a page that
// opens sixty pages leaves at most the bound of live web processes (children
// of vqapp named WebKitWebProcess), and no more than twice the bound while it
// opens them; going back to an old page shows it again, loaded anew; a page that shows five thousand toasts leaves the
// application answering its next call.

#include "platform/web/content_processes.h"
#include "support/app_pages.h"
#include "support/app_run.h"
#include "support/process_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace {

using platform::ui::Point;
using testsupport::AppTest;
using testsupport::bridgePage;
using testsupport::countProcessesBelow;
using testsupport::eventually;
using testsupport::fills;
using testsupport::Json;
using testsupport::kWebProcessName;
using testsupport::Rgba;
using testsupport::Screenshot;

constexpr std::size_t kBound = platform::web::ContentProcesses::kMaxLive;
constexpr int kPages = 60;
// The back button of the navigation bar, under the 20-point status bar.
const Point kBackButton{30, 20 + 44 / 2.0};
const Rgba kEven{40, 90, 200};
const Rgba kOdd{200, 120, 40};

std::uint64_t bit(int n) { return std::uint64_t{1} << n; }

// Page n of the opened ones: coloured by its number's parity, it reports the number as it loads.
const char* kNumberedPage =
    "<style>html,body{margin:0;height:100%}</style><script>"
    "var n = Number(new URLSearchParams(location.search).get('n'));"
    "document.documentElement.style.background = n % 2 ? 'rgb(200,120,40)' : 'rgb(40,90,200)';"
    "vqReport('page', n);"
    "</script>";

// The most a count reached, sampled on a thread of its own until stopped.
class MostSeen {
public:
    explicit MostSeen(std::function<std::size_t()> count)
        : thread_([this, count = std::move(count)] {
              while (sampling_) {
                  most_ = std::max<std::size_t>(most_, count());
                  testsupport::pause(0.02);
              }
          }) {}
    ~MostSeen() { stop(); }
    std::size_t stop() {
        sampling_ = false;
        if (thread_.joinable()) thread_.join();
        return most_;
    }

private:
    std::atomic<bool> sampling_{true};
    std::atomic<std::size_t> most_{0};
    std::thread thread_;
};

class AppManyPages : public AppTest {
protected:
    int reportsOf(int n) const {
        int count = 0;
        for (const auto& r : app->pageReports("page"))
            if (r == n) ++count;
        return count;
    }
    std::size_t webProcesses() const { return countProcessesBelow(app->pid(), kWebProcessName); }
};

TEST_F(AppManyPages, SixtyOpenedPagesKeepTheBoundOfWebProcessesAndAnOldPageComesBackLoadedAgain) {
    app->page("/home.html",
              bridgePage("for (var i = 0; i < " + std::to_string(kPages) +
                         "; i++) bridge.callHandler('open', {url: location.origin + '/p.html?n=' + i});"));
    app->page("/p.html", kNumberedPage);
    Json c = app->configuration();
    c["b"] = bit(2) | bit(8);  // the bar (with its back button) and the bridge
    app->serveConfiguration(c);
    ASSERT_TRUE(app->start());
    // The most web processes at any moment while the pages open: those of
    // pages made in the same turn as the page shown, and ended at once, are
    // never started.
    MostSeen most([&] { return webProcesses(); });
    bool lastLoaded = eventually([&] { return reportsOf(kPages - 1) > 0; }, 120);
    ASSERT_TRUE(lastLoaded) << app->log();
    ASSERT_TRUE(app->waitForScreen("top", [](const Screenshot& s) { return fills(s, kOdd); }));

    std::size_t live = 0;
    EXPECT_TRUE(eventually(
        [&] {
            live = webProcesses();
            return live <= kBound;
        },
        60))
        << live << " web processes live after " << kPages << " pages";
    EXPECT_LE(most.stop(), 2 * kBound) << "web processes at once while the pages opened";

    // Back page by page: those that kept their process show as they were;
    // the first beyond the bound had its process ended and loads again.
    int old = kPages - 1 - static_cast<int>(kBound);
    int oldReports = reportsOf(old);
    for (int n = kPages - 2; n >= old; --n) {
        ASSERT_TRUE(app->tap(kBackButton));
        const Rgba& colour = n % 2 ? kOdd : kEven;
        ASSERT_TRUE(
            app->waitForScreen("back-to-" + std::to_string(n), [&](const Screenshot& s) { return fills(s, colour); }))
            << "page " << n << " did not show again";
        if (n != old) {
            EXPECT_EQ(reportsOf(n), 1) << "page " << n << " kept its process and was not loaded again";
        }
    }
    EXPECT_TRUE(eventually([&] { return reportsOf(old) == oldReports + 1; }, 40))
        << "page " << old << " reported " << reportsOf(old) << " times";
    EXPECT_TRUE(eventually([&] { return webProcesses() <= kBound; }, 60)) << webProcesses() << " web processes";
    EXPECT_TRUE(app->running());
}

TEST_F(AppManyPages, FiveThousandToastsLeaveTheAppAnsweringThePage) {
    app->page("/home.html", bridgePage("for (var i = 0; i < 5000; i++) bridge.callHandler('toast', {s: 'toast ' + i});"
                                       "bridge.callHandler('appInfo', {}, function (a) {"
                                       "  vqReport('answer', JSON.parse(a)); });"));
    Json c = app->configuration();
    c["b"] = bit(8);
    app->serveConfiguration(c);
    ASSERT_TRUE(app->start());
    auto answer = app->waitForPageReport("answer", 120);
    ASSERT_TRUE(answer) << "the call after the toasts was not answered\n" << app->log();
    EXPECT_EQ((*answer)["success"], 1) << answer->dump();
    // The page still shows beneath the last toast (kept for a look at it).
    auto shot = app->screenshot("toasts");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(fills(*shot, Rgba{230, 230, 230})) << "the page is covered";
}

}  // namespace
