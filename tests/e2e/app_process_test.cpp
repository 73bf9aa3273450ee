// The vqapp program itself, run as the user runs it: against a local gateway
// on the built-in address and a local page server, each run in a fresh home.
// A second start hands pushes and scheme URLs to the running instance.

#include "config/vq_tools.h"
#include "platform/core/json.h"
#include "platform/gtk/app_runner.h"
#include "support/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::Json;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Request;

constexpr int kGatewayPort = 18765;  // the address the program is built with
constexpr const char* kBundleId = "com.velomira.demo";

// One home (HOME and the XDG folders) and the vqapp processes run in it.
class AppHome {
public:
    AppHome() {
        char tmpl[] = "/tmp/vqapp-e2e-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    ~AppHome() {
        stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const std::string& dir() const { return dir_; }
    std::string log() const {
        std::ifstream in(dir_ + "/vqapp.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Starts vqapp with these arguments; it keeps running.
    pid_t start(const std::vector<std::string>& args) {
        pid_t pid = spawn(args);
        running_.push_back(pid);
        return pid;
    }
    // Runs vqapp and waits for it to end; its exit status, or -1 on a time-out.
    int run(const std::vector<std::string>& args, double timeoutSeconds = 30) {
        pid_t pid = spawn(args);
        if (pid <= 0) return -1;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // Ends the processes this home started, and waits for them.
    void stop() {
        for (pid_t pid : running_) {
            // Never 0 or -1: those would signal the whole group or every process.
            if (pid <= 0) continue;
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        running_.clear();
    }

private:
    pid_t spawn(const std::vector<std::string>& args) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0) continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + dir_);
        env.push_back("XDG_CACHE_HOME=" + dir_ + "/cache");
        env.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
        env.push_back("XDG_DATA_HOME=" + dir_ + "/data");
        std::vector<std::string> argv{VQ_APP_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp, envp;
        for (auto& a : argv) argp.push_back(a.data());
        argp.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string logPath = dir_ + "/vqapp.log";
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        int error = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0) << "cannot start " << argp[0];
        return error == 0 ? pid : -1;
    }

    std::string dir_;
    std::vector<pid_t> running_;
};

class AppProcess : public ::testing::Test {
protected:
    void SetUp() override {
        pages.start();
        pages.setDefault([](const Request& r) {
            return Reply::html("<!DOCTYPE html><html><head><title>" + r.path + "</title></head><body>" + r.path +
                               "</body></html>");
        });
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "---- vqapp's output ----\n" << home.log() << "------------------------\n";
        home.stop();
        gateway.stop();
        pages.stop();
    }

    // The gateway answers every configuration request with this one, sealed.
    void serveGateway(const Json& configuration, double delaySeconds = 0) {
        auto sealed = VQTools::encryptDES(configuration.dump(), kBundleId);
        ASSERT_TRUE(sealed);
        std::string body(sealed->begin(), sealed->end());
        gateway.route("POST", "/gate/ios/", [this, body, delaySeconds](const Request&) {
            if (delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delaySeconds));
            answeredAt = now();
            return Reply::bytes(body, "application/octet-stream");
        });
        startGateway();
    }
    // The gateway's address answers every request with a server error, as
    // a gateway that is down does (and no other process can answer there).
    void gatewayDown() {
        gateway.stop();
        gateway.route("POST", "/gate/ios/", [](const Request&) { return Reply::text("down", 503); });
        startGateway();
    }
    void startGateway() {
        try {
            gateway.start(kGatewayPort);
        } catch (const std::exception& e) {
            FAIL() << "the gateway's address 127.0.0.1:" << kGatewayPort << " is taken: " << e.what();
        }
    }
    Json configuration(const std::string& homePath = "/home.html") {
        return Json{{"isOk", true}, {"title", "E2E"}, {"url", pages.url(homePath)}, {"ls", 1}, {"b", 0}, {"c", 0}};
    }
    bool pageRequested(const std::string& path, double timeoutSeconds = 40) {
        return pages.waitFor([&](const std::vector<Request>& all) {
            for (const auto& r : all)
                if (r.path == path) return true;
            return false;
        }, timeoutSeconds);
    }
    std::optional<Request> firstRequestFor(const std::string& path) {
        auto all = pages.requestsFor(path);
        if (all.empty()) return std::nullopt;
        return all.front();
    }
    std::string writeFile(const std::string& name, const std::string& text) {
        std::string path = home.dir() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    AppHome home;
    HttpServer gateway;
    HttpServer pages;
    // Nanoseconds on the steady clock (the servers answer on their own threads).
    static long long now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
    std::atomic<long long> answeredAt{0};
};

TEST_F(AppProcess, TheGatewaysConfigurationIsFetchedCachedAndShownWithTheShellsHeaders) {
    ASSERT_NO_FATAL_FAILURE(serveGateway(configuration()));
    home.start({});
    ASSERT_TRUE(pageRequested("/home.html"));

    auto gate = gateway.requestsFor("/gate/ios/");
    ASSERT_FALSE(gate.empty());
    EXPECT_EQ(gate[0].method, "POST");
    EXPECT_EQ(gate[0].queryItems()["__k"], kBundleId);
    EXPECT_EQ(gate[0].queryItems()["__v"], "28");
    EXPECT_TRUE(std::regex_search(gate[0].header("user-agent"), std::regex(" VQ-APP/iPhone10,1/375x667$")))
        << gate[0].header("user-agent");

    auto page = firstRequestFor("/home.html");
    ASSERT_TRUE(page);
    EXPECT_TRUE(std::regex_match(page->header("x-app"), std::regex("[0-9A-F-]{36}"))) << page->header("x-app");
    std::string agent = page->header("user-agent");
    EXPECT_TRUE(agent.size() > 12 && agent.compare(agent.size() - 12, 12, " VQ-APP/28/1") == 0) << agent;

    EXPECT_TRUE(fs::exists(home.dir() + "/cache/" + kBundleId + "/vq.cache")) << "the answer is cached";

    // The next start, without the gateway, shows the cached configuration.
    home.stop();
    ASSERT_NO_FATAL_FAILURE(gatewayDown());
    pages.clearRequests();
    home.start({});
    ASSERT_TRUE(pageRequested("/home.html", 60));
    auto again = firstRequestFor("/home.html");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->header("x-app"), page->header("x-app")) << "the same installation";
}

TEST_F(AppProcess, WithoutGatewayAndCacheThePackageFileIsUsed) {
    // A package whose sealed configuration points at the page server.
    std::string bundle = home.dir() + "/demo.app";
    fs::copy(VQ_DEMO_BUNDLE, bundle, fs::copy_options::recursive);
    auto sealed = VQTools::encryptDES(configuration("/package.html").dump(), kBundleId);
    ASSERT_TRUE(sealed);
    std::ofstream(bundle + "/corvo.config", std::ios::binary)
        .write(reinterpret_cast<const char*>(sealed->data()), static_cast<std::streamsize>(sealed->size()));

    ASSERT_NO_FATAL_FAILURE(gatewayDown());
    home.start({"--bundle", bundle});
    ASSERT_TRUE(pageRequested("/package.html", 60));
    EXPECT_EQ(gateway.requestsFor("/gate/ios/").size(), 6u) << "the gateway was asked six times";
    EXPECT_FALSE(fs::exists(home.dir() + "/cache/" + std::string(kBundleId) + "/vq.cache"))
        << "only a gateway answer is cached";
}

TEST_F(AppProcess, APushedPayloadsUrlOpensAPushedPage) {
    ASSERT_NO_FATAL_FAILURE(serveGateway(configuration()));
    home.start({});
    ASSERT_TRUE(pageRequested("/home.html"));

    Json payload = {{"_j_uid", 42}, {"url", pages.url("/pushed.html")}, {"aps", {{"alert", "新消息"}}}};
    std::string file = writeFile("push.json", payload.dump());
    EXPECT_EQ(home.run({"--push-background", file}), 0) << "the running instance took it";
    ASSERT_TRUE(pageRequested("/pushed.html", 20));
    auto pushed = firstRequestFor("/pushed.html");
    EXPECT_TRUE(std::regex_match(pushed->header("x-app"), std::regex("[0-9A-F-]{36}")));
}

TEST_F(AppProcess, ABadPushFileIsRefusedByTheRunningInstance) {
    ASSERT_NO_FATAL_FAILURE(serveGateway(configuration()));
    home.start({});
    ASSERT_TRUE(pageRequested("/home.html"));
    std::string notJson = writeFile("bad.json", "{not json");
    EXPECT_EQ(home.run({"--push", notJson}), 1);
    EXPECT_EQ(home.run({"--push", home.dir() + "/missing.json"}), 1);
    EXPECT_EQ(home.run({"--no-such-option"}), 2);
}

TEST_F(AppProcess, ASchemeUrlOpensItsPageOnceTheConfigurationIsLoaded) {
    std::atomic<long long> openedAt{0};
    pages.route("GET", "/scheme.html", [&](const Request&) {
        openedAt = now();
        return Reply::html("<!DOCTYPE html><title>scheme</title>");
    });
    // The gateway takes its time: the URL has to wait for the configuration.
    ASSERT_NO_FATAL_FAILURE(serveGateway(configuration(), 3));
    std::string target = pages.url("/scheme.html");
    home.start({"vqapp://app?url=" + target});
    ASSERT_TRUE(pageRequested("/scheme.html"));
    ASSERT_NE(answeredAt.load(), 0);
    EXPECT_GT(openedAt.load(), answeredAt.load()) << "opened after the configuration arrived";

    // A second start hands its URL to the running instance.
    std::string later = pages.url("/later.html");
    EXPECT_EQ(home.run({"vqapp://app?url=" + later}), 0);
    EXPECT_TRUE(pageRequested("/later.html", 20));
}

TEST_F(AppProcess, TheScreenshotOptionsLeaveAPictureAndQuit) {
    ASSERT_NO_FATAL_FAILURE(serveGateway(configuration()));
    std::string png = home.dir() + "/shot.png";
    EXPECT_EQ(home.run({"--device", "iphonese", "--screenshot", png, "--screenshot-after", "1",
                        "--quit-after-screenshot"}, 60),
              0);
    ASSERT_TRUE(fs::exists(png));
    std::ifstream in(png, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    auto be32 = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    EXPECT_EQ(be32(16), 320) << "the device's width";
    EXPECT_EQ(be32(20), 568) << "and height";
    EXPECT_EQ(home.run({"--device", "nokia3310"}), 2);
}

TEST(AppCommandLine, TheApplicationIdComesFromTheBundleIdentifier) {
    struct Case {
        const char* bundle;
        const char* id;
    } cases[] = {
        {"com.velomira.demo", "com.velomira.demo"},
        {"com.velomira.my app", "com.velomira.my_app"},
        {"com.2048.game", "com._2048.game"},
        {"demo", "vqapp.demo"},
        {"com..demo.", "com.demo"},
        {"", "vqapp.app"},
    };
    for (const auto& k : cases) EXPECT_EQ(platform::gtk::applicationIdFor(k.bundle), k.id) << k.bundle;
}

TEST(AppCommandLine, BundlePushesAndUrlsAreTakenOutOfTheArguments) {
    std::vector<std::string> args{"vqapp", "--bundle", "/b", "--push=/p1.json", "--device", "iphonese",
                                  "--push-background", "/p2.json", "vqapp://app?url=x", "--", "--odd"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    platform::gtk::AppArguments parsed;
    std::string error;
    // The device option is another parser's: it is an unknown option here.
    EXPECT_FALSE(platform::gtk::parseAppArguments(argc, argv.data(), parsed, error));
    EXPECT_NE(error.find("--device"), std::string::npos);
    EXPECT_EQ(argc, static_cast<int>(args.size())) << "left as it was";

    args.erase(args.begin() + 4, args.begin() + 6);
    argv.clear();
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    argc = static_cast<int>(args.size());
    ASSERT_TRUE(platform::gtk::parseAppArguments(argc, argv.data(), parsed, error)) << error;
    EXPECT_EQ(parsed.bundle, "/b");
    EXPECT_EQ(parsed.pushFiles, std::vector<std::string>{"/p1.json"});
    EXPECT_EQ(parsed.backgroundPushFiles, std::vector<std::string>{"/p2.json"});
    EXPECT_EQ(parsed.urls, (std::vector<std::string>{"vqapp://app?url=x", "--odd"}));
    EXPECT_EQ(argc, 1);

    std::vector<std::string> missing{"vqapp", "--push"};
    std::vector<char*> mv{missing[0].data(), missing[1].data(), nullptr};
    int mc = 2;
    platform::gtk::AppArguments none;
    EXPECT_FALSE(platform::gtk::parseAppArguments(mc, mv.data(), none, error));
    EXPECT_EQ(error, "--push needs a value");
}

}  // namespace
