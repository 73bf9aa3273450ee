#pragma once
// The busy indicator in the spinner style the configuration chooses: a HUD
// holding one of our drawn spinners in white, or the HUD's own activity
// indicator for styles we do not draw.

#include "platform/ui/hud.h"
#include "platform/ui/indicators.h"
#include "platform/ui/view.h"

#include <memory>
#include <optional>

class VQSpin {
public:
    // The style the configuration means: its "ls" value.
    static constexpr int kConfiguredStyle = -1;

    // Adds a HUD to the view, shown animated, and returns it (null without a
    // view). A negative style takes the loaded configuration's "ls"; styles
    // 2 to 11 draw a spinner, any other style keeps the HUD's own indicator.
    static std::shared_ptr<platform::ui::HUD> showInView(const std::shared_ptr<platform::ui::View>& view, int style);
    // With the configured style.
    static std::shared_ptr<platform::ui::HUD> showInView(const std::shared_ptr<platform::ui::View>& view);

    // The drawn spinner a style number stands for; absent for the styles
    // that leave the HUD's own indicator.
    static std::optional<platform::ui::SpinnerStyle> spinnerStyleFor(int style);
};
