// The page's long-press menu (links and images: open, copy, save, QR) and
// the double tap that opens the image viewer in place of the engine's
// double-tap zoom.

#include "config_bits.h"
#include "page_fixture.h"

#include "platform/core/bundle.h"
#include "platform/media/photo_album.h"
#include "platform/media/qr.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/gesture.h"
#include "platform/ui/hud.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/scroll_view.h"
#include "support/image_headers.h"
#include "ui/ui_helper.h"
#include "ui/vq_double_click.h"
#include "ui/vq_long_click.h"

#include <filesystem>
#include <future>
#include <mutex>

using namespace pagetest;
using platform::Pasteboard;
using platform::ui::AlertActionStyle;
using platform::ui::AlertController;
using platform::ui::AlertControllerStyle;
using platform::ui::Application;
using platform::ui::GestureRecognizer;
using platform::ui::GestureState;
using platform::ui::HUD;
using platform::ui::LongPressGestureRecognizer;
using platform::ui::Point;
using platform::ui::TapGestureRecognizer;
using testsupport::ScriptResult;

namespace {

using Titles = std::vector<std::string>;

// Encodes the image as PNG and copies the bytes into a std::string, the body type that
// Reply::bytes takes in the routes below.
std::string pngOf(const std::shared_ptr<platform::Image>& image) {
    auto bytes = image->pngData();
    return std::string(bytes.begin(), bytes.end());
}

// The menu's texts in the demo package's string table.
const std::string kOpenLink = "在浏览器中打开链接", kCopyLink = "复制链接", kSave = "保存图片",
                  kCopyImage = "复制图片地址", kQr = "识别图中二维码", kCancel = "取消", kCopied = "已复制",
                  kSaved = "已保存到相册", kDownFailed = "图片下载失败", kNoQr = "未识别到二维码",
                  kSaveFailed = "图片保存失败";

// Picks out the script the long press evaluates to learn what lies under the finger, by looking
// for "elementFromPoint" in its text. The script handler uses it to decide which scripts get
// `answer`, and the tests use it to find that script among those the engine evaluated.
bool isElementScript(const std::string& script) { return script.find("elementFromPoint") != std::string::npos; }

// The fixture serves pictures from the test server and records the cookie header of each picture
// request. `answer`, `elementScripts`, `mutex` and `cookies` are shared between the test body and
// the server's handlers. The mutex is needed because the gated routes block in gate.wait() while
// the test thread keeps running the loop, so handlers and the test body run on different threads.
class GestureMenuTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        Pasteboard::install(nullptr);
        // The downloader's memory is cleared so that a picture fetched by an earlier test is
        // requested again. That request is what adds an entry to `cookies`.
        platform::ImageDownloader::shared().clearMemory();
        server.route("GET", "/pic.png", [this](const Request& r) {
            remember(r);
            // An 8×8 RGBA picture whose 8 * 8 * 4 = 256 bytes are all 90. It holds no code, so
            // choosing kQr on it ends in kNoQr, while choosing kSave on it succeeds.
            auto img = std::make_shared<platform::Image>(8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 90));
            return Reply::bytes(pngOf(img), "image/png");
        });
        server.route("GET", "/qr-web.png", [this](const Request& r) {
            remember(r);
            // These two routes serve codes: one encodes a web address and one plain text. The QR
            // tests use the difference to check when a reading goes to the system.
            return Reply::bytes(pngOf(platform::makeQrImage("https://qr.example/go?a=1", 8)), "image/png");
        });
        server.route("GET", "/qr-text.png", [this](const Request& r) {
            remember(r);
            return Reply::bytes(pngOf(platform::makeQrImage("hello QR", 8)), "image/png");
        });
        // A text body under a picture's name, and a 404 below it. Either one makes a save or a
        // reading end in kDownFailed.
        server.route("GET", "/text.png", [](const Request&) { return Reply::text("not a picture"); });
        server.route("GET", "/missing.png", [](const Request&) { return Reply::text("gone", 404); });
    }
    void TearDown() override {
        // The album's authorization is set statically and one failure case sets it to Denied.
        // Restoring it here keeps a denial from leaking into the next test.
        platform::PhotoAlbum::setAuthorizationStatus(platform::PhotoAuthorization::Authorized);
        Pasteboard::install(nullptr);
        PageTest::TearDown();
    }

    // Launches with the configuration's `b` (and `c`) sets and an element
    // script that answers `answer`.
    void start(std::uint64_t b, std::uint64_t c = 0) {
        // After launch, the page's URL is set to the server's own page. This makes pictures from
        // the same server count as the page's own site, which decides whether cookies are sent.
        // The script handler counts only element scripts and answers every other script with
        // undefined.
        Json conf = config();
        conf["b"] = b;
        conf["c"] = c;
        launch(conf);
        engineOf(root).setURL(server.url("/page.html"));
        engineOf(root).setScriptHandler([this](const std::string& script) {
            if (!isElementScript(script)) return ScriptResult::undefined();
            ++elementScripts;
            return answer;
        });
    }
    // The element script's result is a JSON text, not an object: the dumped object with "a" for
    // the link, "i" for the image and "c" for the page's cookies. The "not a text" case passes a
    // bare object and gets no menu.
    static ScriptResult element(const std::string& a, const std::string& i, const std::string& c = "") {
        return ScriptResult::of(Json(Json{{"a", a}, {"i", i}, {"c", c}}.dump()));
    }
    // A press held for `hold` seconds at a point of the web view.
    void press(double hold, Point at = {100, 200}) {
        // The point is given in web-view coordinates and converted to the window, where the
        // pointer events arrive. Holds under the recogniser's 1.0 s minimum, such as press(0.9),
        // open nothing.
        auto p = root->webView()->convertToWindow(at);
        window->pointerDown(p, now());
        advance(hold);
        window->pointerUp(p, now());
        drain();
    }
    std::shared_ptr<AlertController> menu() const {
        // Returns null when nothing is presented or when the presented controller is not an alert
        // controller.
        return std::dynamic_pointer_cast<AlertController>(nav->presentedViewController());
    }
    Titles menuTitles() const {
        Titles titles;
        if (auto m = menu())
            for (const auto& a : m->actions()) titles.push_back(a->title());
        return titles;
    }
    // Opens the menu for `answer` and presses one of its entries.
    void choose(const ScriptResult& a, const std::string& title) {
        // press(1.1) holds past the 1.0 s minimum. A failed ASSERT here ends only this helper, and
        // the calling test goes on. advance(1) lets the chosen action run and the sheet go away.
        answer = a;
        press(1.1);
        auto m = menu();
        ASSERT_TRUE(m);
        ASSERT_TRUE(m->tapActionTitled(title)) << title;
        advance(1);
    }
    std::vector<std::string> toasts() {
        std::vector<std::string> texts;
        // Only HUDs in text mode count. The busy indicator shown while downloading is left out of
        // the list.
        for (const auto& hud : HUD::allHUDsForView(root->webView()))
            if (hud->mode() == platform::ui::HUDMode::Text) texts.push_back(hud->labelText());
        return texts;
    }
    bool waitForToast(const std::string& text) {
        // Runs the loop until the toast with that text is on the web view. It returns false if the
        // toast has not appeared by the limit of 30 given to runUntil.
        return env.loop().runUntil(
            [&] {
                auto t = toasts();
                return std::find(t.begin(), t.end(), text) != t.end();
            },
            30);
    }
    void remember(const Request& r) {
        std::lock_guard<std::mutex> lock(mutex);
        // Each request adds exactly one entry. A request with no cookie header adds nullopt, so
        // "sent nothing" is told apart from "sent an empty header".
        cookies.push_back(r.hasHeader("cookie") ? std::optional<std::string>(r.header("cookie")) : std::nullopt);
    }
    std::vector<std::optional<std::string>> receivedCookies() {
        std::lock_guard<std::mutex> lock(mutex);
        return cookies;
    }

    // Undefined is the default answer, which opens no menu, so a press made before a test sets
    // `answer` shows nothing.
    ScriptResult answer = ScriptResult::undefined();
    int elementScripts = 0;
    std::mutex mutex;
    std::vector<std::optional<std::string>> cookies;
};

// ---- which pages get the handlers ----

TEST_F(GestureMenuTest, HandlersExistOnlyWhereTheSwitchesTurnThemOn) {
    // Bits 11, 12 and 13 turn on save, QR and link, and any one of them installs the long-press
    // handler. Bit 30 installs the double-tap handler. The bits in the "no switch" case turn on
    // neither handler.
    struct Case {
        const char* name;
        std::uint64_t b;
        bool longPress, save, qr, link, doubleTap;
    } cases[] = {
        {"no switch", bits({1, 2, 14, 29, 31}), false, false, false, false, false},
        {"image save", bits({11}), true, true, false, false, false},
        {"QR", bits({12}), true, false, true, false, false},
        {"link", bits({13}), true, false, false, true, false},
        {"all of them and double tap", bits({11, 12, 13, 30}), true, true, true, true, true},
        {"double tap only", bits({30}), false, false, false, false, true},
    };
    // The app is launched once. Each case then swaps the configuration with model(conf) and starts
    // a fresh page, so the handlers reflect only that case's bits.
    launch(config());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json conf = config();
        conf["b"] = c.b;
        auto m = model(conf);
        auto web =
            UiHelper::startUrl(std::string("http://home.test/p.html"), std::shared_ptr<VQOptions>(), UiHelper::Nav());
        ASSERT_TRUE(web);
        auto page = web->viewController();
        ASSERT_TRUE(page);
        ASSERT_EQ(static_cast<bool>(page->longClick()), c.longPress);
        if (c.longPress) {
            EXPECT_EQ(page->longClick()->webView(), web);
            EXPECT_EQ(page->longClick()->imgSave(), c.save);
            EXPECT_EQ(page->longClick()->imgQr(), c.qr);
            EXPECT_EQ(page->longClick()->link(), c.link);
            auto r = page->longClick()->recognizer();
            EXPECT_EQ(r->view(), web.get());
            // The menu's one second: the same threshold that press(0.9) stays under and press(1.1)
            // passes.
            EXPECT_EQ(r->minimumPressDuration, 1.0);
        }
        ASSERT_EQ(static_cast<bool>(page->doubleClick()), c.doubleTap);
        if (c.doubleTap) {
            auto r = page->doubleClick()->recognizer();
            EXPECT_EQ(r->view(), web.get());
            EXPECT_EQ(r->numberOfTapsRequired, 2);
        }
        // Nothing without a model or a web view.
        EXPECT_FALSE(VQLongClick::prepare(web, nullptr));
        EXPECT_FALSE(VQLongClick::prepare(nullptr, m));
    }
    // With the configuration cleared, prepare yields nothing. The next test shows the same result
    // with a real web view.
    Net::setVQ(nullptr);
    EXPECT_FALSE(VQDoubleClick::prepare(nullptr));
}

TEST_F(GestureMenuTest, WithoutAConfigurationThereIsNoDoubleTapHandler) {
    start(bits({30}));
    auto web = root->webView();
    Net::setVQ(nullptr);
    EXPECT_FALSE(VQDoubleClick::prepare(web));
}

// ---- the long press ----

TEST_F(GestureMenuTest, APressOpensTheMenuAfterOneSecondOnce) {
    start(bits({11, 12, 13}));
    answer = element("https://a.test/x", "");
    // A hold of 0.9 s is below the threshold, so no element script runs and no menu appears.
    press(0.9);
    EXPECT_EQ(elementScripts, 0);
    EXPECT_FALSE(menu());

    // Held past a second: one script at the touch point, the menu at once.
    auto p = root->webView()->convertToWindow(Point{120.5, 240});
    // The press is made by hand here so the menu can be checked while the finger is still down.
    window->pointerDown(p, now());
    advance(1.0);
    EXPECT_EQ(elementScripts, 1);
    auto scripts = engineOf(root).evaluatedScripts();
    auto it = std::find_if(scripts.begin(), scripts.end(), isElementScript);
    ASSERT_NE(it, scripts.end());
    // The touch point is passed to the script in web-view coordinates, formatted with six
    // decimals: 120.5 becomes "120.500000".
    EXPECT_NE(it->find("(120.500000,240.000000)"), std::string::npos) << *it;
    ASSERT_TRUE(menu()) << "shown while the finger is still down";
    EXPECT_EQ(menu()->preferredStyle(), AlertControllerStyle::ActionSheet);
    EXPECT_EQ(menu()->title(), std::optional<std::string>("请选择操作"));
    EXPECT_FALSE(menu()->message());
    // Holding one more second and then releasing must not run the script again.
    advance(1.0);
    window->pointerUp(p, now());
    drain();
    EXPECT_EQ(elementScripts, 1) << "nothing again on release";
}

// Entries come in a fixed order: open link and copy link (bit 13 and a link), save and copy image
// address (bit 11 and an image), QR (bit 12 and an image), then Cancel. When a link or image is
// found but no switch matches, the sheet still shows with Cancel alone. With neither a link nor an
// image, or with an unreadable answer, there is no sheet.
TEST_F(GestureMenuTest, MenuEntriesFollowWhatIsUnderTheFingerAndTheSwitches) {
    struct Case {
        const char* name;
        std::uint64_t b;
        ScriptResult answer;
        std::optional<Titles> menu;  // absent: no menu
    } cases[] = {
        {"image in a link, every switch", bits({11, 12, 13}), element("https://a.test/", "https://a.test/i.png"),
         Titles{kOpenLink, kCopyLink, kSave, kCopyImage, kQr, kCancel}},
        {"link only", bits({11, 12, 13}), element("https://a.test/", ""), Titles{kOpenLink, kCopyLink, kCancel}},
        {"image only", bits({11, 12, 13}), element("", "https://a.test/i.png"),
         Titles{kSave, kCopyImage, kQr, kCancel}},
        {"only QR on, a link", bits({12}), element("https://a.test/", ""), Titles{kCancel}},
        {"only QR on, an image", bits({12}), element("", "https://a.test/i.png"), Titles{kQr, kCancel}},
        {"only save on, image in a link", bits({11}), element("https://a.test/", "https://a.test/i.png"),
         Titles{kSave, kCopyImage, kCancel}},
        {"plain text", bits({11, 12, 13}), element("", "", "sid=1"), std::nullopt},
        {"not JSON", bits({11, 12, 13}), ScriptResult::of(Json("{a:")), std::nullopt},
        {"not a text", bits({11, 12, 13}), ScriptResult::of(Json{{"a", "https://a.test/"}}), std::nullopt},
        {"script failed", bits({11, 12, 13}), ScriptResult::failure(), std::nullopt},
        {"nothing came back", bits({11, 12, 13}), ScriptResult::undefined(), std::nullopt},
        {"fields of other types", bits({11, 12, 13}), ScriptResult::of(Json(R"({"a":5,"i":null})")), std::nullopt},
        {"invalid UTF-8", bits({11, 12, 13}), ScriptResult::of(Json(std::string("{\"a\":\"\xff\"}"))), std::nullopt},
    };
    // With start(0) the page has no handler of its own. Each case installs one with its own bits
    // through initWith and removes its recogniser after the press, so one case's recogniser never
    // answers in the next.
    start(0);
    auto web = root->webView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto click = VQLongClick::initWith(web, c.b);
        answer = c.answer;
        // The recogniser reports states other than its start too: only the start acts.
        click->handleLongPress(*click->recognizer());
        drain();
        EXPECT_EQ(elementScripts, 0) << "not begun";
        press(1.1);
        web->removeGestureRecognizer(click->recognizer());
        EXPECT_EQ(elementScripts, 1);
        // The counter is reset so each case checks that its press ran exactly one element script.
        elementScripts = 0;
        if (!c.menu) {
            EXPECT_FALSE(menu());
            continue;
        }
        ASSERT_TRUE(menu());
        EXPECT_EQ(menuTitles(), *c.menu);
        EXPECT_EQ(menu()->actions().back()->style(), AlertActionStyle::Cancel);
        // The sheet is dismissed through Cancel before the next case because menu() reads whatever
        // is presented, and a leftover sheet would be taken for the next case's sheet.
        ASSERT_TRUE(menu()->tapActionTitled(kCancel));
        advance(1);
        EXPECT_FALSE(menu());
    }
}

TEST_F(GestureMenuTest, LinksOpenOrCopyAndImagesCopyTheirAddress) {
    start(bits({11, 12, 13}));
    const std::string link = "https://a.test/page?q=1", image = "https://a.test/i.png";
    choose(element(link, image), kOpenLink);
    // Opening a link hands it to the application rather than to the web view.
    EXPECT_EQ(Application::shared().lastOpenedURL(), link);

    choose(element(link, image), kCopyLink);
    EXPECT_EQ(Pasteboard::general().string(), link);
    EXPECT_EQ(toasts(), std::vector<std::string>{kCopied});
    // Three seconds let the kCopied toast go away, so the next check sees exactly one toast.
    advance(3);

    choose(element(link, image), kCopyImage);
    EXPECT_EQ(Pasteboard::general().string(), image) << "the address, not the pixels";
    EXPECT_EQ(toasts(), std::vector<std::string>{kCopied});
}

TEST_F(GestureMenuTest, SavingDownloadsUnderAnIndicatorWithThePagesCookies) {
    start(bits({11}));
    // The route blocks until `released` is set. This holds the download open long enough to see
    // the busy indicator.
    auto released = std::make_shared<std::promise<void>>();
    auto gate = released->get_future().share();
    server.route("GET", "/slow.png", [this, gate](const Request& r) {
        gate.wait();
        remember(r);
        auto img = std::make_shared<platform::Image>(4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 30));
        return Reply::bytes(pngOf(img), "image/png");
    });
    // The "c" field carries the page's cookies. Since the picture is on the page's own server,
    // they arrive as the request's cookie header.
    choose(element("", server.url("/slow.png"), "sid=42; lang=zh"), kSave);
    auto indicator = root->webView()->viewWithTag(UiHelper::kIndicatorTag);
    ASSERT_TRUE(indicator) << "busy while downloading";
    released->set_value();
    ASSERT_TRUE(waitForToast(kSaved));
    // After saving, the indicator is either gone or no longer showing. Both count as done.
    EXPECT_FALSE(root->webView()->viewWithTag(UiHelper::kIndicatorTag) &&
                 std::static_pointer_cast<HUD>(root->webView()->viewWithTag(UiHelper::kIndicatorTag))->isShowing());
    auto saved = platform::PhotoAlbum::lastSavedPath();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(*saved));
    EXPECT_EQ(receivedCookies(), std::vector<std::optional<std::string>>{std::string("sid=42; lang=zh")});
}

TEST_F(GestureMenuTest, ThePagesCookiesGoOnlyToThePagesOwnSite) {
    start(bits({11}));
    // The server's base address without its trailing "/". Appending a path gives a page on the
    // same host and port.
    const std::string host = server.url("/").substr(0, server.url("/").size() - 1);  // "http://127.0.0.1:PORT"
    struct Case {
        const char* name;
        std::string page;
        bool sent;
    } cases[] = {
        {"same host", host + "/page.html", true},
        {"same host, other port", "http://127.0.0.1:1/page.html", true},
        {"another host", "http://home.test/page.html", false},
        {"an https page never sends over http", "https://127.0.0.1/page.html", false},
        {"a page without address", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the downloader's memory so /pic.png is requested again. Each case then
        // finds exactly one recorded request and reads its cookie.
        platform::ImageDownloader::shared().clearMemory();
        {
            std::lock_guard<std::mutex> lock(mutex);
            cookies.clear();
        }
        // An empty page string becomes a page with no URL at all, not an empty URL.
        engineOf(root).setURL(c.page.empty() ? std::nullopt : std::optional<std::string>(c.page));
        choose(element("", server.url("/pic.png"), "sid=7"), kSave);
        ASSERT_TRUE(waitForToast(kSaved));
        auto got = receivedCookies();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.sent ? std::optional<std::string>("sid=7") : std::nullopt);
        advance(3);
    }
}

TEST_F(GestureMenuTest, FailedDownloadsAndARefusingAlbumAreTold) {
    start(bits({11, 12}));
    struct Case {
        const char* name;
        const char* path;
        // These members are references. They bind to the namespace-level strings, which outlive
        // the array.
        const std::string& choice;
        bool denyAlbum;
        const std::string& toast;
    } cases[] = {
        {"save: not found", "/missing.png", kSave, false, kDownFailed},
        {"save: not a picture", "/text.png", kSave, false, kDownFailed},
        {"QR: not found", "/missing.png", kQr, false, kDownFailed},
        {"QR: nothing to read", "/pic.png", kQr, false, kNoQr},
        {"save: the album refuses", "/pic.png", kSave, true, kSaveFailed},
        // A small file that declares half a gigapixel.
        {"save: too large", "/huge.gif", kSave, false, kDownFailed},
        {"QR: too large", "/huge.gif", kQr, false, kDownFailed},
    };
    // The header declares 23170 × 23170 = 536,848,900 pixels, well beyond the 64 megapixels named
    // in the logged reason.
    auto huge = testsupport::headers::gif(100, 100, 23170, 23170);
    server.route("GET", "/huge.gif", [body = std::string(huge.begin(), huge.end())](const Request&) {
        return Reply::bytes(body, "image/gif");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        // The album is denied only for the "refuses" case. Every other case runs with it
        // authorized.
        platform::PhotoAlbum::setAuthorizationStatus(c.denyAlbum ? platform::PhotoAuthorization::Denied
                                                                 : platform::PhotoAuthorization::Authorized);
        auto before = platform::PhotoAlbum::lastSavedPath();
        choose(element("", server.url(c.path)), c.choice);
        const bool toasted = waitForToast(c.toast);
        // The captured output is collected before any ASSERT. If an ASSERT failed first, it would
        // leave the test with stderr still captured.
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(toasted);
        EXPECT_EQ(toasts().size(), 1u);
        // A failed case saves nothing, so the last saved path stays what it was before.
        EXPECT_EQ(platform::PhotoAlbum::lastSavedPath(), before);
        // The reason goes to the error output.
        if (std::string(c.path) == "/huge.gif") {
            EXPECT_NE(log.find("larger than 64 megapixels"), std::string::npos) << log;
        }
        advance(3);
    }
}

// Bit 4 of `c` sends a decoded web address to the system. Without bit 4, or when the code holds
// plain text, a page of the gateway is pushed instead, and its URL contains "qr/?x=".
TEST_F(GestureMenuTest, AReadQrCodeOpensInTheSystemOrOnTheGatewaysPage) {
    struct Case {
        const char* name;
        std::uint64_t c;
        const char* path;
        bool system;
    } cases[] = {
        {"web address, bit 4 on", bits({4}), "/qr-web.png", true},
        {"web address, bit 4 off", 0, "/qr-web.png", false},
        {"plain text, bit 4 on", bits({4}), "/qr-text.png", false},
    };
    start(bits({12}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json conf = config();
        conf["b"] = bits({12});
        conf["c"] = c.c;
        // model(conf) replaces the configuration without launching again, so each case reads with
        // its own `c`.
        model(conf);
        auto opened = Application::shared().openedURLs().size();
        choose(element("", server.url(c.path)), kQr);
        ASSERT_TRUE(env.loop().runUntil(
            [&] { return Application::shared().openedURLs().size() > opened || topPage() != root; }, 30));
        advance(1);
        if (c.system) {
            EXPECT_EQ(Application::shared().lastOpenedURL(), "https://qr.example/go?a=1");
            EXPECT_EQ(topPage(), root);
        } else {
            auto page = topPage();
            ASSERT_NE(page, root);
            ASSERT_TRUE(page->url());
            EXPECT_NE(page->url()->find("qr/?x="), std::string::npos) << *page->url();
            EXPECT_EQ(Application::shared().openedURLs().size(), opened);
            // The pushed page is popped so the next case starts again with root on top.
            nav->popToRootViewController(false);
            advance(1);
        }
    }
}

TEST_F(GestureMenuTest, AReadingThatEndsAfterItsPageHasLeftTheStackOpensNothing) {
    struct Case {
        const char* what;
        std::uint64_t c;  // bit 4: a web address goes to the system
        bool keepPage;    // the page's controller outlives the pop
    } cases[] = {
        {"to the gateway's page, the controller destroyed meanwhile", 0, false},
        {"to the system, the controller destroyed meanwhile", bits({4}), false},
        {"to the gateway's page, the controller kept off the stack", 0, true},
        {"to the system, the controller kept off the stack", bits({4}), true},
    };
    start(bits({12}));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json conf = config();
        conf["b"] = bits({12});
        conf["c"] = c.c;
        model(conf);
        // The picture waits at the server until the page has gone.
        auto released = std::make_shared<std::promise<void>>();
        auto gate = released->get_future().share();
        // A fresh path for each case gives each case its own gate, and keeps a picture from an
        // earlier case from answering this one.
        const std::string path = "/late-qr-" + std::to_string(++n) + ".png";
        server.route("GET", path, [gate](const Request&) {
            gate.wait();
            return Reply::bytes(pngOf(platform::makeQrImage("https://qr.example/late", 8)), "image/png");
        });
        // Releases the server's waiting handler when the case's scope ends, even if an ASSERT
        // leaves early. On the normal path the promise is already set, so the second set_value
        // throws future_error, which is caught.
        struct Release {
            std::shared_ptr<std::promise<void>> p;
            ~Release() {
                try {
                    p->set_value();
                } catch (const std::future_error&) {
                }
            }
        } release{released};

        // The press is made on a second page pushed over root, so its reading can outlast the page
        // being popped.
        UiHelper::startUrl(server.url("/second.html"), std::nullopt, nav);
        advance(1);
        auto page = topPage();
        ASSERT_NE(page, root);
        ASSERT_TRUE(page->longClick());
        engineOf(page).setURL(server.url("/second.html"));
        engineOf(page).setScriptHandler([this, path](const std::string& script) {
            return isElementScript(script) ? element("", server.url(path)) : ScriptResult::undefined();
        });
        auto p = page->webView()->convertToWindow({100, 200});
        window->pointerDown(p, now());
        advance(1.1);
        window->pointerUp(p, now());
        drain();
        auto m = menu();
        ASSERT_TRUE(m);
        ASSERT_TRUE(m->tapActionTitled(kQr));
        advance(1);

        // The person goes back while the picture is on its way.
        nav->popViewController(true);
        advance(1);
        ASSERT_EQ(topPage(), root);
        // A weak pointer tells whether anything other than the test still holds the page. Once the
        // test drops its own reference, the page must be gone before the reading ends.
        std::weak_ptr<VQWebViewController> weakPage = page;
        if (!c.keepPage) {
            page.reset();
            EXPECT_TRUE(weakPage.expired()) << "the reading does not keep the page";
        }
        const auto opened = Application::shared().openedURLs().size();
        released->set_value();
        // Releasing the gate and running the loop until idle delivers the late picture. Neither a
        // pushed page nor a URL sent to the system may follow.
        env.loop().runUntilIdle();
        advance(1);
        EXPECT_EQ(topPage(), root) << "no page opens over what is shown";
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_EQ(Application::shared().openedURLs().size(), opened) << "nothing goes to the system";
    }
}

TEST_F(GestureMenuTest, APageOfTheNetworkGetsNoLocalPicture) {
    start(bits({12}));
    // A picture inside the app's own package. Which page asks for it decides whether it loads.
    const std::string package = platform::Bundle::main().resourceURL();
    const std::string picture = package + "qr@2x.png";
    ASSERT_TRUE(platform::Bundle::main().fileInside(picture));
    // A page of the network: the package's picture is one that does not load.
    choose(element("", picture), kQr);
    // From the server's page, the package's picture fails to load, so the outcome is the download
    // failure and not a failed reading.
    ASSERT_TRUE(waitForToast(kDownFailed));
    advance(3);
    // The package's own page reads it (a picture without a code).
    engineOf(root).setURL(package + "www/index.html");
    choose(element("", picture), kQr);
    ASSERT_TRUE(waitForToast(kNoQr));
}

// ---- other long presses wait ----

namespace {
class SelectionLongPress : public LongPressGestureRecognizer {
public:
    using LongPressGestureRecognizer::LongPressGestureRecognizer;
    // Identical to a plain long press except for the class name it reports. The handler treats
    // recognisers with that name as text selection.
    std::string className() const override { return "TextSelectionLongPressRecognizer"; }
};
}  // namespace

TEST_F(GestureMenuTest, OtherLongPressesThatHaveBegunWaitForTheMenusPress) {
    start(bits({13}));
    auto click = root->longClick();
    ASSERT_TRUE(click);
    // A separate view with four recognisers, each allowed to run alongside others and none of them
    // cancelling touches. At 0.5 s, the two with a 0.2 s minimum have begun, the 5 s one has not,
    // and the tap is not a long press.
    auto host = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 300, 300});
    window->addSubview(host);
    auto other = std::make_shared<LongPressGestureRecognizer>();
    auto selection = std::make_shared<SelectionLongPress>();
    auto waiting = std::make_shared<LongPressGestureRecognizer>();
    auto tap = std::make_shared<TapGestureRecognizer>();
    for (const auto& r : std::vector<std::shared_ptr<GestureRecognizer>>{other, selection, waiting, tap}) {
        r->cancelsTouchesInView = false;
        r->shouldRecognizeSimultaneously = [](GestureRecognizer&, GestureRecognizer&) { return true; };
        host->addGestureRecognizer(r);
    }
    other->minimumPressDuration = selection->minimumPressDuration = 0.2;
    waiting->minimumPressDuration = 5;
    window->pointerDown({50, 50}, now());
    advance(0.5);
    ASSERT_EQ(other->state(), GestureState::Began);
    ASSERT_EQ(selection->state(), GestureState::Began);
    auto& own = *click->recognizer();
    for (const auto& r : std::vector<std::shared_ptr<GestureRecognizer>>{other, selection, waiting, tap})
        EXPECT_TRUE(click->gestureRecognizer(own, *r));
    // Only a long press that has begun, and is not text selection, is made to wait for the menu's
    // press to fail.
    EXPECT_TRUE(other->requiresFailureOf(own));
    EXPECT_FALSE(selection->requiresFailureOf(own)) << "text selection never waits";
    EXPECT_FALSE(waiting->requiresFailureOf(own)) << "not begun";
    EXPECT_FALSE(tap->requiresFailureOf(own)) << "not a long press";
    // Releases the pointer so the touch sequence is ended before the test finishes.
    window->pointerUp({50, 50}, now());
}

// ---- the double tap ----

class DoubleTapTest : public GestureMenuTest {
protected:
    // Launches; the page has one large image.
    void startWithImage(std::uint64_t b) {
        // The handler answers only the image collection script with arguments (0, 0). It returns
        // one item, so a double tap has a picture for the viewer to show.
        start(b);
        engineOf(root).setScriptHandler([this](const std::string& script) {
            if (script != VQWebView::imageCollectionScript(0, 0)) return ScriptResult::undefined();
            ++collections;
            return ScriptResult::of(Json{{"share_text", "Page http://home.test/"},
                                         {"items", Json::array({Json{{"url", "https://a.test/1.png"}}})}});
        });
    }
    void doubleTap(Point at = {150, 300}) {
        auto p = root->webView()->convertToWindow(at);
        // Two taps 0.1 s apart count as a double tap. The second advance gives the viewer time to
        // appear.
        window->tap(p);
        advance(0.1);
        window->tap(p);
        advance(1);
    }
    int collections = 0;
};

TEST_F(DoubleTapTest, DoubleTapOpensTheViewerOfThePagesImages) {
    startWithImage(bits({30}));
    ASSERT_TRUE(root->doubleClick());
    // A single tap does nothing.
    window->tap(root->webView()->convertToWindow(Point{150, 300}));
    advance(1);
    // A single tap runs no collection script and opens no viewer.
    EXPECT_EQ(collections, 0);
    EXPECT_FALSE(root->webView()->viewer());
    doubleTap();
    EXPECT_EQ(collections, 1);
    EXPECT_TRUE(root->webView()->viewer()) << "the viewer came up";
}

TEST_F(DoubleTapTest, WithoutTheSwitchADoubleTapDoesNothing) {
    startWithImage(0);
    // Without bit 30 no double-tap handler is installed, so a double tap neither collects images
    // nor opens the viewer.
    EXPECT_FALSE(root->doubleClick());
    doubleTap();
    EXPECT_EQ(collections, 0);
    EXPECT_FALSE(root->webView()->viewer());
}

TEST_F(GestureMenuTest, InstallingTakesAwayOnlyTheContentsOwnDoubleTaps) {
    start(0);
    auto web = root->webView();
    auto content = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 375, 600});
    web->scrollView()->addSubview(content);
    // Adds a tap recogniser with the given taps and touches to the content view inside the scroll
    // view. Below, these stand in for the engine's own recognisers.
    auto make = [&](int taps, int touches) {
        auto r = std::make_shared<TapGestureRecognizer>();
        r->numberOfTapsRequired = taps;
        r->numberOfTouchesRequired = touches;
        content->addGestureRecognizer(r);
        return r;
    };
    auto zoom = make(2, 1), single = make(1, 1), twoFingers = make(2, 2);
    auto longPress = std::make_shared<LongPressGestureRecognizer>();
    content->addGestureRecognizer(longPress);
    auto click = VQDoubleClick::initWith(web);
    // Of the four recognisers, only the one-finger double tap is taken away. The single tap, the
    // two-finger double tap and the long press remain, for a count of 3.
    const auto& left = content->gestureRecognizers();
    EXPECT_EQ(std::count(left.begin(), left.end(), zoom), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), single), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), twoFingers), 1);
    EXPECT_EQ(left.size(), 3u);
    EXPECT_EQ(click->web(), web);
    EXPECT_EQ(click->recognizer()->view(), web.get());
    // The handler's own recogniser sets no simultaneity callback.
    EXPECT_FALSE(click->recognizer()->shouldRecognizeSimultaneously) << "no delegate";
}

namespace {
class SyntheticClick : public TapGestureRecognizer {
public:
    using TapGestureRecognizer::TapGestureRecognizer;
    // Only the reported class name differs from a plain tap recogniser. The handler looks for that
    // name among the engine's recognisers.
    std::string className() const override { return "WKSyntheticClickTapGestureRecognizer"; }
};
}  // namespace

TEST_F(GestureMenuTest, TheEnginesSyntheticDoubleClickLosesItsTargets) {
    start(0);
    auto click = VQDoubleClick::initWith(root->webView());
    auto& own = *click->recognizer();
    struct Case {
        const char* name;
        std::shared_ptr<TapGestureRecognizer> other;
        int taps;
        bool taken;
    } cases[] = {
        {"synthetic double click", std::make_shared<SyntheticClick>([](GestureRecognizer&) {}), 2, true},
        {"synthetic single click", std::make_shared<SyntheticClick>([](GestureRecognizer&) {}), 1, false},
        {"a plain double tap", std::make_shared<TapGestureRecognizer>([](GestureRecognizer&) {}), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.other->numberOfTapsRequired = c.taps;
        // Only a synthetic recogniser that needs two taps is claimed. It loses its one target, the
        // action given at construction, while the other two keep theirs.
        EXPECT_EQ(click->gestureRecognizer(own, *c.other), c.taken);
        EXPECT_EQ(c.other->targetCount(), c.taken ? 0u : 1u);
    }
}

}  // namespace
