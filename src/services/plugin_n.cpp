/*
 * Dispatches plugin "n"'s three method names to the shared VQNotification. Each answering callback
 * is captured by value, because it runs later, from the notification service. setBadge reads
 * "badge" with integerAt, so 5 and "5" both set 5.
 */
#include "services/plugin_n.h"

#include "bridge/bridge_result.h"
#include "services/plugin_methods.h"
#include "services/vq_notification.h"

bool PluginN::perform(const std::string& method, const Arg& arg) {
    static const plugin_methods::Table<PluginN> table = {
        {"requestAuth", &PluginN::requestAuth},
        {"getBadge", &PluginN::getBadge},
        {"setBadge", &PluginN::setBadge},
    };
    return plugin_methods::perform(*this, table, method, arg);
}

void PluginN::requestAuth(const Arg& arg) {
    BridgeCallback callback = arg.callback();
    VQNotification::sharedNotification()->requestAuthorization(
        [callback](bool granted) { callbackBool(granted, callback); });
}

void PluginN::getBadge(const Arg& arg) {
    BridgeCallback callback = arg.callback();
    VQNotification::sharedNotification()->getBadge(
        [callback](int badge) { callbackText(std::to_string(badge), callback); });
}

void PluginN::setBadge(const Arg& arg) {
    VQNotification::sharedNotification()->setBadge(plugin_methods::integerAt(arg.data(), "badge"));
}
