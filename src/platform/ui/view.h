#pragma once
// The retained view model: a tree of views with exact geometry in points.
// The GTK backend draws it and feeds pointer input back into it; every
// behaviour lives here so that it runs and is tested without a display.
//
// Views are always held by std::shared_ptr (create them with
// std::make_shared); a view owns its subviews, the superview is a weak
// back reference.
//
// Coordinates: a view's frame is in its superview's coordinate space; its
// bounds have the frame's size and an origin that is (0, 0) except for
// scroll views, where it is the content offset. A subview at frame origin
// (fx, fy) in a superview with bounds origin (bx, by) sits at
// (fx - bx, fy - by) of the superview's top-left corner.
//
// For the renderer: draw each window's tree back to front by kind(), at
// presentationFrame() and presentationAlpha() (animations in flight),
// skipping hidden views and clipping where clipsToBounds; redraw after the
// change hook fires, and every frame while continuousAnimationsRunning()
// (animation.h). Install Label::setMeasurer for real text metrics,
// Application::setUrlOpener for the desktop's URL handler, and feed the
// pointer to Window::pointerDown / pointerMove / pointerUp.

#include "platform/ui/geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class GestureRecognizer;
class LayerAnimation;
class ViewController;
class Window;

// How a view follows its superview's size: the flexible parts of each axis
// share the change, in proportion to their lengths.
namespace autoresizing {
constexpr int None = 0;
constexpr int FlexibleLeftMargin = 1 << 0;
constexpr int FlexibleWidth = 1 << 1;
constexpr int FlexibleRightMargin = 1 << 2;
constexpr int FlexibleTopMargin = 1 << 3;
constexpr int FlexibleHeight = 1 << 4;
constexpr int FlexibleBottomMargin = 1 << 5;
}  // namespace autoresizing

// What became of a turn of the wheel.
enum class WheelResult {
    Ignored,   // this view does not scroll: ask its superview
    Scrolled,  // the model scrolled
    Passed,    // it belongs to content the model does not draw (a web page)
};

// A shadow drawn under the view's shape (opacity 0: none).
struct Shadow {
    Color color = Color::black();
    Point offset{0, -3};
    double opacity = 0;
    double radius = 3;
    bool operator==(const Shadow&) const = default;
};

class View : public std::enable_shared_from_this<View> {
public:
    View() = default;
    explicit View(const Rect& frame) : frame_(frame) {}
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // What the renderer draws: "View", "ImageView", "Label", "WebView" …
    virtual std::string kind() const { return "View"; }

    // ---- geometry ----
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return {boundsOrigin_, frame_.size()}; }
    // Moves the contents (scroll views scroll this way); keeps the size.
    void setBoundsOrigin(Point origin);
    // The center is where the anchor point lies in the superview: the
    // frame's middle for the default anchor (0.5, 0.5).
    Point center() const;
    void setCenter(Point center);
    // In unit coordinates of the bounds. Changing it keeps the center and
    // moves the frame, as the phone platform's layers do.
    Point anchorPoint() const { return anchor_; }
    void setAnchorPoint(Point anchor);

    // How far the unobscured area starts from each edge: the status bar
    // at the window's top, and whatever area an ancestor declares covered
    // (a translucent navigation bar), intersected with this view.
    EdgeInsets safeAreaInsets() const;
    // An area along the edges of this view that its subviews should keep
    // clear of (the navigation controller sets it under a translucent bar).
    EdgeInsets additionalSafeAreaInsets() const { return extraSafe_; }
    void setAdditionalSafeAreaInsets(const EdgeInsets& insets);
    // The safe area here and below changed without a change of frame (the
    // status bar showed or hid): the views of controllers, which lay out
    // their content by it, are laid out again.
    void safeAreaInsetsDidChange();

    // What the screen shows now: equal to frame() and alpha() except while
    // an animation moves them.
    Rect presentationFrame() const;
    double presentationAlpha() const;

    // ---- identity ----
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view if its tag matches, else the first match in its subtree
    // (depth first, subviews in order). Null when none.
    std::shared_ptr<View> viewWithTag(int tag);

    // ---- appearance ----
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // Absent: no background (transparent).
    std::optional<Color> backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> color);
    bool isUserInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool enabled);
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool clips);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double borderWidth() const { return borderWidth_; }
    Color borderColor() const { return borderColor_; }
    void setBorder(double width, Color color);
    const Shadow& shadow() const { return shadow_; }
    void setShadow(const Shadow& shadow);
    // Tint inherited by subviews that draw with it (spinners, bar buttons);
    // absent means "ask the superview".
    std::optional<Color> tintColor() const;
    void setTintColor(std::optional<Color> color);

    // ---- hierarchy ----
    // Subviews back to front: the last one is drawn on top.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    // A view added elsewhere is moved here (removed from its old superview).
    // Adding a view to itself or to its own subtree is ignored.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    // True for the view itself and for any view of its subtree.
    bool isDescendantOf(const View* ancestor) const;
    // The window at the root of this view's tree, null when not in one.
    Window* window() const;

    // ---- coordinates ----
    // Between this view's coordinates and its window's (or the root's).
    Point convertToWindow(Point p) const;
    Rect convertToWindow(const Rect& r) const;
    Point convertFromWindow(Point p) const;
    // Between this view's coordinates and another view's of the same tree
    // (null: the window).
    Point convertPoint(Point p, const View* to) const;
    Rect convertRect(const Rect& r, const View* to) const;

    // ---- touches ----
    // The deepest visible, interactive view under `p` (in this view's
    // coordinates), front-most first; null when the point misses or this
    // view is hidden, nearly transparent (alpha < 0.01) or not interactive.
    virtual std::shared_ptr<View> hitTest(Point p);
    virtual bool pointInside(Point p) const;

    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    // The recognisers of this view that take part in a touch on `hit` (this
    // view or one below it): its own; a view that stands for content of
    // its own (a web view's page) adds those of the views behind it.
    virtual std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizersForTouch(const View& hit) const;

    // A turn of the wheel over this view, `delta` in points the content is
    // to move (positive y: further down the content). The window asks the
    // view under the pointer, then its superviews, until one answers.
    virtual WheelResult scrollWheel(Point delta, double time);

    // ---- layout ----
    // Called before drawing when the size changed or layout was requested.
    // The view of a view controller tells it before and after
    // (viewWillLayoutSubviews, viewDidLayoutSubviews).
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    // Lays out this view now if needed, then its subviews.
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    // The size this view would like within `fits` (default: its own size).
    virtual Size sizeThatFits(Size fits) const;
    void sizeToFit();
    // A mask of autoresizing bits: how this view's frame follows its
    // superview's size changes (when the superview autoresizes subviews).
    int autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(int mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // ---- layer animations (by key; see animation.h) ----
    void addAnimation(const std::string& key, std::shared_ptr<LayerAnimation> animation);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    // The value a layer animation of `keyPath` presents now, or `modelValue`
    // when none runs (or a finished one was removed).
    double presentationValue(const std::string& keyPath, double modelValue) const;

    // ---- redraw ----
    // The renderer's hook, called whenever anything visible in any view
    // changes (cheap: the renderer only schedules a redraw). One at a time.
    static void setChangeHook(std::function<void()> hook);
    // Calls the change hook.
    static void notifyChanged();

    // Called by animations to move the presented values (not for general use).
    void setPresentationFrame(std::optional<Rect> frame);
    void setPresentationAlpha(std::optional<double> alpha);

protected:
    // Hierarchy notifications for subclasses. A view that leaves its window
    // loses its layer animations (their onStop reports unfinished).
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }
    // Called on this view and its subtree when a tint colour is set here or
    // above (the inherited tint may have changed).
    virtual void tintColorDidChange() {}
    // Called after the frame's size changed (after setNeedsLayout).
    virtual void frameSizeChanged() {}
    // The area this view itself declares covered, in its bounds.
    virtual EdgeInsets ownSafeAreaInsets() const { return extraSafe_; }

private:
    friend class ViewController;
    void attach(const std::shared_ptr<View>& view, std::size_t index);
    void layoutNow();
    void resizeSubviews(Size oldSize);
    void detachFromSuperview(bool notifyWindow);
    void notifyMovedToWindow();
    void notifyTintChanged();
    std::shared_ptr<View> findTag(int tag);

    Rect frame_;
    Point boundsOrigin_;
    Point anchor_{0.5, 0.5};
    EdgeInsets extraSafe_;
    int tag_ = 0;
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<Color> background_;
    bool interaction_ = true;
    bool clips_ = false;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    Shadow shadow_;
    std::optional<Color> tint_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::vector<std::pair<std::string, std::shared_ptr<LayerAnimation>>> animations_;
    std::optional<Rect> presentationFrame_;
    std::optional<double> presentationAlpha_;
    bool needsLayout_ = true;
    int autoresizingMask_ = autoresizing::None;
    bool autoresizesSubviews_ = true;
    // The controller whose view this is (it clears this when it goes).
    ViewController* controller_ = nullptr;
};

}  // namespace platform::ui
