#pragma once
// What the stand-ins of other applications' client libraries share: the
// "other app" answers later on the main queue, counts as installed by a
// setting, asks the person at the screen, and returns by opening a URL into
// this application.

#include "platform/net/http_client.h"

#include <functional>
#include <optional>
#include <string>

namespace sdk {

// Runs the task later on the main queue (at once when there is no main loop).
void later(std::function<void()> task);

// The test override when set, else the boolean setting `key` (installed
// when the setting is absent).
bool installedBySetting(const std::optional<bool>& override, const std::string& key);

// An alert with "Cancel" and `approveTitle`; `decided` gets true for the
// approve button.
void askPerson(const std::string& title, const std::string& message, const std::string& approveTitle,
               std::function<void(bool approved)> decided);

// Opens a URL into this application as `sourceApplication`; false (and a
// log line) when the application did not take it.
bool openIntoApplication(const std::string& url, const std::string& sourceApplication);

// "<scheme>://<host>?<query>", names and values percent-encoded.
std::string appUrl(const std::string& scheme, const std::string& host, const platform::Params& query);

}  // namespace sdk
