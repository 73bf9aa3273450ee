/*
 * Keeps the emulated device's process-wide state: the current screen profile, the orientation with
 * its observers, and a device identifier kept on disk. All of it lives in one function-local
 * State, created on first use and starting from the first entry of profiles(). Screen size and the
 * web view user agent are derived from whatever profile is current, so setCurrent or
 * setSystemVersion changes them for later calls.
 */
#include "platform/device/device.h"

#include "platform/core/paths.h"
#include "platform/core/plist.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace platform {

namespace {
struct State {
    DeviceProfile profile = Device::profiles().front();
    int orientation = 1;
    std::vector<std::function<void(int)>> observers;
    std::string identifier;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

const std::vector<DeviceProfile>& Device::profiles() {
    static const std::vector<DeviceProfile> list = {
        {"iphone8", Idiom::Phone, 375, 667, 2, "iOS", "11.0", "iPhone", "iPhone10,1", "15A372", "604.1.38"},
        {"iphonese", Idiom::Phone, 320, 568, 2, "iOS", "11.0", "iPhone", "iPhone8,4", "15A372", "604.1.38"},
        {"iphone8plus", Idiom::Phone, 414, 736, 3, "iOS", "11.0", "iPhone", "iPhone10,2", "15A372", "604.1.38"},
        {"ipad", Idiom::Pad, 768, 1024, 2, "iOS", "11.0", "iPad", "iPad7,5", "15A372", "604.1.38"},
    };
    return list;
}

std::optional<DeviceProfile> Device::profileNamed(const std::string& name) {
    for (const auto& p : profiles())
        if (p.name == name) return p;
    return std::nullopt;
}

const DeviceProfile& Device::current() { return state().profile; }

void Device::setCurrent(const DeviceProfile& profile) { state().profile = profile; }

void Device::setSystemVersion(const std::string& version) { state().profile.systemVersion = version; }

int Device::systemMajorVersion() {
    const std::string& v = current().systemVersion;
    int major = 0;
    // Reads leading digits only: "11.0" gives 11, and a version that does not start with a digit
    // gives 0.
    for (char c : v) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        major = major * 10 + (c - '0');
    }
    return major;
}

std::string Device::webViewUserAgent() {
    const auto& p = current();
    std::string version = p.systemVersion;
    std::replace(version.begin(), version.end(), '.', '_');
    // An iPad's web view says "CPU OS", a phone's "CPU iPhone OS"; neither
    // names Safari, which only the browser itself does.
    std::string platform = p.idiom == Idiom::Pad ? "iPad; CPU OS " + version : "iPhone; CPU iPhone OS " + version;
    // With the first profile this gives "Mozilla/5.0 (iPhone; CPU iPhone OS 11_0 like Mac OS X)
    // AppleWebKit/604.1.38 (KHTML, like Gecko) Mobile/15A372".
    return "Mozilla/5.0 (" + platform + " like Mac OS X) AppleWebKit/" + p.webKitVersion +
           " (KHTML, like Gecko) Mobile/" + p.systemBuild;
}

int Device::orientation() { return state().orientation; }

void Device::setOrientation(int orientation) {
    auto& s = state();
    // Setting the same value again notifies no one.
    if (s.orientation == orientation) return;
    s.orientation = orientation;
    // Iterating over a copy lets an observer register further observers while it is being called;
    // those are first called on the next change.
    auto observers = s.observers;
    for (auto& o : observers) o(orientation);
}

void Device::onOrientationChange(std::function<void(int)> observer) {
    state().observers.push_back(std::move(observer));
}

double Device::screenWidth() {
    const auto& p = current();
    // The profile's longer side is the width in landscape, e.g. 375 by 667 gives a width of 667
    // when isLandscape() holds and 375 otherwise.
    return isLandscape() ? std::max(p.width, p.height) : std::min(p.width, p.height);
}

double Device::screenHeight() {
    const auto& p = current();
    return isLandscape() ? std::min(p.width, p.height) : std::max(p.width, p.height);
}

std::string Device::identifier() {
    auto& s = state();
    // After the first call the identifier comes from memory, without touching the file.
    if (!s.identifier.empty()) return s.identifier;
    std::string path = Paths::dataHome() + "/vqapp-device/identifier";
    {
        std::ifstream in(path);
        std::string line;
        // A stored line has to be 36 characters, the length of a UUID in text form; anything else
        // is replaced by a new random UUID.
        if (in && std::getline(in, line) && line.size() == 36) return s.identifier = line;
    }
    uuid_t raw;
    uuid_generate_random(raw);
    // 36 characters plus the terminating NUL that uuid_unparse_upper writes.
    char text[37];
    uuid_unparse_upper(raw, text);
    s.identifier = text;
    // The newline is stripped again by getline when the file is read back.
    const std::string line = s.identifier + "\n";
    writeFileBytesAtomically(path, std::vector<std::uint8_t>(line.begin(), line.end()), FileAccess::UserOnly);
    return s.identifier;
}

}  // namespace platform
