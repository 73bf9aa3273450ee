/*
 * Shows a HUD busy indicator whose spinner style comes from the caller or from the configuration's
 * ls value, and maps style numbers to drawn spinners.
 */
#include "ui/vq_spin.h"

#include "config/net.h"

using platform::ui::HUD;
using platform::ui::SpinnerStyle;

// Only 2 to 11 map to a drawn spinner; 0, 1, negatives and anything above 11 give none.
std::optional<SpinnerStyle> VQSpin::spinnerStyleFor(int style) {
    switch (style) {
        case 2: return SpinnerStyle::Plane;
        case 3: return SpinnerStyle::Bounce;
        case 4: return SpinnerStyle::Wave;
        case 5: return SpinnerStyle::WanderingCubes;
        case 6: return SpinnerStyle::Pulse;
        case 7: return SpinnerStyle::ChasingDots;
        case 8: return SpinnerStyle::ThreeBounce;
        case 9: return SpinnerStyle::Circle;
        case 10: return SpinnerStyle::NineCubeGrid;
        case 11: return SpinnerStyle::FadingCircle;
        default: return std::nullopt;
    }
}

std::shared_ptr<HUD> VQSpin::showInView(const std::shared_ptr<platform::ui::View>& view, int style) {
    auto hud = HUD::showHUDAddedTo(view, true);
    if (!hud) return nullptr;
    // A busy indicator must not block the page under it.
    hud->setUserInteractionEnabled(false);
    hud->setSquare(true);
    if (style < 0) {
        // With no loaded configuration the style stays negative, so the HUD keeps its own
        // indicator; with an ls of 4 the spinner is Wave.
        if (auto vq = Net::getVQ()) style = vq->ls;
    }
    if (auto spinnerStyle = spinnerStyleFor(style)) {
        auto spinner = std::make_shared<platform::ui::Spinner>(*spinnerStyle, platform::ui::Color::white());
        // The spinner is sized before the HUD takes it as its custom view.
        spinner->sizeToFit();
        hud->setCustomView(spinner);
        hud->setMode(platform::ui::HUDMode::CustomView);
        spinner->startAnimating();
    }
    return hud;
}

std::shared_ptr<HUD> VQSpin::showInView(const std::shared_ptr<platform::ui::View>& view) {
    return showInView(view, kConfiguredStyle);
}
