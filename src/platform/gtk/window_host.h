#pragma once
// A GTK window showing one window of the view model: the device's screen,
// one GTK logical pixel a point.
//
// The host draws the model (see renderer.h), puts the engine widget of
// every web view of the tree at the view's frame in the model's z-order,
// and feeds the pointer into the model: a press on a web view reaches the
// page and the web view's gesture recognisers alike, until a recogniser
// that cancels touches takes it (the page then gets nothing more of it, the
// release included); a press anywhere else is the model's alone. The wheel
// goes to the model first; what it passes on (a page's own scrolling)
// reaches the page.
//
// Text fields of the model are edited in a GTK text entry put over the
// field while it has the focus (a press on it starts editing; a press
// elsewhere or Enter ends it); the text goes back into the field as it is
// typed.
//
// Keys (the device's buttons): Ctrl+Left turns the device a quarter
// counter-clockwise, Ctrl+Right a quarter clockwise; the interface follows
// when the top view controller allows it, and the window resizes. While a
// native alert, sheet or panel is up, it takes Return and Escape and no
// key reaches a page (typing goes into the panel's field being edited; a
// panel with a field is typed into as soon as it shows).
//
// Back and forward (the desktop's form of the web view's swipe, for a web
// view that allows it): Alt+Left and Alt+Right on the page the keyboard is
// in (else the largest page on the screen), the mouse's buttons 8 and 9 on
// the page under the pointer; only where the page's history goes that way,
// and not while a panel owns the keyboard.

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::web {
class WebView;
}

namespace platform::ui {
class View;
class ViewController;
class Window;
}  // namespace platform::ui

namespace platform::gtk {

class Renderer;

class WindowHost : public std::enable_shared_from_this<WindowHost> {
public:
    // Use Backend::createWindow (it connects the host to the model's
    // change hook). `app` may be null (tests that only called gtk_init).
    WindowHost(std::shared_ptr<ui::Window> window, GtkApplication* app);
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    // Null once GTK destroyed the window (closed by the user).
    GtkWindow* gtkWindow() const { return gtkWindow_; }
    // The widget that draws the model and holds the web widgets.
    GtkWidget* surface() const { return surface_; }

    void present();
    // The model changed: lay it out, move the web widgets and draw it at
    // the next frame (many changes make one frame).
    void setNeedsDisplay();
    // Applies pending model changes at once (layout, web widgets, size).
    void syncNow();

    // The size GTK gave the drawing, in points (0 x 0 before it is shown).
    ui::Size allocatedSize() const;
    // Frames painted so far (tests wait for the next one).
    std::uint64_t framesPainted() const { return framesPainted_; }
    // Runs the default main context until a frame painted after this call
    // has reached the screen, or `timeoutSeconds` passed. False on timeout.
    bool waitForFrame(double timeoutSeconds = 5);

    // Draws the whole window as it shows now, web pages included, into a
    // PNG file (one pixel a point). False with a reason when it cannot.
    bool saveScreenshot(const std::string& path, std::string* error = nullptr);

    // The text field being edited, or null.
    std::shared_ptr<ui::View> editedField() const;
    // Starts editing a text field of this window (as a press on it does),
    // with all its text selected when `selectAll`; ends editing with null.
    void editField(const std::shared_ptr<ui::View>& field, bool selectAll = false);

    // Turns the device a quarter: -1 counter-clockwise, +1 clockwise (the
    // rotation keys).
    void rotateDevice(int direction);

    // From now on the application's state follows this window: minimised
    // is the background, unfocused inactive, focused active (only changes
    // count: a window that never gets the focus leaves it active). The
    // application's suspend minimises the window; with no window manager
    // to minimise to, the window hides until it is presented again.
    void followApplicationState();
    // Sends the window away as suspend does; false when there is no window.
    bool sendAway();

    // Event handling (called from GTK callbacks).
    bool handlePointerEvent(GdkEvent* event);
    // A key while a panel owns the keyboard (see ui::Window::keyDown): true
    // when it must go no further.
    bool handleKey(unsigned keyval, GdkModifierType state, bool pressed);
    // Alt+Left or Alt+Right (see above): true when a page went back or forward.
    bool historyKey(unsigned keyval, GdkModifierType state);
    void measure(GtkOrientation orientation, int* minimum, int* natural) const;
    void allocate(int width, int height);
    void snapshot(GtkSnapshot* snapshot);
    void frameTick();
    void surfaceGone();

private:
    struct WebChild;
    struct Editing;
    // The steps of the constructor.
    GtkWidget* createWindow(GtkApplication* app);
    void installPointerInput();
    void installRotationKeys(GtkWidget* win);
    void installPanelKeys(GtkWidget* win);
    void startStatusBarClock();
    // A primary press, motion and release of the pointer (handlePointerEvent):
    // true when the event stops here.
    bool pointerPressed(GdkEvent* event);
    bool pointerMoved(GdkEvent* event);
    bool pointerReleased(GdkEvent* event);
    // Buttons 8 and 9 (see above): true when a page went back or forward.
    bool historyButton(GdkEvent* event);
    bool goThroughHistory(const std::shared_ptr<web::WebView>& page, int direction);
    void syncWebChildren();
    void syncEditing();
    void focusKeyboardField();
    bool paintWidget(GtkSnapshot* s, ui::View& view, const ui::Rect& frame);
    WebChild* childFor(const ui::View* webView);
    ui::Point surfacePoint(GdkEvent* event);
    // The main loop's time of an event of the current press, by its own
    // stamp (-1, "now", when it has none).
    double pressTime(GdkEvent* event);
    ui::WheelResult scrollModel(ui::Point p, GdkEvent* event);
    void ensureTick();

    std::shared_ptr<ui::Window> window_;
    GtkWindow* gtkWindow_ = nullptr;
    GtkWidget* surface_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::vector<std::unique_ptr<WebChild>> webChildren_;
    std::unique_ptr<Editing> editing_;
    // The panel that owns the keyboard, once its field has had the focus.
    std::weak_ptr<ui::ViewController> keyboardOwner_;
    guint tickId_ = 0;
    guint clockTimer_ = 0;
    gulong destroyHandler_ = 0;
    bool dirty_ = true;
    bool moving_ = false;
    bool inFrame_ = false;
    ui::Size lastSize_;
    std::uint64_t framesPainted_ = 0;
    // The current press: whether it went to a web view (and so to WebKit).
    bool pressing_ = false;
    bool pressOnWeb_ = false;
    // The main loop's time less the event's stamp when the press came in.
    double pressStampOffset_ = 0;
    ui::Point lastPointer_;
    // The window as the application's state sees it.
    bool minimized_ = false;
    bool active_ = true;
    bool hiddenAway_ = false;
    void updateApplicationState();
};

}  // namespace platform::gtk
