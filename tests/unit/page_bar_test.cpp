// The page's navigation bar and display options: the bar's buttons per
// page and rule, their taps, the "more" sheet, the share and "more"
// switches of the bridge, title rules, action icons and the logo sized to
// the bar, colours, the bar, orientation and refresh from the options, and
// how options merge.

#include "page_fixture.h"

#include "platform/media/image.h"
#include "platform/ui/gesture.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "services/vq_qr_view_controller.h"
#include "ui/vq_more_actions.h"

#include <cmath>

using namespace pagetest;
using platform::ui::BarButtonItem;
using platform::ui::Color;
using platform::ui::ImageView;

namespace {

using Tags = std::vector<int>;
// tagsOf reports 0 for the logo, so the tables can put kLogo where the logo sits among the left
// items.
constexpr int kLogo = 0;  // the logo's bar button carries no tag

// Keeps the bar's order, so comparing with a table checks order as well as membership.
Tags tagsOf(const std::vector<std::shared_ptr<BarButtonItem>>& items) {
    Tags tags;
    for (const auto& item : items) tags.push_back(item->tag);
    return tags;
}

// Returns the first item with the tag, or nullptr. Callers that call trigger() on the result
// directly rely on the tag being present.
std::shared_ptr<BarButtonItem> itemWithTag(const std::vector<std::shared_ptr<BarButtonItem>>& items, int tag) {
    for (const auto& item : items)
        if (item->tag == tag) return item;
    return nullptr;
}

// Components are fractions of 1 compared with byte/255; for example, 0x10 becomes 16/255.
// ASSERT_TRUE returns from this helper only, so a missing colour skips the component checks
// without ending the test.
void expectColor(const std::optional<Color>& actual, double r, double g, double b) {
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->r, r / 255.0, 1e-9);
    EXPECT_NEAR(actual->g, g / 255.0, 1e-9);
    EXPECT_NEAR(actual->b, b / 255.0, 1e-9);
    EXPECT_EQ(actual->a, 1);
}

class PageBarTest : public PageTest {
protected:
    void SetUp() override {
        // The fixture's own setup runs first, so the icon route is added to its server.
        PageTest::SetUp();
        // A 40 x 20 icon (pixels, scale 1).
        platform::Image icon(40, 20, std::vector<std::uint8_t>(40 * 20 * 4, 200));
        auto png = icon.pngData();
        std::string body(png.begin(), png.end());
        // The lambda copies body, so the PNG bytes outlive SetUp for every later request.
        server.route("GET", "/icon.png", [body](const Request&) { return Reply::bytes(body, "image/png"); });
    }
    std::string iconUrl() { return server.url("/icon.png"); }

    // Pushes without animation, advances once, then lays the window out, so bar items and frames
    // are in place before any checks.
    std::shared_ptr<VQWebViewController> push(const std::string& url) {
        auto page = VQWebViewController::initWithUrl(url, std::nullopt);
        nav->pushViewController(page, false);
        advance(1);
        window->layoutIfNeeded();
        return page;
    }
    // Drops the window, navigation controller and root page and clears Net's VQ before launching
    // again. Each case in a table therefore starts from its own configuration, not the previous
    // case's.
    void relaunch(const Json& configuration) {
        window.reset();
        nav.reset();
        root.reset();
        Net::setVQ(nullptr);
        launch(configuration);
    }
    // Waits for the icon downloads of a page's bar.
    bool waitForImage(const std::shared_ptr<ImageView>& view) {
        // Runs the loop until the view holds an image, with 60 passed as the limit. Returns false
        // if the image never arrives.
        return env.loop().runUntil([&] { return view->image() != nullptr; }, 60);
    }
    std::shared_ptr<ImageView> customImageView(const std::shared_ptr<BarButtonItem>& item) {
        // A null item gives null, and so does a custom view that is not an ImageView.
        return item ? std::dynamic_pointer_cast<ImageView>(item->customView) : nullptr;
    }
};

// ---- the bar's buttons ----

TEST_F(PageBarTest, ButtonsOnTheRootAndOnPushedPages) {
    // Tags in the tables: 101 left icon, 102 right icon, 103 home, 104 QR, 105 share, 106 more.
    // The cases show the root keeps the left icon, QR and the logo on the left, while pushed pages
    // keep only more, share and the right icon. On the right, more comes first, then share, the
    // right icon and home.
    struct Case {
        const char* name;
        std::uint64_t b;
        Json rules;
        bool logo;
        const char* pushedUrl;
        Tags rootLeft, rootRight, pushedLeft, pushedRight;
    } cases[] = {
        {"nothing configured", 0, Json::object(), false, "http://x.test/p", {}, {}, {}, {}},
        {"QR with bit 1, home with bit 7: root only",
         (1ull << 1) | (1ull << 7),
         Json::object(),
         false,
         "http://x.test/p",
         {104},
         {103},
         {},
         {}},
        {"more and share from the rules on every page",
         0,
         Json{{"share", true}, {"actions", Json::array({Json{{"title", "A"}, {"url", "javascript:1"}}})}},
         false,
         "http://x.test/p",
         {},
         {106, 105},
         {},
         {106, 105}},
        {"the URL's xapp-share=0 hides the rules' share",
         0,
         Json{{"share", true}},
         false,
         "http://x.test/p?xapp-share=0",
         {},
         {105},
         {},
         {}},
        {"the URL's xapp-share=yes shows it against the rules",
         0,
         Json{{"share", false}},
         false,
         "http://x.test/p?xapp-share=yes",
         {},
         {},
         {},
         {105}},
        {"icons: left on the root only, right everywhere",
         (1ull << 1) | (1ull << 7),
         Json{{"left", {{"icon", "ICON"}, {"url", "javascript:1"}}},
              {"right", {{"icon", "ICON"}, {"url", "http://r.test/"}}}},
         false,
         "http://x.test/p",
         {101, 104},
         {102, 103},
         {},
         {102}},
        {"actions with a title but no icon get no button",
         0,
         Json{{"left", {{"title", "L"}, {"url", "javascript:1"}}}, {"right", {{"title", "R"}, {"icon", ""}}}},
         false,
         "http://x.test/p",
         {},
         {},
         {},
         {}},
        {"all at once, in order",
         (1ull << 1) | (1ull << 7),
         Json{{"share", true},
              {"actions", Json::array({Json{{"title", "A"}}})},
              {"left", {{"icon", "ICON"}}},
              {"right", {{"icon", "ICON"}}}},
         true,
         "http://x.test/p",
         {101, 104, kLogo},
         {106, 105, 102, 103},
         {},
         {106, 105, 102}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Json rules = k.rules;
        // "ICON" stands for the served icon's URL and is filled in per case. A side whose icon is
        // anything else, such as the empty one, is left as it is.
        for (const char* side : {"left", "right"})
            if (rules.contains(side) && rules[side].value("icon", "") == "ICON") rules[side]["icon"] = iconUrl();
        Json c = config();
        // b is the bit field the case names describe; the cases that set bits 1 and 7 turn on QR
        // and home.
        c["b"] = k.b;
        c["page"] = rules;
        if (k.logo) c["navLogo"] = iconUrl();
        relaunch(c);
        EXPECT_EQ(tagsOf(root->navigationItem()->leftBarButtonItems()), k.rootLeft);
        EXPECT_EQ(tagsOf(root->navigationItem()->rightBarButtonItems()), k.rootRight);
        // The pushed URL can carry xapp-share, which overrides the rules' share in either
        // direction.
        auto page = push(k.pushedUrl);
        EXPECT_EQ(tagsOf(page->navigationItem()->leftBarButtonItems()), k.pushedLeft);
        EXPECT_EQ(tagsOf(page->navigationItem()->rightBarButtonItems()), k.pushedRight);
        // Made on every page, shown or not.
        ASSERT_TRUE(page->btnActions());
        ASSERT_TRUE(page->btnShare());
        EXPECT_EQ(page->btnActions()->tag, 106);
        EXPECT_EQ(page->btnShare()->tag, 105);
        // The share button carries an image even on pages whose bar does not show it.
        EXPECT_TRUE(page->btnShare()->image) << "the package's \"share\" image";
    }
}

TEST_F(PageBarTest, APageWithoutConfigurationGetsNoButtons) {
    // Made without launching, so no configuration exists. After page(), the bar must hold no right
    // items and no share button.
    auto page = VQWebViewController::initWithUrl(std::string("http://x.test/"), std::nullopt);
    page->page();
    EXPECT_TRUE(page->navigationItem()->rightBarButtonItems().empty());
    EXPECT_FALSE(page->btnShare());
}

// ---- icons ----

TEST_F(PageBarTest, IconsAndTheLogoAreAsHighAsTheBarAndOnlyActionIconsAreTinted) {
    // The left icon and the logo both use the 40 by 20 served picture.
    Json c = config();
    c["b"] = 1ull << 2;  // bar shown
    c["page"] = Json{{"left", {{"icon", iconUrl()}, {"url", "javascript:1"}}}};
    c["navLogo"] = iconUrl();
    launch(c);
    const auto& left = root->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(tagsOf(left), (Tags{101, kLogo}));
    auto icon = customImageView(left[0]);
    auto logo = customImageView(left[1]);
    ASSERT_TRUE(icon && logo);
    EXPECT_EQ(icon->tag(), 101);
    // Both images arrive by download, so frames are checked only after each view holds its image.
    ASSERT_TRUE(waitForImage(icon));
    ASSERT_TRUE(waitForImage(logo));
    double h = nav->navigationBar()->frame().height;
    ASSERT_EQ(h, 44);
    // 40 x 20 scaled to the bar's height; the bar places them by that size.
    window->layoutIfNeeded();
    // 40 by 20 scaled to the 44-point bar keeps its 2:1 ratio and becomes 88 by 44. The icon sits
    // at x 8, and the logo follows at 8 + 88 + 8 = 104.
    EXPECT_EQ(icon->frame(), (platform::ui::Rect{8, 0, 88, 44}));
    EXPECT_EQ(logo->frame(), (platform::ui::Rect{8 + 88 + 8, 0, 88, 44}));
    // Only the action icon renders as a template, so the bar's tint colours it while the logo
    // keeps its own colours.
    EXPECT_TRUE(icon->rendersAsTemplate());
    EXPECT_FALSE(logo->rendersAsTemplate());
    EXPECT_TRUE(icon->isUserInteractionEnabled());
    // Exactly one recognizer: the one that handleTap receives in the tap test.
    EXPECT_EQ(icon->gestureRecognizers().size(), 1u);
    EXPECT_TRUE(logo->gestureRecognizers().empty()) << "the logo is not tappable";
}

TEST_F(PageBarTest, AnIconThatCannotBeDownloadedLeavesAnEmptyViewOfNoSize) {
    Json c = config();
    // The icon URL points at a path the test gives no route.
    c["page"] = Json{{"right", {{"icon", server.url("/missing.png")}, {"url", "javascript:1"}}}};
    launch(c);
    auto icon = customImageView(itemWithTag(root->navigationItem()->rightBarButtonItems(), 102));
    ASSERT_TRUE(icon);
    // Until the download has failed and reported.
    env.loop().runUntilIdle();
    bool asked = false;
    // Confirms the download was attempted, so an empty view means a failed load rather than one
    // that never started.
    for (const auto& r : server.requests()) asked = asked || r.path == "/missing.png";
    ASSERT_TRUE(asked);
    EXPECT_FALSE(icon->image());
    // After the failure the view stays empty and takes no room in the bar.
    EXPECT_EQ(icon->frame().size(), (platform::ui::Size{0, 0}));
}

// ---- taps ----

TEST_F(PageBarTest, TappingTheIconsRunsTheirActions) {
    Json c = config();
    c["b"] = 1ull << 2;
    c["page"] = Json{{"left", {{"icon", iconUrl()}, {"url", "javascript:leftTapped()"}}},
                     {"right", {{"icon", iconUrl()}, {"url", "http://r.test/next"}}}};
    launch(c);
    // The URL set here becomes the referer of the page that the right icon opens.
    engineOf(root).setURL(std::string("http://home.test/now.html"));
    auto left = customImageView(itemWithTag(root->navigationItem()->leftBarButtonItems(), 101));
    auto right = customImageView(itemWithTag(root->navigationItem()->rightBarButtonItems(), 102));
    ASSERT_TRUE(left && right);

    // The left icon's javascript: URL is evaluated in the page's engine. The right icon's http URL
    // opens a new page instead, which is checked after the advance.
    root->handleTap(*left->gestureRecognizers()[0]);
    EXPECT_TRUE(engineOf(root).evaluated("javascript:leftTapped()"));

    root->handleTap(*right->gestureRecognizers()[0]);
    advance(1);
    auto opened = topPage();
    ASSERT_NE(opened, root);
    EXPECT_EQ(opened->url(), "http://r.test/next");
    EXPECT_EQ(opened->urlReferer(), "http://home.test/now.html") << "the web view's current URL is the referer";
}

TEST_F(PageBarTest, HomeLoadsThePageUrlAndQrPresentsTheScanScreen) {
    Json c = config();
    c["b"] = (1ull << 1) | (1ull << 7);
    launch(c);
    // The first load is completed so the home button's load is counted alone: exactly one more,
    // for kHome.
    engineOf(root).completeLastLoad();
    const auto& right = root->navigationItem()->rightBarButtonItems();
    const auto& left = root->navigationItem()->leftBarButtonItems();
    auto loadsBefore = engineOf(root).loads().size();
    itemWithTag(right, 103)->trigger();
    ASSERT_EQ(engineOf(root).loads().size(), loadsBefore + 1);
    EXPECT_EQ(engineOf(root).lastLoad()->request.url, kHome);

    // QR is triggered from the left items, and its screen is presented rather than pushed.
    itemWithTag(left, 104)->trigger();
    advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<VQQrViewController>(nav->presentedViewController()))
        << "presented over the navigation controller";
}

TEST_F(PageBarTest, MoreShowsTheActionsAndRunsTheChosenOne) {
    Json c = config();
    // The third action has no URL. The sheet's indexes are 0 One, 1 Two, 2 No URL and 3 cancel,
    // four buttons in all.
    c["page"] = Json{
        {"actions", Json::array({Json{{"title", "One"}, {"url", "javascript:one()"}},
                                 Json{{"title", "Two"}, {"url", "javascript:two()"}}, Json{{"title", "No URL"}}})}};
    launch(c);
    auto more = itemWithTag(root->navigationItem()->rightBarButtonItems(), 106);
    ASSERT_TRUE(more);
    more->trigger();
    ASSERT_TRUE(root->moreActions());
    auto sheet = root->moreActions()->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_EQ(sheet->numberOfButtons(), 4);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Two");
    EXPECT_EQ(sheet->cancelButtonIndex, 3);
    ASSERT_TRUE(sheet->tapButton(1));
    EXPECT_TRUE(engineOf(root).evaluated("javascript:two()"));
    EXPECT_FALSE(engineOf(root).evaluated("javascript:one()"));
    advance(1);

    // The sheet is made once and reused; an action without URL and cancel do nothing.
    auto scripts = engineOf(root).evaluatedScripts().size();
    // The script count taken just before must not grow through the No URL and cancel taps.
    more->trigger();
    EXPECT_EQ(root->moreActions()->sheet(), sheet);
    ASSERT_TRUE(sheet->tapButton(2));
    advance(1);
    more->trigger();
    ASSERT_TRUE(sheet->tapButton(3));
    advance(1);
    EXPECT_EQ(engineOf(root).evaluatedScripts().size(), scripts);
    EXPECT_EQ(topPage(), root);
}

TEST_F(PageBarTest, MoreWithoutActionsToastsInTheWebView) {
    launch(config());
    // uiActions(true) puts the more button on a bar whose page has no actions.
    root->uiActions(true);  // the button shown by the bridge on a page without actions
    auto more = itemWithTag(root->navigationItem()->rightBarButtonItems(), 106);
    ASSERT_TRUE(more);
    // With no actions, the tap shows one HUD on the web view and builds no sheet.
    more->trigger();
    auto huds = platform::ui::HUD::allHUDsForView(root->webView());
    ASSERT_EQ(huds.size(), 1u);
    EXPECT_EQ(huds[0]->labelText(), "No Action Defined");
    EXPECT_FALSE(root->moreActions());
}

TEST_F(PageBarTest, ActionsWithoutUrlAndOtherTagsDoNothing) {
    launch(config());
    engineOf(root).completeLastLoad();
    auto loads = engineOf(root).loads().size();
    // A null action, one with no URL set and one with an empty URL, then a tap from an item whose
    // tag 107 matches no button. None of them may load, run a script, push or present.
    root->doActionClick(nullptr);
    auto noUrl = std::make_shared<VQActionModel>();
    root->doActionClick(noUrl);
    noUrl->url = "";
    root->doActionClick(noUrl);
    BarButtonItem other;
    other.tag = 107;
    root->handleTap(other);
    advance(1);
    EXPECT_EQ(engineOf(root).loads().size(), loads);
    EXPECT_TRUE(engineOf(root).evaluatedScripts().empty());
    EXPECT_EQ(topPage(), root);
    EXPECT_FALSE(nav->presentedViewController());
}

// ---- the "more" sheet ----

TEST(VQMoreActionsTest, ReportsTheIndexOfAnActionAndNothingForCancel) {
    testsupport::TestEnv env;
    std::vector<std::shared_ptr<VQActionModel>> actions;
    for (const char* title : {"a", "b", "c"}) {
        actions.push_back(std::make_shared<VQActionModel>());
        actions.back()->title = title;
    }
    std::vector<int> taps;
    // The callback receives the index of the chosen action. With three actions the cancel button
    // is index 3 and calls nothing.
    auto more = VQMoreActions::initWithActions(actions, [&](int i) { taps.push_back(i); });
    ASSERT_TRUE(more->sheet());
    EXPECT_EQ(more->sheet()->numberOfButtons(), 4);
    more->actionSheet(*more->sheet(), 1);
    more->actionSheet(*more->sheet(), 3);
    EXPECT_EQ(taps, std::vector<int>{1});

    // With no actions there is no sheet, and showInView is still called on it with a null view. A
    // nullopt list with a null callback also yields no sheet.
    auto empty = VQMoreActions::initWithActions(std::vector<std::shared_ptr<VQActionModel>>{},
                                                [&](int i) { taps.push_back(i); });
    EXPECT_FALSE(empty->sheet());
    empty->showInView(nullptr);
    EXPECT_FALSE(VQMoreActions::initWithActions(std::nullopt, nullptr)->sheet());
}

// ---- the bridge's share and "more" switches ----

TEST_F(PageBarTest, ShareAndMoreSwitches) {
    // Each case launches with its actions, share rule and home bit, then flips one switch. The
    // expected right items put more first, share next and home last, and never show share twice.
    struct Case {
        const char* name;
        bool actions, share, home;  // what the page shows at first (home: bit 7)
        bool onShare;               // uiShare, else uiActions
        bool show;
        Tags expected;
    } cases[] = {
        {"share goes inside more", true, false, true, true, true, {106, 105, 103}},
        {"share first when more is absent", false, false, true, true, true, {105, 103}},
        {"share alone on an empty bar", false, false, false, true, true, {105}},
        {"share shown twice stays once", true, true, false, true, true, {106, 105}},
        {"share removed", true, true, true, true, false, {106, 103}},
        {"share off on an empty bar", false, false, false, true, false, {}},
        {"more always outermost", false, true, true, false, true, {106, 105, 103}},
        {"more removed leaves no buttons", true, false, false, false, false, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Json c = config();
        // Only bit 7 (home) may be set here, so the right side holds at most more, share and home.
        c["b"] = k.home ? (1ull << 7) : 0;
        Json rules{{"share", k.share}};
        if (k.actions) rules["actions"] = Json::array({Json{{"title", "A"}}});
        c["page"] = rules;
        relaunch(c);
        if (k.onShare)
            root->uiShare(k.show);
        else
            root->uiActions(k.show);
        EXPECT_EQ(tagsOf(root->navigationItem()->rightBarButtonItems()), k.expected);
        // The placed items must be the very objects held as btnShare and btnActions.
        for (const auto& item : root->navigationItem()->rightBarButtonItems()) {
            if (item->tag == 105) {
                EXPECT_EQ(item, root->btnShare());
            }
            if (item->tag == 106) {
                EXPECT_EQ(item, root->btnActions());
            }
        }
    }
}

// ---- title ----

TEST_F(PageBarTest, TitleRules) {
    // The configuration title wins on the root unless a logo is set, which leaves the root
    // untitled. An empty configuration title falls back to the rules. Pushed pages show the
    // document's title only when showTitle is on.
    struct Case {
        const char* name;
        std::optional<std::string> configTitle;
        bool logo;
        bool showTitle;           // the page rules'
        std::string rootTitle;    // after the page's own title "Doc" arrives
        std::string pushedTitle;  // the same on a pushed page
    } cases[] = {
        {"the configuration's title on the root", "App", false, true, "App", "Doc"},
        {"the logo stands in the root's bar", "App", true, true, "", "Doc"},
        {"no configuration title: the rules decide", std::nullopt, false, true, "Doc", "Doc"},
        {"rules without titles", std::nullopt, false, false, "", ""},
        {"an empty configuration title counts as none", "", false, true, "Doc", "Doc"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Json c = config();
        if (k.configTitle) c["title"] = *k.configTitle;
        if (k.logo) c["navLogo"] = iconUrl();
        c["page"] = Json{{"showTitle", k.showTitle}};
        relaunch(c);
        // The page's own title "Doc" arrives through the engine after launch.
        engineOf(root).setTitle(std::string("Doc"));
        EXPECT_EQ(root->title(), k.rootTitle);
        auto titled = VQOptions::init();
        titled->setTitleText("Set");
        root->setOptions(titled);
        // An options title replaces the document's title only where that title would show: "Doc"
        // becomes "Set", while "App" or "" stays.
        EXPECT_EQ(root->title(), k.rootTitle == "Doc" ? "Set" : k.rootTitle) << "options follow the same rules";

        auto page = push("http://x.test/p");
        engineOf(page).setTitle(std::string("Doc"));
        EXPECT_EQ(page->title(), k.pushedTitle);
    }
}

// ---- options ----

TEST_F(PageBarTest, UnsetValuesNeverClearAMerge) {
    // The xapp- query values seed the pushed page's options; %23 is an encoded '#'.
    launch(config());
    auto page = push("http://x.test/p?xapp-titleColor=%23112233&xapp-fullScreen=1&xapp-refresh=0");
    // A reference to the page's record, so the checks below see setOptions merging into it in
    // place.
    auto& opt = *page->options();
    ASSERT_EQ(opt.titleColor(), "#112233");
    ASSERT_EQ(opt.fullScreen(), 1);

    auto unset = VQOptions::init();
    unset->setTitleColor(std::string(""));
    unset->setShowTitle(-1);
    unset->setRefresh(-5);
    // A copy taken before the merge, compared whole afterwards.
    auto before = opt;
    page->setOptions(unset);
    EXPECT_EQ(opt, before) << "empty texts and negative numbers change nothing";

    auto some = VQOptions::init();
    some->setTitleTextColor(std::string("#abcdef"));
    // Unlike the negatives above, 0 counts as a value, so fullScreen moves from 1 to 0.
    some->setFullScreen(0);
    some->setStatusBarBlackText(1);
    page->setOptions(some);
    EXPECT_EQ(opt.titleColor(), "#112233") << "kept";
    EXPECT_EQ(opt.titleTextColor(), "#abcdef");
    EXPECT_EQ(opt.fullScreen(), 0);
    EXPECT_EQ(opt.statusBarBlackText(), 1);
    EXPECT_EQ(opt.refresh(), 0) << "kept";
}

TEST_F(PageBarTest, TheBarFollowsShowTitle) {
    Json c = config();
    c["b"] = 1ull << 2;
    launch(c);
    ASSERT_FALSE(nav->isNavigationBarHidden());
    auto o = VQOptions::init();
    // A fresh record has showTitle -1.
    root->setOptions(o);
    EXPECT_FALSE(nav->isNavigationBarHidden()) << "-1 leaves the bar";
    o->setShowTitle(0);
    root->setOptions(o);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(root->options()->showTitle(), 0);
    // The bridge can show the bar again, and it writes 1 back into the options.
    root->uiNavigation(true);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(root->options()->showTitle(), 1) << "the bridge's change is kept for the next appearance";
}

TEST_F(PageBarTest, TheHomeUrlsNavigationSwitchShowsTheRootsBar) {
    Json c = config();
    // The navigation switch in the home URL's query shows the root's bar and is stored as
    // showTitle 1.
    c["url"] = "http://home.test/?xapp-navigation=1";
    launch(c);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(root->options()->showTitle(), 1);
}

TEST_F(PageBarTest, RefreshSwitch) {
    launch(config());
    auto scroll = root->webView()->scrollView();
    // Bouncing is the pull that reveals the refresh header.
    ASSERT_TRUE(scroll->bounces) << "on by default";
    auto header = scroll->refreshHeader();
    ASSERT_TRUE(header);

    auto o = VQOptions::init();
    o->setRefresh(0);
    root->setOptions(o);
    EXPECT_FALSE(scroll->bounces);
    EXPECT_EQ(scroll->refreshHeader(), header) << "the header stays, it just cannot be pulled";
    // A stored 2 changes no bouncing; uiRefresh(true) below turns it on and records 1.
    o->setRefresh(2);
    root->setOptions(o);
    EXPECT_EQ(root->options()->refresh(), 2) << "merged";
    EXPECT_FALSE(scroll->bounces) << "but neither on nor off";
    root->uiRefresh(true);
    EXPECT_TRUE(scroll->bounces);
    EXPECT_EQ(root->options()->refresh(), 1);
}

TEST_F(PageBarTest, ColoursFromTheOptionsOrTheConfiguration) {
    Json c = config();
    // cbg tints the bar, cft colours both the bar's items and its title text, and csb colours the
    // page view's background.
    c["cbg"] = "#102030";
    c["cft"] = "#405060";
    c["csb"] = "#708090";
    launch(c);
    auto bar = nav->navigationBar();
    expectColor(bar->barTintColor(), 0x10, 0x20, 0x30);
    expectColor(bar->tintColor(), 0x40, 0x50, 0x60);
    expectColor(bar->titleTextColor(), 0x40, 0x50, 0x60);
    expectColor(root->view()->backgroundColor(), 0x70, 0x80, 0x90);

    // The pushed page's xapp colours override the bar's tint and item colour while the page is on
    // top.
    auto page = push("http://x.test/p?xapp-titleColor=%23010203&xapp-titleTextColor=%23040506");
    expectColor(bar->barTintColor(), 1, 2, 3);
    expectColor(bar->tintColor(), 4, 5, 6);
    // The configuration's colour for what the page leaves unset.
    expectColor(page->view()->backgroundColor(), 0x70, 0x80, 0x90);
    auto o = VQOptions::init();
    o->setStatusBarColor(std::string("#0a0b0c"));
    // The options' status bar colour replaces the configuration's background on this page.
    page->setOptions(o);
    expectColor(page->view()->backgroundColor(), 10, 11, 12);

    nav->popViewController(false);
    advance(1);
    // The root takes its colours back as it appears.
    expectColor(bar->barTintColor(), 0x10, 0x20, 0x30);
}

TEST_F(PageBarTest, WithoutConfigurationThePagesOwnOptionsStillApply) {
    launch(config());
    auto page = push("http://x.test/p");
    // Clearing the configuration after the push shows that the page's options still apply on their
    // own.
    Net::setVQ(nullptr);
    auto o = VQOptions::init();
    o->setTitleColor(std::string("#0000ff"));
    o->setShowTitle(1);
    page->setOptions(o);
    expectColor(nav->navigationBar()->barTintColor(), 0, 0, 255);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(PageBarTest, OrientationAndStatusBarStyleFromTheOptions) {
    launch(config());
    auto& app = platform::ui::Application::shared();
    ASSERT_EQ(app.statusBarOrientation(), 1);
    auto o = VQOptions::init();
    // The cases expect screenOrientation 1 to give status bar orientation 3 and 2 to give 1. They
    // expect statusBarBlackText 0 to give bar style 1 and 1 to give 0.
    o->setScreenOrientation(1);
    o->setStatusBarBlackText(0);
    root->setOptions(o);
    advance(1);
    EXPECT_EQ(app.statusBarOrientation(), 3);
    EXPECT_EQ(nav->navigationBar()->barStyle(), 1) << "light content: the black bar style";
    o->setScreenOrientation(2);
    o->setStatusBarBlackText(1);
    root->setOptions(o);
    advance(1);
    EXPECT_EQ(app.statusBarOrientation(), 1);
    EXPECT_EQ(nav->navigationBar()->barStyle(), 0);
    o->setScreenOrientation(0);
    root->setOptions(o);
    advance(1);
    EXPECT_EQ(app.statusBarOrientation(), 1) << "0 forces nothing";
}

TEST_F(PageBarTest, APageWithoutDisplayOptionsTakesTheDefaultsAndLaterOptions) {
    Json c = config();
    c["b"] = 1ull << 2;
    launch(c);
    auto page = push("http://x.test/p");
    // A pushed page with no xapp values still gets its own record, with showTitle 1, refresh 1 and
    // fullScreen -1.
    ASSERT_TRUE(page->options()) << "a record of its own";
    EXPECT_EQ(page->options()->showTitle(), 1);
    EXPECT_EQ(page->options()->refresh(), 1);
    EXPECT_EQ(page->options()->fullScreen(), -1);
    auto o = VQOptions::init();
    o->setTitleText("Later");
    o->setRefresh(0);
    // Later options merge over those defaults: the title is taken, and refresh 0 stops the web
    // view bouncing.
    page->setOptions(o);
    EXPECT_EQ(page->options()->titleText(), "Later");
    EXPECT_FALSE(page->webView()->scrollView()->bounces);
}

// ---- colours ----

TEST(PageColourTest, HexColours) {
    // colorFromHexString must return a colour with alpha 1 for every text here, including "" and
    // "#", which give black.
    struct Case {
        const char* text;
        int r, g, b;
    } cases[] = {
        {"#1E6FD9", 0x1e, 0x6f, 0xd9},
        {"#ffffff", 255, 255, 255},
        {"x000001", 0, 0, 1},
        {"#0x0a0b0c", 10, 11, 12},
        {"# 123456", 0x12, 0x34, 0x56},
        {"#12zz", 0, 0, 0x12},
        {"#", 0, 0, 0},
        {"", 0, 0, 0},
        {"red", 0, 0, 0xed},
        {"#1234567890", 255, 255, 255},
    };
    // The cases accept a leading character other than '#', a "0x" or a space after '#'. Fewer than
    // six digits fill from blue upward: "#12zz" gives blue 0x12 and "red" gives blue 0xed. Ten
    // digits give white.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        expectColor(VQWebViewController::colorFromHexString(k.text), k.r, k.g, k.b);
    }
}

}  // namespace
