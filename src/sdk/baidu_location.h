#pragma once
// Stand-in for the Baidu location library: a location manager with its
// settings, a one-fix request with reverse geocode (address, place
// description, points of interest), continuous updates reported to a
// delegate, and stop.
//
// The desktop has no location service of the phone's kind. Positions come
// from a list of fixes, first found wins:
//   1. fixes scripted in this process (setScriptedFixes; tests);
//   2. the JSON file named by the environment variable VQ_LOCATION_FILE;
//   3. the JSON file named by the user default "sdk.baidu.locationFile";
//   4. location.json in the application's config folder
//      ($XDG_CONFIG_HOME/<bundle id>/location.json).
// The file holds one fix, a list of fixes, or
// {"interval": seconds between updates (default 1), "fixes": [...]}. A fix:
//   {"latitude": 31.23, "longitude": 121.47, "altitude": 4.5,
//    "locationID": "...",
//    "address": {"country", "countryCode", "province", "city", "cityCode",
//                "district", "street", "streetNumber", "adCode",
//                "locationDescribe"},
//    "poi": [{"id", "name", "reliability"}],
//    "error": {"code": 2, "description": "..."}}
// every key optional; a fix without "latitude" and "longitude" has no
// position. Positions are reported as the source gives them, whatever
// coordinate type is asked for: the stand-in converts no datum.
//
// The round trip: a one-fix request is answered later on the main queue
// with the first fix (its address only when reverse geocode was asked
// for); continuous updates report the fixes in order to the delegate, the
// first at once and then one per interval, repeating the last one; without
// a usable source the request is answered with an error and updates report
// a failure. Without location access, or with location services switched
// off (platform::ui::Permission, VQ_LOCATION_SERVICES), both fail the same
// way.

#include "platform/core/json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Coordinate systems a position can be asked in.
enum class BaiduCoordinateType { BD09LL = 0, BD09 = 1, WGS84 = 2, GCJ02 = 3 };

// The network the device is on when a fix is taken.
enum class BaiduNetworkState { Unknown = 0, WiFi = 1, Cellular = 2 };

struct BaiduCoordinate {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    bool operator==(const BaiduCoordinate&) const = default;
};

struct BaiduPoi {
    std::string uid;
    std::string name;
    float reliability = 0;
    bool operator==(const BaiduPoi&) const = default;
};

struct BaiduReverseGeocode {
    std::string country, countryCode, province, city, cityCode, district, street, streetNumber, adCode,
        locationDescribe;
    std::vector<BaiduPoi> pois;
    bool operator==(const BaiduReverseGeocode&) const = default;
};

// One fix: the position (absent when none was found), the address when a
// reverse geocode was made, and the service's identifier of the fix.
struct BaiduLocation {
    std::optional<BaiduCoordinate> location;
    std::optional<BaiduReverseGeocode> reverseGeocode;
    std::string locationID;
    bool operator==(const BaiduLocation&) const = default;
};

struct BaiduLocationError {
    int code = 0;
    std::string localizedDescription;
    bool operator==(const BaiduLocationError&) const = default;
};

// Settings of a location manager.
struct BaiduLocationSettings {
    // Distance filter and accuracy values of the platform: "none" and "best".
    static constexpr double kDistanceFilterNone = -1;
    static constexpr double kAccuracyBest = -1;
    // The platform's activity types (2: automotive navigation).
    static constexpr int kActivityAutomotiveNavigation = 2;

    BaiduCoordinateType coordinateType = BaiduCoordinateType::GCJ02;
    double distanceFilter = kDistanceFilterNone;
    double desiredAccuracy = kAccuracyBest;
    int activityType = 1;
    bool pausesLocationUpdatesAutomatically = true;
    bool allowsBackgroundLocationUpdates = false;
    // Seconds.
    int locationTimeout = 10;
    int reGeocodeTimeout = 10;
    // Continuous updates carry an address only with this on.
    bool locatingWithReGeocode = false;
    bool operator==(const BaiduLocationSettings&) const = default;
};

class BaiduLocationManager;

// Every callback runs on the main queue.
class BaiduLocationManagerDelegate {
public:
    virtual ~BaiduLocationManagerDelegate() = default;
    // One update of continuous location: a fix, an error, or both.
    virtual void didUpdateLocation(BaiduLocationManager& manager, const std::optional<BaiduLocation>& location,
                                   const std::optional<BaiduLocationError>& error) {
        (void)manager, (void)location, (void)error;
    }
    // Continuous location could not get a fix at all.
    virtual void didFailWithError(BaiduLocationManager& manager, const BaiduLocationError& error) {
        (void)manager, (void)error;
    }
    virtual void didUpdateHeading(BaiduLocationManager& manager, double heading) { (void)manager, (void)heading; }
    virtual void didChangeAuthorizationStatus(BaiduLocationManager& manager, int status) {
        (void)manager, (void)status;
    }
    virtual void didUpdateNetworkState(BaiduLocationManager& manager, BaiduNetworkState state) {
        (void)manager, (void)state;
    }
};

class BaiduLocationManager : public std::enable_shared_from_this<BaiduLocationManager> {
public:
    // Error codes of the stand-in.
    static constexpr int kErrorNoSource = 1;
    static constexpr int kErrorAccessDenied = 2;
    static constexpr int kErrorServicesOff = 3;

    static std::shared_ptr<BaiduLocationManager> make();

    // Held weakly.
    void setDelegate(std::weak_ptr<BaiduLocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<BaiduLocationManagerDelegate> delegate() const { return delegate_.lock(); }

    BaiduLocationSettings& settings() { return settings_; }
    const BaiduLocationSettings& settings() const { return settings_; }

    // Continuous updates to the delegate until stopUpdatingLocation.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }

    using Completion = std::function<void(const std::optional<BaiduLocation>& location, BaiduNetworkState state,
                                          const std::optional<BaiduLocationError>& error)>;
    // One fix, answered later on the main queue. Stopping updates does not
    // cancel it. Answers false (and never completes) without a completion.
    bool requestLocation(bool withReGeocode, bool withNetworkState, Completion completion);

    // ---- where fixes come from ----
    struct Fix {
        BaiduLocation location;
        std::optional<BaiduLocationError> error;
        bool operator==(const Fix&) const = default;
    };
    struct Source {
        std::vector<Fix> fixes;
        // Seconds between two updates.
        double interval = 1;
    };
    // Reads a source from JSON in the file form above; absent, with the
    // reason in `error`, when it holds no fix or a malformed one.
    static std::optional<Source> parseSource(const platform::Json& json, std::string& error);
    // The source in use now (scripted, else the file), or absent with the reason.
    static std::optional<Source> currentSource(std::string& error);
    // The file read when nothing is scripted and no setting names one.
    static std::string defaultSourcePath();
    // Tests: these fixes instead of any file (absent: back to the file).
    static void setScriptedFixes(std::optional<std::vector<Fix>> fixes, double interval = 1);

private:
    void tick(unsigned generation, std::size_t index);

    std::weak_ptr<BaiduLocationManagerDelegate> delegate_;
    BaiduLocationSettings settings_;
    bool updating_ = false;
    // Each start makes the updates of an earlier one stale.
    unsigned generation_ = 0;
};
