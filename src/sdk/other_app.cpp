/*
 * Helpers shared by the client libraries that act as another application: queuing answers on the
 * main run loop, deciding whether that application counts as installed, asking the person through
 * a two-button alert, and building and opening return URLs into this application. A typical answer
 * is built with appUrl, queued with later and delivered by openIntoApplication, which logs only
 * the URL's scheme and host when the application refuses it.
 */
#include "sdk/other_app.h"

#include "platform/core/diagnostics.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/application_delegate.h"

#include <iostream>
#include <memory>
#include <vector>

namespace sdk {

// With no main loop the task runs synchronously, before the caller returns.
void later(std::function<void()> task) {
    if (platform::RunLoop::mainShared())
        platform::RunLoop::main().post(std::move(task));
    else
        task();
}

// The override wins outright, e.g. false even when the setting says true; without it an absent
// setting counts as installed and a stored one counts by its boolean value.
bool installedBySetting(const std::optional<bool>& override, const std::string& key) {
    if (override) return *override;
    auto& defaults = platform::UserDefaults::standard();
    return !defaults.object(key) || defaults.boolean(key);
}

void askPerson(const std::string& title, const std::string& message, const std::string& approveTitle,
               std::function<void(bool approved)> decided) {
    // No delegate is passed; the button press arrives through onClick instead.
    auto alert =
        std::make_shared<platform::ui::AlertView>(title, message, std::weak_ptr<platform::ui::AlertViewDelegate>{},
                                                  std::string("Cancel"), std::vector<std::string>{approveTitle});
    alert->onClick = [decided](platform::ui::AlertView&, int index) {
        // Only index 1, the first button after Cancel, counts as approval; any other index means
        // not approved.
        if (decided) decided(index == 1);
    };
    alert->show();
}

namespace {

// "scheme://host" of a URL, without user, port, path, query or fragment:
// a return URL carries login codes and payment tokens, which stay out of
// the log.
std::string schemeAndHost(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return "(no scheme)";
    std::string shown = url.substr(0, colon);
    if (url.compare(colon, 3, "://") != 0) return shown + ":";
    auto start = colon + 3;
    auto end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // User info ends at the last '@', so everything up to it is dropped.
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // The last ':' is a port separator only if no ']' follows it, so "[::1]" stays whole while
    // "[::1]:80" becomes "[::1]".
    if (auto port = authority.rfind(':'); port != std::string::npos && authority.find(']', port) == std::string::npos)
        authority.erase(port);
    return shown + "://" + authority;
}

}  // namespace

bool openIntoApplication(const std::string& url, const std::string& sourceApplication) {
    // True as soon as the application takes the URL; only a refusal is logged.
    if (platform::ui::ApplicationEvents::openURL(url, sourceApplication)) return true;
    platform::errorLine() << "[" << sourceApplication << "] the application did not take a URL to "
                          << schemeAndHost(url) << "\n";
    return false;
}

std::string appUrl(const std::string& scheme, const std::string& host, const platform::Params& query) {
    std::string text;
    for (const auto& [name, value] : query) {
        if (!text.empty()) text += '&';
        text += platform::HttpClient::percentEncode(name) + '=' + platform::HttpClient::percentEncode(value);
    }
    return scheme + "://" + host + "?" + text;
}

}  // namespace sdk
