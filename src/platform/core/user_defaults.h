#pragma once
// Small persistent settings of one application: a property-list file per
// bundle identifier under the XDG config directory, searched after a
// registration domain that lives in memory only and is never written.
// A file that cannot be read as settings is set aside under another name
// (with a message on stderr) and the settings start empty; one that cannot
// be read at all is left alone and never written over.

#include "platform/core/json.h"

#include <optional>
#include <string>

namespace platform {

class UserDefaults {
public:
    // The defaults of the main bundle; the file is read on first use.
    static UserDefaults& standard();
    // Forget the loaded state (tests switch bundles and folders).
    static void resetStandard();

    explicit UserDefaults(std::string filePath);

    // The persistent value, else the registered one, else absent.
    std::optional<Json> object(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    long long integer(const std::string& key) const;  // 0 when absent or not a number
    bool boolean(const std::string& key) const;       // false when absent

    // Writes through to the file at once.
    void set(const std::string& key, const Json& value);
    void remove(const std::string& key);

    // Registration domain: in memory only.
    void registerDefaults(const Json& values);

    const std::string& filePath() const { return path_; }

private:
    void load();
    void setAside(const std::string& why);
    void save() const;
    std::string path_;
    bool writable_ = true;
    Json persistent_ = Json::object();
    Json registered_ = Json::object();
};

}  // namespace platform
