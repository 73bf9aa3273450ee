/*
 * Lays out an action-sheet button with its image above its title: the base Button lays out first,
 * then `layoutSubviews` moves the image and title into place. `setRange` changes the gap and lays
 * the button out again at once.
 */
#include "ui/vq_action_button.h"

using platform::ui::Rect;

VQActionButton::VQActionButton(const Rect& frame) : Button(frame) {}

std::shared_ptr<VQActionButton> VQActionButton::initWithFrame(const Rect& frame) {
    return std::make_shared<VQActionButton>(frame);
}

void VQActionButton::configTitle(const std::string& title, std::shared_ptr<platform::Image> image) {
    setTitle(title);
    setImage(std::move(image));
}

void VQActionButton::setRange(double range) {
    range_ = range;
    setNeedsLayout();
    layoutIfNeeded();
}

void VQActionButton::layoutSubviews() {
    Button::layoutSubviews();
    auto image = imageView();
    auto title = titleLabel();
    Rect b = bounds();
    // Horizontally centred first, then the pair image + gap + title band is
    // centred vertically.
    Rect f = image->frame();
    image->setCenter({b.width * 0.5, f.height * 0.5});
    f = image->frame();
    // Worked example: with a 100-point-high button, a 40-point image, the 32-point band and a
    // range of 10, y = (100 - 40 - 32 - 10) / 2 = 9, so the title band starts at 9 + 40 + 10 = 59.
    f.y = (b.height - f.height - kTitleHeight - range_) * 0.5;
    image->setFrame(f);
    title->setFrame({0, f.y + f.height + range_, b.width, kTitleHeight});
    title->setTextAlignment(platform::ui::TextAlignment::Center);
}
