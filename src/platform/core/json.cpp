#include "platform/core/json.h"

#include <simdjson.h>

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
