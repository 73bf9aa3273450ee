#include "platform/core/json.h"
#include "platform/core/diagnostics.h"
#include "platform/core/json_text.h"

#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kJsonFileMaxBytes = 1 << 20;

const std::string& tooDeepReason() {
    static const std::string reason = "nested deeper than " + std::to_string(kJsonMaxDepth) + " levels";
    return reason;
}

struct TooDeep {};

// simdjson parses several times faster than the tree parser; its document
// is turned into the one JSON value type of the system. simdjson counts a
// value inside the deepest container as one more level, so it is allowed
// one level more and the containers are counted here.
Json fromElement(simdjson::dom::element element, std::size_t depth) {
    switch (element.type()) {
        case simdjson::dom::element_type::OBJECT: {
            if (depth >= kJsonMaxDepth) throw TooDeep{};
            Json out = Json::object();
            for (auto field : simdjson::dom::object(element))
                out[std::string(field.key)] = fromElement(field.value, depth + 1);
            return out;
        }
        case simdjson::dom::element_type::ARRAY: {
            if (depth >= kJsonMaxDepth) throw TooDeep{};
            Json out = Json::array();
            simdjson::dom::array array(element);
            out.get_ref<Json::array_t&>().reserve(array.size());
            for (auto item : array) out.push_back(fromElement(item, depth + 1));
            return out;
        }
        case simdjson::dom::element_type::STRING: return Json(std::string(std::string_view(element)));
        case simdjson::dom::element_type::INT64: return Json(std::int64_t(element));
        case simdjson::dom::element_type::UINT64: return Json(std::uint64_t(element));
        case simdjson::dom::element_type::DOUBLE: return Json(double(element));
        case simdjson::dom::element_type::BOOL: return Json(bool(element));
        case simdjson::dom::element_type::NULL_VALUE:
        default: return Json();
    }
}

// The tree parser's own tree builder, stopped as soon as a container opens
// past the limit, so a deep text costs no more than its first levels.
class BoundedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    explicit BoundedBuilder(Json& root) : Base(root, /*allow_exceptions=*/false) {}

    bool start_object(std::size_t elements) { return enter() && Base::start_object(elements); }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t elements) { return enter() && Base::start_array(elements); }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& failure) {
        syntaxError_ = failure.what();
        return Base::parse_error(position, token, failure);
    }

    bool tooDeep() const { return tooDeep_; }
    const std::string& syntaxError() const { return syntaxError_; }

private:
    bool enter() {
        if (depth_ >= kJsonMaxDepth) {
            tooDeep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }

    std::size_t depth_ = 0;
    bool tooDeep_ = false;
    std::string syntaxError_;
};

std::optional<Json> refuse(std::string_view text, std::string* error) {
    errorLine() << "refused a JSON text of " << text.size() << " bytes " << tooDeepReason() << "\n";
    if (error) *error = tooDeepReason();
    return std::nullopt;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::string* error) {
    // One parser per thread: it keeps its buffers between documents.
    thread_local simdjson::dom::parser parser = [] {
        simdjson::dom::parser p;
        // Should this fail, parsing allocates with the default depth, and
        // the conversion below still counts the levels.
        if (p.allocate(simdjson::SIMDJSON_PADDING, kJsonMaxDepth + 1) != simdjson::SUCCESS)
            return simdjson::dom::parser();
        return p;
    }();
    simdjson::dom::element root;
    auto failure = parser.parse(text.data(), text.size()).get(root);
    if (failure == simdjson::SUCCESS) {
        try {
            return fromElement(root, 0);
        } catch (const TooDeep&) {
            return refuse(text, error);
        }
    }
    if (failure == simdjson::DEPTH_ERROR) return refuse(text, error);
    // Whatever else the fast parser refuses (integers beyond 64 bits, for
    // one) goes to the tree parser, which decides.
    Json value;
    BoundedBuilder builder(value);
    bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    if (builder.tooDeep()) return refuse(text, error);
    if (!parsed || value.is_discarded()) {
        if (error)
            *error = builder.syntaxError().empty() ? std::string("not JSON") : "not JSON: " + builder.syntaxError();
        return std::nullopt;
    }
    return value;
}

std::optional<Json> readJsonFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return std::nullopt;
    }
    // Read one byte past the limit to tell a full file from a larger one.
    std::string text(kJsonFileMaxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        error = "cannot be read";
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kJsonFileMaxBytes) {
        error = "is larger than " + std::to_string(kJsonFileMaxBytes / 1024) + " KiB";
        return std::nullopt;
    }
    std::string why;
    auto value = parseJson(text, &why);
    if (!value) error = why == tooDeepReason() ? "is " + why : "is not JSON";
    return value;
}

namespace {

std::string_view trimmed(std::string_view text) {
    const char* blank = " \t\r\n";
    auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

}  // namespace

std::optional<std::vector<std::string_view>> jsonArrayElementTexts(std::string_view text) {
    text = trimmed(text);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    std::vector<std::string_view> elements;
    std::size_t depth = 0, start = 1;
    bool inString = false;
    // One pass with a counter for the nesting: no recursion, whatever the depth.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}') {
            if (depth == 0) return std::nullopt;
            --depth;
        } else if (c == ',' && depth == 0) {
            elements.push_back(trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (inString || depth != 0) return std::nullopt;
    auto last = trimmed(text.substr(start, text.size() - 1 - start));
    // "[]" has no element; "[1,]" has an empty (bad) one.
    if (!last.empty() || !elements.empty()) elements.push_back(last);
    return elements;
}

bool jsonDepthWithin(const Json& value, std::size_t limit) {
    // An explicit stack: the value may be deeper than the call stack allows.
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth >= limit) return false;
        for (const auto& child : *node)
            if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
    return true;
}

bool isValidUtf8(std::string_view s) {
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

const Json* jsonMember(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> jsonString(const Json& object, const std::string& key) {
    const Json* value = jsonMember(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::string jsonNumberText(const Json& number) {
    if (number.is_number_integer() || number.is_number_unsigned()) return number.dump();
    if (!number.is_number_float()) return std::string();
    double d = number.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
        return std::to_string(static_cast<long long>(d));
    return number.dump();
}

std::optional<std::string> jsonTextOf(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return jsonNumberText(value);
    return std::nullopt;
}

std::optional<std::string> jsonTextAt(const Json& object, std::string_view key) {
    const Json* value = jsonMember(object, key);
    return value ? jsonTextOf(*value) : std::nullopt;
}

std::string toJsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

namespace {

// Writes compact JSON text until it holds `cap` bytes. Every level writes a
// bracket before going deeper, so the recursion ends within `cap` levels.
class PrefixWriter {
public:
    explicit PrefixWriter(std::size_t cap) : cap_(cap) {}

    void write(const Json& value) {
        if (full()) return;
        if (value.is_object()) {
            put("{");
            bool first = true;
            for (auto it = value.begin(); it != value.end() && !full(); ++it, first = false) {
                if (!first) put(",");
                putText(it.key());
                put(":");
                write(it.value());
            }
            put("}");
        } else if (value.is_array()) {
            put("[");
            bool first = true;
            for (auto it = value.begin(); it != value.end() && !full(); ++it, first = false) {
                if (!first) put(",");
                write(*it);
            }
            put("]");
        } else if (value.is_string()) {
            putText(value.get_ref<const std::string&>());
        } else {
            put(toJsonText(value));
        }
    }

    std::string& text() { return out_; }

private:
    bool full() const { return out_.size() >= cap_; }

    void put(std::string_view s) {
        if (!full()) out_.append(s.substr(0, cap_ - out_.size()));
    }

    // Every byte of a text writes at least one byte, so escaping a prefix
    // one byte longer than the room left is enough.
    void putText(const std::string& s) {
        if (full()) return;
        put(toJsonText(Json(s.substr(0, cap_ - out_.size() + 1))));
    }

    std::size_t cap_;
    std::string out_;
};

}  // namespace

std::string jsonTextPrefix(const Json& value, std::size_t maxBytes) {
    PrefixWriter writer(maxBytes + 1);
    writer.write(value);
    std::string& text = writer.text();
    if (text.size() <= maxBytes) return text;
    std::size_t keep = maxBytes >= 3 ? maxBytes - 3 : 0;
    // Cut before a character, not inside one.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    text.resize(keep);
    return text + "...";
}

}  // namespace platform
