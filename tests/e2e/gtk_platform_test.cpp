// The backend's platform pieces: the desktop clipboard as the pasteboard,
// the application's own command-line options, and screenshots on a timer.

#include "platform/device/device.h"
#include "platform/gtk/backend.h"
#include "platform/gtk/command_line.h"
#include "platform/gtk/pasteboard_gdk.h"
#include "platform/gtk/screenshot.h"
#include "platform/gtk/window_host.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/window.h"
#include "support/comma_locale.h"
#include "support/e2e_wait.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Exercises the GTK backend's platform layer against the real desktop. The general pasteboard is
// checked to be the desktop clipboard, shared by any other DesktopPasteboard. parseCommandLine is
// checked to remove its own options from argc/argv and keep the rest in order, and to leave argc
// as it was on an error. applyDevice is checked to resize a window that already exists, and
// scheduleScreenshot to save a PNG later or report through its callback when the host is gone.
// Every GTK test calls Backend::initialize first, so it is called repeatedly in one process.
TEST(GtkPasteboard, TextPutOnTheClipboardIsReadBack) {
    gtk::Backend::initialize();
    auto& general = Pasteboard::general();
    // The cast proves initialize installed the desktop pasteboard; without it the checks below
    // could pass against some other pasteboard and never touch the clipboard.
    ASSERT_TRUE(dynamic_cast<gtk::DesktopPasteboard*>(&general)) << "the desktop clipboard is not installed";
    // The string carries non-ASCII bytes, so the round trip also shows multi-byte text comes back
    // byte for byte.
    general.setString("https://example.com/\xe4\xbd\xa0\xe5\xa5\xbd");
    EXPECT_EQ(general.string(), std::optional<std::string>("https://example.com/\xe4\xbd\xa0\xe5\xa5\xbd"));
    // Another reader of the same clipboard sees it too.
    gtk::DesktopPasteboard other;
    EXPECT_EQ(other.string(), general.string());
    // An empty string written through the second reader must read back as an engaged optional
    // holding "", not as an empty optional, so "no text" and "empty text" stay apart.
    other.setString("");
    EXPECT_EQ(general.string(), std::optional<std::string>(""));
}

// One parse scenario: args follow the program name and ok is the expected return value. The
// remaining fields are checked only when ok holds: rest is what argv keeps after the options are
// removed, and after is the expected delay, 5 in every case that sets none.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    bool ok;
    std::vector<std::string> rest;
    std::optional<std::string> device;
    std::optional<std::string> screenshot;
    double after;
    bool quit;
};
// gtest calls this to print a case, so a failure shows the case's name instead of a dump of the
// struct's bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class GtkCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(GtkCommandLine, TakesItsOptionsAndLeavesTheRest) {
    const auto& c = GetParam();
    // storage owns the strings so the char pointers in argv stay valid for the whole parse;
    // element 0 stands for the program name and is excluded from rest.
    std::vector<std::string> storage = {"vqapp"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    // The trailing null follows the C convention argv[argc] == nullptr; the check after parsing
    // requires the parser to keep that true once argc shrinks.
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    // before records the original count so an error can be shown to leave argc untouched.
    int before = argc;
    gtk::CommandLineOptions options;
    std::string error;
    ASSERT_EQ(gtk::parseCommandLine(argc, argv.data(), options, error), c.ok) << error;
    if (!c.ok) {
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(argc, before) << "argv changed on an error";
        return;
    }
    // On success argc counts the program name plus what is left: "inline values" starts at 4 and
    // ends at 2, leaving only "-x".
    std::vector<std::string> rest(argv.begin() + 1, argv.begin() + argc);
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(argv[argc], nullptr);
    EXPECT_EQ(options.device, c.device);
    EXPECT_EQ(options.screenshotPath, c.screenshot);
    EXPECT_EQ(options.screenshotAfter, c.after);
    EXPECT_EQ(options.quitAfterScreenshot, c.quit);
}

// Cases: a bare argument left alone; options with separate values; "=" values with an unknown dash
// option passed through; "--" ending option parsing and itself kept in rest; then four errors: an
// unknown device name, a flag with no value, a non-numeric delay and a negative one.
INSTANTIATE_TEST_SUITE_P(
    Cases, GtkCommandLine,
    ::testing::Values(
        CommandLineCase{"none", {"myapp://open"}, true, {"myapp://open"}, {}, {}, 5, false},
        CommandLineCase{"demo",
                        {"--screenshot", "build/demo.png", "--screenshot-after", "20", "--quit-after-screenshot"},
                        true,
                        {},
                        {},
                        "build/demo.png",
                        20,
                        true},
        CommandLineCase{
            "inline values", {"--device=ipad", "-x", "--screenshot=a.png"}, true, {"-x"}, "ipad", "a.png", 5, false},
        CommandLineCase{
            "after the end marker", {"--", "--device", "ipad"}, true, {"--", "--device", "ipad"}, {}, {}, 5, false},
        CommandLineCase{"unknown device", {"--device", "nokia3310"}, false, {}, {}, {}, 5, false},
        CommandLineCase{"missing value", {"--device"}, false, {}, {}, {}, 5, false},
        CommandLineCase{"bad delay", {"--screenshot-after", "soon"}, false, {}, {}, {}, 5, false},
        CommandLineCase{"negative delay", {"--screenshot-after=-1"}, false, {}, {}, {}, 5, false}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) {
        // gtest test names allow only letters, digits and underscores, so every other character
        // becomes '_', e.g. "inline values" becomes "inline_values".
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// GTK sets the process's locale from the user's environment before the
// command line is read; seconds still take a decimal point, never a comma.
TEST(GtkCommandLineLocale, SecondsReadTheSameUnderACommaDecimalLocale) {
    // The helper switches the process to a locale whose decimal separator is a comma while it
    // lives; without such a locale installed the test skips rather than passing without testing
    // anything.
    testsupport::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    struct Case {
        const char* value;
        bool ok;
        double after;
    } cases[] = {{"1.5", true, 1.5}, {"2.5e1", true, 25}, {"0.25", true, 0.25}, {"1,5", false, 0}};
    for (const auto& c : cases) {
        std::string flag = std::string("--screenshot-after=") + c.value;
        std::vector<char*> argv{const_cast<char*>("vqapp"), flag.data(), nullptr};
        // argc 2 counts the program name and the single flag; the null after them keeps argv[argc]
        // null.
        int argc = 2;
        gtk::CommandLineOptions options;
        std::string error;
        ASSERT_EQ(gtk::parseCommandLine(argc, argv.data(), options, error), c.ok) << c.value << ": " << error;
        if (c.ok) {
            EXPECT_EQ(options.screenshotAfter, c.after) << c.value;
        }
    }
}

TEST(GtkDevice, ChosenDeviceSizesTheWindows) {
    gtk::Backend::initialize();
    Device::setOrientation(1);
    // The window is made before any device is applied, so the frames checked below show
    // applyDevice resizing windows that already exist.
    auto window = std::make_shared<ui::Window>();
    std::string error;
    ASSERT_TRUE(gtk::applyDevice("ipad", error)) << error;
    EXPECT_EQ(window->frame(), (ui::Rect{0, 0, 768, 1024}));
    // A rejected name fails with an error that lists a valid profile name, and leaves the current
    // device as the last accepted one.
    EXPECT_FALSE(gtk::applyDevice("nokia3310", error));
    EXPECT_NE(error.find("iphone8"), std::string::npos) << error;
    EXPECT_EQ(Device::current().name, "ipad");
    // Applying a second profile resizes the same window again, so the resize is not a one-time
    // effect.
    ASSERT_TRUE(gtk::applyDevice("iphone8", error));
    EXPECT_EQ(window->frame(), (ui::Rect{0, 0, 375, 667}));
}

TEST(GtkScreenshot, ScheduledScreenshotIsSavedAndReported) {
    gtk::Backend::initialize();
    // The window takes this profile's size, which is why the saved image must be 375 by 667.
    Device::setCurrent(*Device::profileNamed("iphone8"));
    Device::setOrientation(1);
    auto window = std::make_shared<ui::Window>();
    window->setBackgroundColor(ui::Color::rgba(0, 0, 1));
    auto host = gtk::Backend::createWindow(window);
    host->present();
    // The process id keeps parallel runs from sharing a file; removing it first stops a stale file
    // from passing the load below.
    auto path = std::filesystem::temp_directory_path() / ("vq-scheduled-" + std::to_string(::getpid()) + ".png");
    std::filesystem::remove(path);
    bool reported = false, saved = false;
    // The callback fires only after the 0.2 second delay, so the test waits up to 10 seconds for
    // it to report before looking at the file.
    gtk::scheduleScreenshot(*host, path.string(), 0.2, [&](bool ok, const std::string&) {
        reported = true;
        saved = ok;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return reported; }, 10));
    EXPECT_TRUE(saved);
    auto shot = testsupport::Screenshot::load(path.string());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 375);
    EXPECT_EQ(shot->height(), 667);
    // The point lies well inside the window, where the background set to (0, 0, 1) must come out
    // as pure blue.
    EXPECT_EQ(shot->at(300, 300), (testsupport::Rgba{0, 0, 255, 255}));
    std::filesystem::remove(path);

    // A window that is gone reports so instead of crashing.
    bool goneReported = false, goneSaved = true;
    // With no delay and the host released right after scheduling, the callback must still run,
    // with ok false and a non-empty reason, and no file may appear.
    gtk::scheduleScreenshot(*host, path.string(), 0, [&](bool ok, const std::string& why) {
        goneReported = true;
        goneSaved = ok;
        EXPECT_FALSE(why.empty());
    });
    host.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return goneReported; }, 5));
    EXPECT_FALSE(goneSaved);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(GtkWindowHost, AWindowClosedByTheUserLeavesTheModelAlone) {
    gtk::Backend::initialize();
    auto window = std::make_shared<ui::Window>();
    auto host = gtk::Backend::createWindow(window);
    host->present();
    ASSERT_TRUE(host->waitForFrame());
    // Destroying the GTK window directly stands for the user closing it; the host must then drop
    // its widget and surface.
    gtk_window_destroy(host->gtkWindow());
    EXPECT_EQ(host->gtkWindow(), nullptr);
    EXPECT_EQ(host->surface(), nullptr);
    // Changes to the model and requests to the host are harmless now.
    window->setBackgroundColor(ui::Color::white());
    host->syncNow();
    // With nothing left to draw, a short wait for a frame times out and returns false instead of
    // blocking.
    EXPECT_FALSE(host->waitForFrame(0.1));
    std::string error;
    EXPECT_FALSE(host->saveScreenshot("/tmp/never.png", &error));
    EXPECT_FALSE(error.empty());
    host.reset();
    // Spinning briefly lets main-loop work queued by the host's release run inside this test.
    testsupport::spinFor(0.05);
}

}  // namespace
