// Sending the application to the background: with a window to send away
// (the backend's suspender) the state waits for the window; without one it
// changes at once.

#include "platform/ui/application.h"
#include "platform/ui/application_delegate.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Checks how Application::suspend either hands backgrounding to an installed suspender or changes
// the state itself. A delegate records each lifecycle callback by name. The fixture launches the
// application with the recorder as its delegate, clears the launch calls, and resets the
// application events afterwards, so each test starts with an active application and an empty log.
// The table test runs three suspender setups against the shared Application. Each case returns it
// to the foreground and removes the suspender at the end, so the next case starts from the same
// point.
class Recorder : public ApplicationDelegate {
public:
    void applicationWillResignActive(Application&) override { calls.push_back("willResignActive"); }
    void applicationDidEnterBackground(Application&) override { calls.push_back("didEnterBackground"); }
    void applicationWillEnterForeground(Application&) override { calls.push_back("willEnterForeground"); }
    void applicationDidBecomeActive(Application&) override { calls.push_back("didBecomeActive"); }
    std::vector<std::string> calls;
};

class UiAppState : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ApplicationEvents::setDelegate(recorder);
        ApplicationEvents::launch();
        // Launching makes callbacks of its own. Clearing them leaves only what the test itself
        // triggers.
        recorder->calls.clear();
    }
    void TearDown() override {
        ApplicationEvents::resetForTesting();
        UiTest::TearDown();
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

struct SuspendCase {
    const char* name;
    bool installed;
    bool windowGoes;  // the suspender's answer
    bool backgroundAtOnce;
};

TEST_F(UiAppState, SuspendSendsTheWindowAwayWhenItCanElseTheStateAlone) {
    const SuspendCase cases[] = {
        {"a window that can go", true, true, false},
        {"a window that cannot go", true, false, true},
        {"no window", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& app = Application::shared();
        int asked = 0;
        app.setSuspender(c.installed ? Application::Suspender([&] {
            ++asked;
            return c.windowGoes;
        })
                                     : Application::Suspender());
        app.suspend();
        // The suspender is asked exactly once when one is installed, whatever it answers.
        EXPECT_EQ(asked, c.installed ? 1 : 0);
        if (c.backgroundAtOnce) {
            EXPECT_EQ(app.state(), ApplicationState::Background);
            EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willResignActive", "didEnterBackground"}));
        } else {
            EXPECT_EQ(app.state(), ApplicationState::Active) << "the window's state decides";
            EXPECT_TRUE(recorder->calls.empty());
            // Plays the window having gone to the background, so the state matches the other two
            // cases before the second suspend.
            app.setState(ApplicationState::Background);  // the window went
        }
        app.suspend();
        EXPECT_EQ(asked, c.installed ? 1 : 0) << "a suspended application is not sent away again";
        recorder->calls.clear();
        // Returning to Active runs the foreground callbacks in this order, whichever path led to
        // the background.
        app.setState(ApplicationState::Active);
        EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willEnterForeground", "didBecomeActive"}));
        recorder->calls.clear();
        // Removing the suspender lets the next case and later tests on the shared application
        // start without one.
        app.setSuspender(nullptr);
    }
}

}  // namespace
