#pragma once
// A clean screen for view-model tests: a virtual clock, the default phone
// profile in portrait, and helpers to put a controller on a key window.

#include "platform/device/device.h"
#include "platform/ui/application.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>

namespace platform::ui {
// Readable values in failure messages.
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
}  // namespace platform::ui

namespace uitest {

// Taps `view` at its centre through its window's hit-testing, as a finger
// does: the touch goes to whichever view is on top there. Fails, saying
// why, when the view is on no window, has no size, or the touch there goes
// to a view that is neither it nor inside it (hidden, covered, off screen).
//   ASSERT_TRUE(uitest::tapOnScreen(picker->cancelButton()));
inline ::testing::AssertionResult tapOnScreen(const std::shared_ptr<platform::ui::View>& view) {
    using platform::ui::PrintTo;
    if (!view) return ::testing::AssertionFailure() << "no view to tap";
    platform::ui::Window* window = view->window();
    if (!window) return ::testing::AssertionFailure() << "the " << view->kind() << " is on no window";
    window->layoutIfNeeded();
    const platform::ui::Rect onScreen = view->convertToWindow(view->bounds());
    std::ostringstream where;
    PrintTo(onScreen, &where);
    if (onScreen.isEmpty())
        return ::testing::AssertionFailure() << "the " << view->kind() << " has no size: " << where.str();
    const platform::ui::Point centre = onScreen.center();
    auto hit = window->viewAt(centre);
    if (!hit)
        return ::testing::AssertionFailure()
               << "nothing takes a touch at the centre of the " << view->kind() << " at " << where.str();
    if (hit != view && !hit->isDescendantOf(view.get())) {
        std::ostringstream hitWhere;
        PrintTo(hit->convertToWindow(hit->bounds()), &hitWhere);
        return ::testing::AssertionFailure() << "a touch at the centre of the " << view->kind() << " at " << where.str()
                                             << " goes to a " << hit->kind() << " at " << hitWhere.str();
    }
    window->tap(centre);
    return ::testing::AssertionSuccess();
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { resetDevice(); }
    void TearDown() override { resetDevice(); }

    static void resetDevice() {
        platform::Device::setCurrent(*platform::Device::profileNamed("iphone8"));
        platform::Device::setOrientation(1);
    }

    std::shared_ptr<platform::ui::Window> showOnWindow(std::shared_ptr<platform::ui::ViewController> root) {
        auto w = std::make_shared<platform::ui::Window>();
        w->setRootViewController(std::move(root));
        w->makeKeyAndVisible();
        w->layoutIfNeeded();
        return w;
    }

    void advance(double seconds) { env.loop().advance(seconds); }
    void drain() { env.loop().runPending(); }
    double now() { return env.loop().monotonicTime(); }

    testsupport::TestEnv env;
};

}  // namespace uitest
