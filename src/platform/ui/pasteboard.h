#pragma once
// The general pasteboard: one text that every application can read and
// replace. The GTK backend installs the desktop's clipboard; without it
// (unit tests) an in-memory pasteboard serves.

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // The text on the pasteboard; absent when it holds no text.
    virtual std::optional<std::string> string() const = 0;
    virtual void setString(const std::string& text) = 0;

    // The one the system uses: the installed one, else an in-memory one.
    static Pasteboard& general();
    // Null: back to a fresh in-memory pasteboard.
    static void install(std::shared_ptr<Pasteboard> pasteboard) { installed() = std::move(pasteboard); }

private:
    static std::shared_ptr<Pasteboard>& installed() {
        static std::shared_ptr<Pasteboard> slot;
        return slot;
    }
};

// Keeps the text in memory.
class MemoryPasteboard : public Pasteboard {
public:
    std::optional<std::string> string() const override { return text_; }
    void setString(const std::string& text) override { text_ = text; }

private:
    std::optional<std::string> text_;
};

inline Pasteboard& Pasteboard::general() {
    auto& slot = installed();
    if (!slot) slot = std::make_shared<MemoryPasteboard>();
    return *slot;
}

}  // namespace platform
