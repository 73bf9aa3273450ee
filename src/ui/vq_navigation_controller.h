#pragma once
// The application's navigation controller: the page on top decides
// rotation, and a page controller learns that it has been popped (it then
// unloads its web content when it disappears).

#include "platform/ui/navigation_controller.h"

#include <memory>

class VQNavigationController : public platform::ui::NavigationController {
public:
    VQNavigationController() = default;
    explicit VQNavigationController(std::shared_ptr<platform::ui::ViewController> root)
        : NavigationController(std::move(root)) {}

    // Pops as the base does and marks a popped page controller. A pop to the
    // root takes the base's own path and marks nothing.
    std::shared_ptr<platform::ui::ViewController> popViewController(bool animated) override;

    // The top page's answers (the base's defaults with no page).
    bool shouldAutorotate() const override;
    int supportedInterfaceOrientations() const override;
    int preferredInterfaceOrientationForPresentation() const override;
};
