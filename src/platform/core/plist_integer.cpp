#include "platform/core/plist_integer.h"

#include <array>
#include <cstdlib>
#include <limits>

namespace platform {

namespace {

constexpr std::uint64_t kSignedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// libplist offers no constructor for the 16-byte form; its binary reader
// makes one from a minimal property list whose only object is that integer.
plist_t newWideUnsigned(std::uint64_t value) {
    std::array<std::uint8_t, 58> b{};
    const char magic[] = "bplist00";
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(magic[i]);
    b[8] = 0x14;  // integer, 2^4 = 16 bytes, big-endian; the upper 8 are zero
    for (int i = 0; i < 8; ++i) b[17 + i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    b[25] = 8;  // offset table: the object starts at byte 8
    // Trailer: offset size 1, reference size 1, one object, top object 0,
    // offset table at byte 25.
    b[26 + 6] = 1;
    b[26 + 7] = 1;
    b[26 + 15] = 1;
    b[26 + 31] = 25;
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(b.data()), static_cast<uint32_t>(b.size()), &node);
    if (!node || plist_get_node_type(node) != PLIST_UINT) {
        if (node) plist_free(node);
        // Still the right bits; only the sign is lost.
        return plist_new_uint(value);
    }
    return node;
}

}  // namespace

plist_t newPlistSigned(std::int64_t value) { return plist_new_uint(static_cast<std::uint64_t>(value)); }

plist_t newPlistUnsigned(std::uint64_t value) {
    if (value <= kSignedMax) return plist_new_uint(value);
    return newWideUnsigned(value);
}

plist_t newPlistInteger(const Json& number) {
    if (number.is_number_unsigned()) return newPlistUnsigned(number.get<std::uint64_t>());
    return newPlistSigned(number.get<std::int64_t>());
}

Json plistIntegerToJson(plist_t node) {
    std::uint64_t v = 0;
    plist_get_uint_val(node, &v);
    if (v <= kSignedMax) return Json(static_cast<std::int64_t>(v));
    // Top bit set: unsigned only when the node has the 16-byte form. Node
    // comparison includes the width, so compare with a plain 8-byte node of
    // the same bits.
    plist_t narrow = plist_new_uint(v);
    bool isNarrow = plist_compare_node_value(node, narrow) != 0;
    plist_free(narrow);
    if (!isNarrow) return Json(v);
    return Json(static_cast<std::int64_t>(v));
}

}  // namespace platform
