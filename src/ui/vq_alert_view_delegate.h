#pragma once
// An alert delegate that opens its URL as a page when the button at index 1
// is pressed. Nothing in the shell creates one; it is kept for alerts that
// offer to open a link.

#include "platform/ui/alert.h"

#include <memory>
#include <string>

class VQAlertViewDelegate : public platform::ui::AlertViewDelegate {
public:
    explicit VQAlertViewDelegate(std::string url) : url(std::move(url)) {}
    static std::shared_ptr<VQAlertViewDelegate> initWithUrl(const std::string& url) {
        return std::make_shared<VQAlertViewDelegate>(url);
    }

    void alertView(platform::ui::AlertView& alertView, int clickedButtonAtIndex) override;

    std::string url;
};
