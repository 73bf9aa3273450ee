#pragma once
// The system alert of the running vqapp as a person meets it: a light box
// in the middle of the screen with its buttons side by side at the bottom
// (the first, "Cancel", on the left). Found on screenshots by its colour
// and answered with a real tap through the X server.

#include "support/app_run.h"
#include "support/screenshot.h"

#include <optional>
#include <string>

namespace testsupport {

// The lower edge of the alert's box, in points; absent when no alert shows.
std::optional<double> alertBottom(const Screenshot& shot);

// Waits for an alert (the screenshot is kept under `name`) and taps its
// left (0) or right (1) button; false, with a test failure saying why, when
// none came or the tap could not be sent.
bool answerAlert(AppRun& app, const std::string& name, int button);

}  // namespace testsupport
