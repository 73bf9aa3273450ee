// Where a page's navigations go (in place, a new page, the system or
// nowhere), which page rules a URL gets, the answer to HTTP errors, the
// injection of the rules' style sheet and script at commit, and the error
// page with its escaping.

#include "page_fixture.h"

#include "platform/core/bundle.h"
#include "platform/core/vq_url.h"
#include "platform/ui/application.h"
#include "ui/ui_helper.h"

#include <cstring>
#include <string>
#include <vector>

using namespace pagetest;
using platform::ui::Application;
using platform::web::NavigationActionPolicy;
using platform::web::NavigationResponsePolicy;
using platform::web::NavigationType;
using platform::web::WebError;

namespace {

// Every error page reaches the engine as one script starting with this assignment. errorPages()
// picks the pages out by it, and the template tests check for it.
constexpr const char* kErrorPagePrefix = "document.documentElement.innerHTML = '";

// Keeps the launched model in model_, so a test can change its b or page rules between actions and
// the root page acts on the change without a new launch.
class PagePolicyTest : public PageTest {
protected:
    // A launched root page on the home URL, its document committed.
    void launchWith(Json configuration) {
        launch(configuration);
        engine().setURL(std::string(kHome));
        model_ = Net::getVQ();
        ASSERT_TRUE(model_);
    }
    TestWebEngine& engine() { return engineOf(root); }
    std::shared_ptr<VQModel> model_;

    // rfind at position 0 is a starts-with test. The engine's script list only grows, so tests
    // compare counts taken before and after an action.
    std::vector<std::string> errorPages() {
        std::vector<std::string> out;
        for (const auto& s : engine().evaluatedScripts())
            if (s.rfind(kErrorPagePrefix, 0) == 0) out.push_back(s);
        return out;
    }
};

// Rules: "stp" keeps "stay" links in place, "btp" opens "newpage" links as
// pages, "otp" sends "outside" links to the system; "igs" drops the
// "weird" and "about" schemes.
Json routingConfig(Json base) {
    base["page"] = Json{{"stp", "stay"}, {"btp", "newpage"}, {"otp", "outside"}};
    // igs is matched against the scheme alone, so 'tel:weird' still goes to the system.
    base["igs"] = "^(weird|about)$";
    return base;
}

enum class Where { InPlace, NewPage, System, Dropped };

// Labels the expected outcome in failure messages. The final return covers a value outside the
// four enumerators.
const char* name(Where w) {
    switch (w) {
        case Where::InPlace: return "in place";
        case Where::NewPage: return "new page";
        case Where::System: return "system";
        case Where::Dropped: return "dropped";
    }
    return "?";
}

// Each row sets the mode bit, the current URL and one action, then checks the policy (Allow only
// for in place), the URLs handed to the system, the pages pushed, and the new page's URL and
// referer. The rows fix an order: jsbridge links are always dropped, an http subframe stays in
// place even on a btp link, 'browser' beats btp, otp beats 'blank', and btp beats 'self'. A file
// URL from a network page is refused on every route tried, but links between package pages are
// allowed.
TEST_F(PagePolicyTest, NavigationRoutingTable) {
    launchWith(routingConfig(config()));
    const std::string home = kHome;
    const std::string package = platform::Bundle::main().resourceURL();
    // current is what the engine reports when the action arrives. Fragments are judged against it,
    // so '#a' to '#b' stays in place, and it is also the referer that a new page gets.
    struct Case {
        const char* what;
        bool navigationMode;  // bit 2 of b
        std::string current;  // the web view's URL when the action comes
        std::string url;
        NavigationType type;
        bool mainFrame;
        Where where;
    } cases[] = {
        {"fragment of the current document", true, home, home + "#part", NavigationType::LinkActivated, true,
         Where::InPlace},
        {"empty fragment added", true, home, home + "#", NavigationType::LinkActivated, true, Where::InPlace},
        {"other fragment of a document with one", true, home + "#a", home + "#b", NavigationType::LinkActivated, true,
         Where::InPlace},
        {"fragment of another document", true, home, "http://home.test/other.html#a", NavigationType::LinkActivated,
         true, Where::NewPage},
        {"jsbridge link", true, home, "jsbridge:%5B%5D", NavigationType::LinkActivated, true, Where::Dropped},
        {"jsbridge link, mode off", false, home, "jsbridge:%5B%7B%7D%5D", NavigationType::Other, false, Where::Dropped},
        {"telephone to the system", false, home, "tel:10086", NavigationType::LinkActivated, true, Where::System},
        {"mail to the system, in a frame", true, home, "mailto:a@b.test", NavigationType::Other, false, Where::System},
        {"scheme dropped by igs", true, home, "weird://x", NavigationType::LinkActivated, true, Where::Dropped},
        {"igs searches the scheme only", true, home, "tel:weird", NavigationType::LinkActivated, true, Where::System},
        {"about: frame dropped by igs", true, home, "about:blank", NavigationType::Other, false, Where::Dropped},
        {"page URL itself", true, home, home, NavigationType::LinkActivated, true, Where::InPlace},
        {"page URL in another writing", true, home, "http://HOME.test:80/./index.html", NavigationType::LinkActivated,
         true, Where::InPlace},
        {"subframe, even a btp link", true, home, "http://a.test/newpage", NavigationType::LinkActivated, false,
         Where::InPlace},
        {"xapp-target browser", false, home, "http://a.test/p?xapp-target=browser", NavigationType::LinkActivated, true,
         Where::System},
        {"browser wins over btp", false, home, "http://a.test/newpage?xapp-target=browser",
         NavigationType::LinkActivated, true, Where::System},
        {"xapp-target blank", false, home, "http://a.test/p?xapp-target=blank", NavigationType::LinkActivated, true,
         Where::NewPage},
        {"otp wins over blank", false, home, "http://a.test/outside?xapp-target=blank", NavigationType::LinkActivated,
         true, Where::System},
        {"xapp-target self, mode on", true, home, "http://a.test/p?xapp-target=self", NavigationType::LinkActivated,
         true, Where::InPlace},
        {"btp wins over self", true, home, "http://a.test/newpage?xapp-target=self", NavigationType::LinkActivated,
         true, Where::NewPage},
        {"otp", false, home, "https://a.test/outside", NavigationType::Other, true, Where::System},
        {"btp, mode off", false, home, "https://a.test/newpage", NavigationType::Other, true, Where::NewPage},
        {"mode off: link in place", false, home, "http://a.test/p", NavigationType::LinkActivated, true,
         Where::InPlace},
        {"mode on: link opens a page", true, home, "http://a.test/p", NavigationType::LinkActivated, true,
         Where::NewPage},
        {"mode on: a network page's file link is refused", true, home, "file:///tmp/x.html",
         NavigationType::LinkActivated, true, Where::Dropped},
        {"a network page's file link in place is refused", false, home, package + "www/about.html",
         NavigationType::LinkActivated, true, Where::Dropped},
        {"a network page's file frame is refused", true, home, "file:///etc/passwd", NavigationType::Other, false,
         Where::Dropped},
        {"a redirect to a file is refused", false, home, "file:///etc/passwd", NavigationType::Other, true,
         Where::Dropped},
        {"a network page's file in a new page is refused", false, home, "file:///etc/passwd?xapp-target=blank",
         NavigationType::LinkActivated, true, Where::Dropped},
        {"mode on: a package page's link opens a package page", true, package + "www/index.html",
         package + "www/about.html", NavigationType::LinkActivated, true, Where::NewPage},
        {"mode off: a package page's link in place", false, package + "www/index.html", package + "www/about.html",
         NavigationType::LinkActivated, true, Where::InPlace},
        {"a package page's link out of the package is refused", false, package + "www/index.html", "file:///etc/passwd",
         NavigationType::LinkActivated, true, Where::Dropped},
        {"mode on: stp link in place", true, home, "http://a.test/stay", NavigationType::LinkActivated, true,
         Where::InPlace},
        {"mode on: form submitted in place", true, home, "http://a.test/p", NavigationType::FormSubmitted, true,
         Where::InPlace},
        {"mode on: form resubmitted in place", true, home, "http://a.test/p", NavigationType::FormResubmitted, true,
         Where::InPlace},
        {"mode on: other navigation in place", true, home, "http://a.test/p", NavigationType::Other, true,
         Where::InPlace},
        {"mode on: reload in place", true, home, "http://a.test/p", NavigationType::Reload, true, Where::InPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.url);
        // Every other bit of b is cleared for the row, so only bit 2 bears on the route.
        model_->b = c.navigationMode ? (1u << 2) : 0;
        engine().setURL(c.current);
        std::size_t pages = nav->viewControllers().size();
        std::size_t opened = Application::shared().openedURLs().size();

        auto policy = engine().decideAction(TestWebEngine::action(c.url, c.type, c.mainFrame));
        ASSERT_TRUE(policy) << "the decision is given at once";
        EXPECT_EQ(*policy, c.where == Where::InPlace ? NavigationActionPolicy::Allow : NavigationActionPolicy::Cancel)
            << name(c.where);

        const auto& urls = Application::shared().openedURLs();
        if (c.where == Where::System) {
            ASSERT_EQ(urls.size(), opened + 1);
            EXPECT_EQ(urls.back(), c.url);
        } else {
            EXPECT_EQ(urls.size(), opened) << "nothing goes to the system";
        }
        if (c.where == Where::NewPage) {
            ASSERT_EQ(nav->viewControllers().size(), pages + 1);
            EXPECT_EQ(topPage()->url(), c.url);
            EXPECT_EQ(topPage()->urlReferer(), c.current) << "the referer is the current URL";
            // Returns to the root, so the next row acts on the root page and counts pages from the
            // same stack.
            nav->popToRootViewController(false);
            advance(1);
        } else {
            EXPECT_EQ(nav->viewControllers().size(), pages) << "no page opens";
        }
    }
}

// Calls the delegate method directly with a counting handler, over URLs that take each route: a
// new page, the system, an igs drop, a bridge link and a fragment in place. An answer given twice
// or never shows as a wrong count.
TEST_F(PagePolicyTest, EveryActionIsAnsweredExactlyOnce) {
    launchWith(routingConfig(config()));
    model_->b = 1u << 2;
    for (const char* url : {"http://a.test/p", "tel:1", "weird:x", "jsbridge:x", "http://home.test/index.html#x"}) {
        SCOPED_TRACE(url);
        int calls = 0;
        root->decidePolicyForNavigationAction(*root->webView(), TestWebEngine::action(url),
                                              [&](NavigationActionPolicy) { ++calls; });
        EXPECT_EQ(calls, 1);
        // In mode on, the first URL pushes a page, so the stack is brought back before the next
        // URL.
        nav->popToRootViewController(false);
        advance(1);
    }
}

TEST_F(PagePolicyTest, WithoutConfigurationNoSchemeIsDropped) {
    launchWith(routingConfig(config()));
    Net::setVQ(nullptr);
    auto policy = engine().decideAction(TestWebEngine::action("weird://x", NavigationType::LinkActivated));
    EXPECT_EQ(policy, NavigationActionPolicy::Cancel);
    ASSERT_FALSE(Application::shared().openedURLs().empty());
    EXPECT_EQ(Application::shared().openedURLs().back(), "weird://x");
}

// ---- rule choice ----

Json ruleConfig(Json c) {
    // Defaults with share on, then three rules. '/shop/' replaces the style and sets share off,
    // '/shop/item' gives only a script, and '([' is not a valid pattern and never takes effect in
    // these tests.
    c["page"] = Json{{"style", "http://s.test/default.css"}, {"script", "http://s.test/default.js"}, {"share", true}};
    c["pages"] = Json::array({Json{{"pattern", "/shop/"}, {"style", "http://s.test/shop.css"}, {"share", false}},
                              Json{{"pattern", "/shop/item"}, {"script", "http://s.test/item.js"}},
                              Json{{"pattern", "(["}, {"style", "http://s.test/never.css"}}});
    return c;
}

// The URL matches both '/shop/' and '/shop/item', and only the last match is laid over a copy of
// the defaults. So the style stays default.css and the script becomes item.js. share comes out
// false although '/shop/item' names none, and the model's own defaults keep all three values.
TEST_F(PagePolicyTest, TheLastMatchingRuleIsLaidOverTheDefaultsAlone) {
    launchWith(ruleConfig(config()));
    ASSERT_TRUE(root->vqPage());
    EXPECT_EQ(root->vqPage(), model_->page) << "no match on the first choice: the shared defaults";

    root->initVQPage(std::string("http://home.test/shop/item?id=1"));
    auto rules = root->vqPage();
    ASSERT_TRUE(rules);
    EXPECT_NE(rules, model_->page) << "a copy, the defaults stay as they were";
    EXPECT_EQ(rules->style, "http://s.test/default.css") << "the earlier match leaves nothing behind";
    EXPECT_EQ(rules->script, "http://s.test/item.js");
    EXPECT_FALSE(rules->share) << "share is always taken from the rule";
    EXPECT_EQ(model_->page->style, "http://s.test/default.css");
    EXPECT_EQ(model_->page->script, "http://s.test/default.js");
    EXPECT_TRUE(model_->page->share);

    // As the only match, the upper-case path takes the shop style while the script stays the
    // default.
    root->initVQPage(std::string("http://home.test/SHOP/list"));
    EXPECT_EQ(root->vqPage()->style, "http://s.test/shop.css") << "patterns ignore case";
    EXPECT_EQ(root->vqPage()->script, "http://s.test/default.js");
}

// The root and a page started fresh on the same plain URL end with different rules. The root keeps
// the shop rule it picked up on the way, while the new page gets the model's shared defaults
// object itself.
TEST_F(PagePolicyTest, APageKeepsItsRulesForUrlsThatMatchNone) {
    launchWith(ruleConfig(config()));
    // Mode off: links load in place and choose rules on the way.
    ASSERT_EQ(engine().decideAction(TestWebEngine::action("http://home.test/shop/a")), NavigationActionPolicy::Allow);
    EXPECT_EQ(root->vqPage()->style, "http://s.test/shop.css");
    ASSERT_EQ(engine().decideAction(TestWebEngine::action("http://home.test/plain")), NavigationActionPolicy::Allow);
    EXPECT_EQ(root->vqPage()->style, "http://s.test/shop.css") << "no match keeps the rule in force";

    // A fresh page on the second URL gets the defaults.
    auto web = UiHelper::startUrl(std::string("http://home.test/plain"), std::nullopt);
    advance(1);
    ASSERT_TRUE(web);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(topPage()->vqPage(), model_->page);
}

// Two thousand runaway rules against a URL that sets them off: the one
// decision gets one budget, the rules past it count as no match (a later rule
// that would match included), and the log says so once.
TEST_F(PagePolicyTest, OneDecisionTriesItsRulesWithinOneBudget) {
    Json c = config();
    c["page"] = Json{{"style", "http://s.test/default.css"}};
    Json pages = Json::array();
    for (int i = 0; i < 2000; ++i) pages.push_back(Json{{"pattern", "(a+)+$"}, {"style", "http://s.test/never.css"}});
    pages.push_back(Json{{"pattern", "a!$"}, {"style", "http://s.test/late.css"}});
    c["pages"] = pages;
    launchWith(c);
    ASSERT_EQ(root->vqPage()->style, "http://s.test/default.css");
    // Forty 'a's then '!'. '(a+)+$' cannot match because of the '!', and a backtracking search
    // tries every split of the a's before failing. 'a!$' matches this same text at once.
    const std::string url = "http://home.test/" + std::string(40, 'a') + "!";
    // Standard error is captured only around this one decision, so the log holds its report alone.
    testing::internal::CaptureStderr();
    const auto policy = engine().decideAction(TestWebEngine::action(url));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(policy, NavigationActionPolicy::Allow) << "it loads in place";
    EXPECT_EQ(root->vqPage()->style, "http://s.test/default.css");
    const std::string report = "the searches of one decision ran out of their budget";
    const auto at = log.find(report);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(report, at + 1), std::string::npos) << "reported more than once";
}

// With bit 2, the shop link is cancelled here and opened as a page. The root keeps the very same
// rules object.
TEST_F(PagePolicyTest, RoutingAwayDoesNotChangeTheRules) {
    launchWith(ruleConfig(config()));
    model_->b = 1u << 2;
    auto before = root->vqPage();
    EXPECT_EQ(engine().decideAction(TestWebEngine::action("http://home.test/shop/a")), NavigationActionPolicy::Cancel);
    EXPECT_EQ(root->vqPage(), before) << "a link opened as a new page leaves this page's rules";
    EXPECT_EQ(topPage()->vqPage()->style, "http://s.test/shop.css") << "the new page chooses its own";
}

// ---- response policy ----

TEST_F(PagePolicyTest, HttpErrorsShowTheErrorPageOnlyWithTheSwitch) {
    // Each case sets only bit 15 or nothing. With bit 15, a main-frame 401, 404 or 500 is
    // cancelled, stops the engine once and shows one error page. 400, 200 and a subframe 500 pass,
    // and without bit 15 every status passes.
    launchWith(config());
    struct Case {
        bool bit15;
        int status;
        bool mainFrame;
        bool errorPage;
    } cases[] = {
        {true, 404, true, true},  {true, 401, true, true},   {true, 500, true, true},   {true, 400, true, false},
        {true, 200, true, false}, {true, 500, false, false}, {false, 404, true, false}, {false, 503, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.bit15 ? " bit 15" : " no bit 15") +
                     (c.mainFrame ? "" : " subframe"));
        model_->b = c.bit15 ? (1u << 15) : 0;
        auto shown = errorPages().size();
        int stops = engine().stopCount();
        std::string url = "http://e.test/" + std::to_string(c.status);
        auto policy = engine().decideResponse(TestWebEngine::response(url, c.status, c.mainFrame));
        EXPECT_EQ(policy, c.errorPage ? NavigationResponsePolicy::Cancel : NavigationResponsePolicy::Allow);
        EXPECT_EQ(errorPages().size(), shown + (c.errorPage ? 1 : 0));
        EXPECT_EQ(engine().stopCount(), stops + (c.errorPage ? 1 : 0));
        if (c.errorPage) {
            // The button's call quotes the URL with backslash-escaped quotes, because the whole
            // page text sits inside the script's single-quoted string.
            EXPECT_NE(errorPages().back().find("location.replace(\\'" + url + "\\')"), std::string::npos);
        }
    }
    // Without a configuration every answer passes.
    Net::setVQ(nullptr);
    EXPECT_EQ(engine().decideResponse(TestWebEngine::response("http://e.test/x", 404)),
              NavigationResponsePolicy::Allow);
}

// navigate runs a whole navigation that gets a 404 answer. The cancelled response alone produces
// the error page.
TEST_F(PagePolicyTest, AnHttpErrorRoadShowsOneErrorPage) {
    launchWith(config());
    model_->b = 1u << 15;
    auto outcome = engine().navigate("http://e.test/missing", NavigationType::Other, 404);
    EXPECT_EQ(outcome.response, NavigationResponsePolicy::Cancel);
    EXPECT_FALSE(outcome.committed);
    // The engine's own "interrupted" failure that follows is not a second one.
    EXPECT_EQ(errorPages().size(), 1u);
}

// ---- load failures ----

TEST_F(PagePolicyTest, LoadFailures) {
    // These failures come before commit. An error with a description shows a page even without a
    // failing URL, and an empty description shows none. The cancelled load (302) and the policy
    // interruption (102) show nothing, while another policy error (101) is shown.
    launchWith(config());
    struct Case {
        const char* what;
        WebError error;
        bool errorPage;
    } cases[] = {
        {"unreachable", TestWebEngine::networkError("http://down.test/a"), true},
        {"no failing URL", WebError{"WebKitNetworkError", 1, "Could not connect", std::nullopt}, true},
        {"no description", WebError{"WebKitNetworkError", 1, "", std::string("http://down.test/b")}, false},
        {"load cancelled", WebError{"WebKitNetworkError", 302, "Load request cancelled", std::string("http://c.test/")},
         false},
        {"interrupted by policy",
         WebError{"WebKitPolicyError", 102, "Frame load interrupted", std::string("http://c.test/")}, false},
        {"other policy error", WebError{"WebKitPolicyError", 101, "Cannot show URL", std::string("http://c.test/p")},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = errorPages().size();
        // The provisional load starts on the failing URL, or on a fixed URL when the error has
        // none, so each failure comes before any commit.
        engine().startProvisional(c.error.failingURL.value_or("http://x.test/"));
        engine().failProvisional(c.error);
        ASSERT_EQ(errorPages().size(), shown + (c.errorPage ? 1 : 0));
        if (c.errorPage && c.error.failingURL) {
            EXPECT_NE(errorPages().back().find("location.replace(\\'" + *c.error.failingURL + "\\')"),
                      std::string::npos);
        }
    }
    // After a commit a failure leaves the page as it is.
    auto shown = errorPages().size();
    engine().fail(TestWebEngine::networkError("http://down.test/late"));
    EXPECT_EQ(errorPages().size(), shown);
}

// The title, message and button texts come from e_load_failed, e_no_network and e_reload. The
// template's '%%' becomes '%', and no '%@' is left.
TEST_F(PagePolicyTest, ErrorPageTextsComeFromTheStringTable) {
    launchWith(config());
    root->showError(*root->webView(), std::string("http://down.test/"));
    auto pages = errorPages();
    ASSERT_EQ(pages.size(), 1u);
    const std::string page = pages.back();
    auto& bundle = platform::Bundle::main();
    EXPECT_NE(page.find("<title>" + bundle.localizedString("e_load_failed") + "</title>"), std::string::npos);
    EXPECT_NE(page.find("<p>" + bundle.localizedString("e_no_network") + "<br>"), std::string::npos);
    EXPECT_NE(page.find(">" + bundle.localizedString("e_reload") + "</button>"), std::string::npos);
    EXPECT_NE(page.find("width:30%;margin:0 auto;padding-top:40%"), std::string::npos) << "%% became %";
    EXPECT_EQ(page.find("%@"), std::string::npos);
}

// The template is one script statement with exactly four '%@' places, as many as the texts
// errorPageScript takes. It also carries an inline image and separate rules for portrait and
// landscape.
TEST(PageErrorTemplateTest, Shape) {
    const auto& t = VQWebViewController::errorPageTemplate();
    EXPECT_EQ(t.rfind(kErrorPagePrefix, 0), 0u);
    EXPECT_EQ(t.substr(t.size() - 2), "';");
    std::size_t count = 0;
    // Each search resumes two characters past the last match, which is the length of '%@'.
    for (auto at = t.find("%@"); at != std::string::npos; at = t.find("%@", at + 2)) ++count;
    EXPECT_EQ(count, 4u);
    EXPECT_NE(t.find("data:image/png;base64,iVBORw0KGgo"), std::string::npos);
    EXPECT_NE(t.find("@media all and (orientation : portrait)"), std::string::npos);
    EXPECT_NE(t.find("@media all and (orientation : landscape)"), std::string::npos);
}

// ---- escaping of the error page ----

// Reads a script string literal that starts after `quote` at `from`; the
// decoded text and the index of its closing quote (npos when it never closes
// on the same line).
std::pair<std::string, std::size_t> readJsString(const std::string& s, std::size_t from, char quote) {
    std::string out;
    for (std::size_t i = from; i < s.size(); ++i) {
        char c = s[i];
        if (c == quote) return {out, i};
        if (c == '\n' || c == '\r' || s.compare(i, 3, "\xE2\x80\xA8") == 0 || s.compare(i, 3, "\xE2\x80\xA9") == 0)
            return {out, std::string::npos};
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character ends the loop and returns npos, the same as an
        // unclosed string.
        if (++i >= s.size()) break;
        char e = s[i];
        // Reads n hex digits after the escape letter and leaves i on the last of them. std::stoul
        // throws when no hex digit is there, which fails the test.
        auto hex = [&](std::size_t n) {
            unsigned v = std::stoul(s.substr(i + 1, n), nullptr, 16);
            i += n;
            return v;
        };
        switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'x': out += static_cast<char>(hex(2)); break;
            case 'u': {
                unsigned v = hex(4);
                if (v < 0x80) {
                    out += static_cast<char>(v);
                } else {
                    out += static_cast<char>(0xE0 | (v >> 12));
                    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (v & 0x3F));
                }
                break;
            }
            default: out += e;
        }
    }
    return {out, std::string::npos};
}

// &amp; is replaced last, so '&amp;lt;' becomes '&lt;' and not '<'. Only one level of entities is
// undone, as a browser does for an attribute value.
std::string htmlUnescape(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, std::strlen(from), to);
    return s;
}

// Every URL and every text carries a quote, a backslash, a line break or markup. The result is
// unwrapped in the browser's order: first the outer script string, then the onclick attribute's
// entities, then the handler's own string. At each level the content must end where the code does
// and give back the original text.
TEST(PageErrorTemplateTest, NoTextCanLeaveItsString) {
    const std::string nasty[] = {
        "http://a.test/it's",
        "http://a.test/\\'+alert(1)+'",
        "http://a.test/a\nb\r",
        "http://a.test/</script><script>alert(1)</script>",
        "http://a.test/\xE2\x80\xA8x\xE2\x80\xA9",
        "http://a.test/\"><img src=x onerror=alert(1)>",
        "http://a.test/?q=%27%22%3C&x=1#f",
    };
    for (const auto& url : nasty) {
        SCOPED_TRACE(url);
        // The first text must show in <title>. The others carry a backslash, a newline, both quote
        // kinds and ');', and each must stay inside its string.
        std::string script = VQWebViewController::errorPageScript("T'<b>", "M\\\n", url, "R\"');");
        ASSERT_EQ(script.rfind(kErrorPagePrefix, 0), 0u);
        auto [html, close] = readJsString(script, std::strlen(kErrorPagePrefix), '\'');
        ASSERT_NE(close, std::string::npos) << "the outer string ends on its line";
        EXPECT_EQ(script.substr(close), "';") << "and only at the template's end";
        // Searched in the raw script, since an HTML parser ends a script element at '</script'
        // even inside a string.
        EXPECT_EQ(script.find("</script"), std::string::npos);

        // The button's handler gives back exactly the URL.
        const std::string open = "onclick=\"";
        auto at = html.find(open);
        ASSERT_NE(at, std::string::npos);
        // The first raw double quote ends the attribute. That holds only if every quote inside the
        // handler is written as an entity.
        auto end = html.find('"', at + open.size());
        ASSERT_NE(end, std::string::npos);
        std::string handler = htmlUnescape(html.substr(at + open.size(), end - at - open.size()));
        const std::string call = "location.replace('";
        ASSERT_EQ(handler.rfind(call, 0), 0u) << handler;
        auto [target, targetClose] = readJsString(handler, call.size(), '\'');
        ASSERT_NE(targetClose, std::string::npos);
        EXPECT_EQ(handler.substr(targetClose), "')");
        EXPECT_EQ(target, url);

        // The texts are text, not markup.
        EXPECT_NE(html.find("<title>T&#39;&lt;b&gt;</title>"), std::string::npos) << html.substr(0, 400);
        EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    }
}

// ---- injection ----

TEST_F(PagePolicyTest, InjectionAtEachCommit) {
    // Each commit evaluates, in order, the script that turns text selection off (unless bit 10 is
    // set), then the style link, then the script tag. The two injected functions look for the ids
    // '-x-style' and '-x-script' first, so running them again on the same document adds nothing.
    auto c = config();
    c["page"] = Json{{"style", "http://s.test/a.css"}, {"script", "http://s.test/a.js"}};
    launchWith(c);
    struct Case {
        std::uint64_t b;
        bool selectionOff;
    } cases[] = {{0, true}, {1u << 10, false}};
    const std::string noSelection = "document.documentElement.style.webkitUserSelect='none'";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.b);
        model_->b = k.b;
        auto before = engine().evaluatedScripts().size();
        engine().commit();
        // Only scripts evaluated by this commit are compared. The cast gives the iterator offset a
        // signed type.
        std::vector<std::string> scripts(engine().evaluatedScripts().begin() + static_cast<long>(before),
                                         engine().evaluatedScripts().end());
        std::vector<std::string> expected;
        if (k.selectionOff) expected.push_back(noSelection);
        expected.push_back(
            "!function(){if(!document.getElementById('-x-style')){var a=document.createElement('link');a.id='-x-style',"
            "a.href='http://s.test/a.css',a.rel='stylesheet',a.type='text/css',"
            "document.getElementsByTagName('html')[0].appendChild(a)}}();");
        expected.push_back(
            "!function(){if(!document.getElementById('-x-script')){var a=document.createElement('script');"
            "a.id='-x-script',a.src='http://s.test/a.js',document.getElementsByTagName('html')[0].appendChild(a)}}();");
        EXPECT_EQ(scripts, expected);
    }
}

// An empty style and no script inject nothing beyond the selection rule. The second commit sets
// bit 10, so the last script evaluated is the style one, with the quote backslash-escaped.
TEST_F(PagePolicyTest, InjectionWithoutRulesOrTexts) {
    auto c = config();
    c["page"] = Json{{"style", ""}};
    launchWith(c);
    auto before = engine().evaluatedScripts().size();
    engine().commit();
    ASSERT_EQ(engine().evaluatedScripts().size(), before + 1) << "only the selection rule";

    // A rule URL that would end its quoted string stays inside it.
    model_->page->style = "x.css';alert(1);'";
    model_->b = 1u << 10;
    engine().commit();
    const auto& last = engine().evaluatedScripts().back();
    EXPECT_NE(last.find("a.href='x.css\\';alert(1);\\''"), std::string::npos) << last;
}

// With no page rules at all, not even the selection script is evaluated.
TEST_F(PagePolicyTest, NoRulesNoInjection) {
    launchWith(config());  // no "page" in the configuration
    EXPECT_FALSE(root->vqPage());
    auto before = engine().evaluatedScripts().size();
    engine().commit();
    EXPECT_EQ(engine().evaluatedScripts().size(), before);
}

}  // namespace

namespace {

// Bits 8 and 2 are set. A second jsBridge() call keeps the bridge made at launch. Actions that now
// pass through its transport are still routed by the page: the jsbridge link is cancelled without
// a page, and the http link is cancelled and opened as one.
TEST_F(PagePolicyTest, WithTheBridgeSwitchThePageKeepsRoutingItsNavigations) {
    auto c = routingConfig(config());
    c["b"] = (1u << 8) | (1u << 2);
    launchWith(c);
    ASSERT_TRUE(root->bridge()) << "bit 8 installs the bridge";
    auto bridge = root->bridge();
    root->jsBridge();
    EXPECT_EQ(root->bridge(), bridge) << "once per page";

    // Through the transport: a "jsbridge:" link is cancelled, a link opens a page.
    EXPECT_EQ(engine().decideAction(TestWebEngine::action("jsbridge:%5B%5D")), NavigationActionPolicy::Cancel);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(engine().decideAction(TestWebEngine::action("http://a.test/p")), NavigationActionPolicy::Cancel);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// With the bridge in place, a basic-auth challenge is answered with default handling. The 401 that
// follows then meets the bit 15 rule and leaves exactly one error page.
TEST_F(PagePolicyTest, AServerAskingForCredentialsGetsNoneAndTheLoadGoesOn) {
    auto c = config();
    c["b"] = (1u << 8) | (1u << 15);
    launchWith(c);
    ASSERT_TRUE(root->bridge());
    auto challenge = TestWebEngine::basicChallenge("home.test", 80, "members");
    EXPECT_EQ(engine().challenge(challenge), platform::web::AuthChallengeDisposition::PerformDefaultHandling);
    // The server's 401 answer then comes as any other: with bit 15, the error page.
    EXPECT_EQ(engine().decideResponse(TestWebEngine::response(kHome, 401)), NavigationResponsePolicy::Cancel);
    EXPECT_EQ(errorPages().size(), 1u);
}

}  // namespace
