// Real pointer and key input (through the X server) reaches the model and
// the web pages as the model's z-order says; the window is the device's
// screen and turns with it.

#include "platform/device/address_book.h"
#include "platform/device/device.h"
#include "platform/gtk/backend.h"
#include "platform/gtk/input_synth.h"
#include "platform/gtk/window_host.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/application_delegate.h"
#include "platform/ui/permission.h"
#include "platform/ui/gesture.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "platform/web/web_view.h"
#include "services/vq_qr_view_controller.h"
#include "support/e2e_wait.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

// Last: the X11 headers define names as macros.
#include <gdk/x11/gdkx.h>

#include <memory>
#include <string>

namespace {

using namespace platform;
using platform::gtk::InputSynthesizer;
using platform::ui::Color;
using platform::ui::Point;
using platform::ui::Rect;

// Fixture for every test here: SetUp skips the test when no X display with XTEST can carry
// synthetic input, then starts the GTK backend with the iphone8 profile in portrait. Each test
// builds its own window and host through makeWindow, and TearDown releases them and turns device
// and application back to orientation 1 so a turned test does not leak into the next.
class GtkInput : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp keeps the test body from running, so no test body runs without a
        // display that can take synthesized clicks and keys.
        if (!InputSynthesizer::available()) GTEST_SKIP() << "no X11 display with the XTEST extension";
        gtk::Backend::initialize();
        useDevice("iphone8");
    }

    void TearDown() override {
        // The host is released before the window it was created from, the reverse of the order in
        // makeWindow.
        host.reset();
        window.reset();
        // Both the device and the application carry an orientation and the rotation tests change
        // both, so both go back to 1 (portrait).
        Device::setOrientation(1);
        ui::Application::shared().setDeviceOrientation(1);
        // A short turn of the main loop lets events from the torn-down window settle before the
        // next test builds its own.
        testsupport::spinFor(0.05);
    }

    // Switches the device profile and resets both orientations to portrait. It must run before
    // makeWindow, because the window takes its size from the current profile: "iphonese" gives 320
    // x 568 and the default "iphone8" gives 375 x 667.
    void useDevice(const std::string& name) {
        Device::setCurrent(*Device::profileNamed(name));
        Device::setOrientation(1);
        ui::Application::shared().setDeviceOrientation(1);
    }

    // The window is only a model until createWindow pairs it with a GTK host; nothing is on screen
    // until show() presents the host.
    void makeWindow() {
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(Color::white());
        host = gtk::Backend::createWindow(window);
    }

    // True only when the GTK allocation and the model's frame both have exactly this size, so a
    // wait on it covers both sides of a rotation. After Ctrl+Left on an iphonese, for example,
    // both must read 568 x 320.
    bool hasSize(double w, double h) {
        auto s = host->allocatedSize();
        return s.width == w && s.height == h && window->frame().width == w && window->frame().height == h;
    }

    void show() {
        host->present();
        // The model side compares the frame with itself, so this wait really holds until the GTK
        // allocation matches the window's frame. The frame wait after it makes sure something was
        // painted before input is sent.
        ASSERT_TRUE(testsupport::waitUntil([&] { return hasSize(window->frame().width, window->frame().height); }));
        ASSERT_TRUE(host->waitForFrame());
    }

    // Adds a red view on top of every earlier subview. The click tests rely on later subviews
    // lying above earlier ones.
    std::shared_ptr<ui::View> addView(const Rect& frame) {
        auto v = std::make_shared<ui::View>(frame);
        v->setBackgroundColor(Color::rgba(1, 0, 0));
        window->addSubview(v);
        return v;
    }

    // A page that records where it was clicked.
    std::shared_ptr<web::WebView> addRecordingPage(const Rect& frame) {
        // The page stores each click's clientX and clientY in window.clicks. Its title becomes
        // "ready" once the document with that script has loaded, so waiting on the title means
        // clicks will be recorded.
        auto web = std::make_shared<web::WebView>(frame);
        window->addSubview(web);
        web->loadHTMLString(
            "<html><head><title>ready</title><style>html,body{margin:0;height:100%;background:#0f0}</style></head>"
            "<body><script>window.clicks=[];document.addEventListener('click',function(e){"
            "window.clicks.push([e.clientX,e.clientY]);});</script></body></html>",
            std::string("http://localhost/"));
        // This is an EXPECT, so a page that never became ready is still returned and the test
        // fails later on its clicks.
        EXPECT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("ready"); }));
        return web;
    }

    // Reads window.clicks back as JSON text and parses it without exceptions. A single click at
    // (250, 400) comes back as "[[250,400]]", an array holding one pair. A non-string result gives
    // a null Json.
    Json pageClicks(web::WebView& web) {
        Json result = evaluate(web, "JSON.stringify(window.clicks)");
        if (!result.is_string()) return Json();
        return Json::parse(result.get<std::string>(), nullptr, false);
    }

    // Runs a script in the page and answers its value (null when it failed).
    Json evaluate(web::WebView& web, const std::string& script) {
        // The result arrives in a callback; waitUntil turns the main loop until that callback has
        // run. The error argument is ignored, so a failed script and a missing value both come
        // back as null Json.
        std::optional<Json> result;
        bool done = false;
        web.evaluateJavaScript(script, [&](std::optional<Json> r, std::optional<web::WebError>) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        return result.value_or(Json());
    }

    // Presses at `from`, moves there in small steps and releases.
    void dragTo(Point from, Point to, int steps = 10) {
        // Each intermediate point is linear in i. For (187,150) to (187,350) with 10 steps the
        // pointer moves 20 px at a time to 170, 190, …, 350, so the last move lands exactly on
        // `to` and the release happens where the pointer already is.
        ASSERT_TRUE(InputSynthesizer::press(*host, from));
        for (int i = 1; i <= steps; ++i) {
            // The pause before each move gives the main loop time to deliver each motion as its
            // own event, so recognisers see a drag rather than one jump.
            testsupport::spinFor(0.03);
            ASSERT_TRUE(InputSynthesizer::moveTo(
                *host, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}));
        }
        testsupport::spinFor(0.05);
        ASSERT_TRUE(InputSynthesizer::release(*host, to));
    }

    // The model window under test; host is the GTK window that shows it and feeds it real input.
    // makeWindow sets both, and TearDown releases both.
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<gtk::WindowHost> host;
};

// A full-screen page with its own tap recogniser, and a 100 x 100 view above it at (50,200). The
// click at (100,250) falls inside the view (x 50–150, y 200–300) and the click at (250,400) falls
// outside it, so the page must record only the second click.
TEST_F(GtkInput, AViewAboveAPageTakesTheClickAndThePageGetsTheRest) {
    makeWindow();
    auto web = addRecordingPage({0, 0, 375, 667});
    int webTaps = 0, viewTaps = 0;
    web->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++webTaps; }));
    auto above = addView({50, 200, 100, 100});
    above->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++viewTaps; }));
    show();
    testsupport::spinFor(0.3);  // the page paints and takes input

    ASSERT_TRUE(InputSynthesizer::click(*host, {100, 250}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return viewTaps == 1; }));
    ASSERT_TRUE(InputSynthesizer::click(*host, {250, 400}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return webTaps == 1; }));
    // Lets the page's click handler run before window.clicks is read.
    testsupport::spinFor(0.2);

    Json clicks = pageClicks(*web);
    ASSERT_TRUE(clicks.is_array()) << clicks.dump();
    ASSERT_EQ(clicks.size(), 1u) << "the page saw the click on the view above it: " << clicks.dump();
    EXPECT_EQ(clicks[0], Json::array({250, 400}));
    EXPECT_EQ(viewTaps, 1);
}

// The upper page covers y 300–500. The click at (100,400) lands inside it, 100 px below its top,
// so it records (100,100) in its own coordinates. The click at (100,100) reaches only the lower
// page. Both pages therefore expect the same single pair, one from each click.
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

// Four recognisers share one view. The single tap must wait for the double tap to fail, the long
// press counts only its Began state, and the pan records every state it reports together with its
// translation in window coordinates (nullptr).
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
    // The single tap fires only after the double tap has given up, hence the wait of up to 3
    // seconds.
    ASSERT_TRUE(testsupport::waitUntil([&] { return taps == 1; }, 3));
    EXPECT_EQ(doubleTaps, 0);

    // A double click: one double tap, no single tap.
    ASSERT_TRUE(InputSynthesizer::click(*host, {100, 200}));
    // The short gap keeps the two clicks together as one double tap.
    testsupport::spinFor(0.08);
    ASSERT_TRUE(InputSynthesizer::click(*host, {100, 200}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return doubleTaps == 1; }, 3));
    // Half a second leaves room for a late single tap, which would raise taps above 1.
    testsupport::spinFor(0.5);
    EXPECT_EQ(taps, 1);

    // Press and hold: a long press.
    ASSERT_TRUE(InputSynthesizer::press(*host, {100, 200}));
    // The press is held until the long press begins. The release that follows must not count as a
    // tap, which the later check of taps verifies.
    ASSERT_TRUE(testsupport::waitUntil([&] { return longPresses == 1; }, 3));
    ASSERT_TRUE(InputSynthesizer::release(*host, {100, 200}));
    testsupport::spinFor(0.5);
    EXPECT_EQ(taps, 1);

    // A drag: a pan that follows the pointer.
    ASSERT_TRUE(InputSynthesizer::press(*host, {100, 200}));
    // Six moves of (+10, +5) from (100,200) reach (160,230), where the pointer is released. The
    // pan's translation should therefore be about (60, 30), within 1 px.
    for (int i = 1; i <= 6; ++i) {
        testsupport::spinFor(0.03);
        ASSERT_TRUE(InputSynthesizer::moveTo(*host, {100.0 + 10 * i, 200.0 + 5 * i}));
    }
    testsupport::spinFor(0.03);
    ASSERT_TRUE(InputSynthesizer::release(*host, {160, 230}));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !panStates.empty() && panStates.back() == ui::GestureState::Ended; }, 3));
    EXPECT_EQ(panStates.front(), ui::GestureState::Began);
    EXPECT_NEAR(translation.x, 60, 1);
    EXPECT_NEAR(translation.y, 30, 1);
    EXPECT_EQ(taps, 1);
}

// The alert's second action is OK, because Cancel was added first. syncNow followed by
// waitForFrame makes sure the alert's buttons are laid out and drawn before their window position
// is read.
TEST_F(GtkInput, TappingAnAlertsButtonRunsItsAction) {
    makeWindow();
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    show();
    std::string chosen;
    auto alert =
        ui::AlertController::make(std::string("Title"), std::string("Message"), ui::AlertControllerStyle::Alert);
    alert->addAction(
        ui::AlertAction::make("Cancel", ui::AlertActionStyle::Cancel, [&](ui::AlertAction& a) { chosen = a.title(); }));
    alert->addAction(
        ui::AlertAction::make("OK", ui::AlertActionStyle::Default, [&](ui::AlertAction& a) { chosen = a.title(); }));
    ASSERT_TRUE(ui::presentOverTopmost(alert, false));
    host->syncNow();
    ASSERT_TRUE(host->waitForFrame());
    auto ok = alert->buttonForAction(alert->actions()[1]);
    ASSERT_TRUE(ok);
    // convertToWindow gives the button's rect in window coordinates, which are the coordinates the
    // synthesizer clicks in.
    Rect r = ok->convertToWindow(ok->bounds());
    ASSERT_TRUE(InputSynthesizer::click(*host, r.center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chosen.empty(); }, 3));
    EXPECT_EQ(chosen, "OK");
}

// Clicking the field must start an edit on the host (editedField). Each key is sent as its own
// call, and the OK action reads the field's text when it runs.
TEST_F(GtkInput, TypingIntoAnAlertsTextFieldFillsIt) {
    makeWindow();
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    show();
    std::optional<std::string> answer;
    auto alert = ui::AlertController::make(std::string("Name?"), std::nullopt, ui::AlertControllerStyle::Alert);
    ASSERT_TRUE(alert->addTextField([](ui::TextField& f) { f.setPlaceholder("name"); }));
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default,
                                           [&](ui::AlertAction&) { answer = alert->textFields().front()->text(); }));
    ASSERT_TRUE(ui::presentOverTopmost(alert, false));
    host->syncNow();
    ASSERT_TRUE(host->waitForFrame());
    auto field = alert->textFields().front();
    ASSERT_TRUE(InputSynthesizer::click(*host, field->convertToWindow(field->bounds()).center()));
    // The keys are sent only once the host reports this field as the one being edited; sent
    // earlier, they would not reach it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return host->editedField() == field; }, 3));
    for (const char* key : {"h", "i"}) ASSERT_TRUE(InputSynthesizer::keys(*host, {key}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->text() == "hi"; }, 3)) << field->text();

    auto ok = alert->buttonForAction(alert->actions().front());
    ASSERT_TRUE(ok);
    ASSERT_TRUE(InputSynthesizer::click(*host, ok->convertToWindow(ok->bounds()).center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 3));
    EXPECT_EQ(*answer, "hi");
    // Dismissing the alert must also end the edit on the host.
    EXPECT_EQ(host->editedField(), nullptr) << "editing goes on after the alert went";
}

// A 2000 px tall scroll view at y 20–320 sits above a page at y 340–667. Three wheel notches at
// (187,150) must move the scroll view by exactly 120 (40 per notch), and ten notches up must stop
// it at 0 rather than going negative.
TEST_F(GtkInput, TheWheelScrollsTheViewUnderThePointer) {
    makeWindow();
    auto scroll = std::make_shared<ui::ScrollView>(Rect{0, 20, 375, 300});
    scroll->setContentSize({375, 2000});
    window->addSubview(scroll);
    auto web = std::make_shared<web::WebView>(Rect{0, 340, 375, 327});
    window->addSubview(web);
    web->loadHTMLString(
        "<html><head><title>ready</title></head><body style='margin:0'>"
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

// The iphonese screen is 320 x 568. From portrait (1), Ctrl+Left gives orientation 3, Ctrl+Right
// returns to 1, and a second Ctrl+Right gives 4. Both landscape orientations make the window 568 x
// 320.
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

// A root controller that supports only portrait refuses the turn. The device stays at 1 and the
// window keeps the iphone8's 375 x 667. Because nothing changes, the test waits a fixed time
// instead of waiting for a condition.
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

// ---- the phone's contracts in the window ----

TEST_F(GtkInput, ALongPressOnALinkTakesTheRestOfThePressFromThePage) {
    // The paragraph takes y 0–100 and the link block y 100–300, so (180,200) lies on the link. The
    // listeners run in the capture phase, so each mousedown, mouseup and click is recorded before
    // the page itself handles it.
    makeWindow();
    auto web = std::make_shared<web::WebView>(Rect{0, 0, 375, 667});
    window->addSubview(web);
    web->loadHTMLString(
        "<html><head><title>ready</title><style>body{margin:0;font:20px sans-serif}</style></head><body>"
        "<p style='height:100px;margin:0'>Words that a dragging pointer would select</p>"
        "<a href='#followed' style='display:block;height:200px;background:#0f0'>a link</a>"
        "<script>window.events=[];['mousedown','mouseup','click'].forEach(function(n){"
        "document.addEventListener(n,function(){events.push(n);},true);});</script></body></html>",
        std::string("http://localhost/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("ready"); }));
    int longPresses = 0;
    // As the page's long-press menu: a second's press, taking the touch.
    auto longPress = std::make_shared<ui::LongPressGestureRecognizer>([&](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureState::Began) ++longPresses;
    });
    // A one-second press is needed, well inside the 5 s wait below.
    longPress->minimumPressDuration = 1.0;
    web->addGestureRecognizer(longPress);
    show();
    testsupport::spinFor(0.3);

    ASSERT_TRUE(InputSynthesizer::press(*host, {180, 200}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return longPresses == 1; }, 5));
    testsupport::spinFor(0.1);
    ASSERT_TRUE(InputSynthesizer::release(*host, {180, 200}));
    testsupport::spinFor(0.5);
    // Once the long press has begun, the release must not reach the page: the page saw only the
    // first mousedown, so no mouseup, no click and no navigation follow.
    EXPECT_EQ(evaluate(*web, "events.join(' ')"), Json("mousedown")) << "no release, no click";
    EXPECT_EQ(evaluate(*web, "location.hash"), Json("")) << "the link was not followed";

    // The page is not left holding a press: moving over its text selects nothing.
    ASSERT_TRUE(InputSynthesizer::moveTo(*host, {10, 50}));
    for (int x = 40; x <= 340; x += 60) {
        testsupport::spinFor(0.03);
        ASSERT_TRUE(InputSynthesizer::moveTo(*host, {static_cast<double>(x), 50}));
    }
    testsupport::spinFor(0.2);
    EXPECT_EQ(evaluate(*web, "String(window.getSelection())"), Json(""));

    // A plain click still follows the link.
    ASSERT_TRUE(InputSynthesizer::click(*host, {180, 200}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return evaluate(*web, "location.hash") == Json("#followed"); }, 5));
    // The first mousedown is left over from the long press; the plain click adds a full mousedown,
    // mouseup, click sequence.
    EXPECT_EQ(evaluate(*web, "events.join(' ')"), Json("mousedown mousedown mouseup click"));
    EXPECT_EQ(longPresses, 1);
}

// A drag down from the top of the page moves the web view's own scroll view, not the page. lowest
// records the most negative content offset reached during the drag, and the screenshot is taken
// while the header is still pulled.
TEST_F(GtkInput, APullAtThePagesTopReachesItsScrollViewAndRefreshes) {
    makeWindow();
    auto web = std::make_shared<web::WebView>(Rect{0, 0, 375, 667});
    window->addSubview(web);
    web->loadHTMLString(
        "<html><head><title>ready</title></head><body style='margin:0'>"
        "<div style='height:3000px;background:linear-gradient(#0f0,#00f)'></div></body></html>",
        std::string("http://localhost/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("ready"); }));
    int refreshes = 0;
    auto header = std::make_shared<ui::RefreshHeader>([&] { ++refreshes; });
    header->setLastUpdatedText("REFRESH");
    web->scrollView()->setRefreshHeader(header);
    show();
    testsupport::spinFor(0.3);
    auto scrollY = [&] { return evaluate(*web, "window.scrollY").get<double>(); };

    // A drag down from the page's top.
    double lowest = 0;
    ASSERT_TRUE(InputSynthesizer::press(*host, {187, 150}));
    for (int i = 1; i <= 10; ++i) {
        testsupport::spinFor(0.03);
        ASSERT_TRUE(InputSynthesizer::moveTo(*host, {187, 150.0 + 20 * i}));
        testsupport::spinFor(0.01);
        // Content offsets above the top are negative, so the minimum records how far the pull
        // went.
        lowest = std::min(lowest, web->scrollView()->contentOffset().y);
    }
    EXPECT_EQ(header->state(), ui::RefreshHeader::State::Pulling);
    ASSERT_TRUE(host->waitForFrame());
    std::string path = ::testing::TempDir() + "vq-pull.png";
    ASSERT_TRUE(host->saveScreenshot(path));
    ASSERT_TRUE(InputSynthesizer::release(*host, {187, 350}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshes == 1; }, 5));
    // The refresh fired, the pull went past the header's height, and the page itself never
    // scrolled.
    EXPECT_LT(lowest, -ui::RefreshHeader::kHeight) << "the content followed the pull";
    EXPECT_EQ(scrollY(), 0);
    auto shot = testsupport::Screenshot::load(path);
    ASSERT_TRUE(shot);
    // The page moved down with the pull: above it, the header on the window's white.
    EXPECT_EQ(shot->at(30, 40), (testsupport::Rgba{255, 255, 255, 255}));
    // The page's top (green) must appear shifted down by the pull. If lowest were -120, for
    // example, the pixel checked would be (10, 130).
    EXPECT_TRUE(testsupport::near(shot->at(10, -lowest + 10), {0, 255, 0, 255}, 30)) << shot->at(10, -lowest + 10);
    // The header is closed and given 0.6 s to settle before the next phase.
    header->endRefreshing();
    testsupport::spinFor(0.6);

    // Scrolled down, the page keeps its drags and the wheel.
    ASSERT_TRUE(InputSynthesizer::scroll(*host, {187, 300}, 5));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !web->isPageAtTop(); }, 5)) << "the page reports leaving its top";
    EXPECT_GT(scrollY(), 0);
    dragTo({187, 150}, {187, 350});
    ASSERT_TRUE(InputSynthesizer::scroll(*host, {187, 300}, -1));
    testsupport::spinFor(0.6);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(web->scrollView()->contentOffset().y, 0);

    // Back at the top, the wheel pulls too; a pause lets go.
    ASSERT_TRUE(InputSynthesizer::scroll(*host, {187, 300}, -20));
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->isPageAtTop(); }, 5));
    testsupport::spinFor(0.5);
    ASSERT_TRUE(InputSynthesizer::scroll(*host, {187, 300}, -3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshes == 2; }, 5));
    EXPECT_EQ(scrollY(), 0);
}

// A small window manager on the test's display, for as long as the test runs.
class WindowManager {
public:
    // Starts openbox searching PATH, with its output discarded and the child left unreaped so the
    // destructor can wait for it. If the spawn fails, the message is kept and pid_ is 0.
    WindowManager() {
        const char* argv[] = {"openbox", "--sm-disable", nullptr};
        GError* error = nullptr;
        auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                 G_SPAWN_STDERR_TO_DEV_NULL);
        if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, flags, nullptr, nullptr, &pid_, &error)) {
            failure_ = error ? error->message : "cannot start openbox";
            g_clear_error(&error);
            pid_ = 0;
        }
    }
    // A pid_ of 0 means nothing was started. Otherwise the child gets SIGTERM and waitpid blocks
    // until it has exited.
    ~WindowManager() {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
    }
    // Empty when openbox started.
    const std::string& failure() const { return failure_; }
    // Waits until the display says a window manager that can minimise runs.
    bool ready() {
        // Only an X11 display can be asked about window-manager hints.
        auto* display = gdk_display_get_default();
        if (!GDK_IS_X11_DISPLAY(display)) return false;
        auto* screen = gdk_x11_display_get_screen(display);
        // The display looks again at most every 15 seconds.
        return testsupport::waitUntil(
            [&] { return gdk_x11_screen_supports_net_wm_hint(screen, "_NET_WM_STATE_HIDDEN"); }, 20);
    }

private:
    // Process id of the spawned openbox; 0 when none runs.
    GPid pid_ = 0;
    std::string failure_;
};

// Records each lifecycle callback's name in call order, so a test can compare the exact sequence.
class StateRecorder : public ui::ApplicationDelegate {
public:
    void applicationWillResignActive(ui::Application&) override { calls.push_back("willResignActive"); }
    void applicationDidEnterBackground(ui::Application&) override { calls.push_back("didEnterBackground"); }
    void applicationWillEnterForeground(ui::Application&) override { calls.push_back("willEnterForeground"); }
    void applicationDidBecomeActive(ui::Application&) override { calls.push_back("didBecomeActive"); }
    std::vector<std::string> calls;
};

// Needs a running window manager to minimise the window. Application events are reset and
// relaunched with the recorder as delegate, and the host is told to follow the application's
// state. Calls recorded before the window became Active are cleared, so only the suspend and the
// return are compared.
TEST_F(GtkInput, SuspendMinimisesTheWindowAndBringingItBackMakesTheApplicationActive) {
    WindowManager manager;
    ASSERT_TRUE(manager.failure().empty()) << manager.failure() << " (scripts/install-deps.sh installs openbox)";
    ASSERT_TRUE(manager.ready());
    auto recorder = std::make_shared<StateRecorder>();
    ui::ApplicationEvents::resetForTesting();
    ui::ApplicationEvents::setDelegate(recorder);
    ui::ApplicationEvents::launch();
    makeWindow();
    show();
    host->followApplicationState();
    auto& app = ui::Application::shared();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.state() == ui::ApplicationState::Active; }, 5));
    auto minimized = [&] {
        // The surface can be null before the window is realised, which counts as not minimised.
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(host->gtkWindow()));
        return surface && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
    };
    recorder->calls.clear();

    // Suspending must minimise the window and report resign-active, then background, in that
    // order.
    app.suspend();  // what the page's exit call does
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.state() == ui::ApplicationState::Background; }, 5));
    EXPECT_TRUE(minimized()) << "the window went away";
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willResignActive", "didEnterBackground"}));

    recorder->calls.clear();
    // Presenting the window again must bring back foreground, then active.
    gtk_window_present(host->gtkWindow());
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.state() == ui::ApplicationState::Active; }, 5));
    EXPECT_FALSE(minimized());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willEnterForeground", "didBecomeActive"}));
    // The events and the suspender are cleared so that later tests start without them.
    ui::ApplicationEvents::resetForTesting();
    app.setSuspender(nullptr);
}

// Runs only when no window manager advertises hiding. Here the state becomes Background and the
// window is hidden as soon as suspend returns, with no wait. The state is set to Active first
// because no launch has run.
TEST_F(GtkInput, WithoutAWindowManagerSuspendHidesTheWindowUntilItIsPresented) {
    auto* display = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(display) &&
        gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(display), "_NET_WM_STATE_HIDDEN"))
        GTEST_SKIP() << "a window manager runs on this display";
    makeWindow();
    show();
    host->followApplicationState();
    auto& app = ui::Application::shared();
    app.setState(ui::ApplicationState::Active);
    app.suspend();
    EXPECT_EQ(app.state(), ui::ApplicationState::Background);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(host->gtkWindow())));
    host->present();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.state() == ui::ApplicationState::Active; }, 5));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(host->gtkWindow())));
    app.setSuspender(nullptr);
}

TEST_F(GtkInput, AContactPickerTakesClicksOnItsRowsAndOnCancelAfterATurn) {
    class Delegate : public ui::ContactPickerDelegate {
    public:
        void contactPicker(ui::ContactPickerViewController&, const Contact& c) override {
            picked.push_back(c.givenName);
        }
        void contactPickerDidCancel(ui::ContactPickerViewController&) override { ++cancelled; }
        std::vector<std::string> picked;
        int cancelled = 0;
    };
    // Two vCards; the N field is family;given, so the given names are San and Si. The environment
    // variable points the contact store at this file for the test.
    std::string book = ::testing::TempDir() + "vq-picker.vcf";
    std::ofstream(book) << "BEGIN:VCARD\nVERSION:3.0\nN:Zhang;San;;;\nEND:VCARD\n"
                           "BEGIN:VCARD\nVERSION:3.0\nN:Li;Si;;;\nEND:VCARD\n";
    setenv("VQ_CONTACTS_FILE", book.c_str(), 1);
    auto delegate = std::make_shared<Delegate>();
    makeWindow();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    show();
    // Each call presents a new picker with animation and waits 0.6 s plus a frame, so its rows and
    // bar are laid out before they are clicked.
    auto present = [&] {
        auto picker = std::make_shared<ui::ContactPickerViewController>();
        picker->delegate = delegate;
        EXPECT_TRUE(window->rootViewController()->presentViewController(picker, true));
        testsupport::spinFor(0.6);
        host->waitForFrame();
        return picker;
    };
    auto centre = [](const std::shared_ptr<ui::View>& v) { return v->convertToWindow(v->bounds()).center(); };

    auto picker = present();
    ASSERT_EQ(picker->rows().size(), 2u);
    std::string path = ::testing::TempDir() + "vq-picker.png";
    ASSERT_TRUE(host->saveScreenshot(path));
    // The second row must deliver the contact with given name "Si".
    ASSERT_TRUE(InputSynthesizer::click(*host, centre(picker->rows()[1])));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate->picked.empty(); }, 3));
    EXPECT_EQ(delegate->picked, std::vector<std::string>{"Si"});
    auto shot = testsupport::Screenshot::load(path);
    ASSERT_TRUE(shot);
    // The top 64 px bar must hold more than 50 dark pixels (red below 100), meaning its title and
    // Cancel were drawn.
    EXPECT_GT(shot->count({0, 0, 375, 64}, [](const testsupport::Rgba& c) { return c.r < 100; }), 50)
        << "the bar shows its title and Cancel";
    testsupport::spinFor(0.6);

    picker = present();
    // Ctrl+Right turns the iphone8 screen to 667 x 375. Cancel is clicked at its position after
    // the turn, so it only succeeds if the picker's layout followed the rotation.
    ASSERT_TRUE(InputSynthesizer::keys(*host, {"Control_L", "Right"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return hasSize(667, 375); }, 5));
    testsupport::spinFor(0.2);
    ASSERT_TRUE(InputSynthesizer::click(*host, centre(picker->cancelButton())));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->cancelled == 1; }, 3));
    unsetenv("VQ_CONTACTS_FILE");
}

TEST_F(GtkInput, TheScanScreenTurnsWithTheDeviceAndItsCancelTakesAClick) {
    // Camera access is marked authorized before the scan screen is built. The wait for cancel()
    // covers the time the screen takes to create its controls.
    ui::Permission::setStatus(ui::AccessKind::Camera, ui::AccessStatus::Authorized);
    makeWindow();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    show();
    auto screen = std::make_shared<VQQrViewController>();
    ASSERT_TRUE(window->rootViewController()->presentViewController(screen, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->cancel() != nullptr; }, 3));

    // After Ctrl+Right the window is 667 x 375. The scan rectangle must already be laid out for
    // that size (width 547), and the screenshot must show near-white pixels in a 10 x 50 strip
    // around its right edge.
    ASSERT_TRUE(InputSynthesizer::keys(*host, {"Control_L", "Right"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return hasSize(667, 375); }, 5));
    ASSERT_TRUE(host->waitForFrame());
    std::string path = ::testing::TempDir() + "vq-scan-turned.png";
    ASSERT_TRUE(host->saveScreenshot(path));
    Rect scan = screen->scanRect();
    EXPECT_EQ(scan.width, 547) << "the frame is drawn for the turned screen";
    auto shot = testsupport::Screenshot::load(path);
    ASSERT_TRUE(shot);
    // The rectangle's right edge (a white line) is drawn where it now is.
    EXPECT_GT(shot->countNear({scan.maxX() - 5, 150, 10, 50}, {255, 255, 255, 255}, 60), 30);

    Rect cancel = screen->cancel()->convertToWindow(screen->cancel()->bounds());
    // In landscape the window is 375 tall, so Cancel's bottom must fit within it; clicking its
    // centre must dismiss the presented screen.
    EXPECT_LE(cancel.maxY(), 375) << "Cancel is on screen";
    ASSERT_TRUE(InputSynthesizer::click(*host, cancel.center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window->rootViewController()->presentedViewController(); }, 3))
        << "Cancel closed the screen";
}

}  // namespace
