// Native services in the running vqapp, driven from its pages: the scheme
// URLs of one command line, location once and watching, and the push
// plugins g, j and n. Each page shows what it got (for the screenshot) and
// reports it to the test.

#include "platform/core/json.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::AppTest;
using testsupport::Json;
using testsupport::Screenshot;

// Starts the page's bridge; `calls` is the body of an async function of
// `bridge`, with call(name, data) answering the parsed result object
// ({success, text}) and show(line) writing a line on the page.
std::string bridgePage(const std::string& calls) {
    // The callback is put into VMRACallbacks before the hidden iframe at the bridge-loaded URL is
    // added, so it is already registered when the page asks for the bridge. The stage reports
    // "script" and "bridge" tell a failing test whether the script ran and whether the callback
    // was reached; the push test prints them on failure. call() accepts an answer that is either a
    // JSON string or an object. An exception thrown from `calls` is reported under "error" and
    // shown, so the test sees the cause and not only a missing report.
    return "<style>html,body{margin:0;background:#fff;font:16px sans-serif}p{margin:4px 8px}</style>"
           "<div id='out'></div><script>"
           "function show(t){var p=document.createElement('p');p.textContent=t;"
           "  document.getElementById('out').appendChild(p);}"
           "vqReport('stage', 'script');"
           "window.VMRACallbacks=[async function(bridge){"
           "  vqReport('stage', 'bridge');"
           "  function call(name,data){return new Promise(function(done){"
           "    bridge.callHandler(name,data||{},function(a){done(typeof a==='string'?JSON.parse(a):a);});});}"
           "  try {" +
           calls +
           "  } catch (e) { vqReport('error', String(e)); show('error ' + e); }"
           "}];"
           "var f=document.createElement('iframe');f.style.display='none';f.src='https://__bridge_loaded__';"
           "document.documentElement.appendChild(f);"
           "</script>";
}

// The configuration of a page that uses the bridge (switch 8 turns it on).
Json withBridge(Json configuration) {
    // Assigns rather than ORs, so any other switches already in "b" are replaced; 1 << 8 sets the
    // single value 256.
    configuration["b"] = 1 << 8;
    return configuration;
}

// A screenshot with dark text on the white page: the page showed its lines.
bool textShown(const Screenshot& shot) {
    // The rectangle is x, y, width, height, as in the 295 by 200 area of the share test. It is a
    // band 200 pixels high from y 20 across the full width. More than 200 pixels within 120 of
    // black there means lines were drawn.
    return shot.countNear({0, 20, static_cast<double>(shot.width()), 200}, testsupport::Rgba{0, 0, 0}, 120) > 200;
}

// ---- several scheme URLs on one command line ----

class AppSchemeUrls : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // When the base setup skipped the test, nothing more is set up.
        if (IsSkipped()) return;
        app->page("/home.html", "<script>vqReport('loaded', location.pathname)</script>");
        // Each target page reports "opened" with its own path, so opened() lists exactly which
        // scheme URLs were followed.
        for (const char* name : {"one", "two", "three", "four"})
            app->page(std::string("/") + name + ".html",
                      std::string("<h1>") + name + "</h1><script>vqReport('opened', location.pathname)</script>");
        // Home is the configured start page; it reports "loaded", never "opened", so it does not
        // count among the opened pages.
        app->serveConfiguration(app->configuration("/home.html"));
    }
    // The url parameter is the full served address of `page`, as app->url gives it.
    std::string scheme(const std::string& page) { return "vqapp://app?url=" + app->url(page); }
    std::vector<std::string> opened() {
        std::vector<std::string> out;
        // A report that is not a string is kept as its JSON text, so an unexpected payload still
        // shows in a failure message.
        for (const auto& r : app->pageReports("opened")) out.push_back(r.is_string() ? r.get<std::string>() : r.dump());
        return out;
    }
};

TEST_F(AppSchemeUrls, AFirstStartOpensItsFirstUrlAndALaterStartHandsOverEach) {
    // Both scheme URLs go on one command line of a first start.
    ASSERT_TRUE(app->start({scheme("/one.html"), scheme("/two.html")}));
    ASSERT_TRUE(app->waitForPageReport("opened"));
    EXPECT_EQ(opened(), std::vector<std::string>{"/one.html"});
    // The URL left over is logged as "not opened: " followed by its whole scheme URL.
    EXPECT_NE(app->log().find("not opened: " + scheme("/two.html")), std::string::npos) << app->log();
    EXPECT_TRUE(app->waitForScreen("first-start", textShown));

    // A later start hands every URL to the running instance, which opens
    // each; the first start's leftover stays unopened.
    EXPECT_EQ(app->run({scheme("/three.html"), scheme("/four.html")}), 0);
    // At least three pages, the first start's one plus the two handed over, must report within the
    // helper's limit of 20.
    ASSERT_TRUE(testsupport::eventually([&] { return opened().size() >= 3; }, 20))
        << ::testing::PrintToString(opened());
    auto pages = opened();
    // Sorted because the two handed-over URLs may open in either order.
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<std::string>{"/four.html", "/one.html", "/three.html"}));
    // Unlike the first start, the later start leaves nothing in the log as not opened.
    EXPECT_EQ(app->log().find("not opened: " + scheme("/four.html")), std::string::npos) << app->log();
    // The first start's leftover was never even fetched from the test server.
    EXPECT_FALSE(app->pageRequested("/two.html"));
    EXPECT_TRUE(app->waitForScreen("later-start", textShown));
}

// ---- location ----

class AppLocation : public AppTest {
protected:
    void SetUp() override {
        // The process id in the directory name keeps concurrent runs from sharing one location
        // file.
        dir_ = std::filesystem::temp_directory_path() / ("vq-location-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // Two fixes at interval 1. The first has coordinates, altitude, an id, a full address and
        // one point of interest. The second has coordinates only, so fields read from it come back
        // empty.
        const Json fixes = {{"interval", 1},
                            {"fixes",
                             {{{"latitude", 31.2304},
                               {"longitude", 121.4737},
                               {"altitude", 4.5},
                               {"locationID", "loc-1"},
                               {"address",
                                {{"country", "中国"},
                                 {"countryCode", "0"},
                                 {"province", "上海市"},
                                 {"city", "上海市"},
                                 {"cityCode", "289"},
                                 {"district", "黄浦区"},
                                 {"street", "南京东路"},
                                 {"streetNumber", "1"},
                                 {"adCode", "310101"},
                                 {"locationDescribe", "在外滩附近"}}},
                               {"poi", {{{"id", "p1"}, {"name", "外滩"}, {"reliability", 0.5}}}}},
                              {{"latitude", 39.9042}, {"longitude", 116.4074}}}}};
        std::ofstream(dir_ / "location.json") << fixes.dump();
        // options is filled before AppTest::SetUp is called, so what the base setup builds from
        // options carries both variables.
        options.environment = {{"VQ_LOCATION_FILE", (dir_ / "location.json").string()},
                               {"VQ_LOCATION_ACCESS", "authorized"}};
        AppTest::SetUp();
    }
    void TearDown() override {
        AppTest::TearDown();
        // The error_code overload makes a failed removal in teardown report into ec instead of
        // throwing.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

TEST_F(AppLocation, OnceAnswersOneFixAndWatchingAnswersEachUpdateUntilStopped) {
    // The page asks for one fix in WGS84 and reports it. It then starts a watch without a
    // coordinate type, and on the third update it calls a.stop and reports "stopped".
    app->page(
        "/home.html",
        bridgePage("var once = await call('a.getCurrentPosition', {coorType: 'WGS84'});"
                   "var fix = JSON.parse(once.text);"
                   "show('once ' + fix.latitude + ',' + fix.longitude + ' ' + fix.city + ' ' + fix.locationDescribe);"
                   "vqReport('once', {success: once.success, fix: fix});"
                   "var seen = 0;"
                   "bridge.callHandler('a.getCurrentPosition', {watch: true}, function(a) {"
                   "  var r = JSON.parse(typeof a === 'string' ? JSON.parse(a).text : a.text);"
                   "  seen++; show('watch ' + seen + ': ' + r.latitude + ',' + r.longitude);"
                   "  vqReport('watch', r);"
                   "  if (seen === 3) { bridge.callHandler('a.stop', {}); vqReport('stopped', seen); }"
                   "});"));
    app->serveConfiguration(withBridge(app->configuration("/home.html")));
    ASSERT_TRUE(app->start());

    auto once = app->waitForPageReport("once");
    ASSERT_TRUE(once) << app->log();
    // success is checked twice: once on the call's answer object, and once inside the fix parsed
    // from its text.
    EXPECT_EQ((*once)["success"], 1);
    const Json& fix = (*once)["fix"];
    EXPECT_EQ(fix["success"], 1);
    EXPECT_DOUBLE_EQ(fix["latitude"].get<double>(), 31.2304);
    EXPECT_DOUBLE_EQ(fix["longitude"].get<double>(), 121.4737);
    // Asked as 'WGS84', the type comes back in lowercase.
    EXPECT_EQ(fix["coorType"], "wgs84");
    EXPECT_EQ(fix["city"], "上海市");
    EXPECT_EQ(fix["locationDescribe"], "在外滩附近");
    EXPECT_EQ(fix["locationID"], "loc-1");
    ASSERT_EQ(fix["poi"].size(), 1u);
    EXPECT_EQ(fix["poi"][0]["name"], "外滩");

    ASSERT_TRUE(app->waitForPageReport("stopped", 30));
    // 2.5 s covers more than two update intervals, as the second test's page notes, so an update
    // sent after a.stop would have arrived by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    auto updates = app->pageReports("watch");
    ASSERT_EQ(updates.size(), 3u) << "no update after a.stop";
    // The watch starts again from the file's first fix, then moves to the second.
    EXPECT_DOUBLE_EQ(updates[0]["latitude"].get<double>(), 31.2304);
    EXPECT_DOUBLE_EQ(updates[1]["latitude"].get<double>(), 39.9042);
    // Once the list is used up, the last fix keeps being answered.
    EXPECT_DOUBLE_EQ(updates[2]["latitude"].get<double>(), 39.9042) << "the last fix repeats";
    // With no coorType asked, a fix is answered as "gcj02".
    EXPECT_EQ(updates[1]["coorType"], "gcj02") << "no coordinate type asked";
    // The second fix has no address, so city is present but empty.
    EXPECT_EQ(updates[1]["city"], "");
    EXPECT_TRUE(app->waitForScreen("location", textShown));
}

TEST_F(AppLocation, AWatchStartedRightAfterAOneFixAnswersEachUpdateUntilStopped) {
    // As map pages do: one fix, and at once a watch. The one fix answers the
    // watch's callback, and every update after it answers it too.
    app->page("/home.html",
              bridgePage("var seen = 0;"
                         "bridge.callHandler('a.getCurrentPosition', {}, function(a) { vqReport('replaced', a); });"
                         "bridge.callHandler('a.getCurrentPosition', {watch: true}, function(a) {"
                         "  var r = JSON.parse(typeof a === 'string' ? JSON.parse(a).text : a.text);"
                         "  seen++; show('watch ' + seen + ': ' + r.latitude + ',' + r.longitude);"
                         "  vqReport('watch', r);"
                         "  if (seen === 4) {"
                         "    bridge.callHandler('a.stop', {}); vqReport('stopped', seen);"
                         // Two more update intervals, for updates that should not come.
                         "    setTimeout(function() { vqReport('later', seen); }, 2500);"
                         "  }"
                         "});"));
    app->serveConfiguration(withBridge(app->configuration("/home.html")));
    ASSERT_TRUE(app->start());

    // The 40 allows for the four answers to arrive at the file's interval; "stopped" never coming
    // means the watch stopped answering early.
    ASSERT_TRUE(app->waitForPageReport("stopped", 40)) << "the watch kept answering: " << app->log();
    ASSERT_TRUE(app->waitForPageReport("later", 30));
    auto updates = app->pageReports("watch");
    // Exactly four answers: the fourth one stopped the watch, and "later" came 2.5 s after with no
    // fifth answer.
    ASSERT_EQ(updates.size(), 4u) << "no update after a.stop";
    // The one fix and the watch's first update come in either order; only
    // the one fix carries an address.
    auto withAddress =
        std::count_if(updates.begin(), updates.end(), [](const Json& u) { return u["city"] == "上海市"; });
    EXPECT_EQ(withAddress, 1) << "the one fix, with its address, answered the watch's callback";
    // The fourth answer carries the second fix's latitude, so updates from the file went on after
    // the one fix.
    EXPECT_DOUBLE_EQ(updates[3]["latitude"].get<double>(), 39.9042) << "updates go on after the first fix";
    EXPECT_TRUE(app->pageReports("replaced").empty()) << "the replaced call is never answered";
    EXPECT_TRUE(app->waitForScreen("watch-after-one-fix", textShown));
}

// ---- push plugins ----

TEST_F(AppTest, PushPluginsAnswerThePageThroughTheirServices) {
    // t() stores each answer's text under its key and shows it. stopPush, resumePush and setBadge
    // are sent without waiting for an answer. The 500 ms pause gives setBadge time to land before
    // getBadge is asked.
    app->page("/home.html",
              bridgePage("var r = {};"
                         "async function t(key, name, data) { var a = await call(name, data); r[key] = a.text;"
                         "  show(key + ' = ' + a.text); }"
                         "await t('jId', 'j.getRegistrationID');"
                         "await t('jSetAlias', 'j.setAlias', {alias: 'e2e-alias'});"
                         "await t('jGetAlias', 'j.getAlias');"
                         "await t('jSetTags', 'j.setTags', {tags: ['a', 'b', 'a']});"
                         "await t('jStopped', 'j.isPushStopped');"
                         "bridge.callHandler('j.stopPush', {});"
                         "await t('jStoppedAfterStop', 'j.isPushStopped');"
                         "bridge.callHandler('j.resumePush', {});"
                         "await t('jStoppedAfterResume', 'j.isPushStopped');"
                         "await t('gClient', 'g.getClientid');"
                         "await t('gOn', 'g.isPushTurnedOn');"
                         "await t('gBind', 'g.bindAlias', {alias: 'e2e'});"
                         "await t('gUnbind', 'g.unBindAlias', {alias: 'e2e', isSelf: true});"
                         "await t('gTag', 'g.setTag', {tags: ['x']});"
                         "await t('gSilent', 'g.setSilentTime');"
                         "await t('nAuth', 'n.requestAuth');"
                         "bridge.callHandler('n.setBadge', {badge: 7});"
                         "await new Promise(function(d){setTimeout(d, 500);});"
                         "await t('nBadge', 'n.getBadge');"
                         "vqReport('plugins', r);"));
    app->serveConfiguration(withBridge(app->configuration("/home.html")));
    ASSERT_TRUE(app->start());
    // All the plugin calls run one after another, so the single report waits up to 60.
    auto r = app->waitForPageReport("plugins", 60);
    // On failure the stage and error reports show how far the page's script got.
    ASSERT_TRUE(r) << app->log() << Json(app->pageReports("stage")).dump() << Json(app->pageReports("error")).dump();
    EXPECT_NE((*r)["jId"], "") << "registered with JPush at launch";
    EXPECT_EQ((*r)["jSetAlias"], "e2e-alias");
    EXPECT_EQ((*r)["jGetAlias"], "e2e-alias");
    // The text of the j.setTags answer is itself a JSON array; it is sorted because its order is
    // not fixed.
    auto tags = platform::parseJson((*r)["jSetTags"].get<std::string>());
    ASSERT_TRUE(tags && tags->is_array());
    std::vector<std::string> tagList;
    for (const auto& t : *tags) tagList.push_back(t.get<std::string>());
    std::sort(tagList.begin(), tagList.end());
    EXPECT_EQ(tagList, (std::vector<std::string>{"a", "b"})) << "a repeated tag is sent once";
    // Every answer is text, so booleans compare as "true"/"false" strings and the badge as "7".
    EXPECT_EQ((*r)["jStopped"], "false");
    EXPECT_EQ((*r)["jStoppedAfterStop"], "true");
    EXPECT_EQ((*r)["jStoppedAfterResume"], "false");
    EXPECT_NE((*r)["gClient"], "");
    EXPECT_EQ((*r)["gOn"], "true");
    EXPECT_EQ((*r)["gBind"], "true");
    EXPECT_EQ((*r)["gUnbind"], "true");
    EXPECT_EQ((*r)["gTag"], "true");
    EXPECT_EQ((*r)["gSilent"], "false");
    EXPECT_EQ((*r)["nAuth"], "true");
    EXPECT_EQ((*r)["nBadge"], "7");
    EXPECT_TRUE(app->waitForScreen("plugins", textShown));
}

}  // namespace
