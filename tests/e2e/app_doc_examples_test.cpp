// The page author's reference (docs/PAGE-AUTHORS.md) shows how a page
// calls the application, with answers. Its examples are read from the
// document itself and run, word for word, in a page of the running vqapp:
// each answer the reference shows must be the answer the page gets, and
// the examples without an answer must do what the reference says (the
// bar's colour, the clipboard, the floating button's hook).

#include "platform/core/json.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::AppTest;
using testsupport::Json;
using testsupport::Rgba;
using testsupport::Screenshot;

// One example of the reference: its script, and the answer shown after it
// (empty when the reference shows none).
struct Example {
    std::string name;
    std::string code;
    std::string answer;
};

std::string referencePath() { return VQ_PAGE_REFERENCE; }

// The examples in document order: each "<!-- example: NAME -->" marker,
// the next ```js block, and a ```json block that follows it before the
// next marker.
std::vector<Example> readExamples(const std::string& text) {
    const std::string marker = "<!-- example: ", jsOpen = "```js\n", jsonOpen = "```json\n", close = "\n```";
    std::vector<Example> examples;
    std::size_t at = text.find(marker);
    while (at != std::string::npos) {
        Example ex;
        auto nameEnd = text.find(" -->", at);
        ex.name = text.substr(at + marker.size(), nameEnd - at - marker.size());
        auto next = text.find(marker, nameEnd);
        auto code = text.find(jsOpen, nameEnd);
        if (code != std::string::npos && code < next) {
            auto end = text.find(close, code + jsOpen.size());
            ex.code = text.substr(code + jsOpen.size(), end - code - jsOpen.size());
            auto json = text.find(jsonOpen, end + close.size());
            if (json != std::string::npos && json < next) {
                auto jsonEnd = text.find(close, json + jsonOpen.size());
                ex.answer = text.substr(json + jsonOpen.size(), jsonEnd - json - jsonOpen.size());
            }
        }
        examples.push_back(ex);
        at = next;
    }
    return examples;
}

// The reference writes "…" for values of the installation: an answer with
// one matches when its "text" holds an object of the same keys, equal
// wherever the reference gives a value. Any other answer matches exactly.
testing::AssertionResult sameAnswer(const std::string& shown, const std::string& got) {
    if (shown.find("…") == std::string::npos) {
        if (shown == got) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the reference shows " << shown << "\nthe page got " << got;
    }
    auto s = platform::parseJson(shown), g = platform::parseJson(got);
    if (!s || !g || !g->is_object()) return testing::AssertionFailure() << "not JSON: " << got;
    if ((*s)["success"] != (*g)["success"]) return testing::AssertionFailure() << "success differs: " << got;
    auto st = platform::parseJson((*s)["text"].get<std::string>());
    auto gt = (*g)["text"].is_string() ? platform::parseJson((*g)["text"].get<std::string>()) : std::nullopt;
    if (!st || !gt || !gt->is_object()) return testing::AssertionFailure() << "text is no object: " << got;
    std::set<std::string> shownKeys, gotKeys;
    for (auto it = st->begin(); it != st->end(); ++it) shownKeys.insert(it.key());
    for (auto it = gt->begin(); it != gt->end(); ++it) gotKeys.insert(it.key());
    if (shownKeys != gotKeys) return testing::AssertionFailure() << "other keys: " << got;
    for (auto it = st->begin(); it != st->end(); ++it)
        if (it.value() != Json("…") && it.value() != (*gt)[it.key()])
            return testing::AssertionFailure() << "\"" << it.key() << "\" differs: " << got;
    return testing::AssertionSuccess();
}

// The page: the reference's start, then each example in turn with its own
// view of the bridge, which reports the example's first answer and goes
// on to the next example once that came (at once for one without an
// answer). What the examples leave to the page (openMyOwnMenu) reports.
std::string examplesPage(const std::string& start, const Json& examples) {
    return "<style>html,body{margin:0;height:100%;background:#fff}</style><script>\n" + start +
           "\nfunction openMyOwnMenu() { vqReport('menu', true); }\n"
           "var examples = " +
           examples.dump() +
           ";\n"
           "function runExamples(bridge) {\n"
           "  var i = 0;\n"
           "  function next() {\n"
           "    if (i >= examples.length) { vqReport('done', true); return; }\n"
           "    var ex = examples[i++], answered = false;\n"
           "    var view = {\n"
           "      registerHandler: function (name, handler) { bridge.registerHandler(name, handler); },\n"
           "      callHandler: function (name, data, callback) {\n"
           "        if (arguments.length === 2 && typeof data === 'function') { callback = data; data = null; }\n"
           "        if (!callback) { bridge.callHandler(name, data); return; }\n"
           "        bridge.callHandler(name, data, function (answer) {\n"
           "          try { callback(answer); } catch (e) { vqReport('error', ex.name + ': ' + e); }\n"
           "          if (answered) return;\n"
           "          answered = true; vqReport('answer:' + ex.name, answer); next();\n"
           "        });\n"
           "      }\n"
           "    };\n"
           "    try { (new Function('Velomira', ex.code))(view); }\n"
           "    catch (e) { vqReport('error', ex.name + ': ' + e); }\n"
           "    if (!ex.answer) setTimeout(next, 0);\n"
           "  }\n"
           "  next();\n"
           "}\n"
           "withBridge(runExamples);\n"
           "</script>";
}

class AppDocExamples : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        std::ifstream in(referencePath());
        ASSERT_TRUE(in) << "cannot read " << referencePath();
        std::stringstream text;
        text << in.rdbuf();
        for (auto& ex : readExamples(text.str())) byName[ex.name] = ex;
    }

    std::map<std::string, Example> byName;
};

TEST_F(AppDocExamples, EachExampleGivesTheAnswerTheReferenceShows) {
    // The examples this test looks at beyond their answers, and the start
    // that every page of the reference uses.
    for (const char* name :
         {"start", "unknown", "setOptions", "appInfo", "canGoBack", "clipboard", "net", "pay", "hooks", "link"})
        ASSERT_TRUE(byName.count(name) && !byName[name].code.empty()) << "the reference lost its example " << name;

    Json examples = Json::array();
    for (const auto& [name, ex] : byName)
        if (name != "start") examples.push_back(Json{{"name", name}, {"code", ex.code}, {"answer", ex.answer}});
    // The link's clipboard text is the last one set.
    std::stable_partition(examples.begin(), examples.end(), [](const Json& e) { return e["name"] != "link"; });

    app->page("/examples.html", examplesPage(byName["start"].code, examples), "Examples");
    Json configuration = app->configuration("/examples.html");
    // The bridge (8), the navigation bar (2) and the floating button (43) in the centre (52).
    configuration["b"] =
        (std::uint64_t{1} << 8) | (std::uint64_t{1} << 2) | (std::uint64_t{1} << 43) | (std::uint64_t{1} << 52);
    configuration["m27w"] = 50;
    configuration["m27h"] = 50;
    app->serveConfiguration(configuration);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForPageReport("done", 90)) << app->log();

    for (const auto& report : app->pageReports("error")) ADD_FAILURE() << "an example failed: " << report.dump();
    for (const auto& [name, ex] : byName) {
        if (ex.answer.empty()) continue;
        auto answers = app->pageReports("answer:" + name);
        ASSERT_FALSE(answers.empty()) << name << " got no answer";
        ASSERT_TRUE(answers.front().is_string()) << name << ": " << answers.front().dump();
        EXPECT_TRUE(sameAnswer(ex.answer, answers.front().get<std::string>())) << "example " << name;
    }

    // setOptions: the bar takes the colour the example gives.
    EXPECT_TRUE(app->waitForScreen("bar-coloured", [](const Screenshot& shot) {
        return shot.countNear({0, 24, 375, 36}, Rgba{0xE0, 0x45, 0x7B}, 12) > 375 * 20;
    })) << "the bar does not show the example's colour";
    // The link: the desktop's clipboard holds the text it set.
    EXPECT_TRUE(testsupport::eventually([&] { return app->clipboardText(1) == "set by a link"; }, 20))
        << "the clipboard holds " << app->clipboardText(1).value_or("nothing");
    // The hooks: a tap on the floating button reaches the page's "onMenuAction".
    ASSERT_TRUE(app->tap({187, 350}));
    EXPECT_TRUE(app->waitForPageReport("menu", 30)) << "the floating button did not reach onMenuAction";
    app->screenshot("after-menu");
}

}  // namespace
