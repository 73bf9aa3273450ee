// Image views, indicators and the bottom action sheet.

#include "platform/net/image_downloader.h"
#include "platform/ui/animation.h"
#include "platform/ui/custom_action_sheet.h"
#include "platform/ui/image_view.h"
#include "platform/ui/indicators.h"
#include "support/http_server.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Request;

namespace {

// 2 x 1 pixels.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x42\xff\x01\x0f\xf9\x03"
    "\xfd\x85\x11\x99\x76\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    71);

// Exercises image views, page and progress indicators, spinners and the bottom action sheet.
// pixel() makes blank images of a given size, with four zero bytes per pixel. A local HTTP server
// serves a small PNG and a 404 for the download tests. Image loads finish on the fixture's event
// loop, so those tests spin it with runUntil until a callback flag is set, while animations and
// sheet transitions advance the virtual clock. The sheet fixture puts an empty controller on a key
// window of the default phone profile, and the sheet frames are measured against its 667-point
// height.
std::shared_ptr<platform::Image> pixel(int w = 1, int h = 1) {
    return std::make_shared<platform::Image>(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4)));
}

class UiControls : public uitest::UiTest {};

TEST_F(UiControls, ImageViewLoadsFromAURLAndKeepsOnlyTheLatestRequest) {
    // Emptying the shared downloader's memory keeps images loaded earlier in the process from
    // carrying over into this test.
    platform::ImageDownloader::shared().clearMemory();
    HttpServer server;
    server.route("GET", "/a.png", [](const Request&) { return Reply::bytes(kPng, "image/png"); });
    server.route("GET", "/missing.png", [](const Request&) { return Reply::text("no", 404); });
    server.start();

    auto placeholder = pixel();
    auto v = std::make_shared<ImageView>(Rect{0, 0, 50, 50});
    std::string error;
    bool failed = false;
    v->setImageURL(server.url("/missing.png"), placeholder,
                   [&](std::shared_ptr<platform::Image> img, const std::string& e) {
                       failed = !img;
                       error = e;
                   });
    // The placeholder is shown as soon as the load starts, before any reply arrives.
    EXPECT_EQ(v->image(), placeholder);
    ASSERT_TRUE(env.loop().runUntil([&] { return failed; }));
    EXPECT_EQ(v->image(), placeholder) << "a failure keeps the placeholder";
    // The failing load hands the callback a null image and a non-empty error text.
    EXPECT_FALSE(error.empty());

    int firstDone = 0;
    v->setImageURL(server.url("/a.png"), nullptr, [&](auto, auto&) { ++firstDone; });
    // The empty URL replaces the pending load. The first load's callback still runs, but its image
    // must not be applied to the view.
    v->setImageURL("", nullptr);  // superseded before it arrives
    ASSERT_TRUE(env.loop().runUntil([&] { return firstDone == 1; }));
    EXPECT_EQ(v->image(), nullptr) << "a superseded load does not land";

    bool loaded = false;
    v->setImageURL(server.url("/a.png"), nullptr, [&](auto img, auto&) { loaded = img != nullptr; });
    ASSERT_TRUE(env.loop().runUntil([&] { return loaded; }));
    ASSERT_TRUE(v->image());
    EXPECT_EQ(v->image()->pixelWidth(), 2);
    // With no size given, sizeThatFits returns the image's own pixel size, 2 x 1.
    EXPECT_EQ(v->sizeThatFits({}), (Size{2, 1}));
}

TEST_F(UiControls, AnimatedImagesPlayTheirFramesOverTheDuration) {
    auto a = pixel(), b = pixel(), c = pixel();
    auto v = std::make_shared<ImageView>(Rect{0, 0, 10, 10});
    // Three frames over 0.3 s give each frame 0.1 s. Offsets of 0.05, 0.15 and 0.25 fall in frames
    // a, b and c, and 0.35 wraps back to a.
    v->setAnimationImages({a, b, c}, 0.3);
    EXPECT_EQ(v->displayedImage(now()), a) << "not playing yet";
    v->startAnimating();
    double t0 = now();
    EXPECT_EQ(v->displayedImage(t0 + 0.05), a);
    EXPECT_EQ(v->displayedImage(t0 + 0.15), b);
    EXPECT_EQ(v->displayedImage(t0 + 0.25), c);
    EXPECT_EQ(v->displayedImage(t0 + 0.35), a) << "loops";

    auto gif = pixel();
    gif->setFrames({b, c}, 1.0);
    // Clearing the frame list first lets the image's own frames, not the earlier three, drive what
    // is shown.
    v->setAnimationImages({}, 0);
    v->setImage(gif);
    EXPECT_TRUE(v->isAnimating()) << "an animated image plays by itself";
    // Two frames over 1 s give each one 0.5 s, so 0.75 s falls in the second frame, c.
    EXPECT_EQ(v->displayedImage(now() + 0.75), c);
}

TEST_F(UiControls, ContentModesPlaceTheImage) {
    auto v = std::make_shared<ImageView>(Rect{0, 0, 100, 50});
    v->setImage(pixel(20, 20));
    // A 20 x 20 image in 100 x 50 bounds. Fit scales by the smaller ratio, 2.5, to 50 x 50,
    // centred at x = 25. Fill scales by the larger ratio, 5, to 100 x 100, centred at y = -25.
    // Scale-to-fill stretches the image to the bounds.
    v->setContentMode(ContentMode::ScaleAspectFit);
    EXPECT_EQ(v->imageRect(), (Rect{25, 0, 50, 50}));
    v->setContentMode(ContentMode::ScaleAspectFill);
    EXPECT_EQ(v->imageRect(), (Rect{0, -25, 100, 100}));
    v->setContentMode(ContentMode::ScaleToFill);
    EXPECT_EQ(v->imageRect(), (Rect{0, 0, 100, 50}));
}

TEST_F(UiControls, IndicatorsKeepTheirValuesInRange) {
    PageControl pages;
    pages.setNumberOfPages(3);
    // Out-of-range pages are clamped to 0 through numberOfPages - 1: 7 becomes 2 and -1 becomes 0.
    pages.setCurrentPage(7);
    EXPECT_EQ(pages.currentPage(), 2);
    pages.setCurrentPage(-1);
    EXPECT_EQ(pages.currentPage(), 0);
    // Three pages need three dots and the two gaps between them.
    EXPECT_EQ(pages.sizeForNumberOfPages(3).width, 3 * PageControl::kDotSize + 2 * PageControl::kDotSpacing);

    auto bar = std::make_shared<ProgressBar>(Rect{0, 0, 100, 2});
    bar->setProgress(0.6, true);
    EXPECT_DOUBLE_EQ(bar->progress(), 0.6);
    // An animated setProgress changes the model value at once. The presented value starts at 0 and
    // reaches 0.6 after kAnimationDuration.
    EXPECT_DOUBLE_EQ(bar->presentedProgress(), 0);
    advance(ProgressBar::kAnimationDuration);
    EXPECT_DOUBLE_EQ(bar->presentedProgress(), 0.6);
    // A value above 1 is stored as 1.
    bar->setProgress(3);
    EXPECT_DOUBLE_EQ(bar->progress(), 1);

    auto window = std::make_shared<Window>();
    auto spin = std::make_shared<Spinner>(SpinnerStyle::Wave, Color::white());
    window->addSubview(spin);
    // A spinner on a window does not run a continuous animation until started, and stopping it
    // ends that animation.
    EXPECT_FALSE(continuousAnimationsRunning());
    spin->startAnimating();
    EXPECT_TRUE(continuousAnimationsRunning());
    double period = Spinner::periodOf(SpinnerStyle::Wave);
    // A quarter period after starting, the phase is 0.25: the fraction of the period that has
    // passed.
    EXPECT_NEAR(spin->phase(now() + period / 4), 0.25, 1e-9);
    spin->stopAnimating();
    EXPECT_FALSE(continuousAnimationsRunning());
    EXPECT_STREQ(spinnerStyleName(SpinnerStyle::NineCubeGrid), "nine-cube grid");
}

class UiSheet : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        page = std::make_shared<ViewController>();
        window = showOnWindow(page);
    }
    std::shared_ptr<ViewController> page;
    std::shared_ptr<Window> window;
};

TEST_F(UiSheet, SheetStandsAtTheBottomWithItsCancelButton) {
    auto sheet = std::make_shared<CustomActionSheet>();
    sheet->customView = std::make_shared<View>(Rect{0, 0, 10, 260});
    sheet->cancelAction = SheetCancelAction{"cancel", Color::gray(0.5), 45};
    sheet->maxWidth = 375;
    sheet->show();
    advance(CustomActionSheet::kDuration);
    window->layoutIfNeeded();
    // The sheet is as tall as the 260-point custom view, the gap and the 45-point cancel button.
    // It sits flush with the bottom of the 667-point screen at the full 375-point width.
    double h = 260 + CustomActionSheet::kCancelGap + 45;
    EXPECT_EQ(sheet->sheetView()->frame(), (Rect{0, 667 - h, 375, h}));
    EXPECT_EQ(sheet->customView->frame(), (Rect{0, 0, 375, 260})) << "automatic width";
    EXPECT_EQ(sheet->cancelButton()->frame(), (Rect{0, 260 + CustomActionSheet::kCancelGap, 375, 45}));
    EXPECT_EQ(page->presentedViewController(), sheet);

    // The cancel button closes it; the cancel callback runs once it is gone.
    bool cancelled = false;
    sheet->onCancel = [&] {
        cancelled = true;
        // These checks run inside the callback, showing that the sheet is closed and no longer
        // presented before onCancel fires.
        EXPECT_FALSE(sheet->isShowing());
        EXPECT_EQ(page->presentedViewController(), nullptr);
    };
    ASSERT_TRUE(uitest::tapOnScreen(sheet->cancelButton()));
    // The tap starts the closing. onCancel waits for the closing animation and the pending work
    // after it.
    EXPECT_FALSE(cancelled);
    advance(CustomActionSheet::kDuration);
    drain();
    EXPECT_TRUE(cancelled);
}

TEST_F(UiSheet, CloseRunsEveryCompletionOnceTheSheetIsGone) {
    auto sheet = std::make_shared<CustomActionSheet>();
    sheet->customView = std::make_shared<View>(Rect{0, 0, 10, 140});
    sheet->bottomMargin = 10;
    sheet->maxWidth = 300;
    sheet->show();
    advance(1);
    // maxWidth 300 on the 375-point screen centres the sheet at (375 - 300) / 2 = 37.5, and
    // bottomMargin lifts it 10 points off the bottom.
    EXPECT_EQ(sheet->sheetView()->frame(), (Rect{37.5, 667 - 10 - 140, 300, 140}));
    int done = 0;
    sheet->close([&] { ++done; });
    // A second close while the first is still running keeps its own completion. Both completions
    // run once the sheet is gone, and neither runs at the halfway point.
    sheet->close([&] { ++done; });
    advance(CustomActionSheet::kDuration / 2);
    EXPECT_EQ(done, 0);
    advance(CustomActionSheet::kDuration);
    drain();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(sheet->view()->superview(), nullptr);
    // A tap outside an open sheet cancels it.
    bool cancelled = false;
    sheet->onCancel = [&] { cancelled = true; };
    sheet->show();
    advance(1);
    // (100, 100) is far above the 140-point sheet, so the tap lands outside it and cancels it.
    window->tap({100, 100});
    advance(1);
    EXPECT_TRUE(cancelled);
}

}  // namespace
