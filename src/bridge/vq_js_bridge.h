#pragma once
// The script bridge of one page controller: installs the transport on the
// page's web view with one catch-all handler that hands every page call to
// the page's Bridge (made at the first call), and runs the calls carried by
// "jsbridge:" links for the page controller's navigation policy.

#include <memory>
#include <string>

class VQWebView;
class WKVelomira;
class Bridge;

class VQJsBridge : public std::enable_shared_from_this<VQJsBridge> {
public:
    // A new bridge with its transport installed. The page controller must
    // already be the web view's navigation delegate: the transport keeps it
    // and forwards to it everything it does not consume. Keep the result
    // for the life of the page controller.
    static std::shared_ptr<VQJsBridge> bridgeForWebView(const std::shared_ptr<VQWebView>& webView);

    // Installs the transport; nothing when this object already has one.
    void registerHandlersForWebView(const std::shared_ptr<VQWebView>& webView);

    // True for every text that begins with "jsbridge:" (the caller cancels
    // the navigation); the link's well-formed calls then run through a new
    // Bridge of their own, and nobody is answered. False for anything else.
    static bool handleJsBridge(const std::shared_ptr<VQWebView>& webView, const std::string& url);

    const std::shared_ptr<WKVelomira>& jsBridge() const { return jsBridge_; }
    // The page's Bridge, null before the page's first call.
    const std::shared_ptr<Bridge>& bridge() const { return bridge_; }

private:
    std::shared_ptr<WKVelomira> jsBridge_;
    std::shared_ptr<Bridge> bridge_;
};
