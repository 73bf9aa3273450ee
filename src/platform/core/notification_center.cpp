/*
 * Observers sit in a map keyed by ever-growing tokens, so walking it runs them in the order added;
 * post calls each one whose name matches exactly.
 */
#include "platform/core/notification_center.h"

#include <vector>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Observer observer) {
    Token token = next_++;
    observers_[token] = Entry{name, std::move(observer)};
    return token;
}

void NotificationCenter::removeObserver(Token token) { observers_.erase(token); }

void NotificationCenter::post(const std::string& name, const Json& userInfo) {
    // Copy first: an observer may add or remove observers.
    std::vector<std::pair<Token, Observer>> targets;
    for (const auto& [token, entry] : observers_)
        if (entry.name == name) targets.emplace_back(token, entry.observer);
    // Checked again before each call: one removed by an earlier observer is skipped, and one added
    // during the post waits for the next post.
    for (auto& [token, observer] : targets)
        if (observers_.count(token)) observer(userInfo);
}

}  // namespace platform
