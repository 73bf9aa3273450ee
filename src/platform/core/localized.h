#pragma once
// The one way the system's code reads a user-visible text.

#include <string>

namespace platform {

// The text of `key` in the main package's string table, or the key itself.
std::string localized(const std::string& key);

}  // namespace platform
