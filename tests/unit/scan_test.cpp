// QR scanning: the camera's frames and the scan-screen base, the scan
// screen in and out of result mode, and the bridge's scan, scanFromAlbum,
// scanFromUrl and scan answer.

#include "bridge_handlers_fixture.h"

#include "platform/core/bundle.h"
#include "platform/core/user_defaults.h"
#include "platform/media/camera.h"
#include "platform/media/photo_album.h"
#include "platform/media/qr.h"
#include "platform/media/sound.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/hud.h"
#include "platform/ui/permission.h"
#include "services/vq_image_picker.h"
#include "services/vq_qr_view_controller.h"
#include "support/qr_codes.h"
#include "ui/ui_helper.h"

#include <cstdlib>
#include <fstream>

namespace bridgetest {
namespace {

using platform::Camera;
using platform::ui::AccessKind;
using platform::ui::AccessStatus;
using platform::ui::AlertController;
using platform::ui::HUD;
using platform::ui::Permission;
using platform::ui::Rect;
using platform::ui::ViewController;
using testsupport::Reply;
using testsupport::Request;
using Text = std::optional<std::string>;

// The PNG bytes of an image as a string, used both for files and for server replies.
std::string pngOf(const std::shared_ptr<platform::Image>& image) {
    auto bytes = image->pngData();
    return std::string(bytes.begin(), bytes.end());
}

std::string writePng(const std::string& path, const std::shared_ptr<platform::Image>& image) {
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary) << pngOf(image);
    return path;
}

// The picture as a WebP file, as a phone's or a browser's download gives it.
std::string writeWebp(const std::string& path, const std::shared_ptr<platform::Image>& image) {
    const std::string bytes = testsupport::webpOf(*image);
    // An empty result means no WebP encoder was available. The failure shows here rather than
    // later as a missing code.
    EXPECT_FALSE(bytes.empty()) << "no WebP loader";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A file no loader reads (an AVIF header and nothing more).
std::string writeUnreadable(const std::string& path) {
    static const char header[] =
        "\0\0\0\x1C"
        "ftypavif\0\0\0\0avifmif1";
    // sizeof counts the literal's closing zero, hence the minus 1. The explicit length keeps the
    // embedded zero bytes that a C-string copy would stop at.
    std::ofstream(path, std::ios::binary) << std::string(header, sizeof header - 1);
    return path;
}

std::shared_ptr<platform::Image> blankImage() {
    // A 60×60 RGBA picture filled with 220 everywhere: grey, with no code in it.
    return std::make_shared<platform::Image>(60, 60, std::vector<std::uint8_t>(60 * 60 * 4, 220));
}

// ---- the camera and the scan-screen base ----

class CameraTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The variable and the hook are process-wide, so both are cleared on each side of every
        // test.
        unsetenv("VQ_CAMERA_IMAGE");
        Camera::setTestFrame(nullptr);
    }
    void TearDown() override {
        unsetenv("VQ_CAMERA_IMAGE");
        Camera::setTestFrame(nullptr);
        UiTest::TearDown();
    }
    std::string writePicture(const std::string& name, const std::shared_ptr<platform::Image>& image) {
        return writePng(env.home() + "/" + name, image);
    }
    // A session whose frames and reports the test counts.
    std::shared_ptr<platform::CaptureSession> watchedSession() {
        auto session = std::make_shared<platform::CaptureSession>();
        // Counts every frame delivered and keeps each report's results in arrival order.
        session->onFrame = [this](const std::shared_ptr<platform::Image>&) { ++frames; };
        session->onResults = [this](const std::vector<platform::BarcodeResult>& r) { reports.push_back(r); };
        return session;
    }
    std::vector<std::vector<platform::BarcodeResult>> reports;
    int frames = 0;
};

TEST_F(CameraTest, FramesComeFromTheTestHookElseTheNamedPicture) {
    // With no hook, no variable and no defaults entry, captureFrame returns null.
    EXPECT_EQ(Camera::captureFrame(), nullptr) << "no setting: the camera sees nothing";

    std::string fromDefaults = writePicture("defaults.png", platform::makeQrImage("from defaults", 6));
    platform::UserDefaults::standard().set("VQCameraImage", platform::Json(fromDefaults));
    EXPECT_EQ(Camera::imagePath(), Text(fromDefaults));
    std::string fromEnv = writePicture("env.png", platform::makeQrImage("from env", 6));
    setenv("VQ_CAMERA_IMAGE", fromEnv.c_str(), 1);
    EXPECT_EQ(Camera::imagePath(), Text(fromEnv)) << "the environment wins";
    // The frame comes from the environment's picture, and decode finds the single code in it.
    auto frame = Camera::captureFrame();
    ASSERT_NE(frame, nullptr);
    auto codes = Camera::decode(*frame);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].text, Text("from env"));

    auto hook = blankImage();
    // The hook outranks the named picture, and captureFrame returns that very image object.
    Camera::setTestFrame(hook);
    EXPECT_EQ(Camera::captureFrame(), hook);

    Camera::setTestFrame(nullptr);
    // With the hook cleared and the variable naming an absent file, there is no frame at all.
    setenv("VQ_CAMERA_IMAGE", (env.home() + "/missing.png").c_str(), 1);
    EXPECT_EQ(Camera::captureFrame(), nullptr) << "a missing file shows nothing";
}

TEST_F(CameraTest, ReadsWebPAndSaysOnceWhyAPictureCannotBeRead) {
    auto session = watchedSession();
    const std::string unreadable = writeUnreadable(env.home() + "/code.avif");
    setenv("VQ_CAMERA_IMAGE", unreadable.c_str(), 1);
    testing::internal::CaptureStderr();
    session->start();
    // Ten frames' time.
    env.loop().runUntil([] { return false; }, 3);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(frames, 0);
    EXPECT_NE(said.find(unreadable + ": not a picture in a format this desktop reads"), std::string::npos) << said;
    EXPECT_NE(said.find("webp"), std::string::npos) << "the formats read are named: " << said;
    // find and rfind give the same position only when "camera:" appears at most once. A second
    // message would make them differ.
    EXPECT_EQ(said.find("camera:"), said.rfind("camera:")) << "said once, not at every frame: " << said;

    // The variable is changed while the session runs and the new picture is picked up, so the path
    // is read again per frame, not once at start.
    setenv("VQ_CAMERA_IMAGE", writeWebp(env.home() + "/code.webp", platform::makeQrImage("in webp", 6)).c_str(), 1);
    ASSERT_TRUE(env.loop().runUntil([&] { return !reports.empty(); }, 5)) << "the WebP picture was not read";
    EXPECT_EQ(reports[0][0].text, Text("in webp"));
}

TEST_F(CameraTest, SessionReportsTheFirstFrameWithACodeAndStops) {
    auto session = watchedSession();
    // Frames keep arriving but carry no code.
    Camera::setTestFrame(blankImage());
    session->start();
    env.loop().runUntil([&] { return frames >= 3; }, 5);
    EXPECT_GE(frames, 3) << "frames without a code keep coming";
    EXPECT_TRUE(reports.empty());

    // The hook is swapped mid-session, and the next frame carries the code.
    Camera::setTestFrame(platform::makeQrImage("seen", 6));
    ASSERT_TRUE(env.loop().runUntil([&] { return !reports.empty(); }, 5));
    ASSERT_EQ(reports[0].size(), 1u);
    EXPECT_EQ(reports[0][0].text, Text("seen"));
    // The first report also stops the session.
    EXPECT_FALSE(session->isRunning());
    // Five more seconds with the coded frame still set must bring no second report.
    advance(5);
    EXPECT_EQ(reports.size(), 1u) << "a stopped session reports nothing more";
}

TEST_F(CameraTest, FrameGeometryFollowsTheStyle) {
    auto style = VQQrViewController::weixinStyle();
    // 375 x 667: a 255-point square centred, then 44 points up.
    EXPECT_EQ(platform::ui::ScanViewController::scanRect(*style, {375, 667}), (Rect{60, 162, 255, 255}));
    EXPECT_EQ(style->cornerLength, 18);
    EXPECT_EQ(style->cornerThickness, 2);
    EXPECT_EQ(style->cornerStyle, 0);
    // Color components run from 0 to 1, hence 200/255 and 20/255.
    EXPECT_EQ(style->cornerColor, (platform::ui::Color::rgba(0, 200.0 / 255, 20.0 / 255, 1)));
    EXPECT_EQ(style->animationImage, Text("qr_line"));
    EXPECT_EQ(style->horizontalInset, 60) << "the base's inset";
    EXPECT_EQ(style->outsideColor, platform::ui::Color::black(0.5)) << "the base's shade";
}

TEST_F(CameraTest, BaseScansOnlyWithCameraAccess) {
    Camera::setTestFrame(blankImage());
    for (auto status : {AccessStatus::Denied, AccessStatus::Authorized}) {
        Permission::setStatus(AccessKind::Camera, status);
        // This is a bare base screen, not the bridge's subclass. The blank frame means a scanning
        // screen finds nothing and stays up.
        auto screen = std::make_shared<platform::ui::ScanViewController>();
        auto window = showOnWindow(screen);
        advance(1);
        // Scanning starts only when access is Authorized, and Denied leaves the screen idle.
        EXPECT_EQ(screen->isScanning(), status == AccessStatus::Authorized);
        // The frame's corners lie inside the scan rectangle, against its edges.
        Rect r = screen->scanRect();
        bool topLeftCorner = false;
        // The frame is drawn in both cases: its top-left piece is 24×7 at the scan rectangle's
        // origin.
        for (auto& v : screen->frameView()->subviews())
            if (v->frame() == Rect{r.x, r.y, 24, 7}) topLeftCorner = true;
        EXPECT_TRUE(topLeftCorner);
    }
}

// ---- the scan screen and the bridge ----

class ScanTest : public BridgeHandlersTest {
protected:
    void SetUp() override {
        BridgeHandlersTest::SetUp();
        unsetenv("VQ_CAMERA_IMAGE");
        Camera::setTestFrame(nullptr);
        // The downloader's memory is cleared so that nothing fetched in an earlier test is held
        // for this one.
        platform::ImageDownloader::shared().clearMemory();
        // Granted by default, and the cases that need another status set it themselves.
        Permission::setStatus(AccessKind::Camera, AccessStatus::Authorized);
    }
    void TearDown() override {
        Camera::setTestFrame(nullptr);
        // Undoes what installChooser and the photo-access test change, since both are set through
        // static calls.
        VQImagePicker::setFileChooser(nullptr);
        platform::PhotoAlbum::setAuthorizationStatus(platform::PhotoAuthorization::Authorized);
        platform::ImageDownloader::shared().clearMemory();
        BridgeHandlersTest::TearDown();
    }

    // The localized text for key from the main bundle, which is what the screen shows.
    static std::string L(const std::string& key) { return platform::Bundle::main().localizedString(key); }

    std::shared_ptr<VQQrViewController> screen() const {
        // Null when nothing is presented from the navigation controller or when what is presented
        // is not a scan screen.
        return std::dynamic_pointer_cast<VQQrViewController>(nav->presentedViewController());
    }
    // Presents a scan through the bridge and lets it appear.
    std::shared_ptr<VQQrViewController> startScan(Json data) {
        bridge->scan(call(std::move(data)));
        // The screen is presented only after a second of loop time, not within the scan call.
        advance(1);
        return screen();
    }
    bool answered() {
        // Runs the loop until the page has any answer, with 30 as the bound, and returns false if
        // none came.
        return env.loop().runUntil([&] { return answerCount() > 0; }, 30);
    }
    // The code's text is URL-encoded into the query of the relative qr/ path.
    std::string qrPage(const std::string& text) { return Net::getUrlWithRelative("qr/?x=" + VQTools::urlEncode(text)); }
    Text topUrl() { return topPage() ? topPage()->url() : std::nullopt; }
    std::vector<std::string> toasts(const std::shared_ptr<platform::ui::View>& view) {
        std::vector<std::string> texts;
        for (const auto& hud : HUD::allHUDsForView(view)) texts.push_back(hud->labelText());
        return texts;
    }
    std::string writePicture(const std::string& name, const std::shared_ptr<platform::Image>& image) {
        return writePng(env.home() + "/" + name, image);
    }
    // The person's pick: the chooser waits for the test to answer.
    void installChooser() {
        // Replaces the file chooser. Each request is parked with its presenter until pick answers
        // it.
        VQImagePicker::setFileChooser(
            [this](const std::shared_ptr<ViewController>& presenter, std::function<void(Text)> done) {
                presenters.push_back(presenter);
                pending.push_back(std::move(done));
            });
    }
    void pick(Text path) {
        ASSERT_FALSE(pending.empty());
        // Answers the most recent request and takes it off the list before calling it, so pending
        // holds only requests still open.
        auto done = pending.back();
        pending.pop_back();
        done(std::move(path));
        // The chosen file is decoded in the background. runUntilIdle delivers the result, and
        // advance lets the screens settle.
        env.loop().runUntilIdle();
        advance(1);
    }

    // What a still-picture call gave: the page's answer (absent: none), a
    // toast in the key window, the code whose QR page opened.
    struct Outcome {
        Text answer;
        Text toast;
        Text opens;
    };
    // Back to the home page with nothing on screen.
    void beginCase() {
        // Clears this test's answers, hides busy indicators everywhere (a null view), returns to
        // the root page and gives transitions 3 seconds.
        answers->clear();
        UiHelper::hideAllIndicatorInView(nullptr);
        nav->popToRootViewController(false);
        advance(3);
    }
    void expectOutcome(const Outcome& expected) {
        // An absent expected answer means the page must get none at all, not even an empty text.
        if (expected.answer) {
            EXPECT_EQ(onlyAnswer().text, *expected.answer);
        } else {
            EXPECT_EQ(answerCount(), 0u);
        }
        auto shown = toasts(platform::ui::Window::keyWindow());
        // The key window must show exactly the expected toast, or none.
        EXPECT_EQ(shown, expected.toast ? std::vector<std::string>{*expected.toast} : std::vector<std::string>{});
        advance(2);
        // After 2 seconds the top page is the code's QR page, or still the home page when nothing
        // opened.
        EXPECT_EQ(topUrl(), expected.opens ? Text(qrPage(*expected.opens)) : Text(kHome));
    }

    std::vector<std::shared_ptr<ViewController>> presenters;
    std::vector<std::function<void(Text)>> pending;
};

TEST_F(ScanTest, ResultModeAnswersTheCodeOnceTheScreenHasGone) {
    auto s = startScan({{"needResult", true}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->needResult());
    EXPECT_TRUE(s->isScanning());
    EXPECT_EQ(answerCount(), 0u);
    // The call's callback is kept in the bridge's slot until the screen answers.
    EXPECT_TRUE(bridge->callback()) << "the call waits in the bridge";

    Camera::setTestFrame(platform::makeQrImage("scanned 码", 8));
    // The answer comes only once the screen has been dismissed, so screen() is already null.
    ASSERT_TRUE(answered());
    auto a = onlyAnswer();
    EXPECT_TRUE(a.success);
    EXPECT_EQ(a.text, "scanned 码");
    EXPECT_EQ(screen(), nullptr);
    EXPECT_EQ(s->code(), Text("scanned 码"));
    EXPECT_TRUE(s->doCallback());
    EXPECT_FALSE(bridge->callback()) << "the slot is emptied";
    // A decoded code plays the bundle's r/qr.wav.
    EXPECT_EQ(platform::Sound::lastPlayed(), bundle + "/r/qr.wav") << "the beep";
    advance(2);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "nothing opens in result mode";
}

TEST_F(ScanTest, WithoutResultModeTheCodeOpensTheQrPageAndThePageGetsAnEmptyText) {
    // Three ways of not asking for a result: false, a missing key, and a string value, which does
    // not count as true.
    for (Json data : {Json{{"needResult", false}}, Json::object(), Json{{"needResult", "no"}}}) {
        SCOPED_TRACE(data.dump());
        answers->clear();
        nav->popToRootViewController(false);
        advance(1);
        auto s = startScan(data);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->needResult());
        Camera::setTestFrame(platform::makeQrImage("a b&c", 8));
        ASSERT_TRUE(answered());
        auto a = onlyAnswer();
        EXPECT_TRUE(a.success);
        // The page is still answered, but with an empty text, and the code opens the QR page
        // instead.
        EXPECT_EQ(a.text, "");
        EXPECT_EQ(s->code(), std::nullopt);
        advance(2);
        // The space and the ampersand are encoded into the query, so the expected address is built
        // with qrPage.
        EXPECT_EQ(topUrl(), Text(qrPage("a b&c")));
        // Cleared so that the next case's screen does not see this code the moment it starts.
        Camera::setTestFrame(nullptr);
    }
}

TEST_F(ScanTest, CancelAnswersAnEmptyTextInBothModes) {
    for (bool result : {true, false}) {
        SCOPED_TRACE(result);
        answers->clear();
        auto s = startScan({{"needResult", result}});
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->cancel(), nullptr);
        ASSERT_TRUE(uitest::tapOnScreen(s->cancel()));
        // Right after the tap nothing is answered yet, because the answer waits for the dismissal
        // to finish.
        EXPECT_EQ(answerCount(), 0u) << "answered once the screen has gone";
        ASSERT_TRUE(answered());
        auto a = onlyAnswer();
        EXPECT_TRUE(a.success);
        EXPECT_EQ(a.text, "");
        EXPECT_EQ(screen(), nullptr);
        EXPECT_EQ(s->code(), std::nullopt);
    }
}

TEST_F(ScanTest, EscapeClosesTheScreenAsCancelDoes) {
    answers->clear();
    auto s = startScan({{"needResult", true}});
    ASSERT_NE(s, nullptr);
    auto window = platform::ui::Window::keyWindow();
    // While the screen is up it owns the keyboard, so keys go to it rather than to the page.
    EXPECT_EQ(window->keyboardOwner(), s) << "no key reaches the page under the screen";
    // The screen takes Return (keyDown returns true) but does nothing with it.
    EXPECT_TRUE(window->keyDown(platform::ui::Key::Return));
    advance(1);
    EXPECT_EQ(screen(), s) << "Return does not close it";
    EXPECT_TRUE(window->keyDown(platform::ui::Key::Escape));
    ASSERT_TRUE(answered());
    EXPECT_EQ(onlyAnswer().text, "");
    EXPECT_EQ(screen(), nullptr);
}

TEST_F(ScanTest, NewerScanTakesTheSlotAndIsAnsweredOnce) {
    // Holds on to the list that the first call answers into.
    auto older = answers;
    bridge->scan(call({{"needResult", true}}));
    advance(1);
    auto s = screen();
    ASSERT_NE(s, nullptr);
    auto newer = std::make_shared<std::vector<std::optional<Json>>>();
    // A second call with a callback of its own takes the first call's place in the bridge's slot.
    bridge->scan(Arg(Json{{"needResult", true}}, [newer](const std::optional<Json>& v) { newer->push_back(v); }));
    advance(1);
    // No second screen is stacked over the first.
    EXPECT_EQ(screen(), s) << "the root already presents a screen";

    ASSERT_TRUE(uitest::tapOnScreen(s->cancel()));
    env.loop().runUntil([&] { return !newer->empty(); }, 5);
    EXPECT_TRUE(older->empty()) << "the replaced call is never answered";
    ASSERT_EQ(newer->size(), 1u);
    EXPECT_EQ(readAnswer(newer->front()).text, "");

    // The slot was already emptied by the cancel, so this scanDone answers nobody.
    bridge->scanDone(Text("late"));
    EXPECT_EQ(newer->size(), 1u) << "a later scanDone finds the slot empty";
    EXPECT_TRUE(older->empty());
}

TEST_F(ScanTest, ScanDoneAnswersAPendingCallOnly) {
    // With no call waiting, scanDone answers no one.
    bridge->scanDone(Text("nobody waits"));
    EXPECT_EQ(answerCount(), 0u);
    struct Case {
        Text code;
        std::string text;
    } cases[] = {{Text("abc"), "abc"}, {std::nullopt, ""}};
    for (const auto& c : cases) {
        answers->clear();
        bridge->scan(call(Json::object()));
        advance(1);
        // scanDone is called directly and answers the waiting call with the case's code; an absent
        // code gives an empty text.
        bridge->scanDone(c.code);
        EXPECT_EQ(onlyAnswer().text, c.text);
        // The screen is closed by hand so that the next case presents a new one.
        screen()->dismissViewController(false);
        advance(1);
    }
}

TEST_F(ScanTest, WithoutARootScreenNothingIsPresentedOrAnswered) {
    // With the window gone there is no root screen to present from, and the call is neither kept
    // nor answered.
    window.reset();
    bridge->scan(call({{"needResult", true}}));
    advance(1);
    EXPECT_FALSE(bridge->callback());
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(ScanTest, ControlsAreBuiltOnceAgainstTheScanFrame) {
    auto s = startScan({{"needResult", true}});
    ASSERT_NE(s, nullptr);
    // 375 x 667: the rectangle is 255 points from y = 162.
    EXPECT_EQ(s->cancel()->frame(), (Rect{147.5, 607, 80, 30}));
    EXPECT_EQ(s->tip()->frame(), (Rect{60, 427, 255, 30}));
    EXPECT_EQ(s->album()->frame(), (Rect{147.5, 472, 80, 30}));
    EXPECT_EQ(s->cancel()->currentTitle(), L("cancel"));
    EXPECT_EQ(s->tip()->text(), L("scan_qr_code"));
    EXPECT_EQ(s->album()->currentTitle(), L("album"));
    EXPECT_EQ(s->album()->titleLabel()->font(), platform::ui::Font::system(18));
    EXPECT_EQ(s->scanRect(), (Rect{60, 162, 255, 255}));

    // Covered and shown again: nothing is made twice.
    auto cover = std::make_shared<ViewController>();
    // Presenting over the screen and dismissing again makes it disappear and then appear once
    // more.
    ASSERT_TRUE(s->presentViewController(cover, false));
    advance(1);
    cover->dismissViewController(false);
    advance(1);
    auto count = [&](const std::string& kind) {
        int n = 0;
        for (auto& v : s->view()->subviews()) n += v->kind() == kind;
        return n;
    };
    // Still two buttons (cancel and album) and one label (the tip), so a second appearance adds no
    // controls.
    EXPECT_EQ(count("Button"), 2);
    EXPECT_EQ(count("Label"), 1);
    EXPECT_EQ(answerCount(), 0u) << "covering the screen tells nobody";
}

TEST_F(ScanTest, CameraRefusedBeforeShowsTheSettingsAlertOnTheFirstAppearance) {
    struct Case {
        const char* label;
        bool result;
        AccessStatus before;
        // The scripted reply to a camera access request, absent for the cases that set none.
        std::optional<bool> personAnswers;
        bool alert;
    } cases[] = {
        {"refused before", true, AccessStatus::Denied, std::nullopt, true},
        {"restricted", true, AccessStatus::Restricted, std::nullopt, true},
        {"first refusal", true, AccessStatus::NotDetermined, false, false},
        {"granted", true, AccessStatus::Authorized, std::nullopt, false},
        // The scan call's screen checks in either mode; only the page's plain one never does.
        {"scan call without result", false, AccessStatus::Denied, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        answers->clear();
        Permission::setStatus(AccessKind::Camera, c.before);
        Permission::setScriptedAnswer(AccessKind::Camera, c.personAnswers);
        auto s = startScan({{"needResult", c.result}});
        ASSERT_NE(s, nullptr);
        advance(1);
        // e_first reads false once the screen has appeared.
        EXPECT_FALSE(s->e_first());
        auto alert = std::dynamic_pointer_cast<AlertController>(s->presentedViewController());
        EXPECT_EQ(alert != nullptr, c.alert);
        // Scanning only when access was already granted. A first refusal leaves the camera off,
        // though no alert shows.
        EXPECT_EQ(s->isScanning(), c.before == AccessStatus::Authorized);
        if (alert) {
            EXPECT_EQ(alert->title(), Text(L("message")));
            EXPECT_EQ(alert->message(), Text(L("n_camera")));
            // The alert is dismissed with Cancel so that the cover-and-return check starts with
            // nothing presented.
            alert->tapActionTitled(L("cancel"));
            advance(1);
        }
        // Covered and shown again, the screen does not remind again.
        auto cover = std::make_shared<ViewController>();
        ASSERT_TRUE(s->presentViewController(cover, false));
        advance(1);
        cover->dismissViewController(false);
        advance(1);
        // After being covered and shown again, the screen presents no alert anew.
        EXPECT_EQ(s->presentedViewController(), nullptr);
        // Cancel still answers with an empty text.
        ASSERT_TRUE(uitest::tapOnScreen(s->cancel()));
        ASSERT_TRUE(answered());
        EXPECT_EQ(onlyAnswer().text, "");
    }
}

TEST_F(ScanTest, PlainScreenOpensTheCodeOnTheRootNavigationAndTellsNobody) {
    // Made directly rather than by a scan call, so needResult and e_first both read false.
    auto plain = std::make_shared<VQQrViewController>();
    EXPECT_FALSE(plain->needResult());
    EXPECT_FALSE(plain->e_first());
    Permission::setStatus(AccessKind::Camera, AccessStatus::Denied);
    ASSERT_TRUE(root->presentViewController(plain, true));
    advance(1);
    // Access is denied, yet no alert appears on this screen.
    EXPECT_EQ(plain->presentedViewController(), nullptr) << "no refusal alert";
    EXPECT_FALSE(plain->isScanning());

    Permission::setStatus(AccessKind::Camera, AccessStatus::Authorized);
    // Started by hand once access is granted, because the screen did not start on appearance.
    plain->startScanning();
    Camera::setTestFrame(platform::makeQrImage("plain", 8));
    // Waits until the navigation controller no longer presents the screen.
    ASSERT_TRUE(env.loop().runUntil([&] { return nav->presentedViewController() == nullptr; }, 10));
    advance(2);
    EXPECT_EQ(topUrl(), Text(qrPage("plain")));
    EXPECT_TRUE(plain->doCallback());
    // No bridge call was made, so nothing is answered.
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(ScanTest, CodeWithoutTextLeavesTheScreenOpenAndNotDecoding) {
    auto s = startScan({{"needResult", true}});
    ASSERT_NE(s, nullptr);
    // Stopped first, so the results passed in by hand are the only ones the screen sees.
    s->stopScanning();
    // A QR result without text, then an empty result list. Neither closes the screen nor answers
    // the page.
    s->scanResults({platform::BarcodeResult{std::nullopt, "QRCode"}});
    s->scanResults({});
    advance(2);
    EXPECT_EQ(screen(), s);
    EXPECT_FALSE(s->doCallback());
    // Stays stopped, because these results do not restart scanning.
    EXPECT_FALSE(s->isScanning());
    EXPECT_EQ(answerCount(), 0u);
}

TEST_F(ScanTest, OrientationsFollowTheConfigurationOrAllFour) {
    auto s = VQQrViewController::initWithNeedResult(true);
    Net::setVQ(nullptr);
    // Without a configuration the mask is 30 = 2 + 4 + 8 + 16, four bits set.
    EXPECT_EQ(s->supportedInterfaceOrientations(), 30);
    model(Json{{"isOk", true}, {"b", 1ull << 31}});
    // An ok configuration with b set to 1 << 31 gives 24, and one without b gives 2.
    EXPECT_EQ(s->supportedInterfaceOrientations(), 24);
    model(Json{{"isOk", true}});
    EXPECT_EQ(s->supportedInterfaceOrientations(), 2);
}

TEST_F(ScanTest, AlbumFromTheScanScreen) {
    installChooser();
    auto s = startScan({{"needResult", true}});
    ASSERT_NE(s, nullptr);
    auto keyWindow = platform::ui::Window::keyWindow();

    // Tapping album asks the chooser, and the scan screen is what presents it.
    ASSERT_TRUE(uitest::tapOnScreen(s->album()));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(presenters.back(), s) << "the picker covers the scan screen";
    EXPECT_FALSE(s->isScanning()) << "the camera rests meanwhile";
    pick(std::nullopt);
    EXPECT_EQ(screen(), s) << "a cancelled pick keeps the screen";
    EXPECT_TRUE(toasts(keyWindow).empty());
    EXPECT_TRUE(s->isScanning()) << "and the camera goes on";

    ASSERT_TRUE(uitest::tapOnScreen(s->album()));
    // A blank picture keeps the screen, shows the failure toast and answers nothing.
    pick(writePicture("blank.png", blankImage()));
    EXPECT_EQ(screen(), s) << "no code: the screen stays";
    EXPECT_EQ(toasts(keyWindow), std::vector<std::string>{L("long_click_qr_failed")});
    EXPECT_EQ(answerCount(), 0u);

    ASSERT_TRUE(uitest::tapOnScreen(s->album()));
    // A picture with a code answers it and closes the screen, as a camera frame would.
    pick(writePicture("code.png", platform::makeQrImage("album code", 8)));
    ASSERT_TRUE(answered());
    EXPECT_EQ(onlyAnswer().text, "album code");
    EXPECT_EQ(screen(), nullptr);
}

TEST_F(ScanTest, AlbumCodeFromAPlainScreenOpensTheQrPage) {
    installChooser();
    // Without needResult, the album code opens the QR page and the page gets an empty text.
    auto s = startScan(Json::object());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(uitest::tapOnScreen(s->album()));
    pick(writePicture("code.png", platform::makeQrImage("opened", 8)));
    ASSERT_TRUE(answered());
    EXPECT_EQ(onlyAnswer().text, "");
    advance(2);
    EXPECT_EQ(topUrl(), Text(qrPage("opened")));
}

TEST_F(ScanTest, ScanFromAlbumReportsByMode) {
    installChooser();
    // Each factory writes its file only when pick calls it, so every case gets a fresh file after
    // beginCase.
    auto code = [this](const char* text) {
        return [this, text] { return Text(writePicture("c.png", platform::makeQrImage(text, 8))); };
    };
    auto blank = [this] { return Text(writePicture("b.png", blankImage())); };
    // An absent path is the person's cancel.
    auto cancel = [] { return Text(); };
    auto webp = [this] { return Text(writeWebp(env.home() + "/c.webp", platform::makeQrImage("webp", 8))); };
    auto unreadable = [this] { return Text(writeUnreadable(env.home() + "/c.avif")); };
    struct Case {
        const char* label;
        bool result;
        std::function<Text()> picked;
        Outcome expected;
    };
    // In result mode every outcome is an answer (the code or an empty text) and nothing opens.
    // Without it the page gets no answer: a code opens its page, a failure shows the toast, and a
    // cancel shows nothing.
    const Case cases[] = {
        {"code, result", true, code("x1"), {"x1", {}, {}}},
        {"no code, result", true, blank, {"", {}, {}}},
        {"cancel, result", true, cancel, {"", {}, {}}},
        {"code", false, code("x2"), {{}, {}, "x2"}},
        {"no code", false, blank, {{}, L("long_click_qr_failed"), {}}},
        {"cancel", false, cancel, {}},
        {"WebP code, result", true, webp, {"webp", {}, {}}},
        {"unreadable picture, result", true, unreadable, {"", {}, {}}},
        // A chosen file is no cancel: unreadable, it holds no code.
        {"unreadable picture", false, unreadable, {{}, L("long_click_qr_failed"), {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        beginCase();
        bridge->scanFromAlbum(call({{"needResult", c.result}}));
        ASSERT_EQ(pending.size(), 1u);
        // Unlike the album button, this call has the root page controller present the chooser.
        EXPECT_EQ(presenters.back(), root) << "the page controller presents the picker";
        pick(c.picked());
        // Drains any background decoding left after pick.
        env.loop().runUntilIdle();
        expectOutcome(c.expected);
    }
}

TEST_F(ScanTest, AnAlbumPictureNoLoaderReadsSaysWhyOnTheErrorOutput) {
    installChooser();
    bridge->scanFromAlbum(call({{"needResult", true}}));
    testing::internal::CaptureStderr();
    // Written after capture starts. The message must name the file and then list the formats that
    // can be read.
    const std::string file = writeUnreadable(env.home() + "/photo.avif");
    pick(file);
    const std::string said = testing::internal::GetCapturedStderr();
    // An unreadable picture counts as no code, so result mode answers an empty text.
    EXPECT_EQ(onlyAnswer().text, "");
    EXPECT_NE(
        said.find("photo picker: " + file + ": not a picture in a format this desktop reads (pictures read here: "),
        std::string::npos)
        << said;
}

TEST_F(ScanTest, ScanFromAlbumWithoutPhotoAccessOnlyShowsTheToast) {
    installChooser();
    // With photo access denied, both modes only show the n_photo_library toast.
    platform::PhotoAlbum::setAuthorizationStatus(platform::PhotoAuthorization::Denied);
    for (bool result : {true, false}) {
        SCOPED_TRACE(result);
        bridge->scanFromAlbum(call({{"needResult", result}}));
        EXPECT_EQ(toasts(platform::ui::Window::keyWindow()), std::vector<std::string>{L("n_photo_library")});
        // Five seconds pass, and still no chooser has been asked for and nothing has been
        // answered.
        advance(5);
        EXPECT_TRUE(pending.empty()) << "no picker starts";
        EXPECT_EQ(answerCount(), 0u);
    }
}

TEST_F(ScanTest, ScanFromUrlDecodesADownloadedPicture) {
    // One served picture holds a code and one is blank; /missing.png has no route, so its download
    // fails.
    server.route("GET", "/code.png",
                 [](const Request&) { return Reply::bytes(pngOf(platform::makeQrImage("from url", 8)), "image/png"); });
    server.route("GET", "/blank.png", [](const Request&) { return Reply::bytes(pngOf(blankImage()), "image/png"); });
    struct Case {
        const char* label;
        bool result;
        Json imageUrl;
        Outcome expected;
    };
    // In result mode every failure answers an empty text: a blank picture, a failed download, a
    // non-web scheme or no imageUrl. Without result mode a non-web address shows nothing.
    const Case cases[] = {
        {"code, result", true, server.url("/code.png"), {"from url", {}, {}}},
        {"no code, result", true, server.url("/blank.png"), {"", {}, {}}},
        {"failed download, result", true, server.url("/missing.png"), {"", {}, {}}},
        {"not a web address, result", true, "ftp://x/code.png", {"", {}, {}}},
        {"no address, result", true, nullptr, {"", {}, {}}},
        {"code", false, server.url("/code.png"), {{}, {}, "from url"}},
        {"no code", false, server.url("/blank.png"), {{}, L("long_click_qr_failed"), {}}},
        {"not a web address", false, "ftp://x/code.png", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        beginCase();
        Json data{{"needResult", c.result}};
        // A null imageUrl leaves the key out entirely rather than sending null.
        if (!c.imageUrl.is_null()) data["imageUrl"] = c.imageUrl;
        bridge->scanFromUrl(call(data));
        // The download and decoding run in the background; time stands still.
        env.loop().runUntilIdle();
        expectOutcome(c.expected);
        // The busy indicator shown for the download is gone in every case, whether it succeeded or
        // failed.
        EXPECT_EQ(root->webView()->viewWithTag(UiHelper::kIndicatorTag), nullptr) << "the busy indicator went";
    }
}

// Codes written without a declared character set reach the page as the
// text they hold, whether the camera saw them or a picture at an address.
TEST_F(ScanTest, UndeclaredEncodingsReachThePageAsTheirText) {
    int n = 0;
    // Each case is a code built from raw segments, and both decoding paths must give the same
    // expected text.
    for (const auto& c : testsupport::encodedTexts()) {
        SCOPED_TRACE(c.label);
        auto code = testsupport::qrOfSegments(c.segments, 8);
        ASSERT_TRUE(code);

        answers->clear();
        ASSERT_NE(startScan({{"needResult", true}}), nullptr);
        Camera::setTestFrame(code);
        ASSERT_TRUE(answered());
        EXPECT_TRUE(onlyAnswer().success);
        EXPECT_EQ(onlyAnswer().text, c.text) << "through the camera";
        Camera::setTestFrame(nullptr);

        beginCase();
        // Numbered by n, so each case gets its own path and never hits a route set for an earlier
        // one.
        const std::string path = "/code" + std::to_string(++n) + ".png";
        // The PNG bytes are made once and held in the route's closure.
        server.route("GET", path, [png = pngOf(code)](const Request&) { return Reply::bytes(png, "image/png"); });
        bridge->scanFromUrl(call({{"needResult", true}, {"imageUrl", server.url(path)}}));
        env.loop().runUntilIdle();
        ASSERT_EQ(answerCount(), 1u);
        EXPECT_EQ(onlyAnswer().text, c.text) << "through an address";
        // Resets again so that the next case starts from the home page with no answers.
        beginCase();
    }
}

}  // namespace
}  // namespace bridgetest
