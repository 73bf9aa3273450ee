/*
 * Backs UserDefaults with three things: a lazily created process-wide instance, a JSON object
 * loaded from a property-list file at construction, and an in-memory registration object consulted
 * when the persistent object lacks a key. The typed getters all go through object() and convert
 * loosely. set and remove change the persistent object and rewrite the whole file at once. A file
 * that exists but cannot be read, or is broken and cannot be renamed away, clears writable_, after
 * which every change stays in memory only.
 */
#include "platform/core/user_defaults.h"

#include "platform/core/checked_number.h"
#include "platform/core/diagnostics.h"
#include "platform/core/paths.h"
#include "platform/core/plist.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

namespace platform {

namespace {
std::unique_ptr<UserDefaults>& slot() {
    static std::unique_ptr<UserDefaults> defaults;
    return defaults;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
    auto& s = slot();
    // Created on the first call; after resetStandard, the next call builds and loads a fresh
    // instance, so references taken earlier must not be used across a reset.
    if (!s) s = std::make_unique<UserDefaults>(Paths::configDirectory() + "/preferences.plist");
    return *s;
}

void UserDefaults::resetStandard() { slot().reset(); }

UserDefaults::UserDefaults(std::string filePath) : path_(std::move(filePath)) { load(); }

void UserDefaults::load() {
    std::error_code ec;
    // symlink_status makes a dangling link count as present, so it reaches the failed read below
    // and is never written over. A missing file leaves empty, writable settings; the file is
    // created by the first change.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path_, ec))) return;
    auto bytes = readFileBytes(path_);
    if (!bytes) {
        // It may read again later (a permission, a failing disk): it stays
        // as it is and is not written over.
        writable_ = false;
        errorLine() << "cannot read the user defaults " << path_ << "; settings are kept in memory only\n";
        return;
    }
    std::string why;
    auto stored = plistFromBytes(*bytes, &why);
    // Parsed content that is not a dictionary, such as a top-level array, is set aside just like
    // unparsable bytes.
    if (stored && stored->is_object()) {
        persistent_ = std::move(*stored);
        return;
    }
    setAside(stored ? "it holds no dictionary" : why);
}

void UserDefaults::setAside(const std::string& why) {
    // A name no other file has: an earlier broken file is kept as well.
    for (int n = 0; n < 1000; ++n) {
        // Tries path + ".broken", then ".broken-1" up to ".broken-999". RENAME_NOREPLACE fails
        // with EEXIST on a taken name, so the next name is tried; any other error ends the search
        // at once.
        std::string aside = path_ + ".broken" + (n ? "-" + std::to_string(n) : std::string());
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            errorLine() << "the user defaults " << path_ << " are broken (" << why << "); set aside as " << aside
                        << ", starting with no settings\n";
            return;
        }
        if (errno != EEXIST) break;
    }
    // The broken file still stands at path_, so a save would destroy it.
    writable_ = false;
    errorLine() << "the user defaults " << path_ << " are broken (" << why
                << ") and cannot be set aside; settings are kept in memory only\n";
}

std::optional<Json> UserDefaults::object(const std::string& key) const {
    // A persistent value hides a registered one with the same key, even when the two have
    // different types.
    if (auto it = persistent_.find(key); it != persistent_.end()) return *it;
    if (auto it = registered_.find(key); it != registered_.end()) return *it;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // Only integers convert; a float or boolean stored under the key reads as absent.
    if (value->is_number_integer()) return std::to_string(value->get<long long>());
    return std::nullopt;
}

long long UserDefaults::integer(const std::string& key) const {
    auto value = object(key);
    if (!value) return 0;
    // A stored number past the integer range reads as one of another kind.
    if (value->is_number()) return checkedNumber<long long>(*value).value_or(0);
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) {
        try {
            // std::stoll reads a leading number and ignores the rest, so "12px" gives 12. Text
            // with no number, or beyond the long long range, throws and gives 0.
            return std::stoll(value->get<std::string>());
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

bool UserDefaults::boolean(const std::string& key) const {
    auto value = object(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    // A non-boolean goes through integer, so 1, "1" and true all read as true, while "yes" reads
    // as false.
    return integer(key) != 0;
}

void UserDefaults::set(const std::string& key, const Json& value) {
    // Each change rewrites the whole file, and registered values are never part of it.
    persistent_[key] = value;
    save();
}

void UserDefaults::remove(const std::string& key) {
    persistent_.erase(key);
    save();
}

void UserDefaults::registerDefaults(const Json& values) {
    if (!values.is_object()) return;
    // A key registered again takes the later value; a non-object argument is ignored.
    for (auto it = values.begin(); it != values.end(); ++it) registered_[it.key()] = it.value();
}

void UserDefaults::save() const {
    // While writable_ is false, changes live only in this object.
    if (writable_) writePlistFile(path_, persistent_, PlistFormat::Xml, FileAccess::UserOnly);
}

}  // namespace platform
