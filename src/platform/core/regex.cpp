#include "platform/core/diagnostics.h"
#include "platform/core/regex.h"

#include <unicode/regex.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// A search may take this many of the engine's steps (each some thousands of
// its operations, about a millisecond). Page rules are tried on every
// navigation against URLs the pages choose, so a pattern that backtracks
// without end must not hold the application for long.
constexpr int32_t kTimeLimitSteps = 50;

// Patterns longer than this are cut in the log line.
constexpr std::size_t kLoggedPatternLength = 200;

// Routing tests one URL against many cached patterns in a row: the URL is
// converted to UTF-16 once per thread, not once per pattern.
const icu::UnicodeString& utf16Of(const std::string& input) {
    thread_local std::string lastInput;
    thread_local icu::UnicodeString lastText;
    thread_local bool valid = false;
    if (!valid || lastInput != input) {
        lastText = icu::UnicodeString::fromUTF8(input);
        lastInput = input;
        valid = true;
    }
    return lastText;
}

}  // namespace

// The budget in force on this thread, and the matcher's hook into it.
class RegexBudgetAccess {
public:
    static RegexBudget*& current() {
        thread_local RegexBudget* budget = nullptr;
        return budget;
    }
    // Called by the engine once per step of a search.
    static UBool U_CALLCONV step(const void* context, int32_t) {
        auto* budget = static_cast<RegexBudget*>(const_cast<void*>(context));
        return --budget->left_ > 0;
    }
    // A search refused or stopped for the budget: said once per budget.
    static void reportSpent(RegexBudget& budget) {
        budget.left_ = 0;
        if (budget.reported_) return;
        budget.reported_ = true;
        errorLine() << "the searches of one decision ran out of their budget; the remaining patterns count as no match"
                    << std::endl;
    }
};

namespace {

class IcuRegex final : public Regex {
public:
    IcuRegex(std::unique_ptr<icu::RegexPattern> pattern, std::string source)
        : pattern_(std::move(pattern)), source_(std::move(source)) {}

    bool search(const std::string& input) const override {
        UErrorCode status = U_ZERO_ERROR;
        // The matcher reads the text in place: take a copy that outlives
        // the search, since the per-thread text changes with the next input.
        const icu::UnicodeString text = utf16Of(input);
        // A compiled pattern may be shared between threads, a matcher may
        // not: one matcher is kept and reused under a lock.
        RegexBudget* budget = RegexBudgetAccess::current();
        if (budget && budget->spent()) {
            RegexBudgetAccess::reportSpent(*budget);
            return false;
        }
        std::lock_guard<std::mutex> guard(lock_);
        if (!matcher_) {
            matcher_.reset(pattern_->matcher(status));
            if (U_SUCCESS(status) && matcher_) matcher_->setTimeLimit(kTimeLimitSteps, status);
            if (U_FAILURE(status) || !matcher_) {
                matcher_.reset();
                return false;
            }
        }
        matcher_->setMatchCallback(budget ? &RegexBudgetAccess::step : nullptr, budget, status);
        matcher_->reset(text);
        bool found = matcher_->find(status);
        // Drop the reference to the text before it goes out of scope.
        static const icu::UnicodeString kNothing;
        matcher_->reset(kNothing);
        if (status == U_REGEX_TIME_OUT) reportTimeOut();
        if (status == U_REGEX_STOPPED_BY_CALLER) RegexBudgetAccess::reportSpent(*budget);
        return U_SUCCESS(status) && found;
    }

private:
    // Once per pattern: a rule tried on every navigation would fill the log.
    void reportTimeOut() const {
        if (timeOutReported_.exchange(true)) return;
        std::string shown =
            source_.size() > kLoggedPatternLength ? source_.substr(0, kLoggedPatternLength) + "..." : source_;
        errorLine() << "the pattern \"" << shown << "\" ran out of time; it counts as no match" << std::endl;
    }

    std::unique_ptr<icu::RegexPattern> pattern_;
    std::string source_;
    mutable std::atomic<bool> timeOutReported_{false};
    mutable std::mutex lock_;
    mutable std::unique_ptr<icu::RegexMatcher> matcher_;
};

}  // namespace

std::shared_ptr<Regex> Regex::compile(const std::string& pattern, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return nullptr;
    return std::make_shared<IcuRegex>(std::move(compiled), pattern);
}

RegexBudget::RegexBudget(std::int32_t steps) : left_(steps), outer_(RegexBudgetAccess::current()) {
    if (!outer_) RegexBudgetAccess::current() = this;
}

RegexBudget::~RegexBudget() {
    if (!outer_) RegexBudgetAccess::current() = nullptr;
}

bool RegexBudget::spent() const {
    // An inner budget answers for the one in force.
    if (outer_) return outer_->spent();
    return left_ <= 0;
}

std::string transliterateToAscii(const std::string& text) {
    // Building the transliterator is slow; one is kept and used under a lock.
    static std::mutex lock;
    static std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) t.reset();
        return t;
    }();
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    if (transliterator) {
        std::lock_guard<std::mutex> guard(lock);
        transliterator->transliterate(u);
    }
    std::string utf8;
    u.toUTF8String(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8)
        if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
    return out;
}

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const std::string& charset) {
    // ICU opens its default converter for an empty name, and reads a
    // converter file from disk for a name holding a path; the name comes
    // from outside, so neither is a charset.
    if (charset.empty() || charset.find_first_of("/\\") != std::string::npos) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(charset.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    return converter;
}

}  // namespace

bool knowsCharset(const std::string& charset) { return openConverter(charset) != nullptr; }

std::optional<std::string> decodeCharset(const std::string& bytes, const std::string& charset) {
    Converter converter = openConverter(charset);
    if (!converter || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace platform
