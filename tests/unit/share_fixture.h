#pragma once
// A shown root page with a Bridge, for sharing: the build settings name
// WeChat and QQ (each can be taken away), the page's URL, title and meta
// description are the test's, the local server serves images, URLs opened
// into the application reach the share service, and the WeChat and QQ apps
// are scripted (approve, cancel, or hold the answer).

#include "pay_fixture.h"

#include "bridge/velomira_base.h"
#include "bridge/vq_js_bridge.h"
#include "bridge/wk_velomira.h"
#include "config/vq_model.h"
#include "platform/media/image.h"
#include "platform/net/image_downloader.h"
#include "services/vq_share_actions.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sharetest {

using bridgetest::Answer;
using platform::Json;
using testsupport::Reply;
using testsupport::Request;
using testsupport::ScriptResult;

class ShareTest : public paytest::PayTest {
protected:
    static constexpr const char* kPage = "http://home.test/article?id=7";
    static constexpr const char* kMetaMarker = "getElementsByTagName('meta')";

    void SetUp() override {
        PayTest::SetUp();
        VQShareActions::resetForTesting();
        platform::ImageDownloader::shared().clearMemory();
        // The apps answer what the test says; by default they approve.
        WXApi::setResponder([this](const BaseReq&, std::function<void(const WXApi::Answer&)> answer) {
            if (wxAnswer)
                answer(*wxAnswer);
            else
                heldWx.push_back(answer);
        });
        QQApiInterface::setResponder(
            [this](const QQBaseReq&, bool, std::function<void(const QQApiInterface::Answer&)> answer) {
                if (qqAnswer) answer(*qqAnswer);
            });
        showPage(kPage, "Article title", "Article description");
        server.route("GET", "/big.png", [](const Request&) { return Reply::bytes(png(400, 200), "image/png"); });
        server.route("GET", "/share.png", [](const Request&) { return Reply::bytes(png(300, 300), "image/png"); });
    }
    void TearDown() override {
        VQShareActions::resetForTesting();
        platform::ImageDownloader::shared().clearMemory();
        PayTest::TearDown();
    }

    // WeChat and QQ as the build settings name them (Alipay stays).
    void useServices(bool weixin, bool qq) {
        configure({weixin, qq, true});
        VQShareActions::resetForTesting();
    }

    // The page the web view shows: its URL, title and meta description
    // (absent: the page has none, the script answers "").
    void showPage(const std::optional<std::string>& url, const std::optional<std::string>& title,
                  const std::optional<std::string>& description) {
        auto& engine = engineOf(root);
        engine.setURL(url);
        engine.setTitle(title);
        metaDescription = description;
        engine.setScriptHandler([this](const std::string& script) {
            if (script.find(kMetaMarker) != std::string::npos) {
                if (metaFails) return ScriptResult::failure();
                return ScriptResult::of(Json(metaDescription.value_or("")));
            }
            if (script == VelomiraBase::kFetchQueueScript) {
                auto text = pageQueue.dump();
                pageQueue = Json::array();
                return ScriptResult::of(Json(text));
            }
            return ScriptResult::undefined();
        });
    }

    // The configuration's share image.
    void setShareImage(const std::optional<std::string>& url) { Net::getVQ()->shareImg = url; }

    static std::string png(int width, int height) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 200);
        auto bytes = platform::Image(width, height, rgba).pngData();
        return std::string(bytes.begin(), bytes.end());
    }
    std::string imageUrl(const std::string& path) { return server.url(path); }

    // The page script of the bridge is present, so page handlers can answer.
    void injectPageBridge() {
        auto web = root->webView();
        if (!web->jsBridge()) VQJsBridge::bridgeForWebView(web);
        engineOf(root).decideAction(testsupport::TestWebEngine::action("https://__bridge_loaded__"));
        drain();
        ASSERT_TRUE(web->jsBridge() && web->jsBridge()->jsBridgeInjected());
    }
    // The page answers the latest native call of a page handler.
    void pageAnswersHandler(const Json& answer) {
        auto bridge = root->webView()->jsBridge();
        std::string id = std::string(VelomiraBase::kNativeCallbackPrefix) + std::to_string(bridge->base().uniqueId());
        pageQueue.push_back(Json{{"responseId", id}, {"responseData", answer}});
        engineOf(root).decideAction(testsupport::TestWebEngine::action("https://__vmra_queue_message__"));
        drain();
    }
    // Whether a page handler of this name was called.
    bool handlerCalled(const std::string& name) {
        for (const auto& s : engineOf(root).evaluatedScripts())
            if (s.find(name) != std::string::npos) return true;
        return false;
    }

    // Runs the main loop (downloads included) until nothing is left to do.
    void settle() {
        env.loop().runUntil([] { return false; }, 5);
    }

    // The action sheet on screen, null when none.
    static std::shared_ptr<platform::ui::ActionSheet> visibleSheet() {
        std::shared_ptr<platform::ui::ActionSheet> found;
        for (const auto& alert : platform::ui::ButtonAlert::visibleAlerts())
            if (auto sheet = std::dynamic_pointer_cast<platform::ui::ActionSheet>(alert)) found = sheet;
        return found;
    }
    // Its button titles, cancel included.
    static std::vector<std::string> sheetTitles() {
        std::vector<std::string> titles;
        if (auto sheet = visibleSheet())
            for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
        return titles;
    }
    static std::vector<std::string> localizedAll(const std::vector<std::string>& keys) {
        std::vector<std::string> texts;
        for (const auto& k : keys) texts.push_back(localized(k));
        return texts;
    }

    // The WeChat messages sent, oldest first.
    static std::vector<std::shared_ptr<SendMessageToWXReq>> wxSent() {
        std::vector<std::shared_ptr<SendMessageToWXReq>> sent;
        for (const auto& req : WXApi::sentRequests())
            if (auto send = std::dynamic_pointer_cast<SendMessageToWXReq>(req)) sent.push_back(send);
        return sent;
    }
    // Where the only message sent went (0 to 3), -1 when none was sent.
    static int sentTarget() {
        auto wx = wxSent();
        auto& qq = QQApiInterface::sentRequests();
        EXPECT_LE(wx.size() + qq.size(), 1u) << "at most one message";
        if (!wx.empty()) return wx[0]->scene == WXSceneTimeline ? 0 : 1;
        if (!qq.empty()) return qq[0].toQZone ? 3 : 2;
        return -1;
    }

    // What the page would read for a share result.
    std::string resultText(int to, const std::string& messageKey) {
        return Json{{"to", to}, {"message", localized(messageKey)}}.dump();
    }

    // Absent: the app holds its answer (in heldWx) until the test gives it.
    std::optional<WXApi::Answer> wxAnswer = WXApi::Answer{};
    std::vector<std::function<void(const WXApi::Answer&)>> heldWx;
    std::optional<QQApiInterface::Answer> qqAnswer = QQApiInterface::Answer{};
    std::optional<std::string> metaDescription;
    bool metaFails = false;
    Json pageQueue = Json::array();
};

}  // namespace sharetest
