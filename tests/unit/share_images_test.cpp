// The image share: the text on the pasteboard, the pictures downloaded one
// after another, and the activity sheet with the excluded types.

#include "images_fixture.h"
#include "platform/ui/activity_view.h"
#include "services/vq_share_images.h"

namespace imagestest {
namespace {

using platform::ui::ActivityViewController;
using platform::ui::HUD;
namespace activity_type = platform::ui::activity_type;

// The helpers used here (nav, hud, progress, pump, noted, served_, serveImage, failingImage,
// switches) come from ImagesTest.
class ShareImagesTest : public ImagesTest {
protected:
    // Null when nothing is presented on nav, or when what is presented is not an activity
    // controller.
    std::shared_ptr<ActivityViewController> sheet() {
        return std::dynamic_pointer_cast<ActivityViewController>(nav->presentedViewController());
    }
    // Runs the walk until the sheet or the "No item to share" toast shows,
    // noting the progress bar of the web view after each answer.
    void runWalk() {
        pump([&] { return sheet() || noted("No item to share"); }, root->webView());
        advance(1);
    }
    // Passes the data to the bridge's shareImages handler, which never answers the page, and waits
    // for the walk to end.
    void shareImages(Json data) {
        bridge->shareImages(call(std::move(data)));
        runWalk();
    }
};

TEST_F(ShareImagesTest, TwelveImagesGiveTheSheetTheFirstTen) {
    Json urls = Json::array();
    // Each image's width, 20 + i, records its position, so the sheet's order can be checked.
    for (int i = 0; i < 12; ++i) urls.push_back(serveImage("/" + std::to_string(i) + ".png", 20 + i, 10));
    shareImages({{"images", urls}});

    ASSERT_TRUE(sheet());
    const auto& items = sheet()->activityItems();
    ASSERT_EQ(items.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(items[i].image);
        EXPECT_EQ(items[i].image->pixelWidth(), 20 + i) << "in order";
    }
    // Downloads stop at ten, so /10.png and /11.png are never fetched and the server counts 10
    // hits.
    EXPECT_EQ(served_->hitsOf("/10.png"), 0) << "the walk ends with the tenth image";
    EXPECT_EQ(served_->total(), 10);
    EXPECT_EQ(served_->maxInFlight.load(), 1) << "one download at a time";

    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->mode(), platform::ui::HUDMode::DeterminateHorizontalBar);
    EXPECT_EQ(hud->labelText(), localized("dimg"));
    // The bar divides by the list's length rather than by the cap: after 10 answers it stands at
    // 10/12, about 0.833.
    EXPECT_DOUBLE_EQ(hud->progress(), 10.0 / 12);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.size(), 11u) << "0, then one step per answer";
    EXPECT_FALSE(hud->isShowing()) << "hidden before the sheet";
    EXPECT_EQ(answerCount(), 0u) << "shareImages never answers";
}

// Both images come out at half size and keep their shape: 1600x1200 becomes 800x600 (4:3), and
// 300x4800 becomes 150x2400 (1:16).
TEST_F(ShareImagesTest, LargeImagesAreScaledDownToFit) {
    shareImages({{"images", Json::array({serveImage("/wide.png", 1600, 1200), serveImage("/tall.png", 300, 4800)})}});
    ASSERT_TRUE(sheet());
    const auto& items = sheet()->activityItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].image->pixelWidth(), 800);
    EXPECT_EQ(items[0].image->pixelHeight(), 600);
    EXPECT_EQ(items[1].image->pixelWidth(), 150);
    EXPECT_EQ(items[1].image->pixelHeight(), 2400);
}

// The text is copied before any image is looked at. file: and data: addresses are skipped, so
// nothing is downloaded and no bar appears.
TEST_F(ShareImagesTest, TextAndNoHttpImagesCopiesThenSaysNoItem) {
    shareImages({{"text", "Look at this"}, {"images", Json::array({"file:///a.png", "data:image/png;base64,AA=="})}});
    EXPECT_EQ(platform::Pasteboard::general().string(), "Look at this");
    EXPECT_TRUE(noted("No item to share"));
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(hud) << "no download, no progress bar";
    EXPECT_EQ(served_->total(), 0);
}

// With no images and only a text, only the copy note shows. Its yOffset counts from the view's
// centre, so 60 - height/2 puts it 60 points below the top; for a height of 600 that gives -240.
// It is still there at 2.4 s and gone by 2.6 s.
TEST_F(ShareImagesTest, TheCopyNoteSitsNearTheTopForTwoAndAHalfSeconds) {
    auto web = root->webView();
    VQShareImages::share({}, std::string("text"), web, root);
    auto note = HUD::HUDForView(web);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->labelText(), localized("copy"));
    EXPECT_EQ(note->mode(), platform::ui::HUDMode::Text);
    EXPECT_FALSE(note->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(note->yOffset(), 60 - web->frame().height / 2);
    advance(2.4);
    EXPECT_EQ(HUD::HUDForView(web), note);
    advance(0.2);
    EXPECT_EQ(HUD::HUDForView(web), nullptr);
}

TEST_F(ShareImagesTest, FailedDownloadsAreLeftOutButTheBarMovesOn) {
    shareImages({{"images", Json::array({serveImage("/a.png"), failingImage("/b.png"), serveImage("/c.png")})}});
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->activityItems().size(), 2u);
    // The failed /b.png still moves the bar, so the steps are 0, 1/3, 2/3 and 1, while the sheet
    // gets 2 items.
    EXPECT_EQ(progress, (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
}

TEST_F(ShareImagesTest, NoImageCollectedGivesTheToast) {
    // The rows cover: every download failing, images given as a single string with a number as the
    // text, no images at all, and a list that holds no strings.
    const std::vector<std::pair<const char*, Json>> cases = {
        {"all downloads fail", {{"images", Json::array({failingImage("/x.png"), failingImage("/y.png")})}}},
        {"images not a list", {{"images", "http://a/b.png"}, {"text", 5}}},
        {"no images", Json::object()},
        {"no texts in the list", {{"images", Json::array({1, Json::object()})}}},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        // hud and progress are cleared, so the check below sees only a bar this case created.
        hud.reset();
        progress.clear();
        shareImages(data);
        EXPECT_TRUE(noted("No item to share"));
        EXPECT_FALSE(sheet());
        if (hud) {
            EXPECT_FALSE(hud->isShowing());
        }
        advance(3);
    }
    // No case has a string text (5 is a number), so the pasteboard stays empty.
    EXPECT_EQ(platform::Pasteboard::general().string(), std::nullopt) << "a text that is no text is not copied";
}

// Bit n excludes the nth type in the -1 row: 3 sets bits 0 and 1 (AirDrop, Weibo), and 1<<10|1<<12
// gives CopyToPasteboard and SaveToCameraRoll. Bits 14 and 30 map to nothing, so -1, with all 32
// bits set, still yields only the 14 types.
TEST_F(ShareImagesTest, ExcludedTypesFollowTheBits) {
    const std::vector<std::pair<std::int32_t, std::vector<platform::ui::ActivityType>>> cases = {
        {0, {}},
        {3, {activity_type::AirDrop, activity_type::PostToWeibo}},
        {1 << 10 | 1 << 12, {activity_type::CopyToPasteboard, activity_type::SaveToCameraRoll}},
        {1 << 13, {activity_type::AddToReadingList}},
        {1 << 14 | 1 << 30, {}},
        {-1,
         {activity_type::AirDrop, activity_type::PostToWeibo, activity_type::PostToTencentWeibo,
          activity_type::PostToFacebook, activity_type::PostToTwitter, activity_type::PostToFlickr,
          activity_type::PostToVimeo, activity_type::Mail, activity_type::Message, activity_type::Print,
          activity_type::CopyToPasteboard, activity_type::AssignToContact, activity_type::SaveToCameraRoll,
          activity_type::AddToReadingList}},
    };
    for (const auto& [b23, excluded] : cases) EXPECT_EQ(VQShareImages::excludedTypes(b23), excluded) << b23;
}

TEST_F(ShareImagesTest, TheSheetCarriesTheConfiguredExclusions) {
    // The bits 3 exclude AirDrop and Weibo, leaving only SaveToCameraRoll available.
    switches(0, 3);
    shareImages({{"images", Json::array({serveImage("/a.png")})}});
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->excludedActivityTypes,
              (std::vector<platform::ui::ActivityType>{activity_type::AirDrop, activity_type::PostToWeibo}));
    EXPECT_EQ(sheet()->availableActivityTypes(),
              (std::vector<platform::ui::ActivityType>{activity_type::SaveToCameraRoll}));
    // The sheet is dismissed so that sheet() finds the next one.
    nav->dismissViewController(false);
    advance(1);

    switches(0, 1 << 12);
    shareImages({{"images", Json::array({serveImage("/a.png")})}});
    ASSERT_TRUE(sheet());
    EXPECT_TRUE(sheet()->availableActivityTypes().empty()) << "saving excluded: only cancel is left";
}

// With a null controller and no text, the sheet is still presented on nav, where sheet() finds it.
TEST_F(ShareImagesTest, WithoutAControllerTheSheetGoesOnTheRootNavigation) {
    VQShareImages::share({serveImage("/a.png")}, std::nullopt, root->webView(), nullptr);
    runWalk();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->activityItems().size(), 1u);
}

}  // namespace
}  // namespace imagestest
