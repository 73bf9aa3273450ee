// The sealing tool's warnings about what the application would not use as
// written, its JSON syntax errors with their place, its help and its size
// bound: each run of the built tool, its exit status and both outputs.

#include "config/vq_color.h"
#include "config/vq_tools.h"
#include "platform/core/plist.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using platform::Json;

namespace {

// Reads the whole file as raw bytes through its stream buffer, so captured output comes back
// exactly as the tool wrote it, line breaks included.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test's inputs, sealed outputs and captured streams live under env.home(), so a test reads
// only files it wrote itself.
class SealWarnings : public ::testing::Test {
protected:
    testsupport::TestEnv env;
    std::string dir() const { return env.home(); }

    // status is the tool's exit code, or -1 when the process did not exit normally.
    struct Run {
        int status = -1;
        std::string out;     // standard output
        std::string errors;  // standard error
    };
    // Runs the built vq-seal through the shell with args appended verbatim, so callers must quote
    // arguments themselves. Standard output and error go to run.out and run.err and are read back;
    // each run overwrites both, so a Run holds only its own output.
    Run run(const std::string& args) {
        const std::string out = dir() + "/run.out", errors = dir() + "/run.err";
        std::string command = std::string(VQ_TOOLS_DIR "/vq-seal ") + args + " >" + out + " 2>" + errors;
        // std::system returns a wait status, not an exit code; WIFEXITED and WEXITSTATUS unpack
        // it, and a run ended by a signal reports -1.
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(errors)};
    }
    // Seals `config` for `id`; the sealed file must hold it whatever the warnings.
    Run seal(const std::string& config, const std::string& id = "com.example.shop") {
        testsupport::writeTextFile(dir() + "/c.json", config);
        // The old sealed file is removed first, so the decryption check below reads only what this
        // run wrote.
        std::filesystem::remove(dir() + "/c.config");
        // The id is single-quoted so that ids with spaces, such as "com.example shop", reach the
        // tool as one argument.
        Run result = run("--id '" + id + "' " + dir() + "/c.json " + dir() + "/c.config");
        EXPECT_EQ(result.status, 0) << config << "\n" << result.errors;
        // Decrypting with the same id must give back the config text byte for byte, so warnings
        // never change what is sealed.
        EXPECT_EQ(VQTools::decryptDES(platform::readFileBytes(dir() + "/c.config").value_or(platform::Bytes{}), id),
                  config);
        return result;
    }
    // The warnings written, exactly these lines in this order.
    static std::string lines(const std::vector<std::string>& warnings) {
        std::string text;
        // Each warning is one line with the "vq-seal: warning: " prefix; an empty list gives "",
        // which matches a run that printed nothing on standard error.
        for (const auto& w : warnings) text += "vq-seal: warning: " + w + "\n";
        return text;
    }
};

// Shared message tails: each expected warning is the setting's path, its quoted value, then one of
// these.
const std::string kColour = ": the application reads a colour only as \"#\" and six hexadecimal digits (\"#RRGGBB\")";
const std::string kCompile = " does not compile as a regular expression: it matches nothing";
const std::string kPicture = " is no picture address the application loads (\"http://\", \"https://\" or \"file:\"): ";
const std::string kHome =
    " is neither an http(s) address nor \"local:\" and a file of the package: the application shows no home page "
    "(it hands a link of another kind to the system)";
const std::string kFlag =
    " is read as false: a flag is true or false (a text counts as true when it begins with \"y\", \"t\" or a digit 1 "
    "to 9)";

TEST_F(SealWarnings, NamesEachValueTheApplicationDoesNotUseAsWrittenAndStillSeals) {
    struct Case {
        const char* config;
        std::vector<std::string> warnings;
    };
    // Values read as written produce no line: "#1e6fd9", an empty "cft", an empty home page,
    // "isOk": "yes", "showTitle": "no" and "share": "0". An eight-digit colour keeps its last six
    // digits, so "#1E6FD9FF" shows as #6FD9FF. lines() demands this exact order.
    const Case cases[] = {
        // Colours: the forms the application reads otherwise than written.
        {R"({"isOk": true, "cbg": "#FFF", "cft": "green", "csb": 12})",
         {"cbg: \"#FFF\" shows as #000FFF" + kColour, "cft: \"green\" shows as #000000" + kColour,
          "csb: \"12\" shows as #000002" + kColour}},
        {R"({"isOk": true, "cbg": "#1e6fd9", "cft": "", "csb": "#1E6FD9FF"})",
         {"csb: \"#1E6FD9FF\" shows as #6FD9FF" + kColour}},
        // Patterns, compiled as the application compiles them.
        {R"({"isOk": true, "page": {"otp": "(", "btp": "^https?://a\\.b/", "stp": ""},
             "pages": [{"pattern": "[a-", "stp": "x("}], "igs": "*", "m40tb": "taobao\\.com"})",
         {"page.otp: \"(\"" + kCompile, "pages[0].pattern: \"[a-\"" + kCompile, "pages[0].stp: \"x(\"" + kCompile,
          "igs: \"*\"" + kCompile}},
        // Pictures: "local:" and relative paths load nothing.
        {R"({"isOk": true, "navLogo": "local:logo.png", "splash": {"img": "img/s.png", "img_ios47": "https://a/s.png"},
             "guide": {"imgs": ["https://a/1.png", "g2.png"]}, "m27i": "file:///pkg/f.png", "shareImg": "HTTPS://A/b.png",
             "page": {"left": {"icon": "local:x.png"}, "actions": [{"icon": "http://a/i.png"}]},
             "pages": [{"pattern": "a", "right": {"icon": "r.png"}, "actions": [{"title": "t"}, {"icon": "a.png"}]}]})",
         {"navLogo: \"local:logo.png\"" + kPicture + "the root page's bar shows neither a logo nor the title",
          "splash.img: \"img/s.png\"" + kPicture + "the splash shows the package's own picture instead",
          "guide.imgs[1]: \"g2.png\"" + kPicture + "that guide page stays empty",
          "page.left.icon: \"local:x.png\"" + kPicture + "the button shows no picture",
          "pages[0].right.icon: \"r.png\"" + kPicture + "the button shows no picture",
          "pages[0].actions[1].icon: \"a.png\"" + kPicture + "the entry shows no picture"}},
        // The home page.
        {R"({"isOk": true, "url": "www.example.com"})", {"url: \"www.example.com\"" + kHome}},
        {R"({"isOk": true, "url": "file:///srv/index.html"})", {"url: \"file:///srv/index.html\"" + kHome}},
        {R"({"isOk": true, "url": "local:www/index.html"})", {}},
        {R"({"isOk": true, "url": "HTTPS://shop.example/"})", {}},
        {R"({"isOk": true, "url": ""})", {}},
        // Values of a kind the setting takes otherwise.
        {R"({"isOk": "yes", "page": {"share": "maybe", "showTitle": "no"}, "pages": [{"share": "on"}]})",
         {"page.share: \"maybe\"" + kFlag, "pages[0].share: \"on\"" + kFlag}},
        {R"({"isOk": true, "title": true, "jss": ["https://a/x.js", false], "page": {"share": "0", "showTitle": 2}})",
         {"jss[1]: false is read as the text \"0\": the setting takes a text",
          "title: true is read as the text \"1\": the setting takes a text"}},
    };
    // SCOPED_TRACE tags every failure, including the ones raised inside seal(), with the config
    // being sealed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        EXPECT_EQ(seal(c.config).errors, lines(c.warnings));
    }
}

// Each bad id is checked twice, once given with --id and once read from an Info.plist through
// --info; both routes must print the same single warning and still exit 0. "com.example.shop_2"
// shows that "_" and a digit inside an element pass without a warning.
TEST_F(SealWarnings, ABundleIdentifierThatIsNoApplicationIdIsNamedFromEitherSource) {
    const std::string noAppId =
        " is not a valid application id (two or more elements separated by dots, of letters, digits, \"_\" and \"-\", "
        "none beginning with a digit): the window takes another id, and a launcher made from the template will not "
        "match it";
    const std::string config = R"({"isOk": true})";
    for (const char* id : {"shop", "com.1shop", "com.example shop"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(seal(config, id).errors, lines({std::string("CFBundleIdentifier: \"") + id + "\"" + noAppId}));
        // ASSERT stops the test if the plist cannot be written, since the --info run would then
        // test nothing.
        ASSERT_TRUE(platform::writePlistFile(dir() + "/Info.plist", Json{{"CFBundleIdentifier", id}},
                                             platform::PlistFormat::Xml));
        Run info = run("--info " + dir() + "/Info.plist " + dir() + "/c.json " + dir() + "/i.config");
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.errors, lines({std::string("CFBundleIdentifier: \"") + id + "\"" + noAppId}));
    }
    EXPECT_EQ(seal(config, "com.example.shop_2").errors, "");
}

TEST_F(SealWarnings, ATextThatIsNotJsonIsNamedWithItsLineAndColumn) {
    struct Case {
        const char* text;
        const char* place;
    };
    const Case cases[] = {
        {"{\n  \"isOk\": tru\n}", "line 2, column 14: "},
        {"{\"isOk\": true,\n\n   \"title\": \"x\",\n}", "line 4, column 1: "},
        {"", "line 1, column 1: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::writeTextFile(dir() + "/bad.json", c.text);
        Run result = run("--id com.x " + dir() + "/bad.json " + dir() + "/bad.config");
        EXPECT_EQ(result.status, 1);
        const std::string start = "vq-seal: " + dir() + "/bad.json is not valid JSON: " + c.place;
        // rfind(start, 0) == 0 is a prefix test; the next check makes the only newline the last
        // character, so the message is exactly one line.
        EXPECT_EQ(result.errors.rfind(start, 0), 0u) << result.errors;
        EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
        EXPECT_FALSE(std::filesystem::exists(dir() + "/bad.config"));
    }
}

// Asking for help is a success: usage goes to standard output with exit 0. An unknown flag gets
// usage on standard error with status 2, which differs from the 1 used for bad input.
TEST_F(SealWarnings, HelpGoesToStandardOutputAndSucceeds) {
    for (const char* flag : {"--help", "-h"}) {
        Run help = run(flag);
        EXPECT_EQ(help.status, 0) << flag;
        EXPECT_EQ(help.out.rfind("usage: vq-seal --info INFO_PLIST CONFIG_JSON OUTPUT\n", 0), 0u) << help.out;
        EXPECT_EQ(help.errors, "");
    }
    // A wrong command line still gets the usage as an error.
    Run wrong = run("--bogus");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.errors.rfind("usage: vq-seal", 0), 0u);
}

TEST_F(SealWarnings, AConfigurationTheApplicationWouldNotReadForItsSizeIsNotSealed) {
    // The application reads a corvo.config of at most 8 MiB; sealing adds
    // up to 8 bytes of padding.
    const std::size_t limit = 8u << 20;
    for (std::size_t size : {limit - 8, limit, limit + 1}) {
        SCOPED_TRACE(size);
        std::string text = R"({"isOk": true, "msg": ")";
        // The filler is sized so that prefix, 'x' run and the closing "\"}" come to exactly size
        // bytes, which the ASSERT confirms before any run.
        text += std::string(size - text.size() - 2, 'x') + "\"}";
        ASSERT_EQ(text.size(), size);
        testsupport::writeTextFile(dir() + "/big.json", text);
        std::filesystem::remove(dir() + "/big.config");
        Run result = run("--id com.x " + dir() + "/big.json " + dir() + "/big.config");
        // A sealed file must itself stay within the limit; a refused one names the 8 MiB bound and
        // leaves no output behind.
        if (size < limit) {
            EXPECT_EQ(result.status, 0) << result.errors;
            EXPECT_LE(std::filesystem::file_size(dir() + "/big.config"), limit);
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.errors.find("8 MiB"), std::string::npos) << result.errors;
            EXPECT_FALSE(std::filesystem::exists(dir() + "/big.config"));
        }
    }
}

// VQColor::read always yields a colour and says whether the text was in the "#RRGGBB" form. For
// example, "1E6FD9" without the hash reads as 0x0E6FD9, "#1E6FD9 " with a trailing space keeps
// 0x1E6FD9 but is not as written, and "" and "#" read as 0.
TEST(ConfigColour, OnlyAHashAndSixDigitsReadAsWritten) {
    struct Case {
        const char* text;
        std::uint32_t rgb;
        bool asWritten;
    };
    const Case cases[] = {
        {"#1E6FD9", 0x1E6FD9, true},
        {"#ffffff", 0xFFFFFF, true},
        {"#FFF", 0x000FFF, false},
        {"green", 0x000000, false},
        {"12", 0x000002, false},
        {"1E6FD9", 0x0E6FD9, false},
        {"# 1E6FD9", 0x1E6FD9, false},
        {"#0x1E6FD9", 0x1E6FD9, false},
        {"#1E6FD9FF", 0x6FD9FF, false},
        {"#1E6FD9 ", 0x1E6FD9, false},
        {"", 0, false},
        {"#", 0, false},
    };
    for (const auto& c : cases) {
        auto reading = VQColor::read(c.text);
        EXPECT_EQ(reading.rgb, c.rgb) << c.text;
        EXPECT_EQ(reading.asWritten, c.asWritten) << c.text;
    }
}

}  // namespace
