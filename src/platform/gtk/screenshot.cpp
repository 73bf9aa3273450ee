/*
 * Saves the picture a window currently shows as a PNG file, either at once or later from the GLib
 * main loop. saveScreenshot checks that the surface widget is realized and has a size, paints it
 * through a widget paintable into a render node, and renders that node to a texture with the
 * window's own GSK renderer before writing the file. Every failure sets the optional error text
 * and returns false. scheduleScreenshot keeps only a weak reference to the host in a heap job, so
 * a host destroyed before the timeout is reported as an error rather than used.
 */
#include "platform/gtk/screenshot.h"

#include "platform/gtk/window_host.h"

#include <memory>

namespace platform::gtk {

bool WindowHost::saveScreenshot(const std::string& path, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!surface_ || !gtkWindow_) return fail("the window is gone");
    if (!gtk_widget_get_realized(surface_)) return fail("the window is not shown");
    int w = gtk_widget_get_width(surface_), h = gtk_widget_get_height(surface_);
    if (w <= 0 || h <= 0) return fail("the window has no size yet");
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(gtkWindow_));
    if (!renderer) return fail("the window has no renderer");

    // The widget as it would paint now, web widgets included.
    GdkPaintable* paintable = gtk_widget_paintable_new(surface_);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), w, h);
    // This consumes the snapshot, so it must not be used again; it can yield no node when nothing
    // was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) return fail("nothing to draw");

    graphene_rect_t viewport;
    graphene_rect_init(&viewport, 0, 0, static_cast<float>(w), static_cast<float>(h));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    if (!texture) return fail("the renderer made no picture");
    bool ok = gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    if (!ok) return fail("the file could not be written");
    return true;
}

void scheduleScreenshot(WindowHost& host, const std::string& path, double delaySeconds,
                        std::function<void(bool ok, const std::string& error)> done) {
    struct Job {
        std::weak_ptr<WindowHost> host;
        std::string path;
        std::function<void(bool, const std::string&)> done;
    };
    // If the host is not owned by a shared_ptr, the weak reference is empty and the job reports
    // that the window is gone.
    auto* job = new Job{host.weak_from_this(), path, std::move(done)};
    // Zero or negative delays fire on the next timeout dispatch; 1.5 s becomes 1500 ms, and
    // fractions of a millisecond are truncated.
    auto delayMs = static_cast<guint>(delaySeconds > 0 ? delaySeconds * 1000 : 0);
    g_timeout_add(
        delayMs,
        +[](gpointer data) -> gboolean {
            // The job is deleted on every path once the one-shot source fires.
            std::unique_ptr<Job> job(static_cast<Job*>(data));
            auto host = job->host.lock();
            bool ok = false;
            std::string error = "the window is gone";
            if (host) {
                host->syncNow();
                host->waitForFrame(5);
                ok = host->saveScreenshot(job->path, &error);
            }
            // Success passes an empty error string.
            if (job->done) job->done(ok, ok ? std::string() : error);
            return G_SOURCE_REMOVE;
        },
        job);
}

}  // namespace platform::gtk
