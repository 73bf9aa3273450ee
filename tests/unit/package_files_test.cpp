// Files the application reads whole from its package and its cache: only
// regular files, each within the size of its kind. A file that is refused,
// or cannot be used, is named with its cause on the error output; the start
// goes on to the next source of the configuration, or to the no-network
// alert, and a package whose Info.plist cannot be read cannot start at all.

#include "config/net.h"
#include "config/vq_config.h"
#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/core/keyed_archive.h"
#include "platform/core/paths.h"
#include "platform/core/plist.h"
#include "platform/core/regular_file.h"
#include "platform/media/image.h"
#include "support/gateway_mask.h"
#include "support/http_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

using platform::Json;
namespace fs = std::filesystem;

namespace {

// Checks the reader that takes whole files only when they are regular and within a size limit,
// then each place that uses it: the package's Info.plist and string table, package pictures, and
// the configuration read from the package and from the cache. Each fixture works on its own copy
// of the demo package from TestEnv, spoils one file, and checks the result together with the exact
// cause text. BrokenConfigurationFiles points the gateway at a local server that always answers
// 500, so every load falls back to files. Error output is captured around each call and filtered
// with linesNaming.
const char* const kBundleId = "com.velomira.demo";
// 2 << 30 is 2147483648 bytes, one past the largest 32-bit signed value. It is far over every
// limit checked here (16 bytes, then 1, 4, 8, 32 and 64 MiB), and made with makeSparse it costs no
// disk space.
constexpr std::uintmax_t kTwoGiB = std::uintmax_t{2} << 30;

void writeBytes(const std::string& path, const std::string& bytes) {
    // Removing first replaces whatever is at the path, such as a FIFO or symlink from an earlier
    // case, instead of opening it; opening a FIFO for writing would block.
    fs::remove(path);
    // The temporary stream is flushed and closed at the end of the statement; empty bytes leave an
    // empty file.
    std::ofstream(path, std::ios::binary) << bytes;
}
void makeFifo(const std::string& path) {
    fs::remove(path);
    // Mode 0600. A failed assertion here returns only from this helper and marks the test failed.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}
// A file of that size with nothing written: it takes no room on disk.
void makeSparse(const std::string& path, std::uintmax_t size) {
    writeBytes(path, "");
    // Extending the empty file leaves a hole, so the reported size can be 2 GiB with no data
    // written.
    fs::resize_file(path, size);
}
std::string sealed(const std::string& text, const std::string& key = kBundleId) {
    auto bytes = VQTools::encryptDES(text, key);
    // Gives an empty string when encryption fails, so that case writes an empty file.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}
// The lines of the error output that mention `what`.
std::vector<std::string> linesNaming(const std::string& output, const std::string& what) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // The last line counts even without a trailing newline; a final newline adds no empty
        // line. "a\nb" gives "a" and "b".
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        if (line.find(what) != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// ---- the reader ----

TEST(RegularFile, ReadsRegularFilesWithinTheirSizeAndRefusesTheRestSayingWhy) {
    testsupport::TestEnv env;
    const std::string dir = env.home() + "/files";
    fs::create_directories(dir + "/folder");
    writeBytes(dir + "/small", "abc");
    writeBytes(dir + "/full", std::string(16, 'x'));
    makeSparse(dir + "/sparse", 17);
    makeSparse(dir + "/huge", kTwoGiB);
    makeFifo(dir + "/fifo");
    // The links check that symlinks are followed and judged by their target: "link" reads as
    // "small", "fifo-link" is refused like "fifo".
    fs::create_symlink(dir + "/small", dir + "/link");
    fs::create_symlink(dir + "/fifo", dir + "/fifo-link");
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        const char* why;
        bool missing;
    } cases[] = {
        {"small", "abc", "", false},
        {"full", std::string(16, 'x'), "", false},
        {"link", "abc", "", false},
        {"sparse", std::nullopt, "is larger than 16 bytes", false},
        {"huge", std::nullopt, "is larger than 16 bytes", false},
        {"fifo", std::nullopt, "is not a regular file", false},
        {"fifo-link", std::nullopt, "is not a regular file", false},
        {"folder", std::nullopt, "is not a regular file", false},
        {"missing", std::nullopt, "cannot be read (No such file or directory)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is inclusive: "full", at exactly 16 bytes, is read, while "sparse", at 17, is
        // refused. Only the nonexistent file sets missing.
        auto read = platform::readRegularFile(dir + "/" + c.name, 16);
        ASSERT_EQ(read.bytes.has_value(), c.bytes.has_value());
        if (c.bytes) {
            EXPECT_EQ(std::string(read.bytes->begin(), read.bytes->end()), *c.bytes);
        }
        EXPECT_EQ(read.why, c.why);
        EXPECT_EQ(read.missing, c.missing);
    }
    // 8 << 20 is 8388608 and shows as whole MiB; 1536, which is 1.5 KiB, stays in bytes.
    EXPECT_EQ(platform::byteSizeText(8u << 20), "8 MiB");
    EXPECT_EQ(platform::byteSizeText(1536), "1536 bytes");
}

// ---- the package's own files ----

class PackageFiles : public ::testing::Test {
public:
    // Each test gets a fresh copy, so what one test spoils never reaches another.
    PackageFiles() { bundle = env.copyBundle(VQ_DEMO_BUNDLE); }
    std::string file(const std::string& name) const { return bundle + "/" + name; }
    void editInfo(const std::function<void(Json&)>& edit) {
        auto info = platform::readPlistFile(file("Info.plist"));
        ASSERT_TRUE(info);
        edit(*info);
        // The edited dictionary is written back as an XML property list; a failed read or write
        // stops only this helper.
        ASSERT_TRUE(platform::writePlistFile(file("Info.plist"), *info, platform::PlistFormat::Xml));
    }

    testsupport::TestEnv env;
    std::string bundle;
};

TEST_F(PackageFiles, AnInfoPlistThatCannotBeReadNamesItsCauseAndLeavesNoPackage) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> spoil;
        const char* cause;
    } cases[] = {
        {"garbage", [](const std::string& p) { writeBytes(p, "\x01\x02 not a property list"); },
         "cannot be read as a property list: it is not a property list"},
        {"empty", [](const std::string& p) { writeBytes(p, ""); }, "cannot be read as a property list: it is empty"},
        {"a list, not a dictionary",
         [](const std::string& p) {
             platform::writePlistFile(p, Json::array({1, 2}), platform::PlistFormat::Xml);
         },
         "does not hold a dictionary"},
        {"FIFO", [](const std::string& p) { makeFifo(p); }, "is not a regular file"},
        {"2 GiB sparse", [](const std::string& p) { makeSparse(p, kTwoGiB); }, "is larger than 1 MiB"},
        {"missing", [](const std::string& p) { fs::remove(p); }, "cannot be read (No such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A distinct copy per case, so each spoil starts from an intact package.
        bundle = env.copyBundle(VQ_DEMO_BUNDLE, std::string("broken-") + c.name);
        c.spoil(file("Info.plist"));
        platform::Bundle package(bundle);
        EXPECT_FALSE(package.infoRead());
        // Exactly one problem, formatted as the path, a space, then the cause; the Info.plist
        // limit is 1 MiB.
        EXPECT_EQ(package.problems(), std::vector<std::string>{file("Info.plist") + " " + c.cause});
        // With no readable Info.plist, the identifier is empty.
        EXPECT_EQ(package.bundleIdentifier(), "");
    }
}

TEST_F(PackageFiles, AStringTableThatIsRefusedIsNamedAndItsTextsShowAsKeys) {
    platform::Bundle healthy(bundle);
    // The message after << is built only on failure, so front() is reached only when the list is
    // not empty.
    EXPECT_TRUE(healthy.problems().empty()) << healthy.problems().front();
    const std::string key = "back";
    ASSERT_NE(healthy.localizedString(key), key) << "the demo package translates it";

    struct Case {
        const char* name;
        std::function<void(const std::string& path)> spoil;
        const char* cause;
    } cases[] = {
        {"FIFO", [](const std::string& p) { makeFifo(p); }, "is not a regular file"},
        {"2 GiB sparse", [](const std::string& p) { makeSparse(p, kTwoGiB); }, "is larger than 4 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one copy; each spoiler removes the previous case's file first.
        c.spoil(file("Localizable.strings"));
        platform::Bundle package(bundle);
        EXPECT_TRUE(package.infoRead()) << "the start goes on";
        EXPECT_EQ(package.bundleIdentifier(), kBundleId);
        // The string table's limit is 4 MiB, and its message says how the failure shows to the
        // user.
        EXPECT_EQ(package.problems(), std::vector<std::string>{file("Localizable.strings") + " " + c.cause +
                                                               "; its texts show as their keys"});
        EXPECT_EQ(package.localizedString(key), key);
    }
    fs::remove(file("Localizable.strings"));
    // A missing string table, unlike an unreadable one, adds no problem.
    EXPECT_TRUE(platform::Bundle(bundle).problems().empty()) << "a package needs no string table";
}

TEST_F(PackageFiles, PackagePicturesThatAreNotRegularOrTooLargeAreRefusedByName) {
    // Asking for "huge" reaches the @2x file, so the refusal is reported under that file's path.
    makeSparse(file("huge@2x.png"), kTwoGiB);
    makeFifo(file("pipe.png"));
    // Image::named resolves against the copied package from here on.
    env.useBundle(bundle);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::Image::named("huge"), nullptr);
    std::string output = testing::internal::GetCapturedStderr();
    // Exactly one line names the file, so the refusal is reported once per lookup.
    EXPECT_EQ(linesNaming(output, file("huge@2x.png")).size(), 1u) << output;
    EXPECT_NE(output.find("is larger than 32 MiB"), std::string::npos) << output;
    EXPECT_TRUE(platform::Image::named("start")) << "the others still load";

    std::string why;
    // Scale 1; the cause is returned through why with the prefix "the file".
    EXPECT_EQ(platform::Image::fromFile(file("pipe.png"), 1, &why), nullptr);
    EXPECT_EQ(why, "the file is not a regular file");
    EXPECT_NE(platform::Image::whyUnreadable(file("huge@2x.png")).find("is larger than 32 MiB"), std::string::npos);
}

// ---- the configuration's files, without a gateway ----

class BrokenConfigurationFiles : public PackageFiles {
protected:
    BrokenConfigurationFiles() {
        env.useBundle(bundle);  // the caches folder is the bundle identifier's
        server.start();
        // Every request fails with 500, so each load must rely on the cache or the package file.
        server.setDefault([](const testsupport::Request&) { return testsupport::Reply::text("down", 500); });
        Net::setGatewayBaseMaskedForTesting(testsupport::maskGatewayBase(server.url("/")));
    }
    ~BrokenConfigurationFiles() override {
        // Global state is undone so later tests see neither the masked gateway, a held model, nor
        // this configuration.
        Net::setGatewayBaseMaskedForTesting(std::nullopt);
        Net::setVQ(nullptr);
        VQConfig::resetForTesting();
        server.stop();
    }
    // One configuration load with the gateway down; what it printed.
    std::shared_ptr<VQModel> load(std::string& output) {
        env.useBundle(bundle);
        // Dropping the held model makes Net::vq load again instead of answering with an earlier
        // result.
        Net::setVQ(nullptr);
        // The outer optional tells "not called yet" from "called with no model"; shared ownership
        // keeps it valid inside the callback.
        auto result = std::make_shared<std::optional<std::shared_ptr<VQModel>>>();
        testing::internal::CaptureStderr();
        Net::vq([result](std::shared_ptr<VQModel> m) { *result = std::move(m); });
        bool done = env.loop().runUntil([&] { return result->has_value(); }, 3600, 20);
        output = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(done);
        // A callback that never ran gives no model, like a failed load.
        return result->value_or(nullptr);
    }
    std::string cachePath() const { return platform::Paths::cachesDirectory() + "/vq.cache"; }

    testsupport::HttpServer server;
};

TEST_F(BrokenConfigurationFiles, APackageFileThatCannotBeUsedIsNamedWithItsCauseAndNoConfigurationLoads) {
    const std::string config = R"({"isOk": true, "title": "Sealed"})";
    struct Case {
        const char* name;
        std::function<void(PackageFiles&)> spoil;
        std::string cause;
    } cases[] = {
        {"missing", [](PackageFiles& t) { fs::remove(t.file("corvo.config")); },
         "corvo.config cannot be read (No such file or directory)"},
        {"random bytes",
         [](PackageFiles& t) {
             // 64 bytes in all, 8 varied then 56 repeated, that were never sealed.
             writeBytes(t.file("corvo.config"),
                        std::string("\x9c\x11\xfe\x42\x07\x88\x31\x5a", 8) + std::string(56, '\xa7'));
         },
         "corvo.config cannot be deciphered with the bundle identifier \"com.velomira.demo\""},
        {"plain text", [config](PackageFiles& t) { writeBytes(t.file("corvo.config"), config); },
         "corvo.config cannot be deciphered with the bundle identifier \"com.velomira.demo\""},
        {"sealed for another identifier",
         [config](PackageFiles& t) { writeBytes(t.file("corvo.config"), sealed(config, "com.other.app")); },
         "corvo.config cannot be deciphered with the bundle identifier \"com.velomira.demo\""},
        {"no CFBundleIdentifier",
         [](PackageFiles& t) { t.editInfo([](Json& info) { info.erase("CFBundleIdentifier"); }); },
         "corvo.config cannot be deciphered with the bundle identifier \"\""},
        {"not JSON", [](PackageFiles& t) { writeBytes(t.file("corvo.config"), sealed("title = Sealed")); },
         "corvo.config once deciphered is not JSON"},
        {"not an object", [](PackageFiles& t) { writeBytes(t.file("corvo.config"), sealed("[1, 2]")); },
         "corvo.config does not hold a JSON object"},
        {"does not map",
         [](PackageFiles& t) { writeBytes(t.file("corvo.config"), sealed(R"({"isOk": true, "b": "many"})")); },
         "corvo.config does not map: value of \"b\" (\"many\") cannot be converted to"},
        {"FIFO", [](PackageFiles& t) { makeFifo(t.file("corvo.config")); }, "corvo.config is not a regular file"},
        {"2 GiB sparse", [](PackageFiles& t) { makeSparse(t.file("corvo.config"), kTwoGiB); },
         "corvo.config is larger than 8 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copy per case, so the spoil is the only damage.
        bundle = env.copyBundle(VQ_DEMO_BUNDLE, std::string("config-") + c.name);
        c.spoil(*this);
        std::string output;
        EXPECT_FALSE(load(output)) << "the no-network alert follows";
        auto lines = linesNaming(output, "corvo.config");
        ASSERT_EQ(lines.size(), 1u) << output;
        // The cause must appear after the full path of the copy.
        EXPECT_NE(lines[0].find(bundle + "/" + c.cause), std::string::npos) << lines[0];
    }
}

TEST_F(BrokenConfigurationFiles, ABrokenCacheIsNamedOnceAndThePackageFileIsUsed) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> spoil;
        const char* cause;  // empty: nothing to say
    } cases[] = {
        {"missing", [](const std::string& p) { fs::remove(p); }, ""},
        {"garbage", [](const std::string& p) { writeBytes(p, "bplist00 but not really"); },
         "is not an archive of a configuration"},
        {"an archived list",
         [](const std::string& p) {
             writeBytes(p, [] {
                 auto a = platform::archiveKeyed(Json::array({1}));
                 return std::string(a->begin(), a->end());
             }());
         },
         "is not an archive of a configuration"},
        {"FIFO", [](const std::string& p) { makeFifo(p); }, "is not a regular file"},
        {"2 GiB sparse", [](const std::string& p) { makeSparse(p, kTwoGiB); }, "is larger than 64 MiB"},
    };
    // The caches folder is created up front so the spoilers can write in it; every case reuses the
    // same cache path.
    fs::create_directories(platform::Paths::cachesDirectory());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil(cachePath());
        std::string output;
        auto model = load(output);
        ASSERT_TRUE(model) << output;
        // The title comes from the package file, showing the fallback was used.
        EXPECT_EQ(model->title, "Velomira") << "the package's configuration";
        auto lines = linesNaming(output, cachePath());
        // A missing cache is not reported at all.
        if (std::string(c.cause).empty()) {
            EXPECT_TRUE(lines.empty()) << output;
        } else {
            ASSERT_EQ(lines.size(), 1u) << output;
            EXPECT_NE(lines[0].find(cachePath() + " " + c.cause), std::string::npos) << lines[0];
        }
    }
}

TEST_F(BrokenConfigurationFiles, ACachedConfigurationThatDoesNotMapIsNamedWithTheKeyAndValue) {
    // The cache holds an array under "tabh", so mapping fails after the archive itself reads.
    Net::writeCache(Json{{"isOk", true}, {"tabh", Json::array({1})}, {"__t", 5}});
    std::string output;
    // Here the load gives no model, unlike the broken archives above.
    EXPECT_FALSE(load(output));
    auto lines = linesNaming(output, cachePath());
    ASSERT_EQ(lines.size(), 1u) << output;
    EXPECT_NE(lines[0].find(cachePath() + " does not map: value of \"tabh\" ([1])"), std::string::npos) << lines[0];
}

}  // namespace
