#pragma once
// Property-list bytes from files (the preferences file, the cache file, an
// Info.plist) turned into libplist nodes only when libplist can take them:
// libplist 2.2 recurses once per nesting level, copies shared objects of a
// binary list once per reference, and aborts on a dictionary key holding a
// zero character. The bytes are checked first, without recursion.

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct PlistNodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistNode = std::unique_ptr<void, PlistNodeDeleter>;

// The root node of a binary or XML property list; null when the bytes are
// not one, are nested deeper than kJsonMaxDepth or would expand beyond their
// size. `error`, when given, receives why.
PlistNode parsePlistNode(const std::uint8_t* bytes, std::size_t size, std::string* error = nullptr);

}  // namespace platform
