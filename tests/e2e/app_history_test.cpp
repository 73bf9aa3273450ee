// Back and forward in a page's own history at the desktop, in the running
// vqapp: Alt+Left and Alt+Right, and the mouse's back and forward buttons
// (8 and 9), sent through the X server. The pages say which of them shows,
// and the screen shows its colour.

#include "support/app_alert.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::AppTest;
using testsupport::Json;
using testsupport::Rgba;
using testsupport::Screenshot;

const Rgba kA{200, 40, 40};
const Rgba kB{40, 160, 60};
const Rgba kC{40, 90, 200};

std::string css(const Rgba& c) {
    return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

class AppHistory : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        // A link on A goes to B and one on B to C, in the same web view: the
        // history is A, B, C. C opens an alert when clicked.
        historyPage("/a.html", kA, "/b.html");
        historyPage("/b.html", kB, "/c.html");
        historyPage("/c.html", kC, "");
        app->serveConfiguration(app->configuration("/a.html"));
    }

    // A page of one colour that reports its path under "shown" each time it
    // shows (from the back-forward cache too); a link to `next` fills it, or
    // without one a click opens an alert.
    void historyPage(const std::string& path, const Rgba& colour, const std::string& next) {
        std::string body =
            "<style>html,body{margin:0;height:100%;background:" + css(colour) +
            "}a{position:fixed;left:0;top:0;right:0;bottom:0}</style>"
            "<script>addEventListener('pageshow', function () { vqReport('shown', location.pathname); });";
        if (next.empty())
            body += "document.addEventListener('click', function () { alert('a panel'); });</script>";
        else
            body += "</script><a href='" + next + "'></a>";
        app->page(path, body);
    }

    platform::ui::Point middle() {
        auto size = app->windowSize();
        return {size.width / 2, size.height / 2};
    }

    // The next page to show is `path`, with its colour on the screen.
    void expectShown(const std::string& path, const Rgba& colour) {
        ASSERT_TRUE(testsupport::eventually([&] { return app->pageReports("shown").size() > seen_; }, 30))
            << "no page showed; still " << path << " expected";
        auto reports = app->pageReports("shown");
        EXPECT_EQ(reports[seen_], path) << "the page shown next";
        seen_ = reports.size();
        EXPECT_TRUE(
            app->waitForScreen(path.substr(1), [&](const Screenshot& s) { return testsupport::fills(s, colour); }))
            << path << "'s colour is not on the screen";
    }

    std::size_t seen_ = 0;
};

TEST_F(AppHistory, AltArrowsAndTheMouseSideButtonsGoBackAndForwardInThePagesHistory) {
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForWindow());
    expectShown("/a.html", kA);
    ASSERT_TRUE(app->tap(middle()));
    expectShown("/b.html", kB);
    ASSERT_TRUE(app->tap(middle()));
    expectShown("/c.html", kC);

    // One step each: a key that went twice would show A first.
    ASSERT_TRUE(app->keys({"Alt_L", "Left"}));
    expectShown("/b.html", kB);
    ASSERT_TRUE(app->keys({"Alt_L", "Left"}));
    expectShown("/a.html", kA);
    ASSERT_TRUE(app->keys({"Alt_L", "Right"}));
    expectShown("/b.html", kB);
    ASSERT_TRUE(app->click(middle(), 9));
    expectShown("/c.html", kC);
    ASSERT_TRUE(app->click(middle(), 8));
    expectShown("/b.html", kB);
    ASSERT_TRUE(app->click(middle(), 9));
    expectShown("/c.html", kC);

    // While the page's alert owns the keyboard, Alt+Left goes nowhere: after
    // it, the back button shows B, not A.
    ASSERT_TRUE(app->tap(middle()));
    ASSERT_TRUE(
        app->waitForScreen("alert", [](const Screenshot& s) { return testsupport::alertBottom(s).has_value(); }));
    ASSERT_TRUE(app->keys({"Alt_L", "Left"}));
    ASSERT_TRUE(app->keys({"Return"}));
    ASSERT_TRUE(app->waitForScreen("alert-answered", [](const Screenshot& s) {
        return !testsupport::alertBottom(s) && testsupport::fills(s, kC);
    }));
    ASSERT_TRUE(app->click(middle(), 8));
    expectShown("/b.html", kB);

    EXPECT_EQ(app->pageReports("shown").size(), seen_) << "a page showed that no input asked for";
}

}  // namespace
