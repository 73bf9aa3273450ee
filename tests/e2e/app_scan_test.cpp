// QR scanning in the running vqapp: the page opens the scan screen, the
// camera stand-in sees a real QR picture (or the person cancels), the
// person picks a picture in the desktop's file chooser with real keys, and
// a picture served by the page server is read; the page reports each answer.

#include "platform/core/json.h"
#include "platform/media/image.h"
#include "platform/media/qr.h"
#include "support/app_alert.h"
#include "support/app_pages.h"
#include "support/app_run.h"
#include "support/qr_codes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::AppTest;
using testsupport::bridgeCall;
using testsupport::Json;
using testsupport::Reply;
using testsupport::Request;
using testsupport::Rgba;
using testsupport::Screenshot;

const Rgba kPageColour{40, 90, 200};
// The scan frame's corner marks.
const Rgba kCornerColour{0, 200, 20};
// Where the scan screen's controls are on a 375 x 667 screen: the square
// frame 255 wide, centred and 44 higher; Cancel 60 above the bottom; the
// album button 45 under the hint that is 10 under the frame.
const platform::ui::Rect kScanFrame{60, 162, 255, 255};
const platform::ui::Point kCancel{187, 667 - 60 + 15};
const platform::ui::Point kAlbum{187, 162 + 255 + 10 + 45 + 15};

// A code with characters that must survive the whole way unchanged.
const std::string kCode = "https://example.com/qr?a=1&b=\"x\"#扫码";

bool pageShown(const Screenshot& shot) { return testsupport::fills(shot, kPageColour); }
// The scan screen in its place with its controls (made once it has appeared).
bool scanScreenShown(const Screenshot& shot) {
    bool cancelShown =
        shot.count({kCancel.x - 40, kCancel.y - 15, 80, 30}, [](const Rgba& c) { return c.b > 180 && c.r < 100; }) > 15;
    return cancelShown && shot.countNear(kScanFrame, kCornerColour, 40) > 100;
}

std::string pngOf(const platform::Image& image) {
    auto png = image.pngData();
    return std::string(png.begin(), png.end());
}
std::string qrPng(const std::string& text) { return pngOf(*platform::makeQrImage(text, 300)); }
// A plain picture: nothing to decode in it.
std::string plainPng() { return pngOf(platform::Image(300, 300, std::vector<std::uint8_t>(300 * 300 * 4, 255))); }

// Lines of the output about sound (the sound library's ALSA reports too).
int soundLines(const std::string& log) {
    int lines = 0;
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find("ALSA") != std::string::npos || line.rfind("sound", 0) == 0) ++lines;
        start = end + 1;
    }
    return lines;
}

// Replaces a file at once, so the camera never reads half a picture.
void replaceFile(const std::string& path, const std::string& bytes) {
    std::string part = path + ".part";
    std::ofstream(part, std::ios::binary) << bytes;
    ASSERT_EQ(std::rename(part.c_str(), path.c_str()), 0);
}

class AppScan : public AppTest {
protected:
    AppScan() { options.environment.push_back({"VQ_CAMERA_ACCESS", "granted"}); }
    // Serves the pictures, the calling page as home, and starts the
    // application with the camera looking at `camera` (a file of the run).
    void startCalling(const Json& calls) {
        camera = app->writeFile("camera.png", plainPng());
        app->pages().route("GET", "/code.png", [](const Request&) { return Reply::bytes(qrPng(kCode), "image/png"); });
        app->pages().route("GET", "/plain.png", [](const Request&) { return Reply::bytes(plainPng(), "image/png"); });
        app->page("/home.html", testsupport::bridgeCallsPage(calls));
        Json configuration = app->configuration("/home.html");
        configuration["b"] = 1 << 8;  // pages get the script bridge
        app->serveConfiguration(configuration);
        setenv("VQ_CAMERA_IMAGE", camera.c_str(), 1);
        bool started = app->start();
        unsetenv("VQ_CAMERA_IMAGE");
        ASSERT_TRUE(started);
        ASSERT_TRUE(app->waitForWindow());
        ASSERT_TRUE(app->waitForPageReport("ready", 60)) << app->log();
    }
    Json answer(const std::string& key) {
        auto a = app->waitForPageReport(key, 30);
        EXPECT_TRUE(a) << "the page got no answer under " << key;
        return a.value_or(Json());
    }
    // Waits until the gateway's QR page was asked for with this code.
    bool gatewayAskedForQrPage(const std::string& code) {
        return testsupport::eventually(
            [&] {
                for (const auto& r : app->gatewayRequests("qr/"))
                    if (r.queryItems()["x"] == code) return true;
                return false;
            },
            30, 0.2);
    }
    // Types a path into the file chooser, one key at a time.
    void type(const std::string& text) {
        for (char c : text) {
            std::vector<std::string> keys;
            if (c == '/')
                keys = {"slash"};
            else if (c == '.')
                keys = {"period"};
            else if (c == '-')
                keys = {"minus"};
            else if (c == '_')
                keys = {"Shift_L", "underscore"};
            else if (std::isupper(static_cast<unsigned char>(c)))
                keys = {"Shift_L", std::string(1, c)};
            else
                keys = {std::string(1, c)};
            ASSERT_TRUE(app->keysToOtherWindow(keys)) << "cannot type " << c;
        }
    }
    // Waits for the file chooser to come and settle (its folder listed):
    // keys typed before that may be lost.
    void waitForChooser(const std::string& name) {
        ASSERT_TRUE(app->waitForOtherWindow()) << "no file chooser came";
        std::string last;
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (!app->otherWindowScreenshot(name)) continue;
            std::ifstream in(app->screenshotPath(name), std::ios::binary);
            std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (now == last) return;
            last = now;
        }
        FAIL() << "the file chooser did not settle";
    }
    // The person types the picture's path into the file chooser and Enter;
    // the chooser goes.
    void choosePicture(const std::string& path) {
        ASSERT_NO_FATAL_FAILURE(waitForChooser("chooser"));
        ASSERT_NO_FATAL_FAILURE(type(path));
        // Return only once the chooser shows what was typed and holds still.
        ASSERT_NO_FATAL_FAILURE(waitForChooser("chooser-typed"));
        ASSERT_TRUE(app->keysToOtherWindow({"Return"}));
        ASSERT_TRUE(chooserGone()) << "the file chooser did not take the path";
    }
    bool chooserGone() {
        return testsupport::eventually([&] { return !app->otherWindow(); }, 10);
    }

    std::string camera;
};

TEST_F(AppScan, TheCameraReadsARealCodeAndCancelAnswersEmpty) {
    ASSERT_NO_FATAL_FAILURE(startCalling(Json::array({bridgeCall("scan", {{"needResult", true}}, "cancelled"),
                                                      bridgeCall("scan", Json::object(), "cancelledOpening"),
                                                      bridgeCall("scan", {{"needResult", true}}, "scanned"),
                                                      bridgeCall("scan", Json::object(), "opened")})));

    // The camera sees a plain picture: the screen stays until Cancel, which
    // answers an empty text in either mode.
    for (const char* key : {"cancelled", "cancelledOpening"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(app->waitForScreen(std::string("scanning-") + key, scanScreenShown))
            << "the scan screen did not come";
        ASSERT_TRUE(app->tap(kCancel));
        EXPECT_EQ(answer(key), (Json{{"success", 1}, {"text", ""}}));
    }
    EXPECT_TRUE(app->gatewayRequests("qr/").empty()) << "a cancel opens nothing";

    // The camera is shown a code: the page gets its text, the screen goes.
    ASSERT_TRUE(app->waitForScreen("scanning-again", scanScreenShown)) << "the second scan screen did not come";
    EXPECT_TRUE(app->pageReports("scanned").empty()) << "nothing to read yet";
    ASSERT_NO_FATAL_FAILURE(replaceFile(camera, qrPng(kCode)));
    Json scanned = answer("scanned");
    EXPECT_EQ(scanned, (Json{{"success", 1}, {"text", kCode}}));

    // Outside result mode the code opens the gateway's QR page; the page's
    // call still gets one answer, an empty text.
    Json opened = answer("opened");
    EXPECT_EQ(opened, (Json{{"success", 1}, {"text", ""}}));
    EXPECT_TRUE(gatewayAskedForQrPage(kCode)) << "the gateway's QR page was not asked for the code";
    app->screenshot("after");

    // Each read code beeps; a machine without a sound device says so in
    // one line at most, however many codes were read.
    EXPECT_LE(soundLines(app->log()), 1) << app->log();
}

TEST_F(AppScan, EscapeClosesTheScanScreenAsCancelDoes) {
    ASSERT_NO_FATAL_FAILURE(startCalling(Json::array({bridgeCall("scan", {{"needResult", true}}, "escaped")})));
    ASSERT_TRUE(app->waitForScreen("scanning", scanScreenShown)) << "the scan screen did not come";
    ASSERT_TRUE(app->keys({"Escape"}));
    EXPECT_EQ(answer("escaped"), (Json{{"success", 1}, {"text", ""}}));
    EXPECT_TRUE(app->waitForScreen("escaped", pageShown)) << "the scan screen stayed";
}

TEST_F(AppScan, PicturesFromTheFileChooserAndFromAUrl) {
    app->willOpenFileChooser();
    std::string code = app->writeFile("code.png", qrPng(kCode));
    std::string plain = app->writeFile("plain.png", plainPng());
    ASSERT_NO_FATAL_FAILURE(startCalling(Json::array(
        {bridgeCall("scanFromUrl", {{"needResult", true}, {"imageUrl", app->url("/code.png")}}, "url"),
         bridgeCall("scanFromUrl", {{"needResult", true}, {"imageUrl", app->url("/plain.png")}}, "urlWithoutCode"),
         // Only web addresses are fetched.
         bridgeCall("scanFromUrl", {{"needResult", true}, {"imageUrl", "file://" + app->home() + "/code.png"}},
                    "fileUrl"),
         bridgeCall("scanFromAlbum", {{"needResult", true}}, "album"),
         bridgeCall("scanFromAlbum", {{"needResult", true}}, "albumWithoutCode"),
         bridgeCall("scanFromAlbum", {{"needResult", true}}, "albumCancelled"),
         // Outside result mode a code opens the gateway's QR page and answers nothing.
         bridgeCall("scanFromAlbum", Json::object(), "albumOpened")})));

    EXPECT_EQ(answer("url"), (Json{{"success", 1}, {"text", kCode}}));
    EXPECT_TRUE(app->pageRequested("/code.png"));
    EXPECT_EQ(answer("urlWithoutCode"), (Json{{"success", 1}, {"text", ""}}));
    EXPECT_EQ(answer("fileUrl"), (Json{{"success", 1}, {"text", ""}}));

    ASSERT_NO_FATAL_FAILURE(choosePicture(code));
    EXPECT_EQ(answer("album"), (Json{{"success", 1}, {"text", kCode}}));
    ASSERT_NO_FATAL_FAILURE(choosePicture(plain));
    EXPECT_EQ(answer("albumWithoutCode"), (Json{{"success", 1}, {"text", ""}}));
    ASSERT_NO_FATAL_FAILURE(waitForChooser("chooser-to-cancel"));
    ASSERT_TRUE(app->keysToOtherWindow({"Escape"}));
    ASSERT_TRUE(chooserGone());
    EXPECT_EQ(answer("albumCancelled"), (Json{{"success", 1}, {"text", ""}}));

    ASSERT_NO_FATAL_FAILURE(choosePicture(code));
    EXPECT_TRUE(gatewayAskedForQrPage(kCode)) << "the gateway's QR page was not asked for the code";
    EXPECT_TRUE(app->pageReports("albumOpened").empty()) << "outside result mode the page is not answered";
    app->screenshot("after");
}

// Codes written without a declared character set, as other generators
// write them, reach the page as the text they hold: read from an address,
// and by the camera from a WebP picture.
TEST_F(AppScan, CodesInEachEncodingReachThePageAsTheirText) {
    const std::vector<testsupport::QrSegment> japanese{{"Google \x83\x82\x83\x6F\x83\x43\x83\x8B\r\nhttp://google.jp"}};
    Json calls = Json::array();
    const auto& codes = testsupport::encodedTexts();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto& c = codes[i];
        const std::string path = "/code" + std::to_string(i) + ".png";
        app->pages().route("GET", path, [png = pngOf(*testsupport::qrOfSegments(c.segments, 8))](const Request&) {
            return Reply::bytes(png, "image/png");
        });
        calls.push_back(bridgeCall("scanFromUrl", {{"needResult", true}, {"imageUrl", app->url(path)}}, c.label));
    }
    calls.push_back(bridgeCall("scan", {{"needResult", true}}, "camera"));
    ASSERT_NO_FATAL_FAILURE(startCalling(calls));
    for (const auto& c : codes) EXPECT_EQ(answer(c.label), (Json{{"success", 1}, {"text", c.text}})) << c.label;

    ASSERT_TRUE(app->waitForScreen("scanning", scanScreenShown)) << "the scan screen did not come";
    const std::string webp = testsupport::webpOf(*testsupport::qrOfSegments(japanese, 8));
    ASSERT_FALSE(webp.empty()) << "no WebP loader";
    ASSERT_NO_FATAL_FAILURE(replaceFile(camera, webp));
    EXPECT_EQ(answer("camera"), (Json{{"success", 1}, {"text", "Google モバイル\r\nhttp://google.jp"}}));
}

// The scan screen's album button: a cancelled chooser keeps the screen
// silently, a picture without a code shows the toast and keeps the screen,
// and a picture with one answers the page and closes it.
TEST_F(AppScan, TheScanScreensAlbumButton) {
    app->willOpenFileChooser();
    ASSERT_NO_FATAL_FAILURE(startCalling(Json::array({bridgeCall("scan", {{"needResult", true}}, "scanned")})));
    std::string code = app->writeFile("code.png", qrPng(kCode));
    std::string plain = app->writeFile("plain.png", plainPng());
    ASSERT_TRUE(app->waitForScreen("scanning", scanScreenShown));
    auto dark = [](const Rgba& c) { return c.r < 50 && c.g < 50 && c.b < 50; };

    ASSERT_TRUE(app->tap(kAlbum));
    ASSERT_NO_FATAL_FAILURE(waitForChooser("chooser-to-cancel"));
    ASSERT_TRUE(app->keysToOtherWindow({"Escape"}));
    ASSERT_TRUE(chooserGone());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto kept = app->screenshot("cancelled-kept");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(scanScreenShown(*kept) && kept->count({40, 560, 295, 80}, dark) < 200) << "the screen stays, no toast";
    EXPECT_TRUE(app->pageReports("scanned").empty());

    ASSERT_TRUE(app->tap(kAlbum));
    ASSERT_NO_FATAL_FAILURE(choosePicture(plain));
    // The toast: a dark box with light text near the bottom, over the
    // screen (and over Cancel).
    EXPECT_TRUE(app->waitForScreen("toast", [&](const Screenshot& shot) {
        return shot.countNear(kScanFrame, kCornerColour, 40) > 100 && shot.count({40, 560, 295, 80}, dark) > 1500;
    })) << "no toast over the scan screen";
    EXPECT_TRUE(app->pageReports("scanned").empty()) << "a picture without a code answers nobody";

    ASSERT_TRUE(app->waitForScreen("toast-gone", [&](const Screenshot& shot) {
        return shot.count({40, 560, 295, 80}, dark) < 200;
    }));
    ASSERT_TRUE(app->tap(kAlbum));
    ASSERT_NO_FATAL_FAILURE(choosePicture(code));
    EXPECT_EQ(answer("scanned"), (Json{{"success", 1}, {"text", kCode}}));
    EXPECT_TRUE(app->waitForScreen("after", pageShown)) << "the scan screen did not close";
}

// Camera access refused before: the first appearance of the scan screen
// reminds the person with the settings alert; Cancel still answers.
TEST_F(AppScan, ARefusedCameraShowsTheSettingsAlertAndCancelStillAnswers) {
    options.environment = {{"VQ_CAMERA_ACCESS", "denied"}};
    app = std::make_unique<testsupport::AppRun>(options);
    ASSERT_NO_FATAL_FAILURE(startCalling(Json::array({bridgeCall("scan", {{"needResult", true}}, "cancelled")})));
    ASSERT_NO_FATAL_FAILURE(replaceFile(camera, qrPng(kCode)));
    ASSERT_TRUE(testsupport::answerAlert(*app, "camera-refused", 0));
    ASSERT_TRUE(app->waitForScreen("no-camera", scanScreenShown));
    // No camera picture: the code in front of it is never read.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(app->pageReports("cancelled").empty());
    ASSERT_TRUE(app->tap(kCancel));
    EXPECT_EQ(answer("cancelled"), (Json{{"success", 1}, {"text", ""}}));
    EXPECT_TRUE(app->waitForScreen("after", pageShown));
}

}  // namespace
