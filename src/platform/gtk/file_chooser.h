#pragma once
// The desktop's file dialog as the platform's picture chooser: a native
// dialog (the portal's when one runs), modal to the window of the
// presenting controller, filtered to the picture types gdk-pixbuf reads.

namespace platform::gtk {

// Installs it as platform::ui::FileChooser (gtk_init must have run).
void installFileChooser();

}  // namespace platform::gtk
