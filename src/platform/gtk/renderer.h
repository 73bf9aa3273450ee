#pragma once
// Turns the view model of one window into GTK render nodes.
//
// The walk goes back to front through the tree, as the phone platform
// composites layers: a view's shadow, background, own content, then its
// subviews (clipped when it clips), then its border; alpha applies to the
// whole group. Web views are not drawn here: where one comes in the order,
// the renderer hands the snapshot to the host, which puts the engine's
// widget there, so views above a web view are drawn above it.

#include "platform/ui/geometry.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {
class View;
class Window;
}  // namespace platform::ui

namespace platform::web {
class WebView;
}

namespace platform::gtk {

// Where a web view shows, in window points, following the presented
// (animated) frames and the visibility of its ancestors.
struct WebViewPlacement {
    std::shared_ptr<web::WebView> view;
    ui::Rect frame;
    // False when it or an ancestor is hidden or (nearly) transparent.
    bool visible = true;
};

// Every web view of the tree, back to front.
std::vector<WebViewPlacement> placeWebViews(ui::Window& window);

class Renderer {
public:
    // Called where a web view or a text field comes in the order, with the
    // snapshot at the view's top-left corner; `frame` is where the view
    // shows in the window. Answers true when the host put a widget of its
    // own there (the engine's page, a text entry being edited).
    using WidgetPainter = std::function<bool(GtkSnapshot*, ui::View&, const ui::Rect& frame)>;

    explicit Renderer(WidgetPainter widgetPainter) : widgetPainter_(std::move(widgetPainter)) {}

    // Draws the window, its status bar included. `now` is the run loop's
    // monotonic time (animated images and spinners). Returns true when
    // something on screen moves by itself (another frame is wanted).
    bool render(GtkSnapshot* snapshot, ui::Window& window, double now);

private:
    // `parentOrigin`: where the superview's content origin is in the window.
    void drawView(GtkSnapshot* s, ui::View& v, ui::Point parentOrigin);
    // `origin`: where the view's own origin is in the window.
    void drawSubviews(GtkSnapshot* s, ui::View& v, ui::Point origin);
    void drawContent(GtkSnapshot* s, ui::View& v, const ui::Rect& bounds, ui::Point windowOrigin);
    void drawStatusBar(GtkSnapshot* s, const ui::Rect& windowBounds);

    WidgetPainter widgetPainter_;
    double now_ = 0;
    bool moving_ = false;
};

}  // namespace platform::gtk
