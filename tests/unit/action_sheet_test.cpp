// The application's action sheet: which entries it shows for the
// configuration's switches and for a page's list of names, the rows'
// geometry, presenting and cancelling, what each entry does once the sheet
// has gone, the floating button that opens it, the icon-over-title button,
// and the navigation bar's "more" sheet.

#include "config_bits.h"
#include "page_fixture.h"
#include "share_fixture.h"

#include "platform/core/notification_center.h"
#include "platform/media/image.h"
#include "platform/ui/custom_action_sheet.h"
#include "platform/ui/pasteboard.h"
#include "services/vq_share_actions.h"
#include "ui/ui_helper.h"
#include "ui/vq_action_button.h"
#include "ui/vq_actions_view.h"
#include "ui/vq_more_actions.h"

#include <algorithm>

using namespace pagetest;
using platform::Pasteboard;
using platform::ui::Application;
using platform::ui::Color;
using platform::ui::ControlState;
using platform::ui::CustomActionSheet;
using platform::ui::Rect;

namespace {

using Types = std::vector<std::int32_t>;

// Reduces entry records to their type codes in order, so a whole row can be compared with one
// EXPECT_EQ against a list of constants.
Types typesOf(const std::vector<VQActionInfo>& infos) {
    Types types;
    for (const auto& i : infos) types.push_back(i.type);
    return types;
}

// The buttons of a row, left to right.
std::vector<std::shared_ptr<VQActionButton>> buttonsOf(const std::shared_ptr<platform::ui::ScrollView>& row) {
    std::vector<std::shared_ptr<VQActionButton>> buttons;
    // A missing row yields no buttons, so a sheet without share entries or without more entries
    // can still be passed in.
    if (!row) return buttons;
    // Only subviews that are VQActionButton count; the dynamic cast skips any other view in the
    // row.
    for (const auto& v : row->subviews())
        if (auto b = std::dynamic_pointer_cast<VQActionButton>(v)) buttons.push_back(b);
    return buttons;
}

// Short names for the entry type codes, which are also the buttons' tags; the tables below compare
// rows against lists of them.
constexpr std::int32_t kQQ = VQActionsView::kShareQQFriend, kZone = VQActionsView::kShareQQZone,
                       kWx = VQActionsView::kShareWxFriend, kTimeline = VQActionsView::kShareWxTimeline,
                       kCopy = VQActionsView::kCopyLink, kRefresh = VQActionsView::kRefresh,
                       kImages = VQActionsView::kShowImages, kBrowser = VQActionsView::kOpenInBrowser,
                       kBackHome = VQActionsView::kBackToHome;

// Each test starts with the app launched on the fixture's configuration and the root page
// reporting kPage as its address. The pasteboard is reset at both ends, so a string copied in one
// test cannot satisfy the next.
class ActionSheetTest : public PageTest {
protected:
    // The query part checks that copying and opening pass on the whole address, not just its path.
    static constexpr const char* kPage = "http://home.test/page.html?x=1";

    void SetUp() override {
        PageTest::SetUp();
        Pasteboard::install(nullptr);
        launch(config());
        engineOf(root).setURL(std::string(kPage));
    }
    void TearDown() override {
        Pasteboard::install(nullptr);
        PageTest::TearDown();
    }

    // The configuration's `b` set becomes these bits.
    void switches(std::uint64_t b) {
        // Starts from the launch configuration so that only `b` differs and every other setting
        // stays as launched.
        Json c = config();
        c["b"] = b;
        model(c);
    }
    // nullopt means the page gave no list, so the switches decide; sheets built here act on the
    // root page's web view.
    std::shared_ptr<VQActionsView> sheetFor(const std::optional<Json>& names) {
        return VQActionsView::initWithButtons(names, root->webView());
    }
    // Null when nothing is presented or when the presented controller is not an action sheet.
    std::shared_ptr<CustomActionSheet> presentedSheet() const {
        return std::dynamic_pointer_cast<CustomActionSheet>(nav->presentedViewController());
    }
    // A button's tag is its entry's type code. The share row is searched before the more row, and
    // null comes back when neither row holds the type.
    std::shared_ptr<VQActionButton> button(const std::shared_ptr<VQActionsView>& sheet, std::int32_t type) {
        for (const auto& row : {sheet->shareRow(), sheet->moreRow()})
            for (const auto& b : buttonsOf(row))
                if (b->tag() == type) return b;
        return nullptr;
    }
    // Shows a sheet of one entry and taps its button as the person does.
    void showAndTap(const char* name, std::int32_t type) {
        auto sheet = sheetFor(Json::array({name}));
        sheet->show();
        // Waiting the presentation duration lets the sheet reach its final place, so the on-screen
        // tap lands on the button.
        advance(CustomActionSheet::kDuration);
        auto b = button(sheet, type);
        ASSERT_TRUE(b);
        ASSERT_TRUE(uitest::tapOnScreen(b));
    }
    void waitForClose() {
        // Advancing 0.01 past the dismissal duration makes sure the closing animation has ended.
        // drain then runs the work queued for after it, which is where entry actions happen.
        advance(CustomActionSheet::kDuration + 0.01);
        drain();
    }
};

// ---- choosing the entries ----

TEST_F(ActionSheetTest, EntriesComeFromThePagesNamesOrElseFromTheSwitches) {
    // The nine table switches. As the single-bit cases show, 35 to 38 choose share entries, and 39
    // to 42 plus 54 choose more entries.
    const std::uint64_t all = bits({35, 36, 37, 38, 39, 40, 41, 42, 54});
    struct Case {
        const char* name;
        std::uint64_t b;
        std::optional<Json> names;
        Types share, more;
        double height;
    } cases[] = {
        {"names decide whatever the bits, in table order",
         0,
         Json::array({"Refresh", "ShareQQFriend"}),
         {kQQ},
         {kRefresh},
         260},
        {"every bit of the table",
         all,
         std::nullopt,
         {kWx, kTimeline, kQQ, kZone},
         {kCopy, kRefresh, kImages, kBrowser, kBackHome},
         260},
        {"bits 39 to 42: one row", bits({39, 40, 41, 42}), std::nullopt, {}, {kCopy, kRefresh, kImages, kBrowser}, 140},
        {"share bits only", bits({36, 38}), std::nullopt, {kTimeline, kZone}, {}, 140},
        // The table crosses them: "ShowImages" comes first but reads bit 42.
        {"bit 42 alone is ShowImages", bits({42}), std::nullopt, {}, {kImages}, 140},
        {"bit 41 alone is OpenInBrowser", bits({41}), std::nullopt, {}, {kBrowser}, 140},
        {"no bit", bits({1, 2, 43, 56}), std::nullopt, {}, {}, 0},
        {"an empty list is no list", bits({35, 54}), Json::array(), {kWx}, {kBackHome}, 260},
        {"null is no list", bits({40}), Json(), {}, {kRefresh}, 140},
        {"a text is no list", bits({40}), Json("CopyLink"), {}, {kRefresh}, 140},
        {"a name that matches nothing chooses nothing", all, Json::array({"Nothing"}), {}, {}, 0},
        {"names compare exactly", all, Json::array({"copylink", " Refresh", 5, nullptr}), {}, {}, 0},
        {"repeats count once, unknown names are ignored",
         0,
         Json::array({"BackToHome", "x", "ShareWxTimeline", "BackToHome", 7, "ShowImages"}),
         {kTimeline},
         {kImages, kBackHome},
         260},
    };
    // The sheet's height shows how many rows exist: 260 for two, 140 for one and 0 for none. A row
    // exists exactly when its type list is non-empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switches(c.b);
        auto sheet = sheetFor(c.names);
        EXPECT_EQ(typesOf(sheet->shareInfoArray()), c.share);
        EXPECT_EQ(typesOf(sheet->moreInfoArray()), c.more);
        EXPECT_EQ(sheet->frame(), (Rect{0, 0, 375, c.height}));
        EXPECT_EQ(static_cast<bool>(sheet->shareRow()), !c.share.empty());
        EXPECT_EQ(static_cast<bool>(sheet->moreRow()), !c.more.empty());
        // Whatever the entries, the sheet keeps the web view it was made for.
        EXPECT_EQ(sheet->web(), root->webView());
    }
}

TEST_F(ActionSheetTest, WithoutAConfigurationOnlyNamesChoose) {
    // Without a configuration no switch is on, so the switch-driven sheet is 0 tall and only a
    // page's list yields entries.
    Net::setVQ(nullptr);
    EXPECT_EQ(sheetFor(std::nullopt)->frame().height, 0);
    EXPECT_EQ(typesOf(sheetFor(Json::array({"CopyLink"}))->moreInfoArray()), Types{kCopy});
}

TEST_F(ActionSheetTest, EntryRecordsCarryTheLocalisedTitleAndTheImageNames) {
    // Each row gets one entry, so index 0 is that entry; the pressed image name differs from the
    // normal one only in its _pre suffix.
    auto sheet = sheetFor(Json::array({"ShareQQZone", "OpenInBrowser"}));
    ASSERT_EQ(sheet->shareInfoArray().size(), 1u);
    ASSERT_EQ(sheet->moreInfoArray().size(), 1u);
    const auto& zone = sheet->shareInfoArray()[0];
    EXPECT_EQ(zone.title, "QQ空间");
    EXPECT_EQ(zone.image, "infor_popshare_kunjian_nor");
    EXPECT_EQ(zone.highlightedImage, "infor_popshare_kunjian_pre");
    const auto& browser = sheet->moreInfoArray()[0];
    EXPECT_EQ(browser.title, "在浏览器打开");
    EXPECT_EQ(browser.image, "infor_popshare_openinbrowser_nor");
    EXPECT_EQ(browser.highlightedImage, "infor_popshare_openinbrowser_pre");
}

// ---- the rows ----

TEST_F(ActionSheetTest, TwoRowsStandAsTheLayoutFixes) {
    // Six switches give one share entry and five more entries. The share row spans y 20 to 120,
    // then comes a 10-point gap and the 0.5-point separator inset 30 on each side (375 − 60 =
    // 315). Another 10 points on, the more row starts at 140.5. Content width is 20 plus 80 per
    // button: 100 for one and 420 for five.
    switches(bits({35, 39, 40, 41, 42, 54}));
    auto sheet = sheetFor(std::nullopt);
    sheet->layoutIfNeeded();
    ASSERT_TRUE(sheet->shareRow() && sheet->moreRow() && sheet->separator());
    EXPECT_EQ(sheet->shareRow()->frame(), (Rect{0, 20, 375, 100}));
    EXPECT_EQ(sheet->separator()->frame(), (Rect{30, 130, 315, 0.5}));
    EXPECT_EQ(sheet->moreRow()->frame(), (Rect{0, 140.5, 375, 100}));
    EXPECT_EQ(sheet->shareRow()->contentSize(), (platform::ui::Size{100, 100}));
    EXPECT_EQ(sheet->moreRow()->contentSize(), (platform::ui::Size{420, 100}));
    EXPECT_EQ(sheet->separator()->backgroundColor(), Color::gray(0.5, 0.2));
    // The background fills the sheet.
    auto bg = sheet->subviews().front();
    EXPECT_EQ(bg->frame(), (Rect{0, 0, 375, 260}));
    EXPECT_EQ(bg->backgroundColor(), Color::rgba(243 / 255.0, 243 / 255.0, 243 / 255.0));

    auto more = buttonsOf(sheet->moreRow());
    ASSERT_EQ(more.size(), 5u);
    for (std::size_t i = 0; i < more.size(); ++i)
        EXPECT_EQ(more[i]->frame(), (Rect{20 + 80.0 * static_cast<double>(i), 20, 60, 60})) << i;
    // The fifth button lies at 340 to 400, past the 375-point width, which is why the row scrolls
    // with content width 420.
    EXPECT_EQ(more[4]->frame().x, 340) << "the fifth button";
    Types tags;
    for (const auto& b : more) tags.push_back(b->tag());
    EXPECT_EQ(tags, (Types{kCopy, kRefresh, kImages, kBrowser, kBackHome}));

    // Each button: its title and both images, small grey text.
    auto copy = more[0];
    EXPECT_EQ(copy->titleForState(ControlState::Normal), "复制链接");
    EXPECT_EQ(copy->titleLabel()->font(), platform::ui::Font::system(12));
    EXPECT_EQ(copy->titleColorForState(ControlState::Normal), Color::gray(0.5));
    EXPECT_EQ(copy->titleLabel()->numberOfLines(), 0);
    auto normal = copy->imageForState(ControlState::Normal), pressed = copy->imageForState(ControlState::Highlighted);
    ASSERT_TRUE(normal && pressed) << "the package carries both pictures";
    EXPECT_NE(normal, pressed);
    EXPECT_EQ(normal->width(), 50) << "@2x pictures";
}

TEST_F(ActionSheetTest, ALoneMoreRowIsTallerAndHasNoSeparator) {
    // A lone row is 110 points tall instead of 100 and has no separator; four buttons give a
    // content width of 20 + 4 × 80 = 340.
    switches(bits({39, 40, 41, 42}));
    auto sheet = sheetFor(std::nullopt);
    sheet->layoutIfNeeded();
    EXPECT_FALSE(sheet->shareRow());
    EXPECT_FALSE(sheet->separator());
    ASSERT_TRUE(sheet->moreRow());
    EXPECT_EQ(sheet->moreRow()->frame(), (Rect{0, 20, 375, 110}));
    EXPECT_EQ(sheet->moreRow()->contentSize(), (platform::ui::Size{340, 100}));
}

// ---- presenting ----

TEST_F(ActionSheetTest, ShowPresentsItAtTheBottomOverACancelButton) {
    auto sheet = sheetFor(Json::array({"ShareWxFriend", "Refresh"}));
    sheet->show();
    advance(CustomActionSheet::kDuration);
    window->layoutIfNeeded();
    auto shown = presentedSheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(sheet->sheet(), shown);
    EXPECT_EQ(shown->customView, sheet);
    ASSERT_TRUE(shown->cancelAction);
    EXPECT_EQ(shown->cancelAction->title, "取消");
    EXPECT_EQ(shown->cancelAction->height, 45);
    EXPECT_EQ(shown->cancelAction->color, Color::gray(0.5));
    EXPECT_EQ(shown->cornerRadius, 0);
    EXPECT_EQ(shown->bottomMargin, 0);
    // The 260-point custom view sits above the cancel gap and the 45-point cancel button. Because
    // bottomMargin is 0, the whole block is flush with the 667-point screen's bottom.
    double h = 260 + CustomActionSheet::kCancelGap + 45;
    EXPECT_EQ(shown->sheetView()->frame(), (Rect{0, 667 - h, 375, h}));
    EXPECT_EQ(sheet->frame(), (Rect{0, 0, 375, 260}));

    // Cancel closes it and does nothing else.
    auto reloads = engineOf(root).reloadCount();
    ASSERT_TRUE(uitest::tapOnScreen(shown->cancelButton()));
    waitForClose();
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(engineOf(root).reloadCount(), reloads);
    EXPECT_FALSE(Pasteboard::general().string());
}

TEST_F(ActionSheetTest, AnEmptySheetShowsOnlyItsCancelButton) {
    // A name matching no entry leaves the custom view 0 tall, so the presented sheet is only the
    // gap and the cancel button.
    auto sheet = sheetFor(Json::array({"Nothing"}));
    sheet->show();
    advance(CustomActionSheet::kDuration);
    auto shown = presentedSheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sheetView()->frame().height, CustomActionSheet::kCancelGap + 45);
    ASSERT_TRUE(shown->cancelButton());
}

// ---- what the entries do ----

TEST_F(ActionSheetTest, PageEntriesActOnlyOnceTheSheetHasGone) {
    // Each predicate is checked right after the tap and again after the sheet has closed, which
    // shows the action is deferred rather than merely fast. Refresh expects exactly one reload
    // because no other case reloads.
    struct Case {
        const char* name;
        std::int32_t type;
        std::function<bool()> done;
    } cases[] = {
        {"CopyLink", kCopy, [] { return Pasteboard::general().string() == std::string(kPage); }},
        {"Refresh", kRefresh, [&] { return engineOf(root).reloadCount() == 1; }},
        {"OpenInBrowser", kBrowser, [] { return Application::shared().lastOpenedURL() == kPage; }},
        {"ShowImages", kImages, [&] { return engineOf(root).evaluated(VQWebView::imageCollectionScript(0, 0)); }},
    };
    // The cases share one fixture; each waits for its sheet to close, so the next showAndTap
    // presents onto a navigation controller with nothing presented.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showAndTap(c.name, c.type);
        EXPECT_FALSE(c.done()) << "not while the sheet closes";
        waitForClose();
        EXPECT_TRUE(c.done());
        EXPECT_FALSE(nav->presentedViewController());
    }
}

TEST_F(ActionSheetTest, LinkEntriesDoNothingOnAPageWithoutAddress) {
    engineOf(root).setURL(std::nullopt);
    // The count of opened addresses is taken first, so only opens made by this test would change
    // it.
    auto opened = Application::shared().openedURLs().size();
    showAndTap("CopyLink", kCopy);
    waitForClose();
    showAndTap("OpenInBrowser", kBrowser);
    waitForClose();
    EXPECT_FALSE(Pasteboard::general().string());
    EXPECT_EQ(Application::shared().openedURLs().size(), opened);
}

TEST_F(ActionSheetTest, BackToHomePopsToTheRootAndReloadsItWithBit56) {
    // Both states run in one test. Bit 56 decides only whether the root is told to reload; the pop
    // to the root happens either way.
    for (bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "bit 56 on" : "bit 56 off");
        switches(reload ? bits({56}) : 0);
        // Opens a second page over the root so BackToHome has something to pop; advance(1) lets
        // the push finish before topPage is read.
        ASSERT_TRUE(UiHelper::startUrl(std::string("http://home.test/second.html"), std::shared_ptr<VQOptions>(),
                                       UiHelper::Nav()));
        advance(1);
        auto second = topPage();
        ASSERT_NE(second, root);
        int notified = 0;
        // The observer captures `notified` by reference, so it is removed at the end of each pass
        // before that variable goes out of scope.
        auto token = platform::NotificationCenter::defaultCenter().addObserver(UiHelper::kNotifyReloadRoot,
                                                                               [&](const Json&) { ++notified; });
        // Built on the second page's web view, so the action starts from the page being popped.
        auto sheet = VQActionsView::initWithButtons(Json::array({"BackToHome"}), second->webView());
        sheet->show();
        advance(CustomActionSheet::kDuration);
        auto b = button(sheet, kBackHome);
        ASSERT_TRUE(b);
        ASSERT_TRUE(uitest::tapOnScreen(b));
        waitForClose();
        // The extra second lets the pop finish before the top page is checked.
        advance(1);
        EXPECT_EQ(topPage(), root);
        EXPECT_EQ(notified, reload ? 1 : 0);
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

TEST_F(ActionSheetTest, ATapWithoutAShownSheetActsAtOnce) {
    auto sheet = sheetFor(Json::array({"CopyLink"}));
    auto b = button(sheet, kCopy);
    ASSERT_TRUE(b);
    // A sheet that is not shown is on no screen: its button's action is
    // called as the code that owns the sheet would.
    b->sendActions();
    // With nothing presented there is no dismissal to wait for, so the copy has already happened
    // when sendActions returns.
    EXPECT_EQ(Pasteboard::general().string(), std::string(kPage));
}

// ---- the share row ----

struct ShareCase {
    // `to` is the target number the chooser and the sender should report, and `hook` is the name
    // of the page handler asked first.
    const char* name;
    std::int32_t type;
    int to;
    const char* hook;
};
// Lets gtest print a case by its entry name instead of its raw bytes.
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class ActionSheetShareTest : public sharetest::ShareTest, public ::testing::WithParamInterface<ShareCase> {};

// Each target entry is tapped on the root page with the page bridge in place. Its hook must not be
// called while the sheet closes, but must be called once the sheet has gone. Only after the page
// answers does the share reach `to`.
TEST_P(ActionSheetShareTest, ShareEntriesSendThePageToTheirTargetOnceThePageLetsThemGo) {
    const auto& c = GetParam();
    injectPageBridge();
    auto sheet = VQActionsView::initWithButtons(Json::array({c.name}), root->webView());
    sheet->show();
    advance(CustomActionSheet::kDuration);
    std::shared_ptr<VQActionButton> tapped;
    for (const auto& b : buttonsOf(sheet->shareRow()))
        if (b->tag() == c.type) tapped = b;
    ASSERT_TRUE(tapped);
    ASSERT_TRUE(uitest::tapOnScreen(tapped));
    EXPECT_FALSE(handlerCalled(c.hook)) << "not while the sheet closes";
    advance(CustomActionSheet::kDuration + 0.01);
    settle();
    // The page's own hook is asked first; the chooser keeps the request.
    EXPECT_TRUE(handlerCalled(c.hook));
    auto chooser = VQShareActions::sharedActions();
    ASSERT_TRUE(chooser->option());
    EXPECT_TRUE(std::dynamic_pointer_cast<VQShareWebOption>(chooser->option()));
    EXPECT_EQ(chooser->option()->to, c.to);
    EXPECT_EQ(chooser->web(), root->webView());
    EXPECT_FALSE(chooser->callback()) << "nobody waits for the result";
    EXPECT_EQ(sentTarget(), -1);
    // An answer with ok false means the page did not take the share itself, so it goes on to the
    // target; until then sentTarget reads -1.
    pageAnswersHandler(Json{{"ok", false}});
    settle();
    EXPECT_EQ(sentTarget(), c.to);
}

// Each instance is named after its entry, so a failure names the target that broke.
INSTANTIATE_TEST_SUITE_P(Targets, ActionSheetShareTest,
                         ::testing::Values(ShareCase{"ShareWxFriend", kWx, 1, "onMenuShareFriend"},
                                           ShareCase{"ShareWxTimeline", kTimeline, 0, "onMenuShareTimeline"},
                                           ShareCase{"ShareQQFriend", kQQ, 2, "onMenuShareQQ"},
                                           ShareCase{"ShareQQZone", kZone, 3, "onMenuShareQZone"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the floating button ----

TEST_F(ActionSheetTest, FloatingButtonOpensTheSheetOfTheSwitchesWithoutABridge) {
    // Bit 43 chooses no entry (see the "no bit" case); 37 and 40 give the kQQ share and Refresh.
    switches(bits({43, 37, 40}));
    // A fresh web view with no page bridge presents the sheet at once without asking the page,
    // which is why nothing is advanced or drained before the check.
    auto web = VQWebView::initWithViewController(root);
    ASSERT_TRUE(web);
    auto floating = std::dynamic_pointer_cast<ZFRobotFloatingView>(web->viewWithTag(VQWebView::kFloatViewTag));
    ASSERT_TRUE(floating);
    web->didTapOnFloatingView(*floating);
    auto shown = presentedSheet();
    ASSERT_TRUE(shown);
    auto sheet = std::dynamic_pointer_cast<VQActionsView>(shown->customView);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->web(), web);
    EXPECT_EQ(typesOf(sheet->shareInfoArray()), Types{kQQ});
    EXPECT_EQ(typesOf(sheet->moreInfoArray()), Types{kRefresh});
}

class FloatingSheetTest : public sharetest::ShareTest {};

TEST_F(FloatingSheetTest, APageThatHandlesTheFloatingButtonKeepsTheSheetAway) {
    // With the bridge the tap first asks the page's onMenuAction. Only an answer with ok true
    // keeps the sheet away; any other shape, even a bare string, shows it.
    injectPageBridge();
    auto web = root->webView();
    struct Case {
        const char* name;
        Json answer;
        bool sheet;
    } cases[] = {
        {"handled", Json{{"ok", true}}, false},
        {"not handled", Json{{"ok", false}}, true},
        {"no ok", Json{{"data", 1}}, true},
        {"not a dictionary", Json("done"), true},
    };
    // The floating view is only handed to the tap handler, so its frame plays no part.
    auto floating = ZFRobotFloatingView::initWithFrame({0, 0, 10, 10});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web->didTapOnFloatingView(*floating);
        drain();
        EXPECT_TRUE(handlerCalled("onMenuAction"));
        auto presented = [&] { return std::dynamic_pointer_cast<CustomActionSheet>(nav->presentedViewController()); };
        EXPECT_FALSE(presented()) << "nothing before the page answers";
        pageAnswersHandler(c.answer);
        EXPECT_EQ(static_cast<bool>(presented()), c.sheet);
        // Closing the sheet and waiting a second leaves nothing presented for the next case.
        if (auto shown = presented()) {
            shown->close();
            advance(1);
        }
    }
}

// ---- the icon-over-title button ----

TEST_F(ActionSheetTest, ActionButtonPutsTheImageOverItsTitle) {
    // The expected frames stack the image, a gap of `range` and a 32-point title, centred in the
    // 60-point button. For a 50×50 image: 50 + 10 + 32 = 92, so the image y is (60 − 92) / 2 = −16
    // and its x is (60 − 50) / 2 = 5. The title y is −16 + 50 + 10 = 44. With range 0 and a
    // 10-high image the total is 42, so y = 9 and the title sits at 19.
    struct Case {
        double imageW, imageH, range;
        Rect image, title;
    } cases[] = {
        {50, 50, 10, {5, -16, 50, 50}, {0, 44, 60, 32}},
        {20, 10, 10, {20, 4, 20, 10}, {0, 24, 60, 32}},
        {20, 10, 0, {20, 9, 20, 10}, {0, 19, 60, 32}},
    };
    for (const auto& c : cases) {
        auto button = VQActionButton::initWithFrame({0, 0, 60, 60});
        // A new button starts with range 10 before setRange changes it.
        EXPECT_EQ(button->range(), 10);
        auto w = static_cast<int>(c.imageW), h = static_cast<int>(c.imageH);
        // Any pixel content will do; only the image's width and height drive the layout.
        button->configTitle("Title", std::make_shared<platform::Image>(w, h, std::vector<std::uint8_t>(w * h * 4, 1)));
        button->setRange(c.range);
        EXPECT_EQ(button->range(), c.range);
        EXPECT_EQ(button->imageView()->frame(), c.image);
        EXPECT_EQ(button->titleLabel()->frame(), c.title);
        EXPECT_EQ(button->titleLabel()->textAlignment(), platform::ui::TextAlignment::Center);
        EXPECT_EQ(button->titleForState(ControlState::Normal), "Title");
    }
}

// ---- the "more" sheet ----

TEST_F(ActionSheetTest, MoreSheetReportsTheChosenActionAndNothingForCancel) {
    std::vector<std::shared_ptr<VQActionModel>> actions;
    for (const char* title : {"one", "two", "three"}) {
        actions.push_back(std::make_shared<VQActionModel>());
        actions.back()->title = title;
    }
    std::vector<int> taps;
    auto more = VQMoreActions::initWithActions(actions, [&](int i) { taps.push_back(i); });
    auto sheet = more->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "更多");
    // Three actions plus a trailing cancel button make four buttons, and cancel sits at the last
    // index.
    ASSERT_EQ(sheet->numberOfButtons(), 4);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "one");
    EXPECT_EQ(sheet->buttonTitleAtIndex(3), "取消");
    EXPECT_EQ(sheet->cancelButtonIndex, 3);
    // Each tap dismisses the sheet, so it is shown again before the cancel tap. `taps` holds only
    // 1 because cancel reports nothing.
    more->showInView(root->view());
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(sheet->tapButton(1));
    advance(1);
    more->showInView(root->view());
    ASSERT_TRUE(sheet->tapButton(3));
    advance(1);
    EXPECT_EQ(taps, std::vector<int>{1});

    // With no actions showInView presents nothing at all, not even a lone cancel button.
    auto none = VQMoreActions::initWithActions(std::vector<std::shared_ptr<VQActionModel>>{}, [&](int) {});
    none->showInView(root->view());
    EXPECT_TRUE(platform::ui::ButtonAlert::visibleAlerts().empty());
}

}  // namespace
