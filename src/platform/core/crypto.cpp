/*
 * Wraps nettle's DES, CBC and MD5 and libuuid's generator. Both DES directions check the key and
 * IV lengths, build a key schedule with makeContext, copy the IV into a local chain buffer and let
 * nettle's CBC driver call back into encryptBlocks or decryptBlocks. Decryption then checks and
 * strips the PKCS#7 padding, and encryption adds it first.
 */
#include "platform/core/crypto.h"

#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/md5.h>
#include <uuid/uuid.h>

#include <array>

namespace platform {

namespace {

// The key bytes are used as given: DES ignores the low bit of every key
// byte, and nettle's answer for weak keys is no reason to refuse one the
// other side enciphered with.
des_ctx makeContext(const Bytes& key) {
    des_ctx ctx{};
    des_set_key(&ctx, key.data());
    return ctx;
}

// Adapts des_encrypt to the untyped callback that cbc_encrypt takes; in this file ctx is the
// des_ctx handed to that same call.
void encryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    des_encrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}

void decryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    des_decrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}

}  // namespace

std::optional<Bytes> desCbcDecrypt(const Bytes& cipher, const Bytes& key, const Bytes& iv) {
    if (key.size() != DES_KEY_SIZE || iv.size() != DES_BLOCK_SIZE) return std::nullopt;
    if (cipher.empty() || cipher.size() % DES_BLOCK_SIZE != 0) return std::nullopt;
    des_ctx ctx = makeContext(key);
    // nettle updates the chain buffer in place as it walks the blocks, so it works on a copy and
    // the caller's IV is left unchanged.
    std::array<uint8_t, DES_BLOCK_SIZE> chain{};
    std::copy(iv.begin(), iv.end(), chain.begin());
    Bytes plain(cipher.size());
    cbc_decrypt(&ctx, decryptBlocks, DES_BLOCK_SIZE, chain.data(), cipher.size(), plain.data(), cipher.data());
    // PKCS#7: the last byte n (1 to 8) says how many bytes of value n end the text.
    const std::size_t pad = plain.back();
    // Example: a last byte of 3 requires the last three bytes all to be 3 and drops them; 0 or
    // anything above 8 cannot be padding.
    if (pad == 0 || pad > DES_BLOCK_SIZE) return std::nullopt;
    for (std::size_t i = plain.size() - pad; i < plain.size(); ++i)
        if (plain[i] != pad) return std::nullopt;
    plain.resize(plain.size() - pad);
    return plain;
}

std::optional<Bytes> desCbcEncrypt(const Bytes& plain, const Bytes& key, const Bytes& iv) {
    if (key.size() != DES_KEY_SIZE || iv.size() != DES_BLOCK_SIZE) return std::nullopt;
    des_ctx ctx = makeContext(key);
    // Always 1 to 8 bytes: a 13-byte text gets three 3s, and a 16-byte text gets a whole block of
    // eight 8s, so the decryptor always finds a padding byte.
    const std::size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;
    Bytes padded(plain);
    padded.insert(padded.end(), pad, static_cast<uint8_t>(pad));
    std::array<uint8_t, DES_BLOCK_SIZE> chain{};
    std::copy(iv.begin(), iv.end(), chain.begin());
    Bytes cipher(padded.size());
    cbc_encrypt(&ctx, encryptBlocks, DES_BLOCK_SIZE, chain.data(), padded.size(), cipher.data(), padded.data());
    return cipher;
}

std::string md5Hex(const std::string& bytes) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    std::array<uint8_t, MD5_DIGEST_SIZE> digest{};
    md5_digest(&ctx, digest.size(), digest.data());
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(2 * digest.size());
    for (uint8_t b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0x0f]);
    }
    return out;
}

std::string makeUuid() {
    uuid_t id;
    uuid_generate_random(id);
    // 36 characters plus the terminator that uuid_unparse_upper writes.
    char text[37] = {};
    uuid_unparse_upper(id, text);
    return text;
}

}  // namespace platform
