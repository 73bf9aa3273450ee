#pragma once
// A shown root page with a bridge (see bridge_handlers_fixture.h), pictures
// served by the local server, and readers for the notes (HUDs) on screen.

#include "bridge_handlers_fixture.h"
#include "platform/core/bundle.h"
#include "platform/media/image.h"
#include "platform/net/image_downloader.h"
#include "platform/ui/hud.h"
#include "platform/ui/pasteboard.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace imagestest {

using platform::Json;
using testsupport::Reply;
using testsupport::Request;

// What the server was asked for, and how many pictures it served at once.
struct Served {
    std::mutex mutex;
    std::map<std::string, int> hits;
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    int hitsOf(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        return hits[path];
    }
    int total() {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (auto& [path, count] : hits) n += count;
        return n;
    }
};

inline std::string pngOf(int w, int h) {
    platform::Image image(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 180));
    auto png = image.pngData();
    return std::string(png.begin(), png.end());
}

class ImagesTest : public bridgetest::BridgeHandlersTest {
protected:
    void SetUp() override {
        BridgeHandlersTest::SetUp();
        platform::ImageDownloader::shared().clearMemory();
        platform::Pasteboard::install(nullptr);
        engineOf(root).setURL(std::string(kHome));
        engineOf(root).setTitle(std::string("Home"));
    }
    void TearDown() override {
        platform::ImageDownloader::shared().clearMemory();
        platform::Pasteboard::install(nullptr);
        BridgeHandlersTest::TearDown();
    }

    // A picture of w x h pixels at the path; `failures` first answers are 404.
    std::string serveImage(const std::string& path, int w = 40, int h = 30, int failures = 0) {
        auto body = pngOf(w, h);
        auto served = served_;
        auto left = std::make_shared<std::atomic<int>>(failures);
        server.route("GET", path, [served, body, path, left](const Request&) {
            {
                std::lock_guard<std::mutex> lock(served->mutex);
                ++served->hits[path];
            }
            int now = ++served->inFlight;
            int max = served->maxInFlight.load();
            while (now > max && !served->maxInFlight.compare_exchange_weak(max, now)) {
            }
            // Long enough for a second download to overlap, were one started.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            --served->inFlight;
            if (left->fetch_sub(1) > 0) return Reply::text("gone", 404);
            return Reply::bytes(body, "image/png");
        });
        return server.url(path);
    }
    std::string failingImage(const std::string& path) { return serveImage(path, 1, 1, 1 << 20); }

    // The configuration's switch sets `b` and `b23`.
    void switches(std::uint64_t b, std::int32_t b23 = 0) {
        Json c = config();
        c["b"] = b;
        c["b23"] = b23;
        model(c);
    }
    static std::uint64_t bits(std::initializer_list<int> on) {
        std::uint64_t b = 0;
        for (int n : on) b |= std::uint64_t{1} << n;
        return b;
    }

    // The label texts of the HUDs directly in the view (null: the window).
    std::vector<std::string> notes(const std::shared_ptr<platform::ui::View>& view = nullptr) {
        std::vector<std::string> out;
        for (auto& hud : platform::ui::HUD::allHUDsForView(view ? view : window)) out.push_back(hud->labelText());
        return out;
    }
    bool noted(const std::string& text, const std::shared_ptr<platform::ui::View>& view = nullptr) {
        for (auto& t : notes(view))
            if (t == text) return true;
        return false;
    }
    std::string localized(const std::string& key) { return platform::Bundle::main().localizedString(key); }
    bool waitFor(const std::function<bool()>& done) { return env.loop().runUntil(done, 10); }

    // Runs the main queue answer by answer until `done` (or about five
    // seconds), noting each progress of the first progress bar in `view`.
    void pump(const std::function<bool()>& done, const std::shared_ptr<platform::ui::View>& view) {
        for (int spins = 0; spins < 5000; ++spins) {
            for (auto& h : platform::ui::HUD::allHUDsForView(view))
                if (!hud && h->mode() == platform::ui::HUDMode::DeterminateHorizontalBar) hud = h;
            if (hud && (progress.empty() || progress.back() != hud->progress())) progress.push_back(hud->progress());
            if (done()) return;
            env.loop().runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::shared_ptr<platform::ui::HUD> hud;
    std::vector<double> progress;

    std::shared_ptr<Served> served_ = std::make_shared<Served>();
};

}  // namespace imagestest
