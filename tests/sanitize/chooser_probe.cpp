// The desktop's file chooser, opened and closed as the application does
// (platform/gtk/file_chooser.cpp): once cancelled, once with a picture
// chosen. Run under LeakSanitizer by ChooserProbe.* in a sanitizer build:
// what GTK itself leaks in the chooser shows here without any code of the
// application, so the scenarios' allowance for it can be checked to take
// out only that. The response callback plants leaks of its own, through
// malloc and through GLib, which must still be reported.

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "leak_block.h"

namespace {

GMainLoop* gLoop = nullptr;
GtkWindow* gParent = nullptr;
void openChooser();
std::string gFolder;
int gRound = 0;

void responseLeaking(GtkNativeDialog* dialog, int response, gpointer) {
    leakprobe::leak(1536);
    leakprobe::leakThroughGLib(512);
    if (response == GTK_RESPONSE_ACCEPT) {
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            char* path = g_file_get_path(file);
            std::printf("chosen: %s\n", path ? path : "(none)");
            g_free(path);
            g_object_unref(file);
        }
    }
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    // The second round opens once the first chooser has gone.
    if (++gRound == 1) g_idle_add_once([](gpointer) { openChooser(); }, nullptr);
    if (gRound == 2) g_main_loop_quit(gLoop);
}

// The chooser's own window, once GTK has shown it.
GtkWidget* chooserWindow() {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        g_object_unref(window);
        if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_mapped(window)) return window;
    }
    return nullptr;
}

// Answers the chooser as a person would, once it has been on screen for a
// while (long enough to list its folder): Cancel first, then a picture.
gboolean answerWhenShown(gpointer data) {
    static int framesShown = 0;
    auto* dialog = static_cast<GtkNativeDialog*>(data);
    GtkWidget* window = chooserWindow();
    if (!window || ++framesShown < 60) return G_SOURCE_CONTINUE;
    framesShown = 0;
    if (gRound == 0) {
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    } else {
        GFile* picture = g_file_new_build_filename(gFolder.c_str(), "picture.png", nullptr);
        gtk_file_chooser_set_file(GTK_FILE_CHOOSER(dialog), picture, nullptr);
        g_object_unref(picture);
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
    }
    return G_SOURCE_REMOVE;
}

void openChooser() {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new("Choose a Picture", gParent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    GtkFileFilter* pictures = gtk_file_filter_new();
    gtk_file_filter_set_name(pictures, "Pictures");
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f; f = f->next) {
        char** types = gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(f->data));
        for (char** t = types; t && *t; ++t) gtk_file_filter_add_mime_type(pictures, *t);
        g_strfreev(types);
    }
    g_slist_free(formats);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), pictures);
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), pictures);
    g_object_unref(pictures);
    GFile* folder = g_file_new_for_path(gFolder.c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder, nullptr);
    g_object_unref(folder);
    g_signal_connect(dialog, "response", G_CALLBACK(responseLeaking), nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    g_timeout_add(50, answerWhenShown, dialog);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/chooser-probe-XXXXXX";
    if (!g_mkdtemp(pattern)) return 2;
    gFolder = pattern;
    // A one-pixel PNG to choose.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
        0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
        0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::string picture = gFolder + "/picture.png";
    if (!g_file_set_contents(picture.c_str(), reinterpret_cast<const char*>(png), sizeof png, nullptr)) return 2;

    gtk_init();
    gLoop = g_main_loop_new(nullptr, FALSE);
    gParent = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(gParent, 320, 240);
    gtk_window_present(gParent);
    openChooser();
    g_main_loop_run(gLoop);
    gtk_window_destroy(gParent);
    g_main_loop_unref(gLoop);
    g_remove(picture.c_str());
    g_rmdir(gFolder.c_str());
    return 0;
}
