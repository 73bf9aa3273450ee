// The GTK backend draws the view model: colours, alpha, corners, clipping,
// borders, images, text, the status bar, bars, HUDs, alerts and spinners,
// with web pages in their place in the z-order. Checked on screenshots.

#include "platform/device/device.h"
#include "platform/gtk/backend.h"
#include "platform/gtk/window_host.h"
#include "platform/media/image.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "platform/web/web_view.h"
#include "support/e2e_wait.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform;
using platform::ui::Color;
using platform::ui::Rect;
using testsupport::Rgba;
using testsupport::Screenshot;

// Draws view models through a real GTK WindowHost on a 375 by 667 point profile and checks the
// pixels of saved screenshots. Each test adds views to the fixture's white window. show() waits
// until the host has the device's size and has drawn a frame, then shoot() pushes model changes,
// waits for a frame, saves a PNG and loads it back. Web pages paint on their own schedule, so
// tests with them poll through shootUntil. Pixels are compared with testsupport::near and a
// tolerance, or counted in rectangles with predicates such as isDark and isLight.
const Rgba kWhite{255, 255, 255, 255};
const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// All three channels must pass, so a mid-grey or coloured anti-aliased edge counts as neither dark
// nor light and does not disturb the counts.
bool isDark(const Rgba& c) { return c.r < 100 && c.g < 100 && c.b < 100; }
bool isLight(const Rgba& c) { return c.r > 200 && c.g > 200 && c.b > 200; }

class GtkRender : public ::testing::Test {
protected:
    // Application::shared outlives each test, and the status bar test changes its style and hides
    // it, so both are reset here for every test.
    void SetUp() override {
        gtk::Backend::initialize();
        Device::setCurrent(*Device::profileNamed("iphone8"));
        Device::setOrientation(1);
        auto& app = ui::Application::shared();
        app.setStatusBarHidden(false);
        app.setStatusBarStyle(0);
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(Color::white());
        host = gtk::Backend::createWindow(window);
        // The directory name joins the process id and the test's name, giving each test its own
        // folder of screenshots.
        dir =
            std::filesystem::temp_directory_path() / ("vq-gtk-render-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }

    // The host is released before the model it draws, and the short spin lets the main loop finish
    // the teardown before the next test builds its window.
    void TearDown() override {
        host.reset();
        window.reset();
        testsupport::spinFor(0.05);
        std::error_code ec;
        // Kept for a look when the test failed or VQ_KEEP_SCREENSHOTS is set.
        if (!::testing::Test::HasFailure() && !std::getenv("VQ_KEEP_SCREENSHOTS")) std::filesystem::remove_all(dir, ec);
    }

    // Until the allocated size matches the model's frame, a screenshot would have the wrong size
    // and every probe coordinate would be off.
    void show() {
        host->present();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto s = host->allocatedSize();
            return s.width == window->frame().width && s.height == window->frame().height;
        })) << "the window never got the device's size";
        ASSERT_TRUE(host->waitForFrame());
    }

    // syncNow pushes the model's latest changes to the host and the frame wait lets them reach the
    // screen; a failed save is a non-fatal expectation, and the caller's ASSERT on the returned
    // pointer stops the test if loading fails.
    std::unique_ptr<Screenshot> shoot(const std::string& name) {
        host->syncNow();
        host->waitForFrame();
        std::string path = (dir / (name + ".png")).string();
        std::string error;
        EXPECT_TRUE(host->saveScreenshot(path, &error)) << error;
        return Screenshot::load(path);
    }

    // Screenshots until `ok` holds for one (web pages paint when they are ready).
    std::unique_ptr<Screenshot> shootUntil(const std::string& name, const std::function<bool(const Screenshot&)>& ok,
                                           double timeout = 10) {
        std::unique_ptr<Screenshot> shot;
        testsupport::waitUntil(
            [&] {
                shot = shoot(name);
                return shot && ok(*shot);
            },
            timeout);
        return shot;
    }

    // An empty colour leaves the view without a background; with no parent the view goes straight
    // onto the window.
    std::shared_ptr<ui::View> addView(const Rect& frame, std::optional<Color> colour,
                                      std::shared_ptr<ui::View> parent = nullptr) {
        auto v = std::make_shared<ui::View>(frame);
        v->setBackgroundColor(colour);
        (parent ? parent : std::static_pointer_cast<ui::View>(window))->addSubview(v);
        return v;
    }

    // The page's title reads "ready" only once the document has loaded, so waiting for it shows
    // the load finished; painting may still come later.
    std::shared_ptr<web::WebView> addPage(const Rect& frame, const std::string& background,
                                          std::shared_ptr<ui::View> parent = nullptr) {
        auto web = std::make_shared<web::WebView>(frame);
        (parent ? parent : std::static_pointer_cast<ui::View>(window))->addSubview(web);
        web->loadHTMLString("<html><head><title>ready</title><style>html,body{margin:0;height:100%;background:" +
                                background + "}</style></head><body></body></html>",
                            std::string("http://localhost/"));
        EXPECT_TRUE(testsupport::waitUntil([&] { return web->title() == std::optional<std::string>("ready"); }))
            << "the page did not load";
        return web;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<gtk::WindowHost> host;
    std::filesystem::path dir;
};

TEST_F(GtkRender, ViewsShowTheirColoursAlphaCornersClippingAndBorders) {
    // Probe arithmetic: blue at half alpha over red gives (127.5, 0, 127.5) and over white (127.5,
    // 127.5, 255), both rounding to 128. A 50 radius on a 100 point square makes a circle, so
    // (203, 43) lies outside it. The clipped black child would span 70..170 but is cut at the
    // parent's edge of 120, so x 100 is black and x 140 white.
    addView({20, 40, 100, 100}, Color::rgba(1, 0, 0));
    addView({70, 90, 100, 100}, Color::rgba(0, 0, 1))->setAlpha(0.5);
    addView({200, 40, 100, 100}, Color::rgba(0, 1, 0))->setCornerRadius(50);
    auto clipper = addView({20, 160, 100, 100}, std::nullopt);
    clipper->setClipsToBounds(true);
    addView({50, 50, 100, 100}, Color::black(), clipper);
    auto bordered = addView({200, 160, 100, 100}, std::nullopt);
    // The 4 point border covers x 200..204, so x 201 is magenta, while the view has no fill and x
    // 250 stays white.
    bordered->setBorder(4, Color::rgba(1, 0, 1));
    auto hidden = addView({200, 300, 50, 50}, Color::rgba(1, 0, 0));
    hidden->setHidden(true);
    show();

    auto shot = shoot("views");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 375);
    EXPECT_EQ(shot->height(), 667);
    struct Probe {
        const char* what;
        double x, y;
        Rgba expected;
    };
    const Probe probes[] = {
        {"red view", 40, 60, kRed},
        {"half-transparent blue over red", 100, 120, {128, 0, 128, 255}},
        {"half-transparent blue over white", 150, 150, {128, 128, 255, 255}},
        {"round view's middle", 250, 90, kGreen},
        {"round view's cut corner", 203, 43, kWhite},
        {"clipped child inside its clipping parent", 100, 240, kBlack},
        {"clipped child outside its clipping parent", 140, 240, kWhite},
        {"border", 201, 210, {255, 0, 255, 255}},
        {"inside the border", 250, 210, kWhite},
        {"hidden view", 225, 325, kWhite},
    };
    // Each probe allows 8 per channel, which absorbs rounding of the blends and anti-aliasing.
    for (const auto& p : probes) EXPECT_PRED3(testsupport::near, shot->at(p.x, p.y), p.expected, 8) << p.what;
}

TEST_F(GtkRender, ImagesKeepTheirColoursAndTransparency) {
    // Red, green / blue, half-transparent red: scaled up, each pixel fills a quadrant.
    std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 128};
    auto image = std::make_shared<Image>(2, 2, rgba, 1);
    auto view = std::make_shared<ui::ImageView>(image);
    // Stretched over 80 points, each source pixel fills a 40 point quadrant; the probes sit at the
    // quadrant centres x 40/80 and y 320/360.
    view->setFrame({20, 300, 80, 80});
    window->addSubview(view);
    // A template image takes the tint's colour and keeps its shape.
    auto templ = std::make_shared<ui::ImageView>(image);
    templ->setFrame({200, 300, 80, 80});
    templ->setRendersAsTemplate(true);
    templ->setTintColor(Color::rgba(1, 0.5, 0));
    window->addSubview(templ);
    show();

    auto shot = shoot("image");
    ASSERT_TRUE(shot);
    EXPECT_PRED3(testsupport::near, shot->at(40, 320), kRed, 10);
    EXPECT_PRED3(testsupport::near, shot->at(80, 320), kGreen, 10);
    EXPECT_PRED3(testsupport::near, shot->at(40, 360), kBlue, 10);
    // Half of the red over the white window.
    EXPECT_PRED3(testsupport::near, shot->at(80, 360), (Rgba{255, 127, 127, 255}), 10);
    // Opaque template pixels take the tint (1, 0.5, 0) as (255, 128, 0); at alpha 128 over white
    // the tint becomes about (255, 191, 128).
    EXPECT_PRED3(testsupport::near, shot->at(220, 320), (Rgba{255, 128, 0, 255}), 10);
    EXPECT_PRED3(testsupport::near, shot->at(260, 360), (Rgba{255, 191, 128, 255}), 10);
}

TEST_F(GtkRender, AnimatedImagesPlayTheirFrames) {
    auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return std::make_shared<Image>(1, 1, std::vector<std::uint8_t>{r, g, b, 255}, 1);
    };
    auto view = std::make_shared<ui::ImageView>(Rect{100, 100, 50, 50});
    // Two single-pixel frames over 0.4 seconds; polling up to 5 seconds must catch each colour at
    // least once.
    view->setAnimationImages({solid(255, 0, 0), solid(0, 0, 255)}, 0.4);
    window->addSubview(view);
    view->startAnimating();
    show();
    bool sawRed = false, sawBlue = false;
    testsupport::waitUntil(
        [&] {
            auto shot = shoot("animated");
            if (shot && testsupport::near(shot->at(125, 125), kRed)) sawRed = true;
            if (shot && testsupport::near(shot->at(125, 125), kBlue)) sawBlue = true;
            testsupport::spinFor(0.05);
            return sawRed && sawBlue;
        },
        5);
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawBlue);
}

TEST_F(GtkRender, LabelsDrawTheirTextInsideTheirFrame) {
    auto label = std::make_shared<ui::Label>(Rect{20, 400, 335, 40});
    label->setText("Hello \xe4\xbd\xa0\xe5\xa5\xbd");  // "Hello 你好"
    label->setFont(ui::Font::system(20));
    window->addSubview(label);
    auto centred = std::make_shared<ui::Label>(Rect{20, 460, 335, 40});
    centred->setText("\xe4\xb8\xad");  // "中"
    centred->setFont(ui::Font::system(30));
    centred->setTextAlignment(ui::TextAlignment::Center);
    centred->setTextColor(Color::rgba(0, 0, 1));
    window->addSubview(centred);
    show();

    // Pango measures a CJK character a full em wide (a missing glyph would not be).
    ui::Size han = ui::Label::measure("\xe4\xbd\xa0\xe5\xa5\xbd", ui::Font::system(20), 0);
    EXPECT_NEAR(han.width, 40, 3);

    auto shot = shoot("labels");
    ASSERT_TRUE(shot);
    ui::Size size = ui::Label::measure(label->text(), label->font(), 0);
    // Counting only inside the measured width, and finding nothing 2 points past it, ties what
    // Label::measure returns to what is drawn.
    EXPECT_GT(shot->count({20, 400, size.width, 40}, isDark), 100) << "no text where the label is";
    EXPECT_EQ(shot->count({20 + size.width + 2, 400, 335 - size.width - 2, 40}, isDark), 0)
        << "text beyond the measured width";
    // The centred character: blue, about the middle of the label, nothing at its ends.
    EXPECT_GT(shot->count({172, 460, 31, 40}, [](const Rgba& c) { return c.b > 200 && c.r < 80; }), 50);
    EXPECT_EQ(shot->count({20, 460, 130, 40}, [](const Rgba& c) { return c.b > 200 && c.r < 80; }), 0);
}

// Text in a label sized to fit it draws exactly as the same text with room
// to spare: no last letter cut, no character wrapped, no line pushed out.
TEST_F(GtkRender, TextSizedToFitDrawsAsWithRoomToSpare) {
    struct Case {
        const char* text;
        ui::Font font;
        int lines;
        double wrapWidth;  // the width a multi-line label is given; 0: as the text needs
    } cases[] = {
        {"Person 0999", ui::Font::system(15), 1, 0},  // a row of the contact picker
        {"San Zhang", ui::Font::system(15), 1, 0},
        {"E2E", ui::Font::boldSystem(17), 1, 0},  // a bar's title
        {"Act One", ui::Font::system(20), 1, 0},  // a button of a sheet
        {"\xe5\x9c\xa8\xe6\xb5\x8f\xe8\xa7\x88\xe5\x99\xa8\xe6\x89\x93\xe5\xbc\x80", ui::Font::system(12), 0,
         0},  // "在浏览器打开", a title without a line limit
        {"\xe2\x80\x9c\xe5\xbe\xae\xe4\xbf\xa1\xe2\x80\x9d wants to share this page with your friends: approve?",
         ui::Font::system(13), 0, 238},  // a dialog's message
    };
    // Centred labels often start between two pixels.
    double x = 20.5, y = 30;
    struct Placed {
        std::shared_ptr<ui::Label> tight, roomy;
    };
    std::vector<Placed> placed;
    for (const auto& k : cases) {
        auto tight = std::make_shared<ui::Label>();
        tight->setText(k.text);
        tight->setFont(k.font);
        tight->setNumberOfLines(k.lines);
        // The tight label gets exactly the fitted size; a wrap width of 0 lets the text size
        // itself on one line.
        ui::Size fit = tight->sizeThatFits({k.wrapWidth, 0});
        tight->setFrame({x, y, fit.width, fit.height});
        // The same text with room: 60 points wider on one line; 20 points
        // higher when it wraps at a given width (drawn 10 lower, centred).
        bool wraps = k.wrapWidth > 0;
        auto roomy = std::make_shared<ui::Label>(
            Rect{x, y + fit.height + 10, fit.width + (wraps ? 0 : 60), fit.height + (wraps ? 20 : 0)});
        roomy->setText(k.text);
        roomy->setFont(k.font);
        roomy->setNumberOfLines(k.lines);
        window->addSubview(tight);
        window->addSubview(roomy);
        placed.push_back({tight, roomy});
        // The next pair starts below both labels: one-line pairs leave 30 points after the roomy
        // label and wrapping pairs 10, because theirs is 20 points taller.
        y += 2 * fit.height + 40;
    }
    show();
    auto shot = shoot("fitted-text");
    ASSERT_TRUE(shot);
    // Where a label's text put ink: its extent, and how much.
    struct Ink {
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        int pixels = 0;
    };
    // Ink is measured relative to the area's origin, so the same offsets from the tight and the
    // roomy label can be compared directly.
    auto inkIn = [&](const Rect& area) {
        Ink ink;
        for (int dy = 0; dy < area.height; ++dy)
            for (int dx = 0; dx < area.width; ++dx) {
                double px = area.x + dx, py = area.y + dy;
                Rgba c = shot->at(px + 0.5, py + 0.5);
                // Pixels whose channels sum above 510 (an average above 170) are background and
                // are skipped, leaving only the text's ink.
                if (c.r + c.g + c.b > 3 * 170) continue;
                ++ink.pixels;
                ink.left = std::min(ink.left, px - area.x);
                ink.right = std::max(ink.right, px - area.x);
                ink.top = std::min(ink.top, py - area.y);
                ink.bottom = std::max(ink.bottom, py - area.y);
            }
        return ink;
    };
    for (std::size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        Rect t = placed[i].tight->frame(), r = placed[i].roomy->frame();
        // The roomy label's extra height is split above and below its text, so shifting by half of
        // it (10 points when wrapping) lines its text up with the tight label's.
        r.y += (r.height - t.height) / 2;
        // A few points around the fitted frame, the same around the text with room.
        Ink a = inkIn({t.x - 4, t.y - 4, t.width + 30, t.height + 8});
        // Both areas use the tight label's width plus 30, so extra ink can only come from the text
        // itself, not from the roomy label's spare width.
        Ink b = inkIn({r.x - 4, r.y - 4, t.width + 30, t.height + 8});
        EXPECT_GT(b.pixels, 20) << "no text drawn";
        EXPECT_EQ(a.right, b.right) << "the last letter is cut";
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.top, b.top) << "a line is pushed out or cut";
        EXPECT_EQ(a.bottom, b.bottom) << "a line is pushed out or cut";
        // The ink counts may differ by a tenth for anti-aliasing at different positions; a larger
        // gap means different glyphs or a lost line.
        EXPECT_NEAR(a.pixels, b.pixels, b.pixels / 10) << "the text is drawn otherwise";
    }
}

TEST_F(GtkRender, StatusBarFollowsItsStyleAndHides) {
    // A grey of 0.5 is neither dark nor light, so every counted pixel in the bar comes from the
    // status bar's own content.
    window->setBackgroundColor(Color::rgba(0.5, 0.5, 0.5));
    show();
    auto& app = ui::Application::shared();
    Rect bar{0, 0, 375, ui::StatusBar::kHeight};
    auto dark = shoot("status-dark");
    ASSERT_TRUE(dark);
    EXPECT_GT(dark->count(bar, isDark), 30);
    EXPECT_EQ(dark->count(bar, isLight), 0);

    app.setStatusBarStyle(1);
    auto light = shoot("status-light");
    ASSERT_TRUE(light);
    EXPECT_GT(light->count(bar, isLight), 30);
    EXPECT_EQ(light->count(bar, isDark), 0);

    app.setStatusBarHidden(true);
    auto hidden = shoot("status-hidden");
    ASSERT_TRUE(hidden);
    // 375 * 20 is the bar's whole area only when kHeight is 20 at one pixel per point; every pixel
    // must match the grey within 2.
    EXPECT_EQ(hidden->countNear(bar, {128, 128, 128, 255}, 2), 375 * 20);
}

TEST_F(GtkRender, ViewsAboveAWebPageAreDrawnAboveIt) {
    // The blue strip is added before the page, so it lies under it and (300, 130) must show green,
    // not blue.
    addView({0, 100, 375, 60}, Color::rgba(0, 0, 1));  // below the page: covered
    auto web = addPage({0, 0, 375, 667}, "#00ff00");
    addView({50, 200, 100, 100}, Color::rgba(1, 0, 0));  // above the page
    show();
    // Only after the page's green reaches the probe point has the page painted; before that the
    // white window would show.
    auto shot = shootUntil("z-order", [](const Screenshot& s) { return testsupport::near(s.at(300, 400), kGreen); });
    ASSERT_TRUE(shot);
    EXPECT_PRED3(testsupport::near, shot->at(300, 400), kGreen, 8) << "the page";
    EXPECT_PRED3(testsupport::near, shot->at(100, 250), kRed, 8) << "the view above the page";
    EXPECT_PRED3(testsupport::near, shot->at(300, 130), kGreen, 8) << "the view below the page";

    // Hidden, the page goes and what is under it shows.
    web->setHidden(true);
    auto without = shoot("z-order-hidden");
    ASSERT_TRUE(without);
    EXPECT_PRED3(testsupport::near, without->at(300, 400), kWhite, 8);
    EXPECT_PRED3(testsupport::near, without->at(300, 130), kBlue, 8);
}

TEST_F(GtkRender, WebPageFollowsItsViewsFrameAndAlpha) {
    auto holder = addView({40, 300, 200, 200}, std::nullopt);
    // The page sits at (10, 10) in a holder at (40, 300), so it covers window points 50..150 by
    // 310..410; the probes lie one point inside and two points outside each corner.
    auto web = addPage({10, 10, 100, 100}, "#0000ff", holder);
    show();
    auto shot = shootUntil("page-frame", [](const Screenshot& s) { return testsupport::near(s.at(100, 360), kBlue); });
    ASSERT_TRUE(shot);
    EXPECT_PRED3(testsupport::near, shot->at(51, 311), kBlue, 8);
    EXPECT_PRED3(testsupport::near, shot->at(149, 409), kBlue, 8);
    EXPECT_PRED3(testsupport::near, shot->at(48, 308), kWhite, 8);
    EXPECT_PRED3(testsupport::near, shot->at(152, 412), kWhite, 8);

    // After the move the page covers 150..250 by 110..210, and half alpha over white turns its
    // blue into (128, 128, 255), while its old place is white.
    holder->setFrame({140, 100, 200, 200});
    holder->setAlpha(0.5);
    auto moved = shoot("page-moved");
    ASSERT_TRUE(moved);
    EXPECT_PRED3(testsupport::near, moved->at(200, 160), (Rgba{128, 128, 255, 255}), 8);
    EXPECT_PRED3(testsupport::near, moved->at(100, 360), kWhite, 8);
}

TEST_F(GtkRender, NavigationBarReachesUnderTheStatusBarWithItsTitle) {
    class Page : public ui::ViewController {
    public:
        void viewDidLoad() override { view()->setBackgroundColor(Color::rgba(0, 1, 0)); }
    };
    auto page = std::make_shared<Page>();
    page->setTitle("Title \xe6\xa0\x87\xe9\xa2\x98");
    auto nav = std::make_shared<ui::NavigationController>(page);
    // A non-translucent bar draws its tint as solid red, so exact red can be probed both under the
    // status bar and in the bar.
    nav->navigationBar()->setTranslucent(false);
    nav->navigationBar()->setBarTintColor(Color::rgba(1, 0, 0));
    nav->navigationBar()->setTitleTextColor(Color::white());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    show();

    auto shot = shoot("navigation");
    ASSERT_TRUE(shot);
    EXPECT_PRED3(testsupport::near, shot->at(60, 10), kRed, 8) << "behind the status bar";
    EXPECT_PRED3(testsupport::near, shot->at(10, 40), kRed, 8) << "the bar";
    EXPECT_PRED3(testsupport::near, shot->at(187, 300), kGreen, 8) << "the page under the bar";
    EXPECT_GT(shot->count({100, 20, 175, 44}, isLight), 40) << "the white title";
}

TEST_F(GtkRender, ToastAndAlertShowOverThePage) {
    auto root = std::make_shared<ui::ViewController>();
    root->view()->setBackgroundColor(Color::rgba(0, 1, 0));
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    show();

    auto hud = ui::HUD::showHUDAddedTo(window, false);
    hud->setMode(ui::HUDMode::Text);
    hud->setLabelText("Saved");
    // The offset moves the box from the window's middle: 333.5 + 273.5 puts its centre at 607,
    // which is 667 - 60.
    hud->setYOffset(window->frame().height / 2 - 60);
    auto toast = shoot("toast");
    ASSERT_TRUE(toast);
    Rect box = hud->box()->convertToWindow(hud->box()->bounds());
    EXPECT_NEAR(box.midY(), 667 - 60, 1);
    // (0, 51, 0) is a fifth of the page's green showing through the dark box.
    EXPECT_PRED3(testsupport::near, toast->at(box.x + 3, box.midY()), (Rgba{0, 51, 0, 255}), 8)
        << "the dark box over the green page";
    EXPECT_GT(toast->count(box, isLight), 20) << "the white text";

    auto alert =
        ui::AlertController::make(std::string("Title"), std::string("Message"), ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default));
    ASSERT_TRUE(ui::presentOverTopmost(alert, false));
    auto withAlert = shoot("alert");
    ASSERT_TRUE(withAlert);
    // The backdrop dims the page; the alert's box is light, its text dark.
    EXPECT_PRED3(testsupport::near, withAlert->at(20, 200), (Rgba{0, 153, 0, 255}), 8);
    EXPECT_TRUE(isLight(withAlert->at(187, 333)));
    auto button = alert->buttonForAction(alert->actions().front());
    ASSERT_TRUE(button);
    Rect b = button->convertToWindow(button->bounds());
    EXPECT_GT(withAlert->count(b, [](const Rgba& c) { return c.b > 150 && c.r < 100; }), 10) << "the blue button title";
}

TEST_F(GtkRender, WebPageUnderANavigationBarWithAToastAboveIt) {
    auto page = std::make_shared<ui::ViewController>();
    page->setTitle("Page");
    auto nav = std::make_shared<ui::NavigationController>(page);
    nav->navigationBar()->setTranslucent(false);
    nav->navigationBar()->setBarTintColor(Color::rgba(1, 0, 0));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Layout runs first so the content view's bounds already leave room for the bar when they size
    // the page.
    window->layoutIfNeeded();
    auto content = page->view();
    auto web = addPage(content->bounds(), "#0000ff", content);
    show();
    auto hud = ui::HUD::showHUDAddedTo(window, false);
    hud->setMode(ui::HUDMode::Text);
    hud->setLabelText("Copied");
    hud->setYOffset(window->frame().height / 2 - 60);

    auto shot =
        shootUntil("page-nav-toast", [](const Screenshot& s) { return testsupport::near(s.at(187, 300), kBlue); });
    ASSERT_TRUE(shot);
    EXPECT_PRED3(testsupport::near, shot->at(10, 40), kRed, 8) << "the bar";
    EXPECT_PRED3(testsupport::near, shot->at(187, 70), kBlue, 8) << "the page starts under the bar";
    Rect box = hud->box()->convertToWindow(hud->box()->bounds());
    // Over the blue page the same box shows a fifth of the blue, (0, 0, 51).
    EXPECT_PRED3(testsupport::near, shot->at(box.x + 3, box.midY()), (Rgba{0, 0, 51, 255}), 8)
        << "the toast's box over the page";
    EXPECT_GT(shot->count(box, isLight), 20) << "the toast's text";
}

TEST_F(GtkRender, ProgressBarAndTheTenSpinnerStylesMove) {
    window->setBackgroundColor(Color::black());
    auto bar = std::make_shared<ui::ProgressBar>(Rect{20, 40, 200, 4});
    bar->progressTintColor = Color::rgba(1, 0, 0);
    bar->trackTintColor = Color::rgba(0, 0, 1);
    // Half progress on a 200 point bar from x 20 fills 20..120 red and leaves 120..220 as blue
    // track, where the probes at 60 and 180 sit.
    bar->setProgress(0.5);
    window->addSubview(bar);
    std::vector<std::shared_ptr<ui::View>> cells;
    for (int i = 0; i < 10; ++i) {
        auto spinner = std::make_shared<ui::Spinner>(static_cast<ui::SpinnerStyle>(i), Color::white());
        // The ten styles fill a 5 by 2 grid of 50 point cells 70 points apart; the activity
        // indicator sits below them as an eleventh cell.
        spinner->setFrame({20.0 + (i % 5) * 70, 100.0 + (i / 5) * 70, 50, 50});
        window->addSubview(spinner);
        spinner->startAnimating();
        cells.push_back(spinner);
    }
    auto indicator = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::WhiteLarge);
    indicator->setFrame({20, 260, 50, 50});
    window->addSubview(indicator);
    indicator->startAnimating();
    cells.push_back(indicator);
    show();

    auto first = shoot("spinners-1");
    ASSERT_TRUE(first);
    EXPECT_PRED3(testsupport::near, first->at(60, 42), kRed, 8);
    EXPECT_PRED3(testsupport::near, first->at(180, 42), kBlue, 8);
    // On the black background, a pixel with every channel above 40 counts as drawn.
    auto bright = [](const Rgba& c) { return c.r > 40 && c.g > 40 && c.b > 40; };
    auto changedPixels = [&](const Screenshot& later, const Rect& r) {
        int changed = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.maxY()); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.maxX()); ++x)
                if (!(first->at(x, y) == later.at(x, y))) ++changed;
        return changed;
    };
    // Later screenshots until every cell has been seen away from where the
    // first one caught it and drawn in full: on a slow machine frames come
    // late, a cell may come round to the same picture at the moment of a
    // shot, and a fading style may be caught nearly dark.
    std::vector<bool> moved(cells.size(), false);
    std::vector<int> drawnLater(cells.size(), 0);
    testsupport::waitUntil(
        [&] {
            testsupport::spinFor(0.1);
            auto later = shoot("spinners-2");
            if (!later) return false;
            bool all = true;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                Rect r = cells[i]->frame();
                // The best count from any later shot is kept, so a cell caught nearly dark in one
                // shot can be counted as drawn from another.
                drawnLater[i] = std::max(drawnLater[i], later->count(r, bright));
                // More than 5 pixels differing from the first shot counts as movement; a cell,
                // once seen moving, stays marked.
                if (changedPixels(*later, r) > 5) moved[i] = true;
                all = all && moved[i] && first->count(r, bright) + drawnLater[i] > 10;
            }
            return all;
        },
        20);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_GT(first->count(cells[i]->frame(), bright) + drawnLater[i], 10) << "cell " << i << " draws nothing";
        EXPECT_TRUE(moved[i]) << "cell " << i << " does not move";
    }
}

}  // namespace
