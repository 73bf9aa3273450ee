// Page routing, injection and the error page with the real engine: link
// clicks open a new page or stay in place as the page rules say, the rules'
// style sheet and script reach each document once, an unreachable URL
// shows the error page whose button loads it again, a server asking for
// credentials gets none, a form posted into another window is posted in the
// page with its data, and a tab bar shows its own URL in whatever writing.

#include "platform/core/bundle.h"
#include "shell_window.h"
#include "support/e2e_wait.h"
#include "support/http_server.h"
#include "ui/ui_helper.h"
#include "ui/vq_navigation_controller.h"
#include "web/vq_tab_view.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Json;
using testsupport::Reply;
using testsupport::Request;

// Wraps a body in a minimal document whose title the tests poll through web->title() or
// document.title.
std::string page(const std::string& title, const std::string& body = "") {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

class PagePolicyE2E : public ::testing::Test {
protected:
    void SetUp() override {
        server.route("GET", "/start.html", [](const Request&) {
            // The 'open' link leads to /newpage.html and the 'stay' link to /other.html.
            return Reply::html(page("start",
                                    "<a id='open' href='/newpage.html'>open</a>"
                                    "<a id='stay' href='/other.html'>stay</a>"));
        });
        server.route("GET", "/newpage.html", [](const Request&) { return Reply::html(page("newpage")); });
        server.route("GET", "/other.html", [](const Request&) { return Reply::html(page("other")); });
        server.route("GET", "/rules.css",
                     [](const Request&) { return Reply::bytes("body{background-color:rgb(1, 2, 3)}", "text/css"); });
        server.route("GET", "/rules.js", [](const Request&) {
            // Each run adds one to window.__runs, so a second run in the same document would show
            // 2.
            return Reply::bytes("window.__runs=(window.__runs||0)+1;", "application/javascript");
        });
        server.start();

        model = testsupport::ShellWindow::model(server.url("/start.html"));
        model->b = 0;  // links stay in place unless the rules say otherwise
        model->page = std::make_shared<VQDefaultPageModel>();
        // ABtpLinkOpensANewPage expects the link to /newpage.html to open a new page, while
        // /other.html, which lacks this text, loads in place.
        model->page->btp = "newpage";
        model->page->style = server.url("/rules.css");
        model->page->script = server.url("/rules.js");
        shell = std::make_unique<testsupport::ShellWindow>(model);
        // The fixture keeps its own reference to the navigation controller; TearDown drops it
        // before the shell window closes.
        nav = shell->nav;
    }

    void TearDown() override {
        nav.reset();
        shell.reset();
        server.stop();
    }

    // The script's value as JSON text, or absent when it failed or timed out.
    std::optional<std::string> eval(const std::shared_ptr<VQWebView>& web, const std::string& script) {
        auto value = testsupport::evalScript(*web, script);
        // A failed or timed-out script gives nullopt; a value comes back as dumped JSON text, so a
        // string arrives wrapped in quotes.
        if (!value) return std::nullopt;
        return value->dump();
    }

    // Waits for the error page in the view: its title, whether it shows the
    // icon, its button's label and click script; null when none came.
    Json errorPage(const std::shared_ptr<VQWebView>& web) {
        std::optional<std::string> shown;
        testsupport::waitUntil(
            [&] {
                shown = eval(web,
                             "(function(){var b=document.querySelector('button');"
                             "return b ? [document.title, !!document.querySelector('img'), b.textContent,"
                             " b.getAttribute('onclick')] : null})()");
                // The probe yields the text "null" until a button exists, so polling continues
                // until the error page is in place.
                return shown && *shown != "null";
            },
            20);
        // If the wait ends on "null", parsing gives null Json rather than an array, and callers
        // check for that with is_array.
        return shown ? Json::parse(*shown) : Json();
    }

    std::shared_ptr<VQWebView> open(const std::string& url, const std::string& title) {
        // ShellWindow::open waits for the page title and for the end of any transition.
        return shell->open(url, title);
    }

    testsupport::HttpServer server;
    std::shared_ptr<VQModel> model;
    std::unique_ptr<testsupport::ShellWindow> shell;
    std::shared_ptr<VQNavigationController> nav;
};

TEST_F(PagePolicyE2E, ALinkNoRuleMatchesLoadsInPlace) {
    auto web = open(server.url("/start.html"), "start");
    ASSERT_TRUE(web);
    ASSERT_TRUE(eval(web, "document.getElementById('stay').click(); 1"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("other"); }, 20));
    EXPECT_EQ(web->url(), server.url("/other.html"));
    // Two controllers means the root plus the opened page; a link that loads in place pushes
    // nothing.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(PagePolicyE2E, ABtpLinkOpensANewPageAndThisOneStays) {
    auto web = open(server.url("/start.html"), "start");
    ASSERT_TRUE(web);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    ASSERT_TRUE(eval(web, "document.getElementById('open').click(); 1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->viewControllers().size() == 3u; }, 20))
        << "no new page was opened";
    // The cast gives null if the top controller is not a page controller, and the ASSERT below
    // catches that.
    auto top = std::dynamic_pointer_cast<VQWebViewController>(nav->topViewController());
    ASSERT_TRUE(top && top->webView());
    EXPECT_EQ(top->url(), server.url("/newpage.html"));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return top->webView()->title() == std::optional<std::string>("newpage"); }, 20));
    // The new page's referer is the page that held the link.
    EXPECT_EQ(top->urlReferer(), server.url("/start.html"));
    EXPECT_EQ(web->url(), server.url("/start.html"));
}

TEST_F(PagePolicyE2E, TheRulesStyleSheetAndScriptReachEachDocumentOnce) {
    auto web = open(server.url("/start.html"), "start");
    ASSERT_TRUE(web);
    // Reads five values: the number of elements with ids -x-style and -x-script, the run count,
    // the body background and the root's user-select. The expected "none" shows that injection
    // also turns off text selection.
    const std::string probe =
        "[document.querySelectorAll('#-x-style').length, document.querySelectorAll('#-x-script').length,"
        " window.__runs || 0, getComputedStyle(document.body).backgroundColor,"
        " document.documentElement.style.webkitUserSelect]";
    // This is the exact dumped form of the array: no spaces between items, and strings in quotes.
    const std::string expected = "[1,1,1,\"rgb(1, 2, 3)\",\"none\"]";
    std::optional<std::string> seen;
    // The assignment inside the comparison keeps the last probe result for the failure message.
    EXPECT_TRUE(testsupport::waitUntil([&] { return (seen = eval(web, probe)) == expected; }, 20))
        << seen.value_or("-");

    // Injecting again into the same document adds nothing.
    auto controller = web->viewController();
    ASSERT_TRUE(controller);
    // Calls inject directly on the document that has already been injected.
    controller->inject();
    // Gives any second injection half a second to take effect before probing again.
    testsupport::spinFor(0.5);
    EXPECT_EQ(eval(web, probe), expected);

    // The next document gets its own, once.
    ASSERT_TRUE(eval(web, "document.getElementById('stay').click(); 1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("other"); }, 20));
    // After the in-place load, the new document must show counts of 1 again, not 2.
    EXPECT_TRUE(testsupport::waitUntil([&] { return (seen = eval(web, probe)) == expected; }, 20))
        << seen.value_or("-");
}

TEST_F(PagePolicyE2E, AnUnreachableUrlShowsTheErrorPageWhoseButtonReloads) {
    // This server is started only to get a port and a URL. It is stopped right away, so the URL
    // becomes unreachable.
    testsupport::HttpServer later;
    later.route("GET", "/back.html", [](const Request&) { return Reply::html(page("back")); });
    later.start();
    int port = later.port();
    // The query contains single quotes, and the button's click script must still load this URL.
    std::string url = later.url("/back.html?q='x'");
    later.stop();

    // startUrl is used directly because a failing page never gets a title that open could wait
    // for.
    auto web = UiHelper::startUrl(url, std::nullopt);
    ASSERT_TRUE(web);
    Json shown = errorPage(web);
    ASSERT_TRUE(shown.is_array()) << "no error page";
    auto& bundle = platform::Bundle::main();
    // The expected texts come from the main bundle's localized strings, so they follow whatever
    // language the bundle holds.
    EXPECT_EQ(shown[0], bundle.localizedString("e_load_failed"));
    EXPECT_EQ(shown[1], true) << "the error icon";
    EXPECT_EQ(shown[2], bundle.localizedString("e_reload"));

    // The server is back: the button loads the failing URL in place.
    later.start(port);
    ASSERT_TRUE(eval(web, "document.querySelector('button').click(); 1"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("back"); }, 20))
        << "the button did not load the page again";
    // Reloading in place pushes no controller.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    later.stop();
}

TEST_F(PagePolicyE2E, APortTheEngineRefusesShowsTheErrorPage) {
    server.route("GET", "/ports.html", [](const Request&) {
        // The link aims at port 1, the same URL as the first case, so the case that follows the
        // link can be compared with the one that opens it.
        return Reply::html(page("ports", "<a id='refused' href='http://127.0.0.1:1/x'>refused</a>"));
    });
    // WebKit loads nothing from these ports and says nothing about it: not
    // for a page opened there, nor for a link followed in place.
    struct Case {
        const char* url;
        bool byLink;
    } cases[] = {
        {"http://127.0.0.1:1/x", false}, {"http://127.0.0.1:10080/x?a=1", false}, {"http://127.0.0.1:1/x", true}};
    for (const auto& c : cases) {
        const char* url = c.url;
        SCOPED_TRACE(std::string(url) + (c.byLink ? " by a link" : ""));
        // A case that follows a link first loads the ports page and then clicks the link in that
        // page.
        auto web = UiHelper::startUrl(c.byLink ? server.url("/ports.html") : url, std::nullopt);
        ASSERT_TRUE(web);
        if (c.byLink) {
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("ports"); }, 20));
            ASSERT_TRUE(eval(web, "document.getElementById('refused').click(); 1"));
        }
        Json shown = errorPage(web);
        ASSERT_TRUE(shown.is_array()) << "no error page";
        EXPECT_EQ(shown[0], platform::Bundle::main().localizedString("e_load_failed"));
        // shown[3] is the button's onclick script, which must contain the refused URL.
        EXPECT_NE(shown[3].get<std::string>().find(url), std::string::npos) << "its button loads the URL again";
    }
}

TEST_F(PagePolicyE2E, AServerAskingForCredentialsShowsItsOwnAnswerOrTheErrorPage) {
    server.route("GET", "/members.html", [](const Request&) {
        Reply reply = Reply::html(page("members only"));
        reply.status = 401;
        // A 401 with a Basic challenge invites the engine to ask for credentials.
        reply.extraHeaders.emplace_back("WWW-Authenticate", "Basic realm=\"members\"");
        return reply;
    });
    struct Case {
        bool errorPageSwitch;  // bit 15 of b
        const char* title;     // what the page shows
    } cases[] = {
        {false, "members only"}, {true, nullptr},  // the error page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorPageSwitch ? "with the error page switch" : "without it");
        // b is changed on the model the shell already holds, so each case's setting reaches the
        // load that follows.
        model->b = c.errorPageSwitch ? (std::uint64_t{1} << 15) : 0;
        // Clearing the recorded requests makes requestsFor see only this case's requests.
        server.clearRequests();
        // A null title in the case stands for the error page, whose title is the localized
        // load-failed text.
        std::string title = c.title ? c.title : platform::Bundle::main().localizedString("e_load_failed");
        auto web = UiHelper::startUrl(server.url("/members.html"), std::nullopt);
        ASSERT_TRUE(web);
        std::optional<std::string> shown;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                shown = eval(web, "document.title + (document.querySelector('button') ? ' with button' : '')");
                // eval returns dumped JSON, so the expected text is dumped too. For the error page
                // the result must also end with " with button".
                return shown == Json(c.title ? title : title + " with button").dump();
            },
            20))
            << "the load never ended: " << shown.value_or("-");
        auto requests = server.requestsFor("/members.html");
        ASSERT_FALSE(requests.empty());
        // Checks every recorded request for the page, including any repeated ones.
        for (const auto& r : requests) EXPECT_FALSE(r.hasHeader("Authorization")) << "no credential is ever sent";
        // Popping to the root without animation, and waiting until it is done, lets the next case
        // start with one controller.
        nav->popToRootViewController(false);
        testsupport::waitUntil([&] { return !nav->isTransitioning(); });
    }
}

TEST_F(PagePolicyE2E, AFormPostedIntoAnotherWindowIsPostedInThePageWithItsData) {
    server.route("GET", "/form.html", [](const Request&) {
        // The form with a named target is there from the start; the other
        // is made later by script, after the form script of document end.
        return Reply::html(page("form",
                                "<form id='named' target='results' method='post' action='/echo'>"
                                "<input name='q' value='named 1'>"
                                "<button id='go' name='go' value='now'>go</button></form>"
                                "<script>function late(){var f=document.createElement('form');"
                                "f.target='_BLANK';f.method='PoSt';f.action='/echo';"
                                "var i=document.createElement('input');i.name='q';i.value='late 2';"
                                "f.appendChild(i);document.body.appendChild(f);f.submit();}</script>"));
    });
    // The echoed body goes into the title, so the page's title shows what the server received.
    server.route("POST", "/echo", [](const Request& r) { return Reply::html(page("posted " + r.body)); });
    struct Case {
        const char* how;
        const char* script;
        const char* body;
    } cases[] = {
        {"a form aimed at a named window, by its button", "document.getElementById('go').click(); 1",
         "q=named+1&go=now"},
        {"a blank-target form made after document end, by script", "late(); 1", "q=late+2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        server.clearRequests();
        auto web = open(server.url("/form.html"), "form");
        ASSERT_TRUE(web);
        // The count is taken before the post, so the check can show that posting pushed no page.
        std::size_t pages = nav->viewControllers().size();
        ASSERT_TRUE(eval(web, c.script));
        std::string expected = std::string("posted ") + c.body;
        EXPECT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>(expected); }, 20))
            << "shown: " << web->title().value_or("-");
        auto posts = server.requestsFor("/echo");
        // Exactly one POST must arrive, so a form sent twice fails here.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].method, "POST");
        EXPECT_EQ(posts[0].body, c.body);
        // The form is posted in this page, so the number of controllers stays the same.
        EXPECT_EQ(nav->viewControllers().size(), pages) << "no page opens";
        nav->popToRootViewController(false);
        testsupport::waitUntil([&] { return !nav->isTransitioning(); });
    }
}

TEST_F(PagePolicyE2E, FormsPostingIntoANewWindowLoseTheirTargetAtDocumentEnd) {
    server.route("GET", "/forms.html", [](const Request&) {
        return Reply::html(page("forms",
                                "<form id='a' target='_BLANK' method='PoSt'></form>"
                                "<form id='b' target='_blank' method='get'></form>"
                                "<form id='c' target='_Blank'></form>"
                                "<form id='d' target='other' method='post'></form>"));
    });
    auto web = open(server.url("/forms.html"), "forms");
    ASSERT_TRUE(web);
    // Expected [null,"_blank","_Blank","other"]: only form a loses its target (_BLANK with method
    // PoSt). Form b uses get, form c has no method, and form d names another window, so all three
    // keep their targets.
    const std::string probe =
        "['a','b','c','d'].map(function(i){return document.getElementById(i).getAttribute('target')})";
    std::optional<std::string> seen;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return (seen = eval(web, probe)) == std::string(R"([null,"_blank","_Blank","other"])"); }, 20))
        << seen.value_or("-");
}

TEST_F(PagePolicyE2E, ATabBarShowsItsOwnUrlWrittenWithoutAPath) {
    // The route for "/" serves what the tab bar shows.
    server.route("GET", "/", [](const Request&) { return Reply::html(page("tab bar")); });
    struct Recorder : VQTabViewDelegate {
        std::vector<std::string> taps;
        // Records every URL the tab view reports as a tapped link.
        void tabItemTapped(const std::string& url) override { taps.push_back(url); }
    };
    auto delegate = std::make_shared<Recorder>();
    auto tab = VQTabView::init();
    tab->setTabViewDelegate(delegate);
    tab->setFrame({0, 600, 375, 49});
    nav->topViewController()->view()->addSubview(tab);
    // The content is the server's origin with no path, and the tab's title must become the served
    // page's "tab bar".
    tab->setContent("http://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_TRUE(testsupport::waitUntil([&] { return tab->title() == std::optional<std::string>("tab bar"); }, 20))
        << "the tab bar stayed blank";
    // Loading its own content must not be reported as a tap.
    EXPECT_TRUE(delegate->taps.empty()) << "its own content is no tapped link";
    // Takes the tab view out of the root's view before the test ends.
    tab->removeFromSuperview();
}

}  // namespace
