// The bridge handlers that serve the page and the application: pasteboard,
// caches, identifiers, application information, bar and refresh switches,
// back and forward state, opening URLs, display options, toasts and exit.

#include "bridge_handlers_fixture.h"

#include "platform/core/bundle.h"
#include "platform/core/notification_center.h"
#include "platform/core/paths.h"
#include "platform/ui/custom_action_sheet.h"
#include "platform/ui/hud.h"
#include "platform/ui/pasteboard.h"
#include "ui/ui_helper.h"
#include "ui/vq_actions_view.h"

#include <sys/utsname.h>

#include <filesystem>
#include <fstream>

namespace bridgetest {
namespace {

using platform::Pasteboard;
using platform::ui::Application;
using platform::ui::HUD;

// Tests drive the bridge's page and application handlers, either directly as
// `bridge->handler(call(data))` or by name through `execute`. They check the effects on the
// pasteboard, the caches directory, the navigation stack, the web view, the page options, the HUDs
// and the URLs the shared Application records, along with the answers the fixture collects.
// Handlers that answer asynchronously are awaited with `env.loop().runUntil`, and pushes, pops and
// sheet closes settle after `advance(1)`. Many handlers give no answer at all, so most tests end
// by checking `answerCount()`. The pasteboard is reinstalled around every test, and the
// empty-clipboard expectations rely on that.
class BridgePageHandlersTest : public BridgeHandlersTest {
protected:
    // The base setup runs first, so the pasteboard install comes after whatever the fixture sets
    // up.
    void SetUp() override {
        BridgeHandlersTest::SetUp();
        Pasteboard::install(nullptr);
    }
    void TearDown() override {
        // Mirrors SetUp in reverse: the pasteboard is reset before the base fixture tears down.
        Pasteboard::install(nullptr);
        BridgeHandlersTest::TearDown();
    }
    // Gathers the label text of every HUD attached to the root's web view. An empty result means
    // no toast was shown.
    std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& hud : HUD::allHUDsForView(root->webView())) texts.push_back(hud->labelText());
        return texts;
    }
};

// ---- pasteboard ----

TEST_F(BridgePageHandlersTest, ClipboardTextIsTheValuesTextForm) {
    // The stored text is the value's text form. Integers and fractions print as written, 3.0
    // prints without its zero fraction as "3", missing and null both become the literal "(null)",
    // and an empty string stays empty.
    struct Case {
        const char* name;
        Json data;
        std::string expected;
    } cases[] = {
        {"text", {{"text", "你好 world"}}, "你好 world"},
        {"integer", {{"text", 5}}, "5"},
        {"fraction", {{"text", 2.5}}, "2.5"},
        {"whole number with a fraction part", {{"text", 3.0}}, "3"},
        {"missing", Json::object(), "(null)"},
        {"null", {{"text", nullptr}}, "(null)"},
        {"empty", {{"text", ""}}, ""},
    };
    // The pasteboard is not cleared between cases, so each case overwrites the last. The empty
    // case shows that an empty string replaces "(null)" and is not skipped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bridge->setClipboardText(call(c.data));
        EXPECT_EQ(Pasteboard::general().string(), c.expected);
    }
    // Counts over all seven calls, so not one of them may answer.
    EXPECT_EQ(answerCount(), 0u) << "setClipboardText gives no answer";
}

TEST_F(BridgePageHandlersTest, GetClipboardTextAnswersTheTextOrEmpty) {
    // With nothing pasted since SetUp, the handler still answers successfully with empty text.
    bridge->getClipboardText(call(Json::object()));
    auto empty = onlyAnswer();
    EXPECT_TRUE(empty.success);
    EXPECT_EQ(empty.text, "");

    // Clearing the answers lets onlyAnswer see just the second call's answer.
    answers->clear();
    // The quotes and newline check that the text comes back exactly as stored, with no escaping.
    Pasteboard::general().setString("copied \"quoted\"\nline");
    bridge->getClipboardText(call(Json::object()));
    auto full = onlyAnswer();
    EXPECT_TRUE(full.success);
    EXPECT_EQ(full.text, "copied \"quoted\"\nline");
}

// ---- caches and identifiers ----

TEST_F(BridgePageHandlersTest, CacheSizeAnswersLaterInDecimalAndZeroBelow512Bytes) {
    const std::string caches = platform::Paths::cachesDirectory();
    std::filesystem::create_directories(caches);
    // Empties the caches directory, removing vq.cache by name and then every entry, so only the
    // files written here are counted.
    std::filesystem::remove(caches + "/vq.cache");
    for (const auto& entry : std::filesystem::directory_iterator(caches)) std::filesystem::remove_all(entry.path());
    // 100 bytes is below the 512-byte threshold, so the answer is "0" even though the folder is
    // not empty.
    testsupport::writeTextFile(caches + "/small", std::string(100, 'x'));
    bridge->cacheSize(call(Json::object()));
    // cacheSize answers later on the main thread, so no answer exists right after the call.
    EXPECT_EQ(answerCount(), 0u) << "the size comes later on the main thread";
    // Pumps the loop until the answer arrives, then reads it.
    env.loop().runUntil([&] { return answerCount() > 0; });
    auto small = onlyAnswer();
    EXPECT_TRUE(small.success);
    EXPECT_EQ(small.text, "0");

    answers->clear();
    // The small file stays, so the folder now holds at least 10100 bytes. The answer must be
    // VQCache::folderSizeAtPath written in decimal.
    testsupport::writeTextFile(caches + "/big", std::string(10000, 'x'));
    bridge->cacheSize(call(Json::object()));
    env.loop().runUntil([&] { return answerCount() > 0; });
    auto big = onlyAnswer();
    EXPECT_TRUE(big.success);
    EXPECT_EQ(big.text, std::to_string(VQCache::folderSizeAtPath(caches)));
    EXPECT_GE(std::stoull(big.text), 10100u);
}

TEST_F(BridgePageHandlersTest, ClearCacheEmptiesTheCachesThenAnswersSuccessWithEmptyText) {
    const std::string caches = platform::Paths::cachesDirectory();
    // The file sits in a subfolder, so the check shows that clearing reaches nested directories
    // too.
    testsupport::writeTextFile(caches + "/old/file", std::string(4000, 'x'));
    bridge->clearCache(call(Json::object()));
    // clearCache also answers asynchronously, so the loop runs until its answer appears.
    env.loop().runUntil([&] { return answerCount() > 0; });
    auto a = onlyAnswer();
    EXPECT_TRUE(a.success);
    EXPECT_EQ(a.text, "");
    // The success answer alone is not enough: the nested file must be gone.
    EXPECT_FALSE(std::filesystem::exists(caches + "/old/file"));
}

TEST_F(BridgePageHandlersTest, IdentifiersAreTheBuildSettingsOnes) {
    bridge->getInstallId(call(Json::object()));
    bridge->getDeviceId(call(Json::object()));
    // Both handlers answer synchronously and in call order, so index 0 is the install id and index
    // 1 the device id.
    ASSERT_EQ(answerCount(), 2u);
    auto install = readAnswer((*answers)[0]);
    auto device = readAnswer((*answers)[1]);
    EXPECT_TRUE(install.success);
    EXPECT_EQ(install.text, VQConfig::installId());
    // The non-empty checks keep the equality from passing on two empty strings.
    EXPECT_FALSE(install.text.empty());
    EXPECT_TRUE(device.success);
    EXPECT_EQ(device.text, VQConfig::deviceId());
    EXPECT_FALSE(device.text.empty());
}

// ---- application information ----

TEST_F(BridgePageHandlersTest, AppInfoAnswersElevenKeys) {
    // The model supplies the configuration: vqid becomes appId, url is passed through, and key
    // becomes packageName.
    model(Json{{"isOk", true}, {"url", "http://start.test/"}, {"key", "pkg.key"}, {"vqid", 4711}});
    bridge->appInfo(call(Json::object()));
    auto a = onlyAnswer();
    ASSERT_TRUE(a.success);
    auto info = platform::parseJson(a.text);
    ASSERT_TRUE(info && info->is_object());
    // Exactly eleven keys, so the handler may not add any extra fields.
    EXPECT_EQ(info->size(), 11u);

    // deviceName is the node name followed by the machine and release in parentheses, for example
    // "host (x86_64 6.1)". The test builds the same string from uname.
    struct utsname u {};
    ASSERT_EQ(uname(&u), 0);
    // appVer, appName and platformVer are fixed values compared as they stand. Both certificate
    // fields are expected to be empty strings.
    const Json expected = {
        {"appId", 4711},
        {"appVer", 1},
        {"appName", "Velomira Demo"},
        {"url", "http://start.test/"},
        {"packageName", "pkg.key"},
        {"platformVer", 28},
        {"deviceName", std::string(u.nodename) + " (" + u.machine + " " + u.release + ")"},
        {"deviceId", VQConfig::deviceId()},
        {"installId", VQConfig::installId()},
        {"certMD5", ""},
        {"certSHA1", ""},
    };
    EXPECT_EQ(*info, expected);
}

TEST_F(BridgePageHandlersTest, AppInfoWithoutConfigurationStillAnswersElevenKeys) {
    // With the configuration removed, the answer keeps all eleven keys, appId falls back to 0 and
    // the fixed fields are unchanged.
    Net::setVQ(nullptr);
    bridge->appInfo(call(Json::object()));
    auto a = onlyAnswer();
    ASSERT_TRUE(a.success);
    auto info = platform::parseJson(a.text);
    ASSERT_TRUE(info && info->is_object());
    EXPECT_EQ(info->size(), 11u);
    EXPECT_EQ((*info)["appId"], 0);
    EXPECT_EQ((*info)["platformVer"], 28);
    EXPECT_EQ((*info)["certMD5"], "");
    EXPECT_EQ((*info)["certSHA1"], "");
}

// ---- the page controller's switches ----

TEST_F(BridgePageHandlersTest, NavigationSwitchReadsBAsAFlagFalseWhenMissing) {
    // The cases show how b is read as a flag. True, a nonzero number and the text "Yes" count as
    // set. Missing, 0, an empty array, the text "no" and null count as unset.
    struct Case {
        const char* name;
        Json data;
        bool shown;
    } cases[] = {
        {"true", {{"b", true}}, true},     {"missing", Json::object(), false}, {"text yes", {{"b", "Yes"}}, true},
        {"zero", {{"b", 0}}, false},       {"number", {{"b", 2}}, true},       {"array", {{"b", Json::array()}}, false},
        {"text no", {{"b", "no"}}, false}, {"null", {{"b", nullptr}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Before each case the bar is put in the opposite state of the expected one, so every case
        // must actually switch it.
        nav->setNavigationBarHidden(c.shown, false);
        bridge->uiNavigation(call(c.data));
        EXPECT_EQ(nav->isNavigationBarHidden(), !c.shown);
        // The page options record the same switch as 1 or 0 in showTitle.
        EXPECT_EQ(root->options()->showTitle(), c.shown ? 1 : 0);
    }
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(BridgePageHandlersTest, RefreshSwitchTurnsBouncingOnAndOff) {
    // uiRefresh sets the web view's scroll bouncing and the refresh option together. A call
    // without b turns both off.
    bridge->uiRefresh(call({{"b", true}}));
    EXPECT_TRUE(root->webView()->scrollView()->bounces);
    EXPECT_EQ(root->options()->refresh(), 1);
    bridge->uiRefresh(call(Json::object()));
    EXPECT_FALSE(root->webView()->scrollView()->bounces);
    EXPECT_EQ(root->options()->refresh(), 0);
}

TEST_F(BridgePageHandlersTest, ShareAndActionsSwitchesDoNothingWithoutAPageController) {
    // A bridge built without a web view has no page controller. Each listed handler gets data that
    // would otherwise make it act, and none of them may answer.
    auto loose = Bridge::initWithWeb(nullptr);
    for (auto handler : {&Bridge::uiNavigation, &Bridge::uiShare, &Bridge::uiActions, &Bridge::uiRefresh,
                         &Bridge::setOptions, &Bridge::open, &Bridge::toast})
        ((*loose).*handler)(call({{"b", true}, {"url", "http://x.test/"}, {"s", "hi"}}));
    EXPECT_EQ(answerCount(), 0u);
    loose->canGoBack(call(Json::object()));
    // canGoBack still answers even without a page, with "false".
    EXPECT_EQ(onlyAnswer().text, "false");
}

TEST_F(BridgePageHandlersTest, BackAndForwardStateAnswersTrueOrFalse) {
    // The test engine's history flags are set directly, and all four back and forward combinations
    // are checked.
    auto& engine = engineOf(root);
    struct Case {
        bool back, forward;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        engine.setBackForward(c.back, c.forward);
        // Clearing each round keeps index 0 as the back answer and index 1 as the forward answer.
        answers->clear();
        bridge->canGoBack(call(Json::object()));
        bridge->canGoForward(call(Json::object()));
        ASSERT_EQ(answerCount(), 2u);
        auto back = readAnswer((*answers)[0]);
        auto forward = readAnswer((*answers)[1]);
        EXPECT_TRUE(back.success);
        EXPECT_EQ(back.text, c.back ? "true" : "false");
        EXPECT_EQ(forward.text, c.forward ? "true" : "false");
    }
}

// ---- opening and going home ----

TEST_F(BridgePageHandlersTest, OpenPushesAPageWithTheOptionsOrHandsOtherSchemesToTheSystem) {
    const auto depth = nav->viewControllers().size();
    // A missing url and an empty url both leave the stack at its starting depth.
    bridge->open(call({{"titleText", "no url"}}));
    bridge->open(call({{"url", ""}}));
    EXPECT_EQ(nav->viewControllers().size(), depth) << "open without a url does nothing";

    const auto opened = Application::shared().openedURLs().size();
    // A scheme other than http is handed to the Application's opened URLs and never pushed.
    bridge->open(call({{"url", "weixin://dl/scan"}}));
    EXPECT_EQ(nav->viewControllers().size(), depth);
    ASSERT_EQ(Application::shared().openedURLs().size(), opened + 1);
    EXPECT_EQ(Application::shared().lastOpenedURL(), "weixin://dl/scan");

    // An http url pushes a page whose options are built from the same data. advance(1) lets the
    // push finish.
    bridge->open(call({{"url", "http://next.test/p"}, {"titleText", "Next"}, {"showTitle", false}}));
    advance(1);
    ASSERT_EQ(nav->viewControllers().size(), depth + 1);
    auto page = topPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->options());
    EXPECT_EQ(page->options()->titleText(), "Next");
    // A present false for showTitle is stored as 0.
    EXPECT_EQ(page->options()->showTitle(), 0);
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(BridgePageHandlersTest, OpenGivesLocalFilesOnlyToThePackagesOwnPages) {
    // The bundle's resource URL is the package prefix. Only a calling page under it may open file
    // URLs, and only those that stay under it.
    const std::string package = platform::Bundle::main().resourceURL();
    struct Case {
        const char* what;
        std::string page;  // the URL the calling page shows
        std::string url;
        bool opens;
    } cases[] = {
        {"a page of the network, a file of the system", "http://home.test/index.html", "file:///etc/passwd", false},
        {"a page of the network, the scheme in capitals", "https://home.test/", "FILE:///etc/passwd", false},
        {"a page of the network, blanks before the scheme", "https://home.test/", " file:///etc/passwd", false},
        {"a page of the network, a page of the package", "http://home.test/index.html", package + "www/about.html",
         false},
        {"a package page, a page of the package", package + "www/index.html", package + "www/about.html", true},
        {"a package page, a file outside the package", package + "www/index.html", "file:///etc/passwd", false},
        {"a package page, out of the package by ..", package + "www/index.html", package + "www/../../../etc/passwd",
         false},
        {"a page of a folder beside the package", "file:///etc/hosts", "file:///etc/passwd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.url);
        // Sets the URL of the calling page that the handler judges the request by.
        engineOf(root).setURL(c.page);
        const auto depth = nav->viewControllers().size();
        const auto opened = Application::shared().openedURLs().size();
        bridge->open(call({{"url", c.url}}));
        advance(1);
        // File URLs never go to the system, whether they are refused or opened.
        EXPECT_EQ(Application::shared().openedURLs().size(), opened) << "nothing goes to the system";
        ASSERT_EQ(nav->viewControllers().size(), depth + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(topPage()->url(), c.url);
            // Popping back to the root makes the next case start from the same depth.
            nav->popToRootViewController(false);
            advance(1);
        }
    }
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(BridgePageHandlersTest, BackToHomePopsAndPostsReloadOnlyWithTheFlag) {
    int reloads = 0;
    // Counts reload-root notifications posted while the test runs.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(UiHelper::kNotifyReloadRoot,
                                                                           [&](const auto&) { ++reloads; });
    // A page is pushed first, so there is something for backToHome to pop.
    bridge->open(call({{"url", "http://next.test/p"}}));
    advance(1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    // Without the flag, backToHome pops to the root and posts nothing.
    bridge->backToHome(call(Json::object()));
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(reloads, 0);

    // With loadHomePage set, the notification is posted once, even though the stack is already at
    // the root.
    bridge->backToHome(call({{"loadHomePage", 1}}));
    advance(1);
    EXPECT_EQ(reloads, 1);
    // The observer's lambda captures the local counter by reference, so it must be removed before
    // the test returns.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(BridgePageHandlersTest, OpenInBrowserHandsOnlyUrlsToTheSystem) {
    // Holds a reference, so later size checks see the entries added after this point.
    auto& opened = Application::shared().openedURLs();
    const auto before = opened.size();
    bridge->openInBrowser(call({{"s", "https://example.test/a?b=1"}}));
    ASSERT_EQ(opened.size(), before + 1);
    EXPECT_EQ(opened.back(), "https://example.test/a?b=1");
    // Empty text, text that is not a URL, a URL with a blank, null and an array are all ignored,
    // as is a missing key below. Only the first call counts.
    for (const Json& s : {Json(""), Json("not a url"), Json("http://a b/"), Json(nullptr), Json::array()})
        bridge->openInBrowser(call({{"s", s}}));
    bridge->openInBrowser(call(Json::object()));
    EXPECT_EQ(opened.size(), before + 1);
}

// ---- display options ----

TEST_F(BridgePageHandlersTest, OptionsFromDataSetOnlyThePresentKeys) {
    // An empty object gives options equal to a default VQOptions.
    auto none = Bridge::JSONObject2Options(Json::object());
    EXPECT_EQ(*none, VQOptions());

    // The text "true" counts as 1, "24px" reads as 24, refresh 7 becomes 1, and the url key is
    // left out of the options.
    auto all = Bridge::JSONObject2Options({{"showTitle", "true"},
                                           {"titleColor", "#112233"},
                                           {"titleText", "T"},
                                           {"titleTextColor", "#FFFFFF"},
                                           {"fullScreen", false},
                                           {"statusBarColor", "#000000"},
                                           {"statusBarBlackText", 0},
                                           {"screenOrientation", "24px"},
                                           {"refresh", 7},
                                           {"url", "http://ignored.test/"}});
    EXPECT_FALSE(all->url());
    EXPECT_EQ(all->showTitle(), 1);
    EXPECT_EQ(all->titleColor(), "#112233");
    EXPECT_EQ(all->titleText(), "T");
    EXPECT_EQ(all->titleTextColor(), "#FFFFFF");
    EXPECT_EQ(all->fullScreen(), 0) << "a present false counts";
    EXPECT_EQ(all->statusBarColor(), "#000000");
    EXPECT_EQ(all->statusBarBlackText(), 0);
    EXPECT_EQ(all->screenOrientation(), 24);
    EXPECT_EQ(all->refresh(), 1);

    struct Case {
        Json value;
        int expected;
    } orientations[] = {{2, 2}, {30.9, 30}, {"x", 0}, {nullptr, 0}, {Json::object(), 0}, {"-3", -3}};
    for (const auto& c : orientations) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(Bridge::JSONObject2Options({{"screenOrientation", c.value}})->screenOrientation(), c.expected);
    }
}

TEST_F(BridgePageHandlersTest, SetOptionsWithOnlyTitleTextKeepsThePagesOtherOptions) {
    // The first call sets a colour and refresh on the root's options.
    bridge->setOptions(call({{"titleColor", "#E0457B"}, {"refresh", true}}));
    ASSERT_TRUE(root->options());
    EXPECT_EQ(root->options()->titleColor(), "#E0457B");
    EXPECT_EQ(root->options()->refresh(), 1);

    // A later call with only titleText is merged into the options and does not replace them, so
    // the colour and refresh remain.
    bridge->setOptions(call({{"titleText", "Only the title"}}));
    EXPECT_EQ(root->options()->titleText(), "Only the title");
    EXPECT_EQ(root->options()->titleColor(), "#E0457B");
    EXPECT_EQ(root->options()->refresh(), 1);
    EXPECT_EQ(answerCount(), 0u);
}

// ---- toasts and exit ----

TEST_F(BridgePageHandlersTest, ToastNeedsANonEmptyText) {
    // Empty text, a missing key and a value that is not a string all show no HUD.
    bridge->toast(call({{"s", ""}}));
    bridge->toast(call(Json::object()));
    bridge->toast(call({{"s", Json::object()}}));
    EXPECT_TRUE(toastTexts().empty());
    bridge->toast(call({{"s", "Saved 已保存"}}));
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"Saved 已保存"});
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(BridgePageHandlersTest, ExitSuspendsTheApplicationAndSettingsOpensItsPage) {
    // appSettings opens Application::kOpenSettingsURL, and exit suspends the application. Neither
    // one answers.
    bridge->appSettings(call(Json::object()));
    EXPECT_EQ(Application::shared().lastOpenedURL(), Application::kOpenSettingsURL);
    bridge->exit(call(Json::object()));
    EXPECT_TRUE(Application::shared().isSuspended());
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(BridgePageHandlersTest, ActionShowsTheSheetOfTheNamedEntriesWithoutAnswer) {
    // A copy of the fixture's configuration with b set. The sheet falls back to these switches
    // when btns is absent or not a list.
    Json c = config();
    c["b"] = (1ull << 35) | (1ull << 40);  // WeChat friend, refresh
    model(c);
    struct Case {
        const char* name;
        Json data;
        std::vector<std::int32_t> share, more;
    } cases[] = {
        {"named",
         {{"btns", Json::array({"CopyLink", "ShareQQZone"})}},
         {VQActionsView::kShareQQZone},
         {VQActionsView::kCopyLink}},
        {"no btns: the switches", Json::object(), {VQActionsView::kShareWxFriend}, {VQActionsView::kRefresh}},
        {"btns not a list: the switches", {{"btns", 3}}, {VQActionsView::kShareWxFriend}, {VQActionsView::kRefresh}},
        {"nothing that matches", {{"btns", Json::array({"Share"})}}, {}, {}},
    };
    // Each case presents a CustomActionSheet whose custom view is a VQActionsView bound to the
    // root web view. The type lists are compared in order. Named entries are sorted into share or
    // more, and unknown names still show a sheet, just an empty one.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        bridge->action(call(k.data));
        auto shown = std::dynamic_pointer_cast<platform::ui::CustomActionSheet>(nav->presentedViewController());
        ASSERT_TRUE(shown);
        auto sheet = std::dynamic_pointer_cast<VQActionsView>(shown->customView);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->web(), root->webView());
        std::vector<std::int32_t> share, more;
        for (const auto& i : sheet->shareInfoArray()) share.push_back(i.type);
        for (const auto& i : sheet->moreInfoArray()) more.push_back(i.type);
        EXPECT_EQ(share, k.share);
        EXPECT_EQ(more, k.more);
        // Closing the sheet and advancing makes the next case's presented controller a new sheet.
        shown->close();
        advance(1);
    }
    EXPECT_EQ(answerCount(), 0u);
    // The action handler neither answers nor shows a toast.
    EXPECT_TRUE(toastTexts().empty());
}

// ---- reachable by name ----

TEST_F(BridgePageHandlersTest, PageCallsReachTheHandlersByName) {
    // Sets the pasteboard and history state that the name-dispatched handlers should report.
    Pasteboard::general().setString("from the pasteboard");
    engineOf(root).setBackForward(true, false);
    struct Case {
        const char* name;
        Json data;
        bool success;
        std::string text;  // on failure the error message
    } cases[] = {
        {"getClipboardText", Json::object(), true, "from the pasteboard"},
        {"getInstallId", Json::object(), true, VQConfig::installId()},
        {"getDeviceId", Json::object(), true, VQConfig::deviceId()},
        {"canGoBack", Json::object(), true, "true"},
        {"canGoForward", Json::object(), true, "false"},
        {"net", {{"url", "ftp://x.test/"}}, false, "url should start with http:// or https://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers->clear();
        // execute returns true for each listed name and delivers that handler's answer to the
        // recorder.
        EXPECT_TRUE(bridge->execute(Json{{"handlerName", c.name}, {"data", c.data}}, recorder()));
        auto a = onlyAnswer();
        EXPECT_EQ(a.success, c.success);
        EXPECT_EQ(c.success ? a.text : a.errorMessage, c.text);
    }
    answers->clear();
    // A toast sent by name shows its HUD, and like the direct call it gives no answer.
    EXPECT_TRUE(bridge->execute(Json{{"handlerName", "toast"}, {"data", {{"s", "by name"}}}}, recorder()));
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"by name"});
    EXPECT_EQ(answerCount(), 0u);
}

}  // namespace
}  // namespace bridgetest
