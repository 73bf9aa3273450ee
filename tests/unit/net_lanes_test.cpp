// One page's flood of "net" calls at servers that never answer or drip a
// byte a second: a picture, a payment and another page's call still get
// through at once, and leaving the flooding page ends its requests without
// answers.

#include "pay_fixture.h"

#include "platform/media/qr.h"
#include "platform/net/http_client.h"

#include <chrono>
#include <functional>
#include <map>

namespace paytest {
namespace {

class NetLanesTest : public PayTest {
protected:
    // Runs the main queue until `done`, waiting for deliveries for at most
    // `realSeconds` without moving the virtual clock. The flood keeps
    // background work pending, so the loop is never idle.
    bool deliverUntil(const std::function<bool()>& done, double realSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!done() && std::chrono::steady_clock::now() < end) env.loop().runUntilIdle(0.05);
        return done();
    }
};

TEST_F(NetLanesTest, AFloodingPageHoldsUpNoPicturePaymentOrOtherPageAndEndsWhenLeft) {
    testsupport::SilentListener silent;
    testsupport::HttpServer drip;
    drip.start();
    drip.route("GET", "/drip", [](const Request&) { return Reply::text(std::string(4096, 'x')).paced(1, 1.0); });
    auto qr = platform::makeQrImage("picked up", 8)->pngData();
    server.route("GET", "/qr.png",
                 [png = std::string(qr.begin(), qr.end())](const Request&) { return Reply::bytes(png, "image/png"); });
    server.route("GET", "/fast", [](const Request&) { return Reply::text("fast"); });
    server.route("POST", "/pay/wx/", [](const Request&) { return Reply::json(R"({"e": 3, "m": "sold out"})"); });

    // The page on top floods: many times the places of all lanes together.
    auto floodWeb = UiHelper::startUrl(std::string("http://home.test/flood.html"), std::nullopt, nav);
    ASSERT_TRUE(floodWeb);
    auto flooding = Bridge::initWithWeb(floodWeb);
    auto floodAnswers = std::make_shared<int>(0);
    BridgeCallback floodCallback = [floodAnswers](const std::optional<Json>&) { ++*floodAnswers; };
    for (int i = 0; i < 3 * platform::HttpClient::kMaxTransfers; ++i) {
        flooding->net(Arg({{"url", silent.url("/s/" + std::to_string(i))}, {"indicator", false}}, floodCallback));
        flooding->net(Arg({{"url", drip.url("/drip")}, {"params", {{"n", i}}}, {"indicator", false}}, floodCallback));
    }
    ASSERT_TRUE(drip.waitForOpenConnections([](int open) { return open > 0; })) << "the flood is under way";

    // The page below asks for a QR picture, pays, and makes a call of its own.
    // Each answer lands in shared state, so a late one harms nothing.
    auto got = std::make_shared<std::map<std::string, std::optional<Json>>>();
    auto into = [got](const std::string& name) -> BridgeCallback {
        return [got, name](const std::optional<Json>& value) { (*got)[name] = value; };
    };
    bridge->scanFromUrl(Arg({{"needResult", true}, {"imageUrl", server.url("/qr.png")}}, into("picture")));
    bridge->pay(Arg({{"channel", 0}, {"title", "会员"}, {"orderid", "A-1"}, {"amount", "9.90"}}, into("payment")));
    bridge->net(Arg({{"url", server.url("/fast")}, {"indicator", false}}, into("own call")));
    // Generous for a loaded machine; behind the flood they would wait hours.
    ASSERT_TRUE(deliverUntil([&] { return got->size() == 3; }, 60)) << got->size() << " of 3 answered";
    EXPECT_EQ(bridgetest::readAnswer((*got)["picture"]).text, "picked up");
    EXPECT_EQ(bridgetest::readAnswer((*got)["payment"]).errorCode, 60);
    EXPECT_EQ(bridgetest::readAnswer((*got)["payment"]).errorMessage, "sold out");
    EXPECT_EQ(bridgetest::readAnswer((*got)["own call"]).text, "fast");
    EXPECT_EQ(server.requestsFor("/pay/wx/").size(), 1u);
    EXPECT_EQ(*floodAnswers, 0);

    // Leaving the flooding page ends its transfers, and it hears nothing more.
    nav->popViewController(false);
    floodWeb.reset();
    flooding.reset();
    EXPECT_TRUE(drip.waitForOpenConnections([](int open) { return open == 0; }));
    env.loop().runUntilIdle(30);
    EXPECT_EQ(env.loop().pendingBackgroundJobs(), 0) << "nothing of the flood is left running or waiting";
    advance(60);
    EXPECT_EQ(*floodAnswers, 0);
}

}  // namespace
}  // namespace paytest
