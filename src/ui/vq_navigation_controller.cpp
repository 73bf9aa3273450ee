/*
 * A navigation controller that lets the top page answer rotation questions and flags page
 * controllers as popped after a single pop.
 */
#include "ui/vq_navigation_controller.h"

#include "web/vq_web_view_controller.h"

using platform::ui::ViewController;

std::shared_ptr<ViewController> VQNavigationController::popViewController(bool animated) {
    auto popped = NavigationController::popViewController(animated);
    // Only VQWebViewController pages are marked; any other popped controller is returned
    // unchanged.
    if (auto page = std::dynamic_pointer_cast<VQWebViewController>(popped)) page->setIsPoped(true);
    return popped;
}

bool VQNavigationController::shouldAutorotate() const {
    auto top = topViewController();
    // With an empty stack, the base class's default answer is used.
    return top ? top->shouldAutorotate() : NavigationController::shouldAutorotate();
}

int VQNavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : NavigationController::supportedInterfaceOrientations();
}

int VQNavigationController::preferredInterfaceOrientationForPresentation() const {
    auto top = topViewController();
    return top ? top->preferredInterfaceOrientationForPresentation()
               : NavigationController::preferredInterfaceOrientationForPresentation();
}
