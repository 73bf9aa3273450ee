// Property lists and the preferences file read from damaged or hostile
// bytes: refused with a reason, never a crash inside libplist, and a broken
// preferences file set aside so that the application starts.

#include "platform/core/keyed_archive.h"
#include "platform/core/paths.h"
#include "platform/core/plist.h"
#include "platform/core/user_defaults.h"
#include "support/comma_locale.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using platform::Json;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A binary property list written by hand: the encoded objects in order,
// four-byte references and offsets, the first object on top.
Bytes binaryList(const std::vector<Bytes>& objects) {
    // Every offset is counted from the start of the bytes, so after this eight-byte header the
    // first object sits at offset 8.
    Bytes b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        // Each object's offset is taken before its bytes are appended. The offset table below
        // lists them in the same order, so object i is referred to as i.
        offsets.push_back(b.size());
        b.insert(b.end(), o.begin(), o.end());
    }
    // Writes v big-endian in `width` bytes: put(0x0102, 4) pushes 00 00 01 02.
    auto put = [&b](std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // Where the offset table starts; the trailer's last field points here.
    std::uint64_t table = b.size();
    for (auto o : offsets) put(o, 4);
    // The trailer is 32 bytes: six unused bytes, the offset and reference sizes, then the object
    // count, top object and table offset as eight-byte numbers. The tests patch bytes at fixed
    // distances from the end and rely on this layout.
    b.insert(b.end(), 6, 0);
    b.push_back(4);  // offset size
    b.push_back(4);  // reference size
    put(objects.size(), 8);
    put(0, 8);  // top object
    put(table, 8);
    return b;
}

// Four bytes big-endian, matching the reference size 4 written in the trailer.
Bytes ref(std::uint32_t index) {
    return {static_cast<std::uint8_t>(index >> 24), static_cast<std::uint8_t>(index >> 16),
            static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)};
}

// A container marker with its count, then the references.
Bytes container(std::uint8_t kind, const std::vector<std::uint32_t>& refs, std::size_t count) {
    Bytes o;
    // A count below 15 fits in the marker's low four bits. From 15 on, those bits are 0x0F and the
    // count follows as an integer object: marker 0x12, then four bytes.
    if (count < 15) {
        o.push_back(static_cast<std::uint8_t>(kind | count));
    } else {
        o = {static_cast<std::uint8_t>(kind | 0x0F), 0x12};
        for (auto b : ref(static_cast<std::uint32_t>(count))) o.push_back(b);
    }
    for (auto r : refs)
        for (auto b : ref(r)) o.push_back(b);
    return o;
}
Bytes array(const std::vector<std::uint32_t>& refs) { return container(0xA0, refs, refs.size()); }
// Keys first, then values, as the format has it.
Bytes dict(const std::vector<std::uint32_t>& keys, const std::vector<std::uint32_t>& values) {
    std::vector<std::uint32_t> refs = keys;
    refs.insert(refs.end(), values.begin(), values.end());
    // The marker counts pairs, not references: dict({1}, {2}) is D1 00 00 00 01 00 00 00 02.
    return container(0xD0, refs, keys.size());
}
Bytes ascii(const std::string& s) {
    // The length goes into the marker's low four bits with no long form, so s must be shorter than
    // 15 characters. The bytes are copied as they are, with no check that they are ASCII.
    Bytes o(s.size() + 1);
    o[0] = static_cast<std::uint8_t>(0x50 | s.size());
    std::copy(s.begin(), s.end(), o.begin() + 1);
    return o;
}
Bytes utf16(const std::vector<std::uint16_t>& units) {
    // Same short form as ascii: fewer than 15 sixteen-bit units counted in the marker, then each
    // unit high byte first.
    Bytes o{static_cast<std::uint8_t>(0x60 | units.size())};
    for (auto u : units) {
        o.push_back(static_cast<std::uint8_t>(u >> 8));
        o.push_back(static_cast<std::uint8_t>(u));
    }
    return o;
}
// An integer object one byte wide holding 1.
const Bytes kOne{0x10, 0x01};

// `depth` arrays, each holding the next.
Bytes nestedArrays(std::size_t depth) {
    std::vector<Bytes> objects;
    // Object i refers to object i + 1 and the last is empty, so nestedArrays(3) is three arrays,
    // each inside the previous one, with object 0 on top.
    for (std::size_t i = 0; i + 1 < depth; ++i) objects.push_back(array({static_cast<std::uint32_t>(i + 1)}));
    objects.push_back(array({}));
    return binaryList(objects);
}

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string nestedXml(std::size_t depth) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    // All opening tags come first, then all closing ones, so the nesting is exactly depth arrays
    // deep.
    for (std::size_t i = 0; i < depth; ++i) s += "<array>";
    for (std::size_t i = 0; i < depth; ++i) s += "</array>";
    return s + "</plist>";
}

// The preferences file that made every start abort: a dictionary whose key
// holds a zero character in its UTF-16 form.
Bytes brokenPreferences() { return binaryList({dict({1}, {2}), utf16({'k', 0, 'x'}), kOne}); }

}  // namespace

TEST(PlistReader, RefusesWhatLibplistCannotTake) {
    // Thirty arrays each holding the next one twice: a few hundred bytes
    // that expand to a billion objects.
    std::vector<Bytes> doubling;
    // Object 30 is the integer the last array points to twice, so following every reference
    // reaches it 2^30 times.
    for (std::uint32_t i = 0; i < 30; ++i) doubling.push_back(array({i + 1, i + 1}));
    doubling.push_back(kOne);
    // The objects take 5 and 2 bytes, so the table starts at 15, the trailer at 23 and the file
    // ends at 55. The patch turns the integer's offset 13 into 255.
    Bytes badOffset = binaryList({array({1}), kOne});
    badOffset[badOffset.size() - 32 - 1] = 0xFF;  // the last object's offset, past the end
    Bytes badTrailer = binaryList({kOne});
    // With one object the trailer is the last 32 bytes; after its six unused bytes and the offset
    // size comes the reference size, 25 bytes from the end.
    badTrailer[badTrailer.size() - 25] = 0;  // reference size 0

    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"a key with a zero character in UTF-16", brokenPreferences()},
        {"a key with a zero character in ASCII", binaryList({dict({1}, {2}), ascii(std::string("k\0x", 3)), kOne})},
        {"a key that is a number", binaryList({dict({1}, {2}), kOne, kOne})},
        {"a text with a lone surrogate", binaryList({array({1}), utf16({'a', 0xD800})})},
        {"a text that is not UTF-8", binaryList({dict({1}, {2}), ascii("k"), ascii("\xff")})},
        {"257 nested arrays", nestedArrays(257)},
        {"100,000 nested arrays", nestedArrays(100000)},
        {"an array holding itself", binaryList({array({0})})},
        {"shared objects expanding past the size", binaryList(doubling)},
        {"a reference past the objects", binaryList({array({7})})},
        {"an offset past the objects", badOffset},
        {"a damaged trailer", badTrailer},
        {"only a header", textBytes("bplist00")},
        {"257 nested XML arrays", textBytes(nestedXml(257))},
        {"1,000,000 nested XML arrays", textBytes(nestedXml(1000000))},
    };
    // Each case must be refused by both readers, and the property list reader must also give a
    // reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(platform::plistFromBytes(c.bytes, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(platform::unarchiveKeyed(c.bytes));
    }
}

// Accepted 256 deep in binary and in XML. jsonDepthWithin shows the value read really is 256 deep
// and was not cut short.
TEST(PlistReader, ReadsListsUpToTheNestingLimit) {
    for (const Bytes& bytes : {nestedArrays(256), textBytes(nestedXml(256))}) {
        std::string error;
        auto value = platform::plistFromBytes(bytes, &error);
        ASSERT_TRUE(value) << error;
        EXPECT_TRUE(platform::jsonDepthWithin(*value, 256));
        EXPECT_FALSE(platform::jsonDepthWithin(*value, 255));
    }
    // Both keys point at one shared value object 3, and the UTF-16 key 0x4E2D 'x' comes back as
    // UTF-8 text.
    auto value = platform::plistFromBytes(binaryList({dict({1, 2}, {3, 3}), ascii("k"), utf16({0x4E2D, 'x'}), kOne}));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, (Json{{"k", 1}, {"中x", 1}}));
}

// Reals in an XML property list (Info.plist, settings) read the same
// whatever the user's locale.
TEST(PlistReader, RealsReadTheSameUnderACommaDecimalLocale) {
    // Switches to a comma-decimal locale for the test, or reports what is missing so the test is
    // skipped.
    testsupport::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>half</key><real>49.5</real><key>exp</key><real>1.5e3</real><key>neg</key><real>-0.25</real>"
        "</dict></plist>";
    // Each real must keep its fraction and exponent although the locale expects a comma.
    auto value = platform::plistFromBytes(textBytes(xml));
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["half"], Json(49.5));
    EXPECT_EQ((*value)["exp"], Json(1500.0));
    EXPECT_EQ((*value)["neg"], Json(-0.25));
    // Written and read back in either format.
    const Json reals = {{"r", 0.1}, {"big", 1.25e300}};
    // 0.1 and 1.25e300 must come back equal through each writer, not merely close.
    for (auto format : {platform::PlistFormat::Xml, platform::PlistFormat::Binary})
        EXPECT_EQ(platform::plistFromBytes(platform::plistToBytes(reals, format)), reals);
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",") << "the process keeps its own locale";
}

TEST(PlistWriter, RefusesValuesDeeperThanItsReader) {
    // Starts at one empty array; each of the 256 wraps adds a level, ending 257 deep, one past the
    // reader's limit.
    Json deep = Json::array();
    for (int i = 1; i < 257; ++i) deep = Json::array({std::move(deep)});
    // The writer refuses by returning no bytes.
    EXPECT_TRUE(platform::plistToBytes(deep, platform::PlistFormat::Xml).empty());
    EXPECT_TRUE(platform::plistToBytes(deep, platform::PlistFormat::Binary).empty());
    // The inner array is 256 deep, the most the reader takes, and must round-trip whole.
    Json fits = std::move(deep[0]);
    auto back = platform::plistFromBytes(platform::plistToBytes(fits, platform::PlistFormat::Binary));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, fits);
}

class PreferencesFile : public ::testing::Test {
protected:
    std::string path() const { return platform::Paths::configDirectory() + "/preferences.plist"; }
    // Parent folders are made first since the config directory may not exist yet. A failed ASSERT
    // here only leaves this helper, not the test.
    void writeBytes(const std::string& file, const Bytes& bytes) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        ASSERT_TRUE(platform::writeFileBytesAtomically(file, bytes));
    }
    testsupport::TestEnv env;
};

TEST_F(PreferencesFile, ABrokenFileIsSetAsideWithAMessageAndTheApplicationStarts) {
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"a key with a zero character", brokenPreferences()},
        {"1,000,000 nested arrays", textBytes(nestedXml(1000000))},
        {"no property list", textBytes("{\"UserAgent\": 1}")},
        {"a list that is no dictionary", platform::plistToBytes(Json::array({1}), platform::PlistFormat::Xml)},
        {"an empty file", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(), c.bytes);
        testing::internal::CaptureStderr();
        // Resetting drops the standard instance, so standard() builds a new one and reads the
        // bytes just written.
        platform::UserDefaults::resetStandard();
        auto& defaults = platform::UserDefaults::standard();
        std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(path() + " are broken"), std::string::npos) << message;
        EXPECT_NE(message.find("set aside as " + path() + ".broken"), std::string::npos) << message;
        // Nothing from the broken file is loaded.
        EXPECT_FALSE(defaults.object("k"));

        // The broken bytes are kept whole; the settings go on in a new file.
        EXPECT_EQ(platform::readFileBytes(path() + ".broken"), c.bytes);
        // Settings go to a fresh file at the original path and survive another reset, while the
        // set-aside copy stays as it was.
        defaults.set("k", "v");
        platform::UserDefaults::resetStandard();
        EXPECT_EQ(platform::UserDefaults::standard().string("k"), "v");
        EXPECT_EQ(platform::readFileBytes(path() + ".broken"), c.bytes);
        // Removed so that the next case is set aside as .broken again instead of .broken-1.
        std::filesystem::remove(path() + ".broken");
    }
}

TEST_F(PreferencesFile, AnEarlierBrokenFileIsNotWrittenOver) {
    const Bytes earlier = textBytes("earlier");
    writeBytes(path() + ".broken", earlier);
    writeBytes(path(), brokenPreferences());
    testing::internal::CaptureStderr();
    // Built straight from the path rather than through standard(); the file is read and set aside
    // during construction, inside the captured output.
    platform::UserDefaults defaults(path());
    // The name .broken is taken, so the broken bytes go to the next name, with a -1 suffix.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("set aside as " + path() + ".broken-1"), std::string::npos);
    EXPECT_EQ(platform::readFileBytes(path() + ".broken"), earlier);
    EXPECT_EQ(platform::readFileBytes(path() + ".broken-1"), brokenPreferences());
    // The broken file is moved, not copied: nothing is left at the original path.
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(PreferencesFile, AGoodFileIsReadAndLeftInPlace) {
    const Bytes good = platform::plistToBytes(Json{{"k", "v"}, {"n", 3}}, platform::PlistFormat::Binary);
    writeBytes(path(), good);
    testing::internal::CaptureStderr();
    platform::UserDefaults defaults(path());
    // A readable file prints nothing and is neither rewritten nor set aside.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(defaults.string("k"), "v");
    EXPECT_EQ(defaults.integer("n"), 3);
    EXPECT_EQ(platform::readFileBytes(path()), good);
    EXPECT_FALSE(std::filesystem::exists(path() + ".broken"));
}
