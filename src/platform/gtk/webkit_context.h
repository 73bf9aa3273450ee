#pragma once
// The one WebKitWebContext of the process, with the shell's web-process
// extension loaded into every web content process, and the user agent of
// each page that the extension writes into request headers; and the one
// network session, whose website data (cookies, storage, caches) stays on
// disk in the application's own folders.

#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace platform::gtk {

class WebKitContext {
public:
    // Folder holding the web-process extension module. Must be set before
    // the first web view exists; later calls are ignored.
    static void setExtensionDirectory(const std::string& folder);
    static const std::string& extensionDirectory();

    // The context, made on first use.
    static WebKitWebContext* shared();
    // The network session of every web view, made on first use (after the
    // bundle is known): data under Paths::dataDirectory()/webkit, caches
    // under Paths::cachesDirectory()/webkit, cookies kept in the data folder.
    static WebKitNetworkSession* networkSession();

    // The user agent the extension puts on every request of that page;
    // absent: the request keeps WebKit's own.
    static void setPageUserAgent(guint64 pageId, const std::optional<std::string>& userAgent);
    static void forgetPage(guint64 pageId);
    // The user agent of the view whose main frame is about to navigate. A
    // navigation to another site may move the view to a web process where
    // its page has a new id, unknown here until the move is done; requests
    // of such a page carry this one.
    static void setNavigatingUserAgent(const std::optional<std::string>& userAgent);
};

// Names shared with the extension (src/platform/gtk/extension).
inline constexpr const char* kUserAgentMessage = "vq-user-agent";
inline constexpr const char* kFallbackUserAgentMessage = "vq-fallback-user-agent";
inline constexpr const char* kFrameQueryMessage = "vq-frame-query";
inline constexpr const char* kResubmitMessage = "vq-resubmit";
// From the extension (b): whether the page's top frame is scrolled to its top.
inline constexpr const char* kPageTopMessage = "vq-page-top";
// From the extension (s): a link with a port that the top frame follows.
inline constexpr const char* kPortLinkMessage = "vq-port-link";

}  // namespace platform::gtk
