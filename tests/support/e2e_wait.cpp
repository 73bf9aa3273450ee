#include "support/e2e_wait.h"

#include <glib.h>

namespace testsupport {

bool waitUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * G_USEC_PER_SEC);
    GMainContext* context = g_main_context_default();
    // A tick wakes the loop now and then, so that the clock is looked at
    // even when nothing else happens.
    guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool result = done();
    while (!result && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(context, TRUE);
        result = done();
    }
    g_source_remove(tick);
    return result;
}

void spinFor(double seconds) {
    waitUntil([] { return false; }, seconds);
}

}  // namespace testsupport
