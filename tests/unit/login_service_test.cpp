// Login: WeChat (auth code from the WeChat app, exchanged at the gateway),
// QQ (authorisation in the QQ app, then the profile), whether the WeChat app
// is installed, and the pending slots of both.

#include "pay_fixture.h"

#include "platform/ui/alert.h"

namespace paytest {
namespace {

// A PayTest fixture whose fake WeChat and QQ responders only store the answer callbacks. Each test
// then decides when and how the app answers through weChatAnswer and qqAnswer, and indexes count
// calls in the order they were made.
class LoginTest : public PayTest {
protected:
    void SetUp() override {
        PayTest::SetUp();
        WXApi::setInstalled(true);
        // Storing the callback instead of answering leaves the login pending until the test
        // replies.
        WXApi::setResponder([this](const BaseReq&, std::function<void(const WXApi::Answer&)> answer) {
            weChatAnswers.push_back(std::move(answer));
        });
        TencentOAuth::setResponder(
            [this](const std::vector<std::string>&, std::function<void(TencentOAuth::Outcome)> a) {
                qqAnswers.push_back(std::move(a));
            });
        TencentOAuth::setIdentity(identity());
    }
    static TencentOAuth::Identity identity() {
        TencentOAuth::Identity id;
        id.accessToken = "TOKEN-1";
        id.openId = "OPENID-1";
        // The profile answer carries return code 0 and a nickname and gender, which a granted QQ
        // login must pass on under "userinfo".
        id.userInfo = APIResponse{0, Json{{"nickname", "小明"}, {"gender", "男"}}};
        return id;
    }
    void weChatAnswer(std::size_t index, const WXApi::Answer& answer) {
        ASSERT_LT(index, weChatAnswers.size());
        weChatAnswers[index](answer);
        // Running the loop until idle lets the main-queue work posted by the answer finish before
        // the test asserts.
        env.loop().runUntilIdle();
    }
    void qqAnswer(std::size_t index, TencentOAuth::Outcome outcome) {
        ASSERT_LT(index, qqAnswers.size());
        qqAnswers[index](outcome);
        env.loop().runUntilIdle();
    }
    // The result dictionary the page reads from a successful answer.
    Json resultOf(const Answer& a) {
        // A failed answer is reported with its message, and a text that is not JSON gives null, so
        // later comparisons fail too.
        EXPECT_TRUE(a.success) << a.errorMessage;
        auto json = platform::parseJson(a.text);
        return json ? *json : Json();
    }
    void gatewayLoginAnswers(const Json& answer) {
        std::string body = answer.dump();
        server.route("POST", "/gate/wxlogin/", [body](const Request&) { return Reply::json(body); });
    }
    static WXApi::Answer authCode(const char* code) { return {WXSuccess, std::nullopt, std::string(code)}; }
    // A whole WeChat login, the app approving with `approval` and the
    // gateway answering with `reply`: the result the page reads.
    Json loginThrough(const std::function<Reply()>& reply, const WXApi::Answer& approval) {
        // Clearing the answers, stored callbacks and recorded requests makes index 0 and the
        // request counts refer to this login alone.
        answers->clear();
        weChatAnswers.clear();
        server.clearRequests();
        // The route is replaced each time, so each row gets its own gateway behaviour.
        server.route("POST", "/gate/wxlogin/", [reply](const Request&) { return reply(); });
        bridge->wxLogin(call(Json::object()));
        weChatAnswer(0, approval);
        runUntilAnswered();
        return resultOf(answered());
    }

    std::vector<std::function<void(const WXApi::Answer&)>> weChatAnswers;
    std::vector<std::function<void(TencentOAuth::Outcome)>> qqAnswers;
};

// ---- wxAppInstalled ----

TEST_F(LoginTest, WxAppInstalledAnswersTheLibrarysAnswerAfterRegistering) {
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        answers->clear();
        WXApi::setInstalled(installed);
        bridge->wxAppInstalled(call(Json::object()));
        auto a = answered();
        EXPECT_TRUE(a.success);
        EXPECT_EQ(a.text, installed ? "true" : "false");
        // Asking whether the app is installed must also have registered the configured app id.
        EXPECT_EQ(WXApi::registeredAppId(), kWxAppId);
    }
}

// ---- WeChat ----

TEST_F(LoginTest, WeChatLoginExchangesTheCodeAndKeepsTheAppsCode) {
    // The gateway returns its own "code", which must be replaced in the result by the code from
    // the app.
    gatewayLoginAnswers({{"openid", "o-9"}, {"nickname", "Li"}, {"code", "gateway's own"}});
    bridge->wxLogin(call(Json::object()));
    ASSERT_EQ(WXApi::sentRequests().size(), 1u);
    auto req = std::dynamic_pointer_cast<SendAuthReq>(WXApi::sentRequests()[0]);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->scope, "snsapi_userinfo");
    EXPECT_EQ(req->state, "state");
    weChatAnswer(0, authCode("AUTH-1"));
    EXPECT_TRUE(indicatorIn(nullptr)) << "busy on the key window while the gateway works";
    runUntilAnswered();
    EXPECT_EQ(resultOf(answered()), (Json{{"openid", "o-9"}, {"nickname", "Li"}, {"code", "AUTH-1"}}));
    auto received = server.requestsFor("/gate/wxlogin/");
    ASSERT_EQ(received.size(), 1u);
    // The exchange posts the configured id and the app's code as form fields.
    EXPECT_EQ(received[0].form(),
              (std::map<std::string, std::string>{{"id", std::to_string(kVqId)}, {"code", "AUTH-1"}}));
    // The indicator is checked only after advance(1), so it may stay up briefly after the answer.
    advance(1);
    EXPECT_FALSE(indicatorIn(nullptr));
}

TEST_F(LoginTest, AnApprovalWithoutAnAuthCodeLeavesCodeOutAtTheGatewayAndInThePage) {
    struct Case {
        const char* name;
        std::function<Reply()> reply;
        Json result;
    } cases[] = {
        {"gateway answers",
         [] { return Reply::json(R"({"openid":"o-1","code":"gateway's own"})"); },
         {{"openid", "o-1"}}},
        {"gateway fails", [] { return Reply::json("[1]"); }, Json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no code in the approval, the gateway form has no "code" field and the result has
        // none either, even when the gateway sends one; a gateway answer that is not a dictionary
        // leaves an empty object.
        EXPECT_EQ(loginThrough(c.reply, {WXSuccess, std::nullopt, std::nullopt}), c.result);
        auto received = server.requestsFor("/gate/wxlogin/");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].form(), (std::map<std::string, std::string>{{"id", std::to_string(kVqId)}}));
    }
}

TEST_F(LoginTest, AFailedExchangeStillAnswersSuccessWithTheCodeAlone) {
    struct Case {
        const char* name;
        std::function<Reply()> reply;
        std::size_t attempts;
    } cases[] = {
        {"gateway down", [] { return Reply::text("down", 500); }, 4},
        {"not a dictionary", [] { return Reply::json("[1,2]"); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result keeps the app's code in both rows: a 500 is tried 4 times in all, while an
        // answer that is not a dictionary is not tried again.
        EXPECT_EQ(loginThrough(c.reply, authCode("AUTH-2")), (Json{{"code", "AUTH-2"}}));
        EXPECT_EQ(server.requestsFor("/gate/wxlogin/").size(), c.attempts);
        advance(1);
        EXPECT_FALSE(indicatorIn(nullptr));
    }
}

TEST_F(LoginTest, ARefusedOrCancelledAuthorisationIsLoginCanceled) {
    for (int errCode : {WXErrCodeUserCancel, WXErrCodeAuthDeny}) {
        SCOPED_TRACE(errCode);
        answers->clear();
        weChatAnswers.clear();
        bridge->wxLogin(call(Json::object()));
        weChatAnswer(0, {errCode, std::nullopt, std::nullopt});
        auto a = answered();
        // Both cancel and deny end with error code 100 and the login_canceled text, and no gateway
        // request is made.
        EXPECT_EQ(a.errorCode, 100);
        EXPECT_EQ(a.errorMessage, localized("login_canceled"));
    }
    EXPECT_TRUE(server.requestsFor("/gate/wxlogin/").empty());
}

TEST_F(LoginTest, WithoutTheWeChatAppTheAnswerComesAtOnceAndNothingShows) {
    WXApi::setInstalled(false);
    bridge->wxLogin(call(Json::object()));
    // The answer is checked without running the loop, so it must arrive during the call itself.
    auto a = answered();
    EXPECT_EQ(a.errorCode, 100);
    EXPECT_EQ(a.errorMessage, localized("share_wx_not_install"));
    EXPECT_TRUE(keyWindowToasts().empty());
    EXPECT_TRUE(webToasts().empty());
    EXPECT_TRUE(platform::ui::ButtonAlert::visibleAlerts().empty());
    EXPECT_TRUE(WXApi::sentRequests().empty());
}

TEST_F(LoginTest, AnAuthResponseWithNobodyWaitingStillRunsTheExchange) {
    gatewayLoginAnswers({{"openid", "o"}});
    SendAuthResp resp;
    resp.code = "LATE";
    // An auth response arrives with no login pending; the code is still sent to the gateway.
    VQShare::defaultShare()->onResp(resp);
    ASSERT_TRUE(server.waitFor([](const auto& r) { return !r.empty(); }));
    // The condition never holds, so the loop runs for its whole timeout, giving any late answer or
    // indicator time to appear.
    env.loop().runUntil([] { return false; }, 10);
    EXPECT_EQ(server.requestsFor("/gate/wxlogin/")[0].form()["code"], "LATE");
    EXPECT_EQ(answerCount(), 0u);
    EXPECT_FALSE(indicatorIn(nullptr));
}

TEST_F(LoginTest, LoginsWithoutTheirServiceConfiguredOnlyToastInThePage) {
    configure({false, false, true});
    // A toast takes the place of the one shown: each is seen as it comes.
    bridge->wxLogin(call(Json::object()));
    env.loop().runUntilIdle();
    EXPECT_EQ(webToasts(), (std::vector<std::string>{localized("login_wx_not_config")}));
    bridge->qqLogin(call(Json::object()));
    env.loop().runUntilIdle();
    EXPECT_EQ(webToasts(), (std::vector<std::string>{localized("login_qq_not_config")}));
    EXPECT_EQ(answerCount(), 0u);
    EXPECT_TRUE(WXApi::sentRequests().empty());
    EXPECT_TRUE(TencentOAuth::authorizations().empty());
}

TEST_F(LoginTest, ASecondWeChatLoginReplacesTheFirst) {
    gatewayLoginAnswers({{"openid", "o"}});
    auto first = std::make_shared<std::vector<std::optional<Json>>>();
    // The first callback records anything it receives, so an empty record proves the replaced
    // login was never answered.
    bridge->wxLogin(Arg(Json::object(), [first](const std::optional<Json>& v) { first->push_back(v); }));
    bridge->wxLogin(call(Json::object()));
    weChatAnswer(0, authCode("C1"));
    runUntilAnswered();
    EXPECT_EQ(resultOf(answered())["code"], "C1");
    EXPECT_TRUE(first->empty());
}

// ---- QQ ----

TEST_F(LoginTest, QQLoginAuthorisesInTheAppThenAnswersWithTheProfile) {
    bridge->qqLogin(call(Json::object()));
    ASSERT_EQ(TencentOAuth::authorizations().size(), 1u);
    const auto& auth = TencentOAuth::authorizations()[0];
    EXPECT_EQ(auth.appId, kQQAppId);
    EXPECT_EQ(auth.permissions, (std::vector<std::string>{"get_user_info", "get_simple_userinfo", "add_share"}));
    // Authorisation goes through the QQ app, not a browser page.
    EXPECT_FALSE(auth.inSafari);
    EXPECT_EQ(auth.authMode, kAuthModeQQApp);
    // Nothing is answered until the app returns.
    EXPECT_EQ(answerCount(), 0u);
    qqAnswer(0, TencentOAuth::Outcome::Granted);
    runUntilAnswered();
    EXPECT_EQ(resultOf(answered()), (Json{{"access_token", "TOKEN-1"},
                                          {"openid", "OPENID-1"},
                                          {"userinfo", {{"nickname", "小明"}, {"gender", "男"}}}}));
    advance(1);
    EXPECT_FALSE(indicatorIn(nullptr));
}

TEST_F(LoginTest, QQLoginWithoutAUsableProfileAnswersTokenAndOpenIdAlone) {
    struct Case {
        const char* name;
        std::function<void(TencentOAuth::Identity&)> change;
    } cases[] = {
        {"profile request does not start", [](auto& id) { id.profileStarts = false; }},
        {"profile fails without an answer", [](auto& id) { id.userInfo.reset(); }},
        {"profile answers an error code", [](auto& id) { id.userInfo->retCode = 100030; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers->clear();
        qqAnswers.clear();
        auto id = identity();
        c.change(id);
        TencentOAuth::setIdentity(id);
        bridge->qqLogin(call(Json::object()));
        qqAnswer(0, TencentOAuth::Outcome::Granted);
        runUntilAnswered();
        // In every row the result keeps the token and open id and drops only "userinfo".
        EXPECT_EQ(resultOf(answered()), (Json{{"access_token", "TOKEN-1"}, {"openid", "OPENID-1"}}));
        advance(1);
        EXPECT_FALSE(indicatorIn(nullptr)) << "no busy indicator stays";
    }
}

TEST_F(LoginTest, QQLoginThatDoesNotCompleteAnswersCode100) {
    struct Case {
        TencentOAuth::Outcome outcome;
        std::string text;
    } cases[] = {
        {TencentOAuth::Outcome::Cancelled, localized("login_canceled")},
        {TencentOAuth::Outcome::NoNetwork, localized("login_error")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        answers->clear();
        qqAnswers.clear();
        bridge->qqLogin(call(Json::object()));
        qqAnswer(0, c.outcome);
        auto a = answered();
        EXPECT_EQ(a.errorCode, 100);
        EXPECT_EQ(a.errorMessage, c.text);
    }
}

TEST_F(LoginTest, TwoQQLoginsBeforeQQReturnsAnswerOnlyTheSecond) {
    auto first = std::make_shared<std::vector<std::optional<Json>>>();
    bridge->qqLogin(Arg(Json::object(), [first](const std::optional<Json>& v) { first->push_back(v); }));
    bridge->qqLogin(call(Json::object()));
    // Both logins reach the app, so two callbacks are stored.
    ASSERT_EQ(qqAnswers.size(), 2u);
    qqAnswer(1, TencentOAuth::Outcome::Granted);
    runUntilAnswered();
    // The first login's late Cancelled answer comes after the second has completed and must reach
    // no one.
    qqAnswer(0, TencentOAuth::Outcome::Cancelled);
    EXPECT_TRUE(first->empty());
    EXPECT_TRUE(answered().success);
}

TEST_F(LoginTest, ThePermissionsAskedAgainAreTheOnesGiven) {
    const std::vector<std::string> permissions = {"get_user_info", "add_share"};
    // The permissions asked for again are exactly the ones passed in.
    EXPECT_EQ(VQShare::defaultShare()->getAuthorizedPermissions(permissions, Json::object()), permissions);
}

}  // namespace
}  // namespace paytest
