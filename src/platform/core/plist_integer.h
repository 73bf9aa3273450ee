#pragma once
// Integers in libplist nodes. libplist keeps every integer as an unsigned
// 64-bit value, so a negative number and a large unsigned one share the
// same bits. Binary property lists tell them apart by width: 8 bytes is a
// signed value, 16 bytes an unsigned one above the signed range. These
// helpers write and read that distinction so JSON integers keep their sign.

#include "platform/core/json.h"

#include <plist/plist.h>

#include <cstdint>

namespace platform {

// A new integer node for a JSON integer (signed or unsigned).
plist_t newPlistInteger(const Json& number);
plist_t newPlistSigned(std::int64_t value);
plist_t newPlistUnsigned(std::uint64_t value);

// The JSON integer of an integer node: unsigned when the node holds an
// unsigned value above the signed range, otherwise signed.
Json plistIntegerToJson(plist_t node);

}  // namespace platform
