// The shopping pages plugin ("b"): pages inside the application or in the
// Taobao app, the lazy start of the shopping library, login, the library's
// set-up, the shopping links met in navigation and the opened-URL hooks.

#include "bridge_handlers_fixture.h"

#include "bridge/plugin_manager.h"
#include "platform/core/bundle.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/hud.h"
#include "sdk/alibc.h"
#include "services/plugin_b.h"

#include <limits>
#include <thread>

using namespace bridgetest;
using platform::ui::Application;
using platform::ui::Color;

namespace {

class PluginShoppingTest : public BridgeHandlersTest {
protected:
    // The library and account fakes are reset before the base set-up, and again after the base
    // tear-down. So no state from another test reaches the bridge this fixture makes.
    void SetUp() override {
        AlibcTradeSDK::resetForTesting();
        TaobaoAccount::resetForTesting();
        BridgeHandlersTest::SetUp();
    }
    void TearDown() override {
        BridgeHandlersTest::TearDown();
        AlibcTradeSDK::resetForTesting();
        TaobaoAccount::resetForTesting();
    }

    void callB(const std::string& method, Json data = Json::object()) {
        // answers go to the fixture's recorder(); answerCount(), onlyAnswer() and answerAt() read
        // them back.
        bridge->execute(Json{{"handlerName", "b." + method}, {"data", std::move(data)}}, recorder());
    }
    // Lets the library answer and animations end.
    void settle() {
        env.loop().runUntilIdle();
        advance(1);
    }
    std::vector<std::string> toasts() {
        std::vector<std::string> out;
        // Unlike the push tests, HUDs are looked up on the window rather than on the web view.
        for (const auto& h : platform::ui::HUD::allHUDsForView(window)) out.push_back(h->labelText());
        return out;
    }
    static std::string initFailText() { return platform::Bundle::main().localizedString("alibc_init_fail"); }
    // The bar and status bar as a page set them before a shopping call.
    void darkHiddenBar() {
        // Six values (bar hidden, red tint, white buttons and title, bar style 1, status bar style
        // 1). expectDarkHiddenBar() checks all six, to prove a call left them alone or put them
        // back.
        nav->setNavigationBarHidden(true);
        nav->navigationBar()->setBarTintColor(Color::rgba(1, 0, 0));
        // White buttons and title, as on a dark bar.
        nav->navigationBar()->setTintColor(Color::white());
        nav->navigationBar()->setTitleTextColor(Color::white());
        nav->navigationBar()->setBarStyle(1);
        Application::shared().setStatusBarStyle(1);
    }
    void expectDarkHiddenBar() {
        EXPECT_TRUE(nav->isNavigationBarHidden());
        EXPECT_EQ(nav->navigationBar()->barTintColor(), Color::rgba(1, 0, 0));
        EXPECT_EQ(nav->navigationBar()->tintColor(), Color::white());
        EXPECT_EQ(nav->navigationBar()->titleTextColor(), Color::white());
        EXPECT_EQ(nav->navigationBar()->barStyle(), 1);
        EXPECT_EQ(Application::shared().statusBarStyle(), 1);
    }
    // The Taobao app stands for any application the system opens pages with.
    static void systemOpensPages(bool opens) {
        // Every URL gets the same answer, so a Taobao-app page either always opens through the
        // system or always falls back inside the application.
        Application::shared().setUrlOpener([opens](const std::string&) { return opens; });
    }
    // An index past the end gives a default Answer instead of reading outside the vector.
    Answer answerAt(std::size_t i) { return i < answers->size() ? readAnswer((*answers)[i]) : Answer{}; }
};

TEST_F(PluginShoppingTest, AnItemPageWithoutH5OpensInsideTheApplicationUnderAWhiteBar) {
    darkHiddenBar();
    callB("detail", {{"itemId", "5201314"}});
    // Nothing is shown or answered until the library's start completes in settle().
    EXPECT_EQ(answerCount(), 0u) << "the library starts first";
    settle();

    ASSERT_EQ(AlibcTradeSDK::shows().size(), 1u);
    const auto& shown = AlibcTradeSDK::shows()[0];
    EXPECT_EQ(shown.page.kind, AlibcTradePage::Kind::ItemDetail);
    EXPECT_EQ(shown.page.target, "5201314");
    EXPECT_EQ(shown.params.openType, AlibcOpenType::InApp);
    EXPECT_TRUE(shown.params.isNeedPush);
    EXPECT_EQ(shown.parent.lock(), nav);
    EXPECT_EQ(shown.shownIn, "app");
    // The page is pushed onto the navigation controller from `nav`, so root is no longer on top.
    EXPECT_NE(nav->topViewController(), root) << "the page is pushed on the page's stack";

    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(nav->navigationBar()->barTintColor(), Color::white());
    EXPECT_EQ(nav->navigationBar()->barStyle(), 0);
    // The status bar is switched to dark text (style 0) to suit the white bar. The check after the
    // push confirms the push did not undo it.
    EXPECT_EQ(Application::shared().statusBarStyle(), 0) << "dark text, also after the push";
    // The way back and the title show on the white bar.
    auto back = nav->navigationBar()->backButton();
    ASSERT_TRUE(back);
    // The back button uses the colour rgba(0, 0.48, 1), which stays visible on the white bar.
    EXPECT_EQ(back->titleColorForState(platform::ui::ControlState::Normal), Color::rgba(0, 0.48, 1));
    EXPECT_EQ(nav->navigationBar()->titleLabel()->textColor(), Color::black());

    auto a = onlyAnswer();
    EXPECT_TRUE(a.success);
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(AlibcTradeSDK::initRequests(), 1);
    EXPECT_TRUE(AlibcTradeSDK::shouldUseAlipay()) << "an acting first call switches Alipay-app payment on";
    auto plugin = std::dynamic_pointer_cast<PluginB>(bridge->plugin()->pluginFor("b"));
    ASSERT_TRUE(plugin) << "the shell makes plugin b without any set-up";
    EXPECT_TRUE(plugin->initSucc());
}

TEST_F(PluginShoppingTest, AnItemPageWithH5FalseOpensInTheTaobaoAppAndLeavesTheBar) {
    systemOpensPages(true);
    darkHiddenBar();
    callB("detail", {{"itemId", "42"}, {"h5", false}});
    settle();
    ASSERT_EQ(AlibcTradeSDK::shows().size(), 1u);
    EXPECT_EQ(AlibcTradeSDK::shows()[0].params.openType, AlibcOpenType::TaobaoApp);
    EXPECT_EQ(AlibcTradeSDK::shows()[0].shownIn, "system");
    EXPECT_EQ(Application::shared().lastOpenedURL(), "https://item.taobao.com/item.htm?id=42");
    // This path never touches the bar, so all six values set by darkHiddenBar() stay, and root
    // stays on top.
    expectDarkHiddenBar();
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(onlyAnswer().success);
}

// What each page call hands to the library.
struct PageCase {
    const char* name;
    const char* method;
    Json data;
    AlibcTradePage::Kind kind;
    // Empty for pages with no target, such as the cart and the orders.
    std::optional<std::string> target;
    AlibcOpenType openType;
    // status and allOrder are only compared for MyOrders pages; their defaults, 0 and true, are
    // what an order call without those keys gives.
    std::int32_t status = 0;
    bool allOrder = true;
};

TEST_F(PluginShoppingTest, PageCallsHandTheLibraryTheirPage) {
    using K = AlibcTradePage::Kind;
    const PageCase cases[] = {
        {"item", "detail", {{"itemId", "1"}}, K::ItemDetail, "1", AlibcOpenType::InApp},
        {"shop id given as a number", "shop", {{"shopId", 77}}, K::Shop, "77", AlibcOpenType::InApp},
        // Numbers read as text by the one rule: a fraction in its shortest
        // form, a whole number written with an exponent as that integer.
        {"item id given as a fraction", "detail", {{"itemId", 12.5}}, K::ItemDetail, "12.5", AlibcOpenType::InApp},
        {"item id given as 1e3", "addCart", {{"itemId", 1e3}}, K::AddCart, "1000", AlibcOpenType::InApp},
        {"url, h5 as text",
         "url",
         {{"url", "https://m.tmall.com/x?a=1"}, {"h5", "true"}},
         K::Url,
         "https://m.tmall.com/x?a=1",
         AlibcOpenType::InApp},
        {"add to cart, h5 0", "addCart", {{"itemId", "5"}, {"h5", 0}}, K::AddCart, "5", AlibcOpenType::TaobaoApp},
        {"carts, h5 null reads as absent", "cart", {{"h5", nullptr}}, K::MyCarts, std::nullopt, AlibcOpenType::InApp},
        {"orders without keys", "order", Json::object(), K::MyOrders, std::nullopt, AlibcOpenType::InApp, 0, true},
        {"orders, status text, all off",
         "order",
         {{"status", " 3"}, {"allOrder", false}},
         K::MyOrders,
         std::nullopt,
         AlibcOpenType::InApp,
         3,
         false},
        {"orders, fractional status, all as text",
         "order",
         {{"status", 2.9}, {"allOrder", "yes"}, {"h5", "no"}},
         K::MyOrders,
         std::nullopt,
         AlibcOpenType::TaobaoApp,
         2,
         true},
        {"orders, status past 32 bits",
         "order",
         {{"status", "-99999999999"}},
         K::MyOrders,
         std::nullopt,
         AlibcOpenType::InApp,
         std::numeric_limits<std::int32_t>::min(),
         true},
        // A number the field cannot hold is read as one of another kind.
        {"orders, status number past 32 bits",
         "order",
         {{"status", -2147483649LL}},
         K::MyOrders,
         std::nullopt,
         AlibcOpenType::InApp,
         0,
         true},
        {"orders, status number 1e20",
         "order",
         {{"status", 1e20}},
         K::MyOrders,
         std::nullopt,
         AlibcOpenType::InApp,
         0,
         true},
    };
    // The opener accepts every URL, so Taobao-app cases are shown through the system rather than
    // falling back inside the application.
    systemOpensPages(true);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        AlibcTradeSDK::resetForTesting();
        answers->clear();
        callB(k.method, k.data);
        settle();
        ASSERT_EQ(AlibcTradeSDK::shows().size(), 1u);
        const auto& shown = AlibcTradeSDK::shows()[0];
        EXPECT_EQ(shown.page.kind, k.kind);
        EXPECT_EQ(shown.page.target, k.target);
        EXPECT_EQ(shown.params.openType, k.openType);
        if (k.kind == K::MyOrders) {
            EXPECT_EQ(shown.page.status, k.status);
            EXPECT_EQ(shown.page.allOrder, k.allOrder);
        }
        EXPECT_TRUE(onlyAnswer().success);
    }
}

TEST_F(PluginShoppingTest, AffiliateAndTrackingParametersOnlyFromDictionaries) {
    struct Case {
        const char* name;
        Json data;
        std::optional<AlibcTaokeParams> taoke;
        std::optional<Json> track;
    } cases[] = {
        {"given",
         {{"taoke", {{"pid", "mm_1_2_3"}, {"adzoneId", 9}, {"extParams", {{"k", "v"}}}}}, {"track", {{"t", 1}}}},
         AlibcTaokeParams{Json("mm_1_2_3"), std::nullopt, std::nullopt, Json(9), Json{{"k", "v"}}},
         Json{{"t", 1}}},
        {"all five",
         {{"taoke", {{"pid", "p"}, {"unionId", "u"}, {"subPid", "s"}, {"adzoneId", "a"}, {"extParams", "e"}}}},
         AlibcTaokeParams{Json("p"), Json("u"), Json("s"), Json("a"), Json("e")},
         std::nullopt},
        {"empty taoke dictionary", {{"taoke", Json::object()}}, std::nullopt, std::nullopt},
        {"taoke and track not dictionaries", {{"taoke", "pid"}, {"track", "x"}}, std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        AlibcTradeSDK::resetForTesting();
        Json data = k.data;
        // An item id is added to every case so the detail page is valid, leaving taoke and track
        // as the only things that vary.
        data["itemId"] = "1";
        callB("detail", data);
        settle();
        ASSERT_EQ(AlibcTradeSDK::shows().size(), 1u);
        EXPECT_EQ(AlibcTradeSDK::shows()[0].taoke, k.taoke);
        EXPECT_EQ(AlibcTradeSDK::shows()[0].track, k.track);
    }
}

TEST_F(PluginShoppingTest, APageTheLibraryCannotShowGivesTheBarBack) {
    struct Case {
        const char* name;
        const char* method;
        Json data;
        std::optional<AlibcError> showFailure;
        std::string message;
    } cases[] = {
        {"library failure", "detail", {{"itemId", "1"}}, AlibcError{7, "network down"}, "network down"},
        {"no item id", "detail", Json::object(), std::nullopt, "The page needs an item or shop id"},
        {"url that is no web page",
         "url",
         {{"url", "javascript:alert(1)"}},
         std::nullopt,
         "The page URL is not a web address"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        AlibcTradeSDK::setShowFailure(k.showFailure);
        answers->clear();
        // The bar is darkened before each case. After the failure it must be exactly as it was,
        // even though an in-app page would have made it white.
        darkHiddenBar();
        callB(k.method, k.data);
        settle();
        expectDarkHiddenBar();
        EXPECT_EQ(nav->topViewController(), root);
        auto a = onlyAnswer();
        EXPECT_FALSE(a.success);
        EXPECT_EQ(a.errorCode, 1);
        EXPECT_EQ(a.errorMessage, k.message);
    }
}

TEST_F(PluginShoppingTest, ATaobaoAppPageTheLibraryFailsLeavesTheBarAsTheFailureFoundIt) {
    AlibcTradeSDK::setShowFailure(AlibcError{3, "no app"});
    darkHiddenBar();
    // The Taobao-app path never changed the bar, so a failure there has nothing to give back.
    callB("detail", {{"itemId", "1"}, {"h5", false}});
    settle();
    expectDarkHiddenBar();
    EXPECT_EQ(onlyAnswer().errorMessage, "no app");
}

TEST_F(PluginShoppingTest, TheLibraryStartsOncePerPluginAndEachWaitingCallRuns) {
    callB("cart");
    callB("detail", {{"itemId", "1"}});
    // Both calls come before the start's answer and each asks the library to start, giving two
    // requests. Both calls then run once the start completes.
    EXPECT_EQ(AlibcTradeSDK::initRequests(), 2) << "starts asked before the first answer all go to the library";
    settle();
    EXPECT_EQ(AlibcTradeSDK::shows().size(), 2u);
    EXPECT_EQ(answerCount(), 2u);

    callB("shop", {{"shopId", "9"}});
    settle();
    // Once started, the plugin sends calls straight to the library without another start.
    EXPECT_EQ(AlibcTradeSDK::initRequests(), 2) << "a started plugin does not start again";
    EXPECT_EQ(AlibcTradeSDK::shows().size(), 3u);

    // Another page has a plugin of its own, which starts the library itself.
    auto other = Bridge::initWithWeb(root->webView());
    // The second Bridge makes its own "b" plugin, whose first call starts the library again.
    other->execute(Json{{"handlerName", "b.cart"}, {"data", Json::object()}}, recorder());
    settle();
    EXPECT_EQ(AlibcTradeSDK::initRequests(), 3);
    EXPECT_EQ(AlibcTradeSDK::shows().size(), 4u);
}

TEST_F(PluginShoppingTest, AFailedStartToastsOnceAndLaterCallsFailAtOnce) {
    AlibcTradeSDK::setInitFailure(AlibcError{1, "no key"});
    callB("detail", {{"itemId", "1"}});
    settle();
    // A failed start shows exactly one toast, with the localized "alibc_init_fail" text, and
    // answers code 1 with an empty message.
    EXPECT_EQ(toasts(), std::vector<std::string>{initFailText()});
    EXPECT_NE(initFailText(), "alibc_init_fail") << "the string table has the text";
    auto first = onlyAnswer();
    EXPECT_EQ(first.errorCode, 1);
    EXPECT_EQ(first.errorMessage, "");

    advance(3);  // the toast is gone
    answers->clear();
    for (const char* method : {"login", "logout", "cart"}) callB(method);
    // Once the start has failed, each call answers at once, without settling and without a new
    // start.
    EXPECT_EQ(answerCount(), 3u) << "answered at once";
    for (std::size_t i = 0; i < answerCount(); ++i) {
        EXPECT_EQ(answerAt(i).errorCode, 1);
        EXPECT_EQ(answerAt(i).errorMessage, "");
    }
    callB("setChannel", {{"typeName", "t"}, {"channelName", "c"}});
    settle();
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(AlibcTradeSDK::initRequests(), 1) << "a failed plugin never starts again";
    // setChannel, which answers nothing, also does nothing on a failed plugin.
    EXPECT_FALSE(AlibcTradeSDK::channel());
    EXPECT_TRUE(AlibcTradeSDK::shows().empty());
    EXPECT_TRUE(TaobaoAccount::presenters().empty());
}

TEST_F(PluginShoppingTest, FailuresFromAnotherThreadAreHandledOnTheMainThread) {
    AlibcTradeSDK::setFailuresOffMainThread(true);
    auto mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> answeredOn;
    auto cb = [&](const std::optional<Json>&) { answeredOn.push_back(std::this_thread::get_id()); };

    AlibcTradeSDK::setInitFailure(AlibcError{1, "no key"});
    // Failures are raised off the main thread from here on. Each answer must still reach the
    // callback on the main thread.
    bridge->execute(Json{{"handlerName", "b.cart"}, {"data", Json::object()}}, cb);
    settle();
    EXPECT_EQ(toasts(), std::vector<std::string>{initFailText()});
    AlibcTradeSDK::setInitFailure(std::nullopt);
    AlibcTradeSDK::setShowFailure(AlibcError{2, "gone"});
    darkHiddenBar();
    // A new Bridge has a fresh plugin, so it starts the library again. With the start failure
    // cleared, that start succeeds and the show fails instead.
    Bridge::initWithWeb(root->webView())->execute(Json{{"handlerName", "b.cart"}, {"data", Json::object()}}, cb);
    settle();

    ASSERT_EQ(answeredOn.size(), 2u);
    EXPECT_EQ(answeredOn[0], mainThread);
    EXPECT_EQ(answeredOn[1], mainThread);
    // The show failure was reported off the main thread, yet the bar is still restored.
    expectDarkHiddenBar();
}

// Setters change the library's process-wide state and answer nothing.
TEST_F(PluginShoppingTest, SettersApplyThePagesValuesOnceStarted) {
    callB("setChannel", {{"typeName", "tb"}, {"channelName", "ch"}});
    // pid, unionId and extParams are read from the top level of the data. The nested "taoke"
    // dictionary is ignored.
    callB("setTaokeParams", {{"pid", "mm_9"}, {"unionId", "u"}, {"extParams", {{"a", 1}}}, {"taoke", {{"pid", "x"}}}});
    callB("setISVCode", {{"s", "isv"}});
    callB("setISVVersion", {{"s", 3}});
    callB("setSyncForTaoke", {{"b", "Y"}});
    callB("setForceH5", {{"b", 1}});
    // Before the start completes, setters are only held. They are applied once settle() lets the
    // start finish.
    EXPECT_FALSE(AlibcTradeSDK::channel()) << "applied only once the library has started";
    settle();
    EXPECT_EQ(AlibcTradeSDK::channel(), (AlibcTradeSDK::Channel{"tb", "ch"}));
    EXPECT_EQ(AlibcTradeSDK::taokeParams(),
              (AlibcTaokeParams{Json("mm_9"), Json("u"), std::nullopt, std::nullopt, Json{{"a", 1}}}));
    EXPECT_EQ(AlibcTradeSDK::isvCode(), "isv");
    // A numeric version of 3 is stored as the text "3". The flags read "Y" and 1 as true.
    EXPECT_EQ(AlibcTradeSDK::isvVersion(), "3");
    EXPECT_TRUE(AlibcTradeSDK::isSyncForTaoke());
    EXPECT_TRUE(AlibcTradeSDK::isForceH5());
    EXPECT_FALSE(AlibcTradeSDK::shouldUseAlipay()) << "a setter leaves the library's own Alipay setting";
    EXPECT_EQ(answerCount(), 0u);

    // Once started, values apply at once; a missing "b" is false.
    callB("setForceH5");
    callB("setShouldUseAlipay", {{"b", true}});
    EXPECT_FALSE(AlibcTradeSDK::isForceH5());
    EXPECT_TRUE(AlibcTradeSDK::shouldUseAlipay());
    callB("setShouldUseAlipay", {{"b", "0"}});
    EXPECT_FALSE(AlibcTradeSDK::shouldUseAlipay());
    // Six requests: each of the six setters was made before the start answered and asked for a
    // start. The three later calls found the plugin started.
    EXPECT_EQ(AlibcTradeSDK::initRequests(), 6);
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(PluginShoppingTest, ASetterWhoseStartFailsShowsNothingAndDoesNothing) {
    AlibcTradeSDK::setInitFailure(AlibcError{1, "no key"});
    callB("setISVCode", {{"s", "isv"}});
    settle();
    // A failed start from a setter shows no toast and gives no answer, unlike the failed start of
    // a page call.
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(answerCount(), 0u);
    EXPECT_FALSE(AlibcTradeSDK::isvCode());

    AlibcTradeSDK::setInitFailure(std::nullopt);
    callB("setISVCode", {{"s", "again"}});
    settle();
    // Clearing the library's failure does not help: the plugin stays failed and never asks for a
    // start again.
    EXPECT_FALSE(AlibcTradeSDK::isvCode()) << "the plugin stays failed";
    callB("cart");
    EXPECT_EQ(onlyAnswer().errorCode, 1) << "an acting call after the failed start fails at once";
    EXPECT_EQ(AlibcTradeSDK::initRequests(), 1);
}

TEST_F(PluginShoppingTest, LoginAnswersTheUsersPresentValues) {
    TaobaoUser user{"nick", std::nullopt, "oid", "sid", std::nullopt, "code"};
    TaobaoAccount::scriptNextLogin(user);
    callB("login");
    settle();
    auto a = onlyAnswer();
    ASSERT_TRUE(a.success);
    EXPECT_EQ(platform::parseJson(a.text),
              (Json{{"nick", "nick"}, {"openId", "oid"}, {"openSid", "sid"}, {"topAuthCode", "code"}}));
    ASSERT_EQ(TaobaoAccount::presenters().size(), 1u);
    // The login is presented from `root`, the controller owning the page's web view.
    EXPECT_EQ(TaobaoAccount::presenters()[0].lock(), root) << "presented by the page's controller";
    EXPECT_EQ(TaobaoAccount::currentUser(), user);

    answers->clear();
    callB("logout");
    // Logout answers at once, without settling, and clears the current user.
    auto out = onlyAnswer();
    EXPECT_TRUE(out.success);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(TaobaoAccount::logoutCount(), 1);
    EXPECT_FALSE(TaobaoAccount::currentUser());
}

TEST_F(PluginShoppingTest, ALoginFailureAnswersTheErrorsDescription) {
    TaobaoAccount::scriptNextLogin(std::nullopt, AlibcError{5, "wrong password"});
    callB("login");
    settle();
    auto a = onlyAnswer();
    EXPECT_EQ(a.errorCode, 1);
    EXPECT_EQ(a.errorMessage, "wrong password");

    // A web view that no page controller owns has nobody to present the login.
    answers->clear();
    // A plugin made with no web view has no controller to present from. So the login fails without
    // showing an alert.
    PluginB::initWithWeb(nullptr)->perform("login", Arg(Json::object(), recorder()));
    settle();
    EXPECT_EQ(onlyAnswer().errorMessage, "The login cannot be shown");
    EXPECT_FALSE(presentedAlert());
}

TEST_F(PluginShoppingTest, TheLoginAsksThePersonAtTheScreen) {
    struct Case {
        const char* button;
        bool success;
    } cases[] = {{"Log in", true}, {"Cancel", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.button);
        answers->clear();
        // With no scripted login, an alert asks the person. The call stays unanswered until a
        // button is tapped.
        callB("login");
        settle();
        auto alert = presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(answerCount(), 0u);
        ASSERT_TRUE(alert->tapActionTitled(k.button));
        settle();
        auto a = onlyAnswer();
        EXPECT_EQ(a.success, k.success);
        if (k.success) {
            // "Log in" answers with the test identity from TaobaoAccount::testUser().
            EXPECT_EQ(platform::parseJson(a.text)->value("nick", ""), *TaobaoAccount::testUser().nick);
        } else {
            EXPECT_EQ(a.errorMessage, "Login cancelled");
        }
    }
}

TEST_F(PluginShoppingTest, TheTestIdentityComesFromTheSetting) {
    platform::UserDefaults::standard().set("taobao_test_user", Json{{"nick", "tester"}, {"openId", "o-1"}});
    // Keys missing from the setting stay empty in the user, here the second field.
    EXPECT_EQ(TaobaoAccount::testUser(), (TaobaoUser{"tester", std::nullopt, "o-1"}));
    platform::UserDefaults::standard().remove("taobao_test_user");
    // With the setting removed, testUser() still gives a user that has a nick.
    EXPECT_TRUE(TaobaoAccount::testUser().nick);
}

TEST_F(PluginShoppingTest, InternalOperationsAreNoPageCallsAndAnUnknownPageKindFails) {
    auto plugin = PluginB::initWithWeb(root->webView());
    // perform() returns false for these names and answers nothing: internal operations cannot be
    // reached as page calls.
    EXPECT_FALSE(plugin->perform("jump", Arg(Json::object(), recorder())));
    EXPECT_FALSE(plugin->perform("toastFail", Arg(Json::object(), recorder())));
    EXPECT_EQ(answerCount(), 0u);
    // Page kind 6 matches no known page, so jump() answers error code 1 and shows nothing.
    plugin->jump(PluginB::kOpenInApp, 6, std::string("1"), std::nullopt, std::nullopt, std::nullopt, recorder());
    EXPECT_EQ(onlyAnswer().errorCode, 1);
    EXPECT_TRUE(AlibcTradeSDK::shows().empty());
}

// ---- shopping links met in navigation ----

class ShoppingLinkTest : public PluginShoppingTest {
protected:
    // Bits 58 and 59 of the configuration value "b". kTake turns link taking on; kInApp then picks
    // the in-app page instead of the Taobao app.
    static constexpr std::uint64_t kTake = 1ull << 58;
    static constexpr std::uint64_t kInApp = 1ull << 59;
    // Writes "b" and the "m40tb" host pattern into a copy of the configuration and applies it with
    // model(). The default pattern matches hosts ending in taobao.com or tmall.com.
    void useModel(std::uint64_t b, const char* pattern = "(taobao|tmall)\\.com$") {
        Json c = config();
        c["b"] = b;
        c["m40tb"] = pattern;
        model(c);
    }
};

TEST_F(ShoppingLinkTest, LinksWhoseHostMatchesBecomeShoppingPages) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> b;  // absent: no configuration
        const char* link;
        bool taken;
        AlibcOpenType openType = AlibcOpenType::TaobaoApp;
    } cases[] = {
        {"taken, in the Taobao app", kTake, "https://detail.TMALL.com/item.htm?id=1", true},
        {"taken, inside the application", kTake | kInApp, "https://s.taobao.com/x", true, AlibcOpenType::InApp},
        {"switch off", kInApp, "https://s.taobao.com/x", false},
        {"no configuration", std::nullopt, "https://s.taobao.com/x", false},
        {"only the path matches", kTake, "https://example.com/taobao.com", false},
        {"no host", kTake, "mailto:someone@taobao.com", false},
        {"not a URL", kTake, "taobao.com", false},
    };
    systemOpensPages(true);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        AlibcTradeSDK::resetForTesting();
        if (k.b)
            useModel(*k.b);
        else
            Net::setVQ(nullptr);
        EXPECT_EQ(PluginB::handleAlibc(root->webView(), k.link), k.taken);
        settle();
        if (!k.taken) {
            // A link that is not taken never starts the library.
            EXPECT_EQ(AlibcTradeSDK::initRequests(), 0);
            continue;
        }
        ASSERT_EQ(AlibcTradeSDK::shows().size(), 1u);
        const auto& shown = AlibcTradeSDK::shows()[0];
        EXPECT_EQ(shown.page.kind, AlibcTradePage::Kind::Url);
        EXPECT_EQ(shown.page.target, k.link);
        EXPECT_EQ(shown.params.openType, k.openType);
        EXPECT_FALSE(shown.taoke);
        EXPECT_FALSE(shown.track);
        // Pages taken from links have no callback, so nothing is ever answered.
        EXPECT_EQ(answerCount(), 0u);
    }
}

TEST_F(ShoppingLinkTest, APageNavigatingToAShoppingLinkStaysAndTheLinkOpensAsAShoppingPage) {
    useModel(kTake | kInApp);
    auto& engine = testsupport::TestWeb::engineOf(*root->webView());
    using platform::web::NavigationActionPolicy;
    using platform::web::NavigationType;
    // The web view's navigation decision cancels the link. The link is opened as a shopping page
    // instead.
    EXPECT_EQ(engine.decideAction(
                  testsupport::TestWebEngine::action("https://s.taobao.com/x", NavigationType::LinkActivated)),
              NavigationActionPolicy::Cancel);
    settle();
    ASSERT_EQ(AlibcTradeSDK::shows().size(), 1u);
    EXPECT_EQ(AlibcTradeSDK::shows()[0].page.target, "https://s.taobao.com/x");

    useModel(0);
    // With "b" set to 0 the navigation is not cancelled, and no second page is shown.
    EXPECT_NE(engine.decideAction(
                  testsupport::TestWebEngine::action("https://s.taobao.com/y", NavigationType::LinkActivated)),
              NavigationActionPolicy::Cancel)
        << "with the switch off the page's own rules decide";
    settle();
    EXPECT_EQ(AlibcTradeSDK::shows().size(), 1u);
}

TEST_F(ShoppingLinkTest, EveryLinkStartsTheLibraryAgainAndAFailedStartToasts) {
    useModel(kTake | kInApp);
    EXPECT_TRUE(PluginB::handleAlibc(root->webView(), "https://a.taobao.com/1"));
    EXPECT_TRUE(PluginB::handleAlibc(root->webView(), "https://a.taobao.com/2"));
    settle();
    // Each taken link starts the library again: two links give two start requests.
    EXPECT_EQ(AlibcTradeSDK::initRequests(), 2);
    EXPECT_EQ(AlibcTradeSDK::shows().size(), 2u);
    // Taking links does not create a plugin on the page's bridge.
    EXPECT_FALSE(bridge->plugin()) << "not the page bridge's plugin";

    AlibcTradeSDK::setInitFailure(AlibcError{1, "no key"});
    // The link is still taken when the start fails. The failure shows the toast, and no page is
    // added.
    EXPECT_TRUE(PluginB::handleAlibc(root->webView(), "https://a.taobao.com/3"));
    settle();
    EXPECT_EQ(toasts(), std::vector<std::string>{initFailText()});
    EXPECT_EQ(AlibcTradeSDK::shows().size(), 2u);
}

// ---- the library's own behaviour behind the plugin ----

TEST_F(PluginShoppingTest, ATaobaoAppPageTheSystemCannotOpenIsShownInsideTheApplication) {
    systemOpensPages(false);
    callB("cart", {{"h5", false}});
    settle();
    ASSERT_EQ(AlibcTradeSDK::shows().size(), 1u);
    // The system opener refuses, so the Taobao-app page falls back to an in-app page pushed on
    // `nav`.
    EXPECT_EQ(AlibcTradeSDK::shows()[0].shownIn, "app");
    EXPECT_NE(nav->topViewController(), root);
    // The in-app page's web view is the first subview of the pushed controller's view.
    auto& page = testsupport::TestWeb::engineOf(
        *std::dynamic_pointer_cast<platform::web::WebView>(nav->topViewController()->view()->subviews().at(0)));
    EXPECT_EQ(page.lastLoad()->request.url, "https://h5.m.taobao.com/mlapp/cart.html");
    EXPECT_TRUE(onlyAnswer().success);
}

// The in-app page writes the shell's error page when its load fails
// before the page came (the shell's wiring sets it); a cancelled load
// writes nothing.
TEST_F(PluginShoppingTest, AnInAppPageThatCannotLoadShowsTheErrorPage) {
    callB("url", {{"url", "https://shop.example/gone"}});
    settle();
    ASSERT_NE(nav->topViewController(), root);
    auto& page = testsupport::TestWeb::engineOf(
        *std::dynamic_pointer_cast<platform::web::WebView>(nav->topViewController()->view()->subviews().at(0)));
    auto errorPage = [&] {
        for (const auto& script : page.evaluatedScripts())
            if (script.rfind("document.documentElement.innerHTML = '", 0) == 0) return script;
        return std::string();
    };
    page.startProvisional("https://shop.example/gone");
    // This WebKit error (code 302, "Load request cancelled") counts as cancelled, so no error page
    // is written.
    page.failProvisional(platform::web::WebError{"WebKitNetworkError", 302, "Load request cancelled",
                                                 std::string("https://shop.example/gone")});
    settle();
    EXPECT_EQ(errorPage(), "") << "a cancelled load is no failure";

    page.startProvisional("https://shop.example/gone");
    page.failProvisional(testsupport::TestWebEngine::networkError("https://shop.example/gone"));
    settle();
    std::string script = errorPage();
    EXPECT_NE(script.find(platform::Bundle::main().localizedString("e_no_network")), std::string::npos) << script;
    // The reload button's script holds the failed URL in escaped quotes: location.replace(\'…\').
    EXPECT_NE(script.find("location.replace(\\'https://shop.example/gone\\')"), std::string::npos)
        << "the button loads the page again: " << script;
}

TEST_F(PluginShoppingTest, OpenedUrlsGoToTheShoppingLibrary) {
    auto& app = Application::shared();
    // true only for the tbopen… schemes shown here, with or without a source application. Other
    // URLs give false.
    EXPECT_TRUE(PluginB::application(app, "tbopen23456://back?x=1", Json::object()));
    EXPECT_FALSE(PluginB::application(app, "https://a.test/", Json::object()));
    EXPECT_TRUE(PluginB::application(app, "tbopen1://r", std::string("com.taobao.taobao4iphone"), Json::object()));
    EXPECT_FALSE(PluginB::application(app, "wx123://pay", std::nullopt, Json::object()));
    // All four URLs reach the library, including the two for which the handler returned false.
    EXPECT_EQ(AlibcTradeSDK::handledURLs(),
              (std::vector<std::string>{"tbopen23456://back?x=1", "https://a.test/", "tbopen1://r", "wx123://pay"}));
}

}  // namespace
