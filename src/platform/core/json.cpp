#include "platform/core/json.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// simdjson parses several times faster than the tree parser; its document
// is turned into the one JSON value type of the system.
Json fromElement(simdjson::dom::element element) {
    switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
        Json out = Json::object();
        for (auto field : simdjson::dom::object(element)) out[std::string(field.key)] = fromElement(field.value);
        return out;
    }
    case simdjson::dom::element_type::ARRAY: {
        Json out = Json::array();
        simdjson::dom::array array(element);
        out.get_ref<Json::array_t&>().reserve(array.size());
        for (auto item : array) out.push_back(fromElement(item));
        return out;
    }
    case simdjson::dom::element_type::STRING:
        return Json(std::string(std::string_view(element)));
    case simdjson::dom::element_type::INT64:
        return Json(std::int64_t(element));
    case simdjson::dom::element_type::UINT64:
        return Json(std::uint64_t(element));
    case simdjson::dom::element_type::DOUBLE:
        return Json(double(element));
    case simdjson::dom::element_type::BOOL:
        return Json(bool(element));
    case simdjson::dom::element_type::NULL_VALUE:
    default:
        return Json();
    }
}

}  // namespace

std::optional<Json> parseJson(const std::string& text) {
    // One parser per thread: it keeps its buffers between documents.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text).get(root) == simdjson::SUCCESS) return fromElement(root);
    // Whatever the fast parser refuses (integers beyond 64 bits, for one)
    // goes to the tree parser, which decides.
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

bool isValidUtf8(const std::string& s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        // Skip plain ASCII eight bytes at a time: configurations are mostly ASCII.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::optional<std::string> jsonString(const Json& object, const std::string& key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string toJsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace platform
