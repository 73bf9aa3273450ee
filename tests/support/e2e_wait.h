#pragma once
// Waiting in end-to-end tests: the GLib main context keeps iterating (so
// WebKit and GTK get on with their work) until a condition holds or a real
// timeout passes.

#include <functional>

namespace testsupport {

// Iterates the default main context until `done` answers true or
// `timeoutSeconds` of real time have passed. Returns `done()`.
bool waitUntil(const std::function<bool()>& done, double timeoutSeconds = 10);

// Iterates the default main context for this long.
void spinFor(double seconds);

}  // namespace testsupport
