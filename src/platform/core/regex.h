#pragma once
// Regular expressions on ICU, the engine whose syntax the configuration's
// patterns are written for.

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Regex {
public:
    // Absent when the pattern does not compile.
    static std::shared_ptr<Regex> compile(const std::string& pattern, bool caseInsensitive);
    virtual ~Regex() = default;
    // True when the pattern is found anywhere in the input (not anchored).
    // A search has a time limit: one that runs out of it counts as not
    // found, and the first time a pattern does so is written to the log.
    virtual bool search(const std::string& input) const = 0;
};

// Reduces a text to ASCII by transliteration ("Any-Latin; Latin-ASCII").
std::string transliterateToAscii(const std::string& text);

// Whether the platform knows the named character set.
bool knowsCharset(const std::string& charset);
// Decodes bytes in the named character set to UTF-8. Absent when the
// character set is unknown or when a byte sequence is invalid in it:
// decoding stops at the first error instead of putting in substitutes.
std::optional<std::string> decodeCharset(const std::string& bytes, const std::string& charset);

}  // namespace platform
