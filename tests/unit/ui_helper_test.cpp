// The UI helpers: opening URLs as pages or in the system, the QR page,
// popping and presenting on the root navigation controller, alerts, toasts,
// busy indicators and their spinner styles, and forcing the orientation.

#include "config/net.h"
#include "platform/core/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/indicators.h"
#include "support/gateway_mask.h"
#include "support/test_web_view.h"
#include "ui/ui_helper.h"
#include "ui/vq_alert_view_delegate.h"
#include "ui/vq_navigation_controller.h"
#include "ui/vq_spin.h"
#include "ui_fixture.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace platform::ui;
using Text = std::optional<std::string>;

namespace {

class UiHelperTest : public uitest::UiTest {
protected:
    // SetUp installs the configuration, the masked gateway base and a clean shared web
    // configuration before the navigation controller is shown. That way every page pushed in a
    // test is built against them. The advance(1) lets the window show the root stack before the
    // test body runs.
    void SetUp() override {
        UiTest::SetUp();
        // A loaded configuration: pages show at once, nothing is fetched.
        auto model = std::make_shared<VQModel>();
        model->isOk = true;
        model->url = "http://home.test/";
        // The stamp is read from the test loop's clock, which advance() moves, not from the real
        // clock.
        model->t_ = static_cast<std::int64_t>(env.loop().wallTime());
        Net::setVQ(model);
        VQWebView::resetSharedConfigurationForTesting();
        Net::setGatewayBaseMaskedForTesting(testsupport::maskGatewayBase("http://gw.test/"));

        rootPage = std::make_shared<ViewController>();
        nav = std::make_shared<VQNavigationController>(rootPage);
        // The helper finds its root navigation controller through the shown window. A later test
        // shows a plain controller instead and gets null back.
        window = showOnWindow(nav);
        advance(1);
    }
    // TearDown undoes SetUp in reverse: observers first, then the gateway base and the model, then
    // the shared web configuration.
    void TearDown() override {
        // Observer closures capture test locals by reference, so each one is removed here and
        // cannot fire during a later test.
        for (auto token : tokens) platform::NotificationCenter::defaultCenter().removeObserver(token);
        Net::setGatewayBaseMaskedForTesting(std::nullopt);
        Net::setVQ(nullptr);
        VQWebView::resetSharedConfigurationForTesting();
        UiTest::TearDown();
    }

    // A plain view of the window, 640 points high.
    std::shared_ptr<View> addHost() {
        auto host = std::make_shared<View>(Rect{0, 0, 375, 640});
        window->addSubview(host);
        return host;
    }
    // The root page counts, so a depth of 1 means nothing has been pushed.
    std::size_t depth() const { return nav->viewControllers().size(); }
    // This is null when the top is not a web page, for example when only rootPage is left.
    std::shared_ptr<VQWebViewController> topPage() const {
        return std::dynamic_pointer_cast<VQWebViewController>(nav->topViewController());
    }
    // The application's record only grows during a test, so tests compare its size before and
    // after a call rather than its absolute size.
    const std::vector<std::string>& opened() { return Application::shared().openedURLs(); }

    testsupport::TestWeb web;
    std::shared_ptr<ViewController> rootPage;
    std::shared_ptr<VQNavigationController> nav;
    std::shared_ptr<Window> window;
    std::vector<platform::NotificationCenter::Token> tokens;
};

// ---- opening URLs ----

struct UrlCase {
    Text url;
    const char* optionsFamily;  // "page", "system" or "nothing"
    // This is the outcome for the overload that takes a referer string; it uses the same three
    // values as the options family.
    const char* refererFamily;
};

// Each URL goes through both overloads, and the outcomes differ per family. "about:blank" goes to
// the system with options but becomes a page with a referer. An empty or absent URL opens nothing
// with options but a page with a referer. Upper- or mixed-case schemes are not taken as http, so
// they go to the system.
TEST_F(UiHelperTest, EachUrlFamilyDecidesBetweenPageAndSystem) {
    const UrlCase cases[] = {
        {"http://example.com/a", "page", "page"},
        {"https://example.com/", "page", "page"},
        // A local file for a referer of the network: nothing opens.
        {"file:///tmp/page.html", "page", "nothing"},
        {"HTTP://EXAMPLE.COM/", "system", "system"},
        {"Https://example.com/", "system", "system"},
        {"about:blank", "system", "page"},
        {"tel:10086", "system", "system"},
        {"", "nothing", "page"},
        {std::nullopt, "nothing", "page"},
    };
    for (const auto& c : cases) {
        // Family 0 is the options overload with a null navigation controller, which falls back to
        // the root one. Family 1 is the referer overload.
        for (int family = 0; family < 2; ++family) {
            std::string label = (c.url ? "\"" + *c.url + "\"" : std::string("absent")) +
                                (family == 0 ? " with options" : " with referer");
            std::string expected = family == 0 ? c.optionsFamily : c.refererFamily;
            // Both counts are snapshotted so that each case is judged only by its own effect.
            std::size_t before = depth();
            std::size_t openedBefore = opened().size();

            std::shared_ptr<VQWebView> result = family == 0 ? UiHelper::startUrl(c.url, VQOptions::init(), nullptr)
                                                            : UiHelper::startUrl(c.url, Text("http://ref.test/"));
            advance(1);

            if (expected == "page") {
                ASSERT_EQ(depth(), before + 1) << label;
                ASSERT_NE(result, nullptr) << label;
                // The returned view must be the web view of the page that was just pushed, not
                // some other instance.
                EXPECT_EQ(result, topPage()->webView()) << label;
                EXPECT_EQ(topPage()->url(), c.url) << label;
                EXPECT_EQ(opened().size(), openedBefore) << label;
                // Popping without animation restores the depth, so the next case starts from the
                // same stack.
                nav->popViewController(false);
            } else {
                EXPECT_EQ(result, nullptr) << label;
                EXPECT_EQ(depth(), before) << label;
                if (expected == "system") {
                    ASSERT_EQ(opened().size(), openedBefore + 1) << label;
                    // The URL reaches the application unchanged, case included.
                    EXPECT_EQ(opened().back(), *c.url) << label;
                } else {
                    EXPECT_EQ(opened().size(), openedBefore) << label;
                }
            }
        }
    }
}

TEST_F(UiHelperTest, PageKeepsItsOptionsRefererAndConfiguration) {
    auto options = VQOptions::init();
    // 0 is chosen so it differs from the 1 that the QR page sets; this shows the caller's options
    // object is the one kept.
    options->setShowTitle(0);
    UiHelper::startUrl(Text("http://a.test/"), options, nullptr);
    advance(1);
    ASSERT_TRUE(topPage());
    EXPECT_EQ(topPage()->options()->showTitle(), 0);

    auto config = std::make_shared<platform::web::WebViewConfiguration>();
    // The fourth argument is the web view configuration. A null navigation controller again falls
    // back to the root.
    auto view = UiHelper::startUrl(Text("http://b.test/"), Text("http://a.test/"), nullptr, config);
    advance(1);
    ASSERT_TRUE(view);
    EXPECT_EQ(topPage()->urlReferer(), Text("http://a.test/"));
    // A new window must be related to its opener: the view is made on the
    // configuration it was given.
    EXPECT_EQ(view->configuration()->userContentController, config->userContentController);
    EXPECT_EQ(view->configuration()->processPool, config->processPool);
}

// The sizes are checked without advancing the loop, so the push takes effect at once on whichever
// controller receives it.
TEST_F(UiHelperTest, PagesGoOnTheGivenNavigationControllerElseOnTheRootOne) {
    auto otherRoot = std::make_shared<ViewController>();
    auto other = std::make_shared<VQNavigationController>(otherRoot);
    UiHelper::startUrl(Text("http://a.test/"), Text(), other);
    EXPECT_EQ(other->viewControllers().size(), 2u);
    EXPECT_EQ(depth(), 1u);

    UiHelper::startUrl(Text("http://a.test/"), Text());
    EXPECT_EQ(depth(), 2u);
}

TEST_F(UiHelperTest, WithoutRootNavigationControllerNothingIsPushedPoppedPresentedOrPosted) {
    auto plain = std::make_shared<ViewController>();
    // Showing a plain controller replaces the window's root, so the helper no longer finds a
    // navigation controller.
    auto other = showOnWindow(plain);
    int posts = 0;
    // The counter must stay 0, because popToRootViewController(true) would post this notification
    // if it had a stack to pop.
    tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        UiHelper::kNotifyReloadRoot, [&](const platform::Json&) { ++posts; }));

    EXPECT_EQ(UiHelper::rootNavigationController(), nullptr);
    // The page is made (its web view answers) but has nowhere to go.
    auto view = UiHelper::startUrl(Text("http://a.test/"), Text());
    EXPECT_NE(view, nullptr);
    // With no controller to push onto, the URL is not handed to the system either.
    EXPECT_TRUE(opened().empty());
    UiHelper::popViewController();
    UiHelper::popToRootViewController(true);
    UiHelper::alertWithTitle(Text("t"), Text("m"), [] {});
    UiHelper::presentViewController(std::make_shared<ViewController>(), false);
    advance(1);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(plain->presentedViewController(), nullptr);
    EXPECT_EQ(depth(), 1u) << "the old window's stack is not touched";
}

// The text is percent-encoded as UTF-8 before it is appended as x= to "qr/": space becomes %20, &
// becomes %26, / becomes %2F and é becomes %C3%A9. The full URL is then built by
// Net::getUrlWithRelative on the masked gateway base.
TEST_F(UiHelperTest, QrCodeOpensTheGatewayQrPageWithItsTitleShown) {
    UiHelper::showQrCode(Text("a b&c/é"), nullptr);
    advance(1);
    ASSERT_EQ(depth(), 2u);
    EXPECT_EQ(topPage()->url(), Text(Net::getUrlWithRelative("qr/?x=a%20b%26c%2F%C3%A9")));
    // Besides matching Net's builder, the URL must start with the gateway base and carry a
    // trailing "&__k=" parameter.
    EXPECT_EQ(topPage()->url()->rfind("http://gw.test/qr/?x=a%20b%26c%2F%C3%A9&__k=", 0), 0u);
    ASSERT_TRUE(topPage()->options());
    // The QR page forces its title to show, whatever the default options would do.
    EXPECT_EQ(topPage()->options()->showTitle(), 1);
}

// Both calls reach the application's record in call order, and settings use the application's own
// constant.
TEST_F(UiHelperTest, SystemUrlsAndSettingsGoToTheApplication) {
    UiHelper::openURL("weixin://dl/");
    UiHelper::openAppSettings();
    ASSERT_EQ(opened().size(), 2u);
    EXPECT_EQ(opened()[0], "weixin://dl/");
    EXPECT_EQ(opened()[1], Application::kOpenSettingsURL);
}

TEST_F(UiHelperTest, IsHttpNeedsTheTwoSlashesAndLowerCase) {
    const std::pair<Text, bool> cases[] = {
        {"http://a", true},   {"https://a", true}, {"http:a", false},     {"HTTP://a", false},
        {"file:///a", false}, {"", false},         {std::nullopt, false}, {" http://a", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(UiHelper::isHttp(text), expected) << text.value_or("absent");
}

// ---- popping ----

TEST_F(UiHelperTest, PopToRootPostsReloadOnceAfterThePopAndMarksNoPage) {
    // Two pages are pushed, so with the root the depth is 3.
    UiHelper::startUrl(Text("http://a.test/"), Text());
    advance(1);
    auto first = topPage();
    UiHelper::startUrl(Text("http://b.test/"), Text());
    advance(1);
    auto second = topPage();
    ASSERT_EQ(depth(), 3u);

    std::vector<std::size_t> depthAtPost;
    // Recording the depth inside the observer proves the post happens after the pop: the depth
    // seen is 1, not 3.
    tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        UiHelper::kNotifyReloadRoot, [&](const platform::Json&) { depthAtPost.push_back(depth()); }));

    UiHelper::popToRootViewController(true);
    advance(1);
    ASSERT_EQ(depthAtPost.size(), 1u);
    EXPECT_EQ(depthAtPost[0], 1u);
    // Pages removed by popping to root are not marked isPoped; only the single-pop path marks
    // them.
    EXPECT_FALSE(first->isPoped());
    EXPECT_FALSE(second->isPoped());

    UiHelper::startUrl(Text("http://a.test/"), Text());
    advance(1);
    // Without the flag nothing is posted, so the recorded list stays at one entry.
    UiHelper::popToRootViewController(false);
    advance(1);
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(depthAtPost.size(), 1u);
}

TEST_F(UiHelperTest, PopMarksThePoppedPageOnly) {
    UiHelper::startUrl(Text("http://a.test/"), Text());
    advance(1);
    auto below = topPage();
    UiHelper::startUrl(Text("http://b.test/"), Text());
    advance(1);
    auto top = topPage();

    // Only the page that was taken off is marked; the page below becomes the top again unmarked.
    UiHelper::popViewController();
    advance(1);
    EXPECT_TRUE(top->isPoped());
    EXPECT_FALSE(below->isPoped());
    EXPECT_EQ(topPage(), below);

    // A plain controller pops as in the base; with one page left nothing pops.
    nav->popViewController(false);
    // The base pop refuses to take the last controller and returns null.
    EXPECT_EQ(nav->popViewController(false), nullptr);
    EXPECT_EQ(depth(), 1u);
}

// ---- rotation ----

class FixedOrientationPage : public ViewController {
public:
    // The page is landscape only and refuses to autorotate, so the navigation controller's answers
    // can be told apart from the root page's.
    int supportedInterfaceOrientations() const override { return orientation_mask::Landscape; }
    bool shouldAutorotate() const override { return false; }
    // The value 4 is returned as is and is expected back unchanged through the navigation
    // controller.
    int preferredInterfaceOrientationForPresentation() const override { return 4; }
};

TEST_F(UiHelperTest, NavigationControllerAsksTheTopPageAboutRotation) {
    // With only the root on the stack, the navigation controller gives the root page's own answer.
    EXPECT_EQ(nav->supportedInterfaceOrientations(), rootPage->supportedInterfaceOrientations());
    nav->pushViewController(std::make_shared<FixedOrientationPage>(), false);
    EXPECT_EQ(nav->supportedInterfaceOrientations(), orientation_mask::Landscape);
    EXPECT_FALSE(nav->shouldAutorotate());
    EXPECT_EQ(nav->preferredInterfaceOrientationForPresentation(), 4);
}

// uiLandscape writes orientation 3 to the device. When the device already reports 3 it writes
// nothing, and the application's value, set to 1 beforehand as a marker, is left alone.
TEST_F(UiHelperTest, LandscapeIsForcedUnlessAlreadyInOrientationThree) {
    auto& app = Application::shared();
    platform::Device::setOrientation(4);
    UiHelper::uiLandscape();
    EXPECT_EQ(platform::Device::orientation(), 3);

    // Already there: the device object is not touched.
    app.setDeviceOrientation(1);
    platform::Device::setOrientation(3);
    UiHelper::uiLandscape();
    EXPECT_EQ(app.deviceOrientation(), 1);
    EXPECT_EQ(platform::Device::orientation(), 3);
}

// uiPortrait turns orientation 3 into 1. From 2 it does nothing, which the marker value 3 on the
// application shows.
TEST_F(UiHelperTest, PortraitIsForcedFromLandscapeButNotFromEitherPortrait) {
    auto& app = Application::shared();
    platform::Device::setOrientation(3);
    UiHelper::uiPortrait();
    EXPECT_EQ(platform::Device::orientation(), 1);

    app.setDeviceOrientation(3);
    platform::Device::setOrientation(2);
    UiHelper::uiPortrait();
    EXPECT_EQ(app.deviceOrientation(), 3);
    EXPECT_EQ(platform::Device::orientation(), 2);
}

// The device follows the requested value freely until a landscape-only page is on top. Then a
// request for 1 still leaves the interface in landscape.
TEST_F(UiHelperTest, InterfaceOrientationTurnsTheDeviceWithinWhatTheTopPageAllows) {
    UiHelper::interfaceOrientation(3);
    EXPECT_EQ(platform::Device::orientation(), 3);
    UiHelper::interfaceOrientation(1);
    EXPECT_EQ(platform::Device::orientation(), 1);

    nav->pushViewController(std::make_shared<FixedOrientationPage>(), false);
    UiHelper::interfaceOrientation(1);
    EXPECT_TRUE(platform::Device::isLandscape()) << "a landscape-only page keeps the interface in landscape";
}

// ---- alerts ----

TEST_F(UiHelperTest, HandlerAlertRunsItsHandlerOnOk) {
    int runs = 0;
    UiHelper::alertWithTitle(Text("Title"), Text("Message"), [&] { ++runs; });
    advance(1);
    auto alert = std::dynamic_pointer_cast<AlertController>(nav->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), Text("Title"));
    EXPECT_EQ(alert->message(), Text("Message"));
    EXPECT_EQ(alert->preferredStyle(), AlertControllerStyle::Alert);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), UiHelper::localizedOk());
    EXPECT_EQ(alert->actions()[0]->style(), AlertActionStyle::Default);
    EXPECT_EQ(runs, 0);

    // tapActionTitled returns true only when an action with that title exists.
    ASSERT_TRUE(alert->tapActionTitled(UiHelper::localizedOk()));
    advance(1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(UiHelperTest, PlainAlertShowsOneOkButton) {
    // The two-argument overload returns an AlertView rather than presenting a controller. It is
    // visible at once and hides after its only button is tapped and the loop advances.
    auto alert = UiHelper::alertWithTitle(Text("T"), Text("M"));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->title(), "T");
    EXPECT_EQ(alert->message(), "M");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), UiHelper::localizedOk());
    EXPECT_TRUE(alert->tapButton(0));
    advance(1);
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(UiHelperTest, AlertDelegateOpensItsUrlOnTheSecondButtonOnly) {
    auto delegate = VQAlertViewDelegate::initWithUrl("http://linked.test/");
    // The view is built directly and never shown, because the delegate only reads the button
    // index.
    AlertView alert("t", "m", delegate, std::string("cancel"), {"open"});
    // Index 0, the cancel button, pushes nothing. Index 1 pushes a page for the delegate's URL
    // with no referer.
    delegate->alertView(alert, 0);
    advance(1);
    EXPECT_EQ(depth(), 1u);
    delegate->alertView(alert, 1);
    advance(1);
    ASSERT_EQ(depth(), 2u);
    EXPECT_EQ(topPage()->url(), Text("http://linked.test/"));
    EXPECT_EQ(topPage()->urlReferer(), std::nullopt);
}

TEST_F(UiHelperTest, PresentingGoesThroughTheRootNavigationController) {
    auto screen = std::make_shared<ViewController>();
    bool done = false;
    // The presentation goes through the root navigation controller, and the completion has run
    // once the loop advances.
    UiHelper::presentViewController(screen, false, [&] { done = true; });
    advance(1);
    EXPECT_EQ(nav->presentedViewController(), screen);
    EXPECT_TRUE(done);
}

// ---- toasts ----

TEST_F(UiHelperTest, ToastSitsNearTheBottomAndLeavesAfterTwoSeconds) {
    // The toast is a text HUD that lets touches through. Its box centre sits yOffset below the
    // host's centre, where yOffset = 640 / 2 - 60 = 260. It is still attached at 1.99 s and gone
    // at 2.00 s.
    auto host = addHost();
    UiHelper::toast("Saved", host);
    auto huds = HUD::allHUDsForView(host);
    ASSERT_EQ(huds.size(), 1u);
    auto toast = huds[0];
    toast->layoutIfNeeded();
    EXPECT_EQ(toast->mode(), HUDMode::Text);
    EXPECT_EQ(toast->labelText(), "Saved");
    EXPECT_FALSE(toast->isUserInteractionEnabled()) << "touches pass through a toast";
    EXPECT_DOUBLE_EQ(toast->boxFrame().midY() - host->bounds().midY(), 260);

    advance(1.99);
    EXPECT_EQ(toast->superview(), host);
    advance(0.01);
    EXPECT_EQ(toast->superview(), nullptr);
}

TEST_F(UiHelperTest, ToastOffsetIsTakenInSinglePrecision) {
    // 667.3 / 2 - 60 = 273.65 is narrowed to float, so the stored offset is the float's value
    // widened back to double, not 273.65 exactly.
    auto host = std::make_shared<View>(Rect{0, 0, 375, 667.3});
    window->addSubview(host);
    UiHelper::toast("x", host);
    auto toast = HUD::HUDForView(host);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->yOffset(), static_cast<double>(static_cast<float>(667.3 / 2 - 60)));
}

TEST_F(UiHelperTest, ToastWithoutViewGoesToTheKeyWindow) {
    // With no view given, the toast is added to the key window and its offset is computed from the
    // window's height.
    UiHelper::toast("Hello");
    auto toast = HUD::HUDForView(window);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->labelText(), "Hello");
    EXPECT_DOUBLE_EQ(toast->yOffset(), window->frame().height / 2 - 60);
}

// Each new toast replaces the shown one and starts its own two seconds. The last of 500 toasts,
// shown at 1.5 s, is still there at 3.49 s although the first toast's time ended at 2.0 s, and it
// is gone at 3.5 s.
TEST_F(UiHelperTest, ANewToastTakesThePlaceOfTheOneShownAndStaysItsOwnTwoSeconds) {
    auto host = addHost();
    UiHelper::toast("first", host);
    advance(1.5);
    for (int i = 0; i < 500; ++i) UiHelper::toast("flood " + std::to_string(i), host);
    auto huds = HUD::allHUDsForView(host);
    ASSERT_EQ(huds.size(), 1u) << "a flood of toasts holds one view";
    auto last = huds[0];
    EXPECT_EQ(last->labelText(), "flood 499");
    EXPECT_EQ(last->mode(), HUDMode::Text);

    advance(1.99);
    EXPECT_EQ(last->superview(), host) << "the last toast is not cut short by the first one's time";
    advance(0.01);
    EXPECT_TRUE(HUD::allHUDsForView(host).empty());
}

// Replacement only touches toasts in the same view. The indicator stays first in the host's list,
// the later toast "c" replaces "a", and the other view keeps "b".
TEST_F(UiHelperTest, AToastReplacesNoIndicatorAndNoToastOfAnotherView) {
    auto host = addHost();
    auto other = addHost();
    auto indicator = UiHelper::showIndicatorInView(host);
    ASSERT_TRUE(indicator);
    UiHelper::toast("a", host);
    UiHelper::toast("b", other);
    UiHelper::toast("c", host);

    auto huds = HUD::allHUDsForView(host);
    ASSERT_EQ(huds.size(), 2u);
    EXPECT_EQ(huds[0], indicator);
    EXPECT_EQ(huds[1]->labelText(), "c");
    ASSERT_EQ(HUD::allHUDsForView(other).size(), 1u);
    EXPECT_EQ(HUD::allHUDsForView(other)[0]->labelText(), "b");
}

// ---- busy indicators ----

TEST_F(UiHelperTest, OneIndicatorPerViewUntilTheHiddenOneHasFaded) {
    // showIndicatorInView refuses, returning null, as long as a view with kIndicatorTag is
    // attached to the host. That includes an indicator that is fading out after hideAll.
    auto host = addHost();
    auto first = UiHelper::showIndicatorInView(host);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tag(), UiHelper::kIndicatorTag);
    EXPECT_EQ(first->superview(), host);
    EXPECT_EQ(UiHelper::showIndicatorInView(host), nullptr);
    EXPECT_EQ(HUD::allHUDsForView(host).size(), 1u);
    advance(1);
    EXPECT_EQ(UiHelper::showIndicatorInView(host), nullptr) << "an indicator stays until hidden";

    UiHelper::hideAllIndicatorInView(host);
    // Halfway through the fade the indicator is still attached but its presentation alpha has
    // dropped below 1.
    advance(HUD::kFadeDuration / 2);
    EXPECT_EQ(first->superview(), host) << "fading out";
    EXPECT_LT(first->presentationAlpha(), 1);
    EXPECT_EQ(UiHelper::showIndicatorInView(host), nullptr);

    // Together this adds up to 1.5 fade durations, past the end of the fade, so the indicator is
    // detached and a new one can be made.
    advance(HUD::kFadeDuration);
    EXPECT_EQ(first->superview(), nullptr);
    auto second = UiHelper::showIndicatorInView(host);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
}

// The tag check searches descendants, not only direct children: tag 77 two levels down blocks a
// new indicator with that tag.
TEST_F(UiHelperTest, IndicatorIsRefusedWhenAViewInsideCarriesTheTag) {
    auto host = addHost();
    auto inner = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto deeper = std::make_shared<View>(Rect{0, 0, 5, 5});
    host->addSubview(inner);
    inner->addSubview(deeper);
    deeper->setTag(77);
    EXPECT_EQ(UiHelper::showIndicatorInView(host, 77), nullptr);
    EXPECT_TRUE(HUD::allHUDsForView(host).empty());
    // Another tag is free, and without a view the key window takes it.
    EXPECT_NE(UiHelper::showIndicatorInView(host, 78), nullptr);
    // A null view falls back to the key window, unlike VQSpin::showInView at the end of the
    // spinner test.
    auto inWindow = UiHelper::showIndicatorInView(nullptr);
    ASSERT_TRUE(inWindow);
    EXPECT_EQ(inWindow->superview(), window);
}

// hideAll removes the indicator quickly. The toast still waits for its two seconds, after which it
// leaves through a fade.
TEST_F(UiHelperTest, HideAllFadesToastsOutToo) {
    auto host = addHost();
    UiHelper::toast("Copied", host);
    auto toast = HUD::HUDForView(host);
    auto indicator = UiHelper::showIndicatorInView(host);
    UiHelper::hideAllIndicatorInView(host);

    advance(1);
    EXPECT_EQ(indicator->superview(), nullptr);
    EXPECT_EQ(toast->superview(), host) << "a toast still keeps its two seconds";

    // The toast leaves with a fade now instead of at once.
    advance(1.1);
    // At 2.1 s the toast is past its two seconds and partway through the fade, with alpha strictly
    // between 0 and 1.
    EXPECT_EQ(toast->superview(), host);
    EXPECT_GT(toast->presentationAlpha(), 0);
    EXPECT_LT(toast->presentationAlpha(), 1);
    advance(HUD::kFadeDuration);
    EXPECT_EQ(toast->superview(), nullptr);
    EXPECT_TRUE(HUD::allHUDsForView(host).empty());
}

// ---- spinner styles ----

struct SpinCase {
    std::optional<int> ls;  // absent: no configuration loaded
    int style;              // passed to showInView
    // An absent value means a plain indeterminate activity indicator is expected instead of a
    // spinner.
    std::optional<SpinnerStyle> expected;
};

// kConfiguredStyle takes the model's ls: in this table 2, 10 and 11 pick spinners, while 0, 1, 12,
// -3 and no model fall back to the activity indicator. A caller's own style ignores ls: 5 and 7
// pick spinners, and 1 falls back even with ls 10.
TEST_F(UiHelperTest, SpinnerStyleFollowsTheCallerOrTheConfiguration) {
    const SpinCase cases[] = {
        {std::nullopt, VQSpin::kConfiguredStyle, std::nullopt},
        {10, VQSpin::kConfiguredStyle, SpinnerStyle::NineCubeGrid},
        {1, VQSpin::kConfiguredStyle, std::nullopt},
        {12, VQSpin::kConfiguredStyle, std::nullopt},
        {0, VQSpin::kConfiguredStyle, std::nullopt},
        {2, VQSpin::kConfiguredStyle, SpinnerStyle::Plane},
        {11, VQSpin::kConfiguredStyle, SpinnerStyle::FadingCircle},
        {-3, VQSpin::kConfiguredStyle, std::nullopt},
        {10, 5, SpinnerStyle::WanderingCubes},
        {10, 1, std::nullopt},
        {std::nullopt, 7, SpinnerStyle::ChasingDots},
    };
    for (const auto& c : cases) {
        std::string label =
            "ls " + (c.ls ? std::to_string(*c.ls) : std::string("none")) + ", style " + std::to_string(c.style);
        // Each case installs its own model or clears it, and TearDown clears it again afterwards.
        if (c.ls) {
            auto model = std::make_shared<VQModel>();
            model->isOk = true;
            model->ls = *c.ls;
            Net::setVQ(model);
        } else {
            Net::setVQ(nullptr);
        }
        // Each case gets a fresh host that is removed at the end, so no HUD from an earlier case
        // stays in the window.
        auto host = addHost();
        auto hud = VQSpin::showInView(host, c.style);
        ASSERT_TRUE(hud) << label;
        hud->layoutIfNeeded();
        // The box is square whether it shows a spinner or the activity indicator.
        EXPECT_TRUE(hud->isSquare()) << label;
        EXPECT_FALSE(hud->isUserInteractionEnabled()) << label;
        EXPECT_DOUBLE_EQ(hud->boxFrame().width, hud->boxFrame().height) << label;
        if (c.expected) {
            EXPECT_EQ(hud->mode(), HUDMode::CustomView) << label;
            auto spinner = std::dynamic_pointer_cast<Spinner>(hud->customView());
            ASSERT_TRUE(spinner) << label;
            EXPECT_EQ(spinner->style(), *c.expected) << label;
            EXPECT_EQ(spinner->color(), Color::white()) << label;
            EXPECT_TRUE(spinner->isAnimating()) << label;
            EXPECT_TRUE(spinner->isDescendantOf(hud.get())) << label;
        } else {
            EXPECT_EQ(hud->mode(), HUDMode::Indeterminate) << label;
            EXPECT_EQ(hud->customView(), nullptr) << label;
            EXPECT_TRUE(hud->activityIndicator()->isDescendantOf(hud.get())) << label;
            EXPECT_TRUE(hud->activityIndicator()->isAnimating()) << label;
        }
        host->removeFromSuperview();
    }
    // With no view there is no key-window fallback here; showInView returns null.
    EXPECT_EQ(VQSpin::showInView(nullptr, 10), nullptr);
}

}  // namespace
