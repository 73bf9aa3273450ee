// Website data in the running vqapp: what a page keeps (cookies, local
// storage) stays on disk from one start to the next, and belongs to its
// application alone: another package on the same desktop, in the same home,
// neither sees nor sends it.

#include "config/vq_tools.h"
#include "support/app_pages.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::AppRun;
using testsupport::AppTest;
using testsupport::eventually;
using testsupport::Json;
using testsupport::Reply;
using testsupport::Request;

// Reports what the page finds, then keeps a cookie and a stored value named
// after its query ("?A" keeps "A").
const char* kKeepingPage =
    "<script>"
    "vqReport('seen', {cookie: document.cookie, stored: localStorage.getItem('who')});"
    "var who = location.search.slice(1);"
    "document.cookie = 'who=' + who + '; max-age=86400';"
    "localStorage.setItem('who', who);"
    "vqReport('kept', who);"
    "</script>";

class AppWebsiteData : public AppTest {
protected:
    // The gateway (there is one at the build's address, this run's) answers
    // each package with its own configuration.
    void serveEach(const std::map<std::string, Json>& byBundle) {
        app->gatewayDown();
        std::map<std::string, std::string> sealed;
        for (const auto& [bundle, configuration] : byBundle) {
            auto bytes = VQTools::encryptDES(configuration.dump(), bundle);
            ASSERT_TRUE(bytes);
            sealed[bundle].assign(bytes->begin(), bytes->end());
        }
        app->gateway().route("POST", app->gatewayPath("gate/ios/"), [sealed](const Request& r) {
            auto found = sealed.find(r.queryItems()["__k"]);
            if (found == sealed.end()) return Reply::text("not a package of this test", 404);
            return Reply::bytes(found->second, "application/octet-stream");
        });
    }
    // Starts `run`, waits until its page has kept its data, and closes the
    // window as a person does.
    void runOnce(AppRun& run, std::size_t keptBefore) {
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitForWindow());
        ASSERT_TRUE(eventually([&] { return app->pageReports("kept").size() > keptBefore; }, 40))
            << "the page kept its data";
        ASSERT_TRUE(run.closeWindow()) << "closing the window ends the application";
    }
    Json seen(std::size_t index) {
        auto all = app->pageReports("seen");
        return index < all.size() ? all[index] : Json();
    }
    // The Cookie header of the page server's requests for the home page, in order.
    std::vector<std::string> homeCookies() {
        std::vector<std::string> cookies;
        for (const auto& r : app->pages().requestsFor("/home.html")) cookies.push_back(r.header("Cookie"));
        return cookies;
    }
};

TEST_F(AppWebsiteData, CookiesAndStorageSurviveClosingTheWindowAndStartingAgain) {
    app->page("/home.html", kKeepingPage);
    app->serveConfiguration(app->configuration("/home.html?B"));
    ASSERT_NO_FATAL_FAILURE(runOnce(*app, 0));
    EXPECT_EQ(seen(0), (Json{{"cookie", ""}, {"stored", nullptr}})) << "a fresh home holds nothing";

    ASSERT_TRUE(app->start());
    ASSERT_TRUE(eventually([&] { return app->pageReports("seen").size() >= 2; }, 40)) << "the page loaded again";
    EXPECT_EQ(seen(1), (Json{{"cookie", "who=B"}, {"stored", "B"}})) << "the page finds what it kept";
    EXPECT_EQ(homeCookies(), (std::vector<std::string>{"", "who=B"})) << "the server gets the cookie back";
}

TEST_F(AppWebsiteData, AnotherPackageInTheSameHomeSeesNothingOfIt) {
    // Both packages show the very same site (this run's page server).
    app->page("/home.html", kKeepingPage);
    AppRun other;
    serveEach({{app->bundleId(), app->configuration("/home.html?A")},
               {other.bundleId(), app->configuration("/home.html?B")}});
    ASSERT_NO_FATAL_FAILURE(runOnce(*app, 0));

    // Package B starts in a home that holds everything package A left.
    for (const char* folder : {"data", "cache", "config"}) {
        std::error_code ec;
        fs::copy(app->home() + "/" + folder, other.home() + "/" + folder, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << folder << ": " << ec.message();
    }
    ASSERT_NO_FATAL_FAILURE(runOnce(other, 1));
    EXPECT_EQ(seen(1), (Json{{"cookie", ""}, {"stored", nullptr}})) << "package B reads nothing of package A's";
    EXPECT_EQ(homeCookies(), (std::vector<std::string>{"", ""})) << "nor sends A's cookie";

    // Package A still has its own.
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(eventually([&] { return app->pageReports("seen").size() >= 3; }, 40));
    EXPECT_EQ(seen(2), (Json{{"cookie", "who=A"}, {"stored", "A"}}));
    EXPECT_EQ(homeCookies(), (std::vector<std::string>{"", "", "who=A"}));
}

TEST_F(AppWebsiteData, ClearCacheLeavesCookiesAndStorageAndPagesStillLoad) {
    Json configuration = app->configuration("/home.html?C");
    configuration["b"] = 1ull << 8;  // the script bridge
    // The home page keeps its data, clears the caches, then opens another page.
    app->page("/home.html", std::string(kKeepingPage) +
                                testsupport::bridgeCallsPage(Json::array(
                                    {testsupport::bridgeCall("clearCache", Json::object(), "cleared"),
                                     testsupport::bridgeCall("open", {{"url", app->url("/home.html?D")}}, "opened")})));
    app->serveConfiguration(configuration);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageReport("cleared"));
    ASSERT_TRUE(eventually([&] { return app->pageReports("seen").size() >= 2; }, 40)) << "the next page loaded";
    EXPECT_EQ(seen(1), (Json{{"cookie", "who=C"}, {"stored", "C"}})) << "only the caches went";
}

// ---- private to the user ----

struct Entry {
    unsigned mode;
    ino_t inode;
};

// Every folder and file below `root`, by path (links are not followed, and
// not listed).
std::map<std::string, Entry> entriesBelow(const std::string& root) {
    std::map<std::string, Entry> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st;
        if (::lstat(it->path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
            entries[it->path().string()] = {static_cast<unsigned>(st.st_mode & 07777), st.st_ino};
    }
    return entries;
}

unsigned modeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

// Starts programs with the umask most desktops give, and restores the test's own.
struct WideUmask {
    WideUmask() : old(::umask(022)) {}
    ~WideUmask() { ::umask(old); }
    mode_t old;
};

TEST_F(AppWebsiteData, WhatItKeepsIsTheUsersAloneWhateverTheUmask) {
    app->page("/home.html", kKeepingPage);
    app->serveConfiguration(app->configuration("/home.html?P"));
    WideUmask umask;
    ASSERT_NO_FATAL_FAILURE(runOnce(*app, 0));

    const std::string id = app->bundleId();
    const std::vector<std::string> roots = {app->home() + "/data/" + id, app->home() + "/cache/" + id,
                                            app->home() + "/config/" + id};
    // No other user may enter the three folders, so nothing inside is theirs to read.
    for (const auto& root : roots) EXPECT_EQ(modeOf(root), 0700u) << root;
    for (const auto& file : {roots[2] + "/preferences.plist", roots[2] + "/push-token", roots[1] + "/vq.cache"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(modeOf(file), 0600u) << "the application's own files";
    }
    const std::string cookies = roots[0] + "/webkit/cookies.sqlite";
    std::map<std::string, Entry> before;
    for (const auto& root : roots) before.merge(entriesBelow(root));
    ASSERT_TRUE(before.count(cookies)) << "the cookie was kept on disk";
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& e) {
        return e.first.find("/LocalStorage") != std::string::npos;
    })) << "the page's local storage is on disk";

    // The web engine's files follow the umask; the next start narrows them.
    // (Files the engine makes anew after that start are not these.)
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(eventually([&] { return app->pageReports("kept").size() >= 2; }, 40));
    std::size_t checked = 0;
    bool cookiesChecked = false;
    for (const auto& [path, old] : before) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || st.st_ino != old.inode) continue;
        ++checked;
        cookiesChecked = cookiesChecked || path == cookies;
        EXPECT_EQ(st.st_mode & 077, 0u) << path << " was " << std::oct << old.mode << ", is " << (st.st_mode & 07777);
    }
    EXPECT_TRUE(cookiesChecked);
    EXPECT_GT(checked, 10u);
}

}  // namespace
