// The page's native HTTP requests ("net") as a page in the real engine makes
// them: through the page script of the bridge to the shell's handler and
// back, against this test's own server. What the server receives and what
// the page's callback reads.

#include "shell_window.h"
#include "support/e2e_wait.h"
#include "support/gzip.h"
#include "support/http_server.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

using platform::Json;
using testsupport::Reply;
using testsupport::Request;
using testsupport::waitUntil;

// Loads the bridge and keeps its object for the test's calls; every answer
// goes into window.results under the call's key.
const char* const kNetPage =
    "<!DOCTYPE html><html><head><title>net</title></head><body><script>"
    "window.results = {};"
    "window.VMRACallbacks = [function(bridge) { window.bridge = bridge; }];"
    "function net(key, data) {"
    "  window.bridge.callHandler('net', data, function(answer) { window.results[key] = answer; });"
    "}"
    "var f = document.createElement('iframe'); f.style.display = 'none';"
    "f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);"
    "</script></body></html>";

// Fixture that serves the bridge page from its own server and turns the bridge on in the model
// before the shell window is built. It then waits until the page has stored the bridge object, so
// each test can call net at once.
class NetPageE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests add more routes after start, while the server is running.
        server.route("GET", "/net.html", [](const Request&) { return Reply::html(kNetPage); });
        server.start();
        auto model = testsupport::ShellWindow::model(server.url("/net.html"));
        // The bit is set on the model before ShellWindow hands the model to Net::setVQ.
        model->b = std::uint64_t{1} << 8;  // the page script bridge
        shell = std::make_unique<testsupport::ShellWindow>(model);
        // The view made here runs every later eval, and it also runs the page's net calls.
        web = UiHelper::startUrl(server.url("/net.html"), std::nullopt);
        ASSERT_TRUE(web);
        // typeof gives "object" only after the page's VMRACallbacks function has stored the
        // bridge.
        ASSERT_TRUE(waitUntil([&] { return eval("typeof window.bridge") == Json("object"); }, 20))
            << "the page did not load the bridge";
    }

    void TearDown() override {
        // Teardown releases the view first, then the shell window, then stops the server: the
        // reverse of SetUp.
        web.reset();
        shell.reset();
        server.stop();
    }

    // Returns nullopt when the script failed or did not answer in time.
    std::optional<Json> eval(const std::string& script) { return testsupport::evalScript(*web, script); }

    // Makes the call from the page and returns the answer its callback read
    // (the bridge's result object).
    Json pageNet(const std::string& key, Json data) {
        // Each case gives only a path, which becomes an absolute URL on this server: "/gz" turns
        // into server.url("/gz").
        data["url"] = server.url(data["url"].get<std::string>());
        data["indicator"] = false;
        // dump turns the key and the data into JSON text, which the page reads as JavaScript
        // literals. The trailing true gives the evaluation a plain value.
        eval("net(" + Json(key).dump() + ", " + data.dump() + "); true");
        std::optional<Json> answer;
        EXPECT_TRUE(waitUntil(
            [&] {
                // The || '' turns a missing result into an empty string, so polling continues
                // until the callback has stored some text.
                answer = eval("window.results[" + Json(key).dump() + "] || ''");
                return answer && answer->is_string() && !answer->get<std::string>().empty();
            },
            20))
            << key;
        // The callback stored the result as JSON text, so it is parsed a second time here. An
        // absent or unparsable answer gives null Json, and the caller's field checks then fail
        // instead of throwing.
        auto parsed = answer ? platform::parseJson(answer->get<std::string>()) : std::nullopt;
        return parsed ? *parsed : Json();
    }

    testsupport::HttpServer server;
    std::unique_ptr<testsupport::ShellWindow> shell;
    std::shared_ptr<VQWebView> web;
};

TEST_F(NetPageE2E, ThePageReadsOneContentTypeUnpackedAnswersAndTheEmptyTextForInvalidBytes) {
    // Only the lowercase header name "content-type" matches. Each value is put in brackets, so two
    // such headers would show as two bracketed values before the body.
    server.route("POST", "/echo-type", [](const Request& r) {
        std::string types;
        for (const auto& [name, value] : r.headers)
            if (name == "content-type") types += "[" + value + "]";
        return Reply::text(types + " " + r.body);
    });
    server.route("GET", "/gz", [](const Request& r) {
        // The packed text ends with the request's accept-encoding value, so "packed 中文 gzip" shows
        // two things: the page's header reached the server, and the answer was unpacked.
        Reply reply = Reply::bytes(testsupport::gzipped("packed 中文 " + r.header("accept-encoding")),
                                   "text/plain; charset=utf-8");
        reply.extraHeaders = {{"Content-Encoding", "gzip"}};
        return reply;
    });
    server.route("GET", "/gbk",
                 [](const Request&) { return Reply::bytes("\xD6\xD0\xCE\xC4", "text/plain; charset=GBK"); });
    // Same declared charset as /gbk with bytes added at the end; the case expects empty text for
    // it.
    server.route("GET", "/gbk-bad",
                 [](const Request&) { return Reply::bytes("\xD6\xD0\xCE\xC4\x81\x20", "text/plain; charset=GBK"); });
    server.route("GET", "/sjis-bad",
                 [](const Request&) { return Reply::bytes("\x82\xA0\x82\x20", "text/plain; charset=Shift_JIS"); });

    // The key names both the call and its slot in window.results. The json and form cases expect
    // the same body a=1 and differ only in the content type, which is form-urlencoded when the
    // case sets no header.
    struct Case {
        const char* key;
        Json data;
        std::string text;
    } cases[] = {
        {"json type",
         {{"url", "/echo-type"},
          {"method", "POST"},
          {"headers", {{"Content-Type", "application/json"}}},
          {"params", {{"a", "1"}}}},
         "[application/json] a=1"},
        {"form type",
         {{"url", "/echo-type"}, {"method", "POST"}, {"params", {{"a", "1"}}}},
         "[application/x-www-form-urlencoded] a=1"},
        {"page encoding", {{"url", "/gz"}, {"headers", {{"Accept-Encoding", "gzip"}}}}, "packed 中文 gzip"},
        {"gbk", {{"url", "/gbk"}}, "中文"},
        {"gbk invalid", {{"url", "/gbk-bad"}}, ""},
        {"shift_jis invalid", {{"url", "/sjis-bad"}}, ""},
    };
    // Each case uses its own key in window.results, so a late answer cannot overwrite another
    // case's result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Json answer = pageNet(c.key, c.data);
        // Cases with invalid bytes must also report success 1; only their text is empty.
        EXPECT_EQ(answer["success"], 1) << answer.dump();
        EXPECT_EQ(answer["text"], c.text);
    }
}

}  // namespace
