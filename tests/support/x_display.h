#pragma once
// The X server as another client sees it: a process's window found by its
// process id, real pointer and key input sent through the server's test
// extension (XTEST), and the window's pixels read back. End-to-end tests
// drive the running vqapp with it exactly as a mouse and a keyboard would.
//
// Xlib and the test extension are loaded when first needed, so the tests
// link against neither.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class XDisplay {
public:
    // Connects to $DISPLAY.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Empty when connected and the test extension is there; else why not.
    const std::string& problem() const { return problem_; }

    struct Window {
        unsigned long id = 0;
        int x = 0, y = 0;  // its origin on the screen
        int width = 0, height = 0;
    };
    // The largest viewable top-level window that the process `pid` made
    // (its _NET_WM_PID); absent while it has none.
    std::optional<Window> findWindow(pid_t pid) const;
    // Every viewable top-level window that the process `pid` made.
    std::vector<Window> windowsOf(pid_t pid) const;
    // The window's current place and size; absent once it is gone.
    std::optional<Window> describe(unsigned long id) const;

    // Input at screen coordinates; each call returns once the server has taken it.
    bool moveTo(int x, int y);
    bool button(int number, bool down);
    // A key by its X keysym name ("Control_L", "Right", "a"); false when unknown.
    bool key(const std::string& keysym, bool down);

    // Asks the window to close, as a window manager's close button does
    // (WM_DELETE_WINDOW); true once the request is sent.
    bool close(const Window& window);

    // The window's pixels as RGBA rows (width × height × 4 bytes); absent
    // when it cannot be read.
    std::optional<std::vector<std::uint8_t>> capture(const Window& window) const;

    // The text another client offers as the CLIPBOARD selection (UTF-8), as
    // a desktop program pasting it would ask for it; absent when nobody owns
    // the clipboard, it offers no text, or no answer comes within
    // `timeoutSeconds`.
    std::optional<std::string> clipboardText(double timeoutSeconds = 5);

private:
    void* display_ = nullptr;
    std::string problem_;
};

}  // namespace testsupport
