#pragma once
// Regular expressions on ICU, the engine whose syntax the configuration's
// patterns are written for.

#include <cstdint>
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

// A budget of search steps for one decision that tries many patterns in a
// row (the page rules of one navigation): the limit of each search alone
// still lets thousands of patterns hold the thread for minutes. While a
// budget is alive, every search on its thread draws on it; once it is spent,
// the remaining searches count as not found, and the first of them is
// written to the log. A budget opened while another is alive on the same
// thread adds nothing: the outer one holds.
class RegexBudget {
public:
    // Four runaway patterns' worth: some 30 ms of searching on a current
    // desktop (bench/page_rules.cpp).
    static constexpr std::int32_t kDefaultSteps = 200;
    explicit RegexBudget(std::int32_t steps = kDefaultSteps);
    ~RegexBudget();
    RegexBudget(const RegexBudget&) = delete;
    RegexBudget& operator=(const RegexBudget&) = delete;
    // Whether the searches have used it up.
    bool spent() const;

private:
    friend class RegexBudgetAccess;
    std::int32_t left_;
    bool reported_ = false;
    RegexBudget* outer_;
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
