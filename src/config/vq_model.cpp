/*
 * Maps configuration JSON onto the model classes and back. Each model names its fields once in
 * mapFields, and a VQModelMapper walks that list, either reading values from a JSON object with
 * type conversion or writing the present fields into one. Numbers may arrive as texts, texts as
 * numbers, and flags as either. Nested models get a child mapper linked to its parent, so a dotted
 * error path is built only when a value fails, and only the first failure is kept. The page models
 * list their rules once in eachRule, which drives mapping, clone and coverFrom. VQModel adds the
 * switch bits, orientation and colour defaults.
 */
#include "config/vq_model.h"

#include "config/vq_config.h"
#include "config/vq_tools.h"
#include "platform/core/checked_number.h"
#include "platform/core/json_text.h"
#include "platform/core/text.h"
#include "platform/device/device.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

using platform::Json;

namespace {

// A number read from JSON or from a numeric text: an exact integer when it
// is one (sign and magnitude), else a double.
struct Number {
    // When exact is set, magnitude and negative hold the integer; value always holds the double,
    // which the inexact path and the flag test use.
    bool exact = false;
    bool negative = false;
    std::uint64_t magnitude = 0;
    double value = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "[+-]digits[.digits][e[+-]digits]" or "[+-].digits…", white space around
// allowed. Anything else is not a number.
std::optional<Number> parseNumericText(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    // An empty or all-space text is not a number.
    if (begin == std::string::npos) return std::nullopt;
    std::size_t end = text.find_last_not_of(" \t\r\n") + 1;
    std::string s = text.substr(begin, end - begin);

    std::size_t i = 0;
    bool negative = false;
    // s is non-empty here, so reading s[0] stays in range.
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    std::size_t intStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    std::size_t intDigits = i - intStart;
    std::size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t fracStart = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        fracDigits = i - fracStart;
    }
    // At least one digit is needed on one side of the point: "." and "-" fail, while ".5" and "5."
    // pass.
    if (intDigits + fracDigits == 0) return std::nullopt;
    bool hasExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expStart = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        // An exponent needs digits, so "1e" and "1e+" fail.
        if (i == expStart) return std::nullopt;
        hasExponent = true;
    }
    // Any trailing character, as in "12px", rejects the text.
    if (i != s.size()) return std::nullopt;

    Number n;
    n.negative = negative;
    if (fracDigits == 0 && !hasExponent) {
        const char* first = s.data() + intStart;
        // A plain integer that does not fit 64 bits, such as "18446744073709551616", fails here
        // and falls through to the double path.
        auto [ptr, ec] = std::from_chars(first, first + intDigits, n.magnitude);
        if (ec == std::errc()) {
            n.exact = true;
            n.value = negative ? -static_cast<double>(n.magnitude) : static_cast<double>(n.magnitude);
            // "-0" is stored as non-negative so that unsigned targets accept it.
            if (n.magnitude == 0) n.negative = false;
            return n;
        }
    }
    // Fractions, exponents and overlong integers are read as doubles; a result that is not finite
    // is rejected.
    n.value = platform::readDecimal(s);
    if (!std::isfinite(n.value)) return std::nullopt;
    return n;
}

// Numbers, booleans (1 and 0) and numeric texts; absent for anything else.
std::optional<Number> numberOf(const Json& v) {
    Number n;
    // The unsigned case is tested before the signed one, so values above the int64 range keep
    // their full magnitude.
    if (v.is_number_unsigned()) {
        n.exact = true;
        n.magnitude = v.get<std::uint64_t>();
        n.value = static_cast<double>(n.magnitude);
        return n;
    }
    if (v.is_number_integer()) {
        std::int64_t i = v.get<std::int64_t>();
        n.exact = true;
        n.negative = i < 0;
        // Taking 0 minus the unsigned value gives the magnitude of INT64_MIN, which negating the
        // signed value would overflow.
        n.magnitude = i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
        n.value = static_cast<double>(i);
        return n;
    }
    if (v.is_number_float()) {
        n.value = v.get<double>();
        if (!std::isfinite(n.value)) return std::nullopt;
        return n;
    }
    if (v.is_boolean()) {
        n.exact = true;
        // true maps to 1 and false to 0.
        n.magnitude = v.get<bool>() ? 1 : 0;
        n.value = static_cast<double>(n.magnitude);
        return n;
    }
    if (v.is_string()) return parseNumericText(v.get<std::string>());
    return std::nullopt;
}

// A fraction is cut off towards zero; a value outside the type fails.
template <class T>
std::optional<T> toInteger(const Number& n) {
    using Limits = std::numeric_limits<T>;
    if (n.exact) {
        if (n.negative) {
            // Unsigned targets reject every negative exact value.
            if constexpr (!Limits::is_signed) {
                return std::nullopt;
            } else {
                // A negative value may reach one past max: for int32, a magnitude of 2147483648
                // gives -2147483648, while 2147483649 fails.
                std::uint64_t limit = static_cast<std::uint64_t>(Limits::max()) + 1;
                if (n.magnitude > limit) return std::nullopt;
                // Subtracting 1 before the negation and after it keeps every step in range, even
                // for the int64 minimum of magnitude 2^63.
                return static_cast<T>(-static_cast<std::int64_t>(n.magnitude - 1) - 1);
            }
        }
        if (n.magnitude > static_cast<std::uint64_t>(Limits::max())) return std::nullopt;
        return static_cast<T>(n.magnitude);
    }
    // Inexact values (fractions and exponents) are converted by platform::checkedNumber.
    return platform::checkedNumber<T>(n.value);
}

// A number, or a flag (a number to the platform), where a text is mapped.
std::string textOfNumber(const Json& v) {
    // A flag becomes "1" or "0"; every other number is written by platform::jsonNumberText.
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    return platform::jsonNumberText(v);
}

// Only the start of the value is written: it may be large or deep.
std::string describe(const Json& v) { return platform::jsonTextPrefix(v, 60); }

}  // namespace

// ---- mapper ----

VQModelMapper::VQModelMapper(const Json& source, std::string path) : source_(&source), path_(std::move(path)) {}

// source_ stays null here, which is what makes reading() false.
VQModelMapper::VQModelMapper(Json& target) : target_(&target) {}

// The parent, key and index are stored instead of a path string; the key pointer is kept, not
// copied, and readModel keeps each child on its own stack.
VQModelMapper::VQModelMapper(const Json& source, const VQModelMapper& parent, const char* key, std::size_t index)
    : source_(&source), parent_(&parent), parentKey_(key), parentIndex_(index) {}

const Json* VQModelMapper::find(const char* key) const {
    // A view compares against the object's keys without measuring `key` again at every step.
    auto it = source_->find(std::string_view(key));
    // A JSON null is treated like a missing key.
    if (it == source_->end() || it->is_null()) return nullptr;
    return &*it;
}

std::string VQModelMapper::path() const { return parent_ ? parent_->pathOf(parentKey_, parentIndex_) : path_; }

std::string VQModelMapper::pathOf(const char* key, std::size_t index) const {
    std::string base = path();
    // With an empty root path, the key "left" under "pages" at index 2 comes out as
    // "pages[2].left", built recursively through each parent's pathOf.
    std::string at = base.empty() ? std::string(key) : base + "." + key;
    if (index != kNoIndex) at += "[" + std::to_string(index) + "]";
    return at;
}

void VQModelMapper::fail(const std::string& at, const Json& value, const char* wanted) {
    // Only the first failure is kept, and every field method returns early once failed, so later
    // fields are left as they were.
    if (failed()) return;
    error_ = "value of \"" + at + "\" (" + describe(value) + ") cannot be converted to " + wanted;
}

bool VQModelMapper::readModel(const Json& value, const char* key, std::size_t index, VQModelBase& model) {
    if (!value.is_object()) {
        fail(pathOf(key, index), value, "an object");
        return false;
    }
    VQModelMapper child(value, *this, key, index);
    // The child only reads value, so a failure inside it is reported with the child's own path.
    model.mapFields(child);
    if (child.failed()) {
        // The child's error already carries the full path, so it is moved up as it stands.
        error_ = std::move(child.error_);
        return false;
    }
    return true;
}

Json VQModelMapper::writeModel(const VQModelBase& model) const { return model.toJson(); }

void VQModelMapper::field(const char* key, Text& value) {
    if (failed()) return;
    if (!reading()) {
        // An absent text is left out of the object rather than written as null.
        if (value) (*target_)[key] = *value;
        return;
    }
    const Json* v = find(key);
    if (!v) {
        // An absent or null key resets the field, so mapping onto a used model clears what the
        // JSON lacks.
        value.reset();
    } else if (v->is_string()) {
        value = v->get<std::string>();
    } else if (v->is_number() || v->is_boolean()) {
        // The number 3 becomes "3", and true becomes "1".
        value = textOfNumber(*v);
    } else {
        fail(pathOf(key), *v, "a text");
    }
}

void VQModelMapper::field(const char* key, bool& value) {
    if (failed()) return;
    // Flags and integers have no absent state, so they are always written, false and 0 included.
    if (!reading()) {
        (*target_)[key] = value;
        return;
    }
    const Json* v = find(key);
    if (!v) {
        // An absent flag reads as false.
        value = false;
    } else if (v->is_boolean()) {
        value = v->get<bool>();
    } else if (v->is_number()) {
        auto n = numberOf(*v);
        if (!n) return fail(pathOf(key), *v, "a boolean");
        // 0.0 gives false and 0.1 gives true; numberOf can only fail here on a non-finite float.
        value = n->value != 0;
    } else if (v->is_string()) {
        // Texts follow the platform's flag reading, so the text "0.5" is false while the number
        // 0.5 is true.
        value = VQConfig::flagOf(*v);
    } else {
        fail(pathOf(key), *v, "a boolean");
    }
}

namespace {
template <class T, class OnFail>
void readIntegerField(const Json* v, T& value, const OnFail& onFail, const char* wanted) {
    if (!v) {
        // An absent integer reads as 0.
        value = 0;
        return;
    }
    auto n = numberOf(*v);
    std::optional<T> converted;
    if (n) converted = toInteger<T>(*n);
    // A non-numeric value ("abc", an object) and an out-of-range number fail with the same wanted
    // text.
    if (!converted) return onFail(wanted);
    value = *converted;
}
}  // namespace

// The three integer widths share this body and differ only in T and in the wanted text.
template <class T>
void VQModelMapper::integerField(const char* key, T& value, const char* wanted) {
    if (failed()) return;
    if (!reading()) {
        (*target_)[key] = value;
        return;
    }
    const Json* v = find(key);
    readIntegerField(
        v, value, [&](const char* w) { fail(pathOf(key), *v, w); }, wanted);
}

void VQModelMapper::field(const char* key, std::int32_t& value) { integerField(key, value, "a 32-bit integer"); }

void VQModelMapper::field(const char* key, std::int64_t& value) { integerField(key, value, "a 64-bit integer"); }

void VQModelMapper::field(const char* key, std::uint64_t& value) {
    integerField(key, value, "an unsigned 64-bit integer");
}

void VQModelMapper::field(const char* key, Texts& value) {
    if (failed()) return;
    if (!reading()) {
        if (value) (*target_)[key] = *value;
        return;
    }
    const Json* v = find(key);
    if (!v) {
        value.reset();
        return;
    }
    // The whole list fails when the value is not an array; a single text is not accepted in its
    // place.
    if (!v->is_array()) return fail(pathOf(key), *v, "an array of texts");
    std::vector<std::string> items;
    items.reserve(v->size());
    for (std::size_t i = 0; i < v->size(); ++i) {
        const Json& item = (*v)[i];
        if (item.is_string())
            items.push_back(item.get<std::string>());
        else if (item.is_number() || item.is_boolean())
            items.push_back(textOfNumber(item));
        else
            return fail(pathOf(key) + "[" + std::to_string(i) + "]", item, "a text");
    }
    value = std::move(items);
}

// ---- base ----

bool VQModelBase::mapFrom(const Json& json, std::string* error, const std::string& path) {
    if (!json.is_object()) {
        // With an empty path the text begins "the model", otherwise "value of" and the quoted
        // path.
        if (error)
            *error = (path.empty() ? std::string("the model") : "value of \"" + path + "\"") + " (" + describe(json) +
                     ") is not an object";
        return false;
    }
    // The given path names the root in every error text below it.
    VQModelMapper m(json, path);
    mapFields(m);
    if (m.failed()) {
        if (error) *error = m.error();
        return false;
    }
    return true;
}

Json VQModelBase::toJson() const {
    Json out = Json::object();
    VQModelMapper m(out);
    // Writing only reads the fields; the mapper takes them by reference for both directions.
    const_cast<VQModelBase*>(this)->mapFields(m);
    return out;
}

// ---- field lists ----

void VQActionModel::mapFields(VQModelMapper& m) {
    m.field("icon", icon);
    m.field("title", title);
    m.field("url", url);
}

void VQSplashModel::mapFields(VQModelMapper& m) {
    m.field("img", img);
    m.field("img_ios35", img_ios35);
    m.field("img_ios40", img_ios40);
    m.field("img_ios47", img_ios47);
    m.field("img_ios55", img_ios55);
    m.field("url", url);
    // An absent "delay" reads as 0.
    m.field("delay", delay);
}

void VQGuideModel::mapFields(VQModelMapper& m) {
    m.field("verCode", verCode);
    // Numbers inside "imgs" become texts, as in any list of texts.
    m.field("imgs", imgs);
}

template <class Visit>
void VQDefaultPageModel::eachRule(Visit&& visit) {
    using M = VQDefaultPageModel;
    // Adding a rule here is enough for mapFields, clone and coverFrom to handle it; its Carry
    // value decides how clone and coverFrom treat it.
    visit("share", &M::share, Carry::Always);
    visit("showTitle", &M::showTitle, Carry::Always);
    visit("actions", &M::actions, Carry::WherePresent);
    visit("left", &M::left, Carry::WherePresent);
    visit("right", &M::right, Carry::WherePresent);
    visit("style", &M::style, Carry::WherePresent);
    visit("script", &M::script, Carry::WherePresent);
    visit("css", &M::css, Carry::Never);
    visit("js", &M::js, Carry::Never);
    visit("stp", &M::stp, Carry::WherePresent);
    visit("btp", &M::btp, Carry::WherePresent);
    visit("otp", &M::otp, Carry::WherePresent);
}

void VQDefaultPageModel::mapFields(VQModelMapper& m) {
    // Carry is ignored here, so every rule, "css" and "js" included, is mapped in both directions.
    eachRule([&](const char* key, auto member, Carry) { m.field(key, this->*member); });
}

void VQCustomPageModel::mapFields(VQModelMapper& m) {
    // The base rules are mapped first, then "pattern".
    VQDefaultPageModel::mapFields(m);
    m.field("pattern", pattern);
}

void VQModel::mapFields(VQModelMapper& m) {
    // The JSON key "__t" feeds t_.
    m.field("__t", t_);
    m.field("key", key);
    m.field("isOk", isOk);
    m.field("msg", msg);
    m.field("alert", alert);
    m.field("navLogo", navLogo);
    m.field("cbg", cbg);
    m.field("cft", cft);
    m.field("csb", csb);
    m.field("url", url);
    m.field("title", title);
    m.field("splash", splash);
    m.field("guide", guide);
    m.field("shareImg", shareImg);
    m.field("page", page);
    m.field("pages", pages);
    m.field("tab", tab);
    m.field("tabh", tabh);
    m.field("tb", tb);
    m.field("vqid", vqid);
    m.field("igs", igs);
    m.field("ua", ua);
    m.field("uaExt", uaExt);
    m.field("sd", sd);
    m.field("ls", ls);
    m.field("b", b);
    m.field("c", c);
    m.field("b23", b23);
    m.field("m26w", m26w);
    m.field("m26h", m26h);
    m.field("m27w", m27w);
    m.field("m27h", m27h);
    m.field("m27i", m27i);
    m.field("m40tb", m40tb);
    m.field("jss", jss);
}

// ---- page rules ----

std::shared_ptr<VQDefaultPageModel> VQDefaultPageModel::clone() const {
    // Called on a VQCustomPageModel, clone drops "pattern" because eachRule lists only the base
    // rules.
    auto copy = std::make_shared<VQDefaultPageModel>();
    eachRule([&](const char*, auto member, Carry carry) {
        // Copying a shared_ptr or a vector of them copies the pointers, so the clone and the
        // source point to the same action objects.
        if (carry != Carry::Never) (*copy).*member = this->*member;
    });
    return copy;
}

void VQDefaultPageModel::coverFrom(const VQDefaultPageModel* other) {
    if (!other) return;
    eachRule([&](const char*, auto member, Carry carry) {
        // Only absent texts, lists and actions are passed over; the flags are always laid over.
        if (carry == Carry::Always || (carry == Carry::WherePresent && static_cast<bool>(other->*member)))
            this->*member = other->*member;
    });
}

bool VQDefaultPageModel::stpMatches(const std::optional<std::string>& url) const {
    return VQTools::regMatches(stp, url);
}
bool VQDefaultPageModel::btpMatches(const std::optional<std::string>& url) const {
    return VQTools::regMatches(btp, url);
}
bool VQDefaultPageModel::otpMatches(const std::optional<std::string>& url) const {
    return VQTools::regMatches(otp, url);
}

bool VQCustomPageModel::matches(const std::optional<std::string>& url) const {
    return VQTools::regMatches(pattern, url);
}

// ---- configuration ----

namespace {
// The double modulo maps any n into 0..63: -1 gives ((-1)+64)%64 = 63, and 65 gives (1+64)%64 = 1.
int bitIndex(std::int32_t n) { return ((n % 64) + 64) % 64; }
}  // namespace

// The shift is at most 63, which stays defined for the 64-bit b.
bool VQModel::inB(std::int32_t n) const { return (b >> bitIndex(n)) & 1u; }

bool VQModel::inC(std::int32_t n) const { return (c >> bitIndex(n)) & 1u; }

int VQModel::orientation() const {
    bool phone = platform::Device::current().idiom == platform::Idiom::Phone;
    int landscapeBit = phone ? SwitchB::kPhoneLandscape : SwitchB::kOtherLandscape;
    int allBit = phone ? SwitchB::kPhoneAll : SwitchB::kOtherAll;
    // Landscape is tested before all, so with both bits on the result is 24; on a phone with only
    // bit 32 on, it is 30.
    if (inB(landscapeBit)) return 24;
    if (inB(allBit)) return 30;
    return 2;
}

void VQModel::ensure() {
    // Each colour is replaced only when VQTools::isEmptyString holds for it, so a configured
    // colour is kept.
    if (VQTools::isEmptyString(cbg)) cbg = "#333333";
    if (VQTools::isEmptyString(csb)) csb = "#333333";
    if (VQTools::isEmptyString(cft)) cft = "#FFFFFF";
}

bool VQModel::m40tbMatch(const std::optional<std::string>& text) const { return VQTools::regMatches(m40tb, text); }
