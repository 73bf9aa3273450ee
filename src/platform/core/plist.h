#pragma once
// Property lists (XML or binary) read and written through libplist, seen as
// JSON values: dictionaries, arrays, texts, integers, reals, booleans; data
// becomes a JSON binary value and dates a real number of seconds since 1970.

#include "platform/core/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class PlistFormat { Xml, Binary };

// Who may read a file written here: the application's own data (settings,
// caches, tokens) is the user's alone: the file 0600, its folders 0700.
enum class FileAccess { Default, UserOnly };

// Absent when the bytes are no property list, one nested deeper than
// kJsonMaxDepth, or one with a text that is not UTF-8; `error`, when given,
// receives why.
std::optional<Json> plistFromBytes(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);
// Empty when the value is nested deeper than kJsonMaxDepth.
std::vector<std::uint8_t> plistToBytes(const Json& value, PlistFormat format);

std::optional<Json> readPlistFile(const std::string& path);
// Writes atomically (temporary file, then rename). False on failure, the
// file then unchanged.
bool writePlistFile(const std::string& path, const Json& value, PlistFormat format,
                    FileAccess access = FileAccess::Default);

// Whole-file helpers shared by the platform.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path);
bool writeFileBytesAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                              FileAccess access = FileAccess::Default);

}  // namespace platform
