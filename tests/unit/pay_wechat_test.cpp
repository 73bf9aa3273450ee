// WeChat Pay with the page's own order fields ("wxPay"): the checks, the
// pay request, the answer that WeChat sends back through an opened URL,
// the pending slot, and the routing of WeChat's other responses.

#include "pay_fixture.h"

#include "platform/ui/alert.h"

namespace paytest {
namespace {

// WeChat is installed, and every request's answer waits until the test gives it. This lets each
// test choose when WeChat returns, with what, and in which order.
class PayWeChatTest : public PayTest {
protected:
    void SetUp() override {
        PayTest::SetUp();
        WXApi::setInstalled(true);
        // WeChat keeps every request's answer for the test to give.
        WXApi::setResponder([this](const BaseReq&, std::function<void(const WXApi::Answer&)> answer) {
            pendingAnswers.push_back(std::move(answer));
        });
    }
    // Every field passes wxPay's checks, and timestamp is given as text.
    static Json fields() {
        return {{"appid", kWxAppId},        {"partnerid", "1900000109"}, {"prepayid", "wx2017"},
                {"noncestr", "5K8264ILTK"}, {"package", "Sign=WXPay"},   {"timestamp", "1512345678"},
                {"sign", "C380BEC2"}};
    }
    // WeChat answers the request at `index`; the answer comes back as a URL.
    void weChatAnswers(std::size_t index, const WXApi::Answer& answer) {
        // If the index is out of range, ASSERT_LT ends only this helper; the test body goes on.
        ASSERT_LT(index, pendingAnswers.size());
        pendingAnswers[index](answer);
        // Running until idle lets the returning URL pass through OpenUrlDelegate into VQShare and
        // answer the page.
        env.loop().runUntilIdle();
    }
    std::vector<std::function<void(const WXApi::Answer&)>> pendingAnswers;
};

// The app id is checked first, with code 30, and must match the configured id exactly, case
// included. Then each field is checked in turn with code 40. With both partnerid and prepayid
// missing, only partnerid is reported. A timestamp of 0, a negative one, text without digits or a
// value past 32 bits counts as missing. Toasts go into the page.
TEST_F(PayWeChatTest, ChecksRefuseInOrderWithAToastInThePage) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        int code;
        std::string text;
    } cases[] = {
        {"another app id", [](Json& d) { d["appid"] = "wxother"; }, 30, std::string("appid should be ") + kWxAppId},
        {"no app id", [](Json& d) { d.erase("appid"); }, 30, std::string("appid should be ") + kWxAppId},
        {"app id in another case", [](Json& d) { d["appid"] = "WX5A1B2C3D"; }, 30,
         std::string("appid should be ") + kWxAppId},
        {"no partner id, no prepay id", [](Json& d) { d.erase("partnerid"), d.erase("prepayid"); }, 40,
         "Missing Parameter partnerid"},
        {"empty prepay id", [](Json& d) { d["prepayid"] = ""; }, 40, "Missing Parameter prepayid"},
        {"nonce as a number", [](Json& d) { d["noncestr"] = 123; }, 40, "Missing Parameter noncestr"},
        {"no package", [](Json& d) { d.erase("package"); }, 40, "Missing Parameter package"},
        {"timestamp 0", [](Json& d) { d["timestamp"] = 0; }, 40, "Missing Parameter timestamp"},
        {"timestamp absent", [](Json& d) { d.erase("timestamp"); }, 40, "Missing Parameter timestamp"},
        {"negative timestamp text", [](Json& d) { d["timestamp"] = "-5"; }, 40, "Missing Parameter timestamp"},
        {"timestamp text without digits", [](Json& d) { d["timestamp"] = "soon"; }, 40, "Missing Parameter timestamp"},
        {"timestamp past 32 bits", [](Json& d) { d["timestamp"] = 4294967296LL; }, 40, "Missing Parameter timestamp"},
        {"no sign", [](Json& d) { d["sign"] = nullptr; }, 40, "Missing Parameter sign"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers->clear();
        Json data = fields();
        c.change(data);
        bridge->wxPay(call(data));
        auto a = answered();
        EXPECT_EQ(a.errorCode, c.code);
        EXPECT_EQ(a.errorMessage, c.text);
        EXPECT_EQ(webToasts().back(), c.text);
        advance(3);
    }
    EXPECT_TRUE(WXApi::sentRequests().empty());
}

// Without a WeChat app id, wxPay only toasts. The page is never answered and nothing is sent.
TEST_F(PayWeChatTest, WithoutAWeChatAppIdItOnlyToastsInThePage) {
    configure({false, true, true});
    bridge->wxPay(call(fields()));
    env.loop().runUntilIdle();
    EXPECT_EQ(webToasts(), std::vector<std::string>{localized("pay_wx_not_config")});
    EXPECT_EQ(answerCount(), 0u);
    EXPECT_TRUE(WXApi::sentRequests().empty());
}

// Text timestamps use their leading digits, so " 42abc" becomes 42. Fractions are dropped, and
// 4294967295, the 32-bit maximum, is still accepted. Requests pile up across cases, so back()
// reads this case's request.
TEST_F(PayWeChatTest, TimestampsAsTextOrNumberReachThePayRequest) {
    struct Case {
        Json timestamp;
        std::uint32_t sent;
    } cases[] = {
        {"1512345678", 1512345678u}, {" 42abc", 42u}, {1512345678.9, 1512345678u}, {4294967295LL, 4294967295u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timestamp.dump());
        Json data = fields();
        data["timestamp"] = c.timestamp;
        bridge->wxPay(call(data));
        ASSERT_FALSE(WXApi::sentRequests().empty());
        auto req = std::dynamic_pointer_cast<PayReq>(WXApi::sentRequests().back());
        ASSERT_TRUE(req);
        EXPECT_EQ(req->timeStamp, c.sent);
    }
    EXPECT_EQ(answerCount(), 0u) << "nobody answers before WeChat returns";
}

TEST_F(PayWeChatTest, WeChatsAnswerReachesThePageThroughTheOpenedUrl) {
    struct Case {
        const char* name;
        WXApi::Answer answer;
        bool success;
        int code;
        std::string text;
    } cases[] = {
        {"paid", {}, true, 0, ""},
        {"cancelled, no text",
         {WXErrCodeUserCancel, std::nullopt, std::nullopt},
         false,
         100,
         "errCode: -2, errStr: (null)"},
        {"failed with a text",
         {WXErrCodeCommon, std::string("签名错误"), std::nullopt},
         false,
         100,
         "errCode: -1, errStr: 签名错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers->clear();
        // Every case starts with no waiting answers and no opened URLs, so index 0 and
        // opened.size() refer to this case alone.
        pendingAnswers.clear();
        delegate->opened.clear();
        bridge->wxPay(call(fields()));
        ASSERT_EQ(pendingAnswers.size(), 1u);
        EXPECT_EQ(answerCount(), 0u);
        weChatAnswers(0, c.answer);
        EXPECT_EQ(delegate->opened.size(), 1u) << "WeChat returns through a URL opened into the application";
        auto a = answered();
        EXPECT_EQ(a.success, c.success);
        if (c.success) {
            EXPECT_EQ(a.text, c.text);
        } else {
            EXPECT_EQ(a.errorCode, c.code);
            EXPECT_EQ(a.errorMessage, c.text);
        }
        // After an answer the pending slot is empty, so a later response finds nothing to answer.
        EXPECT_FALSE(VQShare::pendingWxPayCallback) << "the slot is emptied";
    }
}

// With WeChat not installed, wxPay answers code 100 at once and shows one alert, and no request is
// sent.
TEST_F(PayWeChatTest, WithoutTheWeChatAppAnAlertShowsAndThePageIsAnswered) {
    WXApi::setInstalled(false);
    bridge->wxPay(call(fields()));
    auto a = answered();
    EXPECT_EQ(a.errorCode, 100);
    EXPECT_EQ(a.errorMessage, localized("share_wx_not_install"));
    auto alerts = platform::ui::ButtonAlert::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    auto alert = std::dynamic_pointer_cast<platform::ui::AlertView>(alerts[0]);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("message"));
    EXPECT_EQ(alert->message(), localized("share_wx_not_install"));
    EXPECT_TRUE(WXApi::sentRequests().empty());
    // Tapping the button closes the alert so it does not stay visible.
    alert->tapButton(0);
}

// The second wxPay takes over the pending slot, and the first call's own callback is never called.
// WeChat's first response answers the second payment and empties the slot, so its second response
// has nothing left to answer and is dropped.
TEST_F(PayWeChatTest, ASecondPaymentReplacesTheFirstWhichIsNeverAnswered) {
    auto first = std::make_shared<std::vector<std::optional<Json>>>();
    // Arg with its own callback keeps the first payment's answers apart from the fixture's
    // answers.
    bridge->wxPay(Arg(fields(), [first](const std::optional<Json>& v) { first->push_back(v); }));
    bridge->wxPay(call(fields()));
    ASSERT_EQ(pendingAnswers.size(), 2u);
    weChatAnswers(0, {});
    EXPECT_TRUE(first->empty());
    EXPECT_TRUE(answered().success) << "the first response answers the second payment";
    weChatAnswers(1, {WXErrCodeUserCancel, std::nullopt, std::nullopt});
    EXPECT_TRUE(first->empty());
    EXPECT_EQ(answerCount(), 1u) << "a response with an empty slot is dropped";
}

// shareTo reads 0 before the share response and -1 after a cancelled one.
TEST_F(PayWeChatTest, ShareResponsesEndThePendingShare) {
    auto share = VQShare::defaultShare();
    EXPECT_EQ(share->shareTo(), 0);
    SendMessageToWXResp resp;
    resp.errCode = WXErrCodeUserCancel;
    share->onResp(resp);
    EXPECT_EQ(share->shareTo(), -1);
}

// A plain BaseResp and a share response are not pay responses. The payment stays unanswered and
// its slot stays filled.
TEST_F(PayWeChatTest, ResponsesOfOtherKindsLeaveThePaymentWaiting) {
    bridge->wxPay(call(fields()));
    auto share = VQShare::defaultShare();
    share->onResp(BaseResp{});
    share->onResp(SendMessageToWXResp{});
    EXPECT_EQ(answerCount(), 0u);
    EXPECT_TRUE(VQShare::pendingWxPayCallback);
}

}  // namespace
}  // namespace paytest
