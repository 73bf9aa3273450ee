/*
 * Drives an X server from outside as a separate client. libX11 and libXtst are opened with dlopen
 * once, and their entry points are bound into one shared table. XDisplay holds a connection plus a
 * problem text, which the constructor fills when a library, a symbol, the display or XTEST is
 * missing. Every public method checks that text first and returns empty or false, so no null
 * pointer from the table is called. Queries on other clients' windows run under IgnoreErrors,
 * which swaps in a no-op error handler and syncs before restoring the old one. Captured pixels are
 * rescaled from the image's colour masks to RGBA bytes.
 */
#include "support/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <dlfcn.h>
#include <thread>

namespace testsupport {

namespace {

// Typed pointers to the Xlib and XTEST entry points, all null until bound, and null afterwards for
// any symbol that was not found. `problem` names the first thing that went wrong. It stays empty
// only when both libraries opened and every symbol resolved.
struct XCalls {
    using OpenDisplay = Display* (*)(const char*);
    using CloseDisplay = int (*)(Display*);
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using QueryTree = Status (*)(Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*);
    using Free = int (*)(void*);
    using GetWindowProperty = int (*)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                      unsigned long*, unsigned char**);
    using GetWindowAttributes = Status (*)(Display*, ::Window, XWindowAttributes*);
    using TranslateCoordinates = Bool (*)(Display*, ::Window, ::Window, int, int, int*, int*, ::Window*);
    using GetImage = XImage* (*)(Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    using Sync = int (*)(Display*, Bool);
    using StringToKeysym = KeySym (*)(const char*);
    using KeysymToKeycode = KeyCode (*)(Display*, KeySym);
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    using QueryExtension = Bool (*)(Display*, int*, int*, int*, int*);
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);
    using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
    using GetSelectionOwner = ::Window (*)(Display*, Atom);
    using CreateSimpleWindow = ::Window (*)(Display*, ::Window, int, int, unsigned int, unsigned int, unsigned int,
                                            unsigned long, unsigned long);
    using DestroyWindow = int (*)(Display*, ::Window);
    using ConvertSelection = int (*)(Display*, Atom, Atom, Atom, ::Window, Time);
    using CheckTypedWindowEvent = Bool (*)(Display*, ::Window, int, XEvent*);
    using SendEvent = Status (*)(Display*, ::Window, Bool, long, XEvent*);

    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    InternAtom internAtom = nullptr;
    QueryTree queryTree = nullptr;
    Free free = nullptr;
    GetWindowProperty getWindowProperty = nullptr;
    GetWindowAttributes getWindowAttributes = nullptr;
    TranslateCoordinates translateCoordinates = nullptr;
    GetImage getImage = nullptr;
    Sync sync = nullptr;
    StringToKeysym stringToKeysym = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    SetErrorHandler setErrorHandler = nullptr;
    QueryExtension queryExtension = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
    FakeKey fakeKey = nullptr;
    GetSelectionOwner getSelectionOwner = nullptr;
    CreateSimpleWindow createSimpleWindow = nullptr;
    DestroyWindow destroyWindow = nullptr;
    ConvertSelection convertSelection = nullptr;
    CheckTypedWindowEvent checkTypedWindowEvent = nullptr;
    SendEvent sendEvent = nullptr;
    std::string problem;
};

// Resolves one symbol into a typed pointer. Only the first missing name is written into `problem`,
// so a later miss cannot hide the earliest one. Binding still goes on for the remaining symbols.
template <typename F>
void bind(void* library, const char* name, F& into, std::string& problem) {
    into = reinterpret_cast<F>(dlsym(library, name));
    if (!into && problem.empty()) problem = std::string("no ") + name;
}

// Loads the libraries on the first call and returns the same table on every later call; the
// function-local static is initialised once even when threads race. RTLD_LOCAL keeps the loaded
// symbols out of the global namespace. RTLD_NOW makes unresolved dependencies fail at dlopen
// rather than at a later call.
const XCalls& calls() {
    static XCalls x = [] {
        XCalls c;
        void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        // If either library is missing nothing is bound and every pointer stays null, so callers
        // must test `problem` before calling through the table.
        if (!xlib || !xtst) {
            c.problem = "libX11.so.6 or libXtst.so.6 cannot be loaded";
            return c;
        }
        bind(xlib, "XOpenDisplay", c.openDisplay, c.problem);
        bind(xlib, "XCloseDisplay", c.closeDisplay, c.problem);
        bind(xlib, "XInternAtom", c.internAtom, c.problem);
        bind(xlib, "XQueryTree", c.queryTree, c.problem);
        bind(xlib, "XFree", c.free, c.problem);
        bind(xlib, "XGetWindowProperty", c.getWindowProperty, c.problem);
        bind(xlib, "XGetWindowAttributes", c.getWindowAttributes, c.problem);
        bind(xlib, "XTranslateCoordinates", c.translateCoordinates, c.problem);
        bind(xlib, "XGetImage", c.getImage, c.problem);
        bind(xlib, "XSync", c.sync, c.problem);
        bind(xlib, "XStringToKeysym", c.stringToKeysym, c.problem);
        bind(xlib, "XKeysymToKeycode", c.keysymToKeycode, c.problem);
        bind(xlib, "XSetErrorHandler", c.setErrorHandler, c.problem);
        bind(xlib, "XGetSelectionOwner", c.getSelectionOwner, c.problem);
        bind(xlib, "XCreateSimpleWindow", c.createSimpleWindow, c.problem);
        bind(xlib, "XDestroyWindow", c.destroyWindow, c.problem);
        bind(xlib, "XConvertSelection", c.convertSelection, c.problem);
        bind(xlib, "XCheckTypedWindowEvent", c.checkTypedWindowEvent, c.problem);
        bind(xlib, "XSendEvent", c.sendEvent, c.problem);
        bind(xtst, "XTestQueryExtension", c.queryExtension, c.problem);
        bind(xtst, "XTestFakeMotionEvent", c.fakeMotion, c.problem);
        bind(xtst, "XTestFakeButtonEvent", c.fakeButton, c.problem);
        bind(xtst, "XTestFakeKeyEvent", c.fakeKey, c.problem);
        return c;
    }();
    return x;
}

// A window of another process can go at any moment: while this is alive,
// the X errors that causes are ignored instead of ending the test process.
// The handler is Xlib's one for the whole process, so it is put back after.
class IgnoreErrors {
public:
    // The unary plus turns the captureless lambda into a plain function pointer, the type
    // XSetErrorHandler takes; returning 0 makes Xlib drop the error.
    explicit IgnoreErrors(Display* dpy) : dpy_(dpy) {
        previous_ = calls().setErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    }
    // Syncing first forces any error from requests made under this guard to arrive while the no-op
    // handler is still installed. Restoring the old handler before the sync would hand such a late
    // error to it instead.
    ~IgnoreErrors() {
        calls().sync(dpy_, False);
        calls().setErrorHandler(previous_);
    }
    IgnoreErrors(const IgnoreErrors&) = delete;
    IgnoreErrors& operator=(const IgnoreErrors&) = delete;

private:
    Display* dpy_;
    XErrorHandler previous_ = nullptr;
};

// The header keeps the connection as void* so it need not include Xlib; this is the one place it
// is cast back.
Display* asDisplay(void* d) { return static_cast<Display*>(d); }

// The channel's bit shift and width in a pixel mask (0xff0000: 16, 8).
void maskBits(unsigned long mask, int& shift, int& bits) {
    shift = 0;
    bits = 0;
    if (!mask) return;
    // A 5-6-5 green mask 0x07e0 gives shift 5 and bits 6: five zero bits are skipped, then six
    // ones are counted. A zero mask returned early with both left at 0.
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

// Extracts one channel and rescales it to 0–255 with rounding. For 5 bits max is 31, so v=16 gives
// (4080+15)/31 = 132 and v=31 gives 255; with 8 bits the value comes back unchanged. A channel
// absent from the masks (bits 0) reads as 0.
std::uint8_t channel(unsigned long pixel, int shift, int bits) {
    if (bits <= 0) return 0;
    unsigned long max = (1ul << bits) - 1;
    unsigned long v = (pixel >> shift) & max;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

}  // namespace

XDisplay::XDisplay() {
    const auto& x = calls();
    if (!x.problem.empty()) {
        problem_ = x.problem;
        return;
    }
    // nullptr makes Xlib take the display name from the DISPLAY environment variable.
    display_ = x.openDisplay(nullptr);
    if (!display_) {
        problem_ = "no X display (DISPLAY is not set or the server cannot be reached)";
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // A server without XTEST leaves display_ open with problem_ set, so the destructor still
    // closes the connection.
    if (!x.queryExtension(asDisplay(display_), &event, &error, &major, &minor))
        problem_ = "the X server has no XTEST extension";
}

// display_ is null when the libraries or the display were unavailable, and then nothing needs
// undoing.
XDisplay::~XDisplay() {
    if (display_) calls().closeDisplay(asDisplay(display_));
}

// Checks that the window still exists and is viewable, then finds its screen position by
// translating its own origin (0,0) into root-window coordinates. The guard turns a vanished window
// into a failed call, and so into nullopt, instead of a fatal X error.
std::optional<XDisplay::Window> XDisplay::describe(unsigned long id) const {
    if (!problem_.empty()) return std::nullopt;
    Display* dpy = asDisplay(display_);
    IgnoreErrors guard(dpy);
    XWindowAttributes attributes{};
    // An unmapped or unviewable window counts as absent, so a window that exists but is not yet
    // shown is not reported.
    if (!calls().getWindowAttributes(dpy, id, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    int rx = 0, ry = 0;
    ::Window child = 0;
    if (!calls().translateCoordinates(dpy, id, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child)) return std::nullopt;
    return Window{id, rx, ry, attributes.width, attributes.height};
}

// Walks only the root window's direct children, in XQueryTree's order. It keeps those whose
// _NET_WM_PID equals `pid` and that describe still reports, so unviewable windows drop out.
std::vector<XDisplay::Window> XDisplay::windowsOf(pid_t pid) const {
    std::vector<Window> found;
    if (!problem_.empty()) return found;
    Display* dpy = asDisplay(display_);
    const auto& x = calls();
    IgnoreErrors guard(dpy);
    // True only looks the atom up and never creates it: if no client has ever interned
    // _NET_WM_PID, no window can carry it and the list is empty.
    Atom pidAtom = x.internAtom(dpy, "_NET_WM_PID", True);
    if (pidAtom == None) return found;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!x.queryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for one 32-bit CARDINAL item. A window without the property, or with another type
        // or size, gives null data or a mismatched format or count, and the check below rejects
        // it.
        if (x.getWindowProperty(dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                &data) != Success)
            continue;
        // Xlib returns format-32 property data as an array of long whatever long's width, so the
        // value is read as long before it is narrowed to pid_t.
        bool ours = data && format == 32 && items == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid;
        // Freed before the continue so each child's buffer is released whether or not it matched.
        if (data) x.free(data);
        if (!ours) continue;
        // describe sets up its own guard nested in this one. It restores this guard's no-op
        // handler on exit, so the outer guard still puts back the original handler.
        if (auto window = describe(children[i])) found.push_back(*window);
    }
    if (children) x.free(children);
    return found;
}

// Picks the largest area. The strict > keeps the earlier window on ties, so of two 800×600 windows
// the first in tree order wins.
std::optional<XDisplay::Window> XDisplay::findWindow(pid_t pid) const {
    std::optional<Window> best;
    for (const auto& window : windowsOf(pid))
        if (!best || window.width * window.height > best->width * best->height) best = window;
    return best;
}

bool XDisplay::moveTo(int x, int y) {
    if (!problem_.empty()) return false;
    Display* dpy = asDisplay(display_);
    // Screen -1 tells XTEST to use the screen the pointer is on, and CurrentTime means no delay.
    // The sync makes the server take the event before the call returns.
    calls().fakeMotion(dpy, -1, x, y, CurrentTime);
    calls().sync(dpy, False);
    return true;
}

bool XDisplay::button(int number, bool down) {
    if (!problem_.empty()) return false;
    Display* dpy = asDisplay(display_);
    // A click is a down call followed by an up call; each is synced on its own, so the press has
    // reached the server before the release is sent.
    calls().fakeButton(dpy, static_cast<unsigned int>(number), down ? True : False, CurrentTime);
    calls().sync(dpy, False);
    return true;
}

bool XDisplay::key(const std::string& keysym, bool down) {
    if (!problem_.empty()) return false;
    Display* dpy = asDisplay(display_);
    KeySym sym = calls().stringToKeysym(keysym.c_str());
    // There are two ways to fail. A name Xlib does not know yields NoSymbol, and a known keysym
    // missing from the server's current keyboard map yields keycode 0; both return false without
    // sending anything.
    KeyCode code = sym == NoSymbol ? 0 : calls().keysymToKeycode(dpy, sym);
    if (!code) return false;
    calls().fakeKey(dpy, code, down ? True : False, CurrentTime);
    calls().sync(dpy, False);
    return true;
}

// Builds the standard close request: a ClientMessage of type WM_PROTOCOLS whose first data long is
// the WM_DELETE_WINDOW atom and whose second is the timestamp. With an empty event mask XSendEvent
// delivers it to the client that created the window, and that client decides whether to close. The
// result only says the request went out.
bool XDisplay::close(const Window& window) {
    if (!problem_.empty()) return false;
    Display* dpy = asDisplay(display_);
    const auto& x = calls();
    IgnoreErrors guard(dpy);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = x.internAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.internAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    bool sent = x.sendEvent(dpy, window.id, False, NoEventMask, &event) != 0;
    x.sync(dpy, False);
    return sent;
}

// Reads the window's area as a ZPixmap image and converts each pixel to four bytes in row order.
// Each channel's position comes from the image's masks, and alpha is always 255.
std::optional<std::vector<std::uint8_t>> XDisplay::capture(const Window& window) const {
    if (!problem_.empty() || window.width <= 0 || window.height <= 0) return std::nullopt;
    Display* dpy = asDisplay(display_);
    XImage* image = nullptr;
    {
        IgnoreErrors guard(dpy);
        image = calls().getImage(dpy, window.id, 0, 0, static_cast<unsigned>(window.width),
                                 static_cast<unsigned>(window.height), AllPlanes, ZPixmap);
    }
    if (!image) return std::nullopt;
    int rs, rb, gs, gb, bs, bb;
    maskBits(image->red_mask, rs, rb);
    maskBits(image->green_mask, gs, gb);
    maskBits(image->blue_mask, bs, bb);
    // The product is taken in size_t so width × height × 4 cannot overflow int; 1920×1080 gives 8
    // 294 400 bytes.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height) *
                                   4);
    std::size_t i = 0;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            // XGetPixel and XDestroyImage are Xutil.h macros that call through the image's own
            // function table, so they need no entry in the bound table.
            unsigned long pixel = XGetPixel(image, x, y);
            rgba[i++] = channel(pixel, rs, rb);
            rgba[i++] = channel(pixel, gs, gb);
            rgba[i++] = channel(pixel, bs, bb);
            rgba[i++] = 255;
        }
    }
    XDestroyImage(image);
    return rgba;
}

// Asks for the clipboard as a requesting client: it checks for an owner and creates an unmapped
// 1×1 window to receive the answer. It requests UTF8_STRING into the VQ_E2E_PASTE property, polls
// for SelectionNotify until the deadline, then reads and deletes the property. The helper window
// is destroyed on every path after the owner check.
std::optional<std::string> XDisplay::clipboardText(double timeoutSeconds) {
    if (!problem_.empty()) return std::nullopt;
    Display* dpy = asDisplay(display_);
    const auto& x = calls();
    IgnoreErrors guard(dpy);
    Atom clipboard = x.internAtom(dpy, "CLIPBOARD", False);
    Atom utf8 = x.internAtom(dpy, "UTF8_STRING", False);
    Atom into = x.internAtom(dpy, "VQ_E2E_PASTE", False);
    // Without an owner no SelectionNotify would ever come, so returning here avoids waiting out
    // the whole timeout.
    if (x.getSelectionOwner(dpy, clipboard) == None) return std::nullopt;
    // The owner answers by writing a property of a window of the asker's.
    ::Window asker = x.createSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    x.convertSelection(dpy, clipboard, utf8, into, asker, CurrentTime);
    // The sync sends the conversion request and waits until the server has handled it before
    // polling starts.
    x.sync(dpy, False);
    std::optional<std::string> text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    XEvent event{};
    bool answered = false;
    // Polls every 20 ms instead of blocking, so the wait can end at the deadline; the default 5 s
    // allows about 250 checks. A timeout of 0 or less skips the loop and returns nullopt.
    while (std::chrono::steady_clock::now() < deadline) {
        if (x.checkTypedWindowEvent(dpy, asker, SelectionNotify, &event)) {
            answered = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A notify whose property is None means the owner refused the conversion, for instance because
    // it has no UTF-8 text.
    if (answered && event.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // At most 64 KiB: a larger answer comes in parts (INCR), which a
        // link never needs; its type is then not UTF8_STRING.
        if (x.getWindowProperty(dpy, asker, into, 0, 16384, True, AnyPropertyType, &type, &format, &items, &after,
                                &data) == Success &&
            data && type == utf8 && format == 8)
            text = std::string(reinterpret_cast<const char*>(data), items);
        if (data) x.free(data);
    }
    x.destroyWindow(dpy, asker);
    return text;
}

}  // namespace testsupport
