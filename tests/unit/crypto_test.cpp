#include "platform/core/crypto.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using platform::Bytes;
using platform::desCbcDecrypt;
using platform::desCbcEncrypt;

namespace {

Bytes hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The shape of the system's own scheme: an ASCII key of 8 hexadecimal digits
// and a fixed initialisation vector.
const Bytes kKey = ascii("9f3a0c7e");
const Bytes kIv = hex("3ca108e571d64b2f");

}  // namespace

TEST(DesCbc, MatchesStandardDesVector) {
    // One block in CBC with a zero IV is plain DES of that block.
    auto cipher = desCbcEncrypt(hex("0123456789ABCDEF"), hex("133457799BBCDFF1"), Bytes(8, 0));
    ASSERT_TRUE(cipher);
    ASSERT_EQ(cipher->size(), 16u);  // the block, then a whole block of padding
    EXPECT_EQ(Bytes(cipher->begin(), cipher->begin() + 8), hex("85E813540F0AB405"));

    auto plain = desCbcDecrypt(*cipher, hex("133457799BBCDFF1"), Bytes(8, 0));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, hex("0123456789ABCDEF"));
}

TEST(DesCbc, RoundTripsEveryLengthWithWholeBlocks) {
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 100u}) {
        SCOPED_TRACE(length);
        Bytes plain;
        for (std::size_t i = 0; i < length; ++i) plain.push_back(static_cast<std::uint8_t>(i * 37 + 11));
        auto cipher = desCbcEncrypt(plain, kKey, kIv);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(cipher->size(), (length / 8 + 1) * 8);
        auto back = desCbcDecrypt(*cipher, kKey, kIv);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, plain);
    }
}

TEST(DesCbc, ChainsBlocksThroughTheIv) {
    // Equal plaintext blocks give different cipher blocks, and another IV
    // gives another cipher text.
    Bytes plain = ascii("SAMEBLOCSAMEBLOC");
    auto a = desCbcEncrypt(plain, kKey, kIv);
    auto b = desCbcEncrypt(plain, kKey, Bytes(8, 0));
    ASSERT_TRUE(a && b);
    EXPECT_NE(Bytes(a->begin(), a->begin() + 8), Bytes(a->begin() + 8, a->begin() + 16));
    EXPECT_NE(*a, *b);
}

TEST(DesCbc, IgnoresKeyParityBits) {
    // ASCII keys rarely have odd parity; DES uses only the upper seven bits
    // of each key byte, so flipping the lowest bit changes nothing.
    Bytes flipped = kKey;
    for (auto& b : flipped) b ^= 0x01;
    Bytes plain = ascii("{\"ok\":true}");
    EXPECT_EQ(desCbcEncrypt(plain, kKey, kIv), desCbcEncrypt(plain, flipped, kIv));
    EXPECT_EQ(desCbcDecrypt(*desCbcEncrypt(plain, kKey, kIv), flipped, kIv), plain);
}

TEST(DesCbc, RejectsBadInput) {
    auto valid = *desCbcEncrypt(ascii("hello"), kKey, kIv);
    struct Case {
        const char* name;
        Bytes cipher, key, iv;
    } cases[] = {
        {"empty input", {}, kKey, kIv},
        {"short of a block", Bytes(valid.begin(), valid.end() - 1), kKey, kIv},
        {"block and a byte",
         [&] {
             Bytes b = valid;
             b.push_back(0);
             return b;
         }(),
         kKey, kIv},
        {"key of 7 bytes", valid, ascii("1234567"), kIv},
        {"key of 16 bytes", valid, ascii("1234567812345678"), kIv},
        {"iv of 7 bytes", valid, kKey, Bytes(7, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(desCbcDecrypt(c.cipher, c.key, c.iv));
    }
    EXPECT_FALSE(desCbcEncrypt(ascii("x"), ascii("short"), kIv));
    EXPECT_FALSE(desCbcEncrypt(ascii("x"), kKey, Bytes(9, 0)));
}

TEST(DesCbc, ChecksPadding) {
    // The first cipher block depends only on the first plaintext block, so
    // enciphering a chosen block and keeping only that block yields a cipher
    // text whose decrypted last block ends in the chosen bytes.
    struct Case {
        std::string block;
        bool valid;
        std::string plain;
    } cases[] = {
        {std::string("ABCDEFG\x00", 8), false, ""},
        {"ABCDEF\x03\x02", false, ""},
        {"ABCDEFG\x09", false, ""},
        {"ABCDEF\x02\x02", true, "ABCDEF"},
        {"ABCDEFG\x01", true, "ABCDEFG"},
        {std::string(8, '\x08'), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        auto full = *desCbcEncrypt(ascii(c.block), kKey, kIv);
        Bytes first(full.begin(), full.begin() + 8);
        auto plain = desCbcDecrypt(first, kKey, kIv);
        ASSERT_EQ(plain.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*plain, ascii(c.plain));
        }
    }
}

TEST(Md5, KnownDigests) {
    EXPECT_EQ(platform::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(platform::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(platform::md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    // Every byte counts, a zero byte included.
    EXPECT_NE(platform::md5Hex(std::string("a\0b", 3)), platform::md5Hex("a"));
}

TEST(Uuid, IsRandomUpperCaseText) {
    // 8-4-4-4-12 upper-case hexadecimal digits, version 4, RFC variant.
    auto wellFormed = [](const std::string& id) {
        if (id.size() != 36) return false;
        for (std::size_t i = 0; i < id.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            const char c = id[i];
            if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
        }
        return id[14] == '4' && std::string("89AB").find(id[19]) != std::string::npos;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string id = platform::makeUuid();
        EXPECT_TRUE(wellFormed(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 20u);
}
