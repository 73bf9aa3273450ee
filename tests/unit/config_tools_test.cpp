// The shared tools: pattern search and its cache, URL tests and encoding,
// MD5, DES with the sealing tool, image scaling and QR reading.

#include "config/vq_config.h"
#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/core/plist.h"
#include "platform/device/device.h"
#include "platform/media/qr.h"
#include "platform/media/sound.h"
#include "platform/ui/user_notifications.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using platform::Bytes;
using platform::Json;

namespace {

// Gives empty bytes when the file can't be read, so a missing output compares unequal instead of
// stopping the test.
Bytes readBytes(const std::string& path) {
    auto bytes = platform::readFileBytes(path);
    return bytes ? *bytes : Bytes();
}

std::string readText(const std::string& path) {
    auto bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs the built sealing tool; its exit status.
int runSeal(const std::string& args) {
    // VQ_TOOLS_DIR is a string-literal macro that joins with the tool name at compile time. Stderr
    // is discarded, and -1 stands for a tool that did not exit normally.
    std::string command = std::string(VQ_TOOLS_DIR "/vq-seal ") + args + " 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The search is not anchored, so "^/path" fails because the input starts with "https". An absent
// or empty pattern, or an absent or empty input, always gives false.
TEST(ConfigToolsRegex, SearchesCaseInsensitivelyAnywhereInTheInput) {
    EXPECT_TRUE(VQTools::regMatches("example\\.com", "https://WWW.EXAMPLE.COM/path"));
    EXPECT_TRUE(VQTools::regMatches("/path/", "https://a.b/some/path/x"));
    EXPECT_FALSE(VQTools::regMatches("^/path", "https://a.b/path"));
    EXPECT_FALSE(VQTools::regMatches("x", std::nullopt));
    EXPECT_FALSE(VQTools::regMatches("x", ""));
    EXPECT_FALSE(VQTools::regMatches(std::nullopt, "x"));
    EXPECT_FALSE(VQTools::regMatches("", "x"));
}

TEST(ConfigToolsRegex, CompiledPatternsAreCachedAndInvalidOnesRememberedAsBad) {
    // The cache lives for the process: a pattern text of its own for each run.
    static int run = 0;
    // Under --gtest_repeat, run counts 1, 2, … and so gives "cache-me-1-[0-9]+",
    // "cache-me-2-[0-9]+" and so on, none of them cached before.
    const std::string tag = "cache-me-" + std::to_string(++run);
    const std::string valid = tag + "-[0-9]+";
    EXPECT_FALSE(VQTools::isPatternCached(valid));
    EXPECT_TRUE(VQTools::regMatches(valid, "x " + tag + "-42 Y"));
    EXPECT_TRUE(VQTools::isPatternCached(valid));
    EXPECT_FALSE(VQTools::regMatches(valid, tag + "-"));  // the cached pattern still answers right

    // A pattern that does not compile never matches, and is remembered so
    // that the next navigation does not compile it again.
    const std::string invalid = "unclosed(paren-" + tag;
    EXPECT_FALSE(VQTools::isPatternKnownBad(invalid));
    // Each of the three attempts must fail without putting the pattern into the compiled cache.
    // The bad mark set on the first attempt must stay.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(VQTools::regMatches(invalid, "unclosed(paren-" + tag));
        EXPECT_FALSE(VQTools::isPatternCached(invalid));
        EXPECT_TRUE(VQTools::isPatternKnownBad(invalid));
    }
    EXPECT_FALSE(VQTools::isPatternKnownBad(valid));
}

// An absent or empty text is empty. Only the exact lower-case prefix "javascript:" makes a script
// URL. http, https and file count as web URLs, while ftp and the local: scheme do not.
TEST(ConfigToolsUrl, UrlTestsAndEmptiness) {
    struct Case {
        std::optional<std::string> text;
        bool empty, js, http;
    };
    const Case cases[] = {
        {std::nullopt, true, false, false},
        {"", true, false, false},
        {"javascript:void(0)", false, true, false},
        {"JAVASCRIPT:x", false, false, false},
        {"http://a", false, false, true},
        {"https://a", false, false, true},
        {"file:///tmp/x", false, false, true},
        {"ftp://a", false, false, false},
        {"local:www/index.html", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        EXPECT_EQ(VQTools::isEmptyString(c.text), c.empty);
        EXPECT_EQ(VQTools::isJsUrl(c.text), c.js);
        EXPECT_EQ(VQTools::isHttpUrl(c.text), c.http);
    }
}

TEST(ConfigToolsUrl, UrlEncodeEscapesReservedAndNonAsciiCharactersOnly) {
    struct Case {
        std::optional<std::string> in;
        std::string out;
    };
    const Case cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"a b&c", "a%20b%26c"},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"!*'();:@&=+$,/?%#[]\"", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%22"},
        {"<>{}|^`\\", "<>{}|^`\\"},
        {"支付", "%E6%94%AF%E4%BB%98"},
        {"https://a.b/c?d=e", "https%3A%2F%2Fa.b%2Fc%3Fd%3De"},
    };
    for (const auto& c : cases) EXPECT_EQ(VQTools::urlEncode(c.in), c.out) << c.in.value_or("(absent)");
}

// The first two digests are the standard MD5 values for "" and "abc". The input is cut at its
// first zero byte, so "abc\0def" hashes like "abc".
TEST(ConfigToolsDigest, Md5IsLowerCaseHexOfTheTextUpToItsFirstZeroByte) {
    EXPECT_EQ(VQTools::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(VQTools::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(VQTools::md5(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(ConfigToolsDes, EnciphersWithAKeyBuiltFromTheKeyText) {
    // Made independently: DES-CBC, key "5093772d" (characters 12 to 19 of
    // md5(md5("com.velomira.demo"))), IV 3ca108e571d64b2f, PKCS#7.
    const Bytes expected = {0x10, 0x69, 0x7c, 0x30, 0x30, 0x8a, 0xf6, 0x9e};
    // The key is a text such as a bundle identifier, not raw key bytes. The 7-character input pads
    // up to one 8-byte block, so exactly 8 bytes come out.
    auto sealed = VQTools::encryptDES("{\"a\":1}", "com.velomira.demo");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(*sealed, expected);
    EXPECT_EQ(VQTools::decryptDES(expected, "com.velomira.demo"), "{\"a\":1}");
}

// decryptDES gives absent for empty input, and for input cut 3 bytes short so its length is no
// longer a whole number of 8-byte blocks. It also gives absent for the wrong key text, and for
// plain text that is not valid UTF-8.
TEST(ConfigToolsDes, DecryptFailuresGiveAbsent) {
    const std::string text = "{\"title\":\"配置\",\"b\":260}";
    auto sealed = VQTools::encryptDES(text, "com.example.app");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(VQTools::decryptDES(*sealed, "com.example.app"), text);

    EXPECT_FALSE(VQTools::decryptDES({}, "com.example.app"));
    Bytes truncated(sealed->begin(), sealed->end() - 3);
    EXPECT_FALSE(VQTools::decryptDES(truncated, "com.example.app"));
    EXPECT_FALSE(VQTools::decryptDES(*sealed, "com.example.other"));

    auto notUtf8 = VQTools::encryptDES("\xff\xfe\xfd", "k");
    ASSERT_TRUE(notUtf8);
    EXPECT_FALSE(VQTools::decryptDES(*notUtf8, "k"));
}

// Each test gets its own home directory from TestEnv. seal writes the configuration to w.json,
// runs the tool with --id com.x into w.config, and keeps stderr in w.err.
class ConfigSealTool : public ::testing::Test {
protected:
    testsupport::TestEnv env;
    std::string dir() const { return env.home(); }

    struct Sealed {
        int status = -1;
        std::string errors;  // what the tool wrote to stderr
    };
    // Seals `config` for a fixed identifier, keeping the tool's stderr.
    Sealed seal(const std::string& config) {
        testsupport::writeTextFile(dir() + "/w.json", config);
        const std::string errors = dir() + "/w.err";
        std::string command =
            std::string(VQ_TOOLS_DIR "/vq-seal --id com.x ") + dir() + "/w.json " + dir() + "/w.config 2>" + errors;
        int status = std::system(command.c_str());
        // WEXITSTATUS is valid only after a normal exit, hence the -1 otherwise.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(errors)};
    }
};

// The tool takes the identifier from --id, or reads CFBundleIdentifier from the Info.plist named
// by --info. The output deciphers with that identifier to the exact input text, so "b": "260" is
// kept as written rather than re-serialised from the mapped model.
TEST_F(ConfigSealTool, SealsForABundleIdentifierGivenDirectlyOrByInfoPlist) {
    const std::string config = R"({"isOk": true, "title": "Sealed", "b": "260"})";
    testsupport::writeTextFile(dir() + "/c.json", config);
    ASSERT_EQ(runSeal("--id com.example.seal " + dir() + "/c.json " + dir() + "/out/corvo.config"), 0);
    EXPECT_EQ(VQTools::decryptDES(readBytes(dir() + "/out/corvo.config"), "com.example.seal"), config);

    ASSERT_TRUE(platform::writePlistFile(dir() + "/Info.plist", Json{{"CFBundleIdentifier", "com.example.info"}},
                                         platform::PlistFormat::Xml));
    ASSERT_EQ(runSeal("--info " + dir() + "/Info.plist " + dir() + "/c.json " + dir() + "/info.config"), 0);
    EXPECT_EQ(VQTools::decryptDES(readBytes(dir() + "/info.config"), "com.example.info"), config);
}

TEST_F(ConfigSealTool, RefusesBadInputWithoutWritingOutput) {
    testsupport::writeTextFile(dir() + "/broken.json", "{\"isOk\": tru");
    testsupport::writeTextFile(dir() + "/array.json", "[1]");
    testsupport::writeTextFile(dir() + "/unmappable.json", "{\"b\": \"lots\"}");
    testsupport::writeTextFile(dir() + "/good.json", "{}");
    testsupport::writeTextFile(dir() + "/NoId.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    const std::string cases[] = {
        "--id com.x " + dir() + "/broken.json " + dir() + "/o",
        "--id com.x " + dir() + "/array.json " + dir() + "/o",
        "--id com.x " + dir() + "/unmappable.json " + dir() + "/o",
        "--id com.x " + dir() + "/missing.json " + dir() + "/o",
        "--id '' " + dir() + "/good.json " + dir() + "/o",
        "--info " + dir() + "/NoId.plist " + dir() + "/good.json " + dir() + "/o",
        "--info " + dir() + "/nothing.plist " + dir() + "/good.json " + dir() + "/o",
        "--bogus com.x " + dir() + "/good.json " + dir() + "/o",
        "--id com.x " + dir() + "/good.json",
    };
    // Every row must exit non-zero and leave no file at o. The rows cover malformed JSON, a
    // non-object, a value the mapping refuses, a missing input, an empty id, a plist without an
    // identifier or not there at all, an unknown option, and a missing output argument.
    for (const auto& args : cases) {
        EXPECT_NE(runSeal(args), 0) << args;
        EXPECT_FALSE(std::filesystem::exists(dir() + "/o")) << args;
    }
}

TEST_F(ConfigSealTool, WarnsAboutUnreadKeysAndANotOkConfigurationButStillSeals) {
    struct Case {
        const char* config;
        std::vector<std::string> warnings;  // each a line the tool writes, in any order
    };
    // The tool warns but still seals, one stderr line per finding. A key that names no setting is
    // reported with where it sits: top level, default page rule, pages[i], an action path, splash
    // or guide. An absent, null or false isOk gets a warning of its own.
    const std::string notOk = "vq-seal: warning: \"isOk\" is ";
    const std::string unread = " names no setting and is ignored";
    const Case cases[] = {
        {R"({"isOk": true, "tab": "<a>", "tabh": 60})", {}},
        {R"({"isOk": true, "tabH": 60})", {"vq-seal: warning: \"tabH\" at the top level" + unread}},
        {R"({"isOk": 1, "page": {"shrae": true}})",
         {"vq-seal: warning: \"shrae\" in the default page rule \"page\"" + unread}},
        {R"({"isOk": "yes", "pages": [{"pattern": "a"}, {"patern": "b"}]})",
         {"vq-seal: warning: \"patern\" in page rule pages[1]" + unread}},
        {R"({"isOk": true, "page": {"actions": [{"title": "t", "ulr": "u"}], "left": {"icn": "i"}}})",
         {"vq-seal: warning: \"ulr\" in action page.actions[0]" + unread,
          "vq-seal: warning: \"icn\" in action page.left" + unread}},
        {R"({"isOk": true, "splash": {"dealy": 3}, "guide": {"img": []}})",
         {"vq-seal: warning: \"dealy\" in \"splash\"" + unread, "vq-seal: warning: \"img\" in \"guide\"" + unread}},
        // A null sets nothing, whatever its key: nothing to warn about.
        {R"({"isOk": true, "typo": null, "page": {"css": "", "js": "", "stp": "x"}})", {}},
        {R"({"title": "T"})", {notOk + "absent: the application will only show \"msg\" and end"}},
        {R"({"isOk": null})", {notOk + "absent: the application will only show \"msg\" and end"}},
        {R"({"isOk": false, "msg": "closed", "url ": "x"})",
         {notOk + "false: the application will only show \"msg\" and end",
          "vq-seal: warning: \"url \" at the top level" + unread}},
    };
    for (const auto& c : cases) {
        auto sealed = seal(c.config);
        EXPECT_EQ(sealed.status, 0) << c.config;
        EXPECT_EQ(VQTools::decryptDES(readBytes(dir() + "/w.config"), "com.x"), c.config);
        std::string expected;
        for (const auto& line : c.warnings) {
            EXPECT_NE(sealed.errors.find(line + "\n"), std::string::npos) << c.config << "\nstderr: " << sealed.errors;
            expected += line + "\n";
        }
        // Every expected line was found above, so an equal total size means stderr holds exactly
        // those lines and nothing more.
        EXPECT_EQ(sealed.errors.size(), expected.size()) << c.config << "\nstderr: " << sealed.errors;
        // Removing w.config makes each case's decipher check depend on output written for that
        // case.
        std::filesystem::remove(dir() + "/w.config");
    }
}

TEST_F(ConfigSealTool, TheDemoConfigurationSealsWithoutWarnings) {
    // Any key in the demo's config.json that names no setting would put a line on stderr and fail
    // this test.
    const std::string command = std::string(VQ_TOOLS_DIR "/vq-seal --info ") + VQ_DEMO_SOURCE "/Info.plist " +
                                VQ_DEMO_SOURCE "/config.json " + dir() + "/demo.config 2>" + dir() + "/demo.err";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readText(dir() + "/demo.err"), "");
}

// The packaged corvo.config deciphers with the package's own identifier, giving JSON equal to the
// source config.json. They are compared as parsed values, so formatting may differ. The source
// file is not present in the package.
TEST(ConfigDemoPackage, CorvoConfigDeciphersToTheDemoConfiguration) {
    platform::Bundle demo(VQ_DEMO_BUNDLE);
    ASSERT_EQ(demo.bundleIdentifier(), "com.velomira.demo");
    auto text = VQTools::decryptDES(readBytes(std::string(VQ_DEMO_BUNDLE) + "/corvo.config"), demo.bundleIdentifier());
    ASSERT_TRUE(text);
    auto sealed = platform::parseJson(*text);
    auto source = platform::parseJson(readText(VQ_DEMO_SOURCE "/config.json"));
    ASSERT_TRUE(sealed && source);
    EXPECT_EQ(*sealed, *source);
    EXPECT_EQ((*sealed)["url"], "local:www/index.html");
    EXPECT_FALSE(std::filesystem::exists(std::string(VQ_DEMO_BUNDLE) + "/config.json"));
}

class ConfigToolsImage : public ::testing::Test {
protected:
    void TearDown() override { platform::Device::setCurrent(platform::Device::profiles().front()); }
    // A white image of w × h pixels, 4 bytes per pixel, all 255, at the given scale.
    static std::shared_ptr<platform::Image> blank(int w, int h, double scale) {
        return std::make_shared<platform::Image>(w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 255), scale);
    }
};

// On a device of scale 2 the 400 limit works out to 200. So 400 × 100 becomes 200 × 50 at scale 2,
// keeping the 4:1 ratio, and 100 × 400 becomes 50 × 200. 100 × 50 is within the limit and comes
// back as the same pointer. A null image gives null.
TEST_F(ConfigToolsImage, ResizeKeepsImagesThatFitAndScalesOthersToTheLimitInPoints) {
    platform::Device::setCurrent(*platform::Device::profileNamed("iphone8"));  // scale 2
    auto fits = blank(100, 50, 1);
    EXPECT_EQ(VQTools::resizeImage(fits, {400, 400}), fits);

    auto wide = VQTools::resizeImage(blank(400, 100, 1), {400, 400});
    ASSERT_TRUE(wide);
    EXPECT_DOUBLE_EQ(wide->width(), 200);
    EXPECT_DOUBLE_EQ(wide->height(), 50);
    EXPECT_DOUBLE_EQ(wide->scale(), 2);

    auto tall = VQTools::resizeImage(blank(100, 400, 1), {400, 400});
    ASSERT_TRUE(tall);
    EXPECT_DOUBLE_EQ(tall->width(), 50);
    EXPECT_DOUBLE_EQ(tall->height(), 200);

    EXPECT_FALSE(VQTools::resizeImage(nullptr, {400, 400}));
}

// allowNotification follows the remote-notification registration: true at once after registering,
// before the loop runs, and false again after unregistering. resetForTesting at both ends keeps
// the registration from reaching other tests.
TEST(ConfigToolsPermission, NotificationsAreAllowedWhileTheApplicationIsRegisteredForRemoteOnes) {
    testsupport::TestEnv env;
    using platform::ui::RemoteNotifications;
    RemoteNotifications::resetForTesting();
    EXPECT_FALSE(VQTools::allowNotification());
    RemoteNotifications::registerForRemoteNotifications();
    EXPECT_TRUE(VQTools::allowNotification()) << "the push services' registration counts";
    env.loop().runUntilIdle();
    RemoteNotifications::unregisterForRemoteNotifications();
    EXPECT_FALSE(VQTools::allowNotification());
    RemoteNotifications::resetForTesting();
}

// extractQrCode gives nothing for a null image. For an image without a code it gives an empty text
// and plays no sound. For a real code it returns the code's text and plays r/qr.wav from the main
// bundle, which is why that file is written into a copy of the demo package.
TEST(ConfigToolsQr, ExtractsTheFirstCodeAndPlaysTheTipOnlyForAFind) {
    testsupport::TestEnv env;
    std::string bundle = env.copyBundle(VQ_DEMO_BUNDLE);
    testsupport::writeTextFile(bundle + "/r/qr.wav", "RIFF");
    env.useBundle(bundle);

    EXPECT_FALSE(VQTools::extractQrCode(nullptr));

    auto plain = std::make_shared<platform::Image>(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255));
    // Comparing lastPlayed before and after the call shows that nothing was played for an image
    // without a code.
    const std::string before = platform::Sound::lastPlayed();
    EXPECT_EQ(VQTools::extractQrCode(plain), "");
    EXPECT_EQ(platform::Sound::lastPlayed(), before);

    auto code = platform::makeQrImage("https://example.com/qr?id=7", 300);
    ASSERT_TRUE(code);
    EXPECT_EQ(VQTools::extractQrCode(code), "https://example.com/qr?id=7");
    EXPECT_EQ(platform::Sound::lastPlayed(), bundle + "/r/qr.wav");
}
