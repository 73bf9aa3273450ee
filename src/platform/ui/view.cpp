/*
 * Implements the base view: a tree of shared-owned views with weak parent links, geometry in frame
 * and bounds origin, appearance, hit testing, autoresizing, a queued layout pass and keyed layer
 * animations. Most visible changes end in notifyChanged, which calls one process-wide hook. Layout
 * requests set a flag and queue a single pass over all windows on the next main-loop turn.
 * Hierarchy changes go through attach and detachFromSuperview, which order the will/did callbacks
 * and tell the moved subtree when its window changes. Presentation values come from running
 * animations and fall back to the model values.
 */
#include "platform/ui/view.h"

#include "platform/core/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// The one hook notifyChanged calls; it is empty until setChangeHook sets it, and every view shares
// it.
std::function<void()>& changeHook() {
    static std::function<void()> hook;
    return hook;
}

bool& layoutPassQueued() {
    static bool queued = false;
    return queued;
}

// A layout pass over every window on the next turn of the main loop, as the
// phone platform does; queued once however many views ask.
void queueLayoutPass() {
    if (layoutPassQueued()) return;
    auto loop = RunLoop::mainShared();
    if (!loop) return;
    // The flag is set before posting and cleared when the pass starts, so a view that asks for
    // layout during the pass queues another. Without a main loop, nothing is queued and the flag
    // stays clear.
    layoutPassQueued() = true;
    loop->post([] {
        layoutPassQueued() = false;
        for (auto& w : Window::allWindows()) w->layoutIfNeeded();
    });
}

}  // namespace

View::~View() {
    // Subviews outlive us only through other owners: they no longer have a superview.
    for (auto& v : subviews_) v->superview_.reset();
    // Recognisers lose their view pointer and animations are detached, so none of them keeps
    // pointing at this view.
    for (auto& r : recognizers_) r->setView(nullptr);
    for (auto& [key, anim] : animations_) anim->detach(false);
}

void View::setChangeHook(std::function<void()> hook) { changeHook() = std::move(hook); }

void View::notifyChanged() {
    if (auto& hook = changeHook()) hook();
}

// ---- geometry ----

void View::setFrame(const Rect& frame) {
    if (frame == frame_) return;
    // The capture gets the frame now on screen and the old model frame before the model changes.
    if (detail::animationCapturing()) detail::captureFrame(*this, presentationFrame(), frame_);
    Size oldSize = frame_.size();
    bool sized = frame.size() != oldSize;
    frame_ = frame;
    // Only a size change resizes subviews from the old size and asks for layout; moving the origin
    // alone just notifies.
    if (sized) {
        if (autoresizesSubviews_) resizeSubviews(oldSize);
        setNeedsLayout();
        frameSizeChanged();
    }
    notifyChanged();
}

void View::setBoundsOrigin(Point origin) {
    if (origin == boundsOrigin_) return;
    boundsOrigin_ = origin;
    notifyChanged();
}

// The anchor is a fraction of the frame: frame (10, 20, 100, 50) with anchor (0.5, 0.5) has its
// centre at (60, 45).
Point View::center() const { return {frame_.x + anchor_.x * frame_.width, frame_.y + anchor_.y * frame_.height}; }

void View::setCenter(Point center) {
    setFrame({center.x - anchor_.x * frame_.width, center.y - anchor_.y * frame_.height, frame_.width, frame_.height});
}

// The centre stays put and the frame moves: with that frame, anchor (0, 0) puts the origin at (60,
// 45).
void View::setAnchorPoint(Point anchor) {
    if (anchor == anchor_) return;
    Point c = center();
    anchor_ = anchor;
    setCenter(c);
}

void View::setAdditionalSafeAreaInsets(const EdgeInsets& insets) {
    if (insets == extraSafe_) return;
    extraSafe_ = insets;
    setNeedsLayout();
}

// Only a view with a controller relays out, but the change reaches the whole subtree.
void View::safeAreaInsetsDidChange() {
    if (controller_) setNeedsLayout();
    for (auto& v : subviews_) v->safeAreaInsetsDidChange();
}

// The walk starts at this view itself, with both rectangles in window coordinates. Example: an
// ancestor at y 0 with top inset 44 and this view at y 30 give a top of 14. A view at y 60 gets a
// negative value, which the clamp lifts to 0.
EdgeInsets View::safeAreaInsets() const {
    EdgeInsets out;
    // Each ancestor's covered edges, seen from this view's rectangle.
    for (const View* a = this; a; a = a->superview_.lock().get()) {
        EdgeInsets own = a->ownSafeAreaInsets();
        if (own == EdgeInsets{}) continue;
        Rect me = convertRect(bounds(), nullptr);
        Rect ab = a->convertRect(a->bounds(), nullptr);
        out.top = std::max(out.top, ab.minY() + own.top - me.minY());
        out.left = std::max(out.left, ab.minX() + own.left - me.minX());
        out.bottom = std::max(out.bottom, me.maxY() - (ab.maxY() - own.bottom));
        out.right = std::max(out.right, me.maxX() - (ab.maxX() - own.right));
    }
    out.top = std::clamp(out.top, 0.0, frame_.height);
    out.left = std::clamp(out.left, 0.0, frame_.width);
    out.bottom = std::clamp(out.bottom, 0.0, frame_.height);
    out.right = std::clamp(out.right, 0.0, frame_.width);
    return out;
}

Rect View::presentationFrame() const { return presentationFrame_.value_or(frame_); }
// Without a main loop there is no clock, so the model value is used. Otherwise the first animation
// on this key path that is still running, or is kept after finishing, decides.
double View::presentationValue(const std::string& keyPath, double modelValue) const {
    if (!RunLoop::mainShared()) return modelValue;
    double now = RunLoop::main().monotonicTime();
    for (auto& [key, anim] : animations_) {
        if (anim->keyPath != keyPath) continue;
        if (!anim->removedOnCompletion || !anim->isFinishedAt(now)) return anim->valueAt(now);
    }
    return modelValue;
}

double View::presentationAlpha() const {
    // A presentation alpha override replaces the model alpha as the base that an opacity animation
    // falls back to.
    double base = presentationAlpha_.value_or(alpha_);
    return std::clamp(presentationValue("opacity", base), 0.0, 1.0);
}

void View::setPresentationFrame(std::optional<Rect> frame) {
    presentationFrame_ = frame;
    notifyChanged();
}

void View::setPresentationAlpha(std::optional<double> alpha) {
    presentationAlpha_ = alpha;
    notifyChanged();
}

// ---- identity ----

std::shared_ptr<View> View::findTag(int tag) {
    // Depth first, this view before its subviews in order; the first match wins.
    if (tag_ == tag) return shared_from_this();
    for (auto& v : subviews_)
        if (auto found = v->findTag(tag)) return found;
    return nullptr;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // shared_from_this needs a shared owner. Without one, the view itself is never matched, even
    // when it carries the tag.
    if (weak_from_this().expired()) {
        // Not held by a shared pointer: search the subviews only.
        for (auto& v : subviews_)
            if (auto found = v->findTag(tag)) return found;
        return nullptr;
    }
    return findTag(tag);
}

// ---- appearance ----

void View::setAlpha(double alpha) {
    // NaN becomes 0 and other values are clamped before comparing, so a clamped value equal to the
    // current one does nothing.
    alpha = std::clamp(std::isnan(alpha) ? 0.0 : alpha, 0.0, 1.0);
    if (alpha == alpha_) return;
    if (detail::animationCapturing()) detail::captureAlpha(*this, presentationAlpha(), alpha_);
    alpha_ = alpha;
    notifyChanged();
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    notifyChanged();
}

void View::setBackgroundColor(std::optional<Color> color) {
    background_ = color;
    notifyChanged();
}

void View::setUserInteractionEnabled(bool enabled) { interaction_ = enabled; }

void View::setClipsToBounds(bool clips) {
    clips_ = clips;
    notifyChanged();
}

void View::setCornerRadius(double radius) {
    cornerRadius_ = std::max(0.0, radius);
    notifyChanged();
}

void View::setBorder(double width, Color color) {
    borderWidth_ = std::max(0.0, width);
    borderColor_ = color;
    notifyChanged();
}

void View::setShadow(const Shadow& shadow) {
    shadow_ = shadow;
    notifyChanged();
}

std::optional<Color> View::tintColor() const {
    // Returns the nearest tint on the way up, this view included, or nothing when none is set.
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v->tint_) return v->tint_;
    return std::nullopt;
}

void View::setTintColor(std::optional<Color> color) {
    tint_ = color;
    notifyTintChanged();
    notifyChanged();
}

void View::notifyTintChanged() {
    tintColorDidChange();
    // The list is copied so a callback that changes the subviews cannot disturb the walk.
    auto children = subviews_;
    for (auto& v : children) v->notifyTintChanged();
}

// ---- hierarchy ----

bool View::isDescendantOf(const View* ancestor) const {
    // A view counts as its own descendant. attach relies on this to refuse adding a view to itself
    // or to its own subtree.
    if (!ancestor) return false;
    for (auto v = this; v;) {
        if (v == ancestor) return true;
        auto sup = v->superview_.lock();
        v = sup.get();
    }
    return false;
}

Window* View::window() const {
    const View* v = this;
    while (auto sup = v->superview_.lock()) v = sup.get();
    // Returns the root of the chain if it is a window, and null for a subtree whose root is a
    // plain view.
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::detachFromSuperview(bool notifyWindow) {
    auto sup = superview_.lock();
    if (!sup) return;
    auto self = shared_from_this();  // keep alive while detaching
    // The superview hears first, then the view; only then is it unlinked. attach passes false
    // because it reports the window change itself once the view is in place.
    sup->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    auto& list = sup->subviews_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superview_.reset();
    didMoveToSuperview();
    if (notifyWindow) notifyMovedToWindow();
}

void View::attach(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    if (weak_from_this().expired()) return;  // only shared views can own subviews
    // The window is read before detaching, so a move within the same window reports nothing.
    Window* oldWindow = view->window();
    if (view->superview_.lock().get() == this) {
        // Reordering among siblings.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t old = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts later siblings down by one. Example: moving A in [A, B, C] to index 3
        // erases to [B, C], the index becomes 2, and the result is [B, C, A]. Reordering calls no
        // move callbacks.
        if (index > old) --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        notifyChanged();
        return;
    }
    view->detachFromSuperview(false);
    view->willMoveToSuperview(this);
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = weak_from_this();
    view->didMoveToSuperview();
    didAddSubview(view.get());
    if (view->window() != oldWindow) view->notifyMovedToWindow();
    view->setNeedsLayout();
    notifyChanged();
}

void View::notifyMovedToWindow() {
    auto self = shared_from_this();
    // Animations stop once the view is in no window. The self reference keeps the view alive
    // through the callbacks.
    if (!window() && !animations_.empty()) removeAllAnimations();
    didMoveToWindow();
    auto children = subviews_;
    for (auto& v : children) v->notifyMovedToWindow();
}

void View::addSubview(const std::shared_ptr<View>& view) { attach(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) { attach(view, index); }

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // If the sibling is not a subview here, the view goes on top; insertSubviewBelow puts it at
    // the bottom instead.
    if (it == subviews_.end()) return addSubview(view);
    attach(view, static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) return attach(view, 0);
    attach(view, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    // Only views that are already subviews here are moved; any other view is ignored rather than
    // added.
    if (view && view->superview_.lock().get() == this) attach(view, subviews_.size());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    if (view && view->superview_.lock().get() == this) attach(view, 0);
}

void View::removeFromSuperview() {
    if (superview_.expired()) return;
    Window* oldWindow = window();
    detachFromSuperview(false);
    // The window change is reported only if there was a window to leave.
    if (oldWindow) notifyMovedToWindow();
    notifyChanged();
}

// ---- coordinates ----

Point View::convertToWindow(Point p) const {
    for (const View* v = this; v;) {
        auto sup = v->superview_.lock();
        if (!sup) break;
        // Each step adds the frame origin and subtracts the superview's bounds origin: a child at
        // frame y 150 in a superview scrolled to y 100 lands at 50. The root's own frame is not
        // added.
        p.x += v->frame_.x - sup->boundsOrigin_.x;
        p.y += v->frame_.y - sup->boundsOrigin_.y;
        v = sup.get();
    }
    return p;
}

Rect View::convertToWindow(const Rect& r) const { return {convertToWindow(r.origin()), r.size()}; }

Point View::convertFromWindow(Point p) const {
    Point origin = convertToWindow(Point{0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

Point View::convertPoint(Point p, const View* to) const {
    Point w = convertToWindow(p);
    return to ? to->convertFromWindow(w) : w;
}

Rect View::convertRect(const Rect& r, const View* to) const { return {convertPoint(r.origin(), to), r.size()}; }

// ---- touches ----

bool View::pointInside(Point p) const { return bounds().contains(p); }

std::shared_ptr<View> View::hitTest(Point p) {
    if (hidden_ || alpha_ < 0.01 || !interaction_ || !pointInside(p)) return nullptr;
    auto children = subviews_;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto& v = *it;
        Point q{p.x - v->frame_.x + v->boundsOrigin_.x, p.y - v->frame_.y + v->boundsOrigin_.y};
        // Hit testing happens in the subview's own space: subtract its frame
        // origin, then add its bounds origin.
        if (auto hit = v->hitTest(q)) return hit;
    }
    // With no subview hit, the view itself is the hit, unless it has no shared owner.
    if (weak_from_this().expired()) return nullptr;
    return shared_from_this();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // Adding the same recogniser twice does nothing, and one attached to another view is moved
    // here.
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer);
    recognizers_.push_back(recognizer);
    recognizer->setView(this);
}

std::vector<std::shared_ptr<GestureRecognizer>> View::gestureRecognizersForTouch(const View&) const {
    return recognizers_;
}

WheelResult View::scrollWheel(Point, double) { return WheelResult::Ignored; }

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    recognizers_.erase(it);
    recognizer->setView(nullptr);
}

// ---- layout ----

void View::setNeedsLayout() {
    // The flag stays set even when no pass could be queued, so a later layoutIfNeeded still lays
    // the view out.
    needsLayout_ = true;
    queueLayoutPass();
    notifyChanged();
}

void View::layoutNow() {
    // A controller being made or destroyed is not told.
    auto controller = controller_ ? controller_->weak_from_this().lock() : nullptr;
    if (controller) controller->viewWillLayoutSubviews();
    layoutSubviews();
    // viewDidLayoutSubviews goes only to a controller that still owns this view after
    // layoutSubviews.
    if (controller && controller_ == controller.get()) controller->viewDidLayoutSubviews();
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // The flag is cleared before laying out, so a setNeedsLayout from layoutSubviews marks the
        // view for the next pass. Subviews are visited either way.
        needsLayout_ = false;
        layoutNow();
    }
    auto children = subviews_;
    for (auto& v : children) v->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const { return frame_.size(); }

void View::resizeSubviews(Size oldSize) {
    // One axis: the flexible parts (leading margin, length, trailing margin)
    // share the change in proportion to their lengths, or evenly when all
    // of them are empty.
    auto axis = [](double& position, double& length, double oldTotal, double newTotal, bool lead, bool size,
                   bool trail) {
        double change = newTotal - oldTotal;
        int flexible = int(lead) + int(size) + int(trail);
        if (change == 0 || flexible == 0) return;
        // The trailing margin is what is left of the old total. Example: old width 100, new 120,
        // and x 10 width 60 with flexible width and right margin give sum 90. The width grows by
        // about 13.3 and x stays 10.
        double parts[3] = {std::max(0.0, position), std::max(0.0, length), std::max(0.0, oldTotal - position - length)};
        bool on[3] = {lead, size, trail};
        double sum = 0;
        for (int i = 0; i < 3; ++i)
            if (on[i]) sum += parts[i];
        auto share = [&](int i) { return !on[i] ? 0.0 : sum > 0 ? change * parts[i] / sum : change / flexible; };
        position += share(0);
        length = std::max(0.0, length + share(1));
    };
    Size now = frame_.size();
    auto children = subviews_;
    for (auto& v : children) {
        int m = v->autoresizingMask_;
        if (m == autoresizing::None) continue;
        Rect f = v->frame_;
        axis(f.x, f.width, oldSize.width, now.width, m & autoresizing::FlexibleLeftMargin,
             m & autoresizing::FlexibleWidth, m & autoresizing::FlexibleRightMargin);
        axis(f.y, f.height, oldSize.height, now.height, m & autoresizing::FlexibleTopMargin,
             m & autoresizing::FlexibleHeight, m & autoresizing::FlexibleBottomMargin);
        v->setFrame(f);
    }
}

void View::sizeToFit() {
    // The origin stays, and only the size comes from sizeThatFits, which by default returns the
    // current size.
    Size s = sizeThatFits(frame_.size());
    setFrame({frame_.x, frame_.y, s.width, s.height});
}

// ---- layer animations ----

void View::addAnimation(const std::string& key, std::shared_ptr<LayerAnimation> animation) {
    // An animation replaces any under the same key, so keys stay unique; a null animation only
    // removes the old one.
    removeAnimation(key);
    if (!animation) return;
    animations_.emplace_back(key, animation);
    animation->attach(this);
    notifyChanged();
}

void View::removeAnimation(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& e) { return e.first == key; });
    if (it == animations_.end()) return;
    auto anim = it->second;
    animations_.erase(it);
    anim->detach();
    notifyChanged();
}

void View::removeAllAnimations() {
    // Moved out first, so detaching animations see an empty list, and any added meanwhile survive.
    auto all = std::move(animations_);
    animations_.clear();
    for (auto& [key, anim] : all) anim->detach();
    notifyChanged();
}

std::shared_ptr<LayerAnimation> View::animationForKey(const std::string& key) const {
    for (auto& [k, a] : animations_)
        if (k == key) return a;
    return nullptr;
}

std::vector<std::string> View::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& [k, a] : animations_) keys.push_back(k);
    return keys;
}

}  // namespace platform::ui
