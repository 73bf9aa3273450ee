#include "platform/core/plist_node.h"

#include "platform/core/json.h"
#include "platform/core/text.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kTrailerSize = 32;
static_assert(kJsonMaxDepth == 256, "the refusal below names the limit");
constexpr const char* kTooDeep = "it is nested deeper than 256 levels";
constexpr char kBinaryMagic[] = "bplist00";

std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | p[i];
    return value;
}

// Walks the object graph of a binary property list from its top object
// with an explicit stack, checking what libplist would otherwise trust.
class BinaryCheck {
public:
    BinaryCheck(const std::uint8_t* bytes, std::size_t size) : b_(bytes), size_(size) {}

    bool run(std::string& error) {
        if (!readTrailer()) return fail(error, "its trailer is damaged");
        // Each reference takes at least one byte, so a list that is a tree
        // visits fewer objects than it has bytes; sharing beyond that would
        // make libplist build far more than the file holds.
        std::size_t budget = 2 * size_ + 1024;
        std::vector<std::pair<std::uint64_t, std::size_t>> pending{{top_, 0}};
        while (!pending.empty()) {
            auto [index, depth] = pending.back();
            pending.pop_back();
            if (budget-- == 0) return fail(error, "it refers to its objects too often");
            if (const char* why = visit(index, depth, pending)) return fail(error, why);
        }
        return true;
    }

private:
    static bool fail(std::string& error, const char* why) {
        error = why;
        return false;
    }

    bool readTrailer() {
        if (size_ < 8 + kTrailerSize || std::memcmp(b_, kBinaryMagic, 8) != 0) return false;
        const std::uint8_t* t = b_ + size_ - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = readBigEndian(t + 8, 8);
        top_ = readBigEndian(t + 16, 8);
        tableStart_ = readBigEndian(t + 24, 8);
        objectsEnd_ = size_ - kTrailerSize;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
        if (count_ == 0 || top_ >= count_ || tableStart_ < 8 || tableStart_ > objectsEnd_) return false;
        if (count_ > (objectsEnd_ - tableStart_) / offsetSize_) return false;
        // Objects lie between the header and the offset table.
        objectsEnd_ = tableStart_;
        return true;
    }

    // The object's offset, or 0 when it lies outside the object area.
    std::uint64_t offsetOf(std::uint64_t index) const {
        std::uint64_t offset = readBigEndian(b_ + tableStart_ + index * offsetSize_, offsetSize_);
        return offset >= 8 && offset < objectsEnd_ ? offset : 0;
    }

    // Whether `count` items of `width` bytes fit from `at` to the end of the objects.
    bool fits(std::uint64_t at, std::uint64_t count, std::uint64_t width) const {
        return at <= objectsEnd_ && count <= (objectsEnd_ - at) / width;
    }

    // The length of a sized object: in its marker, or an integer after it.
    bool lengthOf(std::uint64_t offset, std::uint64_t& length, std::uint64_t& start) const {
        std::uint8_t low = b_[offset] & 0x0F;
        start = offset + 1;
        if (low != 0x0F) {
            length = low;
            return true;
        }
        if (start >= objectsEnd_ || (b_[start] & 0xF0) != 0x10 || (b_[start] & 0x0F) > 3) return false;
        std::uint64_t width = std::uint64_t(1) << (b_[start] & 0x0F);
        if (!fits(start + 1, width, 1)) return false;
        length = readBigEndian(b_ + start + 1, width);
        start += 1 + width;
        return true;
    }

    // A dictionary key: a text without a zero character (libplist aborts
    // on one) and, in UTF-16, without a lone surrogate.
    bool isKey(std::uint64_t index) const {
        std::uint64_t offset = offsetOf(index);
        if (offset == 0) return false;
        std::uint8_t type = b_[offset] >> 4;
        std::uint64_t length = 0, start = 0;
        if ((type != 0x5 && type != 0x6) || !lengthOf(offset, length, start)) return false;
        if (type == 0x5) return fits(start, length, 1) && !std::memchr(b_ + start, 0, length);
        return fits(start, length, 2) && utf16Fine(start, length, /*zeroAllowed=*/false);
    }

    bool utf16Fine(std::uint64_t start, std::uint64_t units, bool zeroAllowed) const {
        for (std::uint64_t i = 0; i < units; ++i) {
            std::uint64_t unit = readBigEndian(b_ + start + 2 * i, 2);
            if (unit == 0 && !zeroAllowed) return false;
            if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (i + 1 >= units) return false;
                std::uint64_t next = readBigEndian(b_ + start + 2 * (i + 1), 2);
                if (next < 0xDC00 || next > 0xDFFF) return false;
                ++i;
            }
        }
        return true;
    }

    // Why the object cannot be read, or null when it can; a container's
    // items are added to `pending`.
    const char* visit(std::uint64_t index, std::size_t depth,
                      std::vector<std::pair<std::uint64_t, std::size_t>>& pending) {
        std::uint64_t offset = offsetOf(index);
        if (offset == 0) return "an object lies outside the list";
        std::uint8_t marker = b_[offset];
        std::uint8_t low = marker & 0x0F;
        std::uint64_t length = 0, start = 0;
        switch (marker >> 4) {
            case 0x0:  // null, false, true, fill
                if (marker == 0x00 || marker == 0x08 || marker == 0x09 || marker == 0x0F) return nullptr;
                break;
            case 0x1:  // integer of 1, 2, 4, 8 or 16 bytes
                if (low <= 4 && fits(offset + 1, std::uint64_t(1) << low, 1)) return nullptr;
                break;
            case 0x2:  // real of 4 or 8 bytes
                if ((low == 2 || low == 3) && fits(offset + 1, std::uint64_t(1) << low, 1)) return nullptr;
                break;
            case 0x3:  // date
                if (marker == 0x33 && fits(offset + 1, 8, 1)) return nullptr;
                break;
            case 0x4:  // data
            case 0x5:  // ASCII text
                if (lengthOf(offset, length, start) && fits(start, length, 1)) return nullptr;
                break;
            case 0x6:  // UTF-16 text
                if (lengthOf(offset, length, start) && fits(start, length, 2) && utf16Fine(start, length, true))
                    return nullptr;
                break;
            case 0x8:  // reference number of the keyed archive
                if (fits(offset + 1, std::uint64_t(low) + 1, 1)) return nullptr;
                break;
            case 0xA:    // array
            case 0xD: {  // dictionary: keys, then values
                if (depth >= kJsonMaxDepth) return kTooDeep;
                std::uint64_t perItem = (marker >> 4) == 0xD ? 2 : 1;
                if (!lengthOf(offset, length, start) || length > std::numeric_limits<std::uint64_t>::max() / 2 ||
                    !fits(start, length * perItem, refSize_))
                    break;
                for (std::uint64_t i = 0; i < length * perItem; ++i) {
                    std::uint64_t ref = readBigEndian(b_ + start + i * refSize_, refSize_);
                    if (ref >= count_) return "a reference points past its objects";
                    bool isKeyRef = perItem == 2 && i < length;
                    if (isKeyRef) {
                        if (!isKey(ref)) return "a dictionary key is not a text without zero characters";
                    } else {
                        pending.emplace_back(ref, depth + 1);
                    }
                }
                return nullptr;
            }
            default: break;
        }
        return "an object is damaged or of an unknown kind";
    }

    const std::uint8_t* b_;
    std::size_t size_;
    std::size_t offsetSize_ = 0, refSize_ = 0;
    std::uint64_t count_ = 0, top_ = 0, tableStart_ = 0, objectsEnd_ = 0;
};

// libplist's XML reader nests once per element: the elements are counted
// first. A plist holds its value one level down, and each value is an
// element, so a list within the limit nests two elements more.
bool xmlDepthFine(std::string_view text, std::string& error) {
    const std::size_t limit = kJsonMaxDepth + 2;
    std::size_t depth = 0;
    std::size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        std::size_t at = text.find(end, i);
        i = at == std::string_view::npos ? text.size() : at + end.size();
    };
    while ((i = text.find('<', i)) != std::string_view::npos) {
        std::string_view rest = text.substr(i);
        if (rest.substr(0, 4) == "<!--") {
            skipPast("-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            skipPast("]]>");
        } else if (rest.substr(0, 2) == "<?") {
            skipPast("?>");
        } else if (rest.substr(0, 2) == "<!") {
            skipPast(">");
        } else if (rest.substr(0, 2) == "</") {
            if (depth > 0) --depth;
            skipPast(">");
        } else {
            std::size_t close = text.find('>', i);
            if (close == std::string_view::npos) break;
            if (text[close - 1] != '/' && ++depth > limit) {
                error = kTooDeep;
                return false;
            }
            i = close + 1;
        }
    }
    return true;
}

}  // namespace

PlistNode parsePlistNode(const std::uint8_t* bytes, std::size_t size, std::string* error) {
    std::string why;
    auto refuse = [&](const std::string& reason) {
        if (error) *error = reason;
        return PlistNode();
    };
    if (!bytes || size == 0) return refuse("it is empty");
    if (size > std::numeric_limits<std::uint32_t>::max()) return refuse("it is too large");
    const char* data = reinterpret_cast<const char*>(bytes);
    const auto length = static_cast<std::uint32_t>(size);
    plist_t root = nullptr;
    if (size >= 8 && std::memcmp(bytes, kBinaryMagic, 8) == 0) {
        if (!BinaryCheck(bytes, size).run(why)) return refuse(why);
        plist_from_bin(data, length, &root);
    } else {
        if (!xmlDepthFine(std::string_view(data, size), why)) return refuse(why);
        // libplist reads an XML real with strtod, which follows the locale.
        ClassicNumbers numbers;
        plist_from_xml(data, length, &root);
    }
    if (!root) return refuse("it is not a property list");
    return PlistNode(root);
}

}  // namespace platform
