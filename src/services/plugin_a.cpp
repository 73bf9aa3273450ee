/*
 * Serves two page calls from a dispatch table. getCurrentPosition asks for location access and
 * then runs doLocation, which takes the plugin's single callback slot, writes the location
 * manager's settings, and either asks for one fix or starts continuous updates; stop ends updates
 * and empties the slot. Fixes reach doCallback from the one-shot closure or from the manager's
 * didUpdateLocation, and both answer whatever callback the slot holds at that moment. The manager,
 * the slot and the watch flag are shared by all calls on one plugin, and resultObject turns each
 * fix into the JSON answer.
 */
#include "services/plugin_a.h"

#include "bridge/bridge_result.h"
#include "platform/ui/permission.h"
#include "services/plugin_methods.h"

#include <algorithm>
#include <cctype>
#include <charconv>

using platform::Json;
using platform::ui::AccessKind;
using platform::ui::Permission;

namespace {

constexpr int kLocationTimeout = 10;
constexpr int kReGeocodeTimeout = 10;

// Lengths must match first; then each byte is compared after tolower, cast through unsigned char
// so bytes above 127 never reach tolower as negative values. For example, "bd09Ll" equals
// "BD09LL", but "BD09 " does not.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    std::string lower(b);
    return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A single-precision value written as its shortest decimal form, so that
// 0.8f reads 0.8 in the page and not 0.800000011920929.
double singlePrecision(float value) {
    char text[32];
    // to_chars of a float writes the shortest text that reads back as the same float, and reading
    // that text as a double keeps the short decimal; if writing fails, out keeps the plainly
    // widened value.
    auto written = std::to_chars(text, text + sizeof text, value);
    double out = value;
    if (written.ec == std::errc()) std::from_chars(text, written.ptr, out);
    return out;
}

}  // namespace

bool PluginA::perform(const std::string& method, const Arg& arg) {
    static const plugin_methods::Table<PluginA> table = {
        {"getCurrentPosition", &PluginA::getCurrentPosition},
        {"stop", &PluginA::stop},
    };
    return plugin_methods::perform(*this, table, method, arg);
}

// A JSON string "wgs84" gives WGS84, while a number such as 3, an array or null never reaches the
// string tests and gives GCJ02.
BaiduCoordinateType PluginA::coordinateTypeOf(const Json& value) {
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (equalsIgnoringCase(text, "BD09LL")) return BaiduCoordinateType::BD09LL;
        if (equalsIgnoringCase(text, "BD09")) return BaiduCoordinateType::BD09;
        if (equalsIgnoringCase(text, "WGS84")) return BaiduCoordinateType::WGS84;
    }
    return BaiduCoordinateType::GCJ02;
}

std::string PluginA::coordinateTypeName(BaiduCoordinateType type) {
    switch (type) {
        case BaiduCoordinateType::BD09LL: return "bd09ll";
        case BaiduCoordinateType::BD09: return "bd09";
        case BaiduCoordinateType::WGS84: return "wgs84";
        case BaiduCoordinateType::GCJ02: return "gcj02";
    }
    return "gcj02";
}

void PluginA::getCurrentPosition(const Arg& arg) {
    // Only a weak pointer goes into the permission callback, so a pending request does not keep
    // the plugin alive; if the plugin is gone by the answer, a granted request does nothing.
    std::weak_ptr<PluginBase> weak = weak_from_this();
    Permission::request(AccessKind::Location, [weak, arg](bool granted, bool decidedNow) {
        if (granted) {
            if (auto self = std::static_pointer_cast<PluginA>(weak.lock())) self->doLocation(arg);
            return;
        }
        // Someone who refused just now needs no reminder.
        if (!decidedNow) Permission::showSettingsAlert("loc_n");
    });
}

void PluginA::doLocation(const Arg& arg) {
    // The manager is made once, on the first granted call, and then reused. The delegate pointer
    // uses the aliasing constructor, so it shares the plugin's ownership while pointing at its
    // delegate base.
    if (!manager_) {
        manager_ = BaiduLocationManager::make();
        manager_->setDelegate(std::shared_ptr<BaiduLocationManagerDelegate>(shared_from_this(), this));
    }
    // Stopping first ends the watch of any earlier call, so continuous updates never reach the
    // callback about to take the slot unless this call asks to watch.
    manager_->stopUpdatingLocation();
    // The older call is never answered.
    callback_ = arg.callback();

    const Json& data = arg.data();
    watch_ = plugin_methods::flagAt(data, "watch");
    auto coorType = data.find("coorType");
    auto& settings = manager_->settings();
    // The settings are rewritten on every call, and doCallback reads the coordinate type back from
    // them, so every later answer carries this call's "coorType".
    settings.coordinateType = coordinateTypeOf(coorType == data.end() ? Json() : *coorType);
    settings.distanceFilter = BaiduLocationSettings::kDistanceFilterNone;
    settings.desiredAccuracy = BaiduLocationSettings::kAccuracyBest;
    settings.activityType = BaiduLocationSettings::kActivityAutomotiveNavigation;
    settings.pausesLocationUpdatesAutomatically = false;
    settings.allowsBackgroundLocationUpdates = false;
    settings.locationTimeout = kLocationTimeout;
    settings.reGeocodeTimeout = kReGeocodeTimeout;

    if (watch_) {
        manager_->startUpdatingLocation();
        return;
    }
    std::weak_ptr<PluginBase> weak = weak_from_this();
    manager_->requestLocation(true, true,
                              [weak](const std::optional<BaiduLocation>& location, BaiduNetworkState,
                                     const std::optional<BaiduLocationError>& error) {
                                  auto self = std::static_pointer_cast<PluginA>(weak.lock());
                                  if (!self) return;
                                  // Whoever holds the slot now gets this fix. A watch that
                                  // took the slot meanwhile keeps it: it answers every
                                  // update until "a.stop" or the next call.
                                  self->doCallback(location, error);
                                  // Emptying the slot after a one-shot answer means a second fix
                                  // for the same slot finds nothing. If a newer one-shot call took
                                  // the slot before this fix arrived, that call's own fix later
                                  // finds the slot empty and is dropped.
                                  if (!self->watch_) self->callback_ = nullptr;
                              });
}

void PluginA::stop(const Arg&) {
    if (!manager_) return;
    manager_->stopUpdatingLocation();
    // With the slot empty, a one-shot fix that is still pending is dropped by doCallback.
    callback_ = nullptr;
}

void PluginA::didUpdateLocation(BaiduLocationManager&, const std::optional<BaiduLocation>& location,
                                const std::optional<BaiduLocationError>& error) {
    doCallback(location, error);
}

void PluginA::doCallback(const std::optional<BaiduLocation>& location, const std::optional<BaiduLocationError>& error) {
    if (!callback_) return;
    // The type comes from the current settings, or GCJ02 when no manager exists.
    auto type = manager_ ? manager_->settings().coordinateType : BaiduCoordinateType::GCJ02;
    // Copied: answering may run page code that calls again and retakes the slot.
    BridgeCallback callback = callback_;
    callbackJson(resultObject(location, error, type), callback);
}

Json PluginA::resultObject(const std::optional<BaiduLocation>& location, const std::optional<BaiduLocationError>& error,
                           BaiduCoordinateType type) {
    BaiduCoordinate position;
    // The position stays default-constructed when there is an error or no coordinate, but the
    // address below still comes from the location's reverse geocode whenever one is present.
    if (!error && location && location->location) position = *location->location;
    const BaiduReverseGeocode none;
    const BaiduReverseGeocode& address = location && location->reverseGeocode ? *location->reverseGeocode : none;

    Json pois = Json::array();
    for (const auto& poi : address.pois)
        pois.push_back({{"id", poi.uid}, {"name", poi.name}, {"reliability", singlePrecision(poi.reliability)}});

    // "success" is 1 only without an error, and "locType" is always 0; "locTypeDescription" holds
    // the error's localized description or is empty.
    return Json{
        {"success", error ? 0 : 1},
        {"locType", 0},
        {"locTypeDescription", error ? error->localizedDescription : std::string()},
        {"coorType", coordinateTypeName(type)},
        {"latitude", position.latitude},
        {"longitude", position.longitude},
        {"altitude", position.altitude},
        {"adCode", address.adCode},
        {"streetNumber", address.streetNumber},
        {"street", address.street},
        {"district", address.district},
        {"city", address.city},
        {"cityCode", address.cityCode},
        {"province", address.province},
        {"country", address.country},
        {"countryCode", address.countryCode},
        {"locationDescribe", address.locationDescribe},
        {"locationID", location ? location->locationID : std::string()},
        {"poi", pois},
    };
}
