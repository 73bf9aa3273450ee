// What the application keeps under the user's folders is the user's alone,
// whatever the umask: its folders 0700, its files 0600, and folders and
// files left wider by earlier runs narrowed at start.

#include "config/net.h"
#include "platform/core/paths.h"
#include "platform/core/plist.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/user_notifications.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The mode bits of an entry, not following a link.
unsigned modeOf(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return 01000000;
    return st.st_mode & 07777;
}

class PrivateFiles : public ::testing::Test {
protected:
    // The umask most desktops start programs with.
    PrivateFiles() : env(VQ_DEMO_BUNDLE), oldMask(::umask(022)) {}
    ~PrivateFiles() override { ::umask(oldMask); }

    // An entry as an earlier run or another program left it: wide open.
    void wideFile(const std::string& path) {
        testsupport::writeTextFile(path, "x");
        fs::permissions(path, fs::perms(0644));
    }
    void wideFolder(const std::string& path) {
        fs::create_directories(path);
        fs::permissions(path, fs::perms(0755));
    }

    testsupport::TestEnv env;
    mode_t oldMask;
};

}  // namespace

TEST_F(PrivateFiles, APrivateFolderIsMadeWithItsMissingParentsForTheUserAlone) {
    const std::string folder = env.home() + "/fresh/xdg/com.example.app";
    ASSERT_TRUE(platform::Paths::makePrivateFolder(folder));
    for (const auto& path : {folder, env.home() + "/fresh/xdg", env.home() + "/fresh"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(modeOf(path), 0700u);
    }
    // A folder of the user's own left wide is narrowed; a link is not followed.
    const std::string old = env.home() + "/old";
    wideFolder(old);
    ASSERT_TRUE(platform::Paths::makePrivateFolder(old));
    EXPECT_EQ(modeOf(old), 0700u);
    const std::string elsewhere = env.home() + "/elsewhere";
    wideFolder(elsewhere);
    fs::create_directory_symlink(elsewhere, env.home() + "/link");
    platform::Paths::makePrivateFolder(env.home() + "/link");
    EXPECT_EQ(modeOf(elsewhere), 0755u) << "what a link points to is not the application's";
    // A file where the folder should be: no folder, and the file stays.
    wideFile(env.home() + "/file");
    EXPECT_FALSE(platform::Paths::makePrivateFolder(env.home() + "/file"));
    EXPECT_EQ(modeOf(env.home() + "/file"), 0644u);
}

TEST_F(PrivateFiles, FilesWrittenForTheUserAloneAre0600EvenOverAWideOne) {
    const std::string path = platform::Paths::cachesDirectory() + "/deep/vq.bin";
    wideFile(path);
    wideFile(path + ".tmp");  // a write that was cut short
    ASSERT_TRUE(platform::writeFileBytesAtomically(path, {1, 2, 3}, platform::FileAccess::UserOnly));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(platform::readFileBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // A file made for others to read (the sealed package file) keeps the umask's mode.
    const std::string shared = env.home() + "/package/corvo.config";
    ASSERT_TRUE(platform::writeFileBytesAtomically(shared, {1}));
    EXPECT_EQ(modeOf(shared), 0644u);
}

TEST_F(PrivateFiles, SettingsTheConfigurationCacheAndThePushTokenAreTheUsersAlone) {
    platform::UserDefaults::standard().set("k_xapp", "install-1");
    Net::writeCache(platform::Json{{"url", "http://home.test/"}});
    ASSERT_EQ(platform::ui::RemoteNotifications::deviceToken().size(), 32u);
    struct Case {
        std::string path;
        unsigned mode;
    } cases[] = {
        {platform::Paths::configDirectory(), 0700},
        {platform::Paths::configDirectory() + "/preferences.plist", 0600},
        {platform::Paths::configDirectory() + "/push-token", 0600},
        {platform::Paths::cachesDirectory(), 0700},
        {platform::Paths::cachesDirectory() + "/vq.cache", 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(modeOf(c.path), c.mode);
    }
}

TEST_F(PrivateFiles, AtStartTheThreeFoldersAndWhatEarlierRunsLeftAreNarrowed) {
    using platform::Paths;
    const std::string data = Paths::dataDirectory(), caches = Paths::cachesDirectory(),
                      config = Paths::configDirectory();
    wideFolder(data + "/webkit/localstorage");
    wideFile(data + "/webkit/cookies.sqlite");
    wideFile(data + "/webkit/localstorage/page.localstorage");
    wideFile(caches + "/webkit/WebKitCache/Version 17/Blobs/a");
    wideFile(config + "/preferences.plist");
    fs::permissions(config, fs::perms(0755));
    // Outside the application's folders, reached only through a link.
    const std::string outside = env.home() + "/pictures/photo.jpg";
    wideFile(outside);
    fs::create_symlink(outside, data + "/photo-link");

    Paths::securePrivateFolders();

    for (const auto& root : {data, caches, config}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(modeOf(root), 0700u);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_symlink()) continue;
            SCOPED_TRACE(entry.path().string());
            EXPECT_EQ(modeOf(entry.path().string()), entry.is_directory() ? 0700u : 0600u);
        }
    }
    EXPECT_EQ(modeOf(outside), 0644u) << "a link is not followed";
    EXPECT_EQ(modeOf(env.home() + "/pictures"), 0755u) << "the pictures folder is the user's to share";
}
