#pragma once
// One run of the vqapp program as a user meets it, for end-to-end tests.
//
// Each run has its own home (HOME and the XDG folders), its own test
// package (a copy of the demo package with a bundle identifier no other
// run or process uses, so its gateway requests carry an "__k" of its own),
// a page server on a port of its own, and the gateway at the address the
// build masked into the program. Input goes through the X server at the
// model's window coordinates (one point a pixel); screenshots are what the
// X server shows of the window.
//
//   AppRun app;
//   app.page("/home.html", "<script>vqReport('loaded', location.href)</script>");
//   app.serveConfiguration(app.configuration("/home.html"));
//   ASSERT_TRUE(app.start());
//   ASSERT_TRUE(app.waitForPageReport("loaded"));
//   app.tap({347, 48});
//   app.screenshot("after-skip");
//
// Tests derive from AppTest, which skips them, saying why, where they
// cannot run (a build whose gateway is not on this machine, no X server).

#include "platform/core/json.h"
#include "platform/ui/geometry.h"
#include "support/http_server.h"
#include "support/screenshot.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

using platform::Json;
using platform::ui::Point;

struct GatewayState;

class AppRun {
public:
    struct Options {
        std::string device = "iphone8";
        // Added to the program's environment (the stand-ins' settings).
        std::vector<std::pair<std::string, std::string>> environment;
        // The program started (default: the built vqapp) and the package the
        // run's package is a copy of (default: the built demo package).
        std::string program;
        std::string package;
        // Where the run's package goes (default: the run's home). When set,
        // the program is started without --bundle: it must find it there.
        std::string packageAt;
        // Taken out of the program's environment (DISPLAY and
        // WAYLAND_DISPLAY: a start without a display).
        std::vector<std::string> unset;
        // The run opens the desktop's file chooser, whose toolkit leaks a
        // little of its own: leaks whose stacks end at GLib's allocator, up
        // to kChooserLeakBytes, do not fail it (withoutToolkitLeaks).
        bool opensFileChooser = false;
    };

    AppRun();
    explicit AppRun(Options options);
    // Ends the program, the servers and the home. A sanitizer's report in
    // the output of any vqapp of the run (or of its web processes) fails the
    // test, and so does a program that SIGTERM does not end. When the test
    // failed, the program's output is printed and the screenshots are kept.
    ~AppRun();
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    // Why app-level tests cannot run on this machine and build; empty when they can.
    static std::string unavailableReason();
    // The gateway's address masked into the program.
    static std::string gatewayBase();

    // The run is to open the desktop's file chooser (Options::opensFileChooser).
    void willOpenFileChooser() { options_.opensFileChooser = true; }

    const std::string& bundleId() const { return bundleId_; }
    const std::string& bundlePath() const { return bundle_; }
    const std::string& home() const { return home_; }

    // ---- pages ----
    HttpServer& pages() { return pages_; }
    // The page server's address of a path.
    std::string url(const std::string& path) const { return pages_.url(path); }
    // Serves an HTML page: `body` inside a document whose head defines
    // vqReport(key, value), with which the page tells the test what it saw.
    void page(const std::string& path, const std::string& body, const std::string& title = "");
    // Serves a page filled with one colour that reports its path under
    // `key` as it loads (screenshots tell it apart by its colour).
    void colourPage(const std::string& path, const Rgba& colour, const std::string& key = "loaded");
    // What pages reported under `key`, oldest first (each a JSON value).
    std::vector<Json> pageReports(const std::string& key) const;
    // Waits for the first report under `key`.
    std::optional<Json> waitForPageReport(const std::string& key, double timeoutSeconds = 40);
    // Waits until the page server was asked for `path` (with GET or any method).
    bool waitForPageRequest(const std::string& path, double timeoutSeconds = 40);
    bool pageRequested(const std::string& path) const;

    // ---- configuration and gateway ----
    // A small working configuration whose home page is that path of the page server.
    Json configuration(const std::string& homePath = "/home.html") const;
    // The gateway answers this run's configuration requests with it, sealed
    // for the run's bundle identifier; `delaySeconds` before each answer.
    void serveConfiguration(const Json& configuration, double delaySeconds = 0);
    // The gateway answers this run's requests with a server error.
    void gatewayDown();
    // The gateway server itself (other routes: pay/wx/, gate/wxlogin/ …)
    // and the path of a relative gateway address on it.
    HttpServer& gateway() { return gateway_; }
    std::string gatewayPath(const std::string& relative) const;
    // Requests of this run's package only (their "__k" is the run's bundle identifier).
    std::vector<Request> gatewayRequests(const std::string& relative = "gate/ios/") const;
    // The package's own sealed configuration file.
    void sealIntoPackage(const Json& configuration);

    // ---- the program ----
    // Starts vqapp with the run's package and device; it keeps running.
    bool start(const std::vector<std::string>& arguments = {});
    // Another start of vqapp with the run's package (it hands its arguments
    // to the running instance); its exit status, or -1 after the time-out.
    int run(const std::vector<std::string>& arguments, double timeoutSeconds = 30);
    // Ends the program started by start() with SIGTERM, as the desktop
    // does, and waits for it to leave through its own exit path (where a
    // sanitizer build checks for leaks); its exit status (-1 when nothing
    // ran or it had to be killed). A program that SIGTERM's watchdog ended
    // (status 143: its main loop did not quit in time) fails the test
    // unless `orderly` is false.
    int stop(bool orderly = true);
    // Closes the program's window as a person does; true once the program
    // has ended by itself within the time.
    bool closeWindow(double timeoutSeconds = 30);
    bool running();
    pid_t pid() const { return pid_; }
    // The program's output so far.
    std::string log() const;
    // A file in the run's home (e.g. a push payload); its path.
    std::string writeFile(const std::string& name, const std::string& text) const;

    // ---- the window ----
    // Waits until the program's window is on the screen.
    bool waitForWindow(double timeoutSeconds = 40);
    // Another window of the program beside its own (a dialog of the
    // desktop's, such as the file chooser); absent while none shows.
    std::optional<XDisplay::Window> otherWindow();
    bool waitForOtherWindow(double timeoutSeconds = 30);
    // The window's size in points (the device's screen as it is turned now).
    platform::ui::Size windowSize();
    bool moveTo(Point p);
    bool press(Point p);
    bool release(Point p);
    bool tap(Point p);
    // Presses and releases the mouse button `number` at p (8 and 9: back and forward).
    bool click(Point p, int number);
    bool doubleClick(Point p);
    bool longPress(Point p, double seconds = 1.2);
    // Press at `from`, move in steps over `seconds` to `to`, release there.
    bool drag(Point from, Point to, double seconds = 0.6);
    // Turns the wheel over p (positive: down).
    bool scroll(Point p, int notches);
    // Keys by X keysym name, pressed in order and released in reverse
    // order, with the pointer over the window.
    bool keys(const std::vector<std::string>& keysyms);
    // The same, with the pointer over the other window (which then has the key focus).
    bool keysToOtherWindow(const std::vector<std::string>& keysyms);
    // The text on the desktop's clipboard, read through the X server as
    // another program pasting it would; absent when there is none.
    std::optional<std::string> clipboardText(double timeoutSeconds = 5);

    // A PNG of the window now, under `name` in the run's screenshot folder
    // (kept after the run when VQ_KEEP_SCREENSHOTS is set, or the test failed).
    std::unique_ptr<Screenshot> screenshot(const std::string& name);
    // A PNG of the other window now, the same way.
    std::unique_ptr<Screenshot> otherWindowScreenshot(const std::string& name);
    std::string screenshotPath(const std::string& name) const;
    // Takes screenshots until one satisfies `seen`; the last one is kept under `name`.
    bool waitForScreen(const std::string& name, const std::function<bool(const Screenshot&)>& seen,
                       double timeoutSeconds = 30);

private:
    std::optional<Point> screenPoint(Point p);
    bool pressKeys(const std::vector<std::string>& keysyms);
    std::unique_ptr<Screenshot> capture(const XDisplay::Window& window, const std::string& name);
    pid_t spawn(const std::vector<std::string>& arguments);
    void startGateway();
    void checkOutput();

    Options options_;
    std::string home_;
    std::string bundle_;
    std::string bundleId_;
    std::string shots_;
    HttpServer pages_;
    HttpServer gateway_;
    bool gatewayStarted_ = false;
    std::shared_ptr<GatewayState> gatewayState_;
    pid_t pid_ = -1;
    std::unique_ptr<XDisplay> display_;
    std::optional<XDisplay::Window> window_;
};

// Asks `done` every `interval` seconds until it holds or `seconds` of real
// time have passed; its last answer.
bool eventually(const std::function<bool()>& done, double seconds, double interval = 0.1);
// Lets real time pass: the program goes on in its own process.
void pause(double seconds);
// How many times `part` stands in `text` (a line in a run's log, say).
std::size_t occurrences(const std::string& text, const std::string& part);

// The colour covers most of `area` (by default the middle of the screen).
bool fills(const Screenshot& shot, const Rgba& colour, const platform::ui::Rect& area = {40, 250, 295, 200});

// A test of the running application: `app` is a fresh run, made in SetUp
// with `options`; the test is skipped where the application cannot run.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = AppRun::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
        app = std::make_unique<AppRun>(options);
    }
    void TearDown() override { app.reset(); }

    AppRun::Options options;
    std::unique_ptr<AppRun> app;
};

}  // namespace testsupport
