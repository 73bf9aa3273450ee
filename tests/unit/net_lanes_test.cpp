// Floods of "net" calls and pictures at servers that never answer or drip a
// byte a second: a picture, a payment and another page's call still get
// through at once, whether one page floods or several do.

#include "pay_fixture.h"

#include "platform/media/qr.h"
#include "platform/net/http_client.h"
#include "platform/net/image_downloader.h"
#include "web/vq_web_view.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

TEST_F(NetLanesTest, AFloodingPageHoldsUpNoPicturePaymentOrOtherPage) {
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

    // The flood is given up (its page would see it to its last attempt).
    flooding->netLane()->close();
    EXPECT_TRUE(drip.waitForOpenConnections([](int open) { return open == 0; }));
    env.loop().runUntilIdle(30);
    EXPECT_EQ(env.loop().pendingBackgroundJobs(), 0) << "nothing of the flood is left running or waiting";
}

TEST_F(NetLanesTest, FourFloodingPagesAndAFloodOfPicturesHoldUpNeitherAFifthPagesCallNorAnotherPagesPicture) {
    testsupport::SilentListener silent;
    testsupport::HttpServer drip;
    drip.start();
    drip.route("GET", "/drip", [](const Request&) { return Reply::text(std::string(4096, 'x')).paced(1, 0.4); });
    testsupport::HttpServer hung;
    hung.setDefault([](const Request&) { return Reply::hung(); });
    hung.start();
    auto qr = platform::makeQrImage("picked up", 8)->pngData();
    server.route("GET", "/qr.png",
                 [png = std::string(qr.begin(), qr.end())](const Request&) { return Reply::bytes(png, "image/png"); });
    server.route("GET", "/fast", [](const Request&) { return Reply::text("fast"); });

    // Four pages over the root page, each with 200 calls that hold their
    // places for a minute or more; the first also asks for 60 pictures and
    // the configuration for 30, from a server that never answers.
    constexpr int kFloodingPages = 4;
    constexpr int kCallsEach = 200;
    auto floodAnswers = std::make_shared<int>(0);
    BridgeCallback floodCallback = [floodAnswers](const std::optional<Json>&) { ++*floodAnswers; };
    std::vector<std::shared_ptr<VQWebView>> floodWebs;
    std::vector<std::shared_ptr<Bridge>> floodBridges;
    for (int page = 0; page < kFloodingPages; ++page) {
        floodWebs.push_back(
            UiHelper::startUrl("http://home.test/flood" + std::to_string(page) + ".html", std::nullopt, nav));
        ASSERT_TRUE(floodWebs.back());
        floodBridges.push_back(Bridge::initWithWeb(floodWebs.back()));
        for (int i = 0; i < kCallsEach; ++i) {
            const std::string n = std::to_string(page) + "-" + std::to_string(i);
            floodBridges.back()->net(
                Arg({{"url", i % 2 ? drip.url("/drip?n=" + n) : silent.url("/s/" + n)}, {"indicator", false}},
                    floodCallback));
        }
    }
    for (int i = 0; i < 60; ++i)
        floodBridges.front()->scanFromUrl(
            Arg({{"needResult", true}, {"imageUrl", hung.url("/page/" + std::to_string(i) + ".png")}}, floodCallback));
    for (int i = 0; i < 30; ++i)
        platform::ImageDownloader::shared().download(hung.url("/configuration/" + std::to_string(i) + ".png"),
                                                     [floodAnswers](auto, const std::string&) { ++*floodAnswers; });
    ASSERT_TRUE(drip.waitForOpenConnections([](int open) { return open > 0; })) << "the flood is under way";
    ASSERT_TRUE(hung.waitFor([](const auto& all) { return all.size() >= 2; })) << "the pictures' flood is under way";

    // A fifth page makes a call; the root page asks for a picture.
    auto fifthWeb = UiHelper::startUrl(std::string("http://home.test/fifth.html"), std::nullopt, nav);
    ASSERT_TRUE(fifthWeb);
    auto fifth = Bridge::initWithWeb(fifthWeb);
    auto got = std::make_shared<std::map<std::string, std::optional<Json>>>();
    auto into = [got](const std::string& name) -> BridgeCallback {
        return [got, name](const std::optional<Json>& value) { (*got)[name] = value; };
    };
    fifth->net(Arg({{"url", server.url("/fast")}, {"indicator", false}}, into("fifth page's call")));
    bridge->scanFromUrl(Arg({{"needResult", true}, {"imageUrl", server.url("/qr.png")}}, into("other page's picture")));
    // Seconds on a loaded machine; waiting for a place held by the flood takes a minute or more.
    ASSERT_TRUE(deliverUntil([&] { return got->size() == 2; }, 20)) << got->size() << " of 2 answered";
    EXPECT_EQ(bridgetest::readAnswer((*got)["fifth page's call"]).text, "fast");
    EXPECT_EQ(bridgetest::readAnswer((*got)["other page's picture"]).text, "picked up");
    EXPECT_EQ(*floodAnswers, 0);

    // The floods are given up; the pictures' server goes.
    for (const auto& flooding : floodBridges) flooding->netLane()->close();
    platform::HttpLane::picturesOf(floodWebs.front())->close();
    hung.stop();
    EXPECT_TRUE(drip.waitForOpenConnections([](int open) { return open == 0; }));
    EXPECT_TRUE(deliverUntil([&] { return env.loop().pendingBackgroundJobs() == 0; }, 60))
        << "nothing of the floods is left running or waiting";
}

}  // namespace
}  // namespace paytest
