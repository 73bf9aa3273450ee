/*
 * Looks up and replaces request headers ignoring case, and keeps the user content that web views
 * share: user scripts and named script message handlers, where each change that adds or removes
 * something calls changed() to tell every registered observer. Engines hand posted page messages
 * to didReceiveScriptMessage, which finds the handler by exact name. Each new process pool gets a
 * distinct number, and a default configuration starts with its own controller and pool, which
 * copy() then shares.
 */
#include "platform/core/diagnostics.h"
#include "platform/web/web_view_configuration.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>

namespace platform::web {

// Compares names ignoring case, byte by byte, and returns the first match in stored order, or
// nullopt when none matches; "Content-Type" finds a stored "content-type".
std::optional<std::string> URLRequest::header(const std::string& name) const {
    auto same = [&](const std::string& other) {
        return other.size() == name.size() && std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    for (const auto& [key, value] : headers)
        if (same(key)) return value;
    return std::nullopt;
}

// Drops every field whose name matches ignoring case, then appends the new one with the caller's
// spelling, so at most one field per name is left and it moves to the end; {"Accept": a} followed
// by setHeader("ACCEPT", b) gives {"ACCEPT": b}.
void URLRequest::setHeader(const std::string& name, const std::string& value) {
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string key = lower(name);
    std::erase_if(headers, [&](const auto& field) { return lower(field.first) == key; });
    headers.emplace_back(name, value);
}

// ---------------------------------------------------------------- content

void UserContentController::addUserScript(UserScript script) {
    // Scripts are never merged, so adding an equal script twice keeps both, and observers are told
    // each time.
    scripts_.push_back(std::move(script));
    changed();
}

void UserContentController::removeAllUserScripts() {
    // Returning early keeps observers from hearing about a change when nothing was removed.
    if (scripts_.empty()) return;
    scripts_.clear();
    changed();
}

bool UserContentController::addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) {
    // An empty name or an empty function is refused without a message; only a taken name is
    // printed.
    if (name.empty() || !handler) return false;
    if (handlers_.count(name)) {
        std::fprintf(stderr, "%s: a script message handler named \"%s\" exists already\n", programName().c_str(),
                     name.c_str());
        return false;
    }
    // Holding the handler through a shared_ptr lets a delivery keep its own reference while the
    // map entry is erased.
    handlers_[name] = std::make_shared<ScriptMessageHandler>(std::move(handler));
    changed();
    return true;
}

void UserContentController::removeScriptMessageHandler(const std::string& name) {
    // erase returns the number removed, so observers hear only when a handler was really there.
    if (handlers_.erase(name)) changed();
}

bool UserContentController::hasScriptMessageHandler(const std::string& name) const {
    return handlers_.count(name) != 0;
}

// Names come out in the map's sorted key order, not in the order they were added.
std::vector<std::string> UserContentController::scriptMessageHandlerNames() const {
    std::vector<std::string> names;
    for (const auto& entry : handlers_) names.push_back(entry.first);
    return names;
}

void UserContentController::didReceiveScriptMessage(const ScriptMessage& message) {
    auto it = handlers_.find(message.name);
    if (it == handlers_.end()) return;
    // The handler may remove itself while it runs.
    auto handler = it->second;
    (*handler)(message);
}

// Null and repeated observers are ignored; the pointers are not owned, so an observer must be
// removed before it is destroyed.
void UserContentController::addObserver(Observer* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void UserContentController::removeObserver(Observer* observer) { std::erase(observers_, observer); }

void UserContentController::changed() {
    // An observer may go away while others are told.
    auto observers = observers_;
    // Observers removed during an earlier callback are skipped by checking the live list;
    // observers added during the loop are not told this time.
    for (auto* observer : observers)
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
            observer->userContentDidChange();
}

// ---------------------------------------------------------------- pool, configuration

std::shared_ptr<ProcessPool> ProcessPool::create() {
    // Numbers start at 1, and the atomic gives concurrent create() calls distinct numbers.
    static std::atomic<std::uint64_t> next{1};
    return std::shared_ptr<ProcessPool>(new ProcessPool(next++));
}

WebViewConfiguration::WebViewConfiguration()
    : userContentController(std::make_shared<UserContentController>()), processPool(ProcessPool::create()) {}

// The copy shares the controller and pool pointers, but the preferences, media flags and
// relatedWebView are separate values.
std::shared_ptr<WebViewConfiguration> WebViewConfiguration::copy() const {
    return std::make_shared<WebViewConfiguration>(*this);
}

}  // namespace platform::web
