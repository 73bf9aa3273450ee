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
        // A goes on to B and B to C in the same web view, each the first
        // time it shows: the history is A, B, C.
        historyPage("/a.html", kA, "/b.html");
        historyPage("/b.html", kB, "/c.html");
        historyPage("/c.html", kC, "");
        app->serveConfiguration(app->configuration("/a.html"));
    }

    // A page of one colour that reports its path under "shown" each time it
    // shows (from the back-forward cache too), goes on to `next` the first
    // time once that report is sent, and opens an alert when clicked.
    void historyPage(const std::string& path, const Rgba& colour, const std::string& next) {
        app->page(path, "<style>html,body{margin:0;height:100%;background:" + css(colour) +
                            "}</style><script>"
                            "addEventListener('pageshow', function () {"
                            "  var r = new XMLHttpRequest();"
                            "  r.open('POST', '/__report/shown', true);"
                            "  r.onloadend = function () {"
                            "    var next = " +
                            Json(next).dump() +
                            ";"
                            "    if (next && !sessionStorage.getItem(location.pathname)) {"
                            "      sessionStorage.setItem(location.pathname, '1');"
                            "      location.href = next;"
                            "    }"
                            "  };"
                            "  r.send(JSON.stringify(location.pathname));"
                            "});"
                            "document.addEventListener('click', function () { alert('a panel'); });"
                            "</script>");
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
    expectShown("/b.html", kB);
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

    // While the page's alert owns the keyboard, Alt+Left goes nowhere: after
    // it, forward shows C, not B again from A.
    ASSERT_TRUE(app->tap(middle()));
    ASSERT_TRUE(
        app->waitForScreen("alert", [](const Screenshot& s) { return testsupport::alertBottom(s).has_value(); }));
    ASSERT_TRUE(app->keys({"Alt_L", "Left"}));
    ASSERT_TRUE(app->keys({"Return"}));
    ASSERT_TRUE(app->waitForScreen("alert-answered", [](const Screenshot& s) {
        return !testsupport::alertBottom(s) && testsupport::fills(s, kB);
    }));
    ASSERT_TRUE(app->click(middle(), 9));
    expectShown("/c.html", kC);

    EXPECT_EQ(app->pageReports("shown").size(), seen_) << "a page showed that no input asked for";
}

}  // namespace
