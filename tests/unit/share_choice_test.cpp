// Share requests from pages and the shell, and how their target is settled:
// straight to the service, or the user's choice on the sheet.

#include "share_fixture.h"

namespace sharetest {
namespace {

// The tests on this fixture keep the fixture's default configuration, which offers all four
// targets; TappingTheShareButtonOpensTheSheetForThisPage checks this against kAll.
class ShareChoiceTest : public ShareTest {};

// One row of the table: a bridge request (handler name and data), which of WeChat and QQ is
// configured, and what must follow, either a message sent to one target or a sheet of buttons.
struct ChoiceCase {
    const char* name;
    const char* handler;
    Json data;
    bool weixin, qq;
    // Targets are numbered as sentTarget reports them: 0 WeChat timeline, 1 WeChat friend, 2 QQ
    // friend, 3 QZone.
    int sentTo;                      // -1: nothing sent
    std::vector<std::string> sheet;  // localisation keys of the sheet's buttons, "cancel" last; empty: no sheet
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

// The buttons follow the target numbering 0 to 3, so on a full sheet the button index is the
// target: the tests tap 1 for WeChat friend and 2 for QQ friend.
const std::vector<std::string> kAll = {"share_wx_timeline", "share_wx_friend", "share_qq_friend", "share_qq_zone",
                                       "cancel"};
const std::vector<std::string> kWx = {"share_wx_timeline", "share_wx_friend", "cancel"};
const std::vector<std::string> kNoZone = {"share_wx_timeline", "share_wx_friend", "share_qq_friend", "cancel"};

// Worked rows: 7 lies outside 0 to 3 and falls back to the sheet; "  2abc" skips the blanks and
// reads 2; "abc" has no digits and gives 0; "-1", a bool, a null and 4294967296 all fall back to
// the sheet; 2.9 becomes 2. A text to QQ, or a video to QZone, gets the WeChat-only sheet. The
// image row's "x" is no http address, so nothing is sent and no sheet shows.
const ChoiceCase kChoiceCases[] = {
    {"ShareWithoutTargetOffersAll", "share", Json::object(), true, true, -1, kAll},
    {"ShareOnlyWeChatConfigured", "share", Json::object(), true, false, -1, kWx},
    {"ShareOnlyQQConfigured", "share", Json::object(), false, true, -1, {"share_qq_friend", "share_qq_zone", "cancel"}},
    {"ShareToTimeline", "share", Json{{"to", 0}}, true, true, 0, {}},
    {"ShareToQZone", "share", Json{{"to", 3}}, true, true, 3, {}},
    {"ShareTargetOutOfRange", "share", Json{{"to", 7}}, true, true, -1, kAll},
    {"ShareTargetAsDigitText", "share", Json{{"to", "1"}}, true, true, 1, {}},
    {"ShareTargetTextWithBlanksAndTail", "share", Json{{"to", "  2abc"}}, true, true, 2, {}},
    {"ShareTargetTextWithoutDigitsIsTimeline", "share", Json{{"to", "abc"}}, true, true, 0, {}},
    {"ShareTargetNegativeText", "share", Json{{"to", "-1"}}, true, true, -1, kAll},
    {"ShareTargetFractionIsTruncated", "share", Json{{"to", 2.9}}, true, true, 2, {}},
    {"ShareTargetOfOtherTypeIsNotChosen", "share", Json{{"to", true}}, true, true, -1, kAll},
    {"ShareTargetNullIsNotChosen", "share", Json{{"to", nullptr}}, true, true, -1, kAll},
    {"ShareTargetPast32BitsIsNotChosen", "share", Json{{"to", 4294967296LL}}, true, true, -1, kAll},
    {"ShareTargetPast64BitsIsNotChosen", "share", Json{{"to", -9.2e20}}, true, true, -1, kAll},
    {"TextToQQGetsWeChatSheet", "shareText", Json{{"to", 2}, {"text", "t"}}, true, true, -1, kWx},
    {"TextToFriend", "shareText", Json{{"to", 1}, {"text", "t"}}, true, true, 1, {}},
    {"TextOnlyQQConfiguredShowsNothing", "shareText", Json{{"text", "t"}}, false, true, -1, {}},
    {"ImageToQZoneGoesStraight", "shareImage", Json{{"to", 3}, {"imgUrl", "x"}}, true, true, -1, {}},
    {"ImageWithoutTargetHasNoQZone", "shareImage", Json::object(), true, true, -1, kNoZone},
    {"MusicToQZoneGoesStraight", "shareMusic", Json{{"to", 3}}, true, true, 3, {}},
    {"MusicWithoutTargetHasNoQZone", "shareMusic", Json::object(), true, true, -1, kNoZone},
    {"VideoToFriend", "shareVideo", Json{{"to", 1}}, true, false, 1, {}},
    {"VideoToQZoneGetsWeChatSheet", "shareVideo", Json{{"to", 3}}, true, true, -1, kWx},
    {"VideoOnlyQQConfiguredShowsNothing", "shareVideo", Json::object(), false, true, -1, {}},
};

class ShareChoiceTableTest : public ShareTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Each row goes through the bridge the way a page request does, with the recorder counting the
// answers.
TEST_P(ShareChoiceTableTest, SettlesTheTargetOrOffersTheSheet) {
    const auto& c = GetParam();
    // useServices reconfigures and then resets the share actions, so each row starts from its own
    // pair of services rather than from the fixture's defaults.
    useServices(c.weixin, c.qq);
    bridge->execute(Json{{"handlerName", c.handler}, {"data", c.data}}, recorder());
    settle();
    EXPECT_EQ(sentTarget(), c.sentTo);
    // With no sheet on screen, sheetTitles is empty, and so is localizedAll of an empty row, so
    // this line also checks that rows without a sheet show none.
    EXPECT_EQ(sheetTitles(), localizedAll(c.sheet));
    if (!c.sheet.empty()) {
        EXPECT_EQ(visibleSheet()->title(), localized("share_to"));
    }
    // Nobody answers before WeChat or QQ reports; held here, so no answer at all.
    if (c.sentTo < 0) {
        EXPECT_EQ(answerCount(), 0u);
    }
}

// Each row is reported under its own name, so the names must be unique and valid test identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ShareChoiceTableTest, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike the table row with "x", an http image from the local server downloads and then goes
// straight to QZone without a sheet.
TEST_F(ShareChoiceTest, ImageToQZoneSendsTheDownloadedImage) {
    bridge->execute(Json{{"handlerName", "shareImage"}, {"data", {{"to", 3}, {"imgUrl", imageUrl("/share.png")}}}},
                    recorder());
    settle();
    EXPECT_EQ(sentTarget(), 3);
    EXPECT_TRUE(sheetTitles().empty());
}

// The answer's text is the JSON built by resultText, carrying target 1 and the share_succ message;
// it succeeds because the WeChat app approves by default.
TEST_F(ShareChoiceTest, ASheetChoiceSharesThereAndTheAnswerNamesTheTarget) {
    bridge->execute(Json{{"handlerName", "share"}, {"data", {{"title", "T"}}}}, recorder());
    settle();
    auto sheet = visibleSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->tapButton(1));  // WeChat friend
    settle();
    EXPECT_EQ(sentTarget(), 1);
    auto a = answered();
    EXPECT_TRUE(a.success);
    EXPECT_EQ(a.text, resultText(1, "share_succ"));
}

// The cancel index comes from the sheet itself. Cancelling closes the sheet without sending
// anything and without answering the page.
TEST_F(ShareChoiceTest, CancellingTheSheetSharesNothingAndNobodyIsAnswered) {
    bridge->execute(Json{{"handlerName", "share"}, {"data", Json::object()}}, recorder());
    settle();
    auto sheet = visibleSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->tapButton(sheet->cancelButtonIndex));
    settle();
    EXPECT_FALSE(visibleSheet());
    EXPECT_EQ(sentTarget(), -1);
    EXPECT_EQ(answerCount(), 0u);
}

// With neither service configured, a share from the shell returns false. A page request for target
// 0 then only shows share_not_config toasts in the key window; every toast shown is checked, and
// there is no sheet, no message and no answer.
TEST_F(ShareChoiceTest, WithNeitherServiceTheToastShowsAndNothingElse) {
    useServices(false, false);
    EXPECT_FALSE(VQShareActions::shareTo(nullptr, root->webView(), nullptr, true));
    bridge->execute(Json{{"handlerName", "share"}, {"data", {{"to", 0}}}}, recorder());
    drain();
    auto toasts = keyWindowToasts();
    ASSERT_FALSE(toasts.empty());
    for (const auto& t : toasts) EXPECT_EQ(t, localized("share_not_config"));
    EXPECT_FALSE(visibleSheet());
    EXPECT_EQ(sentTarget(), -1);
    EXPECT_EQ(answerCount(), 0u);
}

// When only the target's service is unconfigured, the toast shows in the web view instead, exactly
// once, and names the missing QQ setup.
TEST_F(ShareChoiceTest, ATargetOfAnUnconfiguredServiceStopsInTheServiceWithItsToast) {
    useServices(true, false);
    bridge->execute(Json{{"handlerName", "share"}, {"data", {{"to", 2}}}}, recorder());
    drain();
    EXPECT_EQ(webToasts(), (std::vector<std::string>{localized("share_qq_not_config")}));
    EXPECT_EQ(sentTarget(), -1);
    EXPECT_EQ(answerCount(), 0u);
}

// A request type the actions do not know is refused with false and leaves no trace: no sheet, no
// message and no toast in either place.
TEST_F(ShareChoiceTest, ARequestOfNoKnownKindIsRefusedSilently) {
    struct OtherOption : VQShareOption {};
    auto other = std::make_shared<OtherOption>();
    other->to = 0;
    EXPECT_FALSE(VQShareActions::shareTo(other, root->webView(), nullptr, false));
    settle();
    EXPECT_FALSE(visibleSheet());
    EXPECT_EQ(sentTarget(), -1);
    EXPECT_TRUE(webToasts().empty());
    EXPECT_TRUE(keyWindowToasts().empty());
}

TEST_F(ShareChoiceTest, TheShareButtonSharesThePageAfterTheChoice) {
    // The navigation bar's button: no request, no callback, hooks on (no page bridge: not handled).
    EXPECT_TRUE(VQShareActions::shareTo(nullptr, root->webView(), nullptr, true));
    // The shared actions hold the pending share: callJs keeps the hooks flag, and sheetValues maps
    // each button index to its target.
    auto actions = VQShareActions::sharedActions();
    EXPECT_TRUE(actions->callJs());
    EXPECT_EQ(actions->sheetValues(), (std::vector<int>{0, 1, 2, 3}));
    // The sheet is checked before settle, so shareTo opens it at once.
    ASSERT_TRUE(visibleSheet());
    ASSERT_TRUE(visibleSheet()->tapButton(2));  // QQ friend
    settle();
    ASSERT_EQ(sentTarget(), 2);
    // The QQ request's message is downcast to a news object to check that the page's URL and title
    // were carried.
    auto news = std::dynamic_pointer_cast<QQApiNewsObject>(
        std::static_pointer_cast<SendMessageToQQReq>(QQApiInterface::sentRequests()[0].req)->message);
    ASSERT_TRUE(news);
    EXPECT_EQ(news->url, kPage);
    EXPECT_EQ(news->title, "Article title");
}

TEST_F(ShareChoiceTest, TappingTheShareButtonOpensTheSheetForThisPage) {
    root->uiShare(true);
    std::shared_ptr<platform::ui::BarButtonItem> button;
    // Tag 105 picks the share button out of the right bar items that uiShare(true) added.
    for (const auto& item : root->navigationItem()->rightBarButtonItems())
        if (item->tag == 105) button = item;
    ASSERT_TRUE(button) << "the share button";
    button->trigger();
    settle();
    ASSERT_TRUE(visibleSheet()) << "no share sheet opened";
    EXPECT_EQ(sheetTitles(), localizedAll(kAll));
    ASSERT_TRUE(visibleSheet()->tapButton(1));  // WeChat friend
    settle();
    EXPECT_EQ(sentTarget(), 1);
}

// Tapping a sheet left over from the first request shares the option given last ("second"),
// because the actions keep a single current option.
TEST_F(ShareChoiceTest, ASheetFromAnEarlierRequestSharesTheLatestOne) {
    bridge->execute(Json{{"handlerName", "share"}, {"data", {{"title", "first"}}}}, recorder());
    settle();
    auto first = visibleSheet();
    ASSERT_TRUE(first);
    auto option = std::make_shared<VQShareWebOption>();
    option->title = "second";
    VQShareActions::shareTo(option, root->webView(), nullptr, false);
    ASSERT_TRUE(first->tapButton(0));
    settle();
    auto sent = wxSent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()->message->title, "second");
}

// A set target with hooks on goes straight out with no sheet; no page bridge is injected, so the
// hook is not handled.
TEST_F(ShareChoiceTest, TheActionSheetEntriesShareTheirTargetWithHooksOn) {
    auto option = std::make_shared<VQShareWebOption>();
    option->to = 0;
    EXPECT_TRUE(VQShareActions::shareTo(option, root->webView(), nullptr, true));
    settle();
    EXPECT_FALSE(visibleSheet());
    EXPECT_EQ(sentTarget(), 0);
}

}  // namespace
}  // namespace sharetest
