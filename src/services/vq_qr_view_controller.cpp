/*
 * Builds the scan screen on top of the platform scanner. On load it sets the decoder options and
 * the frame style, and on every appearance it makes the cancel button, the tip and the album
 * button once and lays them out again. A decoded text, from the camera or from a picture picked in
 * the album, goes through finishWith, which keeps it or opens it and then closes the screen; a
 * cancel closes it too. Both set doCallback_, so viewDidDisappear tells the delegate once, with
 * the kept code or with nothing.
 */
#include "services/vq_qr_view_controller.h"

#include "config/net.h"
#include "config/vq_model.h"
#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/core/localized.h"
#include "platform/ui/application.h"
#include "platform/ui/permission.h"
#include "ui/ui_helper.h"

using platform::ui::AccessKind;
using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Label;
using platform::ui::Permission;
using platform::ui::Rect;

namespace {

using platform::localized;

}  // namespace

// Only this constructor arms eFirst_, so only a screen made with it, as by initWithNeedResult,
// checks camera access on its first appearance, whichever value needResult has.
VQQrViewController::VQQrViewController(bool needResult) : needResult_(needResult), eFirst_(true) {}

std::shared_ptr<VQQrViewController> VQQrViewController::initWithNeedResult(bool needResult) {
    return std::make_shared<VQQrViewController>(needResult);
}

std::shared_ptr<platform::ui::ScanFrameStyle> VQQrViewController::weixinStyle() {
    auto style = std::make_shared<platform::ui::ScanFrameStyle>();
    style->centerUpOffset = kCenterUpOffset;
    style->cornerStyle = 0;
    style->cornerThickness = 2;
    style->cornerLength = 18;
    style->cornerHeight = 18;
    // Colour parts are fractions of 1, so 200 / 255 and 20 / 255 are the 0 to 255 values scaled
    // down.
    style->cornerColor = Color::rgba(0, 200.0 / 255, 20.0 / 255, 1);
    style->animationStyle = 0;
    style->animationImage = "qr_line";
    return style;
}

void VQQrViewController::viewDidLoad() {
    ScanViewController::viewDidLoad();
    // Set after the base's viewDidLoad, so these values stand over anything it assigned.
    libraryType = 1;
    scanCodeType = 0;
    style = weixinStyle();
}

void VQQrViewController::viewDidAppear(bool animated) {
    ScanViewController::viewDidAppear(animated);
    buildControls();
    if (eFirst_) {
        eFirst_ = false;
        checkCamera();
    }
}

void VQQrViewController::viewDidLayoutSubviews() {
    ScanViewController::viewDidLayoutSubviews();
    placeControls();
}

void VQQrViewController::buildControls() {
    auto v = view();
    // The button actions hold the screen weakly because the buttons belong to its view, and a
    // strong capture would keep the screen alive through its own controls. The screen must already
    // be owned by a shared_ptr for shared_from_this.
    std::weak_ptr<VQQrViewController> weak = std::static_pointer_cast<VQQrViewController>(shared_from_this());
    // The system button's tint.
    const Color systemBlue = Color::rgba(0, 122.0 / 255, 1);

    // Each control is made only when missing, so the call on every appearance adds no second copy
    // to the view.
    if (!cancel_) {
        cancel_ = std::make_shared<Button>();
        cancel_->setTitle(localized("cancel"));
        cancel_->setTitleColor(systemBlue);
        cancel_->titleLabel()->setTextAlignment(platform::ui::TextAlignment::Center);
        cancel_->setAction([weak](Button& sender) {
            if (auto self = weak.lock()) self->handleCancelTap(sender);
        });
        v->addSubview(cancel_);
    }
    if (!tip_) {
        tip_ = std::make_shared<Label>();
        tip_->setText(localized("scan_qr_code"));
        tip_->setTextColor(Color::white());
        tip_->setTextAlignment(platform::ui::TextAlignment::Center);
        v->addSubview(tip_);
    }
    if (!album_) {
        album_ = std::make_shared<Button>();
        album_->setTitle(localized("album"));
        album_->titleLabel()->setFont(platform::ui::Font::system(18));
        album_->setTitleColor(Color::white());
        album_->titleLabel()->setTextAlignment(platform::ui::TextAlignment::Center);
        album_->setAction([weak](Button& sender) {
            if (auto self = weak.lock()) self->handleAlbumTap(sender);
        });
        v->addSubview(album_);
    }
    placeControls();
}

void VQQrViewController::placeControls() {
    // Layout can run before the first viewDidAppear has built the controls; then nothing is
    // placed.
    if (!cancel_ || !tip_ || !album_) return;
    const double w = view()->bounds().width, h = view()->bounds().height;
    // Without a style the inset falls back to 60 points.
    const double inset = style ? style->horizontalInset : 60;
    cancel_->setFrame({(w - kButtonWidth) / 2, h - 60, kButtonWidth, kButtonHeight});
    // Just under the scan rectangle, which is as wide as it is high.
    const double side = w - 2 * inset;
    // With a 375 by 667 view and inset 60, side is 255 and the tip's top is 255 + 206 - 44 + 10 =
    // 427, which puts the album button at 472 and the cancel button at 607.
    tip_->setFrame({inset, side + (h - side) / 2 - kCenterUpOffset + 10, side, 30});
    album_->setFrame({(w - kButtonWidth) / 2, tip_->frame().y + 45, kButtonWidth, kButtonHeight});
}

void VQQrViewController::checkCamera() {
    Permission::request(AccessKind::Camera, [](bool granted, bool decidedNow) {
        // Only a refusal made before this screen: a fresh one needs no reminder.
        if (!granted && !decidedNow) Permission::showSettingsAlert("n_camera");
    });
}

void VQQrViewController::viewDidDisappear(bool animated) {
    ScanViewController::viewDidDisappear(animated);
    // A screen closed any other way, with doCallback_ still false, tells nobody and keeps its
    // delegate.
    if (!doCallback_) return;
    // Told once: a later disappearance of the same screen tells nobody.
    auto delegate = std::exchange(qrDelegate_, {}).lock();
    // code_ is absent after a cancel and on a screen without result mode.
    if (delegate) delegate->scanDone(code_);
}

int VQQrViewController::supportedInterfaceOrientations() const {
    if (auto vq = Net::getVQ()) return vq->orientation();
    return platform::ui::orientation_mask::All;
}

void VQQrViewController::scanResults(const std::vector<platform::BarcodeResult>& results) {
    // A code without text leaves the screen open, no longer decoding.
    if (results.empty() || !results.front().text) return;
    VQTools::playQrTip();
    finishWith(*results.front().text);
}

void VQQrViewController::finishWith(const std::string& text) {
    // In result mode the text waits in code_ until viewDidDisappear; otherwise it is opened at
    // once through the navigation controller and code_ stays absent.
    if (needResult_)
        code_ = text;
    else
        UiHelper::showQrCode(text, navigationController());
    doCallback_ = true;
    // Closed without animation, while the cancel path animates.
    dismissViewController(false);
}

void VQQrViewController::handleCancelTap(Button&) {
    doCallback_ = true;
    dismissViewController(true);
}

void VQQrViewController::keyPressed(platform::ui::Key key) {
    // Escape does nothing until viewDidAppear has built the cancel button.
    if (key == platform::ui::Key::Escape && cancel_) handleCancelTap(*cancel_);
}

void VQQrViewController::handleAlbumTap(Button&) {
    auto self = std::static_pointer_cast<VQQrViewController>(shared_from_this());
    // The camera rests while the person picks; without access to the
    // pictures no pick starts and it goes on.
    if (VQTools::allowPhotoLibrary()) stopScanning();
    std::weak_ptr<VQQrViewController> weak = self;
    // The callback holds the screen weakly, so a screen gone during the pick ignores the outcome.
    VQTools::extractQrCodeFromAlbum(self, [weak](std::optional<std::string> text) {
        auto screen = weak.lock();
        if (!screen) return;
        if (text && !text->empty()) {
            screen->finishWith(*text);
            return;
        }
        // An empty text gets the failure toast and an absent one gets none; in both cases scanning
        // resumes only while the screen is still visible.
        if (text) UiHelper::toast(localized("long_click_qr_failed"));
        if (screen->isVisible()) screen->startScanning();
    });
}

void VQQrViewController::showError(const std::string& text) { UiHelper::alertWithTitle(std::nullopt, text); }
