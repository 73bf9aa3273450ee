#pragma once
// Named notifications posted on the main thread to every observer.

#include "platform/core/json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace platform {

class NotificationCenter {
public:
    using Observer = std::function<void(const Json& userInfo)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    Token addObserver(const std::string& name, Observer observer);
    void removeObserver(Token token);
    // Runs the observers at once, in the order they were added.
    void post(const std::string& name, const Json& userInfo = Json());

private:
    struct Entry {
        std::string name;
        Observer observer;
    };
    std::map<Token, Entry> observers_;
    Token next_ = 1;
};

}  // namespace platform
