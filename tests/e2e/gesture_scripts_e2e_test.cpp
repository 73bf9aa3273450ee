// The page scripts behind the gestures in the real engine: the long-press
// script that finds the link and image under a point, the collection of a
// page's large images for the image viewer, and the floating button whose
// tap opens the action sheet whose "show images" entry opens the viewer.

#include "bridge/wk_velomira.h"
#include "platform/core/bundle.h"
#include "shell_window.h"
#include "platform/gtk/input_synth.h"
#include "platform/gtk/window_host.h"
#include "platform/media/image.h"
#include "platform/ui/alert.h"
#include "platform/ui/custom_action_sheet.h"
#include "platform/ui/pasteboard.h"
#include "services/vq_photo_view.h"
#include "support/e2e_wait.h"
#include "support/http_server.h"
#include "support/screenshot.h"
#include "ui/ui_helper.h"
#include "ui/vq_actions_view.h"
#include "ui/vq_long_click.h"
#include "ui/vq_navigation_controller.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Json;
using platform::gtk::InputSynthesizer;
using platform::ui::Point;
using platform::ui::Rect;
using testsupport::Reply;
using testsupport::Request;
using testsupport::waitUntil;

// Builds a 64-bit mask with one bit set per listed number, so bits({8, 43}) gives (1 << 8) | (1 <<
// 43). The 64-bit literal keeps shifts of 32 and above defined. A repeated number changes nothing,
// and an empty list gives 0.
std::uint64_t bits(std::initializer_list<int> list) {
    std::uint64_t b = 0;
    for (int n : list) b |= std::uint64_t{1} << n;
    return b;
}

// "/img/120x80-name.png": a PNG of that many pixels.
Reply image(const Request& r) {
    // The width and height come from the path's prefix, and whatever follows the height is
    // ignored, so "/img/120x80-name.png" gives w=120 and h=80. A path that does not match, or a
    // size outside 1..2000, gets a 404, which caps the buffer at 2000*2000*4 bytes.
    int w = 0, h = 0;
    if (std::sscanf(r.path.c_str(), "/img/%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 2000 || h > 2000)
        return Reply::text("no", 404);
    // Four bytes per pixel, every one 200. The product is computed in size_t, not int.
    platform::Image picture(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 200));
    auto png = picture.pngData();
    return Reply::bytes(std::string(png.begin(), png.end()), "image/png");
}

// Rows 60 points high, one element each, then a long gap and a last link.
const char* const kElementsPage =
    "<!DOCTYPE html><html><head><title>elements</title><style>"
    "body{margin:0;font:16px sans-serif}.row{display:block;height:60px;margin:0}</style></head><body>"
    "<a id='plain' class='row' href='plain.html'>plain link</a>"
    "<img id='img' class='row' src='/img/80x60-solo.png'>"
    "<a href='/linked.html'><img id='inner' class='row' src='pic.png'></a>"
    "<a href='https://other.test/x?q=1#f'><div class='row'><span><b id='nested'>deep</b></span></div></a>"
    "<svg width='200' height='60' style='display:block'><a href='svg.html'>"
    "<rect id='svgrect' width='200' height='60' fill='blue'/></a></svg>"
    "<svg width='200' height='60' style='display:block'><a xlink:href='/xlink.html'>"
    "<rect id='xlinkrect' width='200' height='60' fill='green'/></a></svg>"
    "<p id='text' class='row'>plain text</p>"
    "<div style='height:2000px'></div>"
    "<a id='low' class='row' href='low.html'>low</a>"
    "<div style='height:2000px'></div>"
    "<script>document.cookie='k=v; path=/';</script>"
    "</body></html>";

// Each test picks a configuration mask with launch, then opens pages through the shell. The loops
// call closeWindow before every relaunch, so each case starts with a fresh window against the same
// server.
class GestureScriptsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // Only paths under /img/ are generated. So "pic.png" on a /dir/ page and "rel/200x200.png"
        // both get 404 and never load, while the tests still read their URLs and page-given sizes.
        server.setDefault([](const Request& r) {
            if (r.path.rfind("/img/", 0) == 0) return image(r);
            return Reply::text("missing", 404);
        });
        server.route("GET", "/dir/elements.html", [](const Request&) { return Reply::html(kElementsPage); });
        server.start();
    }

    // The shell with this configuration, the window on screen.
    void launch(std::uint64_t b, std::int32_t minSize = 100) {
        // minSize goes into both m26w and m26h, while m27w and m27h are always 50. The model is
        // filled in before ShellWindow is built from it.
        model = testsupport::ShellWindow::model(server.url("/dir/elements.html"));
        model->b = b;
        model->m26w = model->m26h = minSize;
        model->m27w = model->m27h = 50;
        shell = std::make_unique<testsupport::ShellWindow>(model);
        nav = shell->nav;
        host = shell->host;
        // An ASSERT inside a void helper only returns from the helper, so callers wrap launch in
        // ASSERT_NO_FATAL_FAILURE to stop the test.
        ASSERT_TRUE(shell->waitForSize());
    }

    // Resetting null pointers does nothing, so this is harmless in TearDown after a test that
    // skipped before launching.
    void closeWindow() {
        nav.reset();
        host.reset();
        shell.reset();
    }

    void TearDown() override {
        closeWindow();
        server.stop();
    }

    // A failed open gives nullptr, which the callers assert against. The wait relies on
    // img.complete also being true for images that failed to load, so the 404 images above do not
    // stall it.
    std::shared_ptr<VQWebView> open(const std::string& path, const std::string& title) {
        auto web = shell->open(server.url(path), title);
        if (!web) return nullptr;
        // Every image has loaded (or failed): their sizes are final.
        EXPECT_TRUE(waitUntil([&] {
            return eval(web, "Array.prototype.every.call(document.images,function(i){return i.complete})") ==
                   Json(true);
        }));
        return web;
    }

    std::optional<Json> eval(const std::shared_ptr<VQWebView>& web, const std::string& script) {
        return testsupport::evalScript(*web, script);
    }

    // The centre of the element in the viewport (the web view's points).
    Point centreOf(const std::shared_ptr<VQWebView>& web, const std::string& id) {
        // getBoundingClientRect is relative to the viewport, so after scrolling the centre is
        // where the element shows in the view. That is the point the long-press script and the
        // real press take. On failure a failure is recorded and a default Point is returned.
        auto r = eval(web, "(function(){var b=document.getElementById('" + id +
                               "').getBoundingClientRect();return [b.left+b.width/2,b.top+b.height/2];})()");
        EXPECT_TRUE(r && r->is_array()) << id;
        if (!r || !r->is_array()) return {};
        return {(*r)[0].get<double>(), (*r)[1].get<double>()};
    }

    // The long-press script's record at a point.
    Json elementAt(const std::shared_ptr<VQWebView>& web, Point p) {
        // The script answers with JSON text, which is parsed without exceptions. Malformed text
        // then fails the comparison instead of aborting the test.
        auto r = eval(web, VQLongClick::elementScript(p.x, p.y));
        EXPECT_TRUE(r && r->is_string()) << (r ? r->dump() : "failed");
        if (!r || !r->is_string()) return Json();
        return Json::parse(r->get<std::string>(), nullptr, false);
    }

    std::shared_ptr<platform::ui::ViewController> presented() { return nav->presentedViewController(); }

    testsupport::HttpServer server;
    std::shared_ptr<VQModel> model;
    std::unique_ptr<testsupport::ShellWindow> shell;
    std::shared_ptr<VQNavigationController> nav;
    std::shared_ptr<platform::gtk::WindowHost> host;
};

// ---- the long-press script ----

TEST_F(GestureScriptsE2E, TheElementScriptFindsTheLinkAndImageUnderAPoint) {
    ASSERT_NO_FATAL_FAILURE(launch(0));
    auto web = open("/dir/elements.html", "elements");
    ASSERT_TRUE(web);
    // Relative hrefs resolve against /dir/, so "plain.html" becomes /dir/plain.html, while
    // "/linked.html" stays at the root. The image inside a link gives both fields, and SVG href
    // and xlink:href count alike. The plain paragraph gives neither, and "c" is always the cookie
    // the page sets.
    struct Case {
        const char* id;
        std::string a, i;
    } cases[] = {
        {"plain", server.url("/dir/plain.html"), ""},
        {"img", "", server.url("/img/80x60-solo.png")},
        {"inner", server.url("/linked.html"), server.url("/dir/pic.png")},
        {"nested", "https://other.test/x?q=1#f", ""},
        {"svgrect", server.url("/dir/svg.html"), ""},
        {"xlinkrect", server.url("/xlink.html"), ""},
        {"text", "", ""},
    };
    for (const auto& k : cases) {
        Json record = elementAt(web, centreOf(web, k.id));
        EXPECT_EQ(record, (Json{{"a", k.a}, {"i", k.i}, {"c", "k=v"}})) << k.id;
    }
    // A point beyond the page: nothing, and no failure.
    EXPECT_EQ(elementAt(web, {5000, 5000}), (Json{{"a", ""}, {"i", ""}, {"c", "k=v"}}));
}

TEST_F(GestureScriptsE2E, OnAScrolledPageThePointIsTheViewsNotThePages) {
    ASSERT_NO_FATAL_FAILURE(launch(0));
    auto web = open("/dir/elements.html", "elements");
    ASSERT_TRUE(web);
    // The page scrolls so that the top of 'low' sits 200 points below the view's top. Its row is
    // 60 high, so its centre lands at 200 + 30 = 230.
    ASSERT_TRUE(eval(web, "window.scrollTo(0, document.getElementById('low').offsetTop - 200); window.scrollY"));
    Point low = centreOf(web, "low");
    EXPECT_NEAR(low.y, 230, 1) << "the link is 200 points below the view's top";
    EXPECT_EQ(elementAt(web, low)["a"], server.url("/dir/low.html"));
}

TEST_F(GestureScriptsE2E, ARealLongPressOnAScrolledPageOffersTheLinkUnderTheFinger) {
    if (!InputSynthesizer::available()) GTEST_SKIP() << "no X11 display with the XTEST extension";
    ASSERT_NO_FATAL_FAILURE(launch(bits({13})));
    auto web = open("/dir/elements.html", "elements");
    ASSERT_TRUE(web);
    auto controller = web->viewController();
    // The test depends on this mask giving the controller a long-click handler, and checks it
    // before pressing.
    ASSERT_TRUE(controller && controller->longClick());
    ASSERT_TRUE(eval(web, "window.scrollTo(0, document.getElementById('low').offsetTop - 200); window.scrollY"));
    // The scrolled frame must be on screen before a synthetic event lands at window coordinates,
    // or the press would hit the unscrolled layout.
    ASSERT_TRUE(host->waitForFrame());
    Point at = web->convertToWindow(centreOf(web, "low"));
    // The press stays down until a menu is presented, up to 5 seconds, and is only released
    // afterwards, so it counts as a long press and not a tap.
    ASSERT_TRUE(InputSynthesizer::press(*host, at));
    ASSERT_TRUE(waitUntil([&] { return presented() != nullptr; }, 5)) << "no menu";
    ASSERT_TRUE(InputSynthesizer::release(*host, at));
    auto menu = std::dynamic_pointer_cast<platform::ui::AlertController>(presented());
    ASSERT_TRUE(menu);
    auto& bundle = platform::Bundle::main();
    std::vector<std::string> titles;
    for (const auto& action : menu->actions()) titles.push_back(action->title());
    // 'low' is a link without an image, so the menu holds exactly the two link entries and cancel,
    // in that order.
    ASSERT_EQ(titles, (std::vector<std::string>{bundle.localizedString("long_click_url_browser"),
                                                bundle.localizedString("long_click_url_copy"),
                                                bundle.localizedString("cancel")}));
    // "Copy link" copies the link under the finger, not one at the same
    // place of the unscrolled page.
    auto copy = menu->actions()[1];
    // The handler is invoked directly with its own action, so the copy is checked without tapping
    // the menu.
    copy->handler()(*copy);
    EXPECT_EQ(platform::Pasteboard::general().string(), server.url("/dir/low.html"));
}

TEST_F(GestureScriptsE2E, TheElementScriptKeepsADecimalPointUnderAnyLocale) {
    // setlocale's returned pointer may be overwritten by the next call, so the name is copied
    // first. Locale names differ in suffix spelling between systems, hence both forms are tried.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = before ? before : "C";
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = true;
            break;
        }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
    std::string script = VQLongClick::elementScript(12.5, 30.25);
    // The locale is restored before the expectation, so a failure does not leave the comma locale
    // behind for later tests. The script must format coordinates with %f-style six decimals and a
    // point; "12,500000" would split the argument list.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(script.find("(12.500000,30.250000)"), std::string::npos) << script.substr(script.size() - 40);
}

// ---- the image collection ----

struct Collection {
    const char* what;
    std::int32_t minSize;
    std::string body;
    std::vector<std::string> urls;  // empty: nothing is shown
};

TEST_F(GestureScriptsE2E, ShowImagesCollectsTheLargeImagesInOrder) {
    // Worked cases at size 100: 300x80 is left out because its height is below 100. The 404 image
    // still counts at its attribute size of 200 and resolves to /dir/rel/. The repeated 120x120
    // image appears twice. Size is the displayed one, so a 300x300 file shown at 40 is dropped
    // while a 20x20 file styled to 150 is kept.
    std::vector<Collection> cases = {
        {"only small images", 100, "<img src='/img/50x50-a.png'><img src='/img/50x50-b.png'>", {}},
        {"large, small, wide but low, large again, then a duplicate",
         100,
         "<img src='/img/120x120-a.png'><img src='/img/50x50-b.png'><img src='/img/300x80-c.png'>"
         "<img src='rel/200x200.png' width='200' height='200'><img src='/img/120x120-a.png'>",
         {"/img/120x120-a.png", "/dir/rel/200x200.png", "/img/120x120-a.png"}},
        {"the size the page gives counts, not the file's",
         100,
         "<img src='/img/300x300-big.png' width='40' height='40'><img src='/img/20x20-s.png' "
         "style='width:150px;height:150px'>",
         {"/img/20x20-s.png"}},
        {"images without a source are left out",
         0,
         "<img width='150' height='150'><img src='' width='150' height='150'><img src='/img/10x10-t.png'>",
         {"/img/10x10-t.png"}},
        {"no images", 0, "<p>text</p>", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        closeWindow();
        std::string html = "<!DOCTYPE html><html><head><title>Gallery</title></head><body>" + k.body + "</body></html>";
        // The lambda captures the HTML by value, because the string is rebuilt on every round of
        // the loop.
        server.route("GET", "/dir/gallery.html", [html](const Request&) { return Reply::html(html); });
        ASSERT_NO_FATAL_FAILURE(launch(bits({25, 26}), k.minSize));
        auto web = open("/dir/gallery.html", "Gallery");
        ASSERT_TRUE(web);
        web->showImages();
        // Nothing signals that no viewer will open, so the test waits half a second before
        // checking there is none.
        if (k.urls.empty()) {
            testsupport::spinFor(0.5);
            EXPECT_FALSE(web->viewer()) << "nothing to show";
            continue;
        }
        // The viewer can exist before its option is set, so both are awaited.
        ASSERT_TRUE(waitUntil([&] { return web->viewer() && web->viewer()->option(); }, 5)) << "no viewer";
        auto option = web->viewer()->option();
        std::vector<std::string> urls, expected;
        for (const auto& item : option->items) urls.push_back(item->url);
        for (const auto& path : k.urls) expected.push_back(server.url(path));
        EXPECT_EQ(urls, expected);
        EXPECT_EQ(option->share_text, "Gallery " + server.url("/dir/gallery.html"));
        EXPECT_TRUE(option->save);
        EXPECT_TRUE(option->share);
        EXPECT_TRUE(web->viewer()->browser()) << "the viewer is on screen";
    }
}

// ---- the floating button ----

TEST_F(GestureScriptsE2E, TappingTheFloatingButtonOpensTheSheetWhoseShowImagesOpensTheViewer) {
    if (!InputSynthesizer::available()) GTEST_SKIP() << "no X11 display with the XTEST extension";
    server.route("GET", "/dir/gallery.html", [](const Request&) {
        return Reply::html(
            "<!DOCTYPE html><html><head><title>Gallery</title></head><body style='margin:0'>"
            "<img src='/img/150x150-one.png'><img src='/img/150x150-two.png'></body></html>");
    });
    // The button bottom right; the sheet offers refresh and show images.
    ASSERT_NO_FATAL_FAILURE(launch(bits({43, 45, 40, 42})));
    auto web = open("/dir/gallery.html", "Gallery");
    ASSERT_TRUE(web);
    auto button = web->viewWithTag(VQWebView::kFloatViewTag);
    ASSERT_TRUE(button);
    Rect frame = button->convertToWindow(button->bounds());
    Rect page = web->convertToWindow(web->bounds());
    // The button is 50 by 50 with an 8-point margin from the page's bottom-right corner: maxX - 58
    // = maxX - 8 - 50.
    EXPECT_EQ(frame, (Rect{page.maxX() - 58, page.maxY() - 58, 50, 50}));
    ASSERT_TRUE(host->waitForFrame());

    ASSERT_TRUE(InputSynthesizer::click(*host, frame.center()));
    ASSERT_TRUE(waitUntil(
        [&] { return std::dynamic_pointer_cast<platform::ui::CustomActionSheet>(presented()) != nullptr; }, 5))
        << "the tap opened no sheet";
    auto sheet = std::dynamic_pointer_cast<platform::ui::CustomActionSheet>(presented());
    // The sheet carries its rows in a VQActionsView. The second "more" entry must be show images,
    // after refresh.
    auto actions = std::dynamic_pointer_cast<VQActionsView>(sheet->customView);
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->web(), web);
    EXPECT_TRUE(actions->shareInfoArray().empty());
    ASSERT_EQ(actions->moreInfoArray().size(), 2u);
    EXPECT_EQ(actions->moreInfoArray()[1].type, VQActionsView::kShowImages);

    // Once it has slid up, the sheet's grey rows are on screen.
    testsupport::spinFor(platform::ui::CustomActionSheet::kDuration + 0.2);
    host->syncNow();
    ASSERT_TRUE(host->waitForFrame());
    auto path = (std::filesystem::path(VQ_DEMO_BUNDLE).parent_path() / "gesture_scripts_e2e.png").string();
    std::string error;
    ASSERT_TRUE(host->saveScreenshot(path, &error)) << error;
    auto shot = testsupport::Screenshot::load(path);
    ASSERT_TRUE(shot);
    Rect sheetFrame = sheet->sheetFrame();
    // The band is 12 high and inset 4 points inside the sheet. More than 80% of it must lie within
    // 8 of grey 243; for a sheet 375 wide that is 367*12 = 4404 pixels, so over 3523 must match.
    Rect grey{sheetFrame.x + 4, sheetFrame.y + 4, sheetFrame.width - 8, 12};
    EXPECT_GT(shot->countNear(grey, {243, 243, 243, 255}, 8), 0.8 * grey.width * grey.height)
        << shot->at(grey.x + 2, grey.y + 2);

    // "Show images": the sheet goes, then the viewer opens on the page's images.
    auto showImages = actions->moreRow()->viewWithTag(VQActionsView::kShowImages);
    ASSERT_TRUE(showImages);
    // The entry is found by its tag inside the "more" row and clicked at its window centre, just
    // as a user would.
    ASSERT_TRUE(InputSynthesizer::click(*host, showImages->convertToWindow(showImages->bounds()).center()));
    ASSERT_TRUE(waitUntil([&] { return web->viewer() && web->viewer()->option(); }, 5)) << "no viewer";
    std::vector<std::string> urls;
    for (const auto& item : web->viewer()->option()->items) urls.push_back(item->url);
    EXPECT_EQ(urls, (std::vector<std::string>{server.url("/img/150x150-one.png"), server.url("/img/150x150-two.png")}));
    EXPECT_FALSE(std::dynamic_pointer_cast<platform::ui::CustomActionSheet>(presented())) << "the sheet is gone";
}

// A page with the bridge whose "onMenuAction" handler answers `answer`.
std::string menuPage(const std::string& answer) {
    // The answer is spliced in as script source, not as JSON, so "'yes'" reaches respond as a
    // string. menuTaps counts how many times the page was asked.
    return "<!DOCTYPE html><html><head><title>menu</title></head><body><script>"
           "window.menuTaps = 0;"
           "window.VMRACallbacks = [function(bridge) {"
           "  bridge.registerHandler('onMenuAction', function(data, respond) { window.menuTaps++; respond(" +
           answer +
           "); });"
           "}];"
           "var f = document.createElement('iframe'); f.style.display = 'none';"
           "f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);"
           "</script></body></html>";
}

TEST_F(GestureScriptsE2E, APageThatTakesTheFloatingButtonsTapKeepsTheSheetClosed) {
    if (!InputSynthesizer::available()) GTEST_SKIP() << "no X11 display with the XTEST extension";
    // Only a dictionary whose "ok" is true keeps the sheet closed. false, a non-dictionary answer,
    // and a missing "ok" all let it open.
    struct Case {
        const char* answer;
        bool sheet;
    } cases[] = {
        {"{ok: true}", false},
        {"{ok: false}", true},
        {"'yes'", true},      // not a dictionary
        {"{data: 1}", true},  // no "ok"
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.answer);
        closeWindow();
        std::string html = menuPage(k.answer);
        server.route("GET", "/dir/menu.html", [html](const Request&) { return Reply::html(html); });
        // The bridge (bit 8), the floating button bottom right, the refresh entry.
        ASSERT_NO_FATAL_FAILURE(launch(bits({8, 43, 45, 40})));
        auto web = open("/dir/menu.html", "menu");
        ASSERT_TRUE(web);
        ASSERT_TRUE(waitUntil([&] { return web->jsBridge() && web->jsBridge()->jsBridgeInjected(); }))
            << "the page never loaded the bridge";
        auto button = web->viewWithTag(VQWebView::kFloatViewTag);
        ASSERT_TRUE(button);
        ASSERT_TRUE(host->waitForFrame());
        ASSERT_TRUE(InputSynthesizer::click(*host, button->convertToWindow(button->bounds()).center()));
        // The page must have been asked exactly once before the outcome is judged. The absence of
        // a sheet can only be checked after a wait.
        ASSERT_TRUE(waitUntil([&] { return eval(web, "window.menuTaps") == Json(1); }, 5)) << "the page was not asked";
        if (k.sheet) {
            EXPECT_TRUE(waitUntil(
                [&] { return std::dynamic_pointer_cast<platform::ui::CustomActionSheet>(presented()) != nullptr; }, 5));
        } else {
            testsupport::spinFor(0.5);
            EXPECT_FALSE(presented()) << "the page handled the tap";
        }
    }
}

}  // namespace
