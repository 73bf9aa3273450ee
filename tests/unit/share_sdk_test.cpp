// The WeChat and QQ stand-ins: their round trip through a URL opened into
// the application, the person's answer in the running application, and the
// settings they read.

#include "share_fixture.h"

#include "platform/core/user_defaults.h"
#include "sdk/other_app.h"

namespace sharetest {
namespace {

class ShareSdkTest : public ShareTest {
protected:
    // The old-style alert on screen, null when none.
    static std::shared_ptr<platform::ui::AlertView> visibleAlert() {
        std::shared_ptr<platform::ui::AlertView> found;
        for (const auto& alert : platform::ui::ButtonAlert::visibleAlerts())
            if (auto view = std::dynamic_pointer_cast<platform::ui::AlertView>(alert)) found = view;
        return found;
    }
};

// Every authorisation ends with this outcome.
void loginsEndWith(TencentOAuth::Outcome outcome) {
    TencentOAuth::setResponder([outcome](const std::vector<std::string>&,
                                         std::function<void(TencentOAuth::Outcome)> answer) { answer(outcome); });
}

class RecordingWx : public WXApiDelegate {
public:
    void onReq(const BaseReq&) override {}
    void onResp(const BaseResp& resp) override {
        codes.push_back(resp.errCode);
        if (auto auth = dynamic_cast<const SendAuthResp*>(&resp)) authCode = auth->code, authState = auth->state;
    }
    std::vector<int> codes;
    std::optional<std::string> authCode, authState;
};

class RecordingLogin : public TencentSessionDelegate {
public:
    void tencentDidLogin() override { events.push_back("login"); }
    void tencentDidNotLogin(bool) override { events.push_back("not login"); }
    void tencentDidNotNetWork() override { events.push_back("no network"); }
    void getUserInfoResponse(const std::optional<APIResponse>& response) override {
        events.push_back("profile");
        profile = response;
    }
    std::vector<std::string> getAuthorizedPermissions(const std::vector<std::string>& permissions,
                                                      const Json&) override {
        return permissions;
    }
    std::vector<std::string> events;
    std::optional<APIResponse> profile;
};

// ---- WeChat ----

TEST_F(ShareSdkTest, InTheRunningApplicationThePersonApprovesOrCancelsAWeChatShare) {
    struct Case {
        int button;  // 1 share, 0 cancel
        bool success;
    };
    for (auto c : {Case{1, true}, Case{0, false}}) {
        answers->clear();
        WXApi::setResponder(nullptr);
        bridge->execute(Json{{"handlerName", "shareText"}, {"data", {{"to", 1}, {"text", "hi"}}}}, recorder());
        settle();
        auto alert = visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "WeChat");
        EXPECT_NE(alert->message().find("hi"), std::string::npos);
        ASSERT_TRUE(alert->tapButton(c.button));
        settle();
        ASSERT_FALSE(delegate->opened.empty());
        EXPECT_EQ(delegate->opened.back().rfind(std::string(kWxAppId) + "://", 0), 0u) << delegate->opened.back();
        EXPECT_EQ(answered().success, c.success);
    }
}

TEST_F(ShareSdkTest, WeChatRefusesRequestsWithoutRegistrationOrApp) {
    WXApi::resetForTesting();
    auto req = std::make_shared<SendMessageToWXReq>();
    EXPECT_FALSE(WXApi::sendReq(req)) << "no app id registered";
    EXPECT_FALSE(WXApi::registerApp(""));
    EXPECT_TRUE(WXApi::registerApp("wxabc"));
    EXPECT_TRUE(WXApi::sendReq(req));
    EXPECT_FALSE(WXApi::sendReq(std::make_shared<BaseReq>())) << "no known kind";
    EXPECT_FALSE(WXApi::sendReq(nullptr));
    WXApi::setInstalled(false);
    EXPECT_FALSE(WXApi::isWXAppInstalled());
    EXPECT_FALSE(WXApi::sendReq(req));
    EXPECT_EQ(WXApi::sentRequests().size(), 1u);
}

TEST_F(ShareSdkTest, AppsCountAsInstalledByTheirSetting) {
    WXApi::resetForTesting();
    QQApiInterface::resetForTesting();
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_TRUE(WXApi::isWXAppInstalled()) << "installed while unset";
    EXPECT_TRUE(QQApiInterface::isQQInstalled());
    defaults.set("sdk.wechat.installed", false);
    defaults.set("sdk.qq.installed", false);
    EXPECT_FALSE(WXApi::isWXAppInstalled());
    EXPECT_FALSE(QQApiInterface::isQQInstalled());
    EXPECT_FALSE(VQShare::isWxInstalled());
    WXApi::setInstalled(true);
    EXPECT_TRUE(WXApi::isWXAppInstalled()) << "the test's word comes first";
    defaults.remove("sdk.wechat.installed");
    defaults.remove("sdk.qq.installed");
}

TEST_F(ShareSdkTest, WeChatTakesOnlyAnswersOfItsOwnScheme) {
    WXApi::registerApp("wxabc");
    auto receiver = std::make_shared<RecordingWx>();
    const char* foreign[] = {"wxother://resp?kind=send&errCode=0",     "wxabc://other?kind=send&errCode=0",
                             "wxwxabc://resp?kind=send&errCode=0",     "wxabc://resp?kind=unknown&errCode=0",
                             "https://wxabc/resp?kind=send&errCode=0", "not a url"};
    for (const char* url : foreign) EXPECT_FALSE(WXApi::handleOpenURL(url, receiver)) << url;
    EXPECT_TRUE(receiver->codes.empty());

    EXPECT_TRUE(WXApi::handleOpenURL("wxabc://resp?kind=send&errCode=x", receiver));
    EXPECT_TRUE(WXApi::handleOpenURL("wxabc://resp?kind=pay", receiver));
    EXPECT_EQ(receiver->codes, (std::vector<int>{WXErrCodeCommon, WXErrCodeCommon}))
        << "an unreadable code is a failure";
}

TEST_F(ShareSdkTest, WeChatAuthAnswersCarryTheCodeAndState) {
    WXApi::registerApp("wxabc");
    SendAuthReq req;
    req.scope = "snsapi_userinfo";
    req.state = "state & more";
    auto receiver = std::make_shared<RecordingWx>();
    EXPECT_TRUE(WXApi::handleOpenURL(WXApi::answerUrl(req, {WXSuccess, std::nullopt, "c0de=1&x"}), receiver));
    EXPECT_EQ(receiver->codes, (std::vector<int>{0}));
    EXPECT_EQ(receiver->authCode, "c0de=1&x");
    EXPECT_EQ(receiver->authState, "state & more");
}

// ---- QQ share ----

TEST_F(ShareSdkTest, InTheRunningApplicationThePersonApprovesAQQShare) {
    QQApiInterface::setResponder(nullptr);
    bridge->execute(Json{{"handlerName", "share"}, {"data", {{"to", 3}, {"title", "News"}}}}, recorder());
    settle();
    auto alert = visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "QQ");
    EXPECT_NE(alert->message().find("QZone"), std::string::npos);
    ASSERT_TRUE(alert->tapButton(1));
    settle();
    EXPECT_EQ(delegate->opened.back().rfind(std::string("tencent") + kQQAppId + "://", 0), 0u);
    auto a = answered();
    EXPECT_TRUE(a.success);
    EXPECT_EQ(a.text, resultText(3, "share_succ"));
}

TEST_F(ShareSdkTest, QQSendsOnlyWithAppAndLoginObject) {
    TencentOAuth::resetForTesting();
    auto req = SendMessageToQQReq::reqWithContent(nullptr);
    EXPECT_EQ(QQApiInterface::sendReq(req), EQQAPIAPPNOTREGISTED);
    auto login = TencentOAuth::initWithAppId("123", {});
    EXPECT_EQ(QQApiInterface::sendReq(std::make_shared<QQBaseReq>()), EQQAPIMESSAGETYPEINVALID);
    EXPECT_EQ(QQApiInterface::SendReqToQZone(req), EQQAPISENDSUCESS);
    QQApiInterface::setInstalled(false);
    EXPECT_EQ(QQApiInterface::sendReq(req), EQQAPIQQNOTINSTALLED);
    ASSERT_EQ(QQApiInterface::sentRequests().size(), 1u);
    EXPECT_TRUE(QQApiInterface::sentRequests()[0].toQZone);
    EXPECT_FALSE(QQApiInterface::handleOpenURL("tencent999://resp?kind=share&result=0", nullptr));
    EXPECT_FALSE(QQApiInterface::handleOpenURL("tencent123://resp?kind=login&outcome=granted", nullptr));
    EXPECT_TRUE(QQApiInterface::handleOpenURL("tencent123://resp?kind=share&result=0", nullptr));
}

// ---- QQ login ----

struct LoginCase {
    TencentOAuth::Outcome outcome;
    std::vector<std::string> events;
};

TEST_F(ShareSdkTest, QQLoginAnswersThroughTheOpenedUrl) {
    const LoginCase cases[] = {
        {TencentOAuth::Outcome::Granted, {"login"}},
        {TencentOAuth::Outcome::Cancelled, {"not login"}},
        {TencentOAuth::Outcome::NoNetwork, {"no network"}},
    };
    for (const auto& c : cases) {
        auto receiver = std::make_shared<RecordingLogin>();
        auto login = TencentOAuth::initWithAppId(kQQAppId, receiver);
        login->authMode = kAuthModeQQApp;
        loginsEndWith(c.outcome);
        EXPECT_TRUE(login->authorize({"get_user_info"}, false));
        settle();
        EXPECT_EQ(receiver->events, c.events);
        EXPECT_EQ(login->accessToken().has_value(), c.outcome == TencentOAuth::Outcome::Granted);
    }
    auto& made = TencentOAuth::authorizations();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].permissions, (std::vector<std::string>{"get_user_info"}));
    EXPECT_EQ(made[0].authMode, kAuthModeQQApp);
    EXPECT_FALSE(made[0].inSafari);
}

TEST_F(ShareSdkTest, QQProfileComesFromTheIdentity) {
    auto receiver = std::make_shared<RecordingLogin>();
    auto login = TencentOAuth::initWithAppId(kQQAppId, receiver);
    EXPECT_FALSE(login->getUserInfo()) << "not logged in";

    TencentOAuth::Identity id;
    id.accessToken = "tok";
    id.openId = "oid";
    id.userInfo = APIResponse{0, Json{{"nickname", "N"}}};
    TencentOAuth::setIdentity(id);
    loginsEndWith(TencentOAuth::Outcome::Granted);
    login->authorize({"get_user_info"}, false);
    settle();
    EXPECT_EQ(login->accessToken(), "tok");
    EXPECT_EQ(login->openId(), "oid");
    EXPECT_TRUE(login->getUserInfo());
    settle();
    ASSERT_TRUE(receiver->profile);
    EXPECT_EQ(receiver->profile->jsonResponse, (Json{{"nickname", "N"}}));

    id.profileStarts = false;
    TencentOAuth::setIdentity(id);
    EXPECT_FALSE(login->getUserInfo());
}

TEST_F(ShareSdkTest, TheQQIdentitySettingNamesTheTestUser) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("sdk.qq.identity",
                 Json{{"access_token", "AT"}, {"openid", "OID"}, {"userinfo", {{"ret", 0}, {"nickname", "Set"}}}});
    auto receiver = std::make_shared<RecordingLogin>();
    auto login = TencentOAuth::initWithAppId(kQQAppId, receiver);
    loginsEndWith(TencentOAuth::Outcome::Granted);
    login->authorize({"get_user_info"}, false);
    settle();
    EXPECT_EQ(login->accessToken(), "AT");
    EXPECT_EQ(login->openId(), "OID");
    login->getUserInfo();
    settle();
    ASSERT_TRUE(receiver->profile);
    EXPECT_EQ(receiver->profile->jsonResponse.value("nickname", ""), "Set");
    defaults.remove("sdk.qq.identity");
}

// The setting's "ret" is the profile answer's code when it is a 32-bit
// integer, else 0 as for a missing one.
TEST_F(ShareSdkTest, TheQQIdentitySettingsCodeMustFitItsField) {
    struct Case {
        Json ret;
        int expected;
    } cases[] = {
        {Json(100030), 100030},
        {Json(-2147483647 - 1), -2147483647 - 1},
        {Json(std::int64_t{4294967297}), 0},
        {Json(std::int64_t{-2147483649}), 0},
        {Json(std::uint64_t{18446744073709551615u}), 0},
        {Json(2.5), 0},
        {Json("7"), 0},
    };
    auto& defaults = platform::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ret.dump());
        defaults.set("sdk.qq.identity", Json{{"userinfo", {{"ret", c.ret}, {"nickname", "Set"}}}});
        auto receiver = std::make_shared<RecordingLogin>();
        auto login = TencentOAuth::initWithAppId(kQQAppId, receiver);
        loginsEndWith(TencentOAuth::Outcome::Granted);
        login->authorize({"get_user_info"}, false);
        settle();
        login->getUserInfo();
        settle();
        ASSERT_TRUE(receiver->profile);
        EXPECT_EQ(receiver->profile->retCode, c.expected);
    }
    defaults.remove("sdk.qq.identity");
}

}  // namespace
}  // namespace sharetest

// A return URL that the application refuses may carry a login code or a
// payment token: the log names its scheme and host, never the rest.
TEST(OtherAppLog, ARefusedReturnUrlIsLoggedWithoutItsQuery) {
    testsupport::TestEnv env;  // no application delegate: every URL is refused
    struct Case {
        const char* url;
        const char* shown;
    } cases[] = {
        {"wx1234://oauth?code=SECRET-CODE&state=s", "wx1234://oauth"},
        {"tencent99://qzapp/mqzone/0?access_token=SECRET-TOKEN#frag", "tencent99://qzapp"},
        {"ali2021://user:SECRET-PASS@safepay:8080/?result=SECRET-RESULT", "ali2021://safepay"},
        {"weird:SECRET-OPAQUE", "weird:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sdk::openIntoApplication(c.url, "com.example.other"));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(std::string("did not take a URL to ") + c.shown + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
    }
}
