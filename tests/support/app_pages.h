#pragma once
// Pages and stand-ins that several application tests share.

#include "platform/core/json.h"
#include "support/app_run.h"

#include <string>
#include <vector>

namespace testsupport {

// One bridge call of a calling page: the handler's name, its data, and
// the key under which the page reports the answer (parsed).
Json bridgeCall(const std::string& handler, const Json& data, const std::string& key);

// A page filled with `background` that starts the script bridge, reports
// "ready", then makes the calls in turn: each a moment after the last was
// answered; with `patienceMs` above 0, also that long after a call that
// gets no answer.
std::string bridgeCallsPage(const Json& calls, const std::string& background = "rgb(40,90,200)", int patienceMs = 0);

// A light grey page that starts the script bridge and runs `script` with it
// as `bridge`.
std::string bridgePage(const std::string& script);

// The desktop's browser of the run: a script that writes every URL it is
// opened with as one line of `browserLog(app)`; made the run's handler of
// http and https links through its XDG folders. Call before app.start().
void installBrowserStandIn(const AppRun& app);
std::string browserLog(const AppRun& app);
// The lines of the log so far.
std::vector<std::string> browserOpened(const AppRun& app);

}  // namespace testsupport
