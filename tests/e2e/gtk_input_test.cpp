// Real pointer and key input (through the X server) reaches the model and
// the web pages as the model's z-order says; the window is the device's
// screen and turns with it.

#include "platform/device/device.h"
#include "platform/gtk/backend.h"
#include "platform/gtk/input_synth.h"
#include "platform/gtk/window_host.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "platform/web/web_view.h"
#include "support/e2e_wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace platform;
using platform::gtk::InputSynthesizer;
using platform::ui::Color;
using platform::ui::Point;
using platform::ui::Rect;

class GtkInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!InputSynthesizer::available()) GTEST_SKIP() << "no X11 display with the XTEST extension";
        gtk::Backend::initialize();
        useDevice("iphone8");
    }

    void TearDown() override {
        host.reset();
        window.reset();
        Device::setOrientation(1);
        ui::Application::shared().setDeviceOrientation(1);
        testsupport::spinFor(0.05);
    }

    void useDevice(const std::string& name) {
        Device::setCurrent(*Device::profileNamed(name));
        Device::setOrientation(1);
        ui::Application::shared().setDeviceOrientation(1);
    }

    void makeWindow() {
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(Color::white());
        host = gtk::Backend::createWindow(window);
    }

    bool hasSize(double w, double h) {
        auto s = host->allocatedSize();
        return s.width == w && s.height == h && window->frame().width == w && window->frame().height == h;
    }

    void show() {
        host->present();
        ASSERT_TRUE(testsupport::waitUntil([&] { return hasSize(window->frame().width, window->frame().height); }));
        ASSERT_TRUE(host->waitForFrame());
    }

    std::shared_ptr<ui::View> addView(const Rect& frame) {
        auto v = std::make_shared<ui::View>(frame);
        v->setBackgroundColor(Color::rgba(1, 0, 0));
        window->addSubview(v);
        return v;
    }

    // A page that records where it was clicked.
    std::shared_ptr<web::WebView> addRecordingPage(const Rect& frame) {
        auto web = std::make_shared<web::WebView>(frame);
        window->addSubview(web);
        web->loadHTMLString(
            "<html><head><title>ready</title><style>html,body{margin:0;height:100%;background:#0f0}</style></head>"
            "<body><script>window.clicks=[];document.addEventListener('click',function(e){"
            "window.clicks.push([e.clientX,e.clientY]);});</script></body></html>",
            std::string("http://localhost/"));
        EXPECT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("ready"); }));
        return web;
    }

    Json pageClicks(web::WebView& web) {
        std::optional<Json> result;
        bool done = false;
        web.evaluateJavaScript("JSON.stringify(window.clicks)", [&](std::optional<Json> r, std::optional<web::WebError>) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        if (!result || !result->is_string()) return Json();
        return Json::parse(result->get<std::string>(), nullptr, false);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<gtk::WindowHost> host;
};

TEST_F(GtkInput, AViewAboveAPageTakesTheClickAndThePageGetsTheRest) {
    makeWindow();
    auto web = addRecordingPage({0, 0, 375, 667});
    int webTaps = 0, viewTaps = 0;
    web->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++webTaps; }));
    auto above = addView({50, 200, 100, 100});
    above->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++viewTaps; }));
    show();
    testsupport::spinFor(0.3);  // the page paints and takes input

    ASSERT_TRUE(InputSynthesizer::click(*host, {100, 250}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return viewTaps == 1; }));
    ASSERT_TRUE(InputSynthesizer::click(*host, {250, 400}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return webTaps == 1; }));
    testsupport::spinFor(0.2);

    Json clicks = pageClicks(*web);
    ASSERT_TRUE(clicks.is_array()) << clicks.dump();
    ASSERT_EQ(clicks.size(), 1u) << "the page saw the click on the view above it: " << clicks.dump();
    EXPECT_EQ(clicks[0], Json::array({250, 400}));
    EXPECT_EQ(viewTaps, 1);
}

TEST_F(GtkInput, APageBelowAnotherPageGetsNoClicks) {
    makeWindow();
    auto lower = addRecordingPage({0, 0, 375, 667});
    auto upper = addRecordingPage({0, 300, 375, 200});
    show();
    testsupport::spinFor(0.3);
    ASSERT_TRUE(InputSynthesizer::click(*host, {100, 400}));
    ASSERT_TRUE(InputSynthesizer::click(*host, {100, 100}));
    testsupport::spinFor(0.3);
    EXPECT_EQ(pageClicks(*upper), Json::array({Json::array({100, 100})}));
    EXPECT_EQ(pageClicks(*lower), Json::array({Json::array({100, 100})}));
}

TEST_F(GtkInput, PointerGesturesReachTheModelsRecognisers) {
    makeWindow();
    auto target = addView({50, 100, 200, 300});
    int taps = 0, doubleTaps = 0, longPresses = 0;
    std::vector<ui::GestureState> panStates;
    Point translation;
    auto tap = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++taps; });
    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++doubleTaps; });
    doubleTap->numberOfTapsRequired = 2;
    tap->requireGestureRecognizerToFail(doubleTap);
    auto longPress = std::make_shared<ui::LongPressGestureRecognizer>([&](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureState::Began) ++longPresses;
    });
    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    pan->addTarget([&](ui::GestureRecognizer& g) {
        panStates.push_back(g.state());
        translation = static_cast<ui::PanGestureRecognizer&>(g).translationInView(nullptr);
    });
    for (auto r : std::vector<std::shared_ptr<ui::GestureRecognizer>>{tap, doubleTap, longPress, pan})
        target->addGestureRecognizer(r);
    show();

    // A click: one tap, once the double tap has failed.
    ASSERT_TRUE(InputSynthesizer::click(*host, {100, 200}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return taps == 1; }, 3));
    EXPECT_EQ(doubleTaps, 0);

    // A double click: one double tap, no single tap.
    ASSERT_TRUE(InputSynthesizer::click(*host, {100, 200}));
    testsupport::spinFor(0.08);
    ASSERT_TRUE(InputSynthesizer::click(*host, {100, 200}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return doubleTaps == 1; }, 3));
    testsupport::spinFor(0.5);
    EXPECT_EQ(taps, 1);

    // Press and hold: a long press.
    ASSERT_TRUE(InputSynthesizer::press(*host, {100, 200}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return longPresses == 1; }, 3));
    ASSERT_TRUE(InputSynthesizer::release(*host, {100, 200}));
    testsupport::spinFor(0.5);
    EXPECT_EQ(taps, 1);

    // A drag: a pan that follows the pointer.
    ASSERT_TRUE(InputSynthesizer::press(*host, {100, 200}));
    for (int i = 1; i <= 6; ++i) {
        testsupport::spinFor(0.03);
        ASSERT_TRUE(InputSynthesizer::moveTo(*host, {100.0 + 10 * i, 200.0 + 5 * i}));
    }
    testsupport::spinFor(0.03);
    ASSERT_TRUE(InputSynthesizer::release(*host, {160, 230}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !panStates.empty() && panStates.back() == ui::GestureState::Ended; }, 3));
    EXPECT_EQ(panStates.front(), ui::GestureState::Began);
    EXPECT_NEAR(translation.x, 60, 1);
    EXPECT_NEAR(translation.y, 30, 1);
    EXPECT_EQ(taps, 1);
}

TEST_F(GtkInput, TappingAnAlertsButtonRunsItsAction) {
    makeWindow();
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    show();
    std::string chosen;
    auto alert = ui::AlertController::make(std::string("Title"), std::string("Message"), ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::make("Cancel", ui::AlertActionStyle::Cancel,
                                           [&](ui::AlertAction& a) { chosen = a.title(); }));
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default,
                                           [&](ui::AlertAction& a) { chosen = a.title(); }));
    ASSERT_TRUE(ui::presentOverTopmost(alert, false));
    host->syncNow();
    ASSERT_TRUE(host->waitForFrame());
    auto ok = alert->buttonForAction(alert->actions()[1]);
    ASSERT_TRUE(ok);
    Rect r = ok->convertToWindow(ok->bounds());
    ASSERT_TRUE(InputSynthesizer::click(*host, r.center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chosen.empty(); }, 3));
    EXPECT_EQ(chosen, "OK");
}

TEST_F(GtkInput, TypingIntoAnAlertsTextFieldFillsIt) {
    makeWindow();
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    show();
    std::optional<std::string> answer;
    auto alert = ui::AlertController::make(std::string("Name?"), std::nullopt, ui::AlertControllerStyle::Alert);
    ASSERT_TRUE(alert->addTextField([](ui::TextField& f) { f.setPlaceholder("name"); }));
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default, [&](ui::AlertAction&) {
        answer = alert->textFields().front()->text();
    }));
    ASSERT_TRUE(ui::presentOverTopmost(alert, false));
    host->syncNow();
    ASSERT_TRUE(host->waitForFrame());
    auto field = alert->textFields().front();
    ASSERT_TRUE(InputSynthesizer::click(*host, field->convertToWindow(field->bounds()).center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return host->editedField() == field; }, 3));
    for (const char* key : {"h", "i"}) ASSERT_TRUE(InputSynthesizer::keys(*host, {key}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->text() == "hi"; }, 3)) << field->text();

    auto ok = alert->buttonForAction(alert->actions().front());
    ASSERT_TRUE(ok);
    ASSERT_TRUE(InputSynthesizer::click(*host, ok->convertToWindow(ok->bounds()).center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 3));
    EXPECT_EQ(*answer, "hi");
    EXPECT_EQ(host->editedField(), nullptr) << "editing goes on after the alert went";
}

TEST_F(GtkInput, TheWheelScrollsTheViewUnderThePointer) {
    makeWindow();
    auto scroll = std::make_shared<ui::ScrollView>(Rect{0, 20, 375, 300});
    scroll->setContentSize({375, 2000});
    window->addSubview(scroll);
    auto web = std::make_shared<web::WebView>(Rect{0, 340, 375, 327});
    window->addSubview(web);
    web->loadHTMLString("<html><head><title>ready</title></head><body style='margin:0'>"
                        "<div style='height:3000px;background:#0f0'></div></body></html>",
                        std::string("http://localhost/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("ready"); }));
    show();
    testsupport::spinFor(0.3);

    ASSERT_TRUE(InputSynthesizer::scroll(*host, {187, 150}, 3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return scroll->contentOffset().y > 0; }, 3));
    testsupport::spinFor(0.1);
    EXPECT_EQ(scroll->contentOffset().y, 120);
    // It stops at the top.
    ASSERT_TRUE(InputSynthesizer::scroll(*host, {187, 150}, -10));
    ASSERT_TRUE(testsupport::waitUntil([&] { return scroll->contentOffset().y == 0; }, 3));

    // Over the page, the page scrolls and the scroll view stays.
    ASSERT_TRUE(InputSynthesizer::scroll(*host, {187, 500}, 3));
    double pageScroll = 0;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            bool done = false;
            web->evaluateJavaScript("window.scrollY", [&](std::optional<Json> r, std::optional<web::WebError>) {
                if (r && r->is_number()) pageScroll = r->get<double>();
                done = true;
            });
            testsupport::waitUntil([&] { return done; }, 2);
            return pageScroll > 0;
        },
        5));
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(GtkInput, WindowHasTheDevicesScreenSizeAndTurnsWithTheKeys) {
    useDevice("iphonese");
    makeWindow();
    show();
    EXPECT_TRUE(hasSize(320, 568));

    // Ctrl+Left: the device turns counter-clockwise, the interface to landscape right.
    ASSERT_TRUE(InputSynthesizer::keys(*host, {"Control_L", "Left"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return hasSize(568, 320); }, 5))
        << host->allocatedSize().width << " x " << host->allocatedSize().height;
    EXPECT_EQ(Device::orientation(), 3);

    ASSERT_TRUE(InputSynthesizer::keys(*host, {"Control_L", "Right"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return hasSize(320, 568); }, 5));
    EXPECT_EQ(Device::orientation(), 1);

    ASSERT_TRUE(InputSynthesizer::keys(*host, {"Control_L", "Right"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return hasSize(568, 320); }, 5));
    EXPECT_EQ(Device::orientation(), 4);
}

TEST_F(GtkInput, WindowStaysWhenThePageAllowsOnlyPortrait) {
    class PortraitOnly : public ui::ViewController {
    public:
        int supportedInterfaceOrientations() const override { return ui::orientation_mask::Portrait; }
    };
    makeWindow();
    window->setRootViewController(std::make_shared<PortraitOnly>());
    window->makeKeyAndVisible();
    show();
    host->rotateDevice(-1);
    testsupport::spinFor(0.3);
    EXPECT_EQ(Device::orientation(), 1);
    EXPECT_TRUE(hasSize(375, 667));
}

}  // namespace
