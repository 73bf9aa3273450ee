// Gestures on a page of the running vqapp, made with real input through the
// X server: the floating button follows a drag within the page and its tap
// goes to the page; a long press on a link or an image opens its menu, whose
// Cancel keeps the page and whose entries open the link in the desktop's
// browser, copy addresses, save the picture and read its QR code; a double
// click opens the viewer of the page's large images, which pages, saves,
// shares and turns as configured, and closing it shows the page again.

#include "platform/media/image.h"
#include "platform/media/qr.h"
#include "support/app_pages.h"
#include "support/app_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::ui::Rect;
using testsupport::AppTest;
using testsupport::eventually;
using testsupport::Json;
using testsupport::pause;
using testsupport::Point;
using testsupport::Reply;
using testsupport::Request;
using testsupport::Rgba;
using testsupport::Screenshot;

const Rgba kPageColour{30, 160, 90};
const Rgba kButtonColour{230, 20, 200};
const Rgba kWhite{255, 255, 255};
const Rgba kSheetGrey{247, 247, 247};

// The system menu's geometry: actions 57 high stacked in a box standing 8
// above the cancel box, which stands 10 above the bottom; the box's title
// takes about 44 above the actions.
const double kActionHeight = 57, kMargin = 10, kCancelGap = 8, kMenuHeader = 44;

std::uint64_t bits(std::initializer_list<int> list) {
    std::uint64_t b = 0;
    for (int n : list) b |= std::uint64_t{1} << n;
    return b;
}

// A picture whose every pixel differs from its neighbours, so a copy with
// a pixel out of place does not match.
std::shared_ptr<platform::Image> pattern(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = static_cast<std::uint8_t>(x ^ y);
            p[3] = 255;
        }
    return std::make_shared<platform::Image>(w, h, std::move(rgba));
}

std::shared_ptr<platform::Image> solid(int w, int h, const Rgba& c) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = static_cast<std::uint8_t>(c.r);
        rgba[i + 1] = static_cast<std::uint8_t>(c.g);
        rgba[i + 2] = static_cast<std::uint8_t>(c.b);
        rgba[i + 3] = 255;
    }
    return std::make_shared<platform::Image>(w, h, std::move(rgba));
}

Reply png(const std::shared_ptr<platform::Image>& image) {
    auto data = image->pngData();
    return Reply::bytes(std::string(data.begin(), data.end()), "image/png");
}

void writePicture(const std::string& path, const std::shared_ptr<platform::Image>& image) {
    auto data = image->pngData();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The pictures in the run's pictures folder, where saved pictures go.
std::vector<std::shared_ptr<platform::Image>> savedPictures(const testsupport::AppRun& app) {
    std::vector<std::shared_ptr<platform::Image>> pictures;
    std::error_code ec;
    const auto folder = std::filesystem::path(app.home()) / "pictures" / app.bundleId();
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         ++it)
        pictures.push_back(platform::Image::fromFile(it->path().string()));
    return pictures;
}

// Waits until at least `count` pictures are in the pictures folder, each
// written whole.
bool picturesLanded(const testsupport::AppRun& app, std::size_t count) {
    return eventually(
        [&] {
            auto pictures = savedPictures(app);
            return pictures.size() >= count &&
                   std::all_of(pictures.begin(), pictures.end(), [](const auto& p) { return p != nullptr; });
        },
        20);
}

// The saved pictures, each by its first pixel's colour.
std::vector<Rgba> savedColours(const testsupport::AppRun& app) {
    std::vector<Rgba> colours;
    for (const auto& p : savedPictures(app))
        if (p && p->rgba().size() >= 4) colours.push_back({p->rgba()[0], p->rgba()[1], p->rgba()[2]});
    return colours;
}

// The smallest rectangle holding every pixel near `colour`; absent when none is.
std::optional<Rect> boxOf(const Screenshot& shot, const Rgba& colour) {
    int minX = shot.width(), minY = shot.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (testsupport::near(shot.at(x, y), colour, 12)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return std::nullopt;
    return Rect{double(minX), double(minY), double(maxX - minX + 1), double(maxY - minY + 1)};
}

// Body of a page in the page colour; `script` runs once the page has loaded.
std::string pageBody(const std::string& content, const std::string& script) {
    return "<style>html,body{margin:0;height:100%;background:rgb(30,160,90);font:20px sans-serif}"
           "#link{display:block;height:120px;margin-top:40px;background:rgb(40,60,200);color:#fff}"
           "img{display:block;margin:30px 0 0 40px}</style>" +
           content +
           "<script>document.addEventListener('click', function (e) { vqReport('clicked', e.target.id || "
           "e.target.tagName); });"
           "function rect(id) { var b = document.getElementById(id).getBoundingClientRect();"
           "  return {x: b.left, y: b.top, width: b.width, height: b.height}; }"
           "addEventListener('load', function () {" +
           script + "});</script>";
}

class AppGestures : public AppTest {
protected:
    // Starts the application with the page as home and `b` as switches;
    // answers what the page reported as "ready".
    Json startOn(const std::string& body, std::uint64_t b, const std::function<void(Json&)>& more = nullptr) {
        app->page("/home.html", body);
        Json c = app->configuration("/home.html");
        c["b"] = b;
        if (more) more(c);
        return startWith(c);
    }
    // The same with the package's own page "home.html" as the start page:
    // it reports to the page server from its file address.
    Json startOnPackagePage(const std::string& body, std::uint64_t b,
                            const std::function<void(Json&)>& more = nullptr) {
        const std::string report = "function vqReport(k, v) { fetch(" + Json(app->url("/__report/")).dump() +
                                   " + encodeURIComponent(k), {method: 'POST', mode: 'no-cors',"
                                   " body: JSON.stringify(v === undefined ? null : v)}); }";
        std::ofstream(app->bundlePath() + "/home.html")
            << "<!DOCTYPE html><html><head><meta charset='utf-8'>"
               "<meta name='viewport' content='width=device-width, initial-scale=1'><script>"
            << report << "</script></head><body>" << body << "</body></html>";
        Json c = app->configuration("/home.html");
        c["url"] = "local:home.html";
        c["b"] = b;
        if (more) more(c);
        return startWith(c);
    }
    Json startWith(const Json& c) {
        app->serveConfiguration(c);
        EXPECT_TRUE(app->start());
        EXPECT_TRUE(app->waitForWindow());
        auto ready = app->waitForPageReport("ready", 60);
        EXPECT_TRUE(ready) << app->log();
        size = app->windowSize();
        // The page fills the window below whatever stands above it.
        if (ready && ready->is_object()) webTop = size.height - ready->value("innerHeight", 0.0);
        return ready.value_or(Json());
    }

    // The centre of an element the page reported, in window points.
    Point centre(const Json& r) const {
        return {r.value("x", 0.0) + r.value("width", 0.0) / 2, webTop + r.value("y", 0.0) + r.value("height", 0.0) / 2};
    }

    // ---- the long-press menu ----
    Point action(int index, int count) const {
        double boxBottom = size.height - kMargin - kActionHeight - kCancelGap;
        return {size.width / 2, boxBottom - (count - index) * kActionHeight + kActionHeight / 2};
    }
    Point cancel() const { return {size.width / 2, size.height - kMargin - kActionHeight / 2}; }
    // The menu with `count` actions, no more, above its cancel button is on screen.
    bool menuShown(const Screenshot& s, int count) const {
        Rect cancelBox{kMargin + 12, size.height - kMargin - kActionHeight + 6, 40, kActionHeight - 12};
        double top = action(0, count).y - kActionHeight / 2;
        Rect actions{kMargin + 12, top + 6, 40, count * kActionHeight - 12};
        Rect above{kMargin + 12, top - kMenuHeader - 30, 40, 10};
        return s.countNear(cancelBox, kWhite, 3) > cancelBox.width * cancelBox.height * 0.9 &&
               s.countNear(actions, kSheetGrey, 3) > actions.width * actions.height * 0.9 &&
               s.countNear(above, kSheetGrey, 3) < above.width * above.height * 0.5;
    }
    // Held well past the recogniser's second, so that a busy machine still
    // sees the press as long.
    static constexpr double kLongPress = 1.8;
    bool longPressForMenu(Point p, int count, const std::string& shot) {
        if (!app->longPress(p, kLongPress)) return false;
        return app->waitForScreen(
            shot, [&](const Screenshot& s) { return menuShown(s, count); }, 20);
    }
    // The page, uncovered, in a band at the bottom of the window.
    bool pageUncovered(const std::string& shot) {
        return app->waitForScreen(shot, [&](const Screenshot& s) {
            return testsupport::fills(s, kPageColour, {0, size.height - 60, size.width, 40});
        });
    }

    platform::ui::Size size;
    double webTop = 0;
};

// ---- the floating button ----

class AppFloatingButton : public AppGestures {
protected:
    // Starts with a floating button 60 points square whose picture, all of
    // the button colour, comes from the page server.
    void startWithButton(const std::string& body, std::uint64_t b) {
        app->pages().route("GET", "/float.png", [](const Request&) { return png(solid(120, 120, kButtonColour)); });
        startOn(body, b | bits({43}), [&](Json& c) {
            c["m27w"] = 60;
            c["m27h"] = 60;
            c["m27i"] = app->url("/float.png");
        });
    }
    // The button is on screen; `at` is where.
    bool buttonShown(const Screenshot& s) { return (at = boxOf(s, kButtonColour)).has_value(); }
    bool buttonShownAt(const std::string& shot, const Rect& place) {
        return app->waitForScreen(shot, [&](const Screenshot& s) { return buttonShown(s) && *at == place; });
    }
    std::optional<Rect> at;
};

TEST_F(AppFloatingButton, FollowsADragWithinThePageAndItsTapGoesToThePage) {
    // The page takes the button's tap ("onMenuAction" answers ok).
    std::string bridge =
        "window.VMRACallbacks = [function (bridge) {"
        "  bridge.registerHandler('onMenuAction', function (data, respond) { vqReport('menu', data === undefined ? "
        "null : data); respond({ok: true}); });"
        "  vqReport('ready', {innerHeight: innerHeight});"
        "}];"
        "var f = document.createElement('iframe'); f.style.display = 'none';"
        "f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);";
    // Bottom right and draggable.
    startWithButton(pageBody("<div style='height:3000px'></div>",
                             "addEventListener('scroll', function () { vqReport('scrolled', scrollY); });" + bridge),
                    bits({8, 44, 45}));
    ASSERT_GT(webTop, 0) << "the page's height was reported";
    auto where = [&] { return at ? std::to_string(at->x) + "," + std::to_string(at->y) : std::string("nowhere"); };

    Rect expected{size.width - 8 - 60, size.height - 8 - 60, 60, 60};
    ASSERT_TRUE(buttonShownAt("button", expected)) << "not bottom right, 8 from the edges, but at " << where();

    // Dragged by (-150, -200) it moves by as much.
    ASSERT_TRUE(app->drag(at->center(), {at->center().x - 150, at->center().y - 200}, 0.8));
    expected = Rect{expected.x - 150, expected.y - 200, 60, 60};
    ASSERT_TRUE(buttonShownAt("dragged", expected)) << "the button is at " << where();

    // Dragged past the page's top left corner it stops flush with it, and
    // past the bottom right corner flush with that.
    ASSERT_TRUE(app->drag(at->center(), {4, webTop - 30}, 0.8));
    EXPECT_TRUE(buttonShownAt("top-left", {0, webTop, 60, 60}))
        << "the button is at " << where() << ", the page's corner at 0," << webTop;
    ASSERT_TRUE(app->drag(at->center(), {size.width - 2, size.height - 2}, 0.8));
    expected = Rect{size.width - 60, size.height - 60, 60, 60};
    EXPECT_TRUE(buttonShownAt("bottom-right", expected)) << "the button is at " << where();
    EXPECT_TRUE(app->pageReports("menu").empty()) << "a drag is no tap";

    // A tap goes to the page's handler, with no data; the page under the
    // button gets no click, and no sheet comes up.
    ASSERT_TRUE(app->tap(expected.center()));
    auto menu = app->waitForPageReport("menu", 20);
    ASSERT_TRUE(menu) << "the page's onMenuAction was not called";
    EXPECT_EQ(*menu, Json());
    pause(1.5);
    auto shot = app->screenshot("tapped");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(testsupport::fills(*shot, kPageColour, {0, size.height - 200, size.width - 80, 140}))
        << "no sheet over the page";
    EXPECT_EQ(app->pageReports("menu").size(), 1u);
    EXPECT_TRUE(app->pageReports("clicked").empty()) << "the page got the button's click";

    // The page scrolls under the button, which stays where it was left.
    ASSERT_TRUE(eventually(
        [&] {
            app->scroll({100, 300}, 5);
            return app->waitForPageReport("scrolled", 1).has_value();
        },
        20))
        << "the wheel did not scroll the page";
    EXPECT_TRUE(buttonShownAt("scrolled", expected)) << "the button moved with the page to " << where();
}

TEST_F(AppFloatingButton, ThatIsNotDraggableStaysPut) {
    startWithButton(pageBody("", "vqReport('ready', {innerHeight: innerHeight});"), bits({45}));
    const Rect place{size.width - 68, size.height - 68, 60, 60};
    ASSERT_TRUE(buttonShownAt("button", place));
    ASSERT_TRUE(app->drag(place.center(), {place.center().x - 150, place.center().y - 200}, 0.8));
    pause(1);
    auto shot = app->screenshot("not-dragged");
    ASSERT_TRUE(shot && buttonShown(*shot));
    EXPECT_EQ(*at, place);
}

// ---- long press ----

class AppLongPress : public AppGestures {
protected:
    void SetUp() override {
        AppGestures::SetUp();
        if (IsSkipped()) return;
        testsupport::installBrowserStandIn(*app);
        app->pages().route("GET", "/photo.png", [](const Request&) { return png(pattern(160, 120)); });
        app->page("/target.html", "<script>vqReport('target', location.href)</script>");
    }
    // A link block, and a picture outside any link; the page sets a cookie.
    Json start(std::uint64_t b = bits({11, 12, 13})) {
        return startOn(
            pageBody("<a id='link' href='/target.html'>target</a><img id='photo' src='/photo.png'>",
                     "document.cookie = 'session=e2e-long-press; path=/';"
                     "vqReport('ready', {innerHeight: innerHeight, link: rect('link'), photo: rect('photo')});"),
            b);
    }
    // What another program pastes becomes `text` (the clipboard changes
    // hands as the menu goes: asked again for a while).
    bool clipboardBecomes(const std::string& text) {
        return eventually([&] { return app->clipboardText(1) == text; }, 20);
    }
    // Nothing on the page followed the press: no load of the link's target,
    // no click, no second load of the page itself.
    void expectPageKept() {
        pause(1.5);
        EXPECT_FALSE(app->pageRequested("/target.html")) << "the link was followed";
        EXPECT_TRUE(app->pageReports("clicked").empty()) << "the page got a click";
        EXPECT_EQ(app->pageReports("ready").size(), 1u) << "the page was loaded again";
    }
};

TEST_F(AppLongPress, OnALinkCancelKeepsThePageAndTheEntriesOpenOrCopyTheLink) {
    Json ready = start();
    Point link = centre(ready["link"]);

    // A press on neither a link nor a picture opens nothing.
    ASSERT_TRUE(app->longPress({size.width - 60, size.height - 100}, kLongPress));
    pause(2);
    EXPECT_TRUE(pageUncovered("plain-press")) << "a menu came up";

    // Open, copy link, and cancel.
    ASSERT_TRUE(longPressForMenu(link, 2, "link-menu")) << "no menu with two actions came up";
    ASSERT_TRUE(app->tap(cancel()));
    EXPECT_TRUE(pageUncovered("link-cancelled")) << "the menu stayed";
    expectPageKept();
    EXPECT_TRUE(testsupport::browserOpened(*app).empty());

    ASSERT_TRUE(longPressForMenu(link, 2, "link-menu-again"));
    ASSERT_TRUE(app->tap(action(0, 2)));
    EXPECT_TRUE(eventually([&] { return !testsupport::browserOpened(*app).empty(); }, 20)) << "the browser got nothing";
    EXPECT_EQ(testsupport::browserOpened(*app), std::vector<std::string>{app->url("/target.html")});
    EXPECT_TRUE(pageUncovered("link-opened"));
    expectPageKept();

    ASSERT_TRUE(longPressForMenu(link, 2, "link-menu-to-copy"));
    ASSERT_TRUE(app->tap(action(1, 2)));
    EXPECT_TRUE(clipboardBecomes(app->url("/target.html")))
        << "the clipboard holds " << app->clipboardText(1).value_or("nothing");
    EXPECT_TRUE(pageUncovered("link-copied"));
    expectPageKept();
    EXPECT_EQ(testsupport::browserOpened(*app).size(), 1u);
}

TEST_F(AppLongPress, EscapeClosesTheMenuAsItsCancelDoesAndReturnChoosesNothing) {
    Json ready = start();
    ASSERT_TRUE(longPressForMenu(centre(ready["link"]), 2, "link-menu")) << "no menu with two actions came up";
    ASSERT_TRUE(app->keys({"Return"}));
    pause(1);
    EXPECT_TRUE(menuShown(*app->screenshot("after-return"), 2)) << "Return chose an entry of the menu";
    ASSERT_TRUE(app->keys({"Escape"}));
    EXPECT_TRUE(pageUncovered("escaped")) << "the menu stayed";
    expectPageKept();
    EXPECT_TRUE(testsupport::browserOpened(*app).empty());
}

TEST_F(AppLongPress, OnAPictureCancelKeepsThePageAndTheEntriesSaveOrCopyThePicture) {
    Json ready = start();
    Point photo = centre(ready["photo"]);
    auto downloads = [&] { return app->pages().requestsFor("/photo.png").size(); };
    auto shown = downloads();

    // Save, copy address, read the QR code, and cancel.
    ASSERT_TRUE(longPressForMenu(photo, 3, "picture-menu")) << "no menu with three actions came up";
    ASSERT_TRUE(app->tap(cancel()));
    EXPECT_TRUE(pageUncovered("picture-cancelled"));
    expectPageKept();
    EXPECT_EQ(downloads(), shown) << "cancel downloads nothing";
    EXPECT_TRUE(savedPictures(*app).empty());

    ASSERT_TRUE(longPressForMenu(photo, 3, "picture-menu-again"));
    ASSERT_TRUE(app->tap(action(0, 3)));
    ASSERT_TRUE(picturesLanded(*app, 1)) << "nothing landed in the pictures folder";
    app->screenshot("picture-saved");
    auto saved = savedPictures(*app);
    ASSERT_EQ(saved.size(), 1u);
    auto picture = saved[0];
    ASSERT_TRUE(picture) << "the saved file is no picture";
    auto original = pattern(160, 120);
    EXPECT_EQ(picture->pixelWidth(), 160);
    EXPECT_EQ(picture->pixelHeight(), 120);
    EXPECT_TRUE(picture->rgba() == original->rgba()) << "the saved picture's pixels differ from the page's";

    // The picture was fetched again with the page's cookie (same site).
    auto requests = app->pages().requestsFor("/photo.png");
    ASSERT_GT(requests.size(), shown);
    EXPECT_NE(requests.back().header("cookie").find("session=e2e-long-press"), std::string::npos)
        << requests.back().header("cookie");
    expectPageKept();

    // Copying gives the picture's address, not its pixels.
    ASSERT_TRUE(longPressForMenu(photo, 3, "picture-menu-to-copy"));
    ASSERT_TRUE(app->tap(action(1, 3)));
    EXPECT_TRUE(clipboardBecomes(app->url("/photo.png")))
        << "the clipboard holds " << app->clipboardText(1).value_or("nothing");
    expectPageKept();
    EXPECT_EQ(savedPictures(*app).size(), 1u);
}

TEST_F(AppLongPress, OnAPictureInALinkSaveKeepsThePageAndWritesThePicture) {
    Json ready =
        startOn(pageBody("<a id='link' href='/target.html' style='height:auto'><img id='photo' src='/photo.png'></a>",
                         "vqReport('ready', {innerHeight: innerHeight, photo: rect('photo')});"),
                bits({11, 12, 13}));
    // Open link, copy link, save, copy address, read the QR code.
    ASSERT_TRUE(longPressForMenu(centre(ready["photo"]), 5, "linked-picture-menu"))
        << "no menu with five actions came up";
    ASSERT_TRUE(app->tap(action(2, 5)));
    ASSERT_TRUE(picturesLanded(*app, 1)) << "nothing landed in the pictures folder";
    auto saved = savedPictures(*app);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0] && saved[0]->rgba() == pattern(160, 120)->rgba()) << "the saved picture is not the page's";
    EXPECT_TRUE(testsupport::browserOpened(*app).empty());
    expectPageKept();
}

// What reading a QR code in a picture opens, by what the code holds.
enum class Opens { GatewaysPage, Browser, Nothing };

struct QrCase {
    const char* name;
    std::string text;  // "{pages}" stands for the page server's address; empty: a picture without a code
    bool toSystem;     // bit 4 of "c": web addresses go to the system
    Opens opens;
};
void PrintTo(const QrCase& c, std::ostream* os) { *os << c.name; }

class AppLongPressQr : public AppLongPress, public ::testing::WithParamInterface<QrCase> {};

TEST_P(AppLongPressQr, ReadingTheCodeOpensWhatItHolds) {
    const auto& c = GetParam();
    std::string text = c.text;
    if (auto at = text.find("{pages}"); at != std::string::npos) text.replace(at, 7, app->url("/"));
    app->pages().route("GET", "/qr.png", [text](const Request&) {
        return png(text.empty() ? pattern(240, 240) : platform::makeQrImage(text, 240));
    });
    app->gateway().route("GET", app->gatewayPath("qr/"), [](const Request&) {
        return Reply::html("<html><body style='margin:0;background:rgb(240,200,40);height:100%'></body></html>");
    });
    Json ready = startOn(pageBody("<img id='qr' src='/qr.png' style='width:200px;height:200px'>",
                                  "vqReport('ready', {innerHeight: innerHeight, qr: rect('qr')});"),
                         bits({12}), [&](Json& configuration) { configuration["c"] = c.toSystem ? 1 << 4 : 0; });
    auto downloads = app->pages().requestsFor("/qr.png").size();
    // Only the QR entry is on: one action above cancel.
    ASSERT_TRUE(longPressForMenu(centre(ready["qr"]), 1, "qr-menu"));
    ASSERT_TRUE(app->tap(action(0, 1)));
    switch (c.opens) {
        case Opens::GatewaysPage: {
            ASSERT_TRUE(eventually([&] { return !app->gatewayRequests("qr/").empty(); }, 20))
                << "the gateway's page was not asked for";
            auto asked = app->gatewayRequests("qr/");
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].queryItems()["x"], text);
            EXPECT_TRUE(app->waitForScreen("qr-page", [&](const Screenshot& s) {
                return testsupport::fills(s, {240, 200, 40}, {40, size.height - 250, size.width - 80, 200});
            })) << "the gateway's page did not show";
            EXPECT_TRUE(testsupport::browserOpened(*app).empty());
            return;
        }
        case Opens::Browser:
            EXPECT_TRUE(eventually([&] { return !testsupport::browserOpened(*app).empty(); }, 20))
                << "the browser got nothing";
            EXPECT_EQ(testsupport::browserOpened(*app), std::vector<std::string>{text});
            break;
        case Opens::Nothing:
            EXPECT_TRUE(eventually([&] { return app->pages().requestsFor("/qr.png").size() > downloads; }, 20))
                << "the picture was not fetched to be read";
            // A toast near the bottom says that no code was found.
            EXPECT_TRUE(app->waitForScreen("qr-not-found", [&](const Screenshot& s) {
                return s.count({size.width / 2 - 30, size.height - 75, 60, 30}, [](const Rgba& p) {
                    return p.r + p.g + p.b < kPageColour.r + kPageColour.g + kPageColour.b - 60;
                }) > 60 * 30 / 2;
            })) << "no toast came up";
            pause(1);
            EXPECT_TRUE(testsupport::browserOpened(*app).empty());
            break;
    }
    EXPECT_TRUE(pageUncovered("qr-page-kept"));
    pause(1);
    EXPECT_TRUE(app->gatewayRequests("qr/").empty());
    EXPECT_FALSE(app->pageRequested("/from-qr.html")) << "the application loaded the address itself";
}

INSTANTIATE_TEST_SUITE_P(Codes, AppLongPressQr,
                         ::testing::Values(QrCase{"PlainTextShowsOnTheGatewaysPage", "e2e text, with \"quotes\" & more",
                                                  true, Opens::GatewaysPage},
                                           QrCase{"AWebAddressGoesToTheBrowser", "{pages}from-qr.html?a=1&b=2", true,
                                                  Opens::Browser},
                                           QrCase{"AWebAddressShowsOnTheGatewaysPageWhenNotSwitchedOn",
                                                  "{pages}from-qr.html", false, Opens::GatewaysPage},
                                           QrCase{"APictureWithoutACodeOpensNothing", "", true, Opens::Nothing}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- pictures of the application package ----

// A picture of the package, on the package's own start page, saves as a
// downloaded one does: the same pixels land in the pictures folder.
TEST_F(AppLongPress, OnAPackagePictureSaveWritesItsPixels) {
    writePicture(app->bundlePath() + "/photo.png", pattern(160, 120));
    Json ready = startOnPackagePage(
        pageBody("<img id='photo' src='photo.png'>",
                 "vqReport('ready', {innerHeight: innerHeight, href: location.href, photo: rect('photo')});"),
        bits({11, 12, 13}));
    ASSERT_EQ(ready.value("href", "").rfind("file:", 0), 0u) << "the start page is not the package's: " << ready.dump();
    // Save, copy address, read the QR code.
    ASSERT_TRUE(longPressForMenu(centre(ready["photo"]), 3, "package-picture-menu"))
        << "no menu with three actions came up";
    ASSERT_TRUE(app->tap(action(0, 3)));
    ASSERT_TRUE(picturesLanded(*app, 1)) << "nothing landed in the pictures folder";
    app->screenshot("package-picture-saved");
    auto saved = savedPictures(*app);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0] && saved[0]->rgba() == pattern(160, 120)->rgba()) << "the saved picture is not the package's";
}

// ---- double click and the image viewer ----

const Rgba kFirst{200, 40, 40}, kSecond{40, 40, 200};

class AppViewer : public AppGestures {
protected:
    // A small picture, then two large ones (150 points); pictures from
    // `minimum` points up go to the viewer.
    void start(std::uint64_t b, int minimum = 100) {
        app->pages().route("GET", "/first.png", [](const Request&) { return png(solid(150, 150, kFirst)); });
        app->pages().route("GET", "/second.png", [](const Request&) { return png(solid(150, 150, kSecond)); });
        app->pages().route("GET", "/small.png", [](const Request&) { return png(solid(40, 40, {250, 250, 250})); });
        ready = startOn(
            pageBody("<img id='small' src='/small.png'><img id='first' src='/first.png'><img src='/second.png'>",
                     "vqReport('ready', {innerHeight: innerHeight, first: rect('first')});"),
            b | bits({30}), [minimum](Json& c) { c["m26w"] = c["m26h"] = minimum; });
    }
    std::size_t fetched(const std::string& path) { return app->pages().requestsFor(path).size(); }
    // The viewer shows `colour` fitted into the middle of a black screen.
    bool showing(const Screenshot& s, const Rgba& colour) {
        double w = s.width(), h = s.height();
        bool black = w < h ? s.countNear({0, h - 120, w, 60}, {0, 0, 0}, 4) > w * 60 * 0.9
                           : s.countNear({0, 70, 60, h - 100}, {0, 0, 0}, 4) > 60 * (h - 100) * 0.9;
        return black && testsupport::fills(s, colour, {w / 2 - 60, h / 2 - 60, 120, 120});
    }
    bool openViewer(const std::string& shot) {
        if (!app->doubleClick(centre(ready["first"]))) return false;
        return app->waitForScreen(shot, [&](const Screenshot& s) { return showing(s, kFirst); });
    }
    // The viewer's close button, at the left of its bar under the status bar
    // (which the viewer keeps in landscape too).
    bool close() { return app->tap({22, 42}); }
    bool pageBack(const std::string& shot) {
        return app->waitForScreen(shot, [&](const Screenshot& s) {
            return testsupport::fills(s, kPageColour, {0, s.height() - 60.0, double(s.width()), 40});
        });
    }
    Json ready;
};

TEST_F(AppViewer, ADoubleClickOpensTheViewerOfTheLargePicturesWhichPagesByADragAndCloses) {
    start(0);
    auto firstShown = fetched("/first.png");
    auto secondShown = fetched("/second.png");
    ASSERT_TRUE(openViewer("viewer")) << "the viewer did not open on the first large picture";
    EXPECT_GT(fetched("/first.png"), firstShown) << "the viewer downloads the picture it shows";
    EXPECT_EQ(fetched("/second.png"), secondShown) << "the next picture waits until it is shown";

    // A drag to the left pages to the second picture, which is then fetched.
    ASSERT_TRUE(app->drag({300, size.height / 2}, {60, size.height / 2}, 0.6));
    EXPECT_TRUE(app->waitForScreen("second", [&](const Screenshot& s) { return showing(s, kSecond); }))
        << "the drag did not page to the second picture";
    EXPECT_GT(fetched("/second.png"), secondShown);

    ASSERT_TRUE(close());
    EXPECT_TRUE(pageBack("closed")) << "the page did not come back";
    pause(1);
    EXPECT_EQ(app->pageReports("ready").size(), 1u) << "the page was not loaded again";
}

TEST_F(AppViewer, EscapeClosesTheViewerAsItsCloseButtonDoes) {
    start(0);
    ASSERT_TRUE(openViewer("viewer")) << "the viewer did not open on the first large picture";
    ASSERT_TRUE(app->keys({"Escape"}));
    EXPECT_TRUE(pageBack("escaped")) << "the viewer stayed";
}

bool holdsBothLargePictures(const std::vector<Rgba>& colours) {
    auto has = [&](const Rgba& c) { return std::find(colours.begin(), colours.end(), c) != colours.end(); };
    return colours.size() == 2 && has(kFirst) && has(kSecond);
}

TEST_F(AppViewer, TheViewersSaveButtonWritesEveryPictureToThePicturesFolder) {
    start(bits({25}));
    ASSERT_TRUE(openViewer("viewer"));
    // The only button at the right of the bar.
    ASSERT_TRUE(app->tap({size.width - 8 - 22, 42}));
    EXPECT_TRUE(picturesLanded(*app, 2)) << "the pictures did not land";
    pause(0.5);
    EXPECT_TRUE(holdsBothLargePictures(savedColours(*app))) << "both large pictures, and nothing else, are saved";
    EXPECT_TRUE(showing(*app->screenshot("saved"), kFirst)) << "saving leaves the viewer open";
}

// On the package's own start page the viewer shows the package's pictures,
// and a save that cannot write says that it failed.
TEST_F(AppViewer, OnAPackagePageShowsItsPicturesAndASaveThatFailsSaysSo) {
    writePicture(app->bundlePath() + "/first.png", solid(150, 150, kFirst));
    writePicture(app->bundlePath() + "/second.png", solid(150, 150, kSecond));
    // The two toasts told apart on screen by the width of their text.
    std::ofstream(app->bundlePath() + "/Localizable.strings", std::ios::app)
        << "\n\"long_click_save_succ\" = \"OK\";\n\"long_click_save_failed\" = \"NOT SAVED: NOTHING WRITTEN\";\n";
    ready = startOnPackagePage(pageBody("<img id='first' src='first.png'><img src='second.png'>",
                                        "vqReport('ready', {innerHeight: innerHeight, first: rect('first')});"),
                               bits({25, 30}), [](Json& c) { c["m26w"] = c["m26h"] = 100; });
    ASSERT_TRUE(openViewer("package-viewer")) << "the viewer does not show the package's picture";

    // A file where the pictures folder would be: nothing can be written.
    const auto album = std::filesystem::path(app->home()) / "pictures" / app->bundleId();
    std::filesystem::create_directories(album.parent_path());
    std::ofstream(album) << "in the way";
    ASSERT_TRUE(app->tap({size.width - 8 - 22, 42}));
    // The toast's text, light on the black viewer near the bottom, spans
    // the long failure text, not "OK".
    auto textWidth = [&](const Screenshot& s) {
        int minX = s.width(), maxX = -1;
        for (int y = s.height() - 90; y < s.height() - 30; ++y)
            for (int x = 0; x < s.width(); ++x)
                if (const Rgba p = s.at(x, y); p.r > 180 && p.g > 180 && p.b > 180)
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
        return maxX - minX;
    };
    EXPECT_TRUE(app->waitForScreen("save-failed", [&](const Screenshot& s) { return textWidth(s) > 150; }))
        << "no toast saying the save failed";
    EXPECT_TRUE(std::filesystem::is_regular_file(album)) << "nothing was written";
}

TEST_F(AppViewer, TheViewersShareButtonOffersThePicturesWhichTheSheetSaves) {
    start(bits({26}));
    ASSERT_TRUE(openViewer("viewer"));
    ASSERT_TRUE(app->tap({size.width - 8 - 22, 42}));
    // Once both pictures are fetched, the desktop's sheet offers to save them.
    ASSERT_TRUE(app->waitForScreen("share-sheet", [&](const Screenshot& s) { return menuShown(s, 1); }))
        << "no sheet with one action came up";
    EXPECT_TRUE(savedColours(*app).empty());
    ASSERT_TRUE(app->tap(action(0, 1)));
    EXPECT_TRUE(picturesLanded(*app, 2)) << "the pictures did not land";
    pause(0.5);
    EXPECT_TRUE(holdsBothLargePictures(savedColours(*app))) << "both large pictures, and nothing else, are saved";
    EXPECT_TRUE(app->waitForScreen("shared", [&](const Screenshot& s) { return showing(s, kFirst); }))
        << "the viewer is there again once the sheet has gone";
}

TEST_F(AppViewer, ADoubleClickOnAPageWithoutPicturesOfTheSizeOpensNothing) {
    start(0, 200);
    ASSERT_TRUE(app->doubleClick(centre(ready["first"])));
    pause(2);
    auto shot = app->screenshot("no-viewer");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(testsupport::fills(*shot, kPageColour, {0, size.height - 60, size.width, 40})) << "something opened";
    EXPECT_TRUE(
        testsupport::fills(*shot, kFirst, {centre(ready["first"]).x - 50, centre(ready["first"]).y - 50, 100, 100}))
        << "the page is not on screen";
}

TEST_F(AppViewer, APageOpensTheViewerWithItsOwnPicturesAndCaptions) {
    app->pages().route("GET", "/first.png", [](const Request&) { return png(solid(150, 150, kFirst)); });
    Json data{
        {"items", Json::array({Json{{"url", app->url("/first.png")}, {"text", "A caption under the picture"}},
                               Json{{"url", "file:///etc/hostname"}, {"text", "not a web picture"}}, "not an item"})},
        {"save", true},
        {"share", false}};
    // The page calls it as soon as its bridge is there; the call is not answered.
    startOn(testsupport::bridgeCallsPage(Json::array({testsupport::bridgeCall("showImages", data, "shown")}),
                                         "rgb(30,160,90)"),
            bits({8}));
    // The picture, with its caption in white on the band at the bottom.
    Rect caption{16, size.height - 60, size.width - 32, 50};
    auto white = [](const Rgba& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    ASSERT_TRUE(app->waitForScreen("page-viewer", [&](const Screenshot& s) {
        return testsupport::fills(s, kFirst, {size.width / 2 - 60, size.height / 2 - 60, 120, 120}) &&
               s.count(caption, white) > 50;
    })) << "the viewer did not open with the caption";

    // Only the web picture is in it: a drag to the left stays on it.
    ASSERT_TRUE(app->drag({300, size.height / 2}, {60, size.height / 2}, 0.6));
    pause(1);
    EXPECT_TRUE(
        testsupport::fills(*app->screenshot("only-one"), kFirst, {size.width / 2 - 60, size.height / 2 - 60, 120, 120}))
        << "the viewer paged away from its only picture";

    // Its save button keeps the picture.
    ASSERT_TRUE(app->tap({size.width - 8 - 22, 42}));
    EXPECT_TRUE(picturesLanded(*app, 1)) << "the picture did not land";
    pause(0.5);
    EXPECT_EQ(savedColours(*app), std::vector<Rgba>{kFirst});
}

TEST_F(AppViewer, AViewerPinnedToLandscapeTurnsTheWindowAndClosingTurnsItBack) {
    start(bits({28}));
    ASSERT_EQ(size.width, 375);
    ASSERT_TRUE(app->doubleClick(centre(ready["first"])));
    ASSERT_TRUE(app->waitForScreen("landscape", [&](const Screenshot& s) {
        return s.width() == 667 && showing(s, kFirst);
    })) << "the viewer did not turn the window";
    ASSERT_TRUE(close());
    EXPECT_TRUE(app->waitForScreen("portrait", [&](const Screenshot& s) {
        return s.width() == 375 && testsupport::fills(s, kPageColour, {0, s.height() - 60.0, double(s.width()), 40});
    })) << "closing the viewer did not turn the application back to portrait";
}

}  // namespace
