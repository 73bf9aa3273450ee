/*
 * Converts between libplist node trees and Json values, and moves whole files to and from disk.
 * Reading parses the bytes into a tree, then fromNode walks it, throwing NotJson when a container
 * lies too deep or a text is not UTF-8; plistFromBytes turns that into an absent result and a
 * reason. Writing checks the depth first, builds a fresh tree with toNode, serialises it and frees
 * it, then writes a sibling temporary file that is renamed over the target.
 */
#include "platform/core/plist.h"

#include "platform/core/paths.h"
#include "platform/core/plist_integer.h"
#include "platform/core/plist_node.h"

#include <plist/plist.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace platform {

namespace {

static_assert(kJsonMaxDepth == 256, "the refusal below names the limit");

// Thrown while converting a list that holds what JSON cannot.
struct NotJson {
    const char* why;
};

// A null pointer gives an empty text; otherwise exactly `length` bytes are taken, zero bytes
// included, so the UTF-8 check sees the whole text.
std::string utf8Text(const char* s, std::uint64_t length) {
    std::string text = s ? std::string(s, length) : std::string();
    if (!isValidUtf8(text)) throw NotJson{"it holds a text that is not UTF-8"};
    return text;
}

// One reader a kind of node; arrays and dictionaries read their items
// through fromNode, one level deeper.
Json fromNode(plist_t node, std::size_t depth = 0);

Json boolFromNode(plist_t node) {
    uint8_t b = 0;
    plist_get_bool_val(node, &b);
    return Json(b != 0);
}

Json realFromNode(plist_t node) {
    double d = 0;
    plist_get_real_val(node, &d);
    return Json(d);
}

Json stringFromNode(plist_t node) {
    // Read in place: libplist asserts when copying a text that holds a
    // zero byte, which a damaged file can.
    uint64_t length = 0;
    const char* s = plist_get_string_ptr(node, &length);
    return Json(utf8Text(s, length));
}

Json dataFromNode(plist_t node) {
    char* d = nullptr;
    uint64_t len = 0;
    plist_get_data_val(node, &d, &len);
    std::vector<std::uint8_t> bytes(d, d + len);
    free(d);
    return Json::binary(std::move(bytes));
}

// Example: sec 0 and usec 500000 give 978307200.5, half a second into 2001 counted from 1970.
Json dateFromNode(plist_t node) {
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    // libplist dates count from 2001-01-01.
    return Json(static_cast<double>(sec) + usec / 1e6 + 978307200.0);
}

// Written back, this becomes a dictionary holding one integer, not a UID node, since toNode never
// creates UIDs.
Json uidFromNode(plist_t node) {
    uint64_t v = 0;
    plist_get_uid_val(node, &v);
    return Json{{"CF$UID", v}};
}

Json arrayFromNode(plist_t node, std::size_t depth) {
    // The root has depth 0, so containers at depths 0 to 255 are read and a 257th nested one is
    // refused.
    if (depth >= kJsonMaxDepth) throw NotJson{"it is nested deeper than 256 levels"};
    Json out = Json::array();
    uint32_t n = plist_array_get_size(node);
    for (uint32_t i = 0; i < n; ++i) out.push_back(fromNode(plist_array_get_item(node, i), depth + 1));
    return out;
}

Json dictFromNode(plist_t node, std::size_t depth) {
    if (depth >= kJsonMaxDepth) throw NotJson{"it is nested deeper than 256 levels"};
    Json out = Json::object();
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    // Freed also when a value turns out not to be JSON.
    std::unique_ptr<void, void (*)(void*)> iteration(it, free);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        // A null key marks the end of the dictionary.
        if (!key) break;
        std::string name(key);
        free(key);
        // Keys pass the same UTF-8 check as texts.
        out[utf8Text(name.data(), name.size())] = fromNode(value, depth + 1);
    }
    return out;
}

// `depth` counts the arrays and dictionaries around the node.
Json fromNode(plist_t node, std::size_t depth) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: return boolFromNode(node);
        // Signed and unsigned integers share this node type; plistIntegerToJson tells them apart.
        case PLIST_UINT: return plistIntegerToJson(node);
        case PLIST_REAL: return realFromNode(node);
        case PLIST_STRING: return stringFromNode(node);
        case PLIST_DATA: return dataFromNode(node);
        case PLIST_DATE: return dateFromNode(node);
        case PLIST_ARRAY: return arrayFromNode(node, depth);
        case PLIST_DICT: return dictFromNode(node, depth);
        case PLIST_UID: return uidFromNode(node);
        // Any other node type reads as JSON null.
        default: return Json();
    }
}

plist_t toNode(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean: return plist_new_bool(value.get<bool>() ? 1 : 0);
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return newPlistInteger(value);
        case Json::value_t::number_float: return plist_new_real(value.get<double>());
        // Passed as a C string, so the node's text ends at the first zero byte.
        case Json::value_t::string: return plist_new_string(value.get_ref<const std::string&>().c_str());
        case Json::value_t::binary: {
            const auto& b = value.get_binary();
            return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
        }
        case Json::value_t::array: {
            plist_t arr = plist_new_array();
            // Each appended child belongs to its parent, so freeing the root frees the whole tree.
            for (const auto& item : value) plist_array_append_item(arr, toNode(item));
            return arr;
        }
        case Json::value_t::object: {
            plist_t dict = plist_new_dict();
            for (auto it = value.begin(); it != value.end(); ++it)
                plist_dict_set_item(dict, it.key().c_str(), toNode(it.value()));
            return dict;
        }
        default:
            // Property lists have no null: an empty text keeps the key visible.
            return plist_new_string("");
    }
}

}  // namespace

std::optional<Json> plistFromBytes(const std::vector<std::uint8_t>& bytes, std::string* error) {
    PlistNode root = parsePlistNode(bytes.data(), bytes.size(), error);
    if (!root) return std::nullopt;
    try {
        return fromNode(static_cast<plist_t>(root.get()));
    } catch (const NotJson& failure) {
        if (error) *error = failure.why;
        return std::nullopt;
    }
}

std::vector<std::uint8_t> plistToBytes(const Json& value, PlistFormat format) {
    // toNode has no depth limit of its own, so the check comes first.
    if (!jsonDepthWithin(value)) return {};
    plist_t root = toNode(value);
    char* out = nullptr;
    uint32_t len = 0;
    if (format == PlistFormat::Binary)
        plist_to_bin(root, &out, &len);
    else
        plist_to_xml(root, &out, &len);
    std::vector<std::uint8_t> bytes(out, out + len);
    free(out);
    plist_free(root);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One read per 64 KiB block: the configuration files are read on the
    // start-up path, where a character-wise copy shows.
    std::vector<std::uint8_t> bytes;
    // Example: a 70000-byte file takes one full block, then one of 4464 bytes; that short read
    // ends the loop, and gcount still appends its bytes.
    char block[65536];
    while (in) {
        in.read(block, sizeof block);
        bytes.insert(bytes.end(), block, block + in.gcount());
    }
    // Reaching the end sets only eof and fail; bad marks a real read error.
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool writeFileBytesAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, FileAccess access) {
    const bool userOnly = access == FileAccess::UserOnly;
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        // The folder's result is not checked: if the folder is missing, the open below fails.
        if (userOnly)
            Paths::makePrivateFolder(parent.string());
        else
            std::filesystem::create_directories(parent, ec);
    }
    // Beside the target, so the rename stays within one folder and replaces the file in a single
    // step.
    std::string tmp = path + ".tmp";
    // The file is private from its first byte: its mode is set before anything is written.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, userOnly ? 0600 : 0666);
    if (fd < 0) return false;
    // A leftover temporary file keeps its old mode, since the creation mode applies only to a new
    // file; fchmod narrows it anyway.
    bool written = !userOnly || ::fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a short one continues from `done`, and a zero or failed
        // write stops the loop.
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    // Closed on every path; a failed close also counts as failure.
    written = ::close(fd) == 0 && written;
    if (written) std::filesystem::rename(tmp, path, ec);
    if (!written || ec) {
        // The temporary file is removed, leaving the target as it was.
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

std::optional<Json> readPlistFile(const std::string& path) {
    auto bytes = readFileBytes(path);
    if (!bytes) return std::nullopt;
    return plistFromBytes(*bytes);
}

bool writePlistFile(const std::string& path, const Json& value, PlistFormat format, FileAccess access) {
    auto bytes = plistToBytes(value, format);
    // Empty bytes, as from the depth refusal, mean nothing is written and false is returned.
    return !bytes.empty() && writeFileBytesAtomically(path, bytes, access);
}

}  // namespace platform
