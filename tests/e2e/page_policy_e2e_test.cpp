// Page routing, injection and the error page with the real engine: link
// clicks open a new page or stay in place as the page rules say, the rules'
// style sheet and script reach each document once, and an unreachable URL
// shows the error page whose button loads it again.

#include "config/net.h"
#include "platform/core/bundle.h"
#include "platform/core/run_loop.h"
#include "platform/device/device.h"
#include "platform/gtk/backend.h"
#include "platform/gtk/window_host.h"
#include "platform/ui/window.h"
#include "support/e2e_wait.h"
#include "support/http_server.h"
#include "ui/ui_helper.h"
#include "ui/vq_navigation_controller.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using platform::Json;
using testsupport::Reply;
using testsupport::Request;

std::string page(const std::string& title, const std::string& body = "") {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

class PagePolicyE2E : public ::testing::Test {
protected:
    void SetUp() override {
        platform::gtk::Backend::initialize();
        platform::Device::setCurrent(*platform::Device::profileNamed("iphone8"));
        platform::Device::setOrientation(1);

        server.route("GET", "/start.html", [](const Request&) {
            return Reply::html(page("start", "<a id='open' href='/newpage.html'>open</a>"
                                             "<a id='stay' href='/other.html'>stay</a>"));
        });
        server.route("GET", "/newpage.html", [](const Request&) { return Reply::html(page("newpage")); });
        server.route("GET", "/other.html", [](const Request&) { return Reply::html(page("other")); });
        server.route("GET", "/rules.css", [](const Request&) {
            return Reply::bytes("body{background-color:rgb(1, 2, 3)}", "text/css");
        });
        server.route("GET", "/rules.js", [](const Request&) {
            return Reply::bytes("window.__runs=(window.__runs||0)+1;", "application/javascript");
        });
        server.start();

        model = std::make_shared<VQModel>();
        model->isOk = true;
        model->url = server.url("/start.html");
        model->b = 0;  // links stay in place unless the rules say otherwise
        model->page = std::make_shared<VQDefaultPageModel>();
        model->page->btp = "newpage";
        model->page->style = server.url("/rules.css");
        model->page->script = server.url("/rules.js");
        model->t_ = static_cast<std::int64_t>(platform::RunLoop::main().wallTime());
        Net::setVQ(model);
        VQWebView::resetSharedConfigurationForTesting();

        auto root = std::make_shared<platform::ui::ViewController>();
        nav = std::make_shared<VQNavigationController>(root);
        nav->navigationBar()->setTranslucent(false);
        window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        host = platform::gtk::Backend::createWindow(window);
        host->present();
    }

    void TearDown() override {
        host.reset();
        window.reset();
        nav.reset();
        testsupport::spinFor(0.05);
        Net::setVQ(nullptr);
        VQWebView::resetSharedConfigurationForTesting();
        server.stop();
    }

    // The script's value as JSON text, or absent when it failed or timed out.
    std::optional<std::string> eval(const std::shared_ptr<VQWebView>& web, const std::string& script) {
        bool done = false;
        std::optional<std::string> out;
        web->evaluateJavaScript(script, [&](std::optional<Json> value, std::optional<platform::web::WebError> error) {
            if (!error) out = value ? value->dump() : "undefined";
            done = true;
        });
        if (!testsupport::waitUntil([&] { return done; }, 10)) return std::nullopt;
        return out;
    }

    std::shared_ptr<VQWebView> open(const std::string& url, const std::string& title) {
        auto web = UiHelper::startUrl(url, std::nullopt);
        EXPECT_TRUE(web);
        if (!web) return nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>(title); }, 20))
            << "the page did not load";
        testsupport::waitUntil([&] { return !nav->isTransitioning(); });
        return web;
    }

    testsupport::HttpServer server;
    std::shared_ptr<VQModel> model;
    std::shared_ptr<VQNavigationController> nav;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::gtk::WindowHost> host;
};

TEST_F(PagePolicyE2E, ALinkNoRuleMatchesLoadsInPlace) {
    auto web = open(server.url("/start.html"), "start");
    ASSERT_TRUE(web);
    ASSERT_TRUE(eval(web, "document.getElementById('stay').click(); 1"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("other"); }, 20));
    EXPECT_EQ(web->url(), server.url("/other.html"));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(PagePolicyE2E, ABtpLinkOpensANewPageAndThisOneStays) {
    auto web = open(server.url("/start.html"), "start");
    ASSERT_TRUE(web);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    ASSERT_TRUE(eval(web, "document.getElementById('open').click(); 1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->viewControllers().size() == 3u; }, 20))
        << "no new page was opened";
    auto top = std::dynamic_pointer_cast<VQWebViewController>(nav->topViewController());
    ASSERT_TRUE(top && top->webView());
    EXPECT_EQ(top->url(), server.url("/newpage.html"));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return top->webView()->title() == std::optional<std::string>("newpage"); }, 20));
    EXPECT_EQ(top->urlReferer(), server.url("/start.html"));
    EXPECT_EQ(web->url(), server.url("/start.html"));
}

TEST_F(PagePolicyE2E, TheRulesStyleSheetAndScriptReachEachDocumentOnce) {
    auto web = open(server.url("/start.html"), "start");
    ASSERT_TRUE(web);
    const std::string probe =
        "[document.querySelectorAll('#-x-style').length, document.querySelectorAll('#-x-script').length,"
        " window.__runs || 0, getComputedStyle(document.body).backgroundColor,"
        " document.documentElement.style.webkitUserSelect]";
    const std::string expected = "[1,1,1,\"rgb(1, 2, 3)\",\"none\"]";
    std::optional<std::string> seen;
    EXPECT_TRUE(testsupport::waitUntil([&] { return (seen = eval(web, probe)) == expected; }, 20)) << seen.value_or("-");

    // Injecting again into the same document adds nothing.
    auto controller = web->viewController();
    ASSERT_TRUE(controller);
    controller->inject();
    testsupport::spinFor(0.5);
    EXPECT_EQ(eval(web, probe), expected);

    // The next document gets its own, once.
    ASSERT_TRUE(eval(web, "document.getElementById('stay').click(); 1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("other"); }, 20));
    EXPECT_TRUE(testsupport::waitUntil([&] { return (seen = eval(web, probe)) == expected; }, 20)) << seen.value_or("-");
}

TEST_F(PagePolicyE2E, AnUnreachableUrlShowsTheErrorPageWhoseButtonReloads) {
    testsupport::HttpServer later;
    later.route("GET", "/back.html", [](const Request&) { return Reply::html(page("back")); });
    later.start();
    int port = later.port();
    std::string url = later.url("/back.html?q='x'");
    later.stop();

    auto web = UiHelper::startUrl(url, std::nullopt);
    ASSERT_TRUE(web);
    std::optional<std::string> button;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            button = eval(web, "(function(){var b=document.querySelector('button');"
                               "return b ? [document.title, !!document.querySelector('img'), b.textContent] : null})()");
            return button && *button != "null";
        },
        20))
        << "no error page";
    auto& bundle = platform::Bundle::main();
    Json shown = Json::parse(*button);
    EXPECT_EQ(shown[0], bundle.localizedString("e_load_failed"));
    EXPECT_EQ(shown[1], true) << "the error icon";
    EXPECT_EQ(shown[2], bundle.localizedString("e_reload"));

    // The server is back: the button loads the failing URL in place.
    later.start(port);
    ASSERT_TRUE(eval(web, "document.querySelector('button').click(); 1"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("back"); }, 20))
        << "the button did not load the page again";
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    later.stop();
}

}  // namespace
