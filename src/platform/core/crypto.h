#pragma once
// DES-CBC with PKCS#7 padding and MD5, on nettle.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// Absent when the key or IV is not 8 bytes, the input is empty or not a
// multiple of 8 bytes, or the padding is wrong.
std::optional<Bytes> desCbcDecrypt(const Bytes& cipher, const Bytes& key, const Bytes& iv);
// Pads with PKCS#7 and enciphers. Absent when the key or IV is not 8 bytes.
std::optional<Bytes> desCbcEncrypt(const Bytes& plain, const Bytes& key, const Bytes& iv);

// MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(const std::string& bytes);

// A new random UUID in upper-case text form (36 characters).
std::string makeUuid();

}  // namespace platform
