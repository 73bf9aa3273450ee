#pragma once
// What the application delegate asks of the services, and what the services
// ask of the application delegate: entries set at start-up (main.cpp) or by
// a service when it starts. The application layer sits above the services,
// so the services reach it only through here.

#include "platform/core/json.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::ui {
class Application;
}  // namespace platform::ui

// main.cpp puts the share, login and pay service's entry, the shopping pages
// plugin's and the application delegate's own here at start-up; the GeTui
// push plugin puts its entry when it starts. An entry left empty is skipped
// (the share service's answer is then yes, as that service always answers).
struct AppHooks {
    // `handleOpenUrl:` of the share service.
    std::function<bool(const std::string& url)> handleOpenUrl;
    // The shopping pages plugin's URL hooks (options form; source-application form).
    std::function<bool(platform::ui::Application&, const std::string& url, const platform::Json& options)>
        shoppingOpenUrl;
    std::function<bool(platform::ui::Application&, const std::string& url,
                       const std::optional<std::string>& sourceApplication, const platform::Json& annotation)>
        shoppingOpenUrlWithSource;
    // `doCallback:err:` of the GeTui push plugin.
    std::function<void(const std::string& sequenceNum, const std::optional<std::string>& error)> aliasResult;
    // The application delegate's JPush start, asked again by the JPush plugin.
    std::function<void()> registerForJpush;

    // The one set of entries of the process.
    static AppHooks& shared();
};
