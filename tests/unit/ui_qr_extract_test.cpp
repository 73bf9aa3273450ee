// Reading QR codes from an image URL (under a busy indicator) and from a
// picture the person picks.

#include "config/vq_tools.h"
#include "platform/core/run_loop.h"
#include "platform/media/qr.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/hud.h"
#include "services/vq_image_picker.h"
#include "support/http_server.h"
#include "ui/ui_helper.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace platform::ui;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Request;
using Text = std::optional<std::string>;

namespace {

// Serialises the image as PNG and copies the bytes into a std::string, the form the byte replies
// below are built from.
std::string pngOf(const std::shared_ptr<platform::Image>& image) {
    auto bytes = image->pngData();
    return std::string(bytes.begin(), bytes.end());
}

// A plain grey picture without any code.
std::shared_ptr<platform::Image> blankImage() {
    // 40 by 40 pixels at four bytes each with every byte 200, giving 6400 bytes of uniform colour
    // with no code for a reader to find.
    return std::make_shared<platform::Image>(40, 40, std::vector<std::uint8_t>(40 * 40 * 4, 200));
}

// Counts how often a QR callback fired and keeps the last text, so tests can tell "not called yet"
// (calls 0) from "called with absent" (text nullopt) and "called with empty" (text "").
struct Report {
    int calls = 0;
    Text text;
    VQTools::QrCallback callback() {
        // The lambda captures this, so the Report must stay alive until every pending call has
        // run; each test keeps its Report on the stack until the loop has delivered the answer.
        return [this](Text t) {
            ++calls;
            text = std::move(t);
        };
    }
};

class QrExtractTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Cleared before the routes are set, so a picture cached by an earlier test cannot answer
        // a download without a request reaching the server.
        platform::ImageDownloader::shared().clearMemory();
        server.route("GET", "/qr.png", [](const Request&) {
            // Built afresh for each request: a QR image encoding "hello QR" at scale 8, sent as
            // PNG.
            return Reply::bytes(pngOf(platform::makeQrImage("hello QR", 8)), "image/png");
        });
        server.route("GET", "/blank.png",
                     [](const Request&) { return Reply::bytes(pngOf(blankImage()), "image/png"); });
        server.start();
        // The host sits in a shown window, so the window fallback and the indicator lookups have a
        // live view tree to search.
        window = showOnWindow(std::make_shared<ViewController>());
        host = std::make_shared<View>(Rect{0, 0, 375, 640});
        window->addSubview(host);
    }
    void TearDown() override {
        // Resets the chooser so one installed by a QrAlbumTest cannot carry into later tests.
        VQImagePicker::setFileChooser(nullptr);
        platform::ImageDownloader::shared().clearMemory();
        server.stop();
        UiTest::TearDown();
    }

    // The busy indicator is found by its tag anywhere below host; nullptr means none is showing.
    bool indicatorShown() { return host->viewWithTag(UiHelper::kIndicatorTag) != nullptr; }

    HttpServer server;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> host;
};

TEST_F(QrExtractTest, UrlOfAnotherSchemeReportsAbsentAtOnceWithoutIndicator) {
    // Covers other schemes, an upper-case "HTTP" scheme, the empty string and an absent URL; each
    // must be refused.
    for (Text url : {Text("ftp://example.com/qr.png"), Text("file:///tmp/qr.png"), Text("HTTP://example.com/qr.png"),
                     Text(""), Text()}) {
        Report report;
        VQTools::extractQrCodeFromUrl(host, url, report.callback());
        // The refusal is reported during the call itself, before any loop run, and exactly once.
        EXPECT_EQ(report.calls, 1) << url.value_or("absent");
        EXPECT_EQ(report.text, std::nullopt) << url.value_or("absent");
        EXPECT_TRUE(platform::ui::HUD::allHUDsForView(host).empty()) << url.value_or("absent");
        // The server sees no request, so the refusal happens before any download starts.
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST_F(QrExtractTest, HttpUrlIsDecodedUnderAnIndicatorThatGoesAfterwards) {
    Report report;
    VQTools::extractQrCodeFromUrl(host, server.url("/qr.png"), report.callback());
    EXPECT_EQ(report.calls, 0) << "the download answers later";
    EXPECT_TRUE(indicatorShown());

    // Runs the loop until the callback has fired; runUntil returns false if that never happens.
    ASSERT_TRUE(env.loop().runUntil([&] { return report.calls > 0; }));
    EXPECT_EQ(report.calls, 1);
    EXPECT_EQ(report.text, Text("hello QR"));
    // The indicator goes away after a delay, so one second of fake time passes before checking.
    advance(1);
    EXPECT_FALSE(indicatorShown());
    ASSERT_EQ(server.requestsFor("/qr.png").size(), 1u);
    EXPECT_EQ(server.requestsFor("/qr.png")[0].method, "GET");
}

TEST_F(QrExtractTest, FailedDownloadOrPictureWithoutCodeReportsEmptyText) {
    // "/missing.png" has no route, so the download fails; "/blank.png" downloads but holds no
    // code. Both report empty text, unlike the refused URLs, which report absent.
    for (std::string path : {"/missing.png", "/blank.png"}) {
        Report report;
        VQTools::extractQrCodeFromUrl(host, server.url(path), report.callback());
        ASSERT_TRUE(env.loop().runUntil([&] { return report.calls > 0; })) << path;
        EXPECT_EQ(report.text, Text("")) << path;
        advance(1);
        EXPECT_FALSE(indicatorShown()) << path;
    }
}

TEST_F(QrExtractTest, UrlWithoutViewUsesTheKeyWindowAndWithoutCallbackStillCleansUp) {
    // No view and no callback: the indicator goes on the window instead, and the work must still
    // finish with nobody to tell.
    VQTools::extractQrCodeFromUrl(nullptr, server.url("/qr.png"), nullptr);
    EXPECT_NE(window->viewWithTag(UiHelper::kIndicatorTag), nullptr);
    // Waits for the request to arrive, then drains the loop so decoding and cleanup finish before
    // fake time moves on.
    ASSERT_TRUE(env.loop().runUntil([&] { return !server.requestsFor("/qr.png").empty(); }));
    env.loop().runUntilIdle();
    advance(1);
    EXPECT_EQ(window->viewWithTag(UiHelper::kIndicatorTag), nullptr);
}

TEST_F(QrExtractTest, LargePicturesAreReadOffTheMainThreadAndAnsweredOnIt) {
    // Eight readings at once of a picture large enough to take a while.
    auto picture = platform::makeQrImage("large picture", 2048);
    ASSERT_TRUE(picture);
    std::vector<Text> answers;
    int offMain = 0;
    for (int i = 0; i < 8; ++i)
        VQTools::extractQrCodeInBackground(picture, [&](Text text) {
            // Counts answers delivered off the main thread; the expectation below requires zero,
            // so every answer must come back on main.
            if (!platform::RunLoop::main().isMainThread()) ++offMain;
            answers.push_back(std::move(text));
        });
    EXPECT_TRUE(answers.empty()) << "the main thread read the pictures itself";
    // At least one queued background job for each of the eight readings.
    EXPECT_GE(platform::RunLoop::main().pendingBackgroundJobs(), 8);

    ASSERT_TRUE(env.loop().runUntil([&] { return answers.size() == 8; }, 3600, 120));
    EXPECT_EQ(offMain, 0);
    for (const auto& text : answers) EXPECT_EQ(text, Text("large picture"));

    // No picture answers absent, also later.
    Report none;
    // A null picture still answers asynchronously: not during the call, only once the loop is
    // drained.
    VQTools::extractQrCodeInBackground(nullptr, none.callback());
    EXPECT_EQ(none.calls, 0);
    drain();
    EXPECT_EQ(none.calls, 1);
    EXPECT_EQ(none.text, std::nullopt);
}

// ---- album ----

class QrAlbumTest : public QrExtractTest {
protected:
    // Writes a picture file the chooser can hand over.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        std::string path = env.home() + "/" + name;
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string writePicture(const std::string& name, const std::shared_ptr<platform::Image>& image) {
        return writeFile(name, pngOf(image));
    }
    // A chooser that keeps its request for the test to answer.
    void installChooser() {
        // The chooser answers nothing itself; it keeps the presenter and the completion so the
        // test decides when and how each pick ends, with pending[i] ending the i-th pick.
        VQImagePicker::setFileChooser(
            [this](const std::shared_ptr<ViewController>& presenter, std::function<void(Text)> done) {
                presenters.push_back(presenter);
                pending.push_back(std::move(done));
            });
    }

    std::vector<std::shared_ptr<ViewController>> presenters;
    std::vector<std::function<void(Text)>> pending;
};

TEST_F(QrAlbumTest, WithoutChooserThePickAnswersAbsentLaterAndFreesTheSlot) {
    auto presenter = window->rootViewController();
    Report report;
    VQTools::extractQrCodeFromAlbum(presenter, report.callback());
    EXPECT_EQ(report.calls, 0);
    // The slot holds the picker while a pick is open: set right after the call and cleared once
    // the answer is delivered.
    EXPECT_NE(VQTools::pickerSlot(), nullptr);
    drain();
    EXPECT_EQ(report.calls, 1);
    EXPECT_EQ(report.text, std::nullopt);
    EXPECT_EQ(VQTools::pickerSlot(), nullptr);
}

TEST_F(QrAlbumTest, ChosenPictureIsDecoded) {
    installChooser();
    auto presenter = window->rootViewController();
    Report report;
    VQTools::extractQrCodeFromAlbum(presenter, report.callback());
    ASSERT_EQ(pending.size(), 1u);
    // The chooser is handed the same presenter that was passed in.
    EXPECT_EQ(presenters[0], presenter);
    auto picker = VQTools::pickerSlot();
    EXPECT_NE(picker, nullptr) << "the slot keeps the picker while the person chooses";

    // Answering with the path of a PNG that encodes "from album" ends the pick; decoding then
    // finishes on a later loop run.
    pending[0](writePicture("code.png", platform::makeQrImage("from album", 8)));
    ASSERT_TRUE(env.loop().runUntil([&] { return report.calls > 0; }));
    EXPECT_EQ(report.text, Text("from album"));
    EXPECT_EQ(VQTools::pickerSlot(), nullptr);
}

TEST_F(QrAlbumTest, CancelledPickReportsAbsentAndUnreadableFileOrPictureWithoutCodeEmptyText) {
    installChooser();
    struct Case {
        const char* label;
        std::function<Text()> answer;
        Text expected;
    };
    // Three answers: no path (a cancel), the path of a text file, and the path of a PNG without a
    // code. Only the cancel reports absent.
    const Case cases[] = {
        {"cancelled", [] { return Text(); }, std::nullopt},
        // A chosen file that is no picture is no cancel: it holds no code.
        {"no picture", [this] { return Text(writeFile("notes.txt", "not a picture")); }, Text("")},
        {"no code", [this] { return Text(writePicture("blank.png", blankImage())); }, Text("")},
    };
    for (const auto& c : cases) {
        // Drops completions from earlier cases, so pending[0] is this case's pick.
        pending.clear();
        Report report;
        VQTools::extractQrCodeFromAlbum(window->rootViewController(), report.callback());
        ASSERT_EQ(pending.size(), 1u) << c.label;
        pending[0](c.answer());
        ASSERT_TRUE(env.loop().runUntil([&] { return report.calls > 0; })) << c.label;
        EXPECT_EQ(report.calls, 1) << c.label;
        EXPECT_EQ(report.text, c.expected) << c.label;
        EXPECT_EQ(VQTools::pickerSlot(), nullptr) << c.label;
    }
}

TEST_F(QrAlbumTest, NewPickReplacesTheOlderOneWhoseAnswerIsDropped) {
    installChooser();
    Report older, newer;
    VQTools::extractQrCodeFromAlbum(window->rootViewController(), older.callback());
    auto first = VQTools::pickerSlot();
    // The weak reference shows whether the first picker stays alive after the test drops its own
    // strong one.
    std::weak_ptr<VQImagePicker> firstWeak = first;
    first.reset();
    VQTools::extractQrCodeFromAlbum(window->rootViewController(), newer.callback());
    ASSERT_EQ(pending.size(), 2u);
    // Once the second pick takes the slot, the first picker is destroyed.
    EXPECT_TRUE(firstWeak.expired());

    // The older completion can still be called, but its answer reaches no callback and leaves the
    // newer pick in the slot.
    pending[0](writePicture("a.png", platform::makeQrImage("old", 8)));
    env.loop().runUntilIdle();
    EXPECT_EQ(older.calls, 0);
    EXPECT_NE(VQTools::pickerSlot(), nullptr) << "the newer pick still waits";

    pending[1](writePicture("b.png", platform::makeQrImage("new", 8)));
    ASSERT_TRUE(env.loop().runUntil([&] { return newer.calls > 0; }));
    EXPECT_EQ(newer.text, Text("new"));
    // The older report stays silent even after the newer pick completes.
    EXPECT_EQ(older.calls, 0);
    EXPECT_EQ(VQTools::pickerSlot(), nullptr);
}

}  // namespace
