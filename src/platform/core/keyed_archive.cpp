/*
 * Converts JSON values to and from NSKeyedArchiver binary property lists through libplist.
 * Archiver walks a value once, appending every object to a flat table whose entry 0 is "$null" and
 * sharing texts and class descriptions by index; finish then wraps the table with "$top" and
 * "$version". Unarchiver takes the "$objects" table of a parsed archive and follows UID references
 * from the "root" entry of "$top". A depth limit and a budget on references make a malformed or
 * self-referencing archive end in Malformed, which unarchiveKeyed turns into absent.
 */
#include "platform/core/keyed_archive.h"

#include "platform/core/plist_integer.h"
#include "platform/core/plist_node.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace platform {

namespace {

// ---- writing -----------------------------------------------------------

// Thrown while writing a value that the reader would refuse: one nested
// deeper than kJsonMaxDepth, or holding a text that is not UTF-8.
struct Unreadable {};

// Collects the archive's object table. Texts and class descriptions are
// stored once and referenced by index, as the platform's archiver does.
class Archiver {
public:
    // Entry 0 is the "$null" marker, so reference 0 means null both when writing (encode returns
    // 0) and when reading (decode).
    Archiver() { objects_.push_back(plist_new_string("$null")); }
    // finish moves every node into the archive and clears its slot, so this loop only frees tables
    // that were left behind by a throw; reserved slots that were never filled are still null,
    // hence the check.
    ~Archiver() {
        for (plist_t node : objects_)
            if (node) plist_free(node);
    }
    Archiver(const Archiver&) = delete;
    Archiver& operator=(const Archiver&) = delete;

    // `depth` counts the arrays and dictionaries around the value.
    uint64_t encode(const Json& value, std::size_t depth = 0) {
        // A top-level container is at depth 0, so at most kJsonMaxDepth levels are written, which
        // is the same limit the reader's enterContainer allows.
        if (value.is_structured() && depth >= kJsonMaxDepth) throw Unreadable{};
        switch (value.type()) {
            case Json::value_t::null:
            // Both write reference 0, the "$null" entry, without adding an object.
            case Json::value_t::discarded: return 0;
            case Json::value_t::string: return encodeString(value.get_ref<const std::string&>());
            case Json::value_t::boolean: return append(plist_new_bool(value.get<bool>() ? 1 : 0));
            case Json::value_t::number_integer:
            case Json::value_t::number_unsigned: return append(newPlistInteger(value));
            case Json::value_t::number_float: return append(plist_new_real(value.get<double>()));
            case Json::value_t::binary: {
                const auto& b = value.get_binary();
                uint64_t index = reserve();
                plist_t obj = plist_new_dict();
                plist_dict_set_item(obj, "NS.data", plist_new_data(reinterpret_cast<const char*>(b.data()), b.size()));
                plist_dict_set_item(obj, "$class",
                                    plist_new_uid(classRef("NSMutableData", {"NSMutableData", "NSData", "NSObject"})));
                fill(index, obj);
                return index;
            }
            case Json::value_t::array: {
                uint64_t index = reserve();
                // Owned until handed over: a refusal deeper down throws past it.
                PlistNode refs(plist_new_array());
                // Each item is encoded first and its table index is stored as a UID, so the array
                // holds references and not values.
                for (const auto& item : value)
                    plist_array_append_item(refs.get(), plist_new_uid(encode(item, depth + 1)));
                plist_t obj = plist_new_dict();
                plist_dict_set_item(obj, "NS.objects", refs.release());
                plist_dict_set_item(
                    obj, "$class",
                    plist_new_uid(classRef("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"})));
                fill(index, obj);
                return index;
            }
            case Json::value_t::object: {
                uint64_t index = reserve();
                PlistNode keys(plist_new_array());
                PlistNode objs(plist_new_array());
                // Keys are encoded in one loop and values in a second, so every key text takes its
                // index before any value does. Both loops walk the object in the same order, which
                // keeps "NS.keys" and "NS.objects" paired by position.
                for (auto it = value.begin(); it != value.end(); ++it)
                    plist_array_append_item(keys.get(), plist_new_uid(encodeString(it.key())));
                for (auto it = value.begin(); it != value.end(); ++it)
                    plist_array_append_item(objs.get(), plist_new_uid(encode(it.value(), depth + 1)));
                plist_t obj = plist_new_dict();
                plist_dict_set_item(obj, "NS.keys", keys.release());
                plist_dict_set_item(obj, "NS.objects", objs.release());
                plist_dict_set_item(obj, "$class",
                                    plist_new_uid(classRef("NSMutableDictionary",
                                                           {"NSMutableDictionary", "NSDictionary", "NSObject"})));
                fill(index, obj);
                return index;
            }
        }
        return 0;
    }

    // Called once, after encode has returned. It moves the table into "$objects" and nulls each
    // slot so that the destructor does not free the nodes again. encode fills every slot it
    // reserves before returning, so no null reaches the archive.
    std::vector<std::uint8_t> finish(uint64_t rootRef) {
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "root", plist_new_uid(rootRef));
        PlistNode archive(plist_new_dict());
        plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
        plist_t objects = plist_new_array();
        for (plist_t& node : objects_) {
            plist_array_append_item(objects, node);
            node = nullptr;
        }
        plist_dict_set_item(archive.get(), "$objects", objects);
        plist_dict_set_item(archive.get(), "$top", top);
        plist_dict_set_item(archive.get(), "$version", plist_new_uint(100000));
        char* out = nullptr;
        uint32_t len = 0;
        plist_to_bin(archive.get(), &out, &len);
        std::vector<std::uint8_t> bytes(out, out + len);
        free(out);
        return bytes;
    }

private:
    // The returned index is the number that UIDs elsewhere use to refer to this node.
    uint64_t append(plist_t node) {
        objects_.push_back(node);
        return objects_.size() - 1;
    }

    // A container takes its index before its contents, like the platform's
    // archiver; its node is set once the contents are known.
    uint64_t reserve() { return append(nullptr); }
    void fill(uint64_t index, plist_t node) { objects_[index] = node; }

    // Equal texts share one object: the first call records its index in strings_, and later calls
    // return that index without checking the text again. Example: for {"a": "a"} the text "a" is
    // written once and referenced twice.
    uint64_t encodeString(const std::string& text) {
        auto found = strings_.find(text);
        if (found != strings_.end()) return found->second;
        // Checked here because the reader's stringOf refuses texts that are not UTF-8; without
        // this check the archive would be written but could never be read back.
        if (!isValidUtf8(text)) throw Unreadable{};
        uint64_t index;
        if (text.find('\0') == std::string::npos) {
            index = append(plist_new_string(text.c_str()));
        } else {
            // libplist ends its texts at a zero character; the text is kept
            // whole as the UTF-8 bytes of a string instance instead.
            index = reserve();
            plist_t obj = plist_new_dict();
            plist_dict_set_item(obj, "NS.bytes", plist_new_data(text.data(), text.size()));
            plist_dict_set_item(
                obj, "$class", plist_new_uid(classRef("NSMutableString", {"NSMutableString", "NSString", "NSObject"})));
            fill(index, obj);
        }
        strings_.emplace(text, index);
        return index;
    }

    // One description per class name, shared by later calls; the chain lists the class and its
    // ancestors under "$classes".
    uint64_t classRef(const char* name, std::initializer_list<const char*> chain) {
        auto found = classes_.find(name);
        if (found != classes_.end()) return found->second;
        plist_t names = plist_new_array();
        for (const char* c : chain) plist_array_append_item(names, plist_new_string(c));
        plist_t cls = plist_new_dict();
        plist_dict_set_item(cls, "$classname", plist_new_string(name));
        plist_dict_set_item(cls, "$classes", names);
        uint64_t index = append(cls);
        classes_.emplace(name, index);
        return index;
    }

    std::vector<plist_t> objects_;
    std::map<std::string, uint64_t> strings_;
    std::map<std::string, uint64_t> classes_;
};

// ---- reading -----------------------------------------------------------

// Thrown inside the reader when the archive is not what it should be.
struct Malformed {};

class Unarchiver {
public:
    // Example: a 1000-byte archive allows 3024 decoded references before decode throws.
    Unarchiver(plist_t objects, std::size_t archiveSize) : objects_(items(objects)) {
        // Every reference costs at least one byte of the archive, so a tree
        // decodes within this budget; an archive whose references share
        // containers over and over would otherwise grow without bound.
        budget_ = 2 * archiveSize + 1024;
    }

    // Every reference passes through here: the node must be a UID, and its number indexes the
    // object table.
    Json decodeRef(plist_t uidNode) {
        if (!uidNode || plist_get_node_type(uidNode) != PLIST_UID) throw Malformed{};
        uint64_t ref = 0;
        plist_get_uid_val(uidNode, &ref);
        return decode(ref);
    }

private:
    Json decode(uint64_t ref) {
        if (ref == 0) return nullptr;  // "$null"
        if (ref >= objects_.size()) throw Malformed{};
        // Each non-null reference consumes one unit. A shared container is decoded again every
        // time it is referenced, so heavy sharing runs out of budget before it can exhaust memory.
        if (budget_ == 0) throw Malformed{};
        --budget_;
        return decodeObject(objects_[ref]);
    }

    // Arrays and dictionaries nest as deep as the writer lets them, and no
    // deeper (a dictionary holding itself would never end).
    void enterContainer() {
        if (depth_ >= kJsonMaxDepth) throw Malformed{};
        ++depth_;
    }

    // The text of a string node. libplist asserts on texts holding a zero
    // byte when asked for a copy, so the bytes are read in place; texts that
    // are not UTF-8 make the archive unreadable rather than reaching JSON.
    static std::string stringOf(plist_t node) {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        std::string out = s ? std::string(s, length) : std::string();
        if (!isValidUtf8(out)) throw Malformed{};
        return out;
    }

    Json decodeObject(plist_t node) {
        switch (plist_get_node_type(node)) {
            // Plain strings, booleans, integers and reals map to JSON directly, and a dictionary
            // is an archived instance. Any other node kind, a bare array or data node included, is
            // refused.
            case PLIST_STRING: return stringOf(node);
            case PLIST_BOOLEAN: {
                uint8_t b = 0;
                plist_get_bool_val(node, &b);
                return b != 0;
            }
            case PLIST_UINT: return plistIntegerToJson(node);
            case PLIST_REAL: {
                double d = 0;
                plist_get_real_val(node, &d);
                return d;
            }
            case PLIST_DICT: return decodeInstance(node);
            default: throw Malformed{};
        }
    }

    // Follows the instance's "$class" UID to a class description in the table and returns its
    // "$classname"; reference 0 or a non-dictionary entry is malformed.
    std::string classNameOf(plist_t instance) {
        plist_t classUid = plist_dict_get_item(instance, "$class");
        if (!classUid || plist_get_node_type(classUid) != PLIST_UID) throw Malformed{};
        uint64_t ref = 0;
        plist_get_uid_val(classUid, &ref);
        if (ref == 0 || ref >= objects_.size()) throw Malformed{};
        plist_t cls = objects_[ref];
        if (plist_get_node_type(cls) != PLIST_DICT) throw Malformed{};
        plist_t name = plist_dict_get_item(cls, "$classname");
        if (!name || plist_get_node_type(name) != PLIST_STRING) throw Malformed{};
        return stringOf(name);
    }

    // The items of an array in one pass (indexing a long libplist array
    // item by item can walk its list each time).
    static std::vector<plist_t> items(plist_t array) {
        std::vector<plist_t> out;
        plist_array_iter it = nullptr;
        plist_array_new_iter(array, &it);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(array, it, &item);
            if (!item) break;
            out.push_back(item);
        }
        free(it);
        return out;
    }

    // The named member must be an array, and its items are the UIDs of the contents, not the
    // contents themselves.
    static std::vector<plist_t> refArray(plist_t instance, const char* key) {
        plist_t arr = plist_dict_get_item(instance, key);
        if (!arr || plist_get_node_type(arr) != PLIST_ARRAY) throw Malformed{};
        return items(arr);
    }

    Json decodeInstance(plist_t instance) {
        const std::string cls = classNameOf(instance);
        if (cls == "NSDictionary" || cls == "NSMutableDictionary") {
            const auto keys = refArray(instance, "NS.keys");
            const auto objs = refArray(instance, "NS.objects");
            // Keys and values pair by position, so arrays of different lengths are refused before
            // anything is decoded.
            if (keys.size() != objs.size()) throw Malformed{};
            // The depth is entered after the shape checks and left only after all children are
            // decoded, so depth_ counts the containers open along the current path.
            enterContainer();
            Json out = Json::object();
            for (std::size_t i = 0; i < keys.size(); ++i) {
                Json key = decodeRef(keys[i]);
                // Keys must decode to texts; when a key appears twice, the later value wins.
                if (!key.is_string()) throw Malformed{};
                out[key.get<std::string>()] = decodeRef(objs[i]);
            }
            --depth_;
            return out;
        }
        if (cls == "NSArray" || cls == "NSMutableArray") {
            enterContainer();
            Json out = Json::array();
            for (plist_t ref : refArray(instance, "NS.objects")) out.push_back(decodeRef(ref));
            --depth_;
            return out;
        }
        // A text that encodeString wrote with a zero byte comes back whole through the "NS.bytes"
        // branch below.
        if (cls == "NSString" || cls == "NSMutableString") {
            plist_t s = plist_dict_get_item(instance, "NS.string");
            if (s && plist_get_node_type(s) == PLIST_STRING) return stringOf(s);
            // Some archivers keep the text as UTF-8 bytes.
            plist_t bytes = plist_dict_get_item(instance, "NS.bytes");
            if (bytes && plist_get_node_type(bytes) == PLIST_DATA) {
                uint64_t len = 0;
                const char* data = plist_get_data_ptr(bytes, &len);
                std::string text(data ? data : "", data ? len : 0);
                if (!isValidUtf8(text)) throw Malformed{};
                return text;
            }
            throw Malformed{};
        }
        if (cls == "NSNull") return nullptr;
        if (cls == "NSData" || cls == "NSMutableData") {
            plist_t data = plist_dict_get_item(instance, "NS.data");
            if (!data || plist_get_node_type(data) != PLIST_DATA) throw Malformed{};
            uint64_t len = 0;
            const char* p = plist_get_data_ptr(data, &len);
            const auto* b = reinterpret_cast<const std::uint8_t*>(p);
            return Json::binary(std::vector<std::uint8_t>(b, b + (p ? len : 0)));
        }
        // Any other class name makes the whole archive unreadable.
        throw Malformed{};
    }

    std::vector<plist_t> objects_;
    uint64_t budget_ = 0;
    std::size_t depth_ = 0;
};

}  // namespace

// Either the whole value is archived or nothing is: an Unreadable thrown at any depth leaves the
// partial table to the Archiver's destructor.
std::optional<std::vector<std::uint8_t>> archiveKeyed(const Json& root) {
    Archiver archiver;
    try {
        uint64_t rootRef = archiver.encode(root);
        return archiver.finish(rootRef);
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

std::optional<Json> unarchiveKeyed(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 8) return std::nullopt;
    PlistNode archive = parsePlistNode(bytes.data(), bytes.size());
    if (!archive) return std::nullopt;
    plist_t parsed = static_cast<plist_t>(archive.get());

    if (plist_get_node_type(parsed) != PLIST_DICT) return std::nullopt;
    plist_t objects = plist_dict_get_item(parsed, "$objects");
    plist_t top = plist_dict_get_item(parsed, "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY) return std::nullopt;
    if (!top || plist_get_node_type(top) != PLIST_DICT) return std::nullopt;
    // "$archiver" may be missing, but when present it must be the text "NSKeyedArchiver".
    plist_t archiver = plist_dict_get_item(parsed, "$archiver");
    if (archiver &&
        (plist_get_node_type(archiver) != PLIST_STRING || plist_string_val_compare(archiver, "NSKeyedArchiver") != 0))
        return std::nullopt;
    try {
        // The reader borrows the nodes of the parsed archive, which stays alive until decoding
        // returns.
        Unarchiver reader(objects, bytes.size());
        // A missing "root" gives a null node, which decodeRef refuses as malformed.
        return reader.decodeRef(plist_dict_get_item(top, "root"));
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

}  // namespace platform
