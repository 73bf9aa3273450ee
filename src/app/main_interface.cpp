#include "app/main_interface.h"

#include "app/app_delegate.h"
#include "ui/vq_navigation_controller.h"
#include "web/vq_web_view_controller.h"

std::shared_ptr<platform::ui::Window> MainInterface::load(AppDelegate& delegate) {
    auto window = std::make_shared<platform::ui::Window>();
    auto root = VQWebViewController::init();
    auto nav = std::make_shared<VQNavigationController>(root);
    // Key first: the root page covers this window with the splash as soon
    // as its view loads.
    window->makeKeyAndVisible();
    window->setRootViewController(nav);
    delegate.setWindow(window);
    return window;
}
