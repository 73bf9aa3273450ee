// The splash screen, its countdown button and the guide: geometry, the
// images chosen per screen class, timing on the virtual clock, the tap URL
// and the guide shown once per version.

#include "config/net.h"
#include "config/vq_config.h"
#include "platform/core/plist.h"
#include "platform/core/user_defaults.h"
#include "platform/device/device.h"
#include "support/comma_locale.h"
#include "support/http_server.h"
#include "support/test_env.h"
#include "support/test_web_view.h"
#include "ui/vq_navigation_controller.h"
#include "ui/vq_splash_view.h"
#include "ui_fixture.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

using platform::Json;
using platform::ui::Rect;
using testsupport::Reply;
using testsupport::Request;

namespace {

// A PNG of w x h points at scale 2.
std::string pngOf(int w, int h) {
    platform::Image image(2 * w, 2 * h, std::vector<std::uint8_t>(static_cast<std::size_t>(16 * w * h), 200), 2);
    auto bytes = image.pngData();
    return std::string(bytes.begin(), bytes.end());
}

class SplashTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        server.start();
        makeBundle(false);
        window = std::make_shared<platform::ui::Window>();
        window->makeKeyAndVisible();
        Net::setVQ(nullptr);
    }
    void TearDown() override {
        Net::setVQ(nullptr);
        window.reset();
        server.stop();
        UiTest::TearDown();
    }

    // A package whose images tell themselves apart by their width in points:
    // the screen-class images are as wide as their class number.
    void makeBundle(bool basic) {
        std::string dir = env.home() + "/splash.bundle";
        std::filesystem::create_directories(dir);
        Json info = {
            {"CFBundleIdentifier", "com.velomira.splashtest"},
            {"CFBundleVersion", "3"},
            {"QXApp", {{"is_basic", basic}}},
            {"UILaunchImages", Json::array({
                                   {{"UILaunchImageSize", "{320, 568}"}, {"UILaunchImageName", "launch568"}},
                                   {{"UILaunchImageSize", "{375, 667}"}, {"UILaunchImageName", "launch667"}},
                                   {{"UILaunchImageSize", "{375, 667}"}, {"UILaunchImageName", "second667"}},
                               })},
        };
        ASSERT_TRUE(platform::writePlistFile(dir + "/Info.plist", info, platform::PlistFormat::Xml));
        auto write = [&](const std::string& name, int w, int h) {
            std::ofstream(dir + "/" + name + "@2x.png", std::ios::binary) << pngOf(w, h);
        };
        write("launch568", 568, 10);
        write("launch667", 667, 10);
        write("second667", 999, 10);
        for (int cls : {55, 47, 40, 35}) write(std::to_string(cls), cls, 10);
        write("start", 44, 44);
        testsupport::writeTextFile(dir + "/Localizable.strings", "\"skip\" = \"跳过\";\n");
        env.useBundle(dir);
    }

    std::shared_ptr<VQModel> model(const Json& json, bool current = true) {
        auto m = VQModelBase::fromJson<VQModel>(json);
        EXPECT_TRUE(m);
        if (current) Net::setVQ(m);
        return m;
    }

    // Serves an image 600 pixels wide (downloaded images count a pixel a point).
    static constexpr double kServedWidth = 600;
    std::string serveImage(const std::string& path) {
        std::string body = pngOf(300, 20);
        server.route("GET", path, [body](const Request&) { return Reply::bytes(body, "image/png"); });
        return server.url(path);
    }

    void settle() { env.loop().runUntilIdle(); }

    std::shared_ptr<VQSplashView> shownSplash() const {
        for (const auto& v : window->subviews())
            if (auto s = std::dynamic_pointer_cast<VQSplashView>(v)) return s;
        return nullptr;
    }
    std::shared_ptr<VQGuideView> shownGuide() const {
        for (const auto& v : window->subviews())
            if (auto g = std::dynamic_pointer_cast<VQGuideView>(v)) return g;
        return nullptr;
    }
    static std::shared_ptr<DrawCircleProgressButton> tick(const std::shared_ptr<VQSplashView>& splash) {
        return std::dynamic_pointer_cast<DrawCircleProgressButton>(splash->viewWithTag(VQSplashView::kTickTag));
    }
    static double widthOf(const std::shared_ptr<platform::Image>& image) { return image ? image->width() : -1; }

    void useProfile(const std::string& name, double w = 0, double h = 0) {
        platform::DeviceProfile p = *platform::Device::profileNamed(name);
        if (w > 0) {
            p.width = w;
            p.height = h;
        }
        platform::Device::setCurrent(p);
        window->screenChanged();
    }

    testsupport::HttpServer server;
    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(SplashTest, ShowCoversTheKeyWindowWithTheLaunchImageAndATurningIndicator) {
    window->addSubview(std::make_shared<platform::ui::View>(Rect{0, 0, 10, 10}));
    auto splash = VQSplashView::show();
    ASSERT_EQ(shownSplash(), splash);
    EXPECT_EQ(window->subviews().back(), splash) << "above everything";
    EXPECT_EQ(splash->frame(), window->bounds());
    EXPECT_TRUE(splash->indicator()->isAnimating());
    EXPECT_TRUE(splash->indicator()->hidesWhenStopped);
    EXPECT_EQ(widthOf(splash->bg()->image()), 667) << "the first entry of the portrait screen's size";
    EXPECT_EQ(splash->top()->alpha(), 0);
    EXPECT_EQ(splash->top()->superview(), splash);
}

TEST_F(SplashTest, TheLaunchImageIsPickedInPortraitTermsAndMayBeMissing) {
    platform::Device::setOrientation(3);
    EXPECT_EQ(VQSplashView::launchImageName(), "launch667") << "a landscape screen reads as portrait";
    platform::Device::setOrientation(1);
    useProfile("iphonese");
    EXPECT_EQ(widthOf(VQSplashView::init()->bg()->image()), 568);
    useProfile("ipad");
    EXPECT_FALSE(VQSplashView::launchImageName());
    EXPECT_FALSE(VQSplashView::init()->bg()->image()) << "no match keeps the layout's background";
}

TEST_F(SplashTest, LaunchImageSizesReadTheSameUnderACommaDecimalLocale) {
    testsupport::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    const std::string dir = env.home() + "/splash.bundle";
    auto info = platform::readPlistFile(dir + "/Info.plist");
    ASSERT_TRUE(info);
    (*info)["UILaunchImages"] = Json::array({
        {{"UILaunchImageSize", "{320.5, 568.5}"}, {"UILaunchImageName", "launch568"}},
        {{"UILaunchImageSize", "{ 375.0 , 667.0 }"}, {"UILaunchImageName", "launch667"}},
    });
    ASSERT_TRUE(platform::writePlistFile(dir + "/Info.plist", *info, platform::PlistFormat::Xml));
    env.useBundle(dir);
    EXPECT_EQ(VQSplashView::launchImageName(), "launch667");
    useProfile("iphonese", 320.5, 568.5);
    EXPECT_EQ(VQSplashView::launchImageName(), "launch568");
}

TEST_F(SplashTest, TheScreenClassFollowsTheHeight) {
    struct Case {
        double height;
        int cls;
    } cases[] = {{736, 55}, {1024, 55}, {735, 47}, {667, 47}, {666, 40}, {568, 40}, {567, 35}, {480, 35}};
    for (const auto& k : cases) EXPECT_EQ(VQSplashView::screenTypeForHeight(k.height), k.cls) << k.height;
}

TEST_F(SplashTest, EachPhoneScreenDownloadsItsClassImageIntoTheTopArea) {
    struct Case {
        std::string profile;
        double w, h;
        int cls;
    } cases[] = {
        {"iphone8plus", 0, 0, 55},
        {"iphone8", 0, 0, 47},
        {"iphonese", 0, 0, 40},
        {"iphone8", 320, 480, 35},
    };
    Json splashModel = {{"delay", 4}, {"url", "http://tap.test/"}, {"img", serveImage("/img.png")}};
    for (int cls : {55, 47, 40, 35})
        splashModel["img_ios" + std::to_string(cls)] = serveImage("/" + std::to_string(cls) + ".png");
    auto m = model({{"isOk", true}, {"splash", splashModel}});
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cls);
        useProfile(k.profile, k.w, k.h);
        server.clearRequests();
        auto splash = VQSplashView::show();
        splash->perform(m);
        EXPECT_EQ(splash->screenType(), k.cls);
        EXPECT_EQ(splash->tickDelay(), 4);
        EXPECT_EQ(splash->tapUrl(), "http://tap.test/");
        double w = window->bounds().width, h = window->bounds().height;
        EXPECT_NEAR(splash->top()->frame().height, h - 0.2037037037037037 * w, 1e-9);
        EXPECT_EQ(splash->top()->frame().width, w);
        EXPECT_TRUE(splash->indicator()->isAnimating()) << "turning until the image arrives";
        EXPECT_FALSE(tick(splash));
        settle();
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/" + std::to_string(k.cls) + ".png");
        EXPECT_EQ(widthOf(splash->top()->image()), kServedWidth);
        EXPECT_FALSE(splash->indicator()->isAnimating());
        auto button = tick(splash);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->superview(), splash->top());
        EXPECT_EQ(button->frame(), (Rect{w - 46, 30, 36, 36}));
        EXPECT_TRUE(splash->top()->isUserInteractionEnabled());
        advance(VQSplashView::kFadeIn);
        EXPECT_EQ(splash->top()->presentationAlpha(), 1);
        splash->hide(false, false);
    }
}

TEST_F(SplashTest, A375PointPhoneHasATopImage590PointsHighAndTheButtonAt329) {
    auto splash = VQSplashView::show();
    splash->perform(model({{"isOk", true}, {"sd", 3}}));
    EXPECT_NEAR(splash->top()->frame().height, 590.6111, 1e-4);
    ASSERT_TRUE(tick(splash));
    EXPECT_EQ(tick(splash)->frame(), (Rect{329, 30, 36, 36}));
}

TEST_F(SplashTest, TheImageUrlFallsBackToTheGeneralOneThenToThePackageImage) {
    std::string general = serveImage("/general.png");
    server.route("GET", "/missing.png", [](const Request&) { return Reply::text("gone", 404); });
    struct Case {
        const char* name;
        Json splash;
        std::optional<std::string> requested;
        double shownWidth;
    } cases[] = {
        {"empty class image, general one",
         {{"delay", 3}, {"img_ios47", ""}, {"img", general}},
         "/general.png",
         kServedWidth},
        {"both empty", {{"delay", 3}, {"img_ios47", ""}, {"img", ""}}, std::nullopt, 47},
        {"none at all", {{"delay", 3}}, std::nullopt, 47},
        {"download fails", {{"delay", 3}, {"img_ios47", server.url("/missing.png")}}, "/missing.png", 47},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        server.clearRequests();
        auto splash = VQSplashView::show();
        splash->perform(model({{"isOk", true}, {"splash", k.splash}}));
        settle();
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), k.requested ? 1u : 0u);
        if (k.requested) {
            EXPECT_EQ(requests[0].path, *k.requested);
        }
        EXPECT_EQ(widthOf(splash->top()->image()), k.shownWidth);
        EXPECT_TRUE(tick(splash));
        splash->hide(false, false);
    }
}

TEST_F(SplashTest, WithoutASplashModelTheDefaultDelayCountsAndNothingIsTapped) {
    auto splash = VQSplashView::show();
    splash->perform(model({{"isOk", true}, {"sd", 5}}));
    EXPECT_EQ(splash->tickDelay(), 5);
    EXPECT_FALSE(splash->tapUrl());
    EXPECT_EQ(widthOf(splash->top()->image()), 47);

    auto none = VQSplashView::show();
    none->perform(nullptr);
    EXPECT_EQ(none->tickDelay(), 3) << "no configuration: three seconds";
}

TEST_F(SplashTest, TheCountdownEndsTheSplashWithAFade) {
    auto splash = VQSplashView::show();
    splash->perform(model({{"isOk", true}, {"splash", {{"delay", 5}}}, {"sd", 9}}));
    auto button = tick(splash);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->animationDuration(), 5);
    advance(4.9);
    EXPECT_EQ(shownSplash(), splash);
    EXPECT_EQ(splash->alpha(), 1);
    advance(0.1);
    EXPECT_EQ(splash->alpha(), 0) << "fading";
    EXPECT_EQ(shownSplash(), splash);
    advance(VQSplashView::kFadeOut);
    EXPECT_FALSE(shownSplash());
}

TEST_F(SplashTest, TappingTheCountdownEndsTheSplashAtOnce) {
    auto splash = VQSplashView::show();
    splash->perform(model({{"isOk", true}, {"splash", {{"delay", 5}}}}));
    advance(1);
    auto button = tick(splash);
    ASSERT_TRUE(button);
    window->layoutIfNeeded();
    auto center = button->convertToWindow(platform::ui::Point{18, 18});
    EXPECT_EQ(window->viewAt(center), button);
    window->tap(center);
    advance(VQSplashView::kFadeOut);
    EXPECT_FALSE(shownSplash());
}

TEST_F(SplashTest, ADelayOfZeroStillWaitsForTheDownloadThenLeavesWithoutTheImage) {
    std::string url = serveImage("/slow.png");
    auto splash = VQSplashView::show();
    splash->perform(model({{"isOk", true}, {"sd", 5}, {"splash", {{"delay", 0}, {"img_ios47", url}}}}));
    EXPECT_EQ(splash->tickDelay(), 0) << "the splash model's delay wins over sd";
    EXPECT_EQ(shownSplash(), splash) << "waiting for the image";
    EXPECT_TRUE(splash->indicator()->isAnimating());
    settle();
    EXPECT_FALSE(tick(splash));
    EXPECT_EQ(splash->top()->alpha(), 0) << "the image is not shown";
    advance(VQSplashView::kFadeOut);
    EXPECT_FALSE(shownSplash());
}

TEST_F(SplashTest, TheBasicPathShowsOnlyTheCountdownOnTheLaunchImage) {
    struct Case {
        const char* name;
        bool basic;
        const char* profile;
    } cases[] = {{"is_basic", true, "iphone8"}, {"tablet", false, "ipad"}};
    std::string url = serveImage("/never.png");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        makeBundle(k.basic);
        useProfile(k.profile);
        server.clearRequests();
        auto splash = VQSplashView::show();
        splash->perform(model({{"isOk", true}, {"splash", {{"delay", 2}, {"url", "http://tap.test/"}, {"img", url}}}}));
        EXPECT_FALSE(splash->indicator()->isAnimating());
        auto button = tick(splash);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->superview(), splash->bg());
        EXPECT_TRUE(splash->bg()->isUserInteractionEnabled());
        EXPECT_EQ(button->alpha(), 1);
        EXPECT_EQ(button->presentationAlpha(), 0) << "fading in";
        advance(VQSplashView::kFadeIn);
        EXPECT_EQ(button->presentationAlpha(), 1);
        EXPECT_FALSE(splash->tapUrl());
        settle();
        EXPECT_TRUE(server.requests().empty()) << "no gateway image";
        advance(2 + VQSplashView::kFadeOut);
        EXPECT_FALSE(shownSplash());

        auto quick = VQSplashView::show();
        quick->perform(model({{"isOk", true}, {"splash", {{"delay", 0}}}}));
        EXPECT_FALSE(tick(quick));
        advance(VQSplashView::kFadeOut);
        EXPECT_FALSE(shownSplash()) << "a delay below 1 leaves at once";
    }
}

TEST_F(SplashTest, ATapWithATapUrlOpensThePageAndRemovesTheSplashAtOnce) {
    testsupport::TestWeb web;
    VQWebView::resetSharedConfigurationForTesting();
    auto first = std::make_shared<platform::ui::ViewController>();
    auto nav = std::make_shared<VQNavigationController>(first);
    window->setRootViewController(nav);
    platform::UserDefaults::standard().set(VQSplashView::kGuideVersionKey, 1);

    auto splash = VQSplashView::show();
    splash->perform(model({{"isOk", true},
                           {"splash", {{"delay", 5}, {"url", "http://tap.test/page"}}},
                           {"guide", {{"imgs", {"http://g.test/1.png"}}, {"verCode", 2}}}}));
    window->layoutIfNeeded();
    window->tap({100, 300});
    EXPECT_FALSE(shownSplash()) << "removed without a fade";
    EXPECT_FALSE(shownGuide()) << "and without the guide";
    EXPECT_EQ(platform::UserDefaults::standard().integer(VQSplashView::kGuideVersionKey), 1);
    advance(1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto page = std::dynamic_pointer_cast<VQWebViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), "http://tap.test/page");
    VQWebView::resetSharedConfigurationForTesting();
}

TEST_F(SplashTest, ATapWithoutATapUrlDoesNothing) {
    auto splash = VQSplashView::show();
    splash->perform(model({{"isOk", true}, {"splash", {{"delay", 5}, {"url", ""}}}}));
    window->layoutIfNeeded();
    window->tap({100, 300});
    advance(1);
    EXPECT_EQ(shownSplash(), splash);
}

TEST_F(SplashTest, TheGuideShowsOncePerVersion) {
    auto& defaults = platform::UserDefaults::standard();
    Json guide = {{"imgs", {"http://g.test/1.png"}}, {"verCode", 0}};
    auto hideWithGuide = [&](const Json& g) {
        model({{"isOk", true}, {"guide", g}});
        VQSplashView::show()->hide(false, true);
        auto shown = shownGuide();
        if (shown) shown->hide(false);
        return shown != nullptr;
    };
    EXPECT_FALSE(hideWithGuide(guide)) << "version 0 while nothing was stored";
    EXPECT_FALSE(defaults.object(VQSplashView::kGuideVersionKey));

    defaults.set(VQSplashView::kGuideVersionKey, 2);
    guide["verCode"] = 3;
    EXPECT_TRUE(hideWithGuide(guide));
    EXPECT_EQ(defaults.integer(VQSplashView::kGuideVersionKey), 3);
    EXPECT_FALSE(hideWithGuide(guide)) << "once per version";

    guide["verCode"] = 4;
    guide["imgs"] = Json::array();
    EXPECT_FALSE(hideWithGuide(guide)) << "no images, no guide";
    Json noImages = {{"verCode", 4}};
    EXPECT_FALSE(hideWithGuide(noImages));

    Net::setVQ(nullptr);
    VQSplashView::show()->hide(false, true);
    EXPECT_FALSE(shownGuide()) << "no configuration, no guide";
    EXPECT_EQ(defaults.integer(VQSplashView::kGuideVersionKey), 3);
}

TEST_F(SplashTest, TheGuideLiesAboveTheFadingSplash) {
    model({{"isOk", true}, {"guide", {{"imgs", {"http://g.test/1.png"}}, {"verCode", 1}}}});
    auto splash = VQSplashView::show();
    splash->hide(true, true);
    auto guide = shownGuide();
    ASSERT_TRUE(guide);
    auto& subviews = window->subviews();
    auto at = [&](const std::shared_ptr<platform::ui::View>& v) {
        return std::find(subviews.begin(), subviews.end(), v) - subviews.begin();
    };
    EXPECT_GT(at(guide), at(splash));
    advance(VQSplashView::kFadeOut);
    EXPECT_FALSE(shownSplash());
    EXPECT_TRUE(shownGuide());
}

class GuideTest : public SplashTest {};

TEST_F(GuideTest, ThreeImagesMakeThreePagesAndAStartButtonOnTheLast) {
    std::vector<std::string> urls{serveImage("/g1.png"), server.url("/missing.png"), serveImage("/g3.png")};
    auto guideModel = VQModelBase::fromJson<VQGuideModel>(Json{{"imgs", urls}, {"verCode", 1}});
    auto guide = VQGuideView::show(guideModel);
    ASSERT_EQ(shownGuide(), guide);
    EXPECT_EQ(guide->frame(), window->bounds());
    EXPECT_EQ(guide->scroller()->contentSize(), (platform::ui::Size{1125, 667}));
    EXPECT_TRUE(guide->scroller()->pagingEnabled);
    EXPECT_EQ(guide->pager()->numberOfPages(), 3);
    EXPECT_EQ(guide->pager()->currentPage(), 0);
    settle();

    std::vector<std::shared_ptr<platform::ui::ImageView>> pages;
    for (const auto& v : guide->scroller()->subviews())
        if (auto iv = std::dynamic_pointer_cast<platform::ui::ImageView>(v); iv && iv != guide->start())
            pages.push_back(iv);
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pages[i]->frame(), (Rect{375.0 * i, 0, 375, 667}));
    EXPECT_EQ(widthOf(pages[0]->image()), kServedWidth);
    EXPECT_FALSE(pages[1]->image()) << "a failed image leaves its page empty";

    auto start = guide->start();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->frame(), (Rect{1061, 603, 44, 44}));
    EXPECT_EQ(widthOf(start->image()), 44);
    EXPECT_TRUE(start->isUserInteractionEnabled());
    EXPECT_EQ(start->shadow().color, platform::ui::Color::white());
    EXPECT_EQ(start->shadow().offset, (platform::ui::Point{0, 0}));
    EXPECT_EQ(start->shadow().opacity, 1.0);
    EXPECT_EQ(start->shadow().radius, 8);
    auto pulse = start->animationForKey("start");
    ASSERT_TRUE(pulse);
    EXPECT_EQ(pulse->keyPath, "opacity");
    EXPECT_EQ(pulse->fromValue, 1.0);
    EXPECT_NEAR(pulse->toValue, 0.3, 1e-9);
    EXPECT_NEAR(pulse->duration, 1.1, 1e-6);
    EXPECT_TRUE(pulse->autoreverses);
    EXPECT_FALSE(pulse->removedOnCompletion);
    advance(1000);
    EXPECT_TRUE(start->animationForKey("start")) << "it pulses for ever";
}

TEST_F(GuideTest, ThePageControlFollowsTheScroller) {
    auto guide = VQGuideView::show(VQModelBase::fromJson<VQGuideModel>(Json{{"imgs", {"a", "b", "c"}}}));
    guide->scroller()->setContentOffset({750, 0});
    guide->scrollViewDidEndDecelerating(*guide->scroller());
    EXPECT_EQ(guide->pager()->currentPage(), 2);
    guide->scroller()->setContentOffset({374, 0});
    guide->scrollViewDidEndDecelerating(*guide->scroller());
    EXPECT_EQ(guide->pager()->currentPage(), 0);
}

TEST_F(GuideTest, TheStartButtonFadesTheGuideAwayAndStopsThePulse) {
    auto guide = VQGuideView::show(VQModelBase::fromJson<VQGuideModel>(Json{{"imgs", {"a"}}}));
    auto start = guide->start();
    EXPECT_EQ(start->frame(), (Rect{311, 603, 44, 44}));
    window->layoutIfNeeded();
    window->tap({333, 625});
    advance(0.5);
    EXPECT_EQ(guide->alpha(), 0);
    EXPECT_FALSE(shownGuide());
    EXPECT_TRUE(start->animationKeys().empty());

    auto other = VQGuideView::show(VQModelBase::fromJson<VQGuideModel>(Json{{"imgs", {"a"}}}));
    other->hide(false);
    EXPECT_FALSE(shownGuide()) << "without the fade it goes at once";
}

class CountdownButtonTest : public SplashTest {};

TEST_F(CountdownButtonTest, TheRingIsACircleFromTwelveOClockWithTheDefaultColours) {
    auto splash = VQSplashView::show();
    auto button = splash->createTickProg(5);
    EXPECT_EQ(button->tag(), 1230);
    EXPECT_EQ(button->currentTitle(), "跳过");
    EXPECT_EQ(button->titleLabel()->font(), platform::ui::Font::system(14));
    EXPECT_EQ(button->titleLabel()->textColor(), platform::ui::Color::white());
    EXPECT_FALSE(button->backgroundColor());

    auto track = button->trackLayer();
    EXPECT_EQ(track->superview(), button);
    EXPECT_EQ(track->fillColor(), platform::ui::Color::black(0.3));
    EXPECT_EQ(track->strokeColor(), platform::ui::Color::rgba(1, 0, 0));
    EXPECT_EQ(track->lineWidth(), 2);
    ASSERT_TRUE(track->arc());
    EXPECT_EQ(track->arc()->center, (platform::ui::Point{18, 18}));
    EXPECT_EQ(track->arc()->radius, 18);
    EXPECT_EQ(track->arc()->startAngle, -std::numbers::pi / 2);
    EXPECT_EQ(track->arc()->endAngle, 3 * std::numbers::pi / 2);
    EXPECT_TRUE(track->arc()->clockwise);

    auto progress = button->progressLayer();
    EXPECT_EQ(progress->superview(), button);
    EXPECT_FALSE(progress->fillColor());
    EXPECT_EQ(progress->strokeColor(), platform::ui::Color::gray(0.5));
    EXPECT_EQ(progress->lineCap(), platform::ui::LineCap::Round);
    auto animation = progress->animationForKey("strokeEndAnimation");
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->keyPath, "strokeEnd");
    EXPECT_EQ(animation->duration, 5);
    advance(2.5);
    EXPECT_NEAR(progress->presentedStrokeEnd(), 0.5, 0.01) << "half way round";
}

TEST_F(CountdownButtonTest, TheCallbackRunsOnceWhenTheRingIsComplete) {
    auto button = DrawCircleProgressButton::initWithFrame({0, 0, 36, 36});
    window->addSubview(button);
    int calls = 0;
    button->startAnimationDuration(5, [&] { ++calls; });
    advance(4.9);
    EXPECT_EQ(calls, 0);
    advance(0.2);
    EXPECT_EQ(calls, 1);
    advance(10);
    EXPECT_EQ(calls, 1);
}

TEST_F(CountdownButtonTest, ARingCutShortCallsNothing) {
    auto button = DrawCircleProgressButton::initWithFrame({0, 0, 36, 36});
    window->addSubview(button);
    int calls = 0;
    button->startAnimationDuration(5, [&] { ++calls; });
    advance(2);
    button->removeFromSuperview();
    advance(10);
    EXPECT_EQ(calls, 0);
}

TEST_F(CountdownButtonTest, SetColoursAndALineWidthOfZero) {
    auto button = DrawCircleProgressButton::initWithFrame({0, 0, 40, 40});
    EXPECT_EQ(button->lineWidth(), 2) << "unset";
    button->setLineWidth(0);
    EXPECT_EQ(button->lineWidth(), 2) << "0 counts as unset";
    button->setLineWidth(3);
    button->setProgressColor(platform::ui::Color::rgba(0, 0, 1));
    button->startAnimationDuration(1, {});
    EXPECT_EQ(button->progressLayer()->lineWidth(), 3);
    EXPECT_EQ(button->progressLayer()->strokeColor(), platform::ui::Color::rgba(0, 0, 1));
    EXPECT_EQ(button->bezierPath().radius, 20);
}

}  // namespace
