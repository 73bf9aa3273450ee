/*
 * Sends synthetic pointer and key events to a host's window through the X server's XTEST
 * extension. xtest opens libXtst and libX11 once and resolves the functions it needs, and it
 * counts as loaded only when all eight are found. xdisplay yields an X display only on GDK's X11
 * backend. screenPoint maps a point of the host's drawing to root-window coordinates. The pointer
 * and button calls move the pointer there first, keys moves it to the host's centre, and each call
 * then sends its events and syncs with the server.
 */
#include "platform/gtk/input_synth.h"

#include "platform/gtk/window_host.h"

#include <gdk/x11/gdkx.h>

#include <dlfcn.h>

namespace platform::gtk {

namespace {

// The test extension's client library is loaded when needed: only tests
// and scripted demos use it. Xlib itself is already in the process (GDK's
// X11 backend); its few calls here are looked up the same way, so the
// program does not link against it.
struct XTest {
    using Sync = int (*)(Display*, Bool);
    using Translate = Bool (*)(Display*, Window, Window, int, int, int*, int*, Window*);
    using StringToKeysym = KeySym (*)(const char*);
    using KeysymToKeycode = KeyCode (*)(Display*, KeySym);
    // Xlib functions, resolved from libX11.
    Sync sync = nullptr;
    Translate translate = nullptr;
    StringToKeysym stringToKeysym = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);
    using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
    using Query = Bool (*)(Display*, int*, int*, int*, int*);
    // XTEST functions, resolved from libXtst.
    FakeMotion motion = nullptr;
    FakeButton button = nullptr;
    FakeKey key = nullptr;
    Query query = nullptr;
    // True only when all eight pointers above are non-null; every caller checks it, directly or
    // through available(), before calling any of them.
    bool loaded = false;
};

const XTest& xtest() {
    // Built once through static initialisation, so a failed load is never retried.
    static XTest x = [] {
        XTest t;
        // The handles are never closed, so the resolved pointers stay valid for the whole program.
        void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return t;
        t.motion = reinterpret_cast<XTest::FakeMotion>(dlsym(lib, "XTestFakeMotionEvent"));
        t.button = reinterpret_cast<XTest::FakeButton>(dlsym(lib, "XTestFakeButtonEvent"));
        t.key = reinterpret_cast<XTest::FakeKey>(dlsym(lib, "XTestFakeKeyEvent"));
        t.query = reinterpret_cast<XTest::Query>(dlsym(lib, "XTestQueryExtension"));
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11) return t;
        t.sync = reinterpret_cast<XTest::Sync>(dlsym(x11, "XSync"));
        t.translate = reinterpret_cast<XTest::Translate>(dlsym(x11, "XTranslateCoordinates"));
        t.stringToKeysym = reinterpret_cast<XTest::StringToKeysym>(dlsym(x11, "XStringToKeysym"));
        t.keysymToKeycode = reinterpret_cast<XTest::KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
        t.loaded =
            t.motion && t.button && t.key && t.query && t.sync && t.translate && t.stringToKeysym && t.keysymToKeycode;
        return t;
    }();
    return x;
}

Display* xdisplay() {
    GdkDisplay* display = gdk_display_get_default();
    // Null for a non-X11 display, which makes every call in this file return false.
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

// The screen position of a point of the host's drawing.
bool screenPoint(WindowHost& host, ui::Point p, int& x, int& y) {
    Display* dpy = xdisplay();
    GtkWidget* surface = host.surface();
    if (!dpy || !surface) return false;
    GtkNative* native = gtk_widget_get_native(surface);
    if (!native) return false;
    GdkSurface* gdkSurface = gtk_native_get_surface(native);
    if (!gdkSurface || !GDK_IS_X11_SURFACE(gdkSurface)) return false;
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(p.x), static_cast<float>(p.y)), out;
    // Maps the widget point into the native's coordinates. The surface transform then adds the
    // native's offset within its GdkSurface, and the scale factor converts to device pixels: point
    // (10,20) with transform (8,8) and scale 2 gives (36,56) in the X window.
    if (!gtk_widget_compute_point(surface, GTK_WIDGET(native), &in, &out)) return false;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    int scale = gdk_surface_get_scale_factor(gdkSurface);
    Window child;
    int rx = 0, ry = 0;
    // Translates from the window's X id to the root window, which gives the screen coordinates
    // that the fake motion event needs.
    if (!xtest().loaded || !xtest().translate(dpy, gdk_x11_surface_get_xid(gdkSurface), DefaultRootWindow(dpy),
                                              static_cast<int>((out.x + sx) * scale),
                                              static_cast<int>((out.y + sy) * scale), &rx, &ry, &child))
        return false;
    x = rx;
    y = ry;
    return true;
}

bool move(WindowHost& host, ui::Point p) {
    int x = 0, y = 0;
    if (!InputSynthesizer::available() || !screenPoint(host, p, x, y)) return false;
    Display* dpy = xdisplay();
    // Screen -1 means the current screen.
    xtest().motion(dpy, -1, x, y, CurrentTime);
    // XSync with False waits until the server has processed the requests, without discarding
    // queued events.
    xtest().sync(dpy, False);
    return true;
}

bool button(WindowHost& host, ui::Point p, bool down) {
    if (!move(host, p)) return false;
    Display* dpy = xdisplay();
    // Button 1 is the primary button.
    xtest().button(dpy, 1, down ? True : False, CurrentTime);
    xtest().sync(dpy, False);
    return true;
}

}  // namespace

bool InputSynthesizer::available() {
    Display* dpy = xdisplay();
    if (!dpy || !xtest().loaded) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    // The client library alone is not enough; the server must also report the extension.
    return xtest().query(dpy, &event, &error, &major, &minor);
}

bool InputSynthesizer::moveTo(WindowHost& host, ui::Point p) { return move(host, p); }
bool InputSynthesizer::press(WindowHost& host, ui::Point p) { return button(host, p, true); }
bool InputSynthesizer::release(WindowHost& host, ui::Point p) { return button(host, p, false); }

// The release is sent only if the press succeeded.
bool InputSynthesizer::click(WindowHost& host, ui::Point p) { return press(host, p) && release(host, p); }

bool InputSynthesizer::scroll(WindowHost& host, ui::Point p, int notches) {
    if (!move(host, p)) return false;
    Display* dpy = xdisplay();
    // Buttons 4 and 5 are the wheel's up and down.
    unsigned int wheel = notches < 0 ? 4 : 5;
    // Each notch is one press and one release; zero notches only move the pointer.
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        xtest().button(dpy, wheel, True, CurrentTime);
        xtest().button(dpy, wheel, False, CurrentTime);
    }
    xtest().sync(dpy, False);
    return true;
}

bool InputSynthesizer::keys(WindowHost& host, const std::vector<std::string>& keysyms) {
    if (!available()) return false;
    Display* dpy = xdisplay();
    std::vector<unsigned int> codes;
    for (auto& name : keysyms) {
        KeySym sym = xtest().stringToKeysym(name.c_str());
        // An unknown name, or a keysym with no keycode in the current keymap, fails the whole call
        // before any key is sent.
        KeyCode code = sym == NoSymbol ? 0 : xtest().keysymToKeycode(dpy, sym);
        if (!code) return false;
        codes.push_back(code);
    }
    ui::Size size = host.allocatedSize();
    // The pointer goes to the host's centre first; for example, a 400x300 allocation gives
    // (200,150).
    if (!move(host, {size.width / 2, size.height / 2})) return false;
    for (auto code : codes) xtest().key(dpy, code, True, CurrentTime);
    // Keys are released in reverse order, so a modifier pressed first, such as Control_L before c,
    // is let go last.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) xtest().key(dpy, *it, False, CurrentTime);
    xtest().sync(dpy, False);
    return true;
}

}  // namespace platform::gtk
