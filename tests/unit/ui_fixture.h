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

namespace platform::ui {
// Readable values in failure messages.
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
}  // namespace platform::ui

namespace uitest {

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
