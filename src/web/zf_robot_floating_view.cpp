/*
 * Builds an image view that reports taps to a weakly held delegate and can be dragged within its
 * parent's bounds. It must be created through init or initWithFrame: commonSetUp calls
 * shared_from_this, which needs the view already owned by a shared_ptr. The constructor alone
 * attaches no recognisers. Both callbacks hold only weak references and do nothing once the view
 * is gone.
 */
#include "web/zf_robot_floating_view.h"

using platform::ui::GestureRecognizer;
using platform::ui::GestureState;
using platform::ui::PanGestureRecognizer;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::TapGestureRecognizer;

ZFRobotFloatingView::ZFRobotFloatingView(const Rect& frame) : ImageView(frame) {}

std::shared_ptr<ZFRobotFloatingView> ZFRobotFloatingView::init() { return initWithFrame(Rect{}); }

std::shared_ptr<ZFRobotFloatingView> ZFRobotFloatingView::initWithFrame(const Rect& frame) {
    auto view = std::make_shared<ZFRobotFloatingView>(frame);
    view->commonSetUp();
    return view;
}

void ZFRobotFloatingView::commonSetUp() {
    // The recognisers live on this view; they must not keep it alive.
    std::weak_ptr<ZFRobotFloatingView> weak = std::static_pointer_cast<ZFRobotFloatingView>(shared_from_this());
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto self = weak.lock()) self->handleTap();
    });
    addGestureRecognizer(tap);
    auto pan = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto self = weak.lock()) self->handlePan(static_cast<PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(pan);
    draggable_ = true;
}

void ZFRobotFloatingView::handleTap() {
    if (auto d = delegate()) d->didTapOnFloatingView(*this);
}

void ZFRobotFloatingView::handlePan(PanGestureRecognizer& pan) {
    if (!draggable_) return;
    auto parent = superview();
    if (!parent) return;
    GestureState state = pan.state();
    if (state == GestureState::Began) {
        // Put the anchor under the finger so the button follows it without a jump.
        Point inside = pan.locationInView(this);
        Rect b = bounds();
        // Anchor is the finger's position as a fraction of the bounds, e.g. a touch at (30,10) in
        // a 60x40 view gives (0.5,0.25); zero-sized bounds skip this to avoid dividing by zero.
        if (b.width > 0 && b.height > 0) setAnchorPoint({inside.x / b.width, inside.y / b.height});
        setCenter(pan.locationInView(parent.get()));
    }
    if (state != GestureState::Began && state != GestureState::Changed) return;

    Point t = pan.translationInView(parent.get());
    Rect f = frame();
    Rect p = parent->bounds();
    double dx = t.x, dy = t.y;
    // Clamps so the frame stays inside the parent: with parent height 600, frame height 50 at y
    // 540, dy 30 becomes 10.
    if (f.y + dy > p.height - f.height)
        dy = p.height - f.height - f.y;
    else if (f.y + dy < 0)
        dy = -f.y;
    if (f.x + dx > p.width - f.width)
        dx = p.width - f.width - f.x;
    else if (f.x + dx < 0)
        dx = -f.x;
    Point c = center();
    setCenter({c.x + dx, c.y + dy});
    // Resetting makes the next Changed report only the new movement; otherwise movements would
    // compound.
    pan.setTranslation({0, 0}, parent.get());
}
