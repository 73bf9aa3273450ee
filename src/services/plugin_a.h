#pragma once
// Plugin "a": the device's position through the Baidu location service.
// "a.getCurrentPosition" answers one fix with its address, or with "watch"
// every location update through the same page callback until "a.stop" or
// the next "a.getCurrentPosition". Each fix is answered as the JSON text of
// one result object; a call whose location access is refused gets no answer.

#include "bridge/plugin_base.h"
#include "platform/core/json.h"
#include "sdk/baidu_location.h"

#include <memory>
#include <optional>
#include <string>

class PluginA : public PluginBase, public BaiduLocationManagerDelegate {
public:
    using PluginBase::PluginBase;

    bool perform(const std::string& method, const Arg& arg) override;

    // Asks for location access, then doLocation; no answer when refused
    // (the settings alert unless the person refused just now).
    void getCurrentPosition(const Arg& arg);
    // Takes the callback slot, applies the settings and starts one fix or
    // the continuous updates.
    void doLocation(const Arg& arg);
    // Ends a running watch and forgets the pending callback.
    void stop(const Arg& arg);
    // Answers the callback in the slot, if any, with the fix's result object.
    void doCallback(const std::optional<BaiduLocation>& location, const std::optional<BaiduLocationError>& error);

    // ---- location-manager delegate ----
    void didUpdateLocation(BaiduLocationManager& manager, const std::optional<BaiduLocation>& location,
                           const std::optional<BaiduLocationError>& error) override;

    // ---- the data of a call and of its answer ----
    // "coorType", compared without regard to case with "BD09LL", "BD09" and
    // "WGS84"; anything else, or none, is GCJ02.
    static BaiduCoordinateType coordinateTypeOf(const platform::Json& value);
    static std::string coordinateTypeName(BaiduCoordinateType type);
    // The result object of one fix.
    static platform::Json resultObject(const std::optional<BaiduLocation>& location,
                                       const std::optional<BaiduLocationError>& error, BaiduCoordinateType type);

    // ---- state (tests, diagnostics) ----
    // Null before the first location call that was granted access.
    const std::shared_ptr<BaiduLocationManager>& manager() const { return manager_; }
    const BridgeCallback& callback() const { return callback_; }
    bool watch() const { return watch_; }

private:
    std::shared_ptr<BaiduLocationManager> manager_;
    BridgeCallback callback_;
    bool watch_ = false;
};
