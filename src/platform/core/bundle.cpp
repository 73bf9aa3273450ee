/*
 * Represents an application folder. The constructor reads Info.plist into a dictionary and
 * Localizable.strings into a key-to-text map, and it records each failure as a text in problems_
 * instead of throwing. One main bundle lives in a static slot; main() makes it empty on first use,
 * and setMain replaces it. Lookups then work on those stored results: info keys, resource paths,
 * localized texts, and a test that a file URL lies inside the folder. StringsReader parses the
 * strings file and passes over malformed entries up to their semicolon.
 */
#include "platform/core/bundle.h"
#include "platform/core/localized.h"

#include "platform/core/plist.h"
#include "platform/core/text.h"
#include "platform/core/regular_file.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

namespace platform {

namespace {
// Owns the main bundle; main() and setMain are its only users.
std::unique_ptr<Bundle>& mainSlot() {
    static std::unique_ptr<Bundle> bundle;
    return bundle;
}

// Writes a code point as UTF-8: for example, 0xE9 becomes 0xC3 0xA9 (0xC0|3, then 0x80|0x29).
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
}  // namespace

Bundle::Bundle(std::string path) : path_(std::move(path)) {
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    // An empty path makes a bundle with nothing read and no problems, and every lookup below
    // answers it as empty or absent.
    if (path_.empty()) return;
    readInfo();
    readStrings();
}

void Bundle::readInfo() {
    const std::string file = path_ + "/Info.plist";
    // The read is size-capped, so an oversized file ends up among the problems instead of in
    // memory.
    auto read = readRegularFile(file, kMaxInfoPlistBytes);
    if (!read.bytes) {
        problems_.push_back(file + " " + read.why);
        return;
    }
    std::string why;
    auto info = plistFromBytes(*read.bytes, &why);
    if (!info) {
        problems_.push_back(file + " cannot be read as a property list: " + why);
        return;
    }
    if (!info->is_object()) {
        problems_.push_back(file + " does not hold a dictionary");
        return;
    }
    // infoRead_ is set only once the file has proved to be a dictionary; a missing identifier is
    // still recorded as a problem after that.
    info_ = std::move(*info);
    infoRead_ = true;
    if (bundleIdentifier().empty()) problems_.push_back(file + " has no CFBundleIdentifier");
}

void Bundle::readStrings() {
    const std::string file = path_ + "/Localizable.strings";
    auto read = readRegularFile(file, kMaxStringsBytes);
    if (read.bytes)
        strings_ = parseStringsFile(std::string(read.bytes->begin(), read.bytes->end()));
    else if (!read.missing)
        problems_.push_back(file + " " + read.why + "; its texts show as their keys");
}

Bundle& Bundle::main() {
    auto& slot = mainSlot();
    // Until setMain runs, main() is an empty-path bundle, so resource lookups fail and localized
    // texts are their keys.
    if (!slot) slot = std::make_unique<Bundle>("");
    return *slot;
}

void Bundle::setMain(const std::string& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    // Replacing the slot destroys the previous main bundle, so a reference taken from main()
    // earlier does not survive a setMain; a path that cannot be made absolute is used as given.
    mainSlot() = std::make_unique<Bundle>(ec ? path : absolute.lexically_normal().string());
}

// The trailing slash makes the URL name the folder itself.
std::string Bundle::resourceURL() const { return fileUrlFromPath(path_ + "/"); }

std::optional<Json> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return *it;
}

std::string Bundle::bundleIdentifier() const { return jsonString(info_, "CFBundleIdentifier").value_or(""); }

std::optional<std::string> Bundle::fileInside(const std::string& fileUrl) const {
    if (path_.empty() || fileUrl.rfind("file:", 0) != 0) return std::nullopt;
    // The query and fragment are cut off before GLib turns the URI into a filename; a malformed
    // URI yields null.
    gchar* named = g_filename_from_uri(fileUrl.substr(0, fileUrl.find_first_of("?#")).c_str(), nullptr, nullptr);
    if (!named) return std::nullopt;
    const std::string path(named);
    g_free(named);
    std::error_code ec;
    // canonical resolves symlinks and "..", so a link inside the folder that points out is judged
    // by its target.
    const auto real = std::filesystem::canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(real, ec)) return std::nullopt;
    const auto folder = std::filesystem::canonical(path_, ec);
    if (ec) return std::nullopt;
    // Inside: the folder's path, then more below it.
    auto [f, r] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
    // The paths are compared by component: for folder /app, /app/r/qr.wav is inside, /app itself
    // is not (nothing lies below it), and /apple/x fails at "apple".
    if (f != folder.end() || r == real.end()) return std::nullopt;
    return real.string();
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& directory) const {
    if (path_.empty() || name.empty()) return std::nullopt;
    std::string file = type.empty() ? name : name + "." + type;
    // For example, "qr", "wav" and "r" give path_/r/qr.wav, which is returned only if it is an
    // existing regular file.
    std::string full = path_ + "/" + (directory.empty() ? "" : directory + "/") + file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
    return full;
}

std::string Bundle::localizedString(const std::string& key) const {
    auto it = strings_.find(key);
    // A missing key returns the key itself, so an untranslated text shows its key.
    return it == strings_.end() ? key : it->second;
}

std::string localized(const std::string& key) { return Bundle::main().localizedString(key); }

namespace {

// Reads a strings file entry by entry: "key" = "value"; with comments and
// white space between the parts.
class StringsReader {
public:
    explicit StringsReader(const std::string& text) : text_(text), n_(text.size()) {}

    std::map<std::string, std::string> readAll() {
        std::map<std::string, std::string> out;
        while (i_ < n_) {
            skipSpace();
            if (i_ >= n_) break;
            std::string key, value;
            if (!readQuoted(key)) {
                skipEntry();
                continue;
            }
            skipSpace();
            if (i_ < n_ && text_[i_] == '=') {
                ++i_;
                skipSpace();
                if (!readQuoted(value)) {
                    skipEntry();
                    continue;
                }
            } else {
                value = key;  // "key"; alone stands for itself
            }
            skipSpace();
            // The semicolon is optional, and a missing one is simply not consumed.
            if (i_ < n_ && text_[i_] == ';') ++i_;
            // A repeated key keeps the last value read.
            out[key] = value;
        }
        return out;
    }

private:
    // White space and comments of both kinds.
    void skipSpace() {
        for (;;) {
            while (i_ < n_ && std::isspace(static_cast<unsigned char>(text_[i_]))) ++i_;
            if (i_ + 1 < n_ && text_[i_] == '/' && text_[i_ + 1] == '*') {
                size_t end = text_.find("*/", i_ + 2);
                i_ = end == std::string::npos ? n_ : end + 2;
            } else if (i_ + 1 < n_ && text_[i_] == '/' && text_[i_ + 1] == '/') {
                size_t end = text_.find('\n', i_);
                i_ = end == std::string::npos ? n_ : end + 1;
            } else {
                return;
            }
        }
    }

    // A malformed entry is passed over up to its ";".
    void skipEntry() {
        size_t end = text_.find(';', i_);
        i_ = end == std::string::npos ? n_ : end + 1;
    }

    bool readQuoted(std::string& s) {
        if (i_ >= n_ || text_[i_] != '"') return false;
        ++i_;
        while (i_ < n_ && text_[i_] != '"') {
            char c = text_[i_++];
            // A backslash as the last character is kept literally.
            if (c != '\\' || i_ >= n_)
                s += c;
            else
                readEscape(s);
        }
        // An unterminated quote fails the entry; skipEntry then finds no ";" and the reading ends.
        if (i_ >= n_) return false;
        ++i_;
        return true;
    }

    // The character after a backslash: \n, \t, \r, \uXXXX (\U too), or itself.
    void readEscape(std::string& s) {
        char e = text_[i_++];
        switch (e) {
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case 'r': s += '\r'; break;
            case 'U':
            case 'u': {
                unsigned cp = 0;
                int digits = 0;
                while (digits < 4 && i_ < n_ && std::isxdigit(static_cast<unsigned char>(text_[i_]))) {
                    cp = cp * 16 + static_cast<unsigned>(std::stoi(std::string(1, text_[i_]), nullptr, 16));
                    ++i_;
                    ++digits;
                }
                appendUtf8(s, cp);
                break;
            }
            default: s += e;
        }
    }

    // This is a reference, so the reader must not outlive the text it was given.
    const std::string& text_;
    size_t i_ = 0, n_;
};

}  // namespace

std::map<std::string, std::string> parseStringsFile(const std::string& text) { return StringsReader(text).readAll(); }

std::string fileUrlFromPath(const std::string& path) {
    // Unreserved bytes and "/" stay as they are, and every other byte is percent-encoded, so a
    // space in the path becomes %20.
    return "file://" + percentEncode(path, [](unsigned char c) { return isUnreservedUrlByte(c) || c == '/'; });
}

}  // namespace platform
