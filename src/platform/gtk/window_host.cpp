#include "platform/gtk/window_host.h"

#include "platform/core/run_loop.h"
#include "platform/device/device.h"
#include "platform/gtk/backend.h"
#include "platform/gtk/renderer.h"
#include "platform/gtk/text.h"
#include "platform/gtk/webkit_engine.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "platform/web/web_view.h"

#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <cmath>

// ---- the drawing widget ----

namespace {

struct VqSurface {
    GtkWidget parent;
    platform::gtk::WindowHost* host;
};

struct VqSurfaceClass {
    GtkWidgetClass parent_class;
};

GType vq_surface_get_type();
G_DEFINE_TYPE(VqSurface, vq_surface, GTK_TYPE_WIDGET)

platform::gtk::WindowHost* hostOf(GtkWidget* widget) {
    return G_TYPE_CHECK_INSTANCE_TYPE(widget, vq_surface_get_type()) ? reinterpret_cast<VqSurface*>(widget)->host
                                                                     : nullptr;
}

void vq_surface_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                        int* minimumBaseline, int* naturalBaseline) {
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
    if (auto* host = hostOf(widget)) host->measure(orientation, minimum, natural);
}

void vq_surface_size_allocate(GtkWidget* widget, int width, int height, int) {
    if (auto* host = hostOf(widget)) host->allocate(width, height);
}

void vq_surface_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    if (auto* host = hostOf(widget)) host->snapshot(snapshot);
}

void vq_surface_dispose(GObject* object) {
    auto* self = reinterpret_cast<VqSurface*>(object);
    if (self->host) {
        auto* host = self->host;
        self->host = nullptr;
        host->surfaceGone();
    }
    // Web widgets belong to their engines; they only leave this parent.
    GtkWidget* widget = GTK_WIDGET(object);
    while (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_unparent(child);
    G_OBJECT_CLASS(vq_surface_parent_class)->dispose(object);
}

void vq_surface_class_init(VqSurfaceClass* klass) {
    GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->measure = vq_surface_measure;
    widgetClass->size_allocate = vq_surface_size_allocate;
    widgetClass->snapshot = vq_surface_snapshot;
    G_OBJECT_CLASS(klass)->dispose = vq_surface_dispose;
}

void vq_surface_init(VqSurface* self) {
    self->host = nullptr;
    gtk_widget_set_focusable(GTK_WIDGET(self), TRUE);
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

}  // namespace

namespace platform::gtk {

namespace {

void translate(GtkSnapshot* s, double x, double y) {
    graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(s, &p);
}

GtkAllocation pixelRect(const ui::Rect& r) {
    // Whole pixels: the edges are rounded, so neighbours meet without gaps.
    int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    int x1 = static_cast<int>(std::lround(r.maxX())), y1 = static_cast<int>(std::lround(r.maxY()));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The device turned a quarter: -1 counter-clockwise, +1 clockwise. Turning
// a phone counter-clockwise from portrait brings its home button to the
// right: the interface's landscape right (3).
int turned(int orientation, int direction) {
    static const int counterClockwise[] = {1, 3, 2, 4};
    int index = 0;
    for (int i = 0; i < 4; ++i)
        if (counterClockwise[i] == orientation) index = i;
    index = (index + (direction < 0 ? 1 : 3)) % 4;
    return counterClockwise[index];
}

}  // namespace

struct WindowHost::Editing {
    std::weak_ptr<ui::TextField> field;
    GtkWidget* text = nullptr;  // referenced while held here
    ui::Rect frame;
    bool updating = false;  // writing the model's text into the entry
};

struct WindowHost::WebChild {
    std::weak_ptr<web::WebView> view;
    const ui::View* key = nullptr;  // the model view, for lookups while it lives
    GtkWidget* widget = nullptr;    // referenced while held here
    ui::Rect frame;
    bool visible = false;
    bool seen = false;
};

WindowHost::WindowHost(std::shared_ptr<ui::Window> window, GtkApplication* app) : window_(std::move(window)) {
    renderer_ = std::make_unique<Renderer>(
        [this](GtkSnapshot* s, ui::View& view, const ui::Rect& frame) { return paintWidget(s, view, frame); });
    GtkWidget* win = createWindow(app);
    installPointerInput();
    installRotationKeys(win);
    installPanelKeys(win);
    startStatusBarClock();
    lastSize_ = window_->frame().size();
    setNeedsDisplay();
}

GtkWidget* WindowHost::createWindow(GtkApplication* app) {
    GtkWidget* win = app ? gtk_application_window_new(app) : gtk_window_new();
    // GTK owns its toplevel windows; a window closed by the user goes and
    // tells the host through "destroy".
    gtkWindow_ = GTK_WINDOW(win);
    gtk_window_set_resizable(gtkWindow_, FALSE);
    gtk_window_set_title(gtkWindow_, "vqapp");

    surface_ = GTK_WIDGET(g_object_new(vq_surface_get_type(), nullptr));
    reinterpret_cast<VqSurface*>(surface_)->host = this;
    gtk_window_set_child(gtkWindow_, surface_);

    destroyHandler_ = g_signal_connect(
        gtkWindow_, "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<WindowHost*>(data)->surfaceGone(); }), this);
    return win;
}

void WindowHost::installPointerInput() {
    // Pointer input is looked at before any web widget sees it.
    GtkEventController* pointer = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(pointer, GTK_PHASE_CAPTURE);
    g_signal_connect(
        pointer, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) -> gboolean {
            return static_cast<WindowHost*>(data)->handlePointerEvent(event) ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
        }),
        this);
    gtk_widget_add_controller(surface_, pointer);
}

void WindowHost::installRotationKeys(GtkWidget* win) {
    // The device's rotation keys work whatever has the focus.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_GLOBAL);
    struct Rotation {
        WindowHost* host;
        int direction;
    };
    for (auto [accel, direction] : {std::pair{"<Control>Left", -1}, std::pair{"<Control>Right", 1}}) {
        auto* rotation = new Rotation{this, direction};
        GtkShortcutAction* action = gtk_callback_action_new(
            +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                auto* r = static_cast<Rotation*>(data);
                r->host->rotateDevice(r->direction);
                return TRUE;
            },
            rotation, +[](gpointer data) { delete static_cast<Rotation*>(data); });
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                             gtk_shortcut_new(gtk_shortcut_trigger_parse_string(accel), action));
    }
    gtk_widget_add_controller(win, keys);
}

void WindowHost::installPanelKeys(GtkWidget* win) {
    // A native alert, sheet or panel owns the keyboard while it is up.
    GtkEventController* panelKeys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(panelKeys, GTK_PHASE_CAPTURE);
    g_signal_connect(panelKeys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
                         auto* host = static_cast<WindowHost*>(data);
                         return gboolean(host->historyKey(keyval, state) || host->handleKey(keyval, state, true));
                     }),
                     this);
    g_signal_connect(panelKeys, "key-released",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
                         static_cast<WindowHost*>(data)->handleKey(keyval, state, false);
                     }),
                     this);
    gtk_widget_add_controller(win, panelKeys);
}

void WindowHost::startStatusBarClock() {
    // The status bar's clock: redrawn often enough to turn the minute.
    clockTimer_ = g_timeout_add_seconds(
        10,
        +[](gpointer data) -> gboolean {
            auto* host = static_cast<WindowHost*>(data);
            if (host->surface_ && !ui::Application::shared().isStatusBarHidden()) gtk_widget_queue_draw(host->surface_);
            return G_SOURCE_CONTINUE;
        },
        this);
}

WindowHost::~WindowHost() {
    if (clockTimer_) g_source_remove(clockTimer_);
    editField(nullptr);
    if (surface_) {
        if (tickId_) gtk_widget_remove_tick_callback(surface_, tickId_);
        reinterpret_cast<VqSurface*>(surface_)->host = nullptr;
    }
    for (auto& c : webChildren_) {
        if (surface_ && gtk_widget_get_parent(c->widget) == surface_) gtk_widget_unparent(c->widget);
        g_object_unref(c->widget);
    }
    webChildren_.clear();
    if (gtkWindow_) {
        g_signal_handler_disconnect(gtkWindow_, destroyHandler_);
        GtkWindow* win = gtkWindow_;
        gtkWindow_ = nullptr;
        surface_ = nullptr;
        gtk_window_destroy(win);
    }
}

void WindowHost::surfaceGone() {
    editField(nullptr);
    if (surface_ && tickId_) gtk_widget_remove_tick_callback(surface_, tickId_);
    tickId_ = 0;
    for (auto& c : webChildren_) {
        if (surface_ && gtk_widget_get_parent(c->widget) == surface_) gtk_widget_unparent(c->widget);
        g_object_unref(c->widget);
    }
    webChildren_.clear();
    if (surface_) reinterpret_cast<VqSurface*>(surface_)->host = nullptr;
    surface_ = nullptr;
    if (gtkWindow_) {
        g_signal_handler_disconnect(gtkWindow_, destroyHandler_);
        gtkWindow_ = nullptr;
    }
}

void WindowHost::present() {
    if (!gtkWindow_) return;
    syncNow();
    gtk_window_present(gtkWindow_);
}

ui::Size WindowHost::allocatedSize() const {
    if (!surface_) return {};
    return {static_cast<double>(gtk_widget_get_width(surface_)), static_cast<double>(gtk_widget_get_height(surface_))};
}

// ---- frames ----

void WindowHost::setNeedsDisplay() {
    dirty_ = true;
    if (!inFrame_) ensureTick();
}

void WindowHost::ensureTick() {
    if (!surface_ || tickId_) return;
    tickId_ = gtk_widget_add_tick_callback(
        surface_,
        +[](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
            auto* host = hostOf(widget);
            if (!host) return G_SOURCE_REMOVE;
            host->frameTick();
            if (host->moving_) return G_SOURCE_CONTINUE;
            host->tickId_ = 0;
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

void WindowHost::frameTick() {
    if (!surface_) return;
    if (dirty_)
        syncNow();
    else if (moving_)
        gtk_widget_queue_draw(surface_);
}

void WindowHost::syncNow() {
    if (!surface_) return;
    inFrame_ = true;
    dirty_ = false;
    window_->layoutIfNeeded();
    syncWebChildren();
    focusKeyboardField();
    syncEditing();
    inFrame_ = false;
    ui::Size size = window_->frame().size();
    if (size != lastSize_) {
        lastSize_ = size;
        gtk_widget_queue_resize(surface_);
    } else {
        gtk_widget_queue_allocate(surface_);
    }
    gtk_widget_queue_draw(surface_);
}

WindowHost::WebChild* WindowHost::childFor(const ui::View* webView) {
    for (auto& c : webChildren_)
        if (c->key == webView && !c->view.expired()) return c.get();
    return nullptr;
}

void WindowHost::syncWebChildren() {
    for (auto& c : webChildren_) c->seen = false;
    auto placements = placeWebViews(*window_);
    std::vector<GtkWidget*> order;
    for (auto& p : placements) {
        auto* engine = WebKitEngine::of(*p.view);
        if (!engine) continue;
        GtkWidget* widget = engine->widget();
        const ui::View* key = p.view.get();
        WebChild* child = childFor(key);
        if (child && child->widget != widget) child = nullptr;
        if (!child) {
            auto c = std::make_unique<WebChild>();
            c->view = p.view;
            c->key = key;
            c->widget = GTK_WIDGET(g_object_ref(widget));
            child = c.get();
            webChildren_.push_back(std::move(c));
        }
        child->seen = true;
        child->frame = p.frame;
        child->visible = p.visible && !p.frame.isEmpty();
        GtkWidget* parent = gtk_widget_get_parent(widget);
        if (parent != surface_) {
            // A web view moved here from another window.
            if (parent) gtk_widget_unparent(widget);
            gtk_widget_set_parent(widget, surface_);
        }
        gtk_widget_set_child_visible(widget, child->visible);
        order.push_back(widget);
    }
    // Views that left this window (or died) give their widgets back.
    std::erase_if(webChildren_, [this](const std::unique_ptr<WebChild>& c) {
        if (c->seen) return false;
        if (gtk_widget_get_parent(c->widget) == surface_) gtk_widget_unparent(c->widget);
        g_object_unref(c->widget);
        return true;
    });
    // GTK picks the last child first: keep the children in the model's
    // order, so the front-most web view is the one under the pointer.
    GtkWidget* current = gtk_widget_get_first_child(surface_);
    bool sameOrder = true;
    for (GtkWidget* w : order) {
        if (current != w) {
            sameOrder = false;
            break;
        }
        current = gtk_widget_get_next_sibling(current);
    }
    if (!sameOrder || current)
        for (GtkWidget* w : order) gtk_widget_insert_before(w, surface_, nullptr);
}

void WindowHost::measure(GtkOrientation orientation, int* minimum, int* natural) const {
    ui::Rect f = window_->frame();
    double v = orientation == GTK_ORIENTATION_HORIZONTAL ? f.width : f.height;
    *minimum = *natural = static_cast<int>(std::lround(std::max(1.0, v)));
}

void WindowHost::allocate(int, int) {
    for (auto& c : webChildren_) {
        if (gtk_widget_get_parent(c->widget) != surface_) continue;
        int min = 0, nat = 0;
        // GTK wants every child measured before it is given a size.
        gtk_widget_measure(c->widget, GTK_ORIENTATION_HORIZONTAL, -1, &min, &nat, nullptr, nullptr);
        // A page that does not show (hidden, covered) keeps the size it
        // shows at: it is laid out for it, and shows without a jump.
        GtkAllocation a = pixelRect(c->frame);
        gtk_widget_size_allocate(c->widget, &a, -1);
    }
    if (editing_) {
        int min = 0, nat = 0;
        gtk_widget_measure(editing_->text, GTK_ORIENTATION_HORIZONTAL, -1, &min, &nat, nullptr, nullptr);
        GtkAllocation a = pixelRect(editing_->frame);
        gtk_widget_size_allocate(editing_->text, &a, -1);
    }
}

bool WindowHost::paintWidget(GtkSnapshot* s, ui::View& view, const ui::Rect& frame) {
    GtkWidget* widget = nullptr;
    if (editing_ && editing_->field.lock().get() == &view)
        widget = editing_->text;
    else if (WebChild* child = childFor(&view); child && child->visible)
        widget = child->widget;
    if (!widget || gtk_widget_get_parent(widget) != surface_) return false;
    // The snapshot stands at the view's origin; the child snapshot adds
    // the widget's own (whole-pixel) position in the window. A page pulled
    // down stays inside its view.
    graphene_rect_t clip = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(frame.width), static_cast<float>(frame.height));
    gtk_snapshot_push_clip(s, &clip);
    gtk_snapshot_save(s);
    translate(s, -frame.x, -frame.y);
    gtk_widget_snapshot_child(surface_, widget, s);
    gtk_snapshot_restore(s);
    gtk_snapshot_pop(s);
    return true;
}

// ---- text fields ----

std::shared_ptr<ui::View> WindowHost::editedField() const { return editing_ ? editing_->field.lock() : nullptr; }

void WindowHost::focusKeyboardField() {
    auto owner = window_->keyboardOwner();
    if (owner == keyboardOwner_.lock()) return;
    // A panel with a field (a page's prompt) is typed into at once, its
    // text selected so that typing replaces it; once per panel, so a
    // press elsewhere in it keeps the field from taking the focus back.
    auto field = owner ? owner->keyboardField() : nullptr;
    if (field && field->window() != window_.get()) return;  // not on screen yet: the next frame
    keyboardOwner_ = owner;
    if (field) editField(field, true);
}

void WindowHost::editField(const std::shared_ptr<ui::View>& view, bool selectAll) {
    auto field = std::dynamic_pointer_cast<ui::TextField>(view);
    if (editing_ && field && editing_->field.lock() == field) return;
    if (editing_) {
        auto old = std::move(editing_);
        g_signal_handlers_disconnect_by_data(old->text, this);
        if (surface_ && gtk_widget_get_parent(old->text) == surface_) gtk_widget_unparent(old->text);
        g_object_unref(old->text);
        if (surface_) {
            gtk_widget_grab_focus(surface_);
            gtk_widget_queue_draw(surface_);
        }
    }
    if (!field || !surface_ || field->window() != window_.get()) return;
    editing_ = std::make_unique<Editing>();
    editing_->field = field;
    GtkWidget* text = gtk_text_new();
    editing_->text = GTK_WIDGET(g_object_ref_sink(text));
    // The field's box is drawn white whatever the desktop's theme.
    static bool styled = false;
    if (!styled) {
        styled = true;
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "text.vq-field { color: #000; background: none; caret-color: #007aff; }",
                                        -1);
        gtk_style_context_add_provider_for_display(gtk_widget_get_display(surface_), GTK_STYLE_PROVIDER(css),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
    }
    gtk_widget_add_css_class(text, "vq-field");
    PangoAttrList* attrs = fontAttributes(field->font);
    gtk_text_set_attributes(GTK_TEXT(text), attrs);
    pango_attr_list_unref(attrs);
    gtk_text_set_visibility(GTK_TEXT(text), !field->secureTextEntry);
    gtk_text_set_placeholder_text(GTK_TEXT(text), field->placeholder().c_str());
    gtk_editable_set_text(GTK_EDITABLE(text), field->text().c_str());
    gtk_editable_set_position(GTK_EDITABLE(text), -1);
    g_signal_connect(text, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer data) {
                         auto* host = static_cast<WindowHost*>(data);
                         if (!host->editing_ || host->editing_->updating) return;
                         if (auto f = host->editing_->field.lock()) f->setText(gtk_editable_get_text(editable));
                     }),
                     this);
    g_signal_connect(text, "activate", G_CALLBACK(+[](GtkText*, gpointer data) {
                         auto* host = static_cast<WindowHost*>(data);
                         // Ends after the signal: the entry goes away.
                         g_idle_add(
                             +[](gpointer d) -> gboolean {
                                 auto* h = static_cast<WindowHost*>(d);
                                 for (auto& live : Backend::hosts())
                                     if (live.get() == h) h->editField(nullptr);
                                 return G_SOURCE_REMOVE;
                             },
                             host);
                     }),
                     this);
    gtk_widget_set_parent(text, surface_);
    syncEditing();
    gtk_widget_grab_focus(text);
    if (selectAll) gtk_editable_select_region(GTK_EDITABLE(text), 0, -1);
    gtk_widget_queue_allocate(surface_);
    gtk_widget_queue_draw(surface_);
}

void WindowHost::syncEditing() {
    if (!editing_) return;
    auto field = editing_->field.lock();
    // Editing ends when the field leaves this window or can no longer be seen.
    bool shown = field && field->window() == window_.get();
    for (auto v = std::static_pointer_cast<ui::View>(field); shown && v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) shown = false;
    if (!shown) {
        editField(nullptr);
        return;
    }
    ui::Rect r = field->convertToWindow(field->bounds());
    editing_->frame = r.insetBy(4, 0);
    std::string current = gtk_editable_get_text(GTK_EDITABLE(editing_->text));
    if (current != field->text()) {
        editing_->updating = true;
        gtk_editable_set_text(GTK_EDITABLE(editing_->text), field->text().c_str());
        editing_->updating = false;
    }
}

void WindowHost::snapshot(GtkSnapshot* snapshot) {
    double now = RunLoop::mainShared() ? RunLoop::main().monotonicTime() : 0;
    bool moving = renderer_->render(snapshot, *window_, now);
    ++framesPainted_;
    if (moving && !moving_) {
        moving_ = true;
        ensureTick();
    }
    moving_ = moving;
}

bool WindowHost::waitForFrame(double timeoutSeconds) {
    if (!surface_) return false;
    std::uint64_t start = framesPainted_;
    gtk_widget_queue_draw(surface_);
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * 1e6);
    guint wake = g_timeout_add(
        10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (surface_ && framesPainted_ == start && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return surface_ && framesPainted_ > start;
}

// ---- input ----

ui::Point WindowHost::surfacePoint(GdkEvent* event) {
    double x = 0, y = 0;
    // Wheel events carry no position: they happen where the pointer last was.
    if (!gdk_event_get_position(event, &x, &y) || std::isnan(x) || std::isnan(y)) return lastPointer_;
    GtkNative* native = gtk_widget_get_native(surface_);
    if (!native) return {x, y};
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x - sx), static_cast<float>(y - sy)), out;
    if (!gtk_widget_compute_point(GTK_WIDGET(native), surface_, &in, &out)) return lastPointer_;
    lastPointer_ = {out.x, out.y};
    return lastPointer_;
}

double WindowHost::pressTime(GdkEvent* event) {
    // The press is tied to the loop's time when it came in; the rest of it
    // follows the events' stamps, so a loop that falls behind and handles
    // a press and its release together does not shorten the press.
    guint32 stamp = gdk_event_get_time(event);
    if (stamp == GDK_CURRENT_TIME) return -1;
    return stamp / 1000.0 + pressStampOffset_;
}

bool WindowHost::handlePointerEvent(GdkEvent* event) {
    if (!surface_) return false;
    // Each handler answers whether the event stops here (WebKit does not see it).
    GdkEventType type = gdk_event_get_event_type(event);
    switch (type) {
        case GDK_BUTTON_PRESS:
        case GDK_TOUCH_BEGIN:
            // The phone has one kind of touch; other buttons do nothing,
            // and do not open the engine's context menu either.
            if (type == GDK_BUTTON_PRESS && historyButton(event)) return true;
            if (type == GDK_BUTTON_PRESS && gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY)
                return !pressing_ || !pressOnWeb_;
            return pointerPressed(event);
        case GDK_MOTION_NOTIFY:
        case GDK_TOUCH_UPDATE: return pointerMoved(event);
        case GDK_BUTTON_RELEASE:
        case GDK_TOUCH_END:
            if (type == GDK_BUTTON_RELEASE && gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY)
                return !pressing_ || !pressOnWeb_;
            return pointerReleased(event);
        case GDK_TOUCH_CANCEL:
            if (!pressing_) return false;
            pressing_ = false;
            window_->pointerCancel();
            return !pressOnWeb_;
        case GDK_SCROLL:
            // What the model does not take goes on to the page under the pointer.
            return scrollModel(surfacePoint(event), event) != ui::WheelResult::Passed;
        default: return false;
    }
}

namespace {

bool isWebView(const std::shared_ptr<ui::View>& v) { return dynamic_cast<web::WebView*>(v.get()) != nullptr; }

}  // namespace

bool WindowHost::pointerPressed(GdkEvent* event) {
    if (pressing_) window_->pointerCancel();
    ui::Point p = surfacePoint(event);
    auto hit = window_->viewAt(p);
    // The field being edited takes its own presses (the caret moves).
    bool onEditedField = hit && hit == editedField();
    pressOnWeb_ = isWebView(hit) || onEditedField;
    pressing_ = true;
    if (!onEditedField) {
        if (std::dynamic_pointer_cast<ui::TextField>(hit))
            editField(hit);
        else {
            editField(nullptr);
            gtk_widget_grab_focus(surface_);
        }
    }
    auto loop = RunLoop::mainShared();
    pressStampOffset_ = (loop ? loop->monotonicTime() : 0) - gdk_event_get_time(event) / 1000.0;
    window_->pointerDown(p, pressTime(event));
    return !pressOnWeb_;
}

bool WindowHost::pointerMoved(GdkEvent* event) {
    ui::Point p = surfacePoint(event);
    if (pressing_) {
        window_->pointerMove(p, pressTime(event));
        // A recogniser that took the press keeps the rest from the page.
        return !pressOnWeb_ || ui::GestureArena::shared().touchesCancelled();
    }
    // Hovering: the page sees the pointer only where it shows.
    auto hit = window_->viewAt(p);
    return !(isWebView(hit) || (hit && hit == editedField()));
}

bool WindowHost::pointerReleased(GdkEvent* event) {
    if (!pressing_) return false;
    pressing_ = false;
    // The pointer was held still until now: a long press that is due
    // by the events' times begins before the release is handed on.
    ui::Point p = surfacePoint(event);
    double time = pressTime(event);
    window_->pointerMove(p, time);
    // Taken during the press (a long press, a pull): the page gets no
    // release, so no click either.
    bool taken = ui::GestureArena::shared().touchesCancelled();
    window_->pointerUp(p, time);
    return !pressOnWeb_ || taken;
}

// ---- back and forward ----

// The desktop's form of the web view's back and forward swipe: a page
// that allows the swipe goes back and forward in its own history, unless
// a panel owns the keyboard or there is nowhere to go.
bool WindowHost::goThroughHistory(const std::shared_ptr<web::WebView>& page, int direction) {
    if (!page || !page->allowsBackForwardNavigationGestures() || window_->keyboardOwner()) return false;
    if (direction < 0 ? !page->canGoBack() : !page->canGoForward()) return false;
    if (direction < 0)
        page->goBack();
    else
        page->goForward();
    return true;
}

bool WindowHost::historyButton(GdkEvent* event) {
    // Buttons 8 and 9 are the mouse's back and forward; they act on the page under the pointer.
    guint button = gdk_button_event_get_button(event);
    if (button != 8 && button != 9) return false;
    auto page = std::dynamic_pointer_cast<web::WebView>(window_->viewAt(surfacePoint(event)));
    return goThroughHistory(page, button == 8 ? -1 : 1);
}

bool WindowHost::historyKey(unsigned keyval, GdkModifierType state) {
    const auto modifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    if ((state & modifiers) != GDK_ALT_MASK || (keyval != GDK_KEY_Left && keyval != GDK_KEY_Right)) return false;
    // The page the keyboard is in, else the largest page on the screen (the front-most of equals).
    std::shared_ptr<web::WebView> page;
    double largest = -1;
    for (const auto& p : placeWebViews(*window_)) {
        if (!p.visible || !p.view->allowsBackForwardNavigationGestures()) continue;
        auto* engine = WebKitEngine::of(*p.view);
        if (engine && gtk_widget_has_focus(engine->widget())) {
            page = p.view;
            break;
        }
        if (p.frame.width * p.frame.height >= largest) {
            largest = p.frame.width * p.frame.height;
            page = p.view;
        }
    }
    return goThroughHistory(page, keyval == GDK_KEY_Left ? -1 : 1);
}

bool WindowHost::handleKey(unsigned keyval, GdkModifierType state, bool pressed) {
    auto owner = window_->keyboardOwner();
    if (!owner) return false;
    // The device's rotation keys still turn it.
    if ((state & GDK_CONTROL_MASK) && (keyval == GDK_KEY_Left || keyval == GDK_KEY_Right)) return false;
    ui::Key key = ui::Key::Other;
    if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter)
        key = ui::Key::Return;
    else if (keyval == GDK_KEY_Escape)
        key = ui::Key::Escape;
    // Typing goes into the panel's field being edited; nothing reaches a page.
    auto field = editedField();
    if (key == ui::Key::Other && field && owner->isViewLoaded() && field->isDescendantOf(owner->view().get()))
        return false;
    if (pressed) window_->keyDown(key);
    return true;
}

ui::WheelResult WindowHost::scrollModel(ui::Point p, GdkEvent* event) {
    double dx = 0, dy = 0;
    switch (gdk_scroll_event_get_direction(event)) {
        case GDK_SCROLL_UP: dy = -1; break;
        case GDK_SCROLL_DOWN: dy = 1; break;
        case GDK_SCROLL_LEFT: dx = -1; break;
        case GDK_SCROLL_RIGHT: dx = 1; break;
        case GDK_SCROLL_SMOOTH: gdk_scroll_event_get_deltas(event, &dx, &dy); break;
    }
    double step = gdk_scroll_event_get_unit(event) == GDK_SCROLL_UNIT_SURFACE ? 1 : 40;
    return window_->scrollWheel(p, {dx * step, dy * step});
}

// ---- application state ----

void WindowHost::updateApplicationState() {
    using S = ui::ApplicationState;
    ui::Application::shared().setState(minimized_ ? S::Background : active_ ? S::Active : S::Inactive);
}

void WindowHost::followApplicationState() {
    if (!gtkWindow_) return;
    using Weak = std::weak_ptr<WindowHost>;
    Weak weak = weak_from_this();
    ui::Application::shared().setSuspender([weak] {
        auto host = weak.lock();
        return host && host->sendAway();
    });
    // The handlers reach the host weakly: the window may outlive it.
    auto connect = [&weak](gpointer object, const char* signal, GCallback callback) {
        g_signal_connect_data(
            object, signal, callback, new Weak(weak),
            +[](gpointer data, GClosure*) { delete static_cast<Weak*>(data); }, GConnectFlags(0));
    };
    connect(gtkWindow_, "notify::is-active", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
                if (auto host = static_cast<Weak*>(data)->lock()) {
                    host->active_ = gtk_window_is_active(GTK_WINDOW(object));
                    host->updateApplicationState();
                }
            }));
    // A window hidden for want of a window manager comes back when shown.
    connect(gtkWindow_, "notify::visible", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
                auto host = static_cast<Weak*>(data)->lock();
                if (!host || !host->hiddenAway_ || !gtk_widget_get_visible(GTK_WIDGET(object))) return;
                host->hiddenAway_ = host->minimized_ = false;
                host->updateApplicationState();
            }));
    auto watchSurface = +[](GtkWidget* widget, gpointer data) {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
        if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
        g_signal_connect_data(
            surface, "notify::state", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
                auto host = static_cast<Weak*>(data)->lock();
                if (!host || host->hiddenAway_) return;
                auto state = gdk_toplevel_get_state(GDK_TOPLEVEL(object));
                bool minimized = (state & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
                if (minimized == host->minimized_) return;
                host->minimized_ = minimized;
                host->updateApplicationState();
            }),
            new Weak(*static_cast<Weak*>(data)), +[](gpointer d, GClosure*) { delete static_cast<Weak*>(d); },
            GConnectFlags(0));
    };
    if (gtk_widget_get_realized(GTK_WIDGET(gtkWindow_)))
        watchSurface(GTK_WIDGET(gtkWindow_), &weak);
    else
        connect(gtkWindow_, "realize", G_CALLBACK(watchSurface));
}

bool WindowHost::sendAway() {
    if (!gtkWindow_) return false;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtkWindow_));
    bool canMinimize = true;
    if (GDK_IS_X11_DISPLAY(display))
        canMinimize = gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(display), "_NET_WM_STATE_HIDDEN");
    if (canMinimize) {
        // The state follows once the window manager has done it.
        gtk_window_minimize(gtkWindow_);
        return true;
    }
    hiddenAway_ = minimized_ = true;
    gtk_widget_set_visible(GTK_WIDGET(gtkWindow_), FALSE);
    updateApplicationState();
    return true;
}

void WindowHost::rotateDevice(int direction) {
    auto& app = ui::Application::shared();
    int from = app.deviceOrientation();
    if (from < 1 || from > 4) from = Device::orientation();
    if (from < 1 || from > 4) from = 1;
    app.setDeviceOrientation(turned(from, direction));
    // The interface may not follow (the top controller decides); the
    // window follows the interface.
    if (window_->frame().size() != ui::Size{Device::screenWidth(), Device::screenHeight()}) window_->screenChanged();
    setNeedsDisplay();
}

}  // namespace platform::gtk
