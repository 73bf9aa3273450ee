#pragma once
// The application object: its state (active, inactive, background), badge,
// idle timer, opening URLs in the system, the status bar, and the
// interface orientation that follows the device within what the top view
// controller supports.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class ViewController;
class Window;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

// Orientation masks: bit n stands for orientation n.
namespace orientation_mask {
constexpr int Portrait = 1 << 1;                                // 2
constexpr int PortraitUpsideDown = 1 << 2;                      // 4
constexpr int LandscapeRight = 1 << 3;                          // 8: orientation 3
constexpr int LandscapeLeft = 1 << 4;                           // 16: orientation 4
constexpr int Landscape = LandscapeRight | LandscapeLeft;       // 24
constexpr int All = Portrait | PortraitUpsideDown | Landscape;  // 30
constexpr int AllButUpsideDown = Portrait | Landscape;          // 26
}  // namespace orientation_mask

// The status bar: drawn by the backend at the top of the window.
struct StatusBar {
    static constexpr double kHeight = 20;
    bool hidden = false;
    // 0: dark text (for light backgrounds), 1: light text.
    int style = 0;
};

class Application {
public:
    // The one application object (a fresh one for each main run loop, so
    // that every test starts clean).
    static Application& shared();

    ApplicationState state() const { return state_; }
    // Observers see every change, after it happened.
    void setState(ApplicationState state);
    int addStateObserver(std::function<void(ApplicationState)> observer);
    void removeStateObserver(int id);

    int badgeNumber() const { return badge_; }
    void setBadgeNumber(int badge);

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled);

    // ---- URLs handed to the system ----
    // Installed by the backend (or a test): opens a URL with the desktop's
    // handler and answers whether it could. Absent: nothing opens.
    using UrlOpener = std::function<bool(const std::string& url)>;
    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }
    // Hands the URL to the system; answers the opener's answer.
    bool openURL(const std::string& url);
    // Every URL handed to the system, in order.
    const std::vector<std::string>& openedURLs() const { return opened_; }
    std::string lastOpenedURL() const { return opened_.empty() ? std::string() : opened_.back(); }
    // The URL of this application's page in the system settings.
    static constexpr const char* kOpenSettingsURL = "app-settings:";

    // Sends the application to the background (the home button). With a
    // suspender installed the window goes away and the state follows it.
    void suspend();
    // Installed by the backend: sends the application's window away (the
    // desktop's minimise); answers false when it cannot, and the state
    // then changes at once.
    using Suspender = std::function<bool()>;
    void setSuspender(Suspender suspender) { suspender_ = std::move(suspender); }
    bool isSuspended() const { return state_ == ApplicationState::Background; }

    // ---- status bar ----
    const StatusBar& statusBar() const { return statusBar_; }
    bool isStatusBarHidden() const { return statusBar_.hidden; }
    int statusBarStyle() const { return statusBar_.style; }
    // The interface orientation (platform::Device::orientation()).
    int statusBarOrientation() const;
    // Direct settings; the next appearance update of a view controller
    // recomputes both from the controllers.
    void setStatusBarHidden(bool hidden);
    void setStatusBarStyle(int style);
    // Asks the key window's controllers (the presented one on top, or the
    // navigation controller's top page) for hidden and style.
    void updateStatusBarAppearance();

    // ---- orientation ----
    // The device's physical orientation (0 unknown, 1 to 4 as the
    // interface's). Setting it turns the interface along when the top
    // view controller allows it (shouldAutorotate and its mask).
    int deviceOrientation() const { return deviceOrientation_; }
    void setDeviceOrientation(int orientation);
    // Whether the device object answers a named operation; it answers
    // "setOrientation:" and the "orientation" value.
    static bool deviceRespondsTo(const std::string& selector);
    // Turns the interface to the device orientation when allowed, or to an
    // orientation the top controller supports when the current one is not.
    void attemptRotationToDeviceOrientation();
    // The controller that decides rotation and the status bar: the key
    // window's root, or what it presents on top.
    std::shared_ptr<ViewController> topmostController() const;

    // Observers of the interface orientation (after the windows resized).
    int addOrientationObserver(std::function<void(int)> observer);
    void removeOrientationObserver(int id);

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    Application();

private:
    void rotateInterface(int orientation);

    ApplicationState state_ = ApplicationState::Active;
    int badge_ = 0;
    bool idleTimerDisabled_ = false;
    UrlOpener opener_;
    Suspender suspender_;
    std::vector<std::string> opened_;
    StatusBar statusBar_;
    int deviceOrientation_;
    int nextObserver_ = 1;
    std::vector<std::pair<int, std::function<void(ApplicationState)>>> stateObservers_;
    std::vector<std::pair<int, std::function<void(int)>>> orientationObservers_;
};

}  // namespace platform::ui
