/*
 * Supplies location fixes to callers and delegates from a scripted list or a JSON file, in the
 * Baidu location manager's shape. parseSource and parseFix turn JSON into a Source of Fix values,
 * and currentSource picks which source to read each time a fix is needed. requestLocation answers
 * once, asynchronously, with the first fix. startUpdatingLocation runs tick repeatedly on the main
 * loop, one fix per interval. Permission is checked before any source is read. A generation
 * counter shared by start, stop and tick lets a stop or restart make every tick already scheduled
 * return at once.
 */
#include "sdk/baidu_location.h"

#include "platform/core/checked_number.h"
#include "platform/core/crypto.h"
#include "platform/core/diagnostics.h"
#include "platform/core/json_text.h"
#include "platform/core/paths.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/loop_scope.h"
#include "platform/ui/permission.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

using platform::Json;

namespace {

// The loop and loopSeen fields let mainLoopChanged detect a new main loop, so a source scripted
// under one loop is dropped under the next.
struct Scripted {
    std::optional<BaiduLocationManager::Source> source;
    std::weak_ptr<platform::RunLoop> loop;
    bool loopSeen = false;
};

// Scripted fixes belong to one main loop: each test starts without any.
std::optional<BaiduLocationManager::Source>& scripted() {
    static Scripted s;
    if (platform::ui::detail::mainLoopChanged(s.loop, s.loopSeen)) s.source.reset();
    return s.source;
}

std::string textAt(const Json& object, const char* key) { return platform::jsonTextAt(object, key).value_or(""); }

// Fails on a missing key, a non-number, or a non-finite value; out may already hold the value when
// the result is false.
bool numberAt(const Json& object, const char* key, double& out) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return false;
    out = it->get<double>();
    return std::isfinite(out);
}

// A number narrowed to its field's type; absent when missing, of another
// kind, or past what the field holds.
template <class T>
std::optional<T> fieldAt(const Json& object, const char* key) {
    // A missing key gives absent here, and checkedNumber decides wrong kinds and out-of-range
    // values; callers default absent to zero.
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return platform::checkedNumber<T>(*it);
}

std::optional<BaiduLocationManager::Fix> parseFix(const Json& json, std::size_t index, std::string& error) {
    // The index in the message locates the bad entry, e.g. "fix 2: position out of range" for the
    // third element of a list.
    auto fail = [&](const std::string& why) {
        error = "fix " + std::to_string(index) + ": " + why;
        return std::nullopt;
    };
    if (!json.is_object()) return fail("not an object");
    BaiduLocationManager::Fix fix;
    BaiduCoordinate c;
    bool hasLat = json.contains("latitude"), hasLon = json.contains("longitude");
    // Either coordinate alone is an error; neither leaves the fix with no position, which is
    // allowed.
    if (hasLat || hasLon) {
        if (!numberAt(json, "latitude", c.latitude) || !numberAt(json, "longitude", c.longitude))
            return fail("\"latitude\" and \"longitude\" must both be numbers");
        // Bounds are inclusive: latitude 90 and longitude -180 pass, 90.5 fails.
        if (std::fabs(c.latitude) > 90 || std::fabs(c.longitude) > 180) return fail("position out of range");
        if (json.contains("altitude") && !numberAt(json, "altitude", c.altitude))
            return fail("\"altitude\" must be a number");
        fix.location.location = c;
    }
    fix.location.locationID = textAt(json, "locationID");
    if (auto it = json.find("address"); it != json.end()) {
        if (!it->is_object()) return fail("\"address\" must be an object");
        const Json& a = *it;
        BaiduReverseGeocode r;
        r.country = textAt(a, "country");
        r.countryCode = textAt(a, "countryCode");
        r.province = textAt(a, "province");
        r.city = textAt(a, "city");
        r.cityCode = textAt(a, "cityCode");
        r.district = textAt(a, "district");
        r.street = textAt(a, "street");
        r.streetNumber = textAt(a, "streetNumber");
        r.adCode = textAt(a, "adCode");
        r.locationDescribe = textAt(a, "locationDescribe");
        fix.location.reverseGeocode = r;
    }
    if (auto it = json.find("poi"); it != json.end()) {
        if (!it->is_array()) return fail("\"poi\" must be a list");
        // A "poi" list without an "address" still creates a reverse geocode, with empty address
        // fields, to hold the points.
        if (!fix.location.reverseGeocode) fix.location.reverseGeocode = BaiduReverseGeocode{};
        for (const auto& p : *it) {
            if (!p.is_object()) return fail("a point of interest must be an object");
            // A missing or unusable reliability becomes 0 instead of failing the fix.
            fix.location.reverseGeocode->pois.push_back(
                {textAt(p, "id"), textAt(p, "name"), fieldAt<float>(p, "reliability").value_or(0.0f)});
        }
    }
    if (auto it = json.find("error"); it != json.end()) {
        if (!it->is_object()) return fail("\"error\" must be an object");
        // A missing or non-integer code becomes 0; the error travels with the fix's location
        // rather than replacing it.
        fix.error = BaiduLocationError{fieldAt<int>(*it, "code").value_or(0), textAt(*it, "description")};
    }
    return fix;
}

std::optional<BaiduLocationManager::Source> readFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    // Opened in binary so the bytes reach the JSON parser unchanged; a missing file's message
    // names the path that was tried.
    if (!in) {
        error = "no location source: set VQ_LOCATION_FILE or write " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto json = platform::parseJson(text.str());
    if (!json) {
        error = path + " is not JSON";
        return std::nullopt;
    }
    auto source = BaiduLocationManager::parseSource(*json, error);
    // Parse errors are prefixed with the path so a caller sees which file held the bad fix.
    if (!source) error = path + ": " + error;
    return source;
}

void later(std::function<void()> task) {
    // Without a shared main loop the task runs at once, so requestLocation can then complete
    // before it returns.
    if (platform::RunLoop::mainShared())
        platform::RunLoop::main().post(std::move(task));
    else
        task();
}

const BaiduLocationError kAccessDenied{BaiduLocationManager::kErrorAccessDenied,
                                       "Location access is not allowed for this application."};
const BaiduLocationError kServicesOff{BaiduLocationManager::kErrorServicesOff, "Location services are switched off."};

// Why no fix can be taken now; absent when one can.
std::optional<BaiduLocationError> accessProblem() {
    using platform::ui::Permission;
    // Permission is tested first, so with access denied and services off the reported error is
    // kAccessDenied.
    if (!Permission::isGranted(Permission::status(platform::ui::AccessKind::Location))) return kAccessDenied;
    if (!Permission::locationServicesEnabled()) return kServicesOff;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<BaiduLocationManager> BaiduLocationManager::make() { return std::make_shared<BaiduLocationManager>(); }

std::optional<BaiduLocationManager::Source> BaiduLocationManager::parseSource(const Json& json, std::string& error) {
    Source source;
    const Json* fixes = &json;
    // Only an object with "fixes" is the wrapper form; any other object is read as one fix, so
    // "interval" there is ignored.
    if (json.is_object() && json.contains("fixes")) {
        fixes = &json["fixes"];
        if (json.contains("interval")) {
            double interval = 0;
            // Zero or negative intervals are rejected; e.g. {"interval": 2, "fixes": [a, b]} gives
            // two fixes two seconds apart.
            if (!numberAt(json, "interval", interval) || interval <= 0) {
                error = "\"interval\" must be a positive number of seconds";
                return std::nullopt;
            }
            source.interval = interval;
        }
    }
    // "fixes" may itself be a single object; a number, string or null adds nothing and ends in "no
    // fix" below.
    if (fixes->is_object()) {
        auto fix = parseFix(*fixes, 0, error);
        if (!fix) return std::nullopt;
        source.fixes.push_back(*fix);
    } else if (fixes->is_array()) {
        for (std::size_t i = 0; i < fixes->size(); ++i) {
            auto fix = parseFix((*fixes)[i], i, error);
            if (!fix) return std::nullopt;
            source.fixes.push_back(*fix);
        }
    }
    // The non-empty rule lets callers take fixes.front() or the last fix without checking.
    if (source.fixes.empty()) {
        error = "no fix";
        return std::nullopt;
    }
    return source;
}

std::string BaiduLocationManager::defaultSourcePath() { return platform::Paths::configDirectory() + "/location.json"; }

std::optional<BaiduLocationManager::Source> BaiduLocationManager::currentSource(std::string& error) {
    // A scripted empty list fails like a file with no fix instead of falling through to the files.
    if (auto& s = scripted()) {
        if (s->fixes.empty()) {
            error = "no fix";
            return std::nullopt;
        }
        return s;
    }
    // An empty environment variable or setting is skipped, not read as a path.
    if (const char* env = std::getenv("VQ_LOCATION_FILE"); env && *env) return readFile(env, error);
    if (auto setting = platform::UserDefaults::standard().string("sdk.baidu.locationFile");
        setting && !setting->empty())
        return readFile(*setting, error);
    return readFile(defaultSourcePath(), error);
}

void BaiduLocationManager::setScriptedFixes(std::optional<std::vector<Fix>> fixes, double interval) {
    if (!fixes) {
        scripted().reset();
        return;
    }
    // A non-positive interval becomes 1 second, since scripted fixes bypass parseSource's check.
    scripted() = Source{std::move(*fixes), interval > 0 ? interval : 1};
}

bool BaiduLocationManager::requestLocation(bool withReGeocode, bool withNetworkState, Completion completion) {
    // Checked before scheduling, so nothing runs and no source is read.
    if (!completion) return false;
    // The source is read when the task runs, not when the request is made, so a change in between
    // is seen.
    later([withReGeocode, withNetworkState, completion = std::move(completion)] {
        BaiduNetworkState state = withNetworkState ? BaiduNetworkState::WiFi : BaiduNetworkState::Unknown;
        if (auto problem = accessProblem()) {
            completion(std::nullopt, state, *problem);
            return;
        }
        std::string why;
        auto source = currentSource(why);
        if (!source) {
            platform::errorLine() << "[BaiduLocation] " << why << "\n";
            completion(std::nullopt, state, BaiduLocationError{kErrorNoSource, why});
            return;
        }
        Fix fix = source->fixes.front();
        if (!withReGeocode) fix.location.reverseGeocode.reset();
        // A fresh identifier is made for each answer, so two requests on a fix without
        // "locationID" get different IDs.
        if (fix.location.locationID.empty()) fix.location.locationID = platform::makeUuid();
        completion(fix.location, state, fix.error);
    });
    return true;
}

void BaiduLocationManager::startUpdatingLocation() {
    // A second start while updating is ignored and keeps the running sequence and its index.
    if (updating_) return;
    updating_ = true;
    // Bumping the generation before the first tick makes any tick left from an earlier start
    // return at once.
    unsigned generation = ++generation_;
    // Empty unless the manager is owned by a shared_ptr, as make provides; the tick then never
    // runs.
    std::weak_ptr<BaiduLocationManager> weak = weak_from_this();
    later([weak, generation] {
        if (auto self = weak.lock()) self->tick(generation, 0);
    });
}

void BaiduLocationManager::stopUpdatingLocation() {
    updating_ = false;
    // Start, stop, start gives generations 1, 2, 3, so a tick scheduled under 1 finds a mismatch
    // and ends even though updating_ is true again.
    ++generation_;
}

void BaiduLocationManager::tick(unsigned generation, std::size_t index) {
    if (!updating_ || generation != generation_) return;
    // Failures keep this 1-second default, so a missing file or denied access is retried every
    // second.
    double interval = 1;
    std::string why;
    auto problem = accessProblem();
    // The source is read again on every tick, so edits to the file show in the next update.
    auto source = problem ? std::nullopt : currentSource(why);
    auto delegate = delegate_.lock();
    if (problem) {
        if (delegate) delegate->didFailWithError(*this, *problem);
    } else if (!source) {
        if (delegate) delegate->didFailWithError(*this, BaiduLocationError{kErrorNoSource, why});
    } else {
        interval = source->interval;
        // The index is clamped to repeat the last fix: with 3 fixes, index 5 reads fixes[2].
        Fix fix = source->fixes[std::min(index, source->fixes.size() - 1)];
        if (!settings_.locatingWithReGeocode) fix.location.reverseGeocode.reset();
        if (fix.location.locationID.empty()) fix.location.locationID = platform::makeUuid();
        // Without a live delegate the update is dropped but the ticks keep being scheduled.
        if (delegate) delegate->didUpdateLocation(*this, fix.location, fix.error);
    }
    // The delegate may have stopped the updates, or gone with the manager's owner.
    if (!updating_ || generation != generation_ || !platform::RunLoop::mainShared()) return;
    std::weak_ptr<BaiduLocationManager> weak = weak_from_this();
    // The next tick carries index + 1 and this generation; the weak pointer lets a destroyed
    // manager end the chain.
    platform::RunLoop::main().schedule(interval, [weak, generation, index] {
        if (auto self = weak.lock()) self->tick(generation, index + 1);
    });
}
