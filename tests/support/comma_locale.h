#pragma once
// A test's body under a locale that writes decimals with a comma, as a
// German user's environment sets the process's locale (GTK does it at
// start-up). The locale before it comes back at the end of the scope.
//
//   testsupport::CommaDecimalLocale comma;
//   if (!comma.active()) GTEST_SKIP() << comma.missing();

#include <clocale>
#include <string>

namespace testsupport {

class CommaDecimalLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";

    CommaDecimalLocale() {
        const char* now = std::setlocale(LC_ALL, nullptr);
        saved_ = now ? now : "C";
        active_ = std::setlocale(LC_ALL, kName) != nullptr && std::string(std::localeconv()->decimal_point) == ",";
        if (!active_) std::setlocale(LC_ALL, saved_.c_str());
    }
    ~CommaDecimalLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return active_; }
    static std::string missing() {
        return std::string("the locale ") + kName + " is not installed (scripts/install-deps.sh generates it)";
    }

private:
    std::string saved_;
    bool active_ = false;
};

}  // namespace testsupport
