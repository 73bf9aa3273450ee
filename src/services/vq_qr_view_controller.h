#pragma once
// The QR scan screen. Presented plainly (without a result) by the page's
// scan button, which opens a decoded code through the gateway's QR page;
// in result mode (the bridge's scan call) it keeps the code and tells its
// delegate once it has gone.

#include "platform/media/camera.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Told the outcome of a scan screen in result mode.
class VQQrDelegate {
public:
    virtual ~VQQrDelegate() = default;
    // The decoded text, or absent (cancelled, or no result asked for).
    virtual void scanDone(const std::optional<std::string>& /*code*/) {}
};

class VQQrViewController : public platform::ui::ScanViewController {
public:
    // The frame's upward offset and the controls' geometry.
    static constexpr double kCenterUpOffset = 44;
    static constexpr double kButtonWidth = 80;
    static constexpr double kButtonHeight = 30;

    // The plain screen: no result mode, no camera check of its own.
    VQQrViewController() = default;
    explicit VQQrViewController(bool needResult);
    static std::shared_ptr<VQQrViewController> initWithNeedResult(bool needResult);

    // Not kept alive by the screen.
    std::shared_ptr<VQQrDelegate> qrDelegate() const { return qrDelegate_.lock(); }
    void setQrDelegate(const std::shared_ptr<VQQrDelegate>& delegate) { qrDelegate_ = delegate; }

    // The frame style: 60-point insets, moved up 44 points, red 0 green 200
    // blue 20 corners 18 points long and 2 thick inside the rectangle, the
    // "qr_line" line moving over it.
    static std::shared_ptr<platform::ui::ScanFrameStyle> weixinStyle();

    void viewDidLoad() override;
    // Builds the controls once; a result-mode screen checks camera access
    // on its first appearance.
    void viewDidAppear(bool animated) override;
    // The controls keep their places against the view's size (a rotation).
    void viewDidLayoutSubviews() override;
    // Tells the delegate when the screen closed after a result or a cancel.
    void viewDidDisappear(bool animated) override;
    // The configuration's orientation when one is loaded, else all four.
    int supportedInterfaceOrientations() const override;
    void scanResults(const std::vector<platform::BarcodeResult>& results) override;

    // Escape closes the screen as its cancel button does.
    bool ownsKeyboard() const override { return true; }
    void keyPressed(platform::ui::Key key) override;

    void handleCancelTap(platform::ui::Button& sender);
    void handleAlbumTap(platform::ui::Button& sender);
    // An alert without title showing the text.
    void showError(const std::string& text);

    const std::shared_ptr<platform::ui::Button>& cancel() const { return cancel_; }
    const std::shared_ptr<platform::ui::Button>& album() const { return album_; }
    const std::shared_ptr<platform::ui::Label>& tip() const { return tip_; }
    bool needResult() const { return needResult_; }
    bool doCallback() const { return doCallback_; }
    bool e_first() const { return eFirst_; }
    const std::optional<std::string>& code() const { return code_; }

private:
    void buildControls();
    void placeControls();
    void checkCamera();
    // Keeps or opens a decoded text, then closes the screen.
    void finishWith(const std::string& text);

    std::shared_ptr<platform::ui::Button> cancel_;
    std::shared_ptr<platform::ui::Button> album_;
    std::shared_ptr<platform::ui::Label> tip_;
    bool needResult_ = false;
    bool doCallback_ = false;
    bool eFirst_ = false;
    std::optional<std::string> code_;
    std::weak_ptr<VQQrDelegate> qrDelegate_;
};
