/*
 * Finds the alert's box on a screenshot by its rows, where both button centres (a quarter of the
 * alert width either side of the middle) show the box colour but the left edge does not.
 * answerAlert waits for such a screenshot, then taps the chosen button half a button height above
 * the box's lower edge.
 */
#include "support/app_alert.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

const Rgba kBoxColour{247, 247, 247};
const double kAlertWidth = 270, kButtonHeight = 44;

}  // namespace

std::optional<double> alertBottom(const Screenshot& shot) {
    const double middle = shot.width() / 2.0;
    std::optional<double> bottom;
    int rows = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // Both buttons' colour on one row: the box (a page of that colour
        // would fill the edges too, which the box leaves dark).
        if (near(shot.at(middle - kAlertWidth / 4, y), kBoxColour, 4) &&
            near(shot.at(middle + kAlertWidth / 4, y), kBoxColour, 4) && !near(shot.at(4, y), kBoxColour, 4)) {
            bottom = y + 1;
            ++rows;
        }
    }
    // Fewer matching rows than a button is tall count as no alert. The rows need not touch, and
    // the last matching row sets the bottom.
    if (rows < kButtonHeight) return std::nullopt;
    return bottom;
}

bool answerAlert(AppRun& app, const std::string& name, int button) {
    std::optional<double> bottom;
    if (!app.waitForScreen(name, [&](const Screenshot& s) { return (bottom = alertBottom(s)).has_value(); })) {
        ADD_FAILURE() << "no alert came on screen (" << name << ")";
        return false;
    }
    const double middle = app.windowSize().width / 2;
    // For example, on a 390-point-wide window the middle is 195, so the left button is tapped at x
    // 127.5 and the right one at 262.5.
    const double x = button == 0 ? middle - kAlertWidth / 4 : middle + kAlertWidth / 4;
    if (!app.tap(Point{x, *bottom - kButtonHeight / 2})) {
        ADD_FAILURE() << "the tap on the alert's button could not be sent";
        return false;
    }
    return true;
}

}  // namespace testsupport
