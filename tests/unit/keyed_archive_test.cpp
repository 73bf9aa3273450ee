/*
 * Tests the keyed-archive writer and reader, archiveKeyed and unarchiveKeyed, which turn a Json
 * value into a binary property list in the NSKeyedArchiver layout and back, and also the plist
 * integer conversions. Round trips check both values and number kinds. Archives built by hand with
 * libplist through classDict and archiveOf check that the reader accepts records the writer never
 * makes (NSString objects, immutable classes, NSNull) and refuses broken ones. Noise, truncation,
 * random byte flips, a cycle, an unknown class and a dangling root check that the reader fails
 * rather than crashing, and nestedValue builds values at the nesting limit so writer and reader
 * can be checked against each other.
 */
#include "platform/core/keyed_archive.h"
#include "platform/core/plist.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

using platform::archiveKeyed;
using platform::Json;
using platform::unarchiveKeyed;

namespace {

// Covers each kind the archive must keep: 2^64-1 and 2^63 (beyond signed 64 bits), a negative
// number, the most negative 64-bit value, a fraction, a whole-valued float, both booleans,
// non-ASCII text, a text equal to the archive's "$null" marker, an empty text, null, and nested
// arrays and objects.
Json configLike() {
    return Json{
        {"vqid", 1024},
        {"b", std::numeric_limits<std::uint64_t>::max()},
        {"c", std::uint64_t{9223372036854775808u}},
        {"offset", -42},
        {"minimum", std::numeric_limits<std::int64_t>::min()},
        {"ratio", 0.75},
        {"whole", 3.0},
        {"ok", true},
        {"is_basic", false},
        {"title", "首页 · Café"},
        {"dollar", "$null"},
        {"empty", ""},
        {"nothing", nullptr},
        {"__t", 1700000000.5},
        {"tabs", Json::array({Json{{"title", "首页"}, {"url", "https://example.com/"}},
                              Json{{"title", "我的"}, {"url", nullptr}}})},
        {"mixed", Json::array({1, "two", Json::array({3, Json::array()}), Json::object(), nullptr, -7, 2.5, false})},
        {"splash", Json{{"delay", 3}, {"image", Json{{"url", "https://example.com/s.png"}, {"w", 750}}}}},
    };
}

// plistFromBytes shows a UID reference as an object with a single "CF$UID" member, so this reads
// the object index out of it.
uint64_t uidOf(const Json& ref) { return ref.at("CF$UID").get<uint64_t>(); }

plist_t uid(uint64_t v) { return plist_new_uid(v); }

// A class record with a two-entry $classes chain ending in NSObject, shorter than the three-entry
// chain the writer emits for NSMutableDictionary.
plist_t classDict(const char* name) {
    plist_t cls = plist_new_dict();
    plist_dict_set_item(cls, "$classname", plist_new_string(name));
    plist_t chain = plist_new_array();
    plist_array_append_item(chain, plist_new_string(name));
    plist_array_append_item(chain, plist_new_string("NSObject"));
    plist_dict_set_item(cls, "$classes", chain);
    return cls;
}

// An archive written by hand, with the given objects and root reference.
std::vector<std::uint8_t> archiveOf(plist_t objects, uint64_t root) {
    // The objects array is handed to the archive by plist_dict_set_item and released with it by
    // plist_free below, so callers must not free it themselves.
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", uid(root));
    plist_dict_set_item(archive, "$top", top);
    plist_dict_set_item(archive, "$objects", objects);
    // plist_to_bin allocates the output buffer; its bytes are copied into the vector before the
    // buffer is freed.
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_bin(archive, &out, &len);
    std::vector<std::uint8_t> bytes(out, out + len);
    free(out);
    plist_free(archive);
    return bytes;
}

}  // namespace

TEST(KeyedArchive, RoundTripsConfigLikeDictionary) {
    const Json config = configLike();
    auto back = unarchiveKeyed(archiveKeyed(config).value());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, config);
    // Equality of numbers crosses types; the kinds must survive too.
    EXPECT_TRUE((*back)["b"].is_number_unsigned());
    EXPECT_EQ((*back)["b"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ((*back)["c"].get<std::uint64_t>(), 9223372036854775808u);
    EXPECT_TRUE((*back)["offset"].is_number_integer());
    EXPECT_EQ((*back)["offset"].get<std::int64_t>(), -42);
    EXPECT_EQ((*back)["minimum"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    // 3.0 must come back as a float, not be folded into the integer 3.
    EXPECT_TRUE((*back)["whole"].is_number_float());
    EXPECT_TRUE((*back)["ok"].is_boolean());
    EXPECT_TRUE((*back)["nothing"].is_null());
    EXPECT_EQ((*back)["dollar"], "$null");  // a text, not the null reference
}

TEST(KeyedArchive, RoundTripsTopLevelScalarsAndEmptyContainers) {
    // A null root is included, so the root reference itself may point at the "$null" object.
    for (const Json& value : {Json::object(), Json::array(), Json("text"), Json(5), Json(nullptr)}) {
        SCOPED_TRACE(value.dump());
        auto back = unarchiveKeyed(archiveKeyed(value).value());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, value);
    }
}

TEST(KeyedArchive, WritesThePlatformLayout) {
    auto bytes = archiveKeyed(Json{{"name", "demo"}, {"list", Json::array({1, nullptr})}}).value();
    ASSERT_GE(bytes.size(), 8u);
    // The first 8 bytes are the binary property list magic.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");

    auto plist = platform::plistFromBytes(bytes);
    ASSERT_TRUE(plist);
    const Json& a = *plist;
    EXPECT_EQ(a["$archiver"], "NSKeyedArchiver");
    EXPECT_EQ(a["$version"], 100000);
    const Json& objects = a["$objects"];
    ASSERT_TRUE(objects.is_array());
    // Object 0 is the "$null" marker, so a reference with UID 0 stands for null (see the list's
    // second element below).
    EXPECT_EQ(objects[0], "$null");

    // The root is reached in two hops: $top.root gives the dictionary record's index, and its
    // $class gives the class record's index.
    const Json& root = objects[uidOf(a["$top"]["root"])];
    const Json& rootClass = objects[uidOf(root["$class"])];
    EXPECT_EQ(rootClass["$classname"], "NSMutableDictionary");
    EXPECT_EQ(rootClass["$classes"], Json::array({"NSMutableDictionary", "NSDictionary", "NSObject"}));
    ASSERT_EQ(root["NS.keys"].size(), 2u);
    ASSERT_EQ(root["NS.objects"].size(), 2u);

    // Key order in NS.keys is not assumed, so each entry is matched by its key.
    for (std::size_t i = 0; i < 2; ++i) {
        const Json& key = objects[uidOf(root["NS.keys"][i])];
        const Json& value = objects[uidOf(root["NS.objects"][i])];
        if (key == "name") {
            EXPECT_EQ(value, "demo");  // texts are stored inline
        } else {
            ASSERT_EQ(key, "list");
            EXPECT_EQ(objects[uidOf(value["$class"])]["$classname"], "NSMutableArray");
            ASSERT_EQ(value["NS.objects"].size(), 2u);
            EXPECT_EQ(objects[uidOf(value["NS.objects"][0])], 1);
            EXPECT_EQ(uidOf(value["NS.objects"][1]), 0u);  // null is the "$null" reference
        }
    }
}

TEST(KeyedArchive, ReadsStringObjectsImmutableClassesAndNSNull) {
    // $objects: $null, root dict, key, NSString object, NSDictionary class,
    // NSString class, key2, NSArray object, NSArray class, NSNull object, NSNull class
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t root = plist_new_dict();
    plist_t keys = plist_new_array();
    plist_array_append_item(keys, uid(2));
    plist_array_append_item(keys, uid(6));
    plist_t values = plist_new_array();
    plist_array_append_item(values, uid(3));
    plist_array_append_item(values, uid(7));
    plist_dict_set_item(root, "NS.keys", keys);
    plist_dict_set_item(root, "NS.objects", values);
    plist_dict_set_item(root, "$class", uid(4));
    plist_array_append_item(objects, root);
    plist_array_append_item(objects, plist_new_string("title"));
    plist_t str = plist_new_dict();
    plist_dict_set_item(str, "NS.string", plist_new_string("首页"));
    plist_dict_set_item(str, "$class", uid(5));
    plist_array_append_item(objects, str);
    plist_array_append_item(objects, classDict("NSDictionary"));
    plist_array_append_item(objects, classDict("NSString"));
    plist_array_append_item(objects, plist_new_string("items"));
    plist_t arr = plist_new_dict();
    plist_t items = plist_new_array();
    plist_array_append_item(items, uid(3));
    plist_array_append_item(items, uid(9));
    plist_dict_set_item(arr, "NS.objects", items);
    plist_dict_set_item(arr, "$class", uid(8));
    plist_array_append_item(objects, arr);
    plist_array_append_item(objects, classDict("NSArray"));
    plist_t nsnull = plist_new_dict();
    plist_dict_set_item(nsnull, "$class", uid(10));
    plist_array_append_item(objects, nsnull);
    plist_array_append_item(objects, classDict("NSNull"));

    // The root is object 1. The value of "title" is an NSString record decoded through NS.string,
    // and index 3 is used both as that value and as the array's first element, so one shared
    // object must decode at each use. Index 9 is an NSNull object, which must come back as null.
    auto back = unarchiveKeyed(archiveOf(objects, 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (Json{{"title", "首页"}, {"items", Json::array({"首页", nullptr})}}));
}

TEST(KeyedArchive, RejectsWhatIsNoArchive) {
    auto valid = archiveKeyed(configLike()).value();
    // A fixed seed makes the noise identical on every run.
    std::mt19937 rng(7);
    std::vector<std::uint8_t> noise(512);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> bplistNoise(noise);
    // Putting the real magic on the noise gets it past the header check, so the body parser itself
    // has to reject it.
    std::copy_n("bplist00", 8, bplistNoise.begin());

    // Object 1 is an array whose only element is UID 1, itself; the case expects the reader to
    // refuse it.
    auto selfArray = [] {  // an array that contains itself
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        plist_t arr = plist_new_dict();
        plist_t items = plist_new_array();
        plist_array_append_item(items, uid(1));
        plist_dict_set_item(arr, "NS.objects", items);
        plist_dict_set_item(arr, "$class", uid(2));
        plist_array_append_item(objects, arr);
        plist_array_append_item(objects, classDict("NSMutableArray"));
        return archiveOf(objects, 1);
    };
    // The object's class name is not among the classes the reader decodes.
    auto unknownClass = [] {
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        plist_t obj = plist_new_dict();
        plist_dict_set_item(obj, "$class", uid(2));
        plist_array_append_item(objects, obj);
        plist_array_append_item(objects, classDict("UIColor"));
        return archiveOf(objects, 1);
    };
    // The root names index 5 while only index 0 exists.
    auto danglingRoot = [] {
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        return archiveOf(objects, 5);
    };
    auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", text("hello, world")},
        {"noise", noise},
        {"bplist header and noise", bplistNoise},
        {"truncated archive", std::vector<std::uint8_t>(valid.begin(), valid.begin() + valid.size() / 2)},
        {"plain property list", platform::plistToBytes(Json{{"a", 1}}, platform::PlistFormat::Binary)},
        {"broken xml", text("<?xml version=\"1.0\"?><plist><dict><key>$top</key>")},
        {"self-containing array", selfArray()},
        {"unknown class", unknownClass()},
        {"root past the objects", danglingRoot()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(unarchiveKeyed(c.bytes));
    }
}

TEST(KeyedArchive, SurvivesCorruptedBytes) {
    const auto valid = archiveKeyed(configLike()).value();
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        auto bytes = valid;
        // Each round overwrites three bytes at random positions with random values; seed 11 keeps
        // all 300 rounds reproducible.
        for (int flips = 0; flips < 3; ++flips) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
        // Whatever the damage, the reader answers (absent or some value) and does not crash.
        (void)unarchiveKeyed(bytes);
    }
}

// `depth` arrays (or dictionaries under the key "k") one inside the other,
// the innermost holding `leaf` when it is not null.
Json nestedValue(std::size_t depth, bool objects, const Json& leaf) {
    // Moved, never copied, one level at a time.
    auto wrap = [objects](Json inner) {
        // Each call wraps the given value in one more array, or in a dictionary under "k".
        Json outer = objects ? Json::object() : Json::array();
        if (objects)
            outer["k"] = std::move(inner);
        else
            outer.push_back(std::move(inner));
        return outer;
    };
    // A null leaf makes the innermost level an empty container; any other leaf is wrapped once.
    // Example: depth 2 with leaf 1 gives [[1]], with a null leaf [[]]; both are 2 deep, since the
    // loop adds depth-1 more wrappers.
    Json value = leaf.is_null() ? (objects ? Json::object() : Json::array()) : wrap(leaf);
    for (std::size_t i = 1; i < depth; ++i) value = wrap(std::move(value));
    return value;
}

TEST(KeyedArchive, WriterAndReaderAgreeOnTheNestingLimit) {
    struct Case {
        std::size_t depth;
        bool objects;
        Json leaf;
        bool kept;
    } cases[] = {
        {255, true, 1, true},        {256, true, nullptr, true}, {256, true, "x", true},
        {256, false, nullptr, true}, {256, false, 2.5, true},    {257, true, nullptr, false},
        {257, false, "x", false},    {1024, true, 1, false},     {1024, false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.objects ? " dictionaries" : " arrays"));
        Json value = nestedValue(c.depth, c.objects, c.leaf);
        auto bytes = archiveKeyed(value);
        // The writer must refuse past 256 levels on its own, and whatever it does write the reader
        // must accept and return equal.
        ASSERT_EQ(bool(bytes), c.kept);
        if (!bytes) continue;
        auto back = unarchiveKeyed(*bytes);
        ASSERT_TRUE(back) << "the reader refuses what the writer kept";
        EXPECT_EQ(*back, value);
    }
}

TEST(KeyedArchive, TextsAndKeysWithAZeroCharacterComeBackWhole) {
    using namespace std::string_literals;
    // The "s" suffix makes std::string literals keep their zero characters; a plain literal would
    // end at the first one.
    const Json value{{"msg", "a\0b"s},         {"k\0x"s, 1},  {"\0"s, "\0\0"s}, {"mixed", "中\0文"s},
                     {"list", {"\0"s, "\0"s}}, {"plain", "a"}};
    auto bytes = archiveKeyed(value);
    ASSERT_TRUE(bytes);
    auto back = unarchiveKeyed(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
}

TEST(KeyedArchive, TextsThatAreNotUtf8AreNeitherWrittenNorRead) {
    for (const Json& value : {Json{{"t", "\xff"}}, Json{{"\xc3", 1}}, Json::array({"ok", "\xed\xa0\x80"})}) {
        // Dumping with the replace handler keeps the trace from throwing on the invalid bytes it
        // is printing.
        SCOPED_TRACE(value.dump(-1, ' ', true, Json::error_handler_t::replace));
        // A lone 0xff byte, a lead byte 0xc3 with no continuation, and an encoded UTF-16 surrogate
        // are all invalid UTF-8, in a value, a key and an array element.
        EXPECT_FALSE(archiveKeyed(value));
    }
    // A string object keeping its text as bytes: those must be UTF-8 too.
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t str = plist_new_dict();
    // The literal is split after \xff so the hex escape does not swallow the following b; the
    // three data bytes are a, 0xff, b.
    plist_dict_set_item(str, "NS.bytes",
                        plist_new_data("a\xff"
                                       "b",
                                       3));
    plist_dict_set_item(str, "$class", uid(2));
    plist_array_append_item(objects, str);
    plist_array_append_item(objects, classDict("NSString"));
    EXPECT_FALSE(unarchiveKeyed(archiveOf(objects, 1)));
}

TEST(PlistIntegers, KeepSignedAndUnsignedInBothFormats) {
    const Json value{{"max", std::numeric_limits<std::uint64_t>::max()},
                     {"minusOne", -1},
                     {"min", std::numeric_limits<std::int64_t>::min()},
                     {"small", 7}};
    for (auto format : {platform::PlistFormat::Binary, platform::PlistFormat::Xml}) {
        SCOPED_TRACE(format == platform::PlistFormat::Binary ? "binary" : "xml");
        auto back = platform::plistFromBytes(platform::plistToBytes(value, format));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, value);
        // Both formats must keep 2^64-1 unsigned and read -1 back as -1, not as 2^64-1.
        EXPECT_TRUE((*back)["max"].is_number_unsigned());
        EXPECT_EQ((*back)["minusOne"].get<std::int64_t>(), -1);
        EXPECT_EQ((*back)["min"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    }
}
