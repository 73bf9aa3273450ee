#pragma once
// The one dictionary and value type of the system: configuration answers,
// bridge data, user defaults and property lists all travel as JSON values.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace platform {

using Json = nlohmann::json;

// Parse text as JSON; absent on any syntax error.
std::optional<Json> parseJson(const std::string& text);

// A text field of an object, or absent when missing or not a text.
std::optional<std::string> jsonString(const Json& object, const std::string& key);

// Strict UTF-8: overlong forms, surrogates and values past U+10FFFF fail.
bool isValidUtf8(const std::string& text);

// Serialise compactly, keeping non-ASCII characters as UTF-8.
std::string toJsonText(const Json& value);

}  // namespace platform
