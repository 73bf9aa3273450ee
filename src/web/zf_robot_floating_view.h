#pragma once
// The floating menu button laid over a page: an animated image that reports
// taps to its delegate and that the user can drag within its parent view.

#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"

#include <memory>

class ZFRobotFloatingView;

class ZFRobotFloatingViewDelegate {
public:
    virtual ~ZFRobotFloatingViewDelegate() = default;
    virtual void didTapOnFloatingView(ZFRobotFloatingView& view) { (void)view; }
};

class ZFRobotFloatingView : public platform::ui::ImageView {
public:
    // With its tap and pan recognisers attached; draggable.
    static std::shared_ptr<ZFRobotFloatingView> init();
    static std::shared_ptr<ZFRobotFloatingView> initWithFrame(const platform::ui::Rect& frame);

    bool draggable() const { return draggable_; }
    void setDraggable(bool draggable) { draggable_ = draggable; }
    // Non-owning.
    std::shared_ptr<ZFRobotFloatingViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ZFRobotFloatingViewDelegate> delegate) { delegate_ = std::move(delegate); }

    explicit ZFRobotFloatingView(const platform::ui::Rect& frame);

private:
    void commonSetUp();
    void handleTap();
    void handlePan(platform::ui::PanGestureRecognizer& pan);

    std::weak_ptr<ZFRobotFloatingViewDelegate> delegate_;
    bool draggable_ = true;
};
