#pragma once
// Reading members and texts out of JSON values, one rule for each: how a
// member is found, and how a number reads where a text is expected.
// (Texts only, numbers refused: jsonString in json.h.)

#include "platform/core/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A member of an object (null included), or nullptr when `object` is no
// object or has no such key.
const Json* jsonMember(const Json& object, std::string_view key);

// The one way a number becomes text where a text is read: an integer in
// decimal; a floating-point number that is whole (below 2^53) as that
// integer ("3", not "3.0", for numbers that went through a double on the
// way); any other in the shortest form that reads back the same ("0.1",
// "1e+300"). Anything that is not a number gives an empty text.
std::string jsonNumberText(const Json& number);

// A value read where a text is expected and numbers are welcome (ids,
// aliases, colours, names given as numbers): a text as it is, a number by
// jsonNumberText; absent for anything else (flags, null, lists, objects).
std::optional<std::string> jsonTextOf(const Json& value);
// The same for a member of an object; absent when there is no such member.
std::optional<std::string> jsonTextAt(const Json& object, std::string_view key);

}  // namespace platform
