/*
 * Swaps the engine's double-tap zoom for a double tap that opens the page's image viewer. prepare
 * checks the loaded configuration's switch before initWith strips the engine's recognisers and
 * attaches a new one to the web view.
 */
#include "ui/vq_double_click.h"

#include "config/net.h"
#include "config/vq_model.h"
#include "platform/ui/scroll_view.h"
#include "web/vq_web_view.h"

using platform::ui::GestureRecognizer;
using platform::ui::TapGestureRecognizer;

std::shared_ptr<VQDoubleClick> VQDoubleClick::prepare(const std::shared_ptr<VQWebView>& web) {
    auto model = Net::getVQ();
    // A missing web view, no loaded model or the switch off each give no handler.
    if (!web || !model || !model->inB(SwitchB::kDoubleTapViewer)) return nullptr;
    return initWith(web);
}

std::shared_ptr<VQDoubleClick> VQDoubleClick::initWith(const std::shared_ptr<VQWebView>& web) {
    auto click = std::make_shared<VQDoubleClick>();
    click->web_ = web;
    if (!web) return click;
    // The engine's double-tap zoom sits on the views inside the scroll view.
    for (const auto& sub : web->scrollView()->subviews()) {
        // A copy of the list, so removing a recogniser from the view inside the loop does not
        // disturb the iteration.
        auto recognizers = sub->gestureRecognizers();
        for (const auto& r : recognizers) {
            auto* tap = dynamic_cast<TapGestureRecognizer*>(r.get());
            if (tap && tap->numberOfTapsRequired == 2 && tap->numberOfTouchesRequired == 1)
                sub->removeGestureRecognizer(r);
        }
    }
    // Weak, so the recogniser the web view holds does not keep the handler, and through it web_,
    // alive.
    std::weak_ptr<VQDoubleClick> weak = click;
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& r) {
        if (auto self = weak.lock()) self->didDoubleTapWithGestureRecognizer(r);
    });
    tap->numberOfTapsRequired = 2;
    click->recognizer_ = tap;
    web->addGestureRecognizer(tap);
    return click;
}

void VQDoubleClick::didDoubleTapWithGestureRecognizer(GestureRecognizer&) {
    if (web_) web_->showImages();
}

// The other recogniser is recognised only by its description text: both the class name and a
// two-tap count must appear.
bool VQDoubleClick::gestureRecognizer(GestureRecognizer&, GestureRecognizer& other) {
    std::string d = other.description();
    if (d.find("WKSyntheticClickTapGestureRecognizer") == std::string::npos ||
        d.find("numberOfTapsRequired = 2") == std::string::npos)
        return false;
    other.removeAllTargets();
    return true;
}
