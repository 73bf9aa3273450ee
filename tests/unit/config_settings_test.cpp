// The build settings: "QXApp" and the standard Info.plist keys, the install
// identifier.

#include "config/vq_config.h"
#include "platform/core/bundle.h"
#include "platform/core/plist.h"
#include "platform/core/user_defaults.h"
#include "platform/device/device.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using platform::Json;

namespace {

// VQConfig keeps what it has read in static state. Resetting it both before and after each test
// keeps one test's package from showing through in the next.
class ConfigSettings : public ::testing::Test {
protected:
    ConfigSettings() { VQConfig::resetForTesting(); }
    ~ConfigSettings() override { VQConfig::resetForTesting(); }

    // A package whose Info.plist holds `info`.
    void useInfo(const Json& info, const std::string& name = "app.bundle") {
        // Writes the plist as XML into a package folder under the test home, makes that folder the
        // main bundle, and resets VQConfig so the next read sees this file.
        std::string path = env.home() + "/" + name;
        ASSERT_TRUE(platform::writePlistFile(path + "/Info.plist", info, platform::PlistFormat::Xml));
        env.useBundle(path);
        VQConfig::resetForTesting();
    }

    testsupport::TestEnv env;
};

}  // namespace

// Every service value comes from the QXApp dictionary and is converted to text where needed, so
// the number 1105000000 reads as "1105000000". "YES" counts as true. qxApp returns the raw Json
// for any key, and key() is the bundle identifier.
TEST_F(ConfigSettings, ReadsTheQXAppDictionary) {
    useInfo({{"CFBundleIdentifier", "com.example.settings"},
             {"QXApp",
              {{"alipay", "exampleapp"},
               {"weixin", "wx123"},
               {"qq", 1105000000},
               {"qq_mta", "mta"},
               {"jpush", "jp"},
               {"jpush_pro", true},
               {"gtAppId", "gi"},
               {"gtAppKey", "gk"},
               {"gtAppSecret", "gs"},
               {"web", "https://web.example/"},
               {"is_basic", "YES"},
               {"mtj_appkey", "mtj"}}}});
    EXPECT_EQ(VQConfig::key(), "com.example.settings");
    EXPECT_EQ(VQConfig::alipay(), "exampleapp");
    EXPECT_EQ(VQConfig::weinxin(), "wx123");
    EXPECT_EQ(VQConfig::qq(), "1105000000");
    EXPECT_EQ(VQConfig::qq_mta(), "mta");
    EXPECT_EQ(VQConfig::jpush(), "jp");
    EXPECT_TRUE(VQConfig::jpush_pro());
    EXPECT_EQ(VQConfig::gtAppId(), "gi");
    EXPECT_EQ(VQConfig::gtAppKey(), "gk");
    EXPECT_EQ(VQConfig::gtAppSecret(), "gs");
    EXPECT_EQ(VQConfig::web(), "https://web.example/");
    EXPECT_TRUE(VQConfig::is_basic());
    EXPECT_EQ(VQConfig::qxApp("mtj_appkey"), Json("mtj"));
    EXPECT_TRUE(VQConfig::hasQQ());
    EXPECT_TRUE(VQConfig::hasWeixin());
    EXPECT_TRUE(VQConfig::hasAlipay());
}

// A QXApp that is not a dictionary reads as absent: vqApp gives nothing, and every accessor gives
// an empty or false result.
TEST_F(ConfigSettings, WithoutQXAppEveryKeyReadsAsAbsent) {
    useInfo({{"CFBundleIdentifier", "com.example.bare"}, {"QXApp", "not a dictionary"}});
    EXPECT_FALSE(VQConfig::vqApp());
    EXPECT_FALSE(VQConfig::qxApp("weixin"));
    EXPECT_FALSE(VQConfig::weinxin());
    EXPECT_FALSE(VQConfig::web());
    EXPECT_FALSE(VQConfig::jpush_pro());
    EXPECT_FALSE(VQConfig::is_basic());
    EXPECT_FALSE(VQConfig::hasQQ());
    EXPECT_FALSE(VQConfig::hasWeixin());
    EXPECT_FALSE(VQConfig::hasAlipay());
}

// An empty id counts as not configured, so each has… check needs a non-empty text.
TEST_F(ConfigSettings, EmptyServiceIdsAreNotConfigured) {
    useInfo({{"QXApp", {{"qq", ""}, {"weixin", ""}, {"alipay", ""}}}});
    EXPECT_FALSE(VQConfig::hasQQ());
    EXPECT_FALSE(VQConfig::hasWeixin());
    EXPECT_FALSE(VQConfig::hasAlipay());
}

// QXApp is read on first use and kept. Switching the main bundle therefore changes key(), which is
// read on each call, but not weinxin(). Only resetForTesting drops the kept dictionary.
TEST_F(ConfigSettings, QXAppIsReadOnceAndKeptWhileStandardKeysAreReadEachTime) {
    useInfo({{"CFBundleIdentifier", "com.example.first"}, {"QXApp", {{"weixin", "wx-first"}}}});
    EXPECT_EQ(VQConfig::weinxin(), "wx-first");
    std::string second = env.home() + "/second.bundle";
    ASSERT_TRUE(platform::writePlistFile(
        second + "/Info.plist",
        Json{{"CFBundleIdentifier", "com.example.second"}, {"QXApp", {{"weixin", "wx-second"}}}},
        platform::PlistFormat::Xml));
    // Switch the package under the running process without forgetting what was read.
    platform::Bundle::setMain(second);
    EXPECT_EQ(VQConfig::weinxin(), "wx-first");
    EXPECT_EQ(VQConfig::key(), "com.example.second");
}

// With none of the keys present, the results are: not full screen, status style 1, version 0.
// "UIStatusBarStyleDefault" gives style 0. CFBundleVersion gives its leading integer: "12.3.4"
// gives 12, " 7b" gives 7 after the space, "abc" gives 0, and the number 31 is taken as it is.
TEST_F(ConfigSettings, StandardKeys) {
    struct Case {
        Json info;
        bool fullScreen;
        int statusStyle;
        std::int32_t appVer;
    };
    const Case cases[] = {
        {Json::object(), false, 1, 0},
        {{{"UIStatusBarHidden", true}, {"UIStatusBarStyle", "UIStatusBarStyleDefault"}, {"CFBundleVersion", "28"}},
         true,
         0,
         28},
        {{{"UIStatusBarStyle", "UIStatusBarStyleLightContent"}, {"CFBundleVersion", "12.3.4"}}, false, 1, 12},
        {{{"CFBundleVersion", "abc"}}, false, 1, 0},
        {{{"CFBundleVersion", " 7b"}}, false, 1, 7},
        {{{"CFBundleVersion", 31}}, false, 1, 31},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info.dump());
        // Each case gets a package folder of its own.
        useInfo(c.info, "case" + std::to_string(n++) + ".bundle");
        EXPECT_EQ(VQConfig::is_fullScreen(), c.fullScreen);
        EXPECT_EQ(VQConfig::statusStyle(), c.statusStyle);
        EXPECT_EQ(VQConfig::appVer(), c.appVer);
    }
    useInfo({{"CFBundleDisplayName", "Velomira"}}, "named.bundle");
    EXPECT_EQ(VQConfig::appName(), "Velomira");
}

// The id is 36 characters with no lower-case hex letters, and it is stored under k_xapp in the
// standard defaults. Repeated calls return the same text.
TEST_F(ConfigSettings, InstallIdIsMadeOnceStoredAndKeptAcrossStarts) {
    useInfo({{"CFBundleIdentifier", "com.example.install"}});
    std::string first = VQConfig::installId();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first.find_first_of("abcdef"), std::string::npos);  // upper case
    EXPECT_EQ(VQConfig::installId(), first);
    EXPECT_EQ(platform::UserDefaults::standard().string("k_xapp"), first);

    // The next start of the application: nothing kept in memory.
    VQConfig::resetForTesting();
    // With both VQConfig and the standard defaults reset, nothing is held in memory, so the id
    // must come back from what was stored.
    platform::UserDefaults::resetStandard();
    EXPECT_EQ(VQConfig::installId(), first);
}

// A stored empty text is not accepted as an id: a new 36-character one is made and stored over it.
TEST_F(ConfigSettings, AnEmptyStoredInstallIdIsReplaced) {
    useInfo({{"CFBundleIdentifier", "com.example.install2"}});
    platform::UserDefaults::standard().set("k_xapp", "");
    std::string id = VQConfig::installId();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(platform::UserDefaults::standard().string("k_xapp"), id);
}

// deviceId hands back the platform's device identifier unchanged.
TEST_F(ConfigSettings, DeviceIdIsThePersistentDeviceIdentifier) {
    EXPECT_EQ(VQConfig::deviceId(), platform::Device::identifier());
    EXPECT_EQ(VQConfig::deviceId().size(), 36u);
}
