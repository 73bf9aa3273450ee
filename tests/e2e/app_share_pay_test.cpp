// Sharing, paying and logging in from a page of the running vqapp: the page
// calls the bridge, the WeChat, QQ and Alipay stand-ins ask the person at
// the screen, the person answers with a real tap, and the page reports what
// it was answered; what reached the gateway is read from the gateway.

#include "support/app_alert.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using testsupport::AppTest;
using testsupport::Json;
using testsupport::Reply;
using testsupport::Request;
using testsupport::Rgba;
using testsupport::Screenshot;

// The same colour as the page's rgb(40,90,200) background in callingPage.
const Rgba kPageColour{40, 90, 200};

// The page, no longer dimmed by an alert.
bool pageShown(const Screenshot& shot) {
    // The area is 295 by 200 at (40, 250); more than 80% of it, 47,200 of 59,000 pixels, must be
    // within 24 of the page colour. Any alert dimming or indicator covering a fifth of the area
    // fails this.
    return shot.countNear({40, 250, 295, 200}, kPageColour, 24) > 295 * 200 * 0.8;
}

// The page starts the script bridge, reports "ready", calls `handler` with
// `data` and reports the answer it gets under "answer" (parsed, as the page
// reads it).
std::string callingPage(const std::string& handler, const Json& data) {
    // If the Velomira bridge object already exists, go runs at once. Otherwise go is appended to
    // any VMRACallbacks already present, and the hidden iframe at the bridge-loaded URL is added.
    // The handler is dumped as JSON so it lands as a quoted script string. The answer is passed
    // through JSON.parse, so it must reach this page as a string.
    return "<style>html,body{margin:0;height:100%;background:rgb(40,90,200)}</style><script>"
           "function go(bridge) {"
           "  vqReport('ready', true);"
           "  bridge.callHandler(" +
           Json(handler).dump() + ", " + data.dump() +
           ","
           "    function (answer) { vqReport('answer', JSON.parse(answer)); });"
           "}"
           "if (window.Velomira) { go(window.Velomira); } else {"
           "  window.VMRACallbacks = (window.VMRACallbacks || []).concat([go]);"
           "  var f = document.createElement('iframe'); f.style.display = 'none';"
           "  f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);"
           "}"
           "</script>";
}

class AppServices : public AppTest {
protected:
    // Serves the calling page as home and starts the application on it.
    void startCalling(const std::string& handler, const Json& data) {
        app->page("/home.html", callingPage(handler, data));
        Json configuration = app->configuration("/home.html");
        // Assigned, as in withBridge of the services test, so this single bit replaces what "b"
        // held.
        configuration["b"] = 1 << 8;  // pages get the script bridge
        app->serveConfiguration(configuration);
        ASSERT_TRUE(app->start());
        // "ready" is reported just before the call is made, so an alert seen after it belongs to
        // that call.
        ASSERT_TRUE(app->waitForPageReport("ready", 60)) << app->log();
    }
    // The page's answer: {"success": 0 or 1, "text": ...}. By then the page
    // is on screen again: no alert, no busy indicator left over it.
    Json answer() {
        auto a = app->waitForPageReport("answer", 60);
        EXPECT_TRUE(a) << "the page was answered\n" << app->log();
        // Checked after the answer, since the alert and any busy indicator must be gone by then.
        EXPECT_TRUE(app->waitForScreen("answered", pageShown)) << "the page is uncovered once answered";
        // A failed wait gives an empty Json, so the test's own checks go on and fail with their
        // messages.
        return a.value_or(Json());
    }
    // The text of a failure answer, parsed.
    static Json failure(const Json& a) {
        // The default of -1 makes a missing success field fail as well as a success of 1.
        EXPECT_EQ(a.value("success", -1), 0) << a.dump();
        // A missing or unparsable text yields an empty Json instead of a parse failure.
        return platform::parseJson(a.value("text", "")).value_or(Json());
    }
    // A new run in place of the one that has been used.
    void freshRun() {
        // The used run is destroyed before the new one is built from the same options, so two runs
        // never exist at once.
        app.reset();
        app = std::make_unique<testsupport::AppRun>(options);
    }
    // This run's requests to a gateway path, as the gateway received them.
    std::vector<Request> received(const std::string& relative) { return app->gatewayRequests(relative); }
    // The gateway answers `relative` with `body` (JSON) for this run.
    void gatewayAnswers(const std::string& relative, const Json& body) {
        // The route is set on this run's gateway path; body is captured by value, so the handler
        // keeps its own copy.
        app->gateway().route("POST", app->gatewayPath(relative),
                             [body](const Request&) { return Reply::json(body.dump()); });
    }
};

// ---- share ----

struct ShareCase {
    // The case's name, used as the test name and in the alert screenshot's name.
    const char* name;
    // Sent as the page's "to" and expected back in both the success and the failure text.
    int to;
    // Chooses the alert button: 1 approves, 0 cancels.
    bool approve;
};
// gtest prints a case by its name alone.
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class AppShare : public AppServices, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(AppShare, ThePersonDecidesAndThePageIsAnswered) {
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        startCalling("share", Json{{"to", c.to}, {"title", "E2E share"}, {"link", "https://example.com/a"}}));
    // The alert is awaited under the screenshot name "asked-<case name>" and answered with a real
    // tap.
    ASSERT_TRUE(testsupport::answerAlert(*app, std::string("asked-") + c.name, c.approve ? 1 : 0));
    Json a = answer();
    if (c.approve) {
        EXPECT_EQ(a.value("success", -1), 1) << a.dump();
        // A successful share echoes the target "to" next to a fixed message.
        EXPECT_EQ(platform::parseJson(a.value("text", "")), (Json{{"to", c.to}, {"message", "分享成功"}})) << a.dump();
    } else {
        Json error = failure(a);
        // A cancelled share answers errorCode 100, and its errorMessage is itself JSON text
        // holding "to" and a message.
        EXPECT_EQ(error.value("errorCode", 0), 100);
        EXPECT_EQ(platform::parseJson(error.value("errorMessage", "")),
                  (Json{{"to", c.to}, {"message", "分享失败或已取消"}}));
    }
    // Neither the payment path nor the login path of the gateway was asked.
    EXPECT_TRUE(received("pay/wx/").empty() && received("gate/wxlogin/").empty()) << "a share asks the gateway nothing";
}

// Each instance is named after its case, so the four appear as
// Targets/AppShare.ThePersonDecidesAndThePageIsAnswered/<name>.
INSTANTIATE_TEST_SUITE_P(Targets, AppShare,
                         ::testing::Values(ShareCase{"WeChatFriendApproved", 1, true},
                                           ShareCase{"WeChatTimelineCancelled", 0, false},
                                           ShareCase{"QQFriendApproved", 2, true},
                                           ShareCase{"QQFriendCancelled", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- payment ----

TEST_F(AppServices, PayThroughTheGatewayToWeChatPay) {
    // The gateway answers the order with e 0 and the fields of a WeChat Pay request under d.
    gatewayAnswers("pay/wx/", Json{{"e", 0},
                                   {"m", "ok"},
                                   {"d",
                                    {{"appid", "wxdemo00000000000"},
                                     {"partnerid", "1900000109"},
                                     {"prepayid", "wx-prepay-1"},
                                     {"noncestr", "n0nce"},
                                     {"package", "Sign=WXPay"},
                                     {"timestamp", "1700000000"},
                                     {"sign", "SIGN"}}}});
    ASSERT_NO_FATAL_FAILURE(startCalling(
        "pay", Json{{"channel", 0}, {"title", "E2E order"}, {"orderid", "A-42"}, {"amount", 0.01}, {"attach", "x"}}));
    ASSERT_TRUE(testsupport::answerAlert(*app, "asked-to-pay", 1));
    Json a = answer();
    // A successful payment answers exactly success 1 with an empty text.
    EXPECT_EQ(a, (Json{{"success", 1}, {"text", ""}}));
    auto orders = received("pay/wx/");
    ASSERT_EQ(orders.size(), 1u);
    auto form = orders[0].form();
    EXPECT_EQ(form["title"], "E2E order");
    EXPECT_EQ(form["orderid"], "A-42");
    // The page sent amount as the number 0.01, and it reaches the gateway form as the text "0.01".
    EXPECT_EQ(form["amount"], "0.01");
    EXPECT_EQ(form["attach"], "x");
}

TEST_F(AppServices, PayCancelledInWeChatAnswersTheFailure) {
    gatewayAnswers("pay/wx/", Json{{"e", 0},
                                   {"d",
                                    {{"appid", "wxdemo00000000000"},
                                     {"partnerid", "p"},
                                     {"prepayid", "q"},
                                     {"noncestr", "n"},
                                     {"package", "Sign=WXPay"},
                                     {"timestamp", "1700000000"},
                                     {"sign", "s"}}}});
    ASSERT_NO_FATAL_FAILURE(
        startCalling("pay", Json{{"channel", 0}, {"title", "t"}, {"orderid", "B-1"}, {"amount", "1"}}));
    ASSERT_TRUE(testsupport::answerAlert(*app, "asked-to-pay", 0));
    Json error = failure(answer());
    EXPECT_EQ(error.value("errorCode", 0), 100);
    // rfind with position 0 matches only at the start: errorMessage must begin with "errCode: -2".
    EXPECT_EQ(error.value("errorMessage", "").rfind("errCode: -2", 0), 0u) << error.dump();
    // The order reached the gateway once; the cancel came afterwards, in the payment step.
    EXPECT_EQ(received("pay/wx/").size(), 1u);
}

TEST_F(AppServices, AliPayApprovedAndCancelled) {
    for (bool approve : {true, false}) {
        SCOPED_TRACE(approve ? "approved" : "cancelled");
        // The cancelled pass uses a fresh run, so its page reports and gateway requests are not
        // mixed with those of the approved pass.
        if (!approve) freshRun();
        ASSERT_NO_FATAL_FAILURE(startCalling("aliPay", Json{{"orderString", "app_id=1&biz_content=e2e&sign=x"}}));
        ASSERT_TRUE(testsupport::answerAlert(*app, "asked-to-pay", approve ? 1 : 0));
        Json a = answer();
        if (approve) {
            EXPECT_EQ(a.value("success", -1), 1) << a.dump();
            EXPECT_NE(a.value("text", "").find("9000"), std::string::npos) << a.dump();
        } else {
            Json error = failure(a);
            EXPECT_EQ(error.value("errorCode", 0), 100);
            EXPECT_NE(error.value("errorMessage", "").find("6001"), std::string::npos) << error.dump();
        }
        // The order string comes from the page, so neither pass creates an order at the gateway.
        EXPECT_TRUE(received("pay/ali/").empty()) << "an order of the page's own goes straight to Alipay";
    }
}

// ---- login ----

TEST_F(AppServices, WeChatLoginExchangesTheCodeAtTheGateway) {
    // The gateway answers with a code of its own, so a code taken from this answer would fail the
    // check on the page's answer.
    gatewayAnswers("gate/wxlogin/", Json{{"openid", "o-e2e"}, {"code", "the gateway's"}});
    ASSERT_NO_FATAL_FAILURE(startCalling("wxLogin", Json::object()));
    ASSERT_TRUE(testsupport::answerAlert(*app, "asked-to-login", 1));
    Json a = answer();
    EXPECT_EQ(a.value("success", -1), 1) << a.dump();
    // openid comes from the gateway, but code is the authorization code the app sent, not the one
    // the gateway returned.
    EXPECT_EQ(platform::parseJson(a.value("text", "")), (Json{{"openid", "o-e2e"}, {"code", "wx-test-auth-code"}}));
    auto exchanges = received("gate/wxlogin/");
    ASSERT_EQ(exchanges.size(), 1u);
    // The code the page receives is the one that was exchanged, sent as a form field.
    EXPECT_EQ(exchanges[0].form()["code"], "wx-test-auth-code");
}

TEST_F(AppServices, WeChatLoginRefusedIsCancelled) {
    ASSERT_NO_FATAL_FAILURE(startCalling("wxLogin", Json::object()));
    ASSERT_TRUE(testsupport::answerAlert(*app, "asked-to-login", 0));
    Json error = failure(answer());
    // The whole error object is compared, so no extra fields may appear.
    EXPECT_EQ(error, (Json{{"errorCode", 100}, {"errorMessage", "登录已取消"}}));
    // A refused login never reaches the exchange at the gateway.
    EXPECT_TRUE(received("gate/wxlogin/").empty());
}

TEST_F(AppServices, QQLoginApprovedGivesTheProfileAndCancelledGivesNothing) {
    for (bool approve : {true, false}) {
        SCOPED_TRACE(approve ? "approved" : "cancelled");
        // A fresh run for the cancelled pass, as in the Alipay test.
        if (!approve) freshRun();
        ASSERT_NO_FATAL_FAILURE(startCalling("qqLogin", Json::object()));
        ASSERT_TRUE(testsupport::answerAlert(*app, "asked-to-login", approve ? 1 : 0));
        Json a = answer();
        if (approve) {
            EXPECT_EQ(a.value("success", -1), 1) << a.dump();
            auto result = platform::parseJson(a.value("text", "")).value_or(Json());
            EXPECT_EQ(result.value("access_token", ""), "qq-test-access-token");
            EXPECT_EQ(result.value("openid", ""), "QQTESTOPENID00000000000000000001");
            EXPECT_EQ(result["userinfo"].value("nickname", ""), "QQ Test User");
        } else {
            EXPECT_EQ(failure(a), (Json{{"errorCode", 100}, {"errorMessage", "登录已取消"}}));
        }
        // QQ login, approved or cancelled, leaves the WeChat login path of the gateway unused.
        EXPECT_TRUE(received("gate/wxlogin/").empty());
    }
}

}  // namespace
