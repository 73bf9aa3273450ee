// The web user agent as pages and servers meet it in the running vqapp: it
// builds on the device's own web view agent (a mobile one on the phones, an
// iPad's on the tablet), then the configuration's "uaExt" and the shell's
// " VQ-APP/28/<build version>"; a configured "ua" replaces the device's.

#include "support/app_run.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using testsupport::AppTest;
using testsupport::Json;
using testsupport::Request;

const std::string kPhone11 =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 11_0 like Mac OS X) AppleWebKit/604.1.38 (KHTML, like Gecko) Mobile/15A372";
const std::string kPad11 =
    "Mozilla/5.0 (iPad; CPU OS 11_0 like Mac OS X) AppleWebKit/604.1.38 (KHTML, like Gecko) Mobile/15A372";

struct AgentCase {
    const char* name;
    const char* device;
    Json ua, uaExt;  // null: not in the configuration
    std::string expected;
};

void PrintTo(const AgentCase& c, std::ostream* os) { *os << c.name; }

class AppUserAgent : public AppTest, public ::testing::WithParamInterface<AgentCase> {
protected:
    void SetUp() override {
        options.device = GetParam().device;
        AppTest::SetUp();
    }
};

// What the page reads and what the page server receives with the page and
// with a picture of it.
TEST_P(AppUserAgent, PagesAndTheServerSeeTheDevicesAgent) {
    const auto& c = GetParam();
    app->pages().route("GET", "/pixel.png", [](const Request&) { return testsupport::Reply::text("x", 404); });
    app->page("/home.html", "<img src='/pixel.png'><script>vqReport('ua', navigator.userAgent)</script>");
    Json configuration = app->configuration("/home.html");
    if (!c.ua.is_null()) configuration["ua"] = c.ua;
    if (!c.uaExt.is_null()) configuration["uaExt"] = c.uaExt;
    app->serveConfiguration(configuration);
    ASSERT_TRUE(app->start());
    auto reported = app->waitForPageReport("ua");
    ASSERT_TRUE(reported);
    EXPECT_EQ(*reported, Json(c.expected));
    ASSERT_TRUE(app->waitForPageRequest("/pixel.png"));
    int seen = 0;
    for (const auto& request : app->pages().requests()) {
        if (request.path != "/home.html" && request.path != "/pixel.png") continue;
        ++seen;
        EXPECT_EQ(request.header("user-agent"), c.expected) << request.path;
    }
    EXPECT_GE(seen, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, AppUserAgent,
    ::testing::Values(AgentCase{"Iphone8", "iphone8", nullptr, nullptr, kPhone11 + " VQ-APP/28/1"},
                      AgentCase{"IphoneSeWithUaExt", "iphonese", nullptr, "Ext/2", kPhone11 + " Ext/2 VQ-APP/28/1"},
                      AgentCase{"Iphone8Plus", "iphone8plus", nullptr, "", kPhone11 + " VQ-APP/28/1"},
                      AgentCase{"Ipad", "ipad", nullptr, nullptr, kPad11 + " VQ-APP/28/1"},
                      // Not a product list: only the web-process extension
                      // puts it on the requests, so this row fails without it.
                      AgentCase{"IphoneWithOwnUa", "iphone8", "Own [agent]", "Ext/2", "Own [agent] VQ-APP/28/1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
