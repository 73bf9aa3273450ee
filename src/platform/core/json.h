#pragma once
// The one dictionary and value type of the system: configuration answers,
// bridge data, user defaults and property lists all travel as JSON values.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Json = nlohmann::json;

// The deepest nesting of arrays and objects accepted from outside: every
// JSON text, property list and keyed archive the system reads or writes
// stays within it ("[]" is 1 deep, "[[1]]" 2). Copies, dumps and archives
// of a value recurse once per level, so this bounds their stack.
inline constexpr std::size_t kJsonMaxDepth = 256;

// Parse text as JSON; absent on a syntax error or on nesting deeper than
// kJsonMaxDepth. A text refused for its depth is reported on stderr, since
// nothing the system itself sends is that deep. `error`, when given,
// receives why the text was refused.
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr);

// The texts of the elements of a JSON array, without reading them, so that
// each can be parsed alone and one bad element costs only itself. Absent
// when the text is no array or its brackets and strings do not close.
std::optional<std::vector<std::string_view>> jsonArrayElementTexts(std::string_view text);

// A JSON file from outside (a push payload, a location source): absent with
// a message naming the file when it cannot be read, is not JSON or is too deep.
std::optional<Json> readJsonFile(const std::string& path, std::string& error);

// Whether no array or object in the value lies deeper than `limit` levels.
bool jsonDepthWithin(const Json& value, std::size_t limit = kJsonMaxDepth);

// A text field of an object, or absent when missing or not a text.
std::optional<std::string> jsonString(const Json& object, const std::string& key);

// Strict UTF-8: overlong forms, surrogates and values past U+10FFFF fail.
bool isValidUtf8(std::string_view text);

// Serialise compactly, keeping non-ASCII characters as UTF-8.
std::string toJsonText(const Json& value);

// The start of the compact text of a value, at most `maxBytes` long and
// ending in "..." when cut; the work is bounded by `maxBytes`, not by the
// size or depth of the value.
std::string jsonTextPrefix(const Json& value, std::size_t maxBytes);

}  // namespace platform
