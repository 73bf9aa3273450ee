#pragma once
// Real pointer and key input for a host's window, sent through the X
// server's test extension: the window receives it exactly as from a mouse
// and keyboard (GTK's picking, WebKit's own handling, the host's routing).
// Used by end-to-end tests and scripted demos; needs an X11 display
// (Xvfb) with the XTEST extension.

#include "platform/ui/geometry.h"

#include <string>
#include <vector>

namespace platform::gtk {

class WindowHost;

class InputSynthesizer {
public:
    // False when the display is not X11 or the extension is missing.
    static bool available();

    // Points are the window's (the model's window coordinates). Each call
    // waits until the X server has taken the input; the host sees it once
    // the main loop runs.
    static bool moveTo(WindowHost& host, ui::Point p);
    static bool press(WindowHost& host, ui::Point p);
    static bool release(WindowHost& host, ui::Point p);
    // Press and release at p.
    static bool click(WindowHost& host, ui::Point p);
    // Turns the wheel by `notches` over p (positive: down).
    static bool scroll(WindowHost& host, ui::Point p, int notches);
    // Keys by X keysym name ("Control_L", "Left"): pressed in order,
    // released in reverse order, with the pointer over the window.
    static bool keys(WindowHost& host, const std::vector<std::string>& keysyms);
};

}  // namespace platform::gtk
