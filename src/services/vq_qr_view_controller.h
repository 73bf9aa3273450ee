#pragma once
// The QR scan screen. Presented plainly (without a result) by the page's
// scan button. The camera and decoding come with the scanning service.

#include "platform/ui/view_controller.h"

#include <optional>
#include <string>

// Told the outcome of a scan screen in result mode.
class VQQrDelegate {
public:
    virtual ~VQQrDelegate() = default;
    // The decoded text, or absent (cancelled, or no result asked for).
    virtual void scanDone(const std::optional<std::string>& /*code*/) {}
};

class VQQrViewController : public platform::ui::ViewController {
public:
    VQQrViewController() = default;
};
