/*
 * Opens the stored URL as a page when the alert's button at index 1 is pressed.
 */
#include "ui/vq_alert_view_delegate.h"

#include "ui/ui_helper.h"

void VQAlertViewDelegate::alertView(platform::ui::AlertView&, int clickedButtonAtIndex) {
    if (clickedButtonAtIndex == 1) UiHelper::startUrl(url, std::nullopt);
}
