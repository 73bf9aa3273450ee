#pragma once
// Plugin "n": the system's notification authorisation and the application
// badge, through the shared VQNotification. Its answers come on the
// notification centre's thread; the transport moves them to the main
// thread. Before system version 10 nothing answers.

#include "bridge/plugin_base.h"

#include <string>

class PluginN : public PluginBase {
public:
    using PluginBase::PluginBase;

    bool perform(const std::string& method, const Arg& arg) override;

    // "true" when notifications are authorised.
    void requestAuth(const Arg& arg);
    // The badge number as decimal text ("0" without authorisation).
    void getBadge(const Arg& arg);
    // Sets the badge to "badge" (absent: 0) once authorised; no answer.
    void setBadge(const Arg& arg);
};
