/*
 * Hands the platform's application events to one delegate kept per main run loop, and gives the
 * delegate's newer URL entries their default fall-through to the older ones. A static slot holds
 * the delegate, the launch flag, the last state seen and the state-observer id, and is replaced
 * whenever the main run loop changes. launch comes first: it registers stateChanged with the
 * Application, and from then on each state change reaches the delegate as one-step life-cycle
 * calls.
 */
#include "platform/ui/application_delegate.h"

#include "platform/core/run_loop.h"
#include "platform/device/device.h"
#include "platform/ui/application.h"

namespace platform::ui {

void ApplicationDelegate::didReceiveRemoteNotification(Application& application, const Json& userInfo,
                                                       std::function<void(BackgroundFetchResult)> completionHandler) {
    didReceiveRemoteNotification(application, userInfo);
    if (completionHandler) completionHandler(BackgroundFetchResult::NoData);
}

// Only the source application is kept, and only when options is an object holding that key; the
// annotation passed on is an empty Json.
bool ApplicationDelegate::openURL(Application& application, const std::string& url, const Json& options) {
    std::optional<std::string> source;
    if (options.is_object()) source = jsonString(options, kOpenURLOptionsSourceApplicationKey);
    return openURL(application, url, source, Json());
}

// Both extras are dropped, so a delegate that overrides only handleOpenURL answers every form; by
// default the answer is false.
bool ApplicationDelegate::openURL(Application& application, const std::string& url,
                                  const std::optional<std::string>& sourceApplication, const Json& annotation) {
    (void)sourceApplication, (void)annotation;
    return handleOpenURL(application, url);
}

namespace {

struct Slot {
    const RunLoop* loop = nullptr;
    std::shared_ptr<ApplicationDelegate> delegate;
    bool launched = false;
    ApplicationState last = ApplicationState::Active;
    int observer = 0;
};

Slot& slot() {
    static Slot s;
    // A new main loop is a new process as far as the application goes.
    auto loop = RunLoop::mainShared().get();
    // Loop pointers are compared: a different main loop replaces the whole slot, which forgets the
    // delegate, the launch flag and the observer id.
    if (s.loop != loop) s = Slot{loop};
    return s;
}

// The new state is recorded even with no delegate, so later steps start from the right place.
// Active to Background reports resign active then enter background; Background to Active reports
// enter foreground then become active.
void stateChanged(ApplicationState state) {
    auto& s = slot();
    auto from = s.last;
    s.last = state;
    auto delegate = s.delegate;
    if (!delegate || from == state) return;
    auto& app = Application::shared();
    using S = ApplicationState;
    // Walk active <-> inactive <-> background one step at a time.
    if (from == S::Active) delegate->applicationWillResignActive(app);
    if (state == S::Background) {
        delegate->applicationDidEnterBackground(app);
        return;
    }
    if (from == S::Background) delegate->applicationWillEnterForeground(app);
    if (state == S::Active) delegate->applicationDidBecomeActive(app);
}

}  // namespace

void ApplicationEvents::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    slot().delegate = std::move(delegate);
}

std::shared_ptr<ApplicationDelegate> ApplicationEvents::delegate() { return slot().delegate; }

bool ApplicationEvents::launch(const Json& launchOptions) {
    auto& s = slot();
    if (s.launched) return true;
    s.launched = true;
    auto& app = Application::shared();
    // Inactive is set before stateChanged is registered, so this first step reaches no delegate;
    // last is set by hand for the same reason.
    app.setState(ApplicationState::Inactive);
    s.last = ApplicationState::Inactive;
    Json options = launchOptions.is_object() ? launchOptions : Json::object();
    bool answer = true;
    if (auto delegate = s.delegate) answer = delegate->didFinishLaunchingWithOptions(app, options);
    // Registered after the delegate's launch, so the next line reports Inactive to Active as
    // didBecomeActive.
    s.observer = app.addStateObserver(stateChanged);
    app.setState(ApplicationState::Active);
    // The launch URL goes through openURL below, so it is opened only when a delegate is set.
    if (answer)
        if (auto url = jsonString(options, kLaunchOptionsURLKey)) openURL(*url);
    return answer;
}

bool ApplicationEvents::isLaunched() { return slot().launched; }

bool ApplicationEvents::openURL(const std::string& url, const std::optional<std::string>& sourceApplication) {
    auto delegate = slot().delegate;
    if (!delegate) return false;
    auto& app = Application::shared();
    if (Device::systemMajorVersion() >= 9) {
        Json options = Json::object();
        if (sourceApplication) options[kOpenURLOptionsSourceApplicationKey] = *sourceApplication;
        return delegate->openURL(app, url, options);
    }
    return delegate->openURL(app, url, sourceApplication, Json());
}

void ApplicationEvents::terminate() {
    if (auto delegate = slot().delegate) delegate->applicationWillTerminate(Application::shared());
}

void ApplicationEvents::resetForTesting() {
    auto& s = slot();
    if (s.observer) Application::shared().removeStateObserver(s.observer);
    // The current loop is kept, so the next slot() call does not reset again and launch can run
    // anew.
    s = Slot{s.loop};
}

}  // namespace platform::ui
