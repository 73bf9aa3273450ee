#pragma once
// The platform's keyed archive of a dictionary: a binary property list in
// the keyed-archiver layout ("$archiver", "$objects", "$top", "$version"),
// whose objects are dictionaries, arrays, texts, numbers and booleans.

#include "platform/core/json.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Absent when the reader would not give the value back exactly: nested
// deeper than kJsonMaxDepth, or holding a text that is not UTF-8.
std::optional<std::vector<std::uint8_t>> archiveKeyed(const Json& root);
// Absent when the bytes are not such an archive.
std::optional<Json> unarchiveKeyed(const std::vector<std::uint8_t>& bytes);

}  // namespace platform
