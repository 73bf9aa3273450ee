// The tab bar and tool bar view: its content (a URL or inline HTML) and the
// links it hands out instead of loading them.

#include "page_fixture.h"

#include "platform/ui/application.h"
#include "platform/ui/scroll_view.h"

using namespace pagetest;
using platform::web::NavigationActionPolicy;
using platform::web::NavigationType;

namespace {

// Records each URL passed to tabItemTapped, in arrival order, so tests can compare the whole list
// at once.
struct Recorder : VQTabViewDelegate {
    std::vector<std::string> taps;
    void tabItemTapped(const std::string& url) override { taps.push_back(url); }
};

class PageTabViewTest : public PageTest {
protected:
    // Each test gets a fresh tab view, wired to a recorder that the fixture also holds for
    // inspection.
    void SetUp() override {
        PageTest::SetUp();
        tab = VQTabView::init();
        delegate = std::make_shared<Recorder>();
        tab->setTabViewDelegate(delegate);
    }
    // This is the fake engine behind the tab view, used both to inspect loads and to ask for
    // navigation decisions.
    TestWebEngine& engine() { return testsupport::TestWeb::engineOf(*tab); }
    // Simulates a link click to url and returns the policy that the tab view decided on.
    std::optional<NavigationActionPolicy> follow(const std::string& url) {
        return engine().decideAction(TestWebEngine::action(url, NavigationType::LinkActivated));
    }
    // These are the URLs handed to the system. Callers compare its size before and after an
    // action, so earlier entries never count.
    const std::vector<std::string>& opened() { return platform::ui::Application::shared().openedURLs(); }

    std::shared_ptr<VQTabView> tab;
    std::shared_ptr<Recorder> delegate;
};

TEST_F(PageTabViewTest, MadeNotBouncingAndItsOwnNavigationDelegate) {
    // The navigation delegate is compared as a raw pointer against the tab seen through its
    // NavigationDelegate base.
    EXPECT_FALSE(tab->scrollView()->bounces);
    EXPECT_EQ(tab->navigationDelegate().get(), static_cast<platform::web::NavigationDelegate*>(tab.get()));
    EXPECT_EQ(tab->tabViewDelegate(), delegate);
}

TEST_F(PageTabViewTest, UrlContentLoadsAndOnlyThatUrlIsAllowedIn) {
    tab->setContent(std::string("https://tab.test/bar"));
    ASSERT_EQ(engine().loads().size(), 1u);
    EXPECT_EQ(engine().lastLoad()->request.url, "https://tab.test/bar");
    EXPECT_EQ(tab->contentUrl(), "https://tab.test/bar");
    // Only the exact content URL is allowed in. Adding just a fragment already makes it another
    // URL, which is cancelled and reported as a tap.
    EXPECT_EQ(follow("https://tab.test/bar"), NavigationActionPolicy::Allow);
    EXPECT_EQ(follow("https://tab.test/bar#x"), NavigationActionPolicy::Cancel);
    EXPECT_EQ(delegate->taps, std::vector<std::string>{"https://tab.test/bar#x"});
}

TEST_F(PageTabViewTest, ItsOwnUrlIsAllowedInTheEnginesWriting) {
    struct Case {
        const char* content;
        const char* engine;  // the same URL as the engine hands it back
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"http://Tab.Test:80/bar", "http://tab.test/bar"},
        {"https://tab.test/a b/%7etab", "https://tab.test/a%20b/%7etab"},
    };
    // For each case the engine reports the URL in its own spelling: a trailing slash is added, the
    // host is lowercased, the default port 80 is dropped, and a space becomes %20 while %7e stays.
    // Each spelling must still count as the tab's own URL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        tab->setContent(std::string(c.content));
        // The load itself uses the content exactly as given, not normalized.
        EXPECT_EQ(engine().lastLoad()->request.url, c.content);
        EXPECT_EQ(follow(c.engine), NavigationActionPolicy::Allow);
    }
    EXPECT_TRUE(delegate->taps.empty()) << "the bar's own content is no tapped link";
    // A different port makes it another URL, even though the host matches the first case.
    EXPECT_EQ(follow("http://127.0.0.1:8081/"), NavigationActionPolicy::Cancel);
}

TEST_F(PageTabViewTest, HtmlContentLoadsWithoutBaseAndKeepsTheFormerUrl) {
    tab->setContent(std::string("https://tab.test/bar"));
    // HTML content replaces the loaded document but not contentUrl, which keeps the URL from the
    // call above.
    tab->setContent(std::string("<a href='http://x.test/'>x</a>"));
    auto load = engine().lastLoad();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->kind, TestWebEngine::Load::Kind::HTML);
    EXPECT_EQ(load->html, "<a href='http://x.test/'>x</a>");
    EXPECT_FALSE(load->baseURL);
    EXPECT_EQ(tab->contentUrl(), "https://tab.test/bar");
    // completeLastLoad has the engine ask for the pending HTML load's policy, and that load must
    // be allowed.
    EXPECT_EQ(engine().completeLastLoad().action, NavigationActionPolicy::Allow) << "its own document loads";
    EXPECT_EQ(follow("http://x.test/"), NavigationActionPolicy::Cancel);
    EXPECT_EQ(delegate->taps, std::vector<std::string>{"http://x.test/"});
    // Only the load that setContent started gets in: a later blank page does not.
    EXPECT_EQ(follow("about:blank"), NavigationActionPolicy::Cancel);
    // Asking again shows that no later blank page gets in either.
    EXPECT_EQ(follow("about:blank"), NavigationActionPolicy::Cancel);
}

TEST_F(PageTabViewTest, EmptyContentDoesNothing) {
    // Both an empty string and nullopt are ignored: no load starts and contentUrl stays empty.
    tab->setContent(std::string());
    tab->setContent(std::nullopt);
    EXPECT_TRUE(engine().loads().empty());
    EXPECT_FALSE(tab->contentUrl());
}

TEST_F(PageTabViewTest, LinksGoToTheDelegateOrTheSystem) {
    // Cases cover the following: http, file and javascript links go to the delegate unchanged. A
    // js: link goes as javascript: with its percent-escapes decoded, while one whose escape cannot
    // be decoded goes nowhere. A tel link, a mailto link and an uppercase HTTP scheme are opened
    // by the system exactly as given.
    struct Case {
        const char* link;
        std::optional<std::string> toDelegate;
        bool toSystem;
    } cases[] = {
        {"http://x.test/a", "http://x.test/a", false},
        {"file:///tmp/a.html", "file:///tmp/a.html", false},
        {"javascript:go(1)", "javascript:go(1)", false},
        {"js:alert(%22%E4%BD%A0%22)", "javascript:alert(\"你\")", false},
        {"js:bad%zz", std::nullopt, false},
        {"tel:10086", std::nullopt, true},
        {"mailto:a@b.test", std::nullopt, true},
        {"HTTP://x.test/", std::nullopt, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.link);
        delegate->taps.clear();
        std::size_t before = opened().size();
        EXPECT_EQ(follow(k.link), NavigationActionPolicy::Cancel);
        // Each case expects exactly one tap carrying the possibly rewritten link, or none.
        EXPECT_EQ(delegate->taps, k.toDelegate ? std::vector<std::string>{*k.toDelegate} : std::vector<std::string>{});
        // This is an ASSERT so that the back() check below never reads an entry left from before
        // this case.
        ASSERT_EQ(opened().size(), before + (k.toSystem ? 1 : 0));
        if (k.toSystem) {
            EXPECT_EQ(opened().back(), k.link);
        }
    }
    // None of the links, whichever way they went, started a load in the tab itself.
    EXPECT_TRUE(engine().loads().empty());
}

TEST_F(PageTabViewTest, WithoutADelegateWebLinksAreDropped) {
    delegate.reset();
    std::size_t before = opened().size();
    // With the fixture's delegate released, a web link is still cancelled and is not handed to the
    // system in its place.
    EXPECT_EQ(follow("http://x.test/a"), NavigationActionPolicy::Cancel);
    EXPECT_EQ(opened().size(), before);
}

TEST_F(PageTabViewTest, TheRootPageLoadsTheTabBarsLinksInItsPage) {
    Json c = config();
    c["tab"] = "<a href='js:'>x</a>";
    launch(c);
    auto& tabEngine = testsupport::TestWeb::engineOf(*root->tabView());
    auto& page = engineOf(root);
    // In a launched page, a cancelled tab link is loaded in the root page's own web view. That
    // load carries an x-app header equal to the install id.
    EXPECT_EQ(tabEngine.decideAction(TestWebEngine::action("http://x.test/section")), NavigationActionPolicy::Cancel);
    EXPECT_EQ(page.lastLoad()->request.url, "http://x.test/section");
    EXPECT_EQ(page.lastLoad()->request.header("x-app"), VQConfig::installId());
    // A js: link reaches the root page decoded and is evaluated there as a javascript: URL.
    tabEngine.decideAction(TestWebEngine::action("js:show(%27menu%27)"));
    EXPECT_TRUE(page.evaluated("javascript:show('menu')"));
}

}  // namespace
