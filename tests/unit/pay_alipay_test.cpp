// Alipay: "aliPay" with the page's order string, the result that the Alipay
// app sends back through an opened URL (once, whichever way it comes), the
// routing of opened URLs, and Alipay web-payment pages met in navigation.

#include "pay_fixture.h"

#include "platform/ui/alert.h"
#include "support/test_web_view.h"

namespace paytest {
namespace {

using testsupport::TestWeb;

// The fixture reports Alipay as installed and holds back the app's replies. Each payment's answer
// callback is stored in appAnswers in payment order, so a test decides when each payment returns
// and with what result.
class PayAlipayTest : public PayTest {
protected:
    void SetUp() override {
        PayTest::SetUp();
        AlipayClient::setInstalled(true);
        // The app keeps every payment's answer for the test to give.
        AlipayClient::setResponder([this](const AlipayClient::Payment&, std::function<void(const Json&)> answer) {
            appAnswers.push_back(std::move(answer));
        });
    }
    // The index is checked before the call. After the answer is delivered, the loop runs until
    // idle so that work queued by the answer has finished before the test looks.
    void appAnswer(std::size_t index, const Json& result) {
        ASSERT_LT(index, appAnswers.size());
        appAnswers[index](result);
        env.loop().runUntilIdle();
    }
    // This order string is passed on unchanged: the first test checks that the recorded payment's
    // order equals it, including the escaped plus.
    static constexpr const char* kOrder = "app_id=2016&method=alipay.trade.app.pay&sign=abc%2B";
    std::vector<std::function<void(const Json&)>> appAnswers;
};

TEST_F(PayAlipayTest, ResultStatusDecidesAndTheWholeResultIsTheMessage) {
    // A resultStatus of 9000 counts as success whether it is given as text or as a number. A
    // status of 6001, or no status at all, fails.
    struct Case {
        const char* name;
        Json result;
        bool success;
    } cases[] = {
        {"paid, as text", {{"resultStatus", "9000"}, {"memo", ""}, {"result", "{\"ok\":1}"}}, true},
        {"paid, as number", {{"resultStatus", 9000}, {"memo", "ok"}}, true},
        {"cancelled", {{"resultStatus", "6001"}, {"memo", "用户中途取消"}}, false},
        {"no status", {{"memo", "?"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the page's answers and the held app answers are cleared in each case, so index 0
        // and answered() refer to this case's payment only.
        answers->clear();
        appAnswers.clear();
        bridge->aliPay(call({{"orderString", kOrder}}));
        ASSERT_EQ(appAnswers.size(), 1u);
        // The bridge call does not answer by itself; only the app's reply does.
        EXPECT_EQ(answerCount(), 0u);
        appAnswer(0, c.result);
        auto a = answered();
        EXPECT_EQ(a.success, c.success);
        // On success the message is in text; on failure it is in errorMessage. Either way it
        // parses back to the full result JSON.
        auto message = platform::parseJson(c.success ? a.text : a.errorMessage);
        EXPECT_EQ(message, c.result) << "the page reads every key and value of the result";
        if (!c.success) {
            EXPECT_EQ(a.errorCode, 100);
        }
    }
    // One payment is recorded per case, four in all, each with the fixed scheme and not marked as
    // coming from a web page.
    ASSERT_EQ(AlipayClient::payments().size(), 4u);
    EXPECT_EQ(AlipayClient::payments()[0].order, kOrder);
    EXPECT_EQ(AlipayClient::payments()[0].scheme, kAlipayScheme);
    EXPECT_FALSE(AlipayClient::payments()[0].fromWebPage);
    ASSERT_FALSE(delegate->opened.empty());
    // The first URL opened begins with kAlipayScheme followed by ://safepay.
    EXPECT_EQ(delegate->opened[0].rfind(std::string(kAlipayScheme) + "://safepay", 0), 0u);
}

TEST_F(PayAlipayTest, AnEmptyOrderStringIsRefusedWithoutAToast) {
    // A missing key, an empty string and a non-string value all fail with the same code and
    // message before anything reaches the library.
    for (const Json& data : {Json::object(), Json{{"orderString", ""}}, Json{{"orderString", 5}}}) {
        SCOPED_TRACE(data.dump());
        answers->clear();
        bridge->aliPay(call(data));
        auto a = answered();
        EXPECT_EQ(a.errorCode, 100);
        EXPECT_EQ(a.errorMessage, "Missing Parameter orderString");
    }
    EXPECT_TRUE(webToasts().empty());
    EXPECT_TRUE(AlipayClient::payments().empty());
}

TEST_F(PayAlipayTest, WithoutAlipayConfiguredItOnlyToastsInThePage) {
    // This uses the same configure call as the next test. Through the bridge, the only outcome is
    // the pay_ali_not_config toast, and the page's call is never answered.
    configure({true, true, false});
    bridge->aliPay(call({{"orderString", kOrder}}));
    env.loop().runUntilIdle();
    EXPECT_EQ(webToasts(), std::vector<std::string>{localized("pay_ali_not_config")});
    EXPECT_EQ(answerCount(), 0u);
    EXPECT_TRUE(AlipayClient::payments().empty());
}

TEST_F(PayAlipayTest, WithoutAReturnSchemeThePaymentIsNotSupported) {
    configure({true, true, false});
    std::vector<std::pair<bool, std::optional<std::string>>> results;
    // The callback has already run once by the next line, without the loop being run, and it fails
    // with the alipay_not_support message.
    VQShare::aliPay(std::string(kOrder), [&](bool ok, const std::optional<std::string>& m) {
        results.push_back({ok, m});
    });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].first);
    EXPECT_EQ(results[0].second, localized("alipay_not_support"));
    EXPECT_TRUE(AlipayClient::payments().empty());
}

TEST_F(PayAlipayTest, AResultDeliveredTwiceAnswersOnce) {
    bridge->aliPay(call({{"orderString", kOrder}}));
    // paidResult builds a success result for the recorded payment, and delivering it answers the
    // page once.
    appAnswer(0, AlipayClient::paidResult(AlipayClient::payments()[0]));
    ASSERT_EQ(answerCount(), 1u);
    // The same result again, now through the standby callback.
    ASSERT_EQ(AlipayClient::returnUrls().size(), 1u);
    // handleOpenUrl reports the URL as handled. The count staying at 1 shows that the repeated
    // result was dropped.
    EXPECT_TRUE(VQShare::handleOpenUrl(AlipayClient::returnUrls()[0]));
    EXPECT_EQ(answerCount(), 1u);
}

TEST_F(PayAlipayTest, TheStandbyCallbackAnswersWhenTheLibraryLostItsCallback) {
    bridge->aliPay(call({{"orderString", kOrder}}));
    // With the library's own callback forgotten, the result still reaches the page through the
    // standby path.
    AlipayClient::forgetCallbackForTesting();
    appAnswer(0, {{"resultStatus", "9000"}});
    EXPECT_TRUE(answered().success);
}

TEST_F(PayAlipayTest, ASafepayUrlWithNothingPendingAnswersNobody) {
    // No payment is pending, so each URL here is reported as handled (true), even text that is not
    // a URL, yet nothing is answered.
    std::string url = AlipayClient::resultUrl(kAlipayScheme, {{"resultStatus", "9000"}});
    EXPECT_TRUE(VQShare::handleOpenUrl(url));
    EXPECT_TRUE(VQShare::handleOpenUrl("vqpaydemo://elsewhere/?x=1"));
    EXPECT_TRUE(VQShare::handleOpenUrl("not a url"));
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(PayAlipayTest, OnlyTheSafepayHostCarriesAPaymentResult) {
    bridge->aliPay(call({{"orderString", kOrder}}));
    const std::string url = AlipayClient::resultUrl(kAlipayScheme, {{"resultStatus", "9000"}});
    const std::string prefix = std::string(kAlipayScheme) + "://safepay";
    ASSERT_EQ(url.rfind(prefix, 0), 0u);
    const std::string query = url.substr(prefix.size());
    // Each of these hosts carries the real query: a differently cased host, a longer host and
    // another host. All are reported as handled but answer nothing, which leaves the payment
    // pending for the real URL.
    for (const char* host : {"SafePay", "safepay.evil", "pay"}) {
        SCOPED_TRACE(host);
        EXPECT_TRUE(VQShare::handleOpenUrl(std::string(kAlipayScheme) + "://" + host + query));
        EXPECT_EQ(answerCount(), 0u);
    }
    EXPECT_TRUE(VQShare::handleOpenUrl(url));
    EXPECT_TRUE(answered().success);
}

TEST_F(PayAlipayTest, ASecondPaymentReplacesTheFirstWhichIsNeverAnswered) {
    auto first = std::make_shared<std::vector<std::optional<Json>>>();
    // The first call gets its own callback, so any late answer to it would show up in first.
    bridge->aliPay(Arg(Json{{"orderString", "first"}}, [first](const std::optional<Json>& v) { first->push_back(v); }));
    bridge->aliPay(call({{"orderString", "second"}}));
    ASSERT_EQ(appAnswers.size(), 2u);
    // The second payment is answered first. The first payment's answer, arriving afterwards,
    // reaches nobody.
    appAnswer(1, {{"resultStatus", "9000"}});
    appAnswer(0, {{"resultStatus", "6001"}});
    EXPECT_TRUE(first->empty());
    EXPECT_TRUE(answered().success);
}

TEST_F(PayAlipayTest, WithoutTheAppTheLibraryAnswersDirectly) {
    // With the app not installed, nothing is opened towards it, yet the stored answer still
    // completes the payment.
    AlipayClient::setInstalled(false);
    bridge->aliPay(call({{"orderString", kOrder}}));
    appAnswer(0, {{"resultStatus", "9000"}});
    EXPECT_TRUE(delegate->opened.empty());
    EXPECT_TRUE(answered().success);
}

TEST_F(PayAlipayTest, InTheRunningApplicationTheAppAsksThePerson) {
    // With no responder set, payment shows a button alert titled Alipay instead. In the cases,
    // button 1 pays and button 0 does not.
    AlipayClient::setResponder(nullptr);
    struct Case {
        int button;
        bool success;
    } cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        answers->clear();
        bridge->aliPay(call({{"orderString", kOrder}}));
        auto alerts = platform::ui::ButtonAlert::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "Alipay");
        EXPECT_EQ(answerCount(), 0u) << "nothing before the person decides";
        ASSERT_TRUE(alerts[0]->tapButton(c.button));
        env.loop().runUntilIdle();
        auto a = answered();
        EXPECT_EQ(a.success, c.success);
        // One tick later the alert is gone, so the next case again finds exactly one.
        advance(1);
        EXPECT_TRUE(platform::ui::ButtonAlert::visibleAlerts().empty());
    }
}

// ---- web-payment pages ----

class PayAlipayPageTest : public PayAlipayTest {
protected:
    // The query names an invoke target and carries the percent-encoded return URL that the paid
    // test expects to see loaded.
    static constexpr const char* kCashier =
        "https://mclient.alipay.com/cashier/mobilepay.htm?alipay_exterface_invoke_assign_target=invoke_abc"
        "&return_url=https%3A%2F%2Fshop.test%2Fpaid%3Fo%3D1";
    // Counts the loads made by the root page's web view.
    std::size_t loads() { return TestWeb::engineOf(*root->webView()).loads().size(); }
    std::string lastLoad() { return TestWeb::engineOf(*root->webView()).loads().back().url(); }
};

TEST_F(PayAlipayPageTest, OrdinaryPagesAreNotPayments) {
    std::size_t before = loads();
    // The cases are a shop page, an Alipay page outside the cashier path, a cashier path under
    // ftp, and the empty string. All are refused, with no payment started and no load.
    for (const char* url :
         {"https://shop.test/cart", "https://mclient.alipay.com/home", "ftp://mclient.alipay.com/cashier/x", ""}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(VQShare::aliPayH5(url, root->webView()));
    }
    env.loop().runUntilIdle();
    EXPECT_TRUE(AlipayClient::payments().empty());
    EXPECT_EQ(loads(), before);
}

TEST_F(PayAlipayPageTest, ACashierPageIsPaidInTheAppAndItsReturnPageLoaded) {
    std::size_t before = loads();
    EXPECT_TRUE(VQShare::aliPayH5(kCashier, root->webView()));
    ASSERT_EQ(AlipayClient::payments().size(), 1u);
    const auto& payment = AlipayClient::payments()[0];
    EXPECT_TRUE(payment.fromWebPage);
    EXPECT_EQ(payment.scheme, kAlipayScheme);
    // A paid result makes the root web view load the decoded return URL taken from the cashier
    // page's query.
    appAnswer(0, AlipayClient::paidResult(payment));
    ASSERT_EQ(loads(), before + 1);
    EXPECT_EQ(lastLoad(), "https://shop.test/paid?o=1");
    EXPECT_EQ(answerCount(), 0u) << "no page call is answered";
}

TEST_F(PayAlipayPageTest, ACashierPageMetWhileNavigatingIsPaidInTheApp) {
    auto& engine = testsupport::TestWeb::engineOf(*root->webView());
    // A link click to the cashier page in the root web view starts the same app payment that
    // aliPayH5 starts.
    engine.decideAction(testsupport::TestWebEngine::action(kCashier, platform::web::NavigationType::LinkActivated));
    env.loop().runUntilIdle();
    ASSERT_EQ(AlipayClient::payments().size(), 1u);
    EXPECT_TRUE(AlipayClient::payments()[0].fromWebPage);
}

TEST_F(PayAlipayPageTest, OnlyAProcessedPaymentWithAReturnUrlLoadsIt) {
    // The cases are a cancelled result, a processed payment with an empty return URL, and an
    // unprocessed payment that has a return URL. None of them loads anything.
    const Json results[] = {
        AlipayClient::cancelledResult({"info", kAlipayScheme, true}),
        {{"isProcessUrlPay", true}, {"returnUrl", ""}},
        {{"isProcessUrlPay", false}, {"returnUrl", "https://shop.test/x"}},
    };
    std::size_t before = loads();
    for (const auto& result : results) {
        SCOPED_TRACE(result.dump());
        // The held answers are cleared so that each fresh page payment's answer sits at index 0.
        appAnswers.clear();
        ASSERT_TRUE(VQShare::aliPayH5(kCashier, root->webView()));
        appAnswer(0, result);
    }
    EXPECT_EQ(loads(), before);
}

TEST_F(PayAlipayPageTest, APendingPagePaymentDoesNotTakeTheResultOfAnother) {
    bridge->aliPay(call({{"orderString", kOrder}}));
    EXPECT_TRUE(VQShare::aliPayH5(kCashier, root->webView()));
    // Index 0 is the bridge call and index 1 is the cashier page. Answering the page's payment
    // must leave the bridge call unanswered.
    appAnswer(1, {{"resultStatus", "9000"}, {"isProcessUrlPay", false}});
    EXPECT_EQ(answerCount(), 0u) << "the web page's result belongs to the web page";
}

TEST_F(PayAlipayPageTest, WithoutTheAppOrASchemeTheCashierPageStays) {
    AlipayClient::setInstalled(false);
    // A false result means the cashier page is left as it is: first because the app is not
    // installed, then because of the same configure call used in the earlier tests.
    EXPECT_FALSE(VQShare::aliPayH5(kCashier, root->webView()));
    AlipayClient::setInstalled(true);
    configure({true, true, false});
    EXPECT_FALSE(VQShare::aliPayH5(kCashier, root->webView()));
    EXPECT_TRUE(AlipayClient::payments().empty());
}

}  // namespace
}  // namespace paytest
