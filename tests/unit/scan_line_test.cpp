// The scan screen's moving line is the package's "qr_line" picture, not the
// plain bar drawn when a package has none.

#include "platform/media/camera.h"
#include "platform/ui/permission.h"
#include "services/vq_qr_view_controller.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

namespace {

using platform::ui::AccessKind;
using platform::ui::AccessStatus;
using platform::ui::Permission;

class ScanLineTest : public uitest::UiTest {
protected:
    void TearDown() override {
        // The test frame is set through a static call and outlives the test unless it is cleared,
        // so it is cleared before the base teardown.
        platform::Camera::setTestFrame(nullptr);
        UiTest::TearDown();
    }
    // The line of a scan screen shown with camera access.
    std::shared_ptr<platform::ui::ImageView> lineOfScreen() {
        // Access is granted first, so the screen starts its camera when shown. The 60×60 grey RGBA
        // frame holds no code, so the screen stays up.
        Permission::setStatus(AccessKind::Camera, AccessStatus::Authorized);
        platform::Camera::setTestFrame(
            std::make_shared<platform::Image>(60, 60, std::vector<std::uint8_t>(60 * 60 * 4, 220)));
        screen = VQQrViewController::initWithNeedResult(false);
        window = showOnWindow(screen);
        // One second of loop time lets the screen appear and lay out its line.
        advance(1);
        return screen->scanLineView();
    }
    std::shared_ptr<VQQrViewController> screen;
    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(ScanLineTest, TheDemoPackageDrawsItsOwnLine) {
    // The demo bundle carries qr_line, while the fixture's default package has none, as the next
    // test relies on.
    env.useBundle(VQ_DEMO_BUNDLE);
    auto line = lineOfScreen();
    ASSERT_TRUE(line);
    auto picture = line->image();
    ASSERT_TRUE(picture) << "qr_line is in the package";
    EXPECT_EQ(picture->scale(), 2);
    // The line keeps the picture's own height but takes the scan rectangle's width.
    EXPECT_EQ(line->frame().height, picture->height());
    EXPECT_EQ(line->frame().width, screen->scanRect().width) << "stretched across the scan frame";
}

TEST_F(ScanLineTest, APackageWithoutThePictureGetsAPlainBar) {
    auto line = lineOfScreen();
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->image());
    // Without the picture, the bar still gets a positive height so that it shows.
    EXPECT_GT(line->frame().height, 0);
}

}  // namespace
