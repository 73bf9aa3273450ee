#pragma once
// A shown root page with a Bridge, for the payment and login handlers: the
// build settings name WeChat, QQ and Alipay (each can be taken away), the
// local gateway takes order and login requests, URLs opened into the
// application reach the share service as the application delegate hands
// them on, and the WeChat, QQ and Alipay apps are scripted.

#include "bridge_handlers_fixture.h"

#include "platform/core/bundle.h"
#include "platform/core/plist.h"
#include "platform/ui/application_delegate.h"
#include "platform/ui/hud.h"
#include "sdk/alipay.h"
#include "sdk/qq.h"
#include "sdk/wechat.h"
#include "services/vq_share.h"
#include "ui/ui_helper.h"

#include <memory>
#include <string>
#include <vector>

namespace paytest {

using bridgetest::Answer;
using platform::Json;
using testsupport::Reply;
using testsupport::Request;

// Hands every URL the application is opened with to the share service.
class OpenUrlDelegate : public platform::ui::ApplicationDelegate {
public:
    bool handleOpenURL(platform::ui::Application&, const std::string& url) override {
        opened.push_back(url);
        return VQShare::handleOpenUrl(url);
    }
    std::vector<std::string> opened;
};

class PayTest : public bridgetest::BridgeHandlersTest {
protected:
    static constexpr const char* kWxAppId = "wx5a1b2c3d";
    static constexpr const char* kQQAppId = "1104123456";
    static constexpr const char* kAlipayScheme = "vqpaydemo";
    static constexpr std::int32_t kVqId = 77;

    // Which services the build settings name.
    struct Services {
        bool weixin = true;
        bool qq = true;
        bool alipay = true;
    };

    void SetUp() override {
        BridgeHandlersTest::SetUp();
        resetServices();
        configure({});
        Net::getVQ()->vqid = kVqId;
        delegate = std::make_shared<OpenUrlDelegate>();
        platform::ui::ApplicationEvents::setDelegate(delegate);
    }
    void TearDown() override {
        resetServices();
        platform::ui::ApplicationEvents::resetForTesting();
        BridgeHandlersTest::TearDown();
    }

    static void resetServices() {
        VQShare::resetForTesting();
        VQShare::pendingWxPayCallback = nullptr;
        VQShare::pendingAlipayCallback = nullptr;
        VQShare::pendingWxLoginCallback = nullptr;
        VQShare::pendingQQLoginCallback = nullptr;
        WXApi::resetForTesting();
        QQApiInterface::resetForTesting();
        TencentOAuth::resetForTesting();
        AlipayClient::resetForTesting();
    }

    // Rewrites the build settings; the share service is made again from them.
    void configure(const Services& services) {
        auto info = platform::readPlistFile(bundle + "/Info.plist");
        ASSERT_TRUE(info);
        auto& app = (*info)["QXApp"];
        auto set = [&app](const char* key, bool on, const char* value) {
            if (on)
                app[key] = value;
            else
                app.erase(key);
        };
        set("weixin", services.weixin, kWxAppId);
        set("qq", services.qq, kQQAppId);
        set("alipay", services.alipay, kAlipayScheme);
        ASSERT_TRUE(platform::writePlistFile(bundle + "/Info.plist", *info, platform::PlistFormat::Xml));
        env.useBundle(bundle);
        VQConfig::resetForTesting();
        VQShare::resetForTesting();
    }

    // Runs until the page got an answer or nothing is left to run.
    void runUntilAnswered() {
        env.loop().runUntil([&] { return answerCount() > 0; }, 60);
    }

    // Toasts (text HUDs) showing in a view (null: the key window).
    std::vector<std::string> toastsIn(const std::shared_ptr<platform::ui::View>& view) const {
        std::vector<std::string> texts;
        for (const auto& hud :
             platform::ui::HUD::allHUDsForView(view ? view : std::shared_ptr<platform::ui::View>(window)))
            if (hud->mode() == platform::ui::HUDMode::Text) texts.push_back(hud->labelText());
        return texts;
    }
    std::vector<std::string> keyWindowToasts() const { return toastsIn(nullptr); }
    std::vector<std::string> webToasts() const { return toastsIn(root->webView()); }
    bool indicatorIn(const std::shared_ptr<platform::ui::View>& view) const {
        for (const auto& hud :
             platform::ui::HUD::allHUDsForView(view ? view : std::shared_ptr<platform::ui::View>(window)))
            if (hud->tag() == UiHelper::kIndicatorTag) return true;
        return false;
    }

    static std::string localized(const std::string& key) { return platform::Bundle::main().localizedString(key); }

    // The page's answer as the page reads it, expecting exactly one.
    Answer answered() {
        EXPECT_EQ(answerCount(), 1u) << "the page is answered exactly once";
        return answerCount() ? bridgetest::readAnswer(answers->back()) : Answer{};
    }

    std::shared_ptr<OpenUrlDelegate> delegate;
};

}  // namespace paytest
