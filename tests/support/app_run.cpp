/*
 * Runs the application once for an end-to-end test. The constructor makes a private temporary home
 * and a package copy with a fresh identifier, and starts the page server. Tests then register
 * pages and a gateway answer before start() spawns the program with a filtered environment, and
 * input and screenshots go through the X display. The gateway server starts lazily on the first
 * serveConfiguration or gatewayDown. Its handler runs on the server's threads and reads a
 * GatewayState shared with the test thread under a mutex. The destructor stops the program, scans
 * its log for sanitizer reports, keeps screenshots of a failed test, stops both servers and
 * deletes the home.
 */
#include "support/app_run.h"

#include "support/sanitizer_report.h"

#include "config/net.h"
#include "config/vq_tools.h"
#include "platform/core/plist.h"
#include "platform/media/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The test's own environment, which spawn copies, filters and extends for the child.
extern char** environ;

namespace testsupport {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The gateway base address taken apart, as far as the tests need it.
struct GatewayAddress {
    // Set only after the scheme, port digits, host and port range have all passed, so reason is
    // empty exactly when local is true.
    bool local = false;
    int port = 0;
    std::string path;    // from the first "/" after the host, at least "/"
    std::string reason;  // why it is not local
};

GatewayAddress parseGateway(const std::string& base) {
    GatewayAddress a;
    const std::string scheme = "http://";
    if (base.compare(0, scheme.size(), scheme) != 0) {
        a.reason = "it is not a plain http:// address";
        return a;
    }
    std::size_t hostStart = scheme.size();
    std::size_t slash = base.find('/', hostStart);
    // The authority ends at the first slash after the scheme, or runs to the end when there is
    // none.
    std::string authority = base.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
    a.path = slash == std::string::npos ? "/" : base.substr(slash);
    std::string host = authority;
    a.port = 80;
    // The last colon splits host from port; without a colon the port stays 80.
    if (auto colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        std::string digits = authority.substr(colon + 1);
        // At most five digits keeps stoi from overflowing; "99999" or "0" passes here and is
        // refused by the range check below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
            a.reason = "its port is not a number";
            return a;
        }
        a.port = std::stoi(digits);
    }
    // Only these two loopback spellings count, because the gateway server is started on this
    // machine at that port.
    if (host != "127.0.0.1" && host != "localhost") {
        a.reason = "its host " + host + " is not this machine";
        return a;
    }
    if (a.port <= 0 || a.port > 65535) {
        a.reason = "its port is out of range";
        return a;
    }
    a.local = true;
    return a;
}

// Identifiers no other run uses: the process id (unique among living
// processes) and a count within the process.
std::string makeBundleId() {
    // The static atomic keeps runs made in one process distinct, and the pid keeps concurrent test
    // processes apart. For example, the third run in process 4242 ends in "p4242n3".
    static std::atomic<int> count{0};
    return "com.velomira.e2e.p" + std::to_string(getpid()) + "n" + std::to_string(++count);
}

// Defines vqReport for every served page: an asynchronous POST of the JSON value to the report
// prefix plus the encoded key. An undefined value is sent as null, so the body is always JSON.
const char* kReportScript =
    "window.vqReport = function (key, value) {"
    "  var r = new XMLHttpRequest();"
    "  r.open('POST', '/__report/' + encodeURIComponent(key), true);"
    "  r.setRequestHeader('Content-Type', 'application/json');"
    "  r.send(JSON.stringify(value === undefined ? null : value));"
    "};";

// Shared by the default route, pageReports and waitForPageReport, so all three agree on what
// counts as a report.
const std::string kReportPrefix = "/__report/";

}  // namespace

// done is called before the deadline is checked, so it runs at least once even with seconds 0. A
// false answer after the deadline ends the loop without another pause.
bool eventually(const std::function<bool()>& done, double seconds, double interval) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        pause(interval);
    }
    return true;
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The search resumes one character past each match, so overlaps count: "aa" occurs 3 times in
// "aaaa". An empty part counts text.size()+1 times.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What the gateway's handler (on the server's threads) reads.
struct GatewayState {
    // Held through a shared_ptr so the gateway handler, which captures it by value, keeps it alive
    // on the server's threads. down starts true.
    std::mutex mutex;
    std::string sealed;
    bool down = true;
    double delaySeconds = 0;
};

std::string AppRun::gatewayBase() { return Net::gatewayBaseUrl(); }

// The gateway address is checked before the display, so a non-local build is reported even where
// an X server exists.
std::string AppRun::unavailableReason() {
    auto address = parseGateway(gatewayBase());
    if (!address.local)
        return "the build's gateway address " + gatewayBase() + " cannot be served here (" + address.reason +
               "); configure the build with -DVQ_GATEWAY_BASE_URL=http://127.0.0.1:PORT/ to run the application tests";
    // Function-local static: the display is probed once per process, and later calls reuse the
    // answer.
    static std::string display = [] {
        XDisplay d;
        return d.problem();
    }();
    if (!display.empty()) return display + "; run the end-to-end tests under Xvfb";
    return "";
}

AppRun::AppRun() : AppRun(Options{}) {}

// The order matters. The home must exist before the package is copied into it, and the default
// route is set before the page server starts.
AppRun::AppRun(Options options) : options_(std::move(options)), gatewayState_(std::make_shared<GatewayState>()) {
    char tmpl[] = "/tmp/vqapp-run-XXXXXX";
    home_ = mkdtemp(tmpl);
    bundleId_ = makeBundleId();
    const char* keep = std::getenv("VQ_KEEP_SCREENSHOTS");
    // A non-empty VQ_KEEP_SCREENSHOTS puts screenshots outside the home, so the destructor's
    // remove_all leaves them.
    shots_ = keep && *keep ? "/tmp/vq-app-shots/" + bundleId_ : home_ + "/shots";

    // The test package: the demo package under the run's own identifier.
    if (options_.program.empty()) options_.program = VQ_APP_BINARY;
    // Empty options fall back to the build's program and demo package.
    if (options_.package.empty()) options_.package = VQ_DEMO_BUNDLE;
    bundle_ = options_.packageAt.empty() ? home_ + "/app.bundle" : options_.packageAt;
    // The copy overload without an error_code throws on failure, so a missing package ends the
    // construction.
    fs::copy(options_.package, bundle_, fs::copy_options::recursive);
    auto info = platform::readPlistFile(bundle_ + "/Info.plist");
    // An unreadable or non-object Info.plist is recorded as a failure, and the run goes on with an
    // empty object so the identifier keys are still written.
    if (!info || !info->is_object()) {
        ADD_FAILURE() << "the demo package has no readable Info.plist";
        info = Json::object();
    }
    (*info)["CFBundleIdentifier"] = bundleId_;
    (*info)["CFBundleDisplayName"] = "E2E " + bundleId_;
    EXPECT_TRUE(platform::writePlistFile(bundle_ + "/Info.plist", *info, platform::PlistFormat::Xml));
    // The demo's sealed configuration is for the demo's identifier.
    fs::remove(bundle_ + "/corvo.config");

    // Report POSTs to any unrouted path under the prefix get "ok", so pages see success; other
    // unrouted requests get 404. pageReports later reads the reports back from pages_.requests().
    pages_.setDefault([](const Request& r) {
        if (r.path.rfind(kReportPrefix, 0) == 0) return Reply::text("ok");
        return Reply::text("not found", 404);
    });
    pages_.start();
}

// The program is stopped first so its log is complete before checkOutput scans it. HasFailure is
// read after that scan, so a sanitizer report also keeps the output and screenshots. Removal
// errors are ignored through the error_code.
AppRun::~AppRun() {
    stop();
    checkOutput();
    bool failed = ::testing::Test::HasFailure();
    if (failed) {
        std::cerr << "---- vqapp's output (" << bundleId_ << ") ----\n" << log() << "----\n";
        // The prefix test finds screenshots stored inside the home; those stored outside it are
        // already kept.
        if (shots_.rfind(home_, 0) == 0 && fs::exists(shots_)) {
            // Keep the pictures of a failed run.
            std::string kept = "/tmp/vq-app-shots/" + bundleId_;
            std::error_code ec;
            fs::create_directories(kept, ec);
            fs::copy(shots_, kept, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            shots_ = kept;
        }
        if (fs::exists(shots_)) std::cerr << "screenshots: " << shots_ << "\n";
    }
    gateway_.stop();
    pages_.stop();
    std::error_code ec;
    fs::remove_all(home_, ec);
}

// ---- pages ----

void AppRun::page(const std::string& path, const std::string& body, const std::string& title) {
    // The title falls back to the path. The report script sits in the head so scripts in the body
    // can call vqReport while loading. Body and title go in verbatim.
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
        (title.empty() ? path : title) + "</title><script>" + kReportScript + "</script></head><body>" + body +
        "</body></html>";
    // The finished HTML is captured by value, so every GET of the path returns the same document.
    pages_.route("GET", path, [html](const Request&) { return Reply::html(html); });
}

void AppRun::colourPage(const std::string& path, const Rgba& colour, const std::string& key) {
    // Alpha is not used: {255,0,0} becomes "rgb(255,0,0)".
    std::string rgb = std::to_string(colour.r) + "," + std::to_string(colour.g) + "," + std::to_string(colour.b);
    // Json(key).dump() gives a quoted, escaped string literal for the script. The page fills the
    // viewport and reports its path as soon as the script runs.
    page(path, "<style>html,body{margin:0;height:100%;background:rgb(" + rgb + ")}</style><script>vqReport(" +
                   Json(key).dump() + ", location.pathname)</script>");
}

bool fills(const Screenshot& shot, const Rgba& colour, const platform::ui::Rect& area) {
    // Tolerance 24 per countNear. The default 295x200 area has 59000 pixels, so more than 47200
    // must match.
    return shot.countNear(area, colour, 24) > area.width * area.height * 0.8;
}

std::vector<Json> AppRun::pageReports(const std::string& key) const {
    std::vector<Json> out;
    for (const auto& r : pages_.requests()) {
        // Same filter as waitForPageReport: POST, report prefix, and a percent-decoded key equal
        // to the asked one.
        if (r.method != "POST" || r.path.rfind(kReportPrefix, 0) != 0) continue;
        if (percentDecode(r.path.substr(kReportPrefix.size())) != key) continue;
        auto value = platform::parseJson(r.body);
        // A body that does not parse as JSON is kept as a JSON string.
        out.push_back(value ? *value : Json(r.body));
    }
    return out;
}

std::optional<Json> AppRun::waitForPageReport(const std::string& key, double timeoutSeconds) {
    std::string path = kReportPrefix + key;
    // The result of waitFor is not used: after a time-out pageReports finds nothing and nullopt
    // follows.
    pages_.waitFor(
        [&](const std::vector<Request>& all) {
            for (const auto& r : all)
                if (r.method == "POST" && r.path.rfind(kReportPrefix, 0) == 0 &&
                    percentDecode(r.path.substr(kReportPrefix.size())) == key)
                    return true;
            return false;
        },
        timeoutSeconds);
    auto all = pageReports(key);
    if (all.empty()) return std::nullopt;
    // The first matching report is returned even when later ones exist.
    return all.front();
}

bool AppRun::pageRequested(const std::string& path) const { return !pages_.requestsFor(path).empty(); }

bool AppRun::waitForPageRequest(const std::string& path, double timeoutSeconds) {
    // Any method counts; the recorded path must equal `path` exactly.
    return pages_.waitFor(
        [&](const std::vector<Request>& all) {
            for (const auto& r : all)
                if (r.path == path) return true;
            return false;
        },
        timeoutSeconds);
}

// ---- configuration and gateway ----

Json AppRun::configuration(const std::string& homePath) const {
    // The home URL points at this run's page server; the other fields are fixed values sent
    // unchanged.
    return Json{{"isOk", true}, {"title", "E2E"}, {"url", url(homePath)}, {"ls", 1}, {"b", 0}, {"c", 0}, {"sd", 0}};
}

std::string AppRun::gatewayPath(const std::string& relative) const {
    return parseGateway(gatewayBase()).path + relative;
}

// Calls after a successful start do nothing. A failed start leaves gatewayStarted_ false, so a
// later call tries the port again.
void AppRun::startGateway() {
    if (gatewayStarted_) return;
    auto address = parseGateway(gatewayBase());
    if (!address.local) {
        ADD_FAILURE() << "the gateway cannot be served: " << unavailableReason();
        return;
    }
    auto state = gatewayState_;
    std::string key = bundleId_;
    gateway_.route("POST", gatewayPath("gate/ios/"), [state, key](const Request& r) {
        // Another program built with this address may ask too: it gets
        // nothing of this run's.
        if (r.queryItems()["__k"] != key) return Reply::text("not this run's package", 404);
        std::string body;
        double delay = 0;
        bool down = false;
        {
            // State is copied under the lock and the answer is given outside it, so a delayed
            // answer does not block serveConfiguration or gatewayDown.
            std::lock_guard lock(state->mutex);
            body = state->sealed;
            delay = state->delaySeconds;
            down = state->down;
        }
        // The delay comes before the down check; gatewayDown zeroes it, so a down gateway answers
        // 503 at once.
        if (delay > 0) pause(delay);
        if (down) return Reply::text("down", 503);
        return Reply::bytes(body, "application/octet-stream");
    });
    try {
        gateway_.start(address.port);
        gatewayStarted_ = true;
    } catch (const std::exception& e) {
        // A taken port is recorded as a test failure instead of propagating the exception.
        ADD_FAILURE() << "the gateway's address 127.0.0.1:" << address.port << " is taken (" << e.what()
                      << "); each engineer's build needs a port of its own";
    }
}

void AppRun::serveConfiguration(const Json& configuration, double delaySeconds) {
    // Sealed with the bundle identifier as key, so only this run's package can use the answer.
    auto sealed = VQTools::encryptDES(configuration.dump(), bundleId_);
    // A fatal assertion: on failure this function returns before touching the state or starting
    // the gateway.
    ASSERT_TRUE(sealed) << "the configuration cannot be sealed";
    auto state = gatewayState_;
    {
        std::lock_guard lock(state->mutex);
        state->sealed.assign(sealed->begin(), sealed->end());
        state->delaySeconds = delaySeconds;
        state->down = false;
    }
    startGateway();
}

void AppRun::gatewayDown() {
    auto state = gatewayState_;
    {
        std::lock_guard lock(state->mutex);
        state->down = true;
        state->delaySeconds = 0;
    }
    startGateway();
}

std::vector<Request> AppRun::gatewayRequests(const std::string& relative) const {
    std::vector<Request> out;
    for (auto& r : gateway_.requestsFor(gatewayPath(relative)))
        if (r.queryItems()["__k"] == bundleId_) out.push_back(r);
    return out;
}

// Sealed the same way as the gateway's answer and written to the file the constructor removed from
// the package.
void AppRun::sealIntoPackage(const Json& configuration) {
    auto sealed = VQTools::encryptDES(configuration.dump(), bundleId_);
    ASSERT_TRUE(sealed) << "the configuration cannot be sealed";
    // The temporary stream is flushed and closed at the end of the statement.
    std::ofstream(bundle_ + "/corvo.config", std::ios::binary)
        .write(reinterpret_cast<const char*>(sealed->data()), static_cast<std::streamsize>(sealed->size()));
}

// ---- the program ----

pid_t AppRun::spawn(const std::vector<std::string>& arguments) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0) continue;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(options_.unset.begin(), options_.unset.end(), name) != options_.unset.end()) continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home_);
    env.push_back("XDG_CACHE_HOME=" + home_ + "/cache");
    env.push_back("XDG_CONFIG_HOME=" + home_ + "/config");
    env.push_back("XDG_DATA_HOME=" + home_ + "/data");
    env.push_back("XDG_PICTURES_DIR=" + home_ + "/pictures");
    for (const auto& [name, value] : options_.environment) env.push_back(name + "=" + value);

    // Arguments: the program, then --bundle with the copied package unless packageAt is set, then
    // the caller's arguments.
    std::vector<std::string> argv{options_.program};
    if (options_.packageAt.empty()) argv.insert(argv.end(), {"--bundle", bundle_});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp, envp;
    // The char pointers point into argv and env, which live until posix_spawn has returned.
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string logPath = home_ + "/vqapp.log";
    // Append mode lets the processes of start() and run() share one log; stderr is duplicated onto
    // it next.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn does no PATH lookup, so the program must be given as a path.
    int error = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << "cannot start " << argp[0];
    return error == 0 ? pid : -1;
}

bool AppRun::start(const std::vector<std::string>& arguments) {
    // A previous process is ended first. window_ is cleared so waitForWindow looks for the new
    // pid.
    if (pid_ > 0) stop();
    std::vector<std::string> args{"--device", options_.device};
    args.insert(args.end(), arguments.begin(), arguments.end());
    window_.reset();
    pid_ = spawn(args);
    return pid_ > 0;
}

// Not tracked in pid_ and given no --device. It is polled every 50 ms; death by a signal returns
// 128, and a time-out kills and reaps the process and returns -1.
int AppRun::run(const std::vector<std::string>& arguments, double timeoutSeconds) {
    pid_t pid = spawn(arguments);
    if (pid <= 0) return -1;
    auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        pause(0.05);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

int AppRun::stop(bool orderly) {
    // Only the process this run started; never 0 or -1, which would reach
    // the whole group or every process.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0, exitStatus = -1;
    // Long enough for the engine to shut down and a sanitizer build's leak
    // check on a loaded machine.
    const double kSeconds = 90;
    // Polls every 50 ms; a non-zero waitpid means the child has been reaped.
    if (!eventually([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, kSeconds, 0.05)) {
        ADD_FAILURE() << "vqapp did not end within " << kSeconds
                      << " s of SIGTERM; killed, so nothing at its exit was checked";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    } else if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "vqapp did not leave through its exit path after SIGTERM: signal " << WTERMSIG(status);
        exitStatus = 128 + WTERMSIG(status);
    } else {
        exitStatus = WEXITSTATUS(status);
        // Exiting with 128+SIGTERM (143 where SIGTERM is 15) marks the watchdog's exit rather than
        // the main loop's.
        if (orderly && exitStatus == 128 + SIGTERM)
            ADD_FAILURE() << "vqapp's main loop did not quit after SIGTERM: its watchdog ended it";
    }
    pid_ = -1;
    window_.reset();
    return exitStatus;
}

void AppRun::checkOutput() {
    // With the file chooser option, toolkit leaks up to kChooserLeakBytes are removed from the log
    // before it is scanned.
    auto report = sanitizerReport(options_.opensFileChooser ? withoutToolkitLeaks(log(), kChooserLeakBytes) : log());
    if (!report.empty()) ADD_FAILURE() << "a sanitizer reported a fault in vqapp or its web process:\n" << report;
}

bool AppRun::closeWindow(double timeoutSeconds) {
    if (!window_ && !waitForWindow()) return false;
    if (!display_->close(*window_)) return false;
    // Success requires the process itself to end, which running() sees when it reaps it.
    if (!eventually([&] { return !running(); }, timeoutSeconds)) return false;
    window_.reset();
    return true;
}

// Reaps the child without blocking and clears pid_, so stop() afterwards returns -1.
bool AppRun::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

std::string AppRun::log() const {
    // A missing log reads as an empty string.
    std::ifstream in(home_ + "/vqapp.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string AppRun::writeFile(const std::string& name, const std::string& text) const {
    // Overwrites any file of that name in the home.
    std::string path = home_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// ---- the window ----

bool AppRun::waitForWindow(double timeoutSeconds) {
    // The display is opened lazily once and kept; an unusable display is recorded as a failure.
    if (!display_) display_ = std::make_unique<XDisplay>();
    if (!display_->problem().empty()) {
        ADD_FAILURE() << display_->problem();
        return false;
    }
    auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (Clock::now() < deadline) {
        // Gives up early when the process has already ended; window_ takes whatever findWindow
        // returns each 0.1 s.
        if (!running()) return false;
        if ((window_ = display_->findWindow(pid_))) return true;
        pause(0.1);
    }
    return false;
}

std::optional<XDisplay::Window> AppRun::otherWindow() {
    if (!window_ && !waitForWindow()) return std::nullopt;
    if (!running()) return std::nullopt;
    // The first window of the process whose id differs from the main window's.
    for (const auto& w : display_->windowsOf(pid_))
        if (w.id != window_->id) return w;
    return std::nullopt;
}

bool AppRun::waitForOtherWindow(double timeoutSeconds) {
    return eventually([&] { return otherWindow().has_value(); }, timeoutSeconds);
}

platform::ui::Size AppRun::windowSize() {
    if (!window_ && !waitForWindow()) return {};
    auto now = display_->describe(window_->id);
    if (!now) return {};
    // window_ is refreshed, since rotating the device changes the size; any failure returns a
    // default Size.
    window_ = now;
    return {static_cast<double>(now->width), static_cast<double>(now->height)};
}

// The window is the device's screen, one point a pixel, and a window of
// its own (no frame around it on a bare X server).
std::optional<Point> AppRun::screenPoint(Point p) {
    if (!window_ && !waitForWindow()) return std::nullopt;
    auto now = display_->describe(window_->id);
    if (!now) return std::nullopt;
    window_ = now;
    // Points are floored and offset by the window's origin: a window at (100,50) and point
    // (10.7,20.2) give (110,70).
    return Point{now->x + std::floor(p.x), now->y + std::floor(p.y)};
}

bool AppRun::moveTo(Point p) {
    auto at = screenPoint(p);
    // Fails when the window or its description cannot be had.
    return at && display_->moveTo(static_cast<int>(at->x), static_cast<int>(at->y));
}

bool AppRun::press(Point p) { return moveTo(p) && display_->button(1, true); }

bool AppRun::release(Point p) { return moveTo(p) && display_->button(1, false); }

bool AppRun::click(Point p, int number) {
    return moveTo(p) && display_->button(number, true) && display_->button(number, false);
}

// Button 1 held for 50 ms.
bool AppRun::tap(Point p) {
    if (!press(p)) return false;
    pause(0.05);
    return release(p);
}

bool AppRun::doubleClick(Point p) {
    // Two taps 80 ms apart.
    if (!tap(p)) return false;
    pause(0.08);
    return tap(p);
}

bool AppRun::longPress(Point p, double seconds) {
    if (!press(p)) return false;
    pause(seconds);
    return release(p);
}

bool AppRun::drag(Point from, Point to, double seconds) {
    if (!press(from)) return false;
    // Each of the 12 steps pauses seconds/12 (50 ms for 0.6 s) and then moves to fraction i/12, so
    // the last step lands exactly on `to`.
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        pause(seconds / steps);
        double t = static_cast<double>(i) / steps;
        if (!moveTo({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t})) {
            // On a failed move the button is still released, so it is not left pressed.
            release(to);
            return false;
        }
    }
    pause(0.05);
    return release(to);
}

bool AppRun::scroll(Point p, int notches) {
    if (!moveTo(p)) return false;
    // Zero notches only moves the pointer and returns true.
    int wheel = notches < 0 ? 4 : 5;  // buttons 4 and 5 are the wheel's up and down
    for (int i = 0; i < std::abs(notches); ++i) {
        if (!display_->button(wheel, true) || !display_->button(wheel, false)) return false;
        pause(0.03);
    }
    return true;
}

bool AppRun::keys(const std::vector<std::string>& keysyms) {
    // A failed lookup gives a zero Size, and the moveTo then fails for want of a window.
    auto size = windowSize();
    // Without a window manager the key focus follows the pointer.
    return moveTo({size.width / 2, size.height / 2}) && pressKeys(keysyms);
}

bool AppRun::keysToOtherWindow(const std::vector<std::string>& keysyms) {
    auto other = otherWindow();
    // The other window's origin and size are screen pixels, so the pointer moves there directly,
    // not through screenPoint.
    return other && display_->moveTo(other->x + other->width / 2, other->y + other->height / 2) && pressKeys(keysyms);
}

// Stops at the first key the display refuses and releases only the keys already down, in reverse:
// {"Control_L","c"} releases c, then Control_L. Release results are ignored.
bool AppRun::pressKeys(const std::vector<std::string>& keysyms) {
    std::vector<std::string> down;
    bool ok = true;
    for (const auto& k : keysyms) {
        if (!display_->key(k, true)) {
            ok = false;
            break;
        }
        down.push_back(k);
    }
    for (auto it = down.rbegin(); it != down.rend(); ++it) display_->key(*it, false);
    return ok;
}

std::optional<std::string> AppRun::clipboardText(double timeoutSeconds) {
    // Needs no window: only the display is opened.
    if (!display_) display_ = std::make_unique<XDisplay>();
    return display_->clipboardText(timeoutSeconds);
}

std::string AppRun::screenshotPath(const std::string& name) const { return shots_ + "/" + name + ".png"; }

std::unique_ptr<Screenshot> AppRun::screenshot(const std::string& name) {
    if (!window_ && !waitForWindow()) return nullptr;
    auto now = display_->describe(window_->id);
    if (!now) return nullptr;
    window_ = now;
    // Uses the fresh description, so the picture matches the window's current size.
    return capture(*now, name);
}

std::unique_ptr<Screenshot> AppRun::otherWindowScreenshot(const std::string& name) {
    auto other = otherWindow();
    return other ? capture(*other, name) : nullptr;
}

std::unique_ptr<Screenshot> AppRun::capture(const XDisplay::Window& window, const std::string& name) {
    // The pixels become a PNG written into the screenshot folder. Folder errors are ignored, but a
    // failed write returns nullptr. The result is loaded back from the saved file.
    auto pixels = display_->capture(window);
    if (!pixels) return nullptr;
    platform::Image image(window.width, window.height, std::move(*pixels));
    auto png = image.pngData();
    std::string path = screenshotPath(name);
    std::error_code ec;
    fs::create_directories(shots_, ec);
    if (!platform::writeFileBytesAtomically(path, png)) return nullptr;
    return Screenshot::load(path);
}

bool AppRun::waitForScreen(const std::string& name, const std::function<bool(const Screenshot&)>& seen,
                           double timeoutSeconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // A do-while takes at least one screenshot even with a zero time-out. Each attempt overwrites
    // the same name every 0.2 s.
    do {
        auto shot = screenshot(name);
        if (shot && seen(*shot)) return true;
        pause(0.2);
    } while (Clock::now() < deadline);
    return false;
}

}  // namespace testsupport
