// Deliberate leaks in the application's own code, called back from GTK (a
// draw function) and from the web engine (a signal and a script result): the
// sanitizer run builds this and expects LeakSanitizer to report all three
// under the run's own suppressions. A suppression that hid one of them
// would hide real leaks of the same shape.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "leak_block.h"

namespace {

using leakprobe::leak;

GMainLoop* gLoop = nullptr;

void drawLeaking(GtkDrawingArea*, cairo_t*, int, int, gpointer) { leak(4096); }

void scriptDoneLeaking(GObject* view, GAsyncResult* result, gpointer) {
    leak(3072);
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
        g_object_unref(value);
    g_main_loop_quit(gLoop);
}

void loadChangedLeaking(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    leak(2048);
    webkit_web_view_evaluate_javascript(view, "document.title", -1, nullptr, nullptr, nullptr, scriptDoneLeaking,
                                        nullptr);
}

}  // namespace

int main() {
    gtk_init();
    gLoop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), 64);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), drawLeaking, nullptr, nullptr);
    GtkWidget* web = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr));
    gtk_widget_set_size_request(web, 200, 200);
    g_signal_connect(web, "load-changed", G_CALLBACK(loadChangedLeaking), nullptr);
    gtk_box_append(GTK_BOX(box), area);
    gtk_box_append(GTK_BOX(box), web);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(web), "<title>probe</title><p>probe</p>", "http://probe.test/");
    g_main_loop_run(gLoop);
    gtk_window_destroy(GTK_WINDOW(window));
    g_main_loop_unref(gLoop);
    return 0;
}
