// The photo browser and the activity sheet of the view model.

#include "platform/media/photo_album.h"
#include "platform/ui/activity_view.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/photo_browser.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform::ui;
using platform::Image;

namespace {

std::shared_ptr<Image> solid(int w, int h) {
    // The buffer is w * h * 4 bytes, one byte per channel, all set to 200.
    return std::make_shared<Image>(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 200));
}

// A photo whose image, placeholder and caption the test sets directly. The browser reads them only
// through the overrides.
class Photo : public PhotoBrowserPhoto {
public:
    std::shared_ptr<Image> img;
    std::shared_ptr<Image> placeholder;
    std::optional<StyledText> summary;
    std::shared_ptr<Image> image() const override { return img; }
    std::shared_ptr<Image> placeholderImage() const override { return placeholder; }
    std::optional<StyledText> captionSummary() const override { return summary; }
};

// Keeps each navigation's index and photo, and counts dismissals.
struct Recorder : PhotoBrowserDelegate {
    std::vector<std::size_t> navigated;
    std::vector<PhotoPtr> navigatedPhotos;
    int dismissed = 0;
    void photoBrowserDidNavigateToPhoto(PhotoBrowser&, const PhotoPtr& photo, std::size_t index) override {
        navigated.push_back(index);
        navigatedPhotos.push_back(photo);
    }
    void photoBrowserDidDismiss(PhotoBrowser&) override { ++dismissed; }
};

class UiPhotoBrowser : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        for (int i = 0; i < 3; ++i) photos.push_back(std::make_shared<Photo>());
        root = std::make_shared<ViewController>();
        window = showOnWindow(root);
    }

    // initial indexes photos and is passed as a photo, not an index. The layout pass places the
    // pages before the browser is returned.
    std::shared_ptr<PhotoBrowser> present(std::size_t initial = 0) {
        auto source =
            std::make_shared<PhotoBrowserArrayDataSource>(std::vector<PhotoPtr>(photos.begin(), photos.end()));
        auto browser = std::make_shared<PhotoBrowser>(source, photos[initial], delegate);
        EXPECT_TRUE(root->presentViewController(browser, true));
        advance(1);
        window->layoutIfNeeded();
        return browser;
    }

    // A horizontal drag by dx in steps of 10 ms, held still before lifting.
    void drag(Point from, double dx) {
        double t = now();
        window->pointerDown(from, t);
        for (int i = 1; i <= 10; ++i) window->pointerMove({from.x + dx * i / 10, from.y}, t + 0.01 * i);
        // The lift comes 0.2 after the last move, so a page change depends on the distance dragged
        // and not on a flick.
        window->pointerUp({from.x + dx, from.y}, t + 0.3);
        advance(1);
    }

    std::vector<std::shared_ptr<Photo>> photos;
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
};

TEST_F(UiPhotoBrowser, OpensOnTheInitialPhotoWithoutReportingIt) {
    auto browser = present(1);
    EXPECT_EQ(browser->currentIndex(), 1u);
    EXPECT_EQ(browser->currentlyDisplayedPhoto(), photos[1]);
    // Page 1 of width 375 starts at offset 375. The title counts from one.
    EXPECT_EQ(browser->pagingView()->contentOffset(), (Point{375, 0}));
    EXPECT_EQ(browser->pagingView()->contentSize(), (Size{3 * 375, 667}));
    EXPECT_EQ(browser->bar()->titleLabel()->text(), "2 / 3");
    // The photo the browser opens on is never reported to the delegate.
    EXPECT_TRUE(delegate->navigated.empty());
}

// The initial photo is not in this two-photo source, so the browser opens at index 0. The source
// answers nullopt and nullptr for a photo and an index it lacks.
TEST_F(UiPhotoBrowser, AnInitialPhotoOutsideTheSourceOpensOnTheFirst) {
    auto source = std::make_shared<PhotoBrowserArrayDataSource>(std::vector<PhotoPtr>{photos[0], photos[1]});
    auto browser = std::make_shared<PhotoBrowser>(source, photos[2], delegate);
    EXPECT_EQ(browser->currentIndex(), 0u);
    EXPECT_EQ(source->indexOfPhoto(photos[2]), std::nullopt);
    EXPECT_EQ(source->photoAtIndex(2), nullptr);
}

TEST_F(UiPhotoBrowser, PagingReportsThePhotoNowShown) {
    auto browser = present();
    // Dragging 250 left is more than half of 375, so it moves to page 1 and reports it.
    drag({300, 300}, -250);
    EXPECT_EQ(browser->currentIndex(), 1u);
    EXPECT_EQ(browser->bar()->titleLabel()->text(), "2 / 3");
    ASSERT_EQ(delegate->navigated, (std::vector<std::size_t>{1}));
    EXPECT_EQ(delegate->navigatedPhotos[0], photos[1]);

    // Less than half a page, slowly: it settles back and reports nothing.
    drag({300, 300}, -100);
    EXPECT_EQ(delegate->navigated.size(), 1u);

    // Dragging 250 right from page 1 goes back to page 0, which is reported as the second
    // navigation.
    drag({100, 300}, 250);
    EXPECT_EQ(delegate->navigated, (std::vector<std::size_t>{1, 0}));

    // Moved by its owner: no report.
    browser->displayPhoto(photos[2], false);
    // displayPhoto moves to 2 * 375 = 750 without telling the delegate.
    EXPECT_EQ(browser->pagingView()->contentOffset(), (Point{750, 0}));
    EXPECT_EQ(delegate->navigated.size(), 2u);
}

TEST_F(UiPhotoBrowser, ShowsThePlaceholderUntilThePhotoIsUpdated) {
    auto mark = solid(4, 4);
    photos[2]->placeholder = mark;
    auto browser = present();
    EXPECT_EQ(browser->imageViewAt(0)->image(), nullptr);
    // Page 0 has neither image nor placeholder, so it shows a running spinner. Page 2 shows its
    // placeholder and no spinner.
    EXPECT_TRUE(browser->spinnerAt(0)->isAnimating()) << "no image, no placeholder: the spinner";
    EXPECT_EQ(browser->imageViewAt(2)->image(), mark);
    EXPECT_FALSE(browser->spinnerAt(2)->isAnimating());

    auto image = solid(20, 10);
    photos[0]->img = image;
    // Setting img alone changes nothing on screen. Only updatePhoto makes the browser read it
    // again.
    EXPECT_EQ(browser->imageViewAt(0)->image(), nullptr) << "shown only when updated";
    browser->updatePhoto(photos[0]);
    EXPECT_EQ(browser->imageViewAt(0)->image(), image);
    EXPECT_FALSE(browser->spinnerAt(0)->isAnimating());
    EXPECT_EQ(browser->imageViewAt(0)->contentMode(), ContentMode::ScaleAspectFit);

    // A photo of another source changes nothing.
    browser->updatePhoto(std::make_shared<Photo>());
    EXPECT_EQ(browser->imageViewAt(1)->image(), nullptr);
}

TEST_F(UiPhotoBrowser, CaptionOfTheCurrentPhotoAtTheBottom) {
    photos[0]->summary = StyledText{"A long caption", Font::system(17), Color::white()};
    auto browser = present();
    auto labels = browser->captionLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->text(), "A long caption");
    EXPECT_EQ(labels[0]->textColor(), Color::white());
    Rect inWindow = labels[0]->convertToWindow(labels[0]->bounds());
    // The caption's bottom edge sits kCaptionMargin above the bottom of the 667 screen, and its
    // left edge kCaptionMargin from the left.
    EXPECT_DOUBLE_EQ(inWindow.maxY(), 667 - PhotoBrowser::kCaptionMargin);
    EXPECT_DOUBLE_EQ(inWindow.x, PhotoBrowser::kCaptionMargin);

    drag({300, 300}, -250);
    // After paging to photo 1, which has no summary, no caption label remains.
    EXPECT_TRUE(browser->captionLabels().empty()) << "the second photo has no caption";
}

TEST_F(UiPhotoBrowser, RightButtonsInTheBarAndATapHidesTheBar) {
    int taps = 0;
    auto item = BarButtonItem::withTitle("Act", BarButtonStyle::Plain, [&](BarButtonItem&) { ++taps; });
    item->tag = 7;
    // Passing nullptr as the initial photo opens this one-photo browser on that photo.
    auto browser = std::make_shared<PhotoBrowser>(
        std::make_shared<PhotoBrowserArrayDataSource>(std::vector<PhotoPtr>{photos[0]}), nullptr, delegate);
    browser->setRightBarButtonItems({item});
    root->presentViewController(browser, false);
    advance(1);
    window->layoutIfNeeded();
    auto button = std::dynamic_pointer_cast<Button>(browser->bar()->viewWithTag(7));
    ASSERT_TRUE(button);
    EXPECT_GT(button->frame().x, 375 / 2.0) << "on the right";
    ASSERT_TRUE(uitest::tapOnScreen(button));
    EXPECT_EQ(taps, 1);
    // With a single photo the title stays empty.
    EXPECT_EQ(browser->bar()->titleLabel()->text(), "") << "no count for a single photo";

    double t = now();
    // A short tap (0.05 from down to up) on the photo hides both the overlay and the bar.
    window->pointerDown({200, 400}, t);
    window->pointerUp({200, 400}, t + 0.05);
    advance(1);
    EXPECT_TRUE(browser->overlayHidden());
    EXPECT_TRUE(browser->bar()->isHidden());
}

TEST_F(UiPhotoBrowser, ClosingReportsTheDismissalOnce) {
    auto browser = present();
    // A screen over it is not a dismissal.
    auto over = std::make_shared<ViewController>();
    // Presenting over the browser and dismissing that screen does not count as closing the
    // browser.
    ASSERT_TRUE(browser->presentViewController(over, false));
    advance(1);
    over->dismissViewController(false);
    advance(1);
    EXPECT_EQ(delegate->dismissed, 0);

    browser->close(true);
    advance(1);
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // A second close after the browser is gone does not report a second dismissal.
    browser->close(true);
    advance(1);
    EXPECT_EQ(delegate->dismissed, 1);
}

TEST_F(UiPhotoBrowser, EscapeClosesItAsItsCloseButtonDoes) {
    auto browser = present();
    EXPECT_EQ(window->keyboardOwner(), browser);
    // Return is taken but leaves the browser presented. Only Escape closes it.
    EXPECT_TRUE(window->keyDown(Key::Return));
    advance(1);
    EXPECT_EQ(root->presentedViewController(), browser);
    EXPECT_TRUE(window->keyDown(Key::Escape));
    advance(1);
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(UiPhotoBrowser, TurningKeepsTheCurrentPage) {
    auto browser = present(2);
    // Setting the view's frame directly stands for the turn. The paging offset follows the new
    // width: 2 * 667.
    browser->view()->setFrame({0, 0, 667, 375});
    browser->view()->layoutIfNeeded();
    EXPECT_EQ(browser->pagingView()->contentOffset(), (Point{2 * 667, 0}));
    EXPECT_EQ(browser->imageViewAt(2)->frame(), (Rect{0, 0, 667, 375}));
    // Each page's container is one width apart, and its image view fills it.
    EXPECT_EQ(browser->imageViewAt(2)->superview()->frame(), (Rect{2 * 667, 0, 667, 375}));
}

// ---- the activity sheet ----

class UiActivitySheet : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        window = showOnWindow(root);
        // Installed before and after every test, so no pasteboard contents carry over between
        // tests.
        platform::Pasteboard::install(nullptr);
    }
    void TearDown() override {
        // One test denies album access, so access is restored here for the tests that follow.
        platform::PhotoAlbum::setAuthorizationStatus(platform::PhotoAuthorization::Authorized);
        platform::Pasteboard::install(nullptr);
        UiTest::TearDown();
    }

    std::shared_ptr<ActivityViewController> present(std::vector<ActivityItem> items,
                                                    std::vector<ActivityType> excluded = {}) {
        auto sheet = std::make_shared<ActivityViewController>(std::move(items));
        sheet->excludedActivityTypes = std::move(excluded);
        // Each call to the handler appends one outcome, so tests can count reports as well as read
        // them.
        sheet->completionWithItemsHandler = [this](const std::optional<ActivityType>& type, bool completed,
                                                   const std::optional<std::string>& error) {
            outcomes.push_back({type, completed, error});
        };
        EXPECT_TRUE(root->presentViewController(sheet, true));
        advance(1);
        return sheet;
    }

    struct Outcome {
        std::optional<ActivityType> type;
        bool completed;
        std::optional<std::string> error;
    };
    std::vector<Outcome> outcomes;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
};

// The offered activities depend on the item kinds: images can be saved, texts copied, and both
// give copy before save. Exclusions remove entries. Excluding activities that are never offered
// changes nothing.
TEST_F(UiActivitySheet, OffersWhatTheDesktopCanDoWithTheItems) {
    struct Case {
        const char* name;
        std::vector<ActivityItem> items;
        std::vector<ActivityType> excluded;
        std::vector<ActivityType> offered;
    };
    const std::vector<Case> cases = {
        {"images", {ActivityItem::ofImage(solid(2, 2))}, {}, {activity_type::SaveToCameraRoll}},
        {"text", {ActivityItem::ofText("a")}, {}, {activity_type::CopyToPasteboard}},
        {"both",
         {ActivityItem::ofText("a"), ActivityItem::ofImage(solid(2, 2))},
         {},
         {activity_type::CopyToPasteboard, activity_type::SaveToCameraRoll}},
        {"saving excluded", {ActivityItem::ofImage(solid(2, 2))}, {activity_type::SaveToCameraRoll}, {}},
        {"phone services excluded",
         {ActivityItem::ofImage(solid(2, 2))},
         {activity_type::AirDrop, activity_type::Mail},
         {activity_type::SaveToCameraRoll}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sheet is never presented; availableActivityTypes is worked out from its items and
        // exclusions alone.
        ActivityViewController sheet(c.items);
        sheet.excludedActivityTypes = c.excluded;
        EXPECT_EQ(sheet.availableActivityTypes(), c.offered);
    }
}

TEST_F(UiActivitySheet, ButtonsForTheOfferedActivitiesAndCancel) {
    auto sheet = present({ActivityItem::ofImage(solid(2, 2))}, {activity_type::AirDrop});
    std::vector<std::string> titles;
    for (auto& action : sheet->displayedActions()) titles.push_back(action->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Image", "Cancel"}));
    EXPECT_EQ(sheet->preferredStyle(), AlertControllerStyle::ActionSheet);
    // An activity that is not offered cannot be tapped, and the tap answers false.
    EXPECT_FALSE(sheet->tapActivity(activity_type::CopyToPasteboard)) << "not offered";
}

TEST_F(UiActivitySheet, SavingPutsEveryImageInTheAlbumThenReports) {
    // The album directory may not exist before the first save, in which case it counts as 0 files.
    auto before = std::filesystem::exists(platform::PhotoAlbum::directory())
                      ? std::distance(std::filesystem::directory_iterator(platform::PhotoAlbum::directory()), {})
                      : 0;
    auto sheet = present({ActivityItem::ofImage(solid(2, 2)), ActivityItem::ofImage(solid(3, 3))});
    ASSERT_TRUE(sheet->tapActivity(activity_type::SaveToCameraRoll));
    // Saving finishes asynchronously, so the loop runs until an outcome arrives, with a limit of
    // 10.
    ASSERT_TRUE(env.loop().runUntil([&] { return !outcomes.empty(); }, 10));
    EXPECT_EQ(root->presentedViewController(), nullptr) << "reported once the sheet is gone";
    EXPECT_EQ(outcomes[0].type, activity_type::SaveToCameraRoll);
    EXPECT_TRUE(outcomes[0].completed);
    auto after = std::distance(std::filesystem::directory_iterator(platform::PhotoAlbum::directory()), {});
    // Two image items add exactly two files to the album directory.
    EXPECT_EQ(after - before, 2);
}

TEST_F(UiActivitySheet, SavingWithoutAccessReportsTheFailure) {
    platform::PhotoAlbum::setAuthorizationStatus(platform::PhotoAuthorization::Denied);
    auto sheet = present({ActivityItem::ofImage(solid(2, 2))});
    ASSERT_TRUE(sheet->tapActivity(activity_type::SaveToCameraRoll));
    ASSERT_TRUE(env.loop().runUntil([&] { return !outcomes.empty(); }, 10));
    EXPECT_FALSE(outcomes[0].completed);
    // With access denied, the save reports not completed and carries an error.
    EXPECT_TRUE(outcomes[0].error);
}

TEST_F(UiActivitySheet, CopyPutsTheTextsOnThePasteboard) {
    auto sheet =
        present({ActivityItem::ofText("one"), ActivityItem::ofImage(solid(2, 2)), ActivityItem::ofText("two")});
    ASSERT_TRUE(sheet->tapActivity(activity_type::CopyToPasteboard));
    advance(1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].completed);
    // Only the text items are copied, joined by a newline; the image between them is skipped.
    EXPECT_EQ(platform::Pasteboard::general().string(), "one\ntwo");
}

TEST_F(UiActivitySheet, CancelAndClosingFromOutsideReportNothingDone) {
    auto sheet = present({ActivityItem::ofText("one")});
    ASSERT_TRUE(sheet->tapCancel());
    advance(1);
    ASSERT_EQ(outcomes.size(), 1u);
    // Cancel reports no activity type and not completed, and leaves the pasteboard empty.
    EXPECT_EQ(outcomes[0].type, std::nullopt);
    EXPECT_FALSE(outcomes[0].completed);
    EXPECT_EQ(platform::Pasteboard::general().string(), std::nullopt);

    auto other = present({ActivityItem::ofText("two")});
    // Dismissing the sheet from its presenter also reports, as not completed.
    root->dismissViewController(false);
    advance(1);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[1].completed);
}

}  // namespace
