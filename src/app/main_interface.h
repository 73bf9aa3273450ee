#pragma once
// The application's main interface: the window, with a VQNavigationController
// as its root view controller and the root page controller
// (VQWebViewController) as that navigation controller's first page.

#include "platform/ui/window.h"

#include <memory>

class AppDelegate;

class MainInterface {
public:
    // Makes the window the key window, gives it the navigation controller
    // (which loads the root page's view) and hands it to the delegate.
    static std::shared_ptr<platform::ui::Window> load(AppDelegate& delegate);
};
