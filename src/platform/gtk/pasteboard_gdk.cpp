/*
 * Mirrors the default display's GDK clipboard as a Pasteboard. Text this process set is read
 * straight from the local content provider. Text owned by another client is fetched asynchronously
 * on each changed signal and stored in text_, so string() reflects it only after that read
 * completes. alive_ is a token whose weak copies let a late read callback tell whether the object
 * has been destroyed.
 */
#include "platform/gtk/pasteboard_gdk.h"

#include <memory>

namespace platform::gtk {

DesktopPasteboard::DesktopPasteboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    // Keeps its own reference, released in the destructor after the signal handler is
    // disconnected.
    clipboard_ = GDK_CLIPBOARD(g_object_ref(gdk_display_get_clipboard(display)));
    changed_ = g_signal_connect(
        clipboard_, "changed",
        G_CALLBACK(+[](GdkClipboard*, gpointer data) { static_cast<DesktopPasteboard*>(data)->refresh(); }), this);
    refresh();
}

DesktopPasteboard::~DesktopPasteboard() {
    // Expires the token first, so any read still in flight throws away its result.
    alive_.reset();
    if (clipboard_) {
        g_signal_handler_disconnect(clipboard_, changed_);
        g_object_unref(clipboard_);
    }
}

std::optional<std::string> DesktopPasteboard::string() const {
    // Text this process put there (through any object) is read directly.
    if (clipboard_ && gdk_clipboard_is_local(clipboard_)) {
        GdkContentProvider* content = gdk_clipboard_get_content(clipboard_);
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        std::optional<std::string> text;
        // If the local provider holds no string, nothing is returned, rather than text_.
        if (content && gdk_content_provider_get_value(content, &value, nullptr)) {
            if (const char* s = g_value_get_string(&value)) text = s;
        }
        g_value_unset(&value);
        return text;
    }
    return text_;
}

void DesktopPasteboard::setString(const std::string& text) {
    // Also cached, so string() still has a value when there is no clipboard.
    text_ = text;
    if (clipboard_) gdk_clipboard_set_text(clipboard_, text.c_str());
}

void DesktopPasteboard::refresh() {
    if (!clipboard_) return;
    if (gdk_clipboard_is_local(clipboard_)) return;  // ours: text_ is current
    GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
    if (!gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) &&
        !gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8") &&
        !gdk_content_formats_contain_mime_type(formats, "text/plain")) {
        // The clipboard offers no text format, so the old text is forgotten.
        text_.reset();
        return;
    }
    // The answer may come after this object is gone.
    struct Call {
        std::weak_ptr<char> alive;
        DesktopPasteboard* self;
    };
    // Freed in the callback, which GIO calls once for each async read.
    auto* call = new Call{alive_, this};
    gdk_clipboard_read_text_async(
        clipboard_, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            // Only the weak token is checked, and self is used only while the object still lives.
            if (!call->alive.expired()) {
                if (text)
                    call->self->text_ = text;
                else
                    call->self->text_.reset();
            }
            g_free(text);
        },
        call);
}

void installDesktopPasteboard() {
    if (!gdk_display_get_default()) return;
    Pasteboard::install(std::make_shared<DesktopPasteboard>());
}

}  // namespace platform::gtk
