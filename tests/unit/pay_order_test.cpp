// "pay": the checks of the page's order (in their order, with their codes),
// the gateway's order request and its answers, and the hand-over of the
// gateway's order to WeChat Pay or Alipay.

#include "pay_fixture.h"

#include <chrono>
#include <thread>

namespace paytest {
namespace {

class PayOrderTest : public PayTest {
protected:
    // The gateway answers both order paths with this JSON.
    void gatewayAnswers(const Json& answer) {
        // The answer is serialised once and captured by value, so every route handler owns its own
        // copy of the body and does not depend on the caller's Json still existing when the server
        // replies.
        std::string body = answer.dump();
        // Both order paths get the same answer, so a test need not care which path its channel
        // picks. RefusedOrdersAnswerCode60WithTheGatewaysMessage calls this again in each case to
        // change the answer.
        for (const char* path : {"/pay/wx/", "/pay/ali/"})
            server.route("POST", path, [body](const Request&) { return Reply::json(body); });
    }
    // Counts the requests on both order paths. A test that expects every order to be refused
    // before the gateway checks that this is zero.
    std::size_t orderRequests() const {
        return server.requestsFor("/pay/wx/").size() + server.requestsFor("/pay/ali/").size();
    }
    // Title, order id and amount all pass the page checks, so only the channel and the configured
    // services decide how an order built here ends.
    static Json order(Json channel) {
        return {{"channel", std::move(channel)}, {"title", "会员"}, {"orderid", "A-1"}, {"amount", "9.90"}};
    }
};

// Each row breaks one check while every earlier check passes, so the table's order is the order of
// the checks. Channel and configuration refuse with code 50, then title with 20, then order id
// with 30. Text channels count: "1" is Alipay and "x" is WeChat. Numbers whose low 32 bits are 0,
// like 4294967296, and numbers past 64 bits are refused as unknown channels.
TEST_F(PayOrderTest, ChecksRunInOrderAndRefuseWithTheirCodeOnTheKeyWindow) {
    struct Case {
        const char* name;
        Services services;
        Json data;
        int code;
        std::string text;
    } cases[] = {
        {"nothing at all", {}, Json::object(), 50, "Missing Parameter channel"},
        {"null channel", {}, {{"channel", nullptr}, {"title", "t"}}, 50, "Missing Parameter channel"},
        {"WeChat not configured", {false, true, true}, order(0), 50, localized("pay_wx_not_config")},
        {"text channel without a number is WeChat",
         {false, true, true},
         order("x"),
         50,
         localized("pay_wx_not_config")},
        {"Alipay not configured, channel as text",
         {true, true, false},
         order("1"),
         50,
         localized("pay_ali_not_config")},
        {"unknown channel, nothing configured", {false, false, false}, order(2), 50, "channel should be 0 or 1"},
        {"channel that is no number or text", {}, order(Json::object()), 50, "channel should be 0 or 1"},
        {"channel number whose low bits are 0", {}, order(4294967296LL), 50, "channel should be 0 or 1"},
        {"channel number past 64 bits", {}, order(1e20), 50, "channel should be 0 or 1"},
        {"no title", {}, {{"channel", 0}, {"orderid", "A-1"}, {"amount", 1}}, 20, "Missing Parameter title"},
        {"empty title",
         {},
         {{"channel", 0}, {"title", ""}, {"orderid", "A"}, {"amount", 1}},
         20,
         "Missing Parameter title"},
        {"title as a number",
         {},
         {{"channel", 1}, {"title", 5}, {"orderid", "A"}, {"amount", 1}},
         20,
         "Missing Parameter title"},
        {"no order id", {}, {{"channel", 0}, {"title", "t"}, {"amount", 1}}, 30, "Missing Parameter orderid"},
        {"order id as a number",
         {},
         {{"channel", 0}, {"title", "t"}, {"orderid", 12}, {"amount", 1}},
         30,
         "Missing Parameter orderid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the share service from its own services, so one case's missing WeChat
        // or Alipay does not carry over into the next case.
        configure(c.services);
        // Clearing the answers lets answered() check that this case alone produced exactly one
        // answer.
        answers->clear();
        bridge->pay(call(c.data));
        // Nothing runs the loop before this point, so each refusal is expected to reach the page
        // straight away from inside pay().
        auto a = answered();
        EXPECT_FALSE(a.success);
        EXPECT_EQ(a.errorCode, c.code);
        EXPECT_EQ(a.errorMessage, c.text);
        // Refusals toast on the key window, not in the page. back() reads the newest toast because
        // earlier ones may still be showing.
        EXPECT_EQ(keyWindowToasts().back(), c.text);
        // A refused order never shows the busy indicator in the web view.
        EXPECT_FALSE(indicatorIn(root->webView()));
        advance(3);
    }
    // No case got as far as the gateway.
    EXPECT_EQ(orderRequests(), 0u);
}

// Code 40 comes only after the channel, title and order id checks pass, which order(0) with every
// service on guarantees. "0.0099999" and "1e-3" (0.001) are below one cent. "12abc" is refused
// even though it starts with digits, so the whole text must be a number. null, true and arrays are
// no numbers.
TEST_F(PayOrderTest, AmountsBelowOneCentOrNotNumbersAreRefusedWithCode40) {
    const Json amounts[] = {"",    "0",     0,      0.009,   "0.0099999", "-1",         -5,
                            "abc", "12abc", "1e-3", nullptr, true,        Json::array()};
    for (const auto& amount : amounts) {
        SCOPED_TRACE(amount.dump());
        answers->clear();
        Json data = order(0);
        data["amount"] = amount;
        bridge->pay(call(data));
        auto a = answered();
        EXPECT_EQ(a.errorCode, 40);
        EXPECT_EQ(a.errorMessage, "amount can not less than 0.01");
    }
    answers->clear();
    Json data = order(0);
    data.erase("amount");
    bridge->pay(call(data));
    EXPECT_EQ(answered().errorCode, 40) << "an absent amount is no number";
    EXPECT_EQ(orderRequests(), 0u);
}

TEST_F(PayOrderTest, TheGatewayGetsTheOrderWithTheAmountInDecimalForm) {
    // A non-zero e gives every case an answer to stop on, and no payment app is reached. Only the
    // form the gateway receives is checked.
    gatewayAnswers({{"e", 1}, {"m", "stop"}});
    struct Case {
        Json channel;
        Json amount;
        const char* path;
        const char* sent;
    } cases[] = {
        {"1", 0.01, "/pay/ali/", "0.01"}, {0, "0.010", "/pay/wx/", "0.01"},
        {0, 12, "/pay/wx/", "12"},        {1, " 1e2 ", "/pay/ali/", "100"},
        {1.7, 1.5, "/pay/ali/", "1.5"},   {"0", "9999999.99", "/pay/wx/", "9999999.99"},
    };
    // Text amounts are read as numbers, spaces included, and sent in short decimal form: "0.010"
    // becomes "0.01" and " 1e2 " becomes "100". Channels follow the same rules as before, so "1"
    // and 1.7 take the Alipay path and "0" takes WeChat.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount.dump());
        server.clearRequests();
        answers->clear();
        // A non-ASCII title and an order id containing '&' check that the form encoding gets both
        // back unchanged.
        bridge->pay(call({{"channel", c.channel}, {"title", "会员 VIP"}, {"orderid", "A&1"}, {"amount", c.amount}}));
        runUntilAnswered();
        auto received = server.requestsFor(c.path);
        ASSERT_EQ(received.size(), 1u);
        // id is the vqid that SetUp set (77). attach is sent empty when the page gives none.
        EXPECT_EQ(received[0].form(), (std::map<std::string, std::string>{{"id", std::to_string(kVqId)},
                                                                          {"title", "会员 VIP"},
                                                                          {"orderid", "A&1"},
                                                                          {"amount", c.sent},
                                                                          {"attach", ""}}));
    }
}

// Text attach goes through as written, so "3.0" stays "3.0". Numbers are formatted: 3.0 becomes
// "3", 1000.0 becomes "1000" and 1e21 becomes "1e+21". true becomes "true" and null becomes an
// empty string.
TEST_F(PayOrderTest, AttachIsSentAsThePageGaveIt) {
    gatewayAnswers({{"e", 1}, {"m", "stop"}});
    struct Case {
        Json attach;
        const char* sent;
    } cases[] = {{"user=5&x", "user=5&x"}, {"3.0", "3.0"}, {42, "42"}, {3.0, "3"},
                 {1000.0, "1000"},         {0.5, "0.5"},   {-2, "-2"}, {1e21, "1e+21"},
                 {true, "true"},           {nullptr, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attach.dump());
        server.clearRequests();
        answers->clear();
        Json data = order(1);
        data["attach"] = c.attach;
        bridge->pay(call(data));
        runUntilAnswered();
        auto received = server.requestsFor("/pay/ali/");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].form()["attach"], c.sent);
    }
}

TEST_F(PayOrderTest, NoGatewayAnswerAfterItsRetriesIsANetworkErrorWithCode60) {
    // Only the WeChat path is routed, and it always fails with 503, so order(0) must exhaust its
    // retries.
    server.route("POST", "/pay/wx/", [](const Request&) { return Reply::text("down", 503); });
    bridge->pay(call(order(0)));
    EXPECT_TRUE(indicatorIn(root->webView())) << "busy while the gateway works";
    runUntilAnswered();
    // Four requests in all: the first and three retries.
    EXPECT_EQ(server.requestsFor("/pay/wx/").size(), 4u) << "the request and its 3 retries";
    auto a = answered();
    EXPECT_EQ(a.errorCode, 60);
    EXPECT_EQ(a.errorMessage, localized("network_error"));
    EXPECT_EQ(keyWindowToasts(), std::vector<std::string>{localized("network_error")});
    // The indicator is still up right after the answer and is expected to be gone one advance
    // later.
    advance(1);
    EXPECT_FALSE(indicatorIn(root->webView()));
}

// The handler sleeps 12 seconds before answering. The loop must keep running past that, and the
// request must not be cut off and sent again while the gateway is silent.
TEST_F(PayOrderTest, AnOrderTheGatewayAnswersAfterTwelveSecondsIsSentOnceAndAnswered) {
    server.route("POST", "/pay/wx/", [](const Request&) {
        std::this_thread::sleep_for(std::chrono::seconds(12));  // a busy gateway, silent until it answers
        return Reply::json(R"({"e": 3, "m": "late but here"})");
    });
    bridge->pay(call(order(0)));
    env.loop().runUntil([&] { return answerCount() > 0; }, 60, 60);
    EXPECT_EQ(orderRequests(), 1u) << "one order, not one per cut-off attempt";
    auto a = answered();
    // A late answer with e 3 is still a refusal: code 60 with the gateway's own message.
    EXPECT_EQ(a.errorCode, 60);
    EXPECT_EQ(a.errorMessage, "late but here");
}

// The local Bridge is destroyed before the loop runs, yet its order's answer must still reach the
// page. The request therefore has to keep alive whatever it needs to answer.
TEST_F(PayOrderTest, ABridgeThatNobodyOwnsStillHearsTheGateway) {
    gatewayAnswers({{"e", 2}, {"m", "closed"}});
    {
        Bridge local(root->webView());
        local.pay(call(order(1)));
    }
    runUntilAnswered();
    EXPECT_EQ(answered().errorMessage, "closed");
}

TEST_F(PayOrderTest, AnAnswerThatDoesNotMapIsNoAnswer) {
    // An e that is not a number cannot be mapped. It is answered like a failed request, with the
    // localized network error.
    gatewayAnswers({{"e", "not a number"}, {"m", "x"}});
    bridge->pay(call(order(1)));
    runUntilAnswered();
    EXPECT_EQ(answered().errorMessage, localized("network_error"));
}

// A refusal always answers code 60 with the gateway's m, but the toast differs by channel. WeChat
// shows m as it came, while Alipay looks m up as a localized key; the third row expects text that
// is no key to show unchanged.
TEST_F(PayOrderTest, RefusedOrdersAnswerCode60WithTheGatewaysMessage) {
    struct Case {
        int channel;
        const char* m;
        std::string toast;
    } cases[] = {
        {0, "pay_ali_not_config", "pay_ali_not_config"},             // WeChat Pay shows the message as it came
        {1, "pay_ali_not_config", localized("pay_ali_not_config")},  // Alipay looks it up as a key
        {1, "订单重复", "订单重复"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m);
        gatewayAnswers({{"e", 3}, {"m", c.m}});
        answers->clear();
        // Advancing before each pay keeps the previous case's toast and indicator out of this
        // case.
        advance(3);
        bridge->pay(call(order(c.channel)));
        runUntilAnswered();
        auto a = answered();
        EXPECT_EQ(a.errorCode, 60);
        EXPECT_EQ(a.errorMessage, c.m);
        EXPECT_EQ(keyWindowToasts().back(), c.toast);
        advance(1);
        EXPECT_FALSE(indicatorIn(root->webView()));
    }
    // A refused order never reaches either payment SDK.
    EXPECT_TRUE(WXApi::sentRequests().empty());
    EXPECT_TRUE(AlipayClient::payments().empty());
}

TEST_F(PayOrderTest, AWeChatOrderIsPaidWithTheGatewaysFields) {
    WXApi::setInstalled(true);
    // The responder answers every request at once with a default Answer, so the payment finishes
    // inside runUntilAnswered.
    WXApi::setResponder([](const BaseReq&, std::function<void(const WXApi::Answer&)> answer) { answer({}); });
    gatewayAnswers({{"e", 0},
                    {"d",
                     {{"appid", kWxAppId},
                      {"partnerid", "1900000109"},
                      {"prepayid", "wx20171201"},
                      {"noncestr", "5K8264ILTK"},
                      {"package", "Sign=WXPay"},
                      {"timestamp", 1512345678},
                      {"sign", "C380BEC2"}}}});
    bridge->pay(call(order(0)));
    runUntilAnswered();
    auto a = answered();
    EXPECT_TRUE(a.success);
    // A paid WeChat order answers success with empty text.
    EXPECT_EQ(a.text, "");
    ASSERT_EQ(WXApi::sentRequests().size(), 1u);
    auto req = std::dynamic_pointer_cast<PayReq>(WXApi::sentRequests()[0]);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->partnerId, "1900000109");
    EXPECT_EQ(req->prepayId, "wx20171201");
    EXPECT_EQ(req->nonceStr, "5K8264ILTK");
    EXPECT_EQ(req->package, "Sign=WXPay");
    // The gateway sends timestamp as a JSON number, and the pay request must carry it unchanged as
    // an unsigned value.
    EXPECT_EQ(req->timeStamp, 1512345678u);
    EXPECT_EQ(req->sign, "C380BEC2");
    advance(1);
    EXPECT_FALSE(indicatorIn(root->webView()));
}

// The gateway's order is handed on to wxPay's checks. With no appid it is refused there with code
// 30, and the toast goes into the web view instead of the key window.
TEST_F(PayOrderTest, AGatewayOrderWithoutAppIdEndsInWxPaysAppIdCheck) {
    gatewayAnswers({{"e", 0}, {"d", {{"partnerid", "1"}, {"prepayid", "2"}}}});
    bridge->pay(call(order(0)));
    runUntilAnswered();
    auto a = answered();
    EXPECT_EQ(a.errorCode, 30);
    EXPECT_EQ(a.errorMessage, std::string("appid should be ") + kWxAppId);
    EXPECT_EQ(webToasts().back(), a.errorMessage) << "wxPay's own toast, in the page";
}

TEST_F(PayOrderTest, AnAlipayOrderIsPaidWithTheGatewaysOrderString) {
    AlipayClient::setInstalled(true);
    AlipayClient::setResponder([](const AlipayClient::Payment& p, std::function<void(const Json&)> answer) {
        answer(AlipayClient::paidResult(p));
    });
    // The orderString is passed on untouched, URL escapes included, with the Alipay scheme from
    // the build settings.
    gatewayAnswers({{"e", 0}, {"d", {{"orderString", "app_id=2016&biz_content=%7B%7D&sign=abc"}}}});
    bridge->pay(call(order("1")));
    runUntilAnswered();
    ASSERT_EQ(AlipayClient::payments().size(), 1u);
    EXPECT_EQ(AlipayClient::payments()[0].order, "app_id=2016&biz_content=%7B%7D&sign=abc");
    EXPECT_EQ(AlipayClient::payments()[0].scheme, kAlipayScheme);
    auto a = answered();
    EXPECT_TRUE(a.success);
    // The success text is the JSON that Alipay returned, serialised.
    EXPECT_EQ(platform::parseJson(a.text), AlipayClient::paidResult(AlipayClient::payments()[0]));
}

// e 0 with no d at all still counts as success from the gateway. The missing orderString is then
// reported with code 100, and Alipay is never called.
TEST_F(PayOrderTest, AnAlipayOrderWithoutOrderStringIsAnsweredAsAMissingParameter) {
    gatewayAnswers({{"e", 0}});
    bridge->pay(call(order(1)));
    runUntilAnswered();
    auto a = answered();
    EXPECT_EQ(a.errorCode, 100);
    EXPECT_EQ(a.errorMessage, "Missing Parameter orderString");
    EXPECT_TRUE(AlipayClient::payments().empty());
}

}  // namespace
}  // namespace paytest
