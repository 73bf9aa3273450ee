/*
 * Shows the desktop's open-file dialog for pictures and hands the chosen path to a callback.
 * choose builds a modal native dialog parented to the presenter's window or the key window. It
 * filters the dialog to the types gdk-pixbuf's loaders read, and moves the callback into a heap
 * Pending that travels as the response signal's data. onResponse takes that Pending back, reads
 * the local path on accept, destroys the dialog, and then calls the callback with the path or with
 * nothing. installFileChooser registers choose as the chooser.
 */
#include "platform/gtk/file_chooser.h"

#include "platform/gtk/backend.h"
#include "platform/gtk/window_host.h"
#include "platform/ui/file_chooser.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace platform::gtk {

namespace {

// Null when neither the presenter's loaded view nor the key window gives a window, or that window
// has no GTK host; the dialog then opens without a parent. The view is asked for its window only
// when it is already loaded.
GtkWindow* parentFor(const std::shared_ptr<ui::ViewController>& presenter) {
    ui::Window* window = presenter && presenter->isViewLoaded() ? presenter->view()->window() : nullptr;
    if (!window) {
        auto key = ui::Window::keyWindow();
        window = key.get();
    }
    if (!window) return nullptr;
    auto host = Backend::hostFor(*window);
    return host ? host->gtkWindow() : nullptr;
}

// Every picture type the installed loaders read, named by its MIME types.
// gtk_file_filter_add_pixbuf_formats would do the same but keeps copies of
// the lists it never frees.
void addPictureTypes(GtkFileFilter* filter) {
    // Only the list is freed at the end, not its elements: the format structures belong to
    // gdk-pixbuf.
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f; f = f->next) {
        // Each MIME-type array is a fresh copy, freed as soon as its types are added.
        char** types = gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(f->data));
        for (char** t = types; t && *t; ++t) gtk_file_filter_add_mime_type(filter, *t);
        g_strfreev(types);
    }
    g_slist_free(formats);
}

struct Pending {
    ui::FileChooser::Done done;
};

void onResponse(GtkNativeDialog* dialog, int response, gpointer data) {
    // Owns the Pending allocated in choose, so it is freed however this function returns.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    // Stays empty on cancel, on a closed dialog, or when the chosen file has no local path,
    // because g_file_get_path then gives null.
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            if (char* p = g_file_get_path(file)) {
                path = p;
                g_free(p);
            }
            g_object_unref(file);
        }
    }
    gtk_native_dialog_destroy(dialog);
    // Drops the reference that gtk_file_chooser_native_new returned in choose, after the dialog is
    // destroyed and before the callback runs.
    g_object_unref(dialog);
    // The response comes from the GLib main loop: the main thread.
    if (pending->done) pending->done(std::move(path));
}

void choose(const std::shared_ptr<ui::ViewController>& presenter, ui::FileChooser::Done done) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Choose a Picture", parentFor(presenter),
                                                               GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    GtkFileFilter* pictures = gtk_file_filter_new();
    gtk_file_filter_set_name(pictures, "Pictures");
    addPictureTypes(pictures);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), pictures);
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), pictures);
    // The chooser holds its own reference to the filter, so this one is released.
    g_object_unref(pictures);
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), new Pending{std::move(done)});
    // Returns at once; the answer arrives later through onResponse.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void installFileChooser() { ui::FileChooser::install(choose); }

}  // namespace platform::gtk
