#pragma once
// The QR scan screen. Presented plainly (without a result) by the page's
// scan button. The camera and decoding come with the scanning service.

#include "platform/ui/view_controller.h"

class VQQrViewController : public platform::ui::ViewController {
public:
    VQQrViewController() = default;
};
