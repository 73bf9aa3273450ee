// The page's web view: creation, the shared configuration with the shell's
// user scripts, the new-window policy, script panels, the floating button
// and calls of page handlers.

#include "page_fixture.h"

#include "platform/core/bundle.h"
#include "platform/media/image.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"

#include <fstream>

using namespace pagetest;
using platform::ui::AlertActionStyle;
using platform::ui::Application;
using platform::ui::Rect;
using platform::web::NavigationType;
using platform::web::UserScriptInjectionTime;

namespace {

// Titles are compared with the main bundle's strings, so the panel tests do not depend on the
// language.
std::string localized(const std::string& key) { return platform::Bundle::main().localizedString(key); }

class WebViewVQTest : public PageTest {
protected:
    // Finds the floating button among the web view's direct subviews by its tag. It returns null
    // when no subview has the tag, and also when the tagged view is not a ZFRobotFloatingView,
    // because of the dynamic cast.
    std::shared_ptr<ZFRobotFloatingView> floatView(const std::shared_ptr<platform::ui::View>& web) {
        for (const auto& v : web->subviews())
            if (v->tag() == VQWebView::kFloatViewTag) return std::dynamic_pointer_cast<ZFRobotFloatingView>(v);
        return nullptr;
    }
    // A web view of its own, 375 x 600, on a page controller the test keeps.
    std::shared_ptr<VQWebView> standalone() {
        // Kept in the fixture so the controller stays alive as long as the test. Some tests also
        // set owner directly.
        owner = VQWebViewController::init();
        auto w = VQWebView::initWithViewController(owner);
        // initWithViewController can return null, as it does before any configuration model, so
        // the frame is set only on success.
        if (w) {
            // The 375 x 600 size is what the floating-button frames in kFloats are worked out
            // against.
            w->setFrame({0, 0, 375, 600});
            w->layoutIfNeeded();
        }
        return w;
    }
    std::shared_ptr<VQWebViewController> owner;
};

TEST_F(WebViewVQTest, CreationNeedsAConfigurationModel) {
    owner = VQWebViewController::init();
    // No configuration model has been given yet, so creation is expected to fail.
    EXPECT_FALSE(VQWebView::initWithViewController(owner));

    model(config());
    auto w = VQWebView::initWithViewController(owner);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->viewController(), owner);
    EXPECT_FALSE(w->jsBridge());
    // The web view is expected to be its own UI delegate. The script-panel tests below depend on
    // this.
    EXPECT_EQ(w->uiDelegate().get(), static_cast<platform::web::UIDelegate*>(w.get()));
    EXPECT_TRUE(testsupport::TestWeb::engineOf(*w).allowsBackForwardNavigationGestures());
    // Each web view is expected to share the user content controller of the shared configuration,
    // and so its user scripts.
    EXPECT_EQ(w->configuration()->userContentController,
              VQWebView::sharedWKWebViewConfiguration()->userContentController);
    EXPECT_FALSE(floatView(w)) << "no floating button without bit 43";
}

TEST_F(WebViewVQTest, TheSharedConfigurationCarriesTheUserScriptsOfTheFirstModel) {
    Json c = config();
    // The second URL holds quotes and parentheses, so the test can check how the URL is placed
    // inside a single-quoted script string.
    c["jss"] = Json::array({"http://a.test/one.js", "http://b.test/x.js');alert(1);('"});
    model(c);
    auto shared = VQWebView::sharedWKWebViewConfiguration();
    const auto& scripts = shared->userContentController->userScripts();
    // The count is the callout script, one loader for each of the two jss entries and the form
    // script at the end. With no jss it is 2, as the next test shows.
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0].source, "document.documentElement.style.webkitTouchCallout='none';");
    EXPECT_EQ(scripts[1].source,
              "var a=document.createElement('script');a.src='http://a.test/one.js',"
              "document.documentElement.appendChild(a);");
    // A quote in a URL stays inside the script string.
    EXPECT_EQ(scripts[2].source,
              "var a=document.createElement('script');a.src='http://b.test/x.js\\');alert(1);(\\'',"
              "document.documentElement.appendChild(a);");
    // The callout and loader scripts run at document start in every frame. Only the last, form
    // script runs at document end.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scripts[i].injectionTime, UserScriptInjectionTime::AtDocumentStart);
        EXPECT_FALSE(scripts[i].forMainFrameOnly);
    }
    EXPECT_EQ(scripts[3].injectionTime, UserScriptInjectionTime::AtDocumentEnd);
    EXPECT_FALSE(scripts[3].forMainFrameOnly);
    // Only fragments of the form script are checked, not its whole source.
    EXPECT_NE(scripts[3].source.find("_blank"), std::string::npos);
    EXPECT_NE(scripts[3].source.find("post"), std::string::npos);
    EXPECT_TRUE(shared->allowsInlineMediaPlayback);
    EXPECT_TRUE(shared->allowsAirPlayForMediaPlayback);
    EXPECT_FALSE(shared->mediaPlaybackRequiresUserAction);
    ASSERT_TRUE(shared->processPool);

    // A later model changes nothing.
    c["jss"] = Json::array({"http://c.test/other.js"});
    model(c);
    // The shared configuration is built once from the first model. A later jss list neither
    // replaces it nor adds scripts.
    EXPECT_EQ(VQWebView::sharedWKWebViewConfiguration(), shared);
    EXPECT_EQ(shared->userContentController->userScripts().size(), 4u);
}

TEST_F(WebViewVQTest, WithoutScriptsOnlyTheCalloutAndFormScripts) {
    model(config());
    EXPECT_EQ(VQWebView::sharedWKWebViewConfiguration()->userContentController->userScripts().size(), 2u);
}

struct WindowCase {
    const char* name;
    // b is written to the model's "b" field. The case names call bit 2 navigation mode and say bit
    // 17 keeps windows in place.
    std::uint64_t b;
    std::optional<std::string> otp;
    NavigationType type;
    const char* url;
    // System means the application opened the URL. PageShared and PageRelated each push one page,
    // on the shared configuration or on one related to the opener. InPlace means the opener loads
    // the URL itself. Nothing means none of these.
    enum Outcome { Nothing, System, PageShared, PageRelated, InPlace } outcome;
    bool floatButton;
};

// The query keys xapp-target=browser and xapp-navigation=1 or 0 override the bits, as the cases
// expect. In the otp case the pattern is upper case and the URL is not, and a shared page is still
// expected.
const WindowCase kWindows[] = {
    {"other type: telephone goes to the system", 0, std::nullopt, NavigationType::Other, "tel:10086",
     WindowCase::System, false},
    {"link to a telephone: nothing", 0, std::nullopt, NavigationType::LinkActivated, "tel:10086", WindowCase::Nothing,
     false},
    {"other type: a new page on WebKit's configuration", 0, std::nullopt, NavigationType::Other, "http://n.test/o",
     WindowCase::PageRelated, true},
    {"other type, navigation mode: no floating button", 1ull << 2, std::nullopt, NavigationType::Other,
     "http://n.test/o", WindowCase::PageRelated, false},
    {"browser target: a page on the shared configuration", 0, std::nullopt, NavigationType::LinkActivated,
     "http://n.test/?xapp-target=browser", WindowCase::PageShared, true},
    {"browser target in navigation mode", 1ull << 2, std::nullopt, NavigationType::LinkActivated,
     "http://n.test/?xapp-target=browser", WindowCase::PageShared, false},
    {"otp pattern", 0, "N\\.TEST/out", NavigationType::FormSubmitted, "http://n.test/out", WindowCase::PageShared,
     true},
    {"navigation mode, link: new related page", 1ull << 2, std::nullopt, NavigationType::LinkActivated,
     "http://n.test/p", WindowCase::PageRelated, false},
    {"navigation mode, form: in place", 1ull << 2, std::nullopt, NavigationType::FormSubmitted, "http://n.test/p",
     WindowCase::InPlace, false},
    {"navigation mode, form again: in place", 1ull << 2, std::nullopt, NavigationType::FormResubmitted,
     "http://n.test/p", WindowCase::InPlace, false},
    {"bit 17 keeps windows in place", (1ull << 2) | (1ull << 17), std::nullopt, NavigationType::LinkActivated,
     "http://n.test/p", WindowCase::InPlace, false},
    {"no navigation mode: in place", 0, std::nullopt, NavigationType::LinkActivated, "http://n.test/p",
     WindowCase::InPlace, false},
    {"the URL turns navigation mode on", 0, std::nullopt, NavigationType::LinkActivated,
     "https://n.test/p?xapp-navigation=1", WindowCase::PageRelated, false},
    {"the URL turns navigation mode off", 1ull << 2, std::nullopt, NavigationType::LinkActivated,
     "https://n.test/p?xapp-navigation=0", WindowCase::InPlace, false},
};

TEST_F(WebViewVQTest, NewWindowPolicy) {
    for (const auto& k : kWindows) {
        SCOPED_TRACE(k.name);
        Net::setVQ(nullptr);
        // Launches on the plain configuration, then gives the case's b and page otp through a
        // second model, so the policy reads the case's values.
        launch(config());
        Json c = config();
        c["b"] = k.b;
        if (k.otp) c["page"] = Json{{"otp", *k.otp}};
        model(c);
        auto& opener = engineOf(root);
        // The opener's current URL is what the pushed page should report as its referrer.
        opener.setURL(std::string("http://home.test/current"));
        // Baselines, so only loads and openings caused by this request are counted.
        std::size_t loads = opener.loads().size();
        std::size_t opened = Application::shared().openedURLs().size();

        // Returns the created web view only for a related page. The other outcomes expect null.
        auto created = opener.requestNewWindow(TestWebEngine::newWindowAction(k.url, k.type));
        advance(1);

        bool page = k.outcome == WindowCase::PageShared || k.outcome == WindowCase::PageRelated;
        // A pushed page means a second controller on the navigation stack above the root.
        ASSERT_EQ(nav->viewControllers().size(), page ? 2u : 1u);
        EXPECT_EQ(Application::shared().openedURLs().size(), opened + (k.outcome == WindowCase::System ? 1 : 0));
        EXPECT_EQ(opener.loads().size(), loads + (k.outcome == WindowCase::InPlace ? 1 : 0));
        if (k.outcome == WindowCase::InPlace) {
            EXPECT_EQ(opener.lastLoad()->request.url, k.url);
        }
        if (k.outcome == WindowCase::System) {
            EXPECT_EQ(Application::shared().lastOpenedURL(), k.url);
        }
        if (k.outcome == WindowCase::PageRelated) {
            ASSERT_TRUE(created);
            EXPECT_EQ(created, topPage()->webView());
            // relatedWebView is a weak reference, so it is locked before it is compared with the
            // opener's web view.
            EXPECT_EQ(created->configuration()->relatedWebView.lock(), root->webView());
        } else {
            EXPECT_FALSE(created);
        }
        if (page) {
            auto pushed = topPage();
            EXPECT_EQ(pushed->url(), k.url);
            EXPECT_EQ(pushed->urlReferer(), "http://home.test/current");
            EXPECT_EQ(floatView(pushed->webView()) != nullptr, k.floatButton);
            if (k.outcome == WindowCase::PageShared) {
                EXPECT_FALSE(pushed->webView()->configuration()->relatedWebView.lock());
                EXPECT_EQ(pushed->webView()->configuration()->userContentController,
                          VQWebView::sharedWKWebViewConfiguration()->userContentController);
            }
        }
        // Cleared so the next launch builds a new window, stack and root, and no page pushed by
        // this case remains.
        window.reset();
        nav.reset();
        root.reset();
    }
}

TEST_F(WebViewVQTest, ScriptPanelsAreAlertsOfTheOwningPage) {
    launch(config());
    auto& engine = engineOf(root);

    auto alerted = engine.alert("你好");
    auto panel = presentedAlert();
    ASSERT_TRUE(panel);
    // A script alert has no title, only the message.
    EXPECT_FALSE(panel->title());
    EXPECT_EQ(panel->message(), "你好");
    ASSERT_EQ(panel->actions().size(), 1u);
    EXPECT_EQ(panel->actions()[0]->title(), localized("ok"));
    // The engine's completion waits for the tap and the following turn of the run loop.
    EXPECT_FALSE(alerted->completed);
    ASSERT_TRUE(panel->tapAction(0));
    advance(1);
    EXPECT_TRUE(alerted->completed);

    struct Confirm {
        const char* key;
        bool answer;
    } confirms[] = {{"no", false}, {"yes", true}};
    for (const auto& k : confirms) {
        SCOPED_TRACE(k.key);
        auto asked = engine.confirm("确定?");
        auto box = presentedAlert();
        ASSERT_TRUE(box);
        ASSERT_EQ(box->actions().size(), 2u);
        EXPECT_EQ(box->actions()[0]->title(), localized("no"));
        EXPECT_EQ(box->actions()[0]->style(), AlertActionStyle::Cancel);
        EXPECT_EQ(box->actions()[1]->title(), localized("yes"));
        EXPECT_EQ(box->actions()[1]->style(), AlertActionStyle::Default);
        ASSERT_TRUE(box->tapActionTitled(localized(k.key)));
        advance(1);
        EXPECT_TRUE(asked->completed);
        EXPECT_EQ(asked->confirmed, k.answer);
    }
}

TEST_F(WebViewVQTest, PromptPanelGivesTheTextOrNothing) {
    launch(config());
    auto& engine = engineOf(root);
    auto asked = engine.prompt("名字?", std::string("默认"));
    auto box = presentedAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->message(), "名字?");
    ASSERT_EQ(box->textFields().size(), 1u);
    // The prompt's default text fills the single text field.
    EXPECT_EQ(box->textFields()[0]->text(), "默认");
    ASSERT_EQ(box->actions().size(), 2u);
    EXPECT_EQ(box->actions()[0]->title(), localized("ok"));
    EXPECT_EQ(box->actions()[1]->title(), localized("cancel"));
    EXPECT_EQ(box->actions()[1]->style(), AlertActionStyle::Cancel);
    // The answer is the field's text at the moment of the tap, not the default.
    box->textFields()[0]->setText("张三");
    ASSERT_TRUE(box->tapAction(0));
    advance(1);
    EXPECT_TRUE(asked->completed);
    EXPECT_EQ(asked->text, "张三");

    // With no default the field starts empty. Cancelling answers with no text at all, not an empty
    // string.
    auto cancelled = engine.prompt("名字?");
    auto second = presentedAlert();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->textFields()[0]->text(), "");
    ASSERT_TRUE(second->tapAction(1));
    advance(1);
    EXPECT_TRUE(cancelled->completed);
    EXPECT_FALSE(cancelled->text);
}

// The standalone page is in no window, so every panel is expected to complete at once: the alert
// completes, the confirm answers false and the prompt gives no text.
TEST_F(WebViewVQTest, APanelThatCannotBeShownAnswersAtOnce) {
    model(config());
    auto w = standalone();  // its page is in no window
    auto& engine = testsupport::TestWeb::engineOf(*w);
    EXPECT_TRUE(engine.alert("x")->completed);
    auto confirmed = engine.confirm("x");
    EXPECT_TRUE(confirmed->completed);
    EXPECT_FALSE(confirmed->confirmed);
    auto prompted = engine.prompt("x", std::string("d"));
    EXPECT_TRUE(prompted->completed);
    EXPECT_FALSE(prompted->text);
}

TEST_F(WebViewVQTest, ClosingThePagePopsTheTopPage) {
    launch(config());
    auto page = VQWebViewController::initWithUrl(std::string("http://x.test/p"), std::nullopt);
    nav->pushViewController(page, false);
    advance(1);
    // A close from the page's engine pops that page off the stack and marks it popped.
    testsupport::TestWeb::engineOf(*page->webView()).close();
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(page->isPoped());
}

// A standalone web view has no JS bridge, as the creation test shows.
TEST_F(WebViewVQTest, PageHandlersWithoutABridgeAnswerNotHandledAtOnce) {
    model(config());
    auto w = standalone();
    int answers = 0;
    // The callback runs before callJsHandler returns, with ok false and no data. Nothing is
    // advanced before the count is read.
    w->callJsHandler("onMenuAction", Json{{"a", 1}}, [&](bool ok, std::optional<Json> data) {
        ++answers;
        EXPECT_FALSE(ok);
        EXPECT_FALSE(data);
    });
    EXPECT_EQ(answers, 1);
    // A missing payload and a null callback must also be accepted.
    w->callJsHandler("onMenuAction", std::nullopt, nullptr);
}

// The frames follow from the sizes. Right x is 375 - 8 - 50 = 317, and bottom y is 600 - 8 - 40 =
// 552. Centred y is (600 - 40) / 2 = 280, and centred x is (375 - 50) / 2 = 162.5.
struct FloatCase {
    const char* name;
    std::vector<int> bits;
    Rect frame;
};

// A 50 x 40 button in a 375 x 600 web view, 8 points from the named edges.
const FloatCase kFloats[] = {
    {"bottom right", {45}, {317, 552, 50, 40}},    {"right, centred", {46}, {317, 280, 50, 40}},
    {"top right", {47}, {317, 8, 50, 40}},         {"bottom left", {48}, {8, 552, 50, 40}},
    {"left, centred", {49}, {8, 280, 50, 40}},     {"top left", {50}, {8, 8, 50, 40}},
    {"bottom centre", {51}, {162.5, 552, 50, 40}}, {"centre", {52}, {162.5, 280, 50, 40}},
    {"none: top centre", {}, {162.5, 8, 50, 40}},  {"the lower bit wins", {48, 45}, {317, 552, 50, 40}},
};

TEST_F(WebViewVQTest, FloatingButtonPositions) {
    for (const auto& k : kFloats) {
        SCOPED_TRACE(k.name);
        // Bit 43 is set in every case. Bits 45 to 52 pick the position, and when two are set the
        // lower one wins.
        std::uint64_t b = 1ull << 43;
        for (int bit : k.bits) b |= 1ull << bit;
        Json c = config();
        c["b"] = b;
        // m27w and m27h set the button's width and height.
        c["m27w"] = 50;
        c["m27h"] = 40;
        model(c);
        auto w = standalone();
        auto button = floatView(w);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->frame(), k.frame);
        EXPECT_FALSE(button->draggable()) << "bit 44 is off";
        EXPECT_TRUE(button->isUserInteractionEnabled());
        EXPECT_EQ(button->delegate().get(), static_cast<ZFRobotFloatingViewDelegate*>(w.get()));
        // The web view already has its button, so a second request must not add another.
        w->showFloatView();
        int count = 0;
        for (const auto& v : w->subviews()) count += v->tag() == VQWebView::kFloatViewTag;
        EXPECT_EQ(count, 1) << "added once";
    }
}

TEST_F(WebViewVQTest, FloatingButtonImageAndDragging) {
    // The package's "act_float" image.
    platform::Image pixel(4, 4, std::vector<std::uint8_t>(64, 255), 2);
    // A 4 x 4 white image with scale 2 is written into the package as act_float.png before the
    // bundle is used.
    auto png = pixel.pngData();
    std::ofstream(bundle + "/act_float.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    env.useBundle(bundle);
    Json c = config();
    // Bit 43 shows the button, bit 44 makes it draggable and bit 50 places it at the top left, at
    // (8, 8).
    c["b"] = (1ull << 43) | (1ull << 44) | (1ull << 50);
    c["m27w"] = 50;
    c["m27h"] = 40;
    c["m27i"] = "";
    model(c);

    auto w = standalone();
    auto button = floatView(w);
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->image()) << "an empty m27i shows act_float";
    EXPECT_TRUE(button->draggable());

    // The web view is put in a visible window so that pointer events reach the button.
    auto screen = std::make_shared<platform::ui::Window>();
    screen->makeKeyAndVisible();
    screen->addSubview(w);
    screen->layoutIfNeeded();
    // Drag far past the right and the top: the button stops flush with both edges.
    screen->pointerDown({33, 28}, now());
    // The first move, 27 points right, starts the pan. The next move is far outside the screen.
    screen->pointerMove({60, 28}, now() + 0.05);
    // The expected clamp puts the 50-point-wide button at x = 375 - 50 = 325 and y = 0.
    screen->pointerMove({2000, -500}, now() + 0.1);
    screen->pointerUp({2000, -500}, now() + 0.15);
    EXPECT_DOUBLE_EQ(button->frame().x, 325);
    EXPECT_DOUBLE_EQ(button->frame().y, 0);
    // A layout after the drag must not move the button back to its position from the bits.
    screen->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(button->frame().x, 325) << "layout leaves a dragged button where it is";
}

TEST_F(WebViewVQTest, AButtonThatIsNotDraggableStaysAndReportsTaps) {
    struct Taps : ZFRobotFloatingViewDelegate {
        int count = 0;
        void didTapOnFloatingView(ZFRobotFloatingView&) override { ++count; }
    };
    auto taps = std::make_shared<Taps>();
    auto screen = std::make_shared<platform::ui::Window>();
    screen->makeKeyAndVisible();
    auto button = ZFRobotFloatingView::initWithFrame({100, 100, 50, 50});
    button->setDraggable(false);
    button->setDelegate(taps);
    screen->addSubview(button);
    // A drag from inside a button that is not draggable leaves its frame and its centred anchor as
    // they were, and it is not reported as a tap.
    screen->pointerDown({110, 110}, now());
    screen->pointerMove({200, 300}, now() + 0.05);
    screen->pointerUp({200, 300}, now() + 0.1);
    EXPECT_EQ(button->frame(), Rect(100, 100, 50, 50));
    EXPECT_EQ(button->anchorPoint(), (platform::ui::Point{0.5, 0.5}));
    EXPECT_EQ(taps->count, 0);
    screen->tap({125, 125});
    advance(1);
    EXPECT_EQ(taps->count, 1);
    // A tap without a delegate does nothing.
    button->setDelegate(std::weak_ptr<ZFRobotFloatingViewDelegate>());
    screen->tap({125, 125});
    advance(1);
    EXPECT_EQ(taps->count, 1);
}

TEST_F(WebViewVQTest, ADragPutsTheAnchorUnderTheFingerAndFollowsEachStep) {
    auto screen = std::make_shared<platform::ui::Window>();
    screen->makeKeyAndVisible();
    const double height = screen->bounds().height;
    auto button = ZFRobotFloatingView::initWithFrame({100, 100, 50, 50});
    screen->addSubview(button);
    auto expectFrame = [&](double x, double y) {
        EXPECT_NEAR(button->frame().x, x, 1e-9);
        EXPECT_NEAR(button->frame().y, y, 1e-9);
        EXPECT_EQ(button->frame().size(), (platform::ui::Size{50, 50}));
    };

    // The press is at (10, 20) inside the button's frame, which starts at (100, 100).
    screen->pointerDown({110, 120}, now());
    // The pan begins 20 points on, with the finger at (30, 20) inside the button.
    screen->pointerMove({130, 120}, now() + 0.05);
    // The anchor is the finger's point inside the frame over its size: 30 / 50 = 0.6 and 20 / 50 =
    // 0.4.
    EXPECT_NEAR(button->anchorPoint().x, 0.6, 1e-12);
    EXPECT_NEAR(button->anchorPoint().y, 0.4, 1e-12);
    // The expected frame is the starting frame moved by the finger's offset from the press. (130,
    // 120) minus (110, 120) is (20, 0), which gives (120, 100).
    expectFrame(120, 100);
    // The finger is now (30, 30) from the press, so the frame is at (130, 130). The release then
    // leaves it there.
    screen->pointerMove({140, 150}, now() + 0.1);
    expectFrame(130, 130);
    screen->pointerUp({140, 150}, now() + 0.15);
    expectFrame(130, 130);

    // Past the left and the bottom in one step: flush with both edges.
    screen->pointerDown({140, 150}, now() + 1);
    // A new press from (140, 150), moved 10 right, shifts the frame from (130, 130) to (140, 130).
    screen->pointerMove({150, 150}, now() + 1.05);
    expectFrame(140, 130);
    // The frame is clamped to x = 0 and to the screen's height minus the button's 50.
    screen->pointerMove({-1000, 2000}, now() + 1.1);
    expectFrame(0, height - 50);
    screen->pointerUp({-1000, 2000}, now() + 1.15);
    expectFrame(0, height - 50);
}

TEST_F(WebViewVQTest, AWebViewWithoutTheSwitchGetsTheButtonOnRequest) {
    Json c = config();
    c["m27w"] = 30;
    c["m27h"] = 30;
    c["m27i"] = "http://img.test/float.gif";
    model(c);
    auto w = standalone();
    // Bit 43 is off, so the web view starts without the button.
    EXPECT_FALSE(floatView(w));
    w->showFloatView();
    auto button = floatView(w);
    ASSERT_TRUE(button);
    // A non-empty m27i is kept as the button's image URL.
    EXPECT_EQ(button->imageURL(), "http://img.test/float.gif");
    w->layoutIfNeeded();
    // With no position bit, the button goes to the top centre: x = (375 - 30) / 2 = 172.5, y = 8.
    EXPECT_EQ(button->frame(), Rect(172.5, 8, 30, 30));
}

}  // namespace
