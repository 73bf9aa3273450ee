#pragma once
// What the plugins share: performing a method named by the page through a
// plugin's own table of operations, and reading the values of a call's data
// (the bridge's own handlers read flags and integers the same way).

#include "bridge/arg.h"
#include "platform/core/json.h"

#include <map>
#include <string>
#include <vector>

namespace plugin_methods {

template <class Plugin>
using Table = std::map<std::string, void (Plugin::*)(const Arg&)>;

// Runs the named operation; false when the table has none of that name.
template <class Plugin>
bool perform(Plugin& plugin, const Table<Plugin>& table, const std::string& method, const Arg& arg) {
    auto it = table.find(method);
    if (it == table.end()) return false;
    (plugin.*(it->second))(arg);
    return true;
}

// A flag as the platform reads one; a missing key is false.
bool flagAt(const platform::Json& data, const char* key);
// A text, or a number in decimal (ids and aliases are often given as
// numbers; platform::jsonTextAt); else empty.
std::string textAt(const platform::Json& data, const char* key);
// The texts of a list, in order; other elements are left out, and anything
// but a list is the empty list.
std::vector<std::string> textsAt(const platform::Json& data, const char* key);
// An integer as the platform reads one: a number without its fraction (0
// when past 32 bits), the leading decimal digits of a text (clamped to 32
// bits), a flag as 0 or 1; anything else 0.
int integerAt(const platform::Json& data, const char* key);

}  // namespace plugin_methods
