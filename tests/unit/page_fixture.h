#pragma once
// A screen for page-controller tests: the demo package copied into a fresh
// home, a local gateway that serves the configuration the test writes, the
// test web engine, and the root page on a navigation controller in a key
// window, as the application's main interface makes it.

#include "config/net.h"
#include "config/vq_cache.h"
#include "config/vq_config.h"
#include "config/vq_tools.h"
#include "platform/core/json.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "support/gateway_mask.h"
#include "support/http_server.h"
#include "support/test_web_view.h"
#include "ui/vq_navigation_controller.h"
#include "ui/vq_splash_view.h"
#include "ui_fixture.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pagetest {

using platform::Json;
using testsupport::Reply;
using testsupport::Request;
using testsupport::TestWebEngine;

class PageTest : public uitest::UiTest {
protected:
    static constexpr const char* kBundleId = "com.velomira.demo";
    static constexpr const char* kHome = "http://home.test/index.html";

    void SetUp() override {
        UiTest::SetUp();
        server.start();
        bundle = env.copyBundle(VQ_DEMO_BUNDLE);
        env.useBundle(bundle);
        VQConfig::resetForTesting();
        Net::setVQ(nullptr);
        Net::setGatewayBaseMaskedForTesting(testsupport::maskGatewayBase(server.url("/")));
        VQWebView::resetSharedConfigurationForTesting();
        VQWebViewController::setExitHandler([this](int status) { exits.push_back(status); });
    }
    void TearDown() override {
        window.reset();
        nav.reset();
        root.reset();
        VQWebViewController::setExitHandler(nullptr);
        Net::setGatewayBaseMaskedForTesting(std::nullopt);
        Net::setVQ(nullptr);
        VQWebView::resetSharedConfigurationForTesting();
        VQConfig::resetForTesting();
        platform::ui::Application::shared().setStatusBarHidden(false);
        server.stop();
        UiTest::TearDown();
    }

    // A configuration that maps: OK, the home URL, fetched now.
    Json config() { return Json{{"isOk", true}, {"url", kHome}, {"__t", static_cast<std::int64_t>(wallNow())}}; }
    double wallNow() { return env.loop().wallTime(); }

    // The gateway answers with this configuration, sealed.
    void serveConfig(const Json& configuration) {
        auto bytes = VQTools::encryptDES(configuration.dump(), kBundleId);
        std::string body(bytes->begin(), bytes->end());
        server.route("POST", "/gate/ios/",
                     [body](const Request&) { return Reply::bytes(body, "application/octet-stream"); });
    }
    // No gateway, no cache and no package file: no configuration anywhere.
    void noConfigAnywhere() {
        server.setDefault([](const Request&) { return Reply::text("down", 500); });
        std::filesystem::remove(bundle + "/corvo.config");
    }

    // A model set directly, without a fetch.
    static std::shared_ptr<VQModel> model(const Json& json) {
        auto m = VQModelBase::fromJson<VQModel>(json);
        EXPECT_TRUE(m);
        Net::setVQ(m);
        return m;
    }

    // The root page, made and shown as the main interface does: its view
    // loads and the launch begins.
    void startRoot(const std::function<void(VQWebViewController&)>& beforeView = {}) {
        root = VQWebViewController::init();
        nav = std::make_shared<VQNavigationController>(root);
        // The application delegate makes the bar opaque.
        nav->navigationBar()->setTranslucent(false);
        window = std::make_shared<platform::ui::Window>();
        if (beforeView) beforeView(*root);
        // Key first: the splash covers the key window as the view loads.
        window->makeKeyAndVisible();
        window->setRootViewController(nav);
        window->layoutIfNeeded();
    }
    // Runs the launch until the home page is shown or the launch ended in an alert.
    bool finishLaunch() {
        return env.loop().runUntil([&] { return root->viewsInited() || nav->presentedViewController(); }, 60);
    }
    void launch(const Json& configuration) {
        serveConfig(configuration);
        startRoot();
        ASSERT_TRUE(finishLaunch());
        ASSERT_TRUE(root->viewsInited());
        window->layoutIfNeeded();
    }

    TestWebEngine& engineOf(const std::shared_ptr<VQWebViewController>& page) {
        return testsupport::TestWeb::engineOf(*page->webView());
    }
    std::shared_ptr<VQSplashView> splash() const {
        if (!window) return nullptr;
        for (const auto& v : window->subviews())
            if (auto s = std::dynamic_pointer_cast<VQSplashView>(v)) return s;
        return nullptr;
    }
    std::shared_ptr<platform::ui::AlertController> presentedAlert() const {
        return std::dynamic_pointer_cast<platform::ui::AlertController>(nav->presentedViewController());
    }
    std::shared_ptr<VQWebViewController> topPage() const {
        return std::dynamic_pointer_cast<VQWebViewController>(nav->topViewController());
    }

    testsupport::TestWeb web;
    testsupport::HttpServer server;
    std::string bundle;
    std::shared_ptr<VQWebViewController> root;
    std::shared_ptr<VQNavigationController> nav;
    std::shared_ptr<platform::ui::Window> window;
    std::vector<int> exits;
};

}  // namespace pagetest
