#include "platform/gtk/app_runner.h"

#include "platform/core/bundle.h"
#include "platform/core/json.h"
#include "platform/core/paths.h"
#include "platform/core/run_loop.h"
#include "platform/core/vq_url.h"
#include "platform/device/device.h"
#include "platform/gtk/backend.h"
#include "platform/gtk/command_line.h"
#include "platform/gtk/screenshot.h"
#include "platform/gtk/webkit_context.h"
#include "platform/gtk/webkit_engine.h"
#include "platform/gtk/window_host.h"
#include "platform/ui/application.h"
#include "platform/ui/user_notifications.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace platform::gtk {

namespace {

struct Runner {
    AppSetup setup;
    GtkApplication* app = nullptr;
    std::shared_ptr<ui::ApplicationDelegate> delegate;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<WindowHost> host;
    bool started = false;
    // What quitApplication was given.
    int exitStatus = 0;
    // 1 when something the first start asked for failed (a URL not opened,
    // a push, the screenshot). GLib answers 0 for the instance's own command
    // line once its loop has run, so the program's status comes from here.
    int failureStatus = 0;
};

Runner*& current() {
    static Runner* runner = nullptr;
    return runner;
}

bool validElement(const std::string& e) {
    if (e.empty() || (e[0] >= '0' && e[0] <= '9')) return false;
    for (char c : e)
        if (!g_ascii_isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

// "--name value" or "--name=value"; `i` moves past a separate value.
bool takeValue(int argc, char** argv, int& i, const std::string& arg, const std::string& name, std::string& value,
               std::string& error) {
    if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
        value = arg.substr(name.size() + 1);
    } else if (i + 1 < argc) {
        value = argv[++i];
    } else {
        error = name + " needs a value";
        return false;
    }
    if (value.empty()) {
        error = name + " needs a value";
        return false;
    }
    return true;
}

bool isOption(const std::string& arg, const std::string& name) { return arg == name || arg.rfind(name + "=", 0) == 0; }

std::string gatewayLine(const AppSetup& setup) { return "gateway: " + setup.gatewayBase + "\n"; }

std::string usage(const AppSetup& setup) {
    std::string devices;
    for (const auto& p : Device::profiles()) devices += (devices.empty() ? "" : ", ") + p.name;
    return "Usage: vqapp [OPTION ...] [URL ...]\n"
           "Shows the website of an application package as an application.\n"
           "\n"
           "  --bundle DIR                the application package (default: the built demo package)\n"
           "  --device NAME               the device whose screen the window is: " +
           devices +
           "\n"
           "  --screenshot FILE           save a PNG of the window ...\n"
           "  --screenshot-after SECONDS  ... this long after the start (default 5)\n"
           "  --quit-after-screenshot     and quit once it is saved\n"
           "  --push FILE                 deliver the JSON payload in FILE as a remote notification\n"
           "  --push-background FILE      the same, the application being in the background\n"
           "  -h, --help                  print this text\n"
           "  --version                   print the program's version\n"
           "  URL                         a URL of the application's scheme to open (vqapp://app?url=...)\n"
           "\n"
           "The application runs once per package: a start while it runs hands its URLs and\n"
           "pushes to the running one. Exit status 2 for a bad command line or a package whose\n"
           "Info.plist cannot be read, 1 when a push or a screenshot failed or a URL was not opened.\n"
           "\n" +
           gatewayLine(setup);
}

std::string resolvePath(const std::string& path, const char* cwd) {
    if (path.empty() || path[0] == '/' || !cwd) return path;
    return (std::filesystem::path(cwd) / path).string();
}

// Reads a push payload; absent with a message when it is no JSON object.
std::optional<Json> readPayload(const std::string& path, std::string& error) {
    auto payload = readJsonFile(path, error);
    if (!payload) {
        error = "the push file " + path + " " + error;
        return std::nullopt;
    }
    if (!payload->is_object()) {
        error = "the push file " + path + " does not hold a JSON object";
        return std::nullopt;
    }
    return payload;
}

// A first start opens one URL, the launch's own; the others are named as
// not taken. 1 when some were left out.
int keepOneUrl(AppArguments& arguments, GApplicationCommandLine* commandLine) {
    if (arguments.urls.size() <= 1) return 0;
    for (std::size_t i = 1; i < arguments.urls.size(); ++i)
        g_application_command_line_printerr(commandLine,
                                            "vqapp: one URL opens per start; not opened: %s (open it with another "
                                            "start)\n",
                                            arguments.urls[i].c_str());
    arguments.urls.resize(1);
    return 1;
}

// Whether the application opens a page for the URL.
bool opensPage(const Runner& runner, const std::string& url) {
    return runner.setup.opensUrl && runner.setup.opensUrl(url);
}

// A URL that nothing in the application takes; the start's status is 1.
int notOpened(const std::string& url, GApplicationCommandLine* commandLine) {
    g_application_command_line_printerr(commandLine,
                                        "vqapp: not opened: %s (it names no page: the application opens "
                                        "vqapp://app?url=PAGE)\n",
                                        url.c_str());
    return 1;
}

// Hands URLs and pushes of a start to the running application. Answers the
// exit status for that start.
int deliver(Runner& runner, const AppArguments& arguments, const char* cwd, GApplicationCommandLine* commandLine) {
    int status = 0;
    for (const auto& url : arguments.urls) {
        // The delegate's answer is the share services', which take every URL.
        ui::ApplicationEvents::openURL(url);
        if (!opensPage(runner, url)) status = notOpened(url, commandLine);
    }
    auto push = [&](const std::string& file, ui::RemoteNotifications::Delivery how) {
        std::string error;
        auto payload = readPayload(resolvePath(file, cwd), error);
        if (payload && !ui::RemoteNotifications::deliver(*payload, how))
            error = "the application is not registered for remote notifications";
        if (!error.empty()) {
            g_application_command_line_printerr(commandLine, "vqapp: %s\n", error.c_str());
            status = 1;
        }
    };
    for (const auto& file : arguments.pushFiles) push(file, ui::RemoteNotifications::Delivery::Foreground);
    for (const auto& file : arguments.backgroundPushFiles) push(file, ui::RemoteNotifications::Delivery::Background);
    // The desktop raises an application that is opened again; a push in
    // the foreground finds it there already.
    bool raise = !arguments.urls.empty() || !arguments.backgroundPushFiles.empty() || arguments.pushFiles.empty();
    if (runner.host && runner.host->gtkWindow() && raise) gtk_window_present(runner.host->gtkWindow());
    return status;
}

// The application's window, made once the delegate has loaded its
// interface (or an empty one), titled with the package's name and shown.
void openWindow(Runner& runner) {
    Backend::initialize();
    Backend::installUrlOpener();
    runner.delegate = runner.setup.makeDelegate ? runner.setup.makeDelegate() : nullptr;
    ui::ApplicationEvents::setDelegate(runner.delegate);
    if (runner.delegate && runner.setup.loadMainInterface)
        runner.window = runner.setup.loadMainInterface(*runner.delegate);
    if (!runner.window) {
        runner.window = std::make_shared<ui::Window>();
        runner.window->makeKeyAndVisible();
    }
    runner.host = Backend::createWindow(runner.window, runner.app);
    auto name = Bundle::main().objectForInfoDictionaryKey("CFBundleDisplayName");
    std::string title = name && name->is_string() ? name->get<std::string>() : std::string("vqapp");
    gtk_window_set_title(runner.host->gtkWindow(), title.c_str());
    runner.host->present();
    runner.host->followApplicationState();
}

// The launch: its first URL goes in the launch options; the pushes come
// after, as to a running application. Answers the exit status of the pushes.
int launch(Runner& runner, const AppArguments& arguments, const char* cwd, GApplicationCommandLine* commandLine) {
    Json launchOptions = Json::object();
    AppArguments later = arguments;
    int status = 0;
    if (!arguments.urls.empty()) {
        launchOptions[ui::kLaunchOptionsURLKey] = arguments.urls.front();
        later.urls.erase(later.urls.begin());
        if (!opensPage(runner, arguments.urls.front())) status = notOpened(arguments.urls.front(), commandLine);
    }
    ui::ApplicationEvents::launch(launchOptions);
    return std::max(status, deliver(runner, later, cwd, commandLine));
}

// The screenshot the command line asked for; a failed one makes the exit status 1.
void scheduleStartScreenshot(Runner& runner, const CommandLineOptions& options, const char* cwd) {
    std::string path = resolvePath(*options.screenshotPath, cwd);
    bool quit = options.quitAfterScreenshot;
    scheduleScreenshot(*runner.host, path, options.screenshotAfter, [quit, path](bool ok, const std::string& why) {
        if (!ok) {
            std::fprintf(stderr, "vqapp: no screenshot: %s\n", why.c_str());
            if (auto* r = current()) r->failureStatus = 1;
        } else {
            std::fprintf(stderr, "vqapp: screenshot saved to %s\n", path.c_str());
        }
        if (quit) quitApplication(current() ? current()->exitStatus : 0);
    });
}

int start(Runner& runner, int argc, char** argv, const char* cwd, GApplicationCommandLine* commandLine) {
    CommandLineOptions options;
    AppArguments arguments;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error) || !parseAppArguments(argc, argv, arguments, error)) {
        g_application_command_line_printerr(commandLine, "vqapp: %s\n", error.c_str());
        return 2;
    }
    if (runner.started) {
        if (options.device || options.screenshotPath)
            g_application_command_line_printerr(commandLine,
                                                "vqapp: the application already runs; --device and --screenshot "
                                                "only apply to its first start\n");
        // The running application takes each URL in turn.
        return deliver(runner, arguments, cwd, commandLine);
    }
    const int urlStatus = keepOneUrl(arguments, commandLine);
    runner.started = true;
    if (options.device && !applyDevice(*options.device, error)) {
        g_application_command_line_printerr(commandLine, "vqapp: %s\n", error.c_str());
        return 2;
    }
    openWindow(runner);
    int status = std::max(urlStatus, launch(runner, arguments, cwd, commandLine));
    if (options.screenshotPath) scheduleStartScreenshot(runner, options, cwd);
    return status;
}

int onCommandLine(GApplication*, GApplicationCommandLine* commandLine, gpointer data) {
    auto& runner = *static_cast<Runner*>(data);
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(commandLine, &argc);
    const char* cwd = g_application_command_line_get_cwd(commandLine);
    // parseCommandLine and parseAppArguments shrink the array in place:
    // keep the original pointers for g_strfreev.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    int argCount = argc;
    int status = start(runner, argCount, args.data(), cwd, commandLine);
    g_strfreev(argv);
    // The first start's own status is the program's; a second start's
    // reaches its own process.
    if (!g_application_command_line_get_is_remote(commandLine))
        runner.failureStatus = std::max(runner.failureStatus, status);
    return status;
}

// SIGTERM (a logout, a test harness ending the program) quits as the
// application itself does, through its loop: the engine shuts down and the
// program's own exit path runs (where a sanitizer build checks for leaks).
// A main thread held by one long piece of work never turns to its loop, so
// the signal is taken on a thread of its own: when the loop has not taken
// the quit kAnswerSeconds after the signal, or has not finished it
// kFinishSeconds after taking it, the process ends with the status of a
// program that SIGTERM ended (128 + 15). A second SIGTERM ends it at once
// the same way.
class TerminateWatch {
public:
    static constexpr auto kAnswerSeconds = std::chrono::seconds(15);
    static constexpr auto kFinishSeconds = std::chrono::seconds(30);
    static constexpr int kStatus = 128 + SIGTERM;

    // Takes SIGTERM from now on.
    void start() {
        sem_init(&signalled(), 0, 0);
        signals() = 0;
        stage_ = Stage::Running;
        thread_ = std::thread([this] { watch(); });
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &previous_);
    }
    // The loop has ended: SIGTERM does what it did before start().
    void stop() {
        sigaction(SIGTERM, &previous_, nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stage_ = Stage::Finished;
        }
        changed_.notify_all();
        sem_post(&signalled());
        thread_.join();
        sem_destroy(&signalled());
    }

private:
    enum class Stage { Running, Answered, Finished };

    // Only what is safe in a signal handler: an atomic count and a semaphore.
    static std::atomic<int>& signals() {
        static std::atomic<int> count{0};
        return count;
    }
    static sem_t& signalled() {
        static sem_t semaphore;
        return semaphore;
    }
    static void onSignal(int) {
        if (signals().fetch_add(1) > 0) _exit(kStatus);
        sem_post(&signalled());
    }

    static void endNow(const char* what, std::chrono::seconds within) {
        std::fprintf(stderr, "vqapp: %s within %lld s of SIGTERM; ending it\n", what,
                     static_cast<long long>(within.count()));
        std::fflush(stderr);
        _exit(kStatus);
    }

    void watch() {
        while (sem_wait(&signalled()) != 0 && errno == EINTR) {
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (stage_ == Stage::Finished) return;
        // Ahead of drawing and everything else the loop has ready: a loop
        // that always has work (a screen redrawn frame after frame on a slow
        // machine) would never come to a source of idle priority.
        g_idle_add_full(G_PRIORITY_HIGH, onQuit, this, nullptr);
        if (!changed_.wait_for(lock, kAnswerSeconds, [this] { return stage_ != Stage::Running; }))
            endNow("the main loop did not turn to the quit", kAnswerSeconds);
        if (!changed_.wait_for(lock, kFinishSeconds, [this] { return stage_ == Stage::Finished; }))
            endNow("the application did not finish quitting", kFinishSeconds);
    }

    // On the main loop, which has turned to the quit.
    static gboolean onQuit(gpointer data) {
        auto* self = static_cast<TerminateWatch*>(data);
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            if (self->stage_ == Stage::Running) self->stage_ = Stage::Answered;
        }
        self->changed_.notify_all();
        if (auto* runner = current(); runner && runner->app) quitApplication(runner->exitStatus);
        return G_SOURCE_REMOVE;
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Stage stage_ = Stage::Running;
    struct sigaction previous_ = {};
};

// The whole command line, checked before the display is opened: a bad one
// ends the start with its message also where there is no display.
bool commandLineFine(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    int count = argc;
    CommandLineOptions options;
    AppArguments arguments;
    std::string error;
    if (!parseCommandLine(count, args.data(), options, error) ||
        !parseAppArguments(count, args.data(), arguments, error)) {
        std::fprintf(stderr, "vqapp: %s\n", error.c_str());
        return false;
    }
    for (const auto& url : arguments.urls) {
        if (VQUrl::parse(url)) continue;
        std::fprintf(stderr, "vqapp: not a URL: %s (the application opens vqapp://app?url=PAGE)\n", url.c_str());
        return false;
    }
    return true;
}

// Makes the package the main bundle and names what is wrong with its files;
// false when its Info.plist cannot be read, which ends the start.
bool openPackage(const std::string& folder) {
    Bundle::setMain(folder);
    const Bundle& bundle = Bundle::main();
    for (const auto& problem : bundle.problems()) {
        if (bundle.infoRead())
            std::fprintf(stderr, "vqapp: %s\n", problem.c_str());
        else
            std::fprintf(stderr, "vqapp: %s is no application package: %s\n", folder.c_str(), problem.c_str());
    }
    return bundle.infoRead();
}

}  // namespace

std::string applicationIdFor(const std::string& bundleIdentifier) {
    if (g_application_id_is_valid(bundleIdentifier.c_str())) return bundleIdentifier;
    std::vector<std::string> elements;
    std::string element;
    auto flush = [&] {
        if (element.empty()) return;
        if (element[0] >= '0' && element[0] <= '9') element.insert(element.begin(), '_');
        elements.push_back(element);
        element.clear();
    };
    for (char c : bundleIdentifier) {
        if (c == '.')
            flush();
        else
            element += (g_ascii_isalnum(c) || c == '_' || c == '-') ? c : '_';
    }
    flush();
    if (elements.size() < 2) elements.insert(elements.begin(), "vqapp");
    std::string id;
    for (const auto& e : elements) {
        if (!validElement(e)) continue;
        if (!id.empty()) id += '.';
        id += e;
    }
    if (id.size() > 255) id.resize(255);
    while (!id.empty() && id.back() == '.') id.pop_back();
    return g_application_id_is_valid(id.c_str()) ? id : std::string("vqapp.app");
}

bool parseAppArguments(int& argc, char** argv, AppArguments& arguments, std::string& error) {
    AppArguments parsed = arguments;
    std::vector<char*> rest;
    if (argc > 0) rest.push_back(argv[0]);
    bool onlyUrls = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        // No URL begins with a dash: anything else that does is an option.
        if (onlyUrls || arg.empty() || arg[0] != '-') {
            if (!arg.empty()) parsed.urls.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyUrls = true;
        } else if (isOption(arg, "--bundle")) {
            if (!takeValue(argc, argv, i, arg, "--bundle", value, error)) return false;
            parsed.bundle = value;
        } else if (isOption(arg, "--push")) {
            if (!takeValue(argc, argv, i, arg, "--push", value, error)) return false;
            parsed.pushFiles.push_back(value);
        } else if (isOption(arg, "--push-background")) {
            if (!takeValue(argc, argv, i, arg, "--push-background", value, error)) return false;
            parsed.backgroundPushFiles.push_back(value);
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    arguments = parsed;
    for (std::size_t k = 0; k < rest.size(); ++k) argv[k] = rest[k];
    argc = static_cast<int>(rest.size());
    argv[argc] = nullptr;
    return true;
}

void quitApplication(int status) {
    auto* runner = current();
    if (!runner || !runner->app) {
        std::exit(status);
    }
    runner->exitStatus = status;
    g_application_quit(G_APPLICATION(runner->app));
}

int runApplication(int argc, char** argv, const AppSetup& setup) {
    // The package decides the instance: find it before GLib sees the rest.
    std::string bundle = setup.defaultBundle;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value, error;
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage(setup).c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs(("vqapp " + setup.version + "\n" + gatewayLine(setup)).c_str(), stdout);
            return 0;
        }
        if (isOption(arg, "--bundle")) {
            if (!takeValue(argc, argv, i, arg, "--bundle", value, error)) {
                std::fprintf(stderr, "vqapp: %s\n", error.c_str());
                return 2;
            }
            bundle = value;
        }
    }
    if (!commandLineFine(argc, argv) || !openPackage(bundle)) return 2;

    auto loop = std::make_shared<GLibRunLoop>();
    RunLoop::setMain(loop);
    WebKitContext::setExtensionDirectory(setup.webExtensionDirectory);
    installWebKitBackend();

    Runner runner;
    runner.setup = setup;
    current() = &runner;
    std::string id = applicationIdFor(Bundle::main().bundleIdentifier());
    // A launcher made for the package names its bundle identifier: the
    // desktop would not tie this window to it.
    if (const std::string& named = Bundle::main().bundleIdentifier(); !named.empty() && id != named)
        std::fprintf(stderr,
                     "vqapp: the bundle identifier %s is not a valid application id (two or more elements separated "
                     "by dots, of letters, digits, \"_\" and \"-\", none beginning with a digit): the window's id "
                     "is \"%s\", which a launcher made for the package does not match\n",
                     jsonTextPrefix(Json(named), 300).c_str(), id.c_str());
    // The window's class on X11 is the program's name: the package's id
    // ties it to the package's own launcher (StartupWMClass), as the
    // application id does on Wayland.
    g_set_prgname(id.c_str());
    runner.app = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    GError* error = nullptr;
    const bool registered = g_application_register(G_APPLICATION(runner.app), nullptr, &error);
    // The instance that runs the application makes its folders private, before
    // anything is written there (the web engine included); a start that only
    // hands its URLs over leaves that walk to it.
    if (!registered || !g_application_get_is_remote(G_APPLICATION(runner.app))) Paths::securePrivateFolders();
    if (!registered) {
        // No session bus to find another instance on: run on our own.
        std::fprintf(stderr, "vqapp: running as a single process (%s)\n", error ? error->message : "no session bus");
        g_clear_error(&error);
        g_object_unref(runner.app);
        runner.app = gtk_application_new(
            id.c_str(), GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE));
    }
    g_signal_connect(runner.app, "command-line", G_CALLBACK(onCommandLine), &runner);
    // One for the process: a quit it posted may still be queued on the loop when it stops.
    static TerminateWatch terminate;
    terminate.start();
    int status = g_application_run(G_APPLICATION(runner.app), argc, argv);
    terminate.stop();
    // Only the instance that ran the application started it.
    if (runner.started) ui::ApplicationEvents::terminate();
    if (status == 0) status = runner.exitStatus != 0 ? runner.exitStatus : runner.failureStatus;
    runner.host.reset();
    runner.window.reset();
    g_object_unref(runner.app);
    current() = nullptr;
    return status;
}

}  // namespace platform::gtk
