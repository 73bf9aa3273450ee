#pragma once
// A view that tracks touches itself (buttons): highlighted while a finger is
// down on it, and firing on release inside.

#include "platform/ui/view.h"

namespace platform::ui {

class Control : public View {
public:
    // A finger released this far outside the control still counts as inside,
    // as on the phone platform.
    static constexpr double kTouchSlop = 70;

    using View::View;
    std::string kind() const override { return "Control"; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    std::shared_ptr<View> hitTest(Point p) override;

    // Touch tracking, in the control's coordinates (called by the gesture arena).
    void touchDown(Point p);
    void touchDragged(Point p);
    void touchUp(Point p);
    void touchCancel();

protected:
    // A release inside the control.
    virtual void touchUpInside() {}
    virtual void stateChanged() {}

private:
    bool inSlop(Point p) const;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    bool tracking_ = false;
};

}  // namespace platform::ui
