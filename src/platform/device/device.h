#pragma once
// The device the shell believes it runs on: a phone or tablet profile with
// its screen in points, scale, system version and model names. The window
// is sized after it; the Parts' version and idiom branches read it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class Idiom { Phone = 0, Pad = 1 };

struct DeviceProfile {
    std::string name;  // "iphone8" …
    Idiom idiom = Idiom::Phone;
    double width = 375;  // portrait screen size in points
    double height = 667;
    double scale = 2;
    std::string systemName = "iOS";
    std::string systemVersion = "11.0";
    std::string model = "iPhone";        // the generic model name
    std::string machine = "iPhone10,1";  // the hardware machine identifier
    // The system's build and its WebKit, which the device's own web view
    // names in its user agent; they belong to `systemVersion`.
    std::string systemBuild = "15A372";
    std::string webKitVersion = "604.1.38";
};

class Device {
public:
    // The profiles a user can pick with --device.
    static const std::vector<DeviceProfile>& profiles();
    static std::optional<DeviceProfile> profileNamed(const std::string& name);

    static const DeviceProfile& current();
    static void setCurrent(const DeviceProfile& profile);
    // Override the system version of the current profile ("9.3", "11.0").
    static void setSystemVersion(const std::string& version);
    // The system version's major number (11 for "11.0").
    static int systemMajorVersion();
    static bool isPhone() { return current().idiom == Idiom::Phone; }
    // The user agent the device's own web view reports: a mobile WebKit
    // agent naming the device kind and its system version, so that sites
    // serve the layout they serve that device.
    static std::string webViewUserAgent();

    // Interface orientation: 1 portrait, 2 upside down, 3 landscape right,
    // 4 landscape left (0 unknown). Observers see each change.
    static int orientation();
    static void setOrientation(int orientation);
    static void onOrientationChange(std::function<void(int)> observer);
    static bool isLandscape() { return orientation() == 3 || orientation() == 4; }
    // The screen size in points for the current orientation.
    static double screenWidth();
    static double screenHeight();

    // A persistent identifier shared by every application of this user
    // (kept under the XDG data home), made on first use.
    static std::string identifier();
};

}  // namespace platform
