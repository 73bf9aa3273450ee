#pragma once
// How many web content processes the pages keep, in the whole process.
//
// Pages share the machine's memory as on the phone: at most kMaxLive
// content processes stay live, those of the pages shown (in a window) and,
// after them, of the pages shown (or made) most recently. A page shares its
// process with the windows it opened, so they count once and end together.
// An older hidden page has its process ended, as the phone's system does
// under memory pressure: its navigation delegate hears
// webContentProcessDidTerminate, and the page loads again when it is about
// to show (willShow). A page shown when its process ends loads again at
// once; one whose process ended again, not by this bound, before that
// reload finished is left as it is until it is loaded again (a page that
// brings its process down would otherwise reload for ever).
//
// The bound also holds while pages are made: once kMaxLive processes are
// live, a hidden page's new load waits for the end of the main loop's turn
// and starts only if its page is then shown or among the most recently
// shown, else when it is about to show. Pages opened in a burst thus start
// no process that would be ended at once (the engine launches one before
// an end asked for takes effect).
//
// Main thread only. WebView reports its loads and its engine's reports here.

#include <cstddef>
#include <functional>

namespace platform::web {

class WebView;
struct URLRequest;

class ContentProcesses {
public:
    static constexpr std::size_t kMaxLive = 4;

    // Live content processes now (as the web views know them).
    static std::size_t liveCount();
    // Whether the view's page has a live content process (or one on its way).
    static bool isLive(const WebView& view);
    // The view's page is about to show (its page controller appears): it is
    // now the most recently shown, and loads again if its process ended.
    static void willShow(WebView& view);
    // How the engine backend ends a view's process; its engine then reports
    // webContentProcessDidTerminate. Without one nothing is ended.
    static void setTerminator(std::function<void(WebView&)> terminate);

    // ---- what WebView reports ----
    // Before the engine is asked to load a request: true when the load is
    // held back (see above); the view is then asked to load it again.
    static bool deferLoad(WebView& view, const URLRequest& request);
    // The view was asked to stop loading: a load held back is dropped.
    static void loadStopped(WebView& view);
    static void viewMade(WebView& view, const WebView* opener);
    static void viewGone(const WebView& view);
    // After the engine was asked to load (request absent: not a new request).
    static void loadAsked(WebView& view, const URLRequest* request);
    // The engine loads by itself (a new window's page): its report.
    static void engineLoading(WebView& view);
    static void committed(WebView& view);
    static void finished(WebView& view);
    // The engine said the process ended, and the delegate has heard it.
    static void ended(WebView& view);
};

}  // namespace platform::web
