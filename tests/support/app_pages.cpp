#include "support/app_pages.h"

#include <filesystem>
#include <fstream>

namespace testsupport {

Json bridgeCall(const std::string& handler, const Json& data, const std::string& key) {
    return Json{{"handler", handler}, {"data", data}, {"key", key}};
}

// The `done` flag lets each call move on only once: an answer that arrives after its patience ran
// out is still reported but starts nothing. With patienceMs 0 no timer is set, so an unanswered
// call stops the rest. With 2000, the next call starts 300 ms after an answer, or 2000 ms after an
// unanswered call.
std::string bridgeCallsPage(const Json& calls, const std::string& background, int patienceMs) {
    // The next call waits for the answer, or for the patience of a call that gets none.
    return "<style>html,body{margin:0;height:100%;background:" + background +
           "}</style><script>"
           "function go(bridge) {"
           "  vqReport('ready', true);"
           "  var calls = " +
           calls.dump() +
           ", i = 0;"
           "  function next() {"
           "    if (i >= calls.length) return;"
           "    var c = calls[i++], done = false;"
           "    var timer = " +
           std::to_string(patienceMs) + " > 0 ? setTimeout(function () { done = true; next(); }, " +
           std::to_string(patienceMs) +
           ") : 0;"
           "    bridge.callHandler(c.handler, c.data, function (a) {"
           "      vqReport(c.key, JSON.parse(a));"
           "      if (done) return;"
           "      done = true; clearTimeout(timer); setTimeout(next, 300); });"
           "  }"
           "  next();"
           "}"
           "window.VMRACallbacks = [go];"
           "var f = document.createElement('iframe'); f.style.display = 'none';"
           "f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);"
           "</script>";
}

std::string bridgePage(const std::string& script) {
    return "<style>html,body{margin:0;height:100%;background:rgb(230,230,230)}</style><script>"
           "window.VMRACallbacks = [function (bridge) {" +
           script +
           "}];"
           "var f = document.createElement('iframe'); f.style.display = 'none';"
           "f.src = 'https://__bridge_loaded__'; document.documentElement.appendChild(f);"
           "</script>";
}

std::string browserLog(const AppRun& app) { return app.home() + "/browser.log"; }

void installBrowserStandIn(const AppRun& app) {
    namespace fs = std::filesystem;
    std::string script = app.writeFile("browser.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + browserLog(app) + "'\n");
    // owner_all makes the script executable; without it the desktop entry's Exec could not run it.
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(app.home() + "/data/applications");
    fs::create_directories(app.home() + "/config");
    // The %u field code passes the opened URL to the script as its argument.
    std::ofstream(app.home() + "/data/applications/vq-e2e-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=E2E browser\nNoDisplay=true\nExec=" << script
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(app.home() + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=vq-e2e-browser.desktop\n"
           "x-scheme-handler/https=vq-e2e-browser.desktop\n";
}

std::vector<std::string> browserOpened(const AppRun& app) {
    std::vector<std::string> lines;
    std::ifstream in(browserLog(app));
    // Empty lines are skipped, and a log that does not exist yet gives an empty list because the
    // stream fails to open.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace testsupport
