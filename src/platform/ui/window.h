#pragma once
// The window: the device's screen. Its size follows the device profile and
// the interface orientation (platform::Device::screenWidth/Height); it holds
// the root view controller's view and the views of presented controllers,
// and takes the pointer from the backend.

#include "platform/ui/gesture.h"
#include "platform/ui/view.h"

#include <memory>
#include <vector>

namespace platform::ui {

class ViewController;
enum class Key;

class Window : public View {
public:
    // Sized to the device's screen in its current orientation.
    Window();
    ~Window() override;
    std::string kind() const override { return "Window"; }

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // The controller's view fills the window, below any presented controller.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Makes this the key window (the one the system's helpers use) and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static std::shared_ptr<Window> keyWindow();
    // Every live window, in the order they were made.
    static std::vector<std::shared_ptr<Window>> allWindows();

    // Resizes to the device's screen and lays out the controllers again.
    // Rotations do this by themselves; after Device::setCurrent (another
    // profile) the caller asks for it.
    void screenChanged();

    // ---- pointer input (window coordinates; time in run-loop seconds,
    // negative: now). Taps are counted by the recognisers from the times. ----
    void pointerDown(Point p, double time = -1);
    void pointerMove(Point p, double time = -1);
    void pointerUp(Point p, double time = -1);
    void pointerCancel();
    // Conveniences for tests and tools: a press and release at `p` now.
    void tap(Point p);
    // A turn of the wheel over `p` (delta: how far the content is to move):
    // the view under the pointer, then its superviews, take it.
    WheelResult scrollWheel(Point p, Point delta, double time = -1);

    // The view a touch at `p` goes to (null: nothing takes it).
    std::shared_ptr<View> viewAt(Point p);

    // ---- keys ----
    // The controller presented on top when it owns the keyboard (also
    // while it goes away), else null.
    std::shared_ptr<ViewController> keyboardOwner() const;
    // A key press: the owner answers it. True when an owner took it (it
    // must then reach no page).
    bool keyDown(Key key);

    void layoutSubviews() override;

protected:
    EdgeInsets ownSafeAreaInsets() const override;
    // A view added while an alert shows goes under it (toasts excepted):
    // alerts stand above every view of the window, as on the phone, where
    // they have a window of their own.
    void didAddSubview(View* subview) override;

private:
    std::shared_ptr<ViewController> root_;
};

}  // namespace platform::ui
