#pragma once
// The icon-over-title button of the application's action sheet: the image
// centred at the top, the title in a 32-point band below it, `range` points
// apart.

#include "platform/media/image.h"
#include "platform/ui/button.h"

#include <memory>
#include <string>

class VQActionButton : public platform::ui::Button {
public:
    // Height of the title band under the image.
    static constexpr double kTitleHeight = 32;

    explicit VQActionButton(const platform::ui::Rect& frame);
    static std::shared_ptr<VQActionButton> initWithFrame(const platform::ui::Rect& frame);

    // Title and image of the normal state.
    void configTitle(const std::string& title, std::shared_ptr<platform::Image> image);

    double range() const { return range_; }
    // The gap between image and title; lays the button out again.
    void setRange(double range);

    void layoutSubviews() override;

private:
    double range_ = 10;
};
