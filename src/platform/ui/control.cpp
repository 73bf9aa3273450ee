/*
 * Keeps the enabled, highlighted and selected flags and whether a touch is being tracked. Setters
 * ignore writes that change nothing; each real change calls stateChanged, then notifyChanged.
 * Touches come as down, drags, then up or cancel; the highlight follows whether the finger lies
 * within the enlarged bounds.
 */
#include "platform/ui/control.h"

namespace platform::ui {

void Control::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) touchCancel();
    stateChanged();
    notifyChanged();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    stateChanged();
    notifyChanged();
}

void Control::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    stateChanged();
    notifyChanged();
}

std::shared_ptr<View> Control::hitTest(Point p) {
    // A disabled control still takes the touch (nothing behind it fires),
    // as the phone platform does; it only does not react.
    return View::hitTest(p);
}

// The bounds grow by 70 on every side: a 100-wide control at x 0 accepts x from -70 to 170.
bool Control::inSlop(Point p) const { return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p); }

void Control::touchDown(Point) {
    if (!enabled_) return;
    tracking_ = true;
    setHighlighted(true);
}

void Control::touchDragged(Point p) {
    if (!tracking_) return;
    setHighlighted(inSlop(p));
}

void Control::touchUp(Point p) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    if (enabled_ && inSlop(p)) touchUpInside();
}

void Control::touchCancel() {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
}

}  // namespace platform::ui
