/*
 * A modal sheet over a dimmed full-screen backdrop, holding the custom view and an optional cancel
 * button, centred and pinned above the bottom margin. loadView builds the backdrop and sheet, and
 * layoutSheet, also run from the backdrop's layoutSubviews, sizes them from sheetFrame. show
 * presents over the topmost controller, fading in and sliding up; close plays the reverse, then
 * dismisses or detaches and runs the queued completions. showing_ and closing_ absorb repeated
 * calls.
 */
#include "platform/ui/custom_action_sheet.h"

#include "platform/device/device.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"

#include <algorithm>

namespace platform::ui {

namespace {

// The backdrop: lays the sheet out and closes it when tapped outside it.
class SheetBackdrop : public View {
public:
    // The owner is held weakly, so the backdrop never keeps its controller alive; layout does
    // nothing once the controller is gone.
    SheetBackdrop(const Rect& frame, std::weak_ptr<ViewController> owner) : View(frame), owner_(std::move(owner)) {}
    std::string kind() const override { return "SheetBackdrop"; }
    void layoutSubviews() override {
        if (auto c = std::static_pointer_cast<CustomActionSheet>(owner_.lock())) c->layoutSheet();
    }

private:
    std::weak_ptr<ViewController> owner_;
};

}  // namespace

CustomActionSheet::CustomActionSheet() { modalPresentationStyle = ModalPresentationStyle::OverFullScreen; }

void CustomActionSheet::loadView() {
    auto backdrop =
        std::make_shared<SheetBackdrop>(Rect{0, 0, Device::screenWidth(), Device::screenHeight()}, weak_from_this());
    backdrop->setBackgroundColor(Color::black(0.4));
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The tap point and the sheet frame are both in the backdrop's coordinates, and a tap inside
    // the sheet is ignored.
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& r) {
        auto self = std::static_pointer_cast<CustomActionSheet>(weak.lock());
        if (!self || !self->sheet_) return;
        // Only a tap outside the sheet cancels.
        if (self->sheet_->frame().contains(r.locationInView(self->view().get()))) return;
        self->close(self->onCancel);
    });
    tap->cancelsTouchesInView = false;
    backdrop->addGestureRecognizer(tap);
    setView(backdrop);
    sheet_ = std::make_shared<View>();
    backdrop->addSubview(sheet_);
    layoutSheet();
}

// Example: W 375 and maxWidth 320 give width 320 at x 27.5; a 200-high custom view with all four
// vertical insets at 10 gives h 240, plus the gap and cancel height when there is a cancel action.
// maxWidth 0 or less means full width.
Rect CustomActionSheet::sheetFrame() {
    double W = isViewLoaded() ? view()->frame().width : Device::screenWidth();
    double H = isViewLoaded() ? view()->frame().height : Device::screenHeight();
    double sw = maxWidth > 0 ? std::min(W, maxWidth) : W;
    double ch = customView ? customView->frame().height : 0;
    double h = headerInsets.top + itemInsets.top + ch + itemInsets.bottom + headerInsets.bottom;
    if (cancelAction) h += kCancelGap + cancelAction->height;
    return {(W - sw) / 2, H - bottomMargin - h, sw, h};
}

void CustomActionSheet::layoutSheet() {
    if (!sheet_) return;
    Rect f = sheetFrame();
    // The frame is left alone while animating, so a layout pass during show or close does not snap
    // the sheet to its end frame.
    if (!isAnimating(*sheet_)) sheet_->setFrame(f);
    sheet_->setBackgroundColor(sheetColor);
    sheet_->setCornerRadius(cornerRadius);
    sheet_->setClipsToBounds(cornerRadius > 0);
    double y = headerInsets.top + itemInsets.top;
    if (customView) {
        if (customView->superview() != sheet_) sheet_->addSubview(customView);
        // Automatic width fills the sheet between both pairs of horizontal insets; otherwise the
        // custom view keeps its width. Its height is always its own.
        double w = automaticWidth
                       ? f.width - itemInsets.left - itemInsets.right - headerInsets.left - headerInsets.right
                       : customView->frame().width;
        customView->setFrame({headerInsets.left + itemInsets.left, y, std::max(0.0, w), customView->frame().height});
        y += customView->frame().height;
    }
    y += itemInsets.bottom + headerInsets.bottom;
    if (cancelAction) {
        // Made once, with an action that holds the controller weakly; clearing cancelAction
        // removes it on the next layout.
        if (!cancel_) {
            cancel_ = std::make_shared<Button>();
            std::weak_ptr<ViewController> weak = weak_from_this();
            cancel_->setAction([weak](Button&) {
                if (auto self = std::static_pointer_cast<CustomActionSheet>(weak.lock())) self->close(self->onCancel);
            });
            sheet_->addSubview(cancel_);
        }
        cancel_->setTitle(cancelAction->title);
        cancel_->setTitleColor(cancelAction->color);
        cancel_->setBackgroundColor(Color::white());
        cancel_->setFrame({0, y + kCancelGap, f.width, cancelAction->height});
    } else if (cancel_) {
        cancel_->removeFromSuperview();
        cancel_.reset();
    }
}

void CustomActionSheet::keyPressed(Key key) {
    if (key == Key::Escape && showing_) close(onCancel);
}

void CustomActionSheet::show() {
    if (showing_) return;
    showing_ = true;
    closing_ = false;
    auto v = view();
    presentOverTopmost(std::static_pointer_cast<ViewController>(shared_from_this()), false);
    layoutSheet();
    Rect f = sheetFrame();
    v->setAlpha(0);
    // The sheet starts transparent, with its top at the view's bottom edge, then slides up to its
    // frame.
    sheet_->setFrame(f.offsetBy(0, v->frame().height - f.y));
    auto sheet = sheet_;
    animate(kDuration, [&] {
        v->setAlpha(1);
        sheet->setFrame(f);
    });
}

void CustomActionSheet::close(std::function<void()> completion) {
    // Queued before any check, so a close called during the animation still has its completion run
    // at the end.
    if (completion) closeCompletions_.push_back(std::move(completion));
    if (!showing_) {
        // Nothing shown: nothing to wait for.
        auto list = std::move(closeCompletions_);
        closeCompletions_.clear();
        for (auto& c : list) c();
        return;
    }
    if (closing_) return;
    closing_ = true;
    auto v = view();
    auto sheet = sheet_;
    Rect f = sheet->frame();
    auto self = std::static_pointer_cast<CustomActionSheet>(shared_from_this());
    animate(
        kDuration,
        [&] {
            v->setAlpha(0);
            sheet->setFrame(f.offsetBy(0, v->frame().height - f.y));
        },
        [self](bool) {
            auto finish = [self] {
                // The flags clear before the completions run, so a completion may show the sheet
                // again.
                self->showing_ = false;
                self->closing_ = false;
                self->view()->setAlpha(1);
                auto list = std::move(self->closeCompletions_);
                self->closeCompletions_.clear();
                for (auto& c : list) c();
            };
            // A presented sheet is dismissed without animation; a sheet that was only added as a
            // subview is detached and finished at once.
            if (self->presentingViewController())
                self->dismissViewController(false, finish);
            else {
                self->view()->removeFromSuperview();
                finish();
            }
        });
}

}  // namespace platform::ui
