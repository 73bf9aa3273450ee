// The image viewer: its options from the page's showImages call and from the
// web view's own image collection, lazy loading, captions, the save and
// share buttons and the orientation pinned to the configuration.

#include "images_fixture.h"
#include "platform/media/photo_album.h"
#include "platform/ui/activity_view.h"
#include "platform/ui/application.h"
#include "services/vq_photo_view.h"
#include "support/image_headers.h"

#include <filesystem>

namespace imagestest {
namespace {

using platform::ui::Application;
using platform::ui::PhotoBrowser;
namespace mask = platform::ui::orientation_mask;

// The helpers return nullptr when the bridge keeps no viewer, so tests can check for an absent
// browser or option without crashing.
class PhotoViewTest : public ImagesTest {
protected:
    std::shared_ptr<VQPhotoView> viewer() { return bridge->photoViewer(); }
    std::shared_ptr<PhotoBrowser> browser() { return viewer() ? viewer()->browser() : nullptr; }
    std::shared_ptr<VQPhotoViewOption> option() { return viewer() ? viewer()->option() : nullptr; }

    // showImages with these data; the presentation and the first download run.
    void show(Json data) {
        bridge->showImages(call(std::move(data)));
        env.loop().runUntilIdle();
        // The presentation happens only once the clock moves on; the second idle run lets the
        // first download finish.
        advance(1);
        env.loop().runUntilIdle();
    }
    // Each item gets a url and no text.
    Json items(std::initializer_list<std::string> urls) {
        Json list = Json::array();
        for (auto& u : urls) list.push_back(Json{{"url", u}});
        return list;
    }
    // A drag from right to left across the browser: the next photo.
    void pageForward() { drag(-250); }
    void pageBack() { drag(250); }
    // A forward drag starts at x = 300 and ends at 50; a backward drag starts at 60 and ends at
    // 310. There are ten moves 10 ms apart and a release at 0.3 s, then the loop settles.
    void drag(double dx) {
        double t = now();
        platform::ui::Point from{dx < 0 ? 300.0 : 60.0, 300};
        window->pointerDown(from, t);
        for (int i = 1; i <= 10; ++i) window->pointerMove({from.x + dx * i / 10, from.y}, t + 0.01 * i);
        window->pointerUp({from.x + dx, from.y}, t + 0.3);
        advance(1);
        env.loop().runUntilIdle();
    }
    // This gives 0 when the folder is missing, because directory_iterator throws on a path that
    // does not exist.
    std::size_t albumCount() {
        auto dir = platform::PhotoAlbum::directory();
        if (!std::filesystem::exists(dir)) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
    }
    // The tags come back in the order the browser holds its right-side buttons.
    std::vector<int> rightTags() {
        std::vector<int> tags;
        for (auto& item : browser()->rightBarButtonItems()) tags.push_back(item->tag);
        return tags;
    }
};

// ---- options from the page ----

TEST_F(PhotoViewTest, OptionsFromThePageDataOrTheSwitches) {
    std::string a = serveImage("/a.png"), b = serveImage("/b.png");
    struct Case {
        const char* name;
        std::uint64_t b;
        Json data;
        std::int32_t orientation;
        bool save, share;
        std::string shareText;
    };
    // Page keys outrank the switches. Switches alone give this: bit 25 turns save on, bit 26 turns
    // share on, bit 28 gives orientation 1 and bit 29 orientation 2, with 28 winning over 29. No
    // switches give 0. Without share_text the text is "Home " plus kHome, and an orientation sent
    // as text is parsed, so "1" gives 1.
    const std::vector<Case> cases = {
        {"page values win",
         bits({25, 26, 28}),
         {{"screenOrientation", 2}, {"save", "yes"}, {"share", 0}, {"share_text", "Look"}},
         2,
         true,
         false,
         "Look"},
        {"switches: save on, share off, landscape", bits({25, 28}), Json::object(), 1, true, false,
         std::string("Home ") + kHome},
        {"switches: share on, portrait", bits({26, 29}), Json::object(), 2, false, true, std::string("Home ") + kHome},
        {"landscape wins over portrait", bits({28, 29}), Json::object(), 1, false, false, std::string("Home ") + kHome},
        {"no switches", 0, Json::object(), 0, false, false, std::string("Home ") + kHome},
        {"orientation as text", 0, {{"screenOrientation", "1"}}, 1, false, false, std::string("Home ") + kHome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switches(c.b);
        Json data = c.data;
        // The items are put in after copying, so every case shows the same two photos, the first
        // with a caption.
        data["items"] = Json::array({Json{{"url", a}, {"text", "first"}}, Json{{"url", b}}});
        show(data);
        ASSERT_TRUE(option());
        EXPECT_EQ(option()->screenOrientation, c.orientation);
        EXPECT_EQ(option()->save, c.save);
        EXPECT_EQ(option()->share, c.share);
        EXPECT_EQ(option()->share_text, c.shareText);
        // The browser is closed and the clock moved on, so the next case starts with nothing
        // presented.
        browser()->close(false);
        advance(1);
    }
    EXPECT_EQ(answerCount(), 0u) << "showImages never answers";
}

// Of the six entries, only objects whose url is an http string are kept: the file address, the
// number, the bare string and the numeric url are all dropped. A non-string text becomes "".
TEST_F(PhotoViewTest, OnlyHttpItemsThatAreObjectsAreKept) {
    std::string a = serveImage("/a.png"), b = serveImage("/b.png");
    show({{"items", Json::array({Json{{"url", a}, {"text", "first"}}, Json{{"url", "file:///etc/passwd"}}, 5,
                                 "http://not/an/object", Json{{"url", 7}}, Json{{"url", b}, {"text", 3}}})}});
    ASSERT_TRUE(option());
    ASSERT_EQ(option()->items.size(), 2u);
    EXPECT_EQ(option()->items[0]->url, a);
    EXPECT_EQ(option()->items[0]->text, "first");
    EXPECT_EQ(option()->items[1]->url, b);
    EXPECT_EQ(option()->items[1]->text, "");
    EXPECT_EQ(nav->presentedViewController(), browser()) << "shown over the page";
}

// Each of these shapes gives the toast and keeps no viewer; none answers the page.
TEST_F(PhotoViewTest, NothingToShowGivesTheToast) {
    const std::vector<std::pair<const char*, Json>> cases = {
        {"no items", Json::object()},
        {"items not a list", {{"items", "http://a/b.png"}}},
        {"empty list", {{"items", Json::array()}}},
        {"only file addresses", {{"items", Json::array({Json{{"url", "file:///a.png"}}, Json{{"url", "ftp://b"}}})}}},
        {"no objects", {{"items", Json::array({1, "http://a/b.png"})}}},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        bridge->showImages(call(data));
        EXPECT_TRUE(noted("No photo item to show"));
        EXPECT_EQ(viewer(), nullptr);
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        advance(3);
    }
    EXPECT_EQ(answerCount(), 0u);
}

// Dismissing the browser drops the viewer's browser, option and data source. The next showImages
// builds a new viewer instead of reusing the old one.
TEST_F(PhotoViewTest, ShowingANewViewerReplacesTheOneKept) {
    std::string a = serveImage("/a.png");
    show({{"items", items({a})}});
    auto first = viewer();
    browser()->close(false);
    advance(1);
    EXPECT_EQ(first->browser(), nullptr) << "the dismissed viewer lets go of its browser";
    EXPECT_EQ(first->option(), nullptr);
    EXPECT_EQ(first->dataSource(), nullptr);
    show({{"items", items({a})}});
    EXPECT_NE(viewer(), first);
    EXPECT_TRUE(browser());
}

// ---- buttons ----

TEST_F(PhotoViewTest, AViewerOnScreenEndsWithTheWindowThatShowsIt) {
    // Its buttons keep the viewer while the browser is up; when the window
    // and its pages go without a dismissal, viewer and browser go with them.
    show({{"items", items({serveImage("/a.png")})}, {"share", true}, {"save", true}});
    // These are weak references, so the test itself keeps neither object alive.
    std::weak_ptr<VQPhotoView> shownViewer = viewer();
    std::weak_ptr<PhotoBrowser> shownBrowser = browser();
    ASSERT_FALSE(shownBrowser.expired());
    ASSERT_EQ(nav->presentedViewController(), shownBrowser.lock());
    // The bridge, window, navigation controller and root are all dropped without dismissing the
    // browser, to show that nothing else, the buttons included, still owns viewer or browser.
    bridge.reset();
    window.reset();
    nav.reset();
    root.reset();
    env.loop().runUntilIdle();
    EXPECT_TRUE(shownBrowser.expired());
    EXPECT_TRUE(shownViewer.expired());
}

// The two icons are read from the bundle as sys_share@2x and sys_down@2x at widths 30 and 34, so a
// button's image tells which file it came from. Share comes before save when both show, page
// values override switches in both directions, and "save": 1 counts as true.
TEST_F(PhotoViewTest, SaveAndShareButtonsFollowTheSwitches) {
    // Two pictures told apart by size.
    auto write = [&](const std::string& name, int size) {
        auto png = pngOf(size, size);
        testsupport::writeTextFile(bundle + "/" + name + "@2x.png", png);
    };
    write("sys_share", 30);
    write("sys_down", 34);
    std::string a = serveImage("/a.png");
    struct Case {
        std::uint64_t b;
        Json data;
        std::vector<int> tags;
    };
    const std::vector<Case> cases = {
        {bits({25}), Json::object(), {VQPhotoView::kSaveTag}},
        {bits({26}), Json::object(), {VQPhotoView::kShareTag}},
        {bits({25, 26}), Json::object(), {VQPhotoView::kShareTag, VQPhotoView::kSaveTag}},
        {0, Json::object(), {}},
        {bits({25, 26}), {{"save", false}, {"share", false}}, {}},
        {0, {{"save", 1}, {"share", true}}, {VQPhotoView::kShareTag, VQPhotoView::kSaveTag}},
    };
    for (const auto& c : cases) {
        switches(c.b);
        Json data = c.data;
        data["items"] = items({a});
        show(data);
        ASSERT_TRUE(browser());
        EXPECT_EQ(rightTags(), c.tags) << data.dump();
        for (auto& item : browser()->rightBarButtonItems()) {
            ASSERT_TRUE(item->image);
            // A share button must carry the 30-wide picture; any other button, the 34-wide one.
            EXPECT_EQ(item->image->pixelWidth(), item->tag == VQPhotoView::kShareTag ? 30 : 34);
        }
        browser()->close(false);
        advance(1);
    }
}

// ---- lazy loading ----

TEST_F(PhotoViewTest, EachImageIsDownloadedWhenItsPhotoIsFirstShown) {
    std::string a = serveImage("/a.png", 40, 30), b = serveImage("/b.png", 50, 20), c = serveImage("/c.png");
    show({{"items", Json::array({Json{{"url", a}, {"text", "The first"}}, Json{{"url", b}}, Json{{"url", c}}})}});
    ASSERT_TRUE(browser());
    // Only the photo opened on is fetched; the others wait until they are shown.
    EXPECT_EQ(served_->hitsOf("/a.png"), 1) << "the photo opened on is loaded at once";
    EXPECT_EQ(served_->hitsOf("/b.png"), 0);
    ASSERT_TRUE(option()->items[0]->image());
    EXPECT_EQ(browser()->imageViewAt(0)->image(), option()->items[0]->image());
    EXPECT_EQ(browser()->imageViewAt(1)->image(), nullptr);

    // The caption: the text in white in the body style.
    auto labels = browser()->captionLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->text(), "The first");
    EXPECT_EQ(labels[0]->textColor(), platform::ui::Color::white());
    EXPECT_EQ(labels[0]->font(), platform::ui::Font::system(17));

    // Moving to the second photo fetches it and shows it at its served width of 50.
    pageForward();
    EXPECT_EQ(served_->hitsOf("/b.png"), 1);
    ASSERT_TRUE(option()->items[1]->image());
    EXPECT_EQ(option()->items[1]->image()->pixelWidth(), 50);
    EXPECT_EQ(browser()->imageViewAt(1)->image(), option()->items[1]->image());
    EXPECT_TRUE(browser()->captionLabels().empty()) << "no text, no caption";

    // Paging back shows the kept image without a new download.
    pageBack();
    EXPECT_EQ(served_->hitsOf("/a.png"), 1);
    EXPECT_EQ(served_->hitsOf("/c.png"), 0);
}

TEST_F(PhotoViewTest, AFailedDownloadShowsTheFailureAndIsTriedAgain) {
    std::string a = serveImage("/a.png"), b = serveImage("/b.png", 40, 30, 1);
    show({{"items", items({a, b})}});
    // The failure mark starts hidden, even for a photo not yet shown.
    EXPECT_TRUE(browser()->failureMarkAt(1)->isHidden());
    // The expectations show the second photo's first fetch failing: there is no image, the spinner
    // has stopped and the failure mark is visible.
    pageForward();
    EXPECT_EQ(served_->hitsOf("/b.png"), 1);
    EXPECT_EQ(option()->items[1]->image(), nullptr);
    EXPECT_EQ(browser()->imageViewAt(1)->image(), nullptr);
    EXPECT_FALSE(browser()->spinnerAt(1)->isAnimating()) << "no spinner for ever";
    EXPECT_FALSE(browser()->failureMarkAt(1)->isHidden());

    // Leaving the photo and returning fetches it again; this time it succeeds and the mark is
    // hidden.
    pageBack();
    pageForward();
    EXPECT_EQ(served_->hitsOf("/b.png"), 2);
    EXPECT_TRUE(browser()->imageViewAt(1)->image());
    EXPECT_FALSE(browser()->spinnerAt(1)->isAnimating());
    EXPECT_TRUE(browser()->failureMarkAt(1)->isHidden());
}

TEST_F(PhotoViewTest, APictureRefusedForItsSizeShowsTheFailureAndSaysWhy) {
    // A small GIF whose one frame declares half a gigapixel.
    auto gif = testsupport::headers::gif(100, 100, 23170, 23170);
    // 23170 × 23170 comes to about 537 million pixels, far beyond the 64 megapixel limit named in
    // the log.
    server.route("GET", "/huge.gif", [body = std::string(gif.begin(), gif.end())](const Request&) {
        return Reply::bytes(body, "image/gif");
    });
    // The refusal reason is written to stderr, so stderr is captured and read.
    testing::internal::CaptureStderr();
    show({{"items", items({server.url("/huge.gif")})}});
    // This polls until the failure mark appears, rather than assuming one idle run is enough.
    ASSERT_TRUE(waitFor([&] { return !browser()->failureMarkAt(0)->isHidden(); }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(browser()->spinnerAt(0)->isAnimating());
    EXPECT_EQ(browser()->imageViewAt(0)->image(), nullptr);
    EXPECT_NE(log.find("larger than 64 megapixels"), std::string::npos) << log;
}

// ---- save ----

TEST_F(PhotoViewTest, SavingWalksTheItemsAndSaysAFailedDownloadFailed) {
    // Only bit 25 is on, so the sole right button is save. The middle picture's download fails.
    std::string a = serveImage("/a.png"), b = failingImage("/b.png"), c = serveImage("/c.png");
    switches(bits({25}));
    show({{"items", items({a, b, c})}});
    ASSERT_EQ(rightTags(), (std::vector<int>{VQPhotoView::kSaveTag}));
    auto view = browser()->view();
    std::size_t before = albumCount();

    // The save downloads the items one after another. The bar moves by a third each time a
    // download answers, and a single lost picture turns the closing toast into the failure text.
    browser()->rightBarButtonItems()[0]->trigger();
    // The second picture is lost: the save does not say saved.
    const std::string done = localized("long_click_save_failed");
    pump([&] { return noted(done, view); }, view);
    ASSERT_TRUE(noted(done, view));
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->mode(), platform::ui::HUDMode::DeterminateHorizontalBar);
    EXPECT_EQ(hud->labelText(), localized("long_click_save"));
    // The bar moves once a download has answered, one download at a time.
    EXPECT_EQ(progress, (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
    EXPECT_FALSE(hud->isShowing());
    EXPECT_EQ(served_->maxInFlight.load(), 1);
    // The files may reach the album after the toast, so this waits for them before the final
    // count.
    ASSERT_TRUE(waitFor([&] { return albumCount() == before + 2; }));
    env.loop().runUntilIdle();
    EXPECT_EQ(albumCount(), before + 2) << "the first and third picture";
}

// What the closing toast says, and what reaches the album, by the items'
// addresses: web and package pictures are saved; only a save that lost
// nothing says saved.
TEST_F(PhotoViewTest, SavingSaysSavedOnlyWhenEveryPictureReachedTheAlbum) {
    std::string a = serveImage("/a.png");
    testsupport::writeTextFile(bundle + "/pics/in.png", pngOf(30, 20));
    testsupport::writeTextFile(env.home() + "/outside.png", pngOf(30, 20));
    // Package pictures are addressed through the bundle's resource address; "../" points outside
    // the package.
    const std::string package = platform::Bundle::main().resourceURL();
    const struct {
        const char* label;
        std::vector<std::string> urls;
        bool albumWritable;
        std::size_t saved;
        const char* toast;
    } cases[] = {
        {"web and package pictures", {a, package + "pics/in.png"}, true, 2, "long_click_save_succ"},
        {"a file outside the package", {package + "../outside.png", a}, true, 1, "long_click_save_failed"},
        {"an address nothing fetches", {"data:image/png;base64,AA==", a}, true, 1, "long_click_save_failed"},
        {"an album that cannot be written", {a}, false, 0, "long_click_save_failed"},
    };
    const std::string album = platform::PhotoAlbum::directory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with no album, so albumCount counts only this case's saves.
        std::filesystem::remove_all(album);
        // A file where the album's folder would be: nothing can be written.
        if (!c.albumWritable) testsupport::writeTextFile(album, "in the way");
        // The viewer is built directly here, bypassing the bridge and its switches.
        auto viewer = std::make_shared<VQPhotoView>();
        auto option = std::make_shared<VQPhotoViewOption>();
        for (const auto& url : c.urls) {
            option->items.push_back(std::make_shared<VQPhotoViewOptionItem>());
            option->items.back()->url = url;
        }
        viewer->show(option, root);
        env.loop().runUntilIdle();
        auto view = viewer->browser()->view();
        viewer->save(0, nullptr);
        // This waits for either toast, then checks which one it was.
        ASSERT_TRUE(waitFor([&] {
            return noted(localized("long_click_save_succ"), view) || noted(localized("long_click_save_failed"), view);
        }));
        EXPECT_TRUE(noted(localized(c.toast), view));
        // When the album path is a file, albumCount is skipped, because iterating a file as a
        // folder would throw.
        EXPECT_EQ(c.albumWritable ? albumCount() : 0u, c.saved);
        // Dismissing the root's presentation clears the way for the next case's browser.
        root->dismissViewController(false);
        env.loop().runUntilIdle();
    }
    std::filesystem::remove_all(album);
}

// A viewer that was never shown has nothing to save. Showing an empty option gives the same toast
// as the page call, and nothing is presented.
TEST_F(PhotoViewTest, SavingWithoutItemsGivesTheToast) {
    auto viewer = std::make_shared<VQPhotoView>();
    viewer->save(0, nullptr);
    EXPECT_TRUE(noted("No item to save"));

    auto empty = std::make_shared<VQPhotoViewOption>();
    viewer->show(empty, root);
    EXPECT_TRUE(noted("No photo item to show"));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

// ---- share ----

TEST_F(PhotoViewTest, SharingCopiesThePageTextAndOffersTheImages) {
    std::string a = serveImage("/a.png"), b = serveImage("/b.png");
    switches(bits({26}));
    // The file address is dropped, which leaves two images to offer.
    show({{"items", items({a, "file:///x.png", b})}});
    ASSERT_EQ(rightTags(), (std::vector<int>{VQPhotoView::kShareTag}));
    browser()->rightBarButtonItems()[0]->trigger();
    // Sharing first copies share_text to the pasteboard, here the default "Home " plus kHome, and
    // notes the copy on the browser.
    EXPECT_EQ(platform::Pasteboard::general().string(), std::string("Home ") + kHome);
    EXPECT_TRUE(noted(localized("copy"), browser()->view()));

    // The sheet is presented from the browser itself, so this polls the browser's presentation.
    ASSERT_TRUE(waitFor([&] { return browser()->presentedViewController() != nullptr; }));
    auto sheet = std::dynamic_pointer_cast<platform::ui::ActivityViewController>(browser()->presentedViewController());
    ASSERT_TRUE(sheet) << "presented from the browser";
    EXPECT_EQ(sheet->activityItems().size(), 2u);
}

// ---- orientation ----

TEST_F(PhotoViewTest, TheBrowserIsPinnedByTheSwitches) {
    // Bit 28 gives landscape and bit 29 portrait; with both set, landscape wins; with neither,
    // every orientation is allowed.
    const std::vector<std::pair<std::uint64_t, int>> cases = {
        {bits({28}), mask::Landscape},
        {bits({29}), mask::Portrait},
        {bits({28, 29}), mask::Landscape},
        {0, mask::All},
    };
    // The browser is never shown; only its orientation answer is asked for, and that answer
    // follows the switches as they change.
    VQPhotoBrowser browser(nullptr, nullptr, {});
    for (auto [b, expected] : cases) {
        switches(b);
        EXPECT_EQ(browser.supportedInterfaceOrientations(), expected) << b;
    }
    // With no configuration set, the browser allows every orientation.
    Net::setVQ(nullptr);
    EXPECT_EQ(browser.supportedInterfaceOrientations(), mask::All);
}

TEST_F(PhotoViewTest, ALandscapeViewerTurnsBackToTheApplicationsOrientation) {
    // Bit 32 gives a phone application all four orientations.
    struct Case {
        const char* name;
        std::uint64_t b;
        int afterClose;
    };
    const std::vector<Case> cases = {
        {"portrait application", bits({28}), 1},
        {"application of all orientations", bits({28, 32}), 3},
    };
    std::string a = serveImage("/a.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switches(c.b);
        show({{"items", items({a})}});
        // With bit 28 set, the browser turns the screen to landscape (3) while it is up.
        EXPECT_EQ(Application::shared().statusBarOrientation(), 3) << "landscape while it is up";
        EXPECT_EQ(Application::shared().deviceOrientation(), 3);
        EXPECT_GT(window->frame().width, window->frame().height);
        browser()->close(true);
        advance(1);
        // After closing, a portrait application returns to 1, while an application of all
        // orientations stays at 3.
        EXPECT_EQ(Application::shared().statusBarOrientation(), c.afterClose);
        EXPECT_EQ(Application::shared().deviceOrientation(), c.afterClose) << "the device is turned, too";
        // The device is turned back to 1, so the next case starts from portrait.
        Application::shared().setDeviceOrientation(1);
        advance(1);
    }
}

// ---- the web view's own collection ----

class PhotoViewWebTest : public PhotoViewTest {
protected:
    std::shared_ptr<VQWebView> web() { return root->webView(); }
    // Only the image collection script, recognised by its getElementsByTagName('img') call, gets
    // the chosen result; every other script evaluates to undefined.
    void answerCollection(testsupport::ScriptResult result) {
        engineOf(root).setScriptHandler([result](const std::string& script) {
            return script.find("getElementsByTagName('img')") != std::string::npos
                       ? result
                       : testsupport::ScriptResult::undefined();
        });
    }
    void collect() {
        web()->showImages();
        env.loop().runUntilIdle();
        advance(1);
        env.loop().runUntilIdle();
    }
};

// m26w and m26h reach the collection script as "(120,80)". Bits 25 and 29 give save on, share off
// and orientation 2, and the share text comes from the script's result.
TEST_F(PhotoViewWebTest, TheCollectionOpensTheViewerWithTheSwitches) {
    Json c = config();
    c["b"] = bits({25, 29});
    c["m26w"] = 120;
    c["m26h"] = 80;
    model(c);
    std::string a = serveImage("/a.png"), b = serveImage("/b.png");
    answerCollection(testsupport::ScriptResult::of(
        Json{{"share_text", "Title http://page/"}, {"items", Json::array({Json{{"url", a}}, Json{{"url", b}}})}}));
    collect();

    const auto& scripts = engineOf(root).evaluatedScripts();
    ASSERT_FALSE(scripts.empty());
    EXPECT_NE(scripts.back().find("(120,80)"), std::string::npos) << scripts.back();
    ASSERT_TRUE(web()->viewer());
    auto option = web()->viewer()->option();
    ASSERT_TRUE(option);
    ASSERT_EQ(option->items.size(), 2u);
    EXPECT_EQ(option->items[1]->url, b);
    EXPECT_EQ(option->share_text, "Title http://page/");
    EXPECT_EQ(option->screenOrientation, 2);
    EXPECT_TRUE(option->save);
    EXPECT_FALSE(option->share);
    EXPECT_EQ(nav->presentedViewController(), web()->viewer()->browser());
    EXPECT_TRUE(option->items[0]->image()) << "the first photo is loaded";

    // The same viewer serves every later collection.
    auto first = web()->viewer();
    web()->viewer()->browser()->close(false);
    advance(1);
    collect();
    EXPECT_EQ(web()->viewer(), first);
    EXPECT_TRUE(first->browser());
}

// A failed or empty collection, or one with any item lacking a usable url, opens nothing and shows
// no toast. This holds even when the other items are valid.
TEST_F(PhotoViewWebTest, ACollectionWithoutUsableImagesShowsNothing) {
    const std::vector<std::pair<const char*, testsupport::ScriptResult>> cases = {
        {"script failed", testsupport::ScriptResult::failure()},
        {"nothing returned", testsupport::ScriptResult::undefined()},
        {"empty object", testsupport::ScriptResult::of(Json::object())},
        {"no items", testsupport::ScriptResult::of(Json{{"share_text", "t"}, {"items", Json::array()}})},
        {"an item without url", testsupport::ScriptResult::of(
                                    Json{{"items", Json::array({Json{{"url", "http://a/1.png"}}, Json::object()})}})},
        {"an item with an empty url", testsupport::ScriptResult::of(Json{{"items", Json::array({Json{{"url", ""}}})}})},
    };
    for (const auto& [name, result] : cases) {
        SCOPED_TRACE(name);
        answerCollection(result);
        collect();
        EXPECT_EQ(web()->viewer(), nullptr);
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_TRUE(notes().empty()) << "no toast either";
    }
}

}  // namespace
}  // namespace imagestest
