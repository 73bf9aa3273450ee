// Contacts in the running vqapp: the page asks for one contact, the person
// picks a row of the picker (or cancels it) with a real click, and the page
// is answered; all contacts come back as a list.

#include "platform/core/json.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::AppTest;
using testsupport::Json;

// The page starts the bridge, then makes the calls in turn, each a moment
// after the last one was answered, and reports each answer.
const char* kContactsPage =
    "<style>html,body{margin:0;background:#fff}</style><script>"
    "window.VMRACallbacks=[function(bridge){"
    "  function call(name, key, next){ bridge.callHandler(name, {}, function(a){"
    "    var r = typeof a === 'string' ? JSON.parse(a) : a; vqReport(key, r);"
    "    if (next) setTimeout(next, 1500); }); }"
    "  vqReport('bridge', true);"
    "  call('contactOne', 'picked', function(){ call('contactOne', 'cancelled', function(){"
    "    call('contactAll', 'all'); }); });"
    "}];"
    "var f=document.createElement('iframe');f.style.display='none';f.src='https://__bridge_loaded__';"
    "document.documentElement.appendChild(f);"
    "</script>";

class AppContacts : public AppTest {
protected:
    AppContacts() { options.environment.push_back({"VQ_CONTACTS_ACCESS", "granted"}); }
    // Starts on a page whose bridge runs `calls` (a script with `bridge`),
    // with one contact in the book; the bridge is up when it returns.
    void startWithOneContact(const std::string& calls, const std::string& more = "") {
        std::string book =
            app->writeFile("contacts.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Zhang;San;;;\nTEL:100\nEND:VCARD\n");
        setenv("VQ_CONTACTS_FILE", book.c_str(), 1);
        Json configuration = app->configuration("/home.html");
        configuration["b"] = 1 << 8;  // the script bridge
        app->page("/home.html",
                  "<style>html,body{margin:0;background:#fff}</style><script>"
                  "window.VMRACallbacks=[function(bridge){ vqReport('bridge', true);" +
                      calls + "}];" + more +
                      "var f=document.createElement('iframe');f.style.display='none';"
                      "f.src='https://__bridge_loaded__';document.documentElement.appendChild(f);"
                      "</script>");
        app->serveConfiguration(configuration);
        ASSERT_TRUE(app->start());
        unsetenv("VQ_CONTACTS_FILE");
        ASSERT_TRUE(app->waitForWindow());
        ASSERT_TRUE(app->waitForPageReport("bridge"));
    }
};

TEST_F(AppContacts, APickedRowACancelAndTheWholeListReachThePage) {
    std::string book = app->writeFile("contacts.vcf",
                                      "BEGIN:VCARD\nVERSION:3.0\nN:Zhang;San;;;\nTEL:100\nEND:VCARD\n"
                                      "BEGIN:VCARD\nVERSION:3.0\nN:Li;Si;;;\nTEL:200\nEND:VCARD\n");
    setenv("VQ_CONTACTS_FILE", book.c_str(), 1);
    Json configuration = app->configuration("/home.html");
    configuration["b"] = 1 << 8;  // the script bridge
    app->page("/home.html", kContactsPage);
    app->serveConfiguration(configuration);
    ASSERT_TRUE(app->start());
    unsetenv("VQ_CONTACTS_FILE");
    ASSERT_TRUE(app->waitForWindow());
    ASSERT_TRUE(app->waitForPageReport("bridge"));

    // The picker under the status bar (20) and its bar (44): rows of 44.
    ASSERT_TRUE(app->waitForScreen("picker", [](const testsupport::Screenshot& shot) {
        return shot.count({0, 20, 375, 44}, [](const testsupport::Rgba& c) { return c.r < 100; }) > 50;
    }));
    ASSERT_TRUE(app->tap({187, 20 + 44 + 44 + 22}));
    auto picked = app->waitForPageReport("picked", 10);
    ASSERT_TRUE(picked) << "the page was not answered after a click on the second row";
    EXPECT_EQ((*picked)["success"], 1);
    std::string text = (*picked)["text"].get<std::string>();
    EXPECT_NE(text.find("Si"), std::string::npos) << text;
    EXPECT_EQ(text.find("San"), std::string::npos) << text;

    // The picker goes, then the second one comes: Cancel at the bar's left
    // answers an empty text.
    ASSERT_TRUE(app->waitForScreen("page", [](const testsupport::Screenshot& shot) {
        return shot.count({0, 20, 375, 44}, [](const testsupport::Rgba& c) { return c.r < 100; }) < 10;
    }));
    ASSERT_TRUE(app->waitForScreen("picker-again", [](const testsupport::Screenshot& shot) {
        return shot.count({0, 20, 375, 44}, [](const testsupport::Rgba& c) { return c.r < 100; }) > 50;
    }));
    ASSERT_TRUE(app->tap({44, 20 + 22}));
    auto cancelled = app->waitForPageReport("cancelled", 10);
    ASSERT_TRUE(cancelled) << "Cancel did not answer the page";
    EXPECT_EQ((*cancelled)["text"], "");

    auto all = app->waitForPageReport("all", 10);
    ASSERT_TRUE(all);
    auto list = platform::parseJson((*all)["text"].get<std::string>());
    ASSERT_TRUE(list && list->is_array()) << (*all).dump();
    EXPECT_EQ(list->size(), 2u);
    app->screenshot("after");
}

// A page that asks for the next contact as soon as the last picker answered
// (while that picker is still sliding away) gets the next picker.
TEST_F(AppContacts, AContactOneRightAfterTheLastAnswerShowsItsPicker) {
    ASSERT_NO_FATAL_FAILURE(startWithOneContact(
        "bridge.callHandler('contactOne', {}, function(a){ vqReport('first', JSON.parse(a));"
        "  bridge.callHandler('contactOne', {}, function(b){ vqReport('second', JSON.parse(b)); }); });"));

    auto pickerShown = [](const testsupport::Screenshot& shot) {
        return shot.count({0, 20, 375, 44}, [](const testsupport::Rgba& c) { return c.r < 100; }) > 50;
    };
    ASSERT_TRUE(app->waitForScreen("picker", pickerShown));
    ASSERT_TRUE(app->tap({187, 20 + 44 + 22}));
    auto first = app->waitForPageReport("first", 10);
    ASSERT_TRUE(first) << "the first pick was not answered";
    EXPECT_NE((*first)["text"].get<std::string>().find("San"), std::string::npos) << first->dump();

    // The first picker slides away (it began to before it answered) and
    // the second comes in its place: a picker that holds still is the second.
    auto darkBands = [](const testsupport::Screenshot& shot) {
        std::vector<int> bands;
        for (double y = 0; y < 667; y += 667.0 / 12)
            bands.push_back(shot.count({0, y, 375, 667.0 / 12}, [](const testsupport::Rgba& c) { return c.r < 100; }));
        return bands;
    };
    std::vector<int> last;
    ASSERT_TRUE(testsupport::eventually(
        [&] {
            auto shot = app->screenshot("picker-again");
            auto bands = shot && pickerShown(*shot) ? darkBands(*shot) : std::vector<int>{};
            bool still = !bands.empty() && bands == last;
            last = bands;
            return still;
        },
        20, 0.3))
        << "no picker for the second call";
    ASSERT_TRUE(app->tap({44, 20 + 22}));
    auto second = app->waitForPageReport("second", 10);
    ASSERT_TRUE(second) << "the second call was never answered";
    EXPECT_EQ(*second, (Json{{"success", 1}, {"text", ""}}));
}

// The picker owns the keyboard: Return has nothing to pick, Escape cancels
// it as its "Cancel" does, and the page gets the cancel answer.
TEST_F(AppContacts, EscapeCancelsThePickerAndThePageGetsTheCancelAnswer) {
    ASSERT_NO_FATAL_FAILURE(
        startWithOneContact("bridge.callHandler('contactOne', {}, function(a){ vqReport('answer', JSON.parse(a)); });",
                            "addEventListener('keydown', function (e) { vqReport('key', e.key); });"));
    ASSERT_TRUE(app->waitForScreen("picker", [](const testsupport::Screenshot& shot) {
        return shot.count({0, 20, 375, 44}, [](const testsupport::Rgba& c) { return c.r < 100; }) > 50;
    }));

    // Return first: had it picked the row, the answer would be San's record.
    ASSERT_TRUE(app->keys({"Return"}));
    ASSERT_TRUE(app->keys({"Escape"}));
    auto answer = app->waitForPageReport("answer", 20);
    ASSERT_TRUE(answer) << "Escape did not answer the page";
    EXPECT_EQ(*answer, (Json{{"success", 1}, {"text", ""}}));
    EXPECT_TRUE(app->waitForScreen("page", [](const testsupport::Screenshot& shot) {
        return shot.count({0, 20, 375, 44}, [](const testsupport::Rgba& c) { return c.r < 100; }) < 10;
    })) << "the picker stayed";
    EXPECT_TRUE(app->pageReports("key").empty()) << "a key meant for the picker reached the page";
}

}  // namespace
