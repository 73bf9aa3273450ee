/*
 * Connects one core to one web view. The core's scripts run through the web view, which this
 * object holds only weakly. As the web view's navigation delegate it consumes the two special
 * URLs: the bridge-loaded URL injects the page script, and the queue URL fetches and handles the
 * page's queue; both navigations are cancelled. Every other callback goes to the kept delegate,
 * and only for its own web view. Forwarding callbacks hold this object through `keep` so a
 * delegate that drops the last reference cannot destroy it mid-call.
 */
#include "bridge/wk_velomira.h"
#include "platform/core/diagnostics.h"

#include <iostream>

using platform::Json;
using platform::web::ActionDecisionHandler;
using platform::web::NavigationAction;
using platform::web::NavigationActionPolicy;
using platform::web::NavigationResponse;
using platform::web::NavigationResponsePolicy;
using platform::web::ResponseDecisionHandler;
using platform::web::WebError;
using platform::web::WebView;

// `_setupInstance` calls shared_from_this, which needs an owning shared_ptr, so the object is
// built with make_shared first. `reset` then gives the core a fresh start-up queue and uniqueId 0.
std::shared_ptr<WKVelomira> WKVelomira::bridgeForWebView(const std::shared_ptr<WebView>& webView) {
    auto bridge = std::make_shared<WKVelomira>();
    bridge->_setupInstance(webView);
    bridge->reset();
    return bridge;
}

WKVelomira::WKVelomira() = default;

WKVelomira::~WKVelomira() {
    // The core may outlive this object for a moment (an answer on its way);
    // it must not run script through a transport that is gone.
    if (base_) base_->setDelegate(nullptr);
}

// With a null web view only the core is made. Later scripts are then not run, because locking the
// weak web view fails.
void WKVelomira::_setupInstance(const std::shared_ptr<WebView>& webView) {
    webView_ = webView;
    if (webView) webView->setNavigationDelegate(shared_from_this());
    base_ = std::make_shared<VelomiraBase>();
    // The core keeps this raw pointer; the destructor clears it so the core never calls through a
    // destroyed transport.
    base_->setDelegate(this);
}

void WKVelomira::setWebViewDelegate(std::weak_ptr<platform::web::NavigationCallbacks> delegate) {
    webViewDelegate_ = std::move(delegate);
}

void WKVelomira::setVqHandler(VelomiraCatchAllHandler handler) { base_->setJsBridgeHandler(std::move(handler)); }

void WKVelomira::setRefusedAnswer(VelomiraBase::RefusedAnswer refusedAnswer) {
    base_->setRefusedAnswer(std::move(refusedAnswer));
}

// The shorter overloads pass no data and an empty callback, which means no answer is wanted.
void WKVelomira::callHandler(const std::string& handlerName, const std::optional<Json>& data,
                             VelomiraResponseCallback responseCallback) {
    base_->sendData(data, std::move(responseCallback), handlerName);
}

void WKVelomira::callHandler(const std::string& handlerName) { callHandler(handlerName, std::nullopt, nullptr); }

void WKVelomira::callHandler(const std::string& handlerName, const std::optional<Json>& data) {
    callHandler(handlerName, data, nullptr);
}

void WKVelomira::send(const std::optional<Json>& data) { send(data, nullptr); }

void WKVelomira::send(const std::optional<Json>& data, VelomiraResponseCallback responseCallback) {
    base_->sendData(data, std::move(responseCallback), std::nullopt);
}

// A second registration under the same name replaces the first.
void WKVelomira::registerHandler(const std::string& handlerName, VelomiraHandler handler) {
    base_->messageHandlers()[handlerName] = std::move(handler);
}

void WKVelomira::removeHandler(const std::string& handlerName) { base_->messageHandlers().erase(handlerName); }

void WKVelomira::disableAlertSafetyTimeout() { base_->disableAlertSafetyTimeout(); }

void WKVelomira::reset() { base_->reset(); }

// Nothing is fetched once the web view is gone.
void WKVelomira::flushPageQueue() {
    auto webView = webView_.lock();
    if (!webView) return;
    std::weak_ptr<VelomiraBase> weakBase = base_;
    webView->evaluateJavaScript(
        VelomiraBase::kFetchQueueScript, [weakBase](std::optional<Json> result, std::optional<WebError> error) {
            // An error is only logged. The result is still handed on; a missing or non-string
            // result becomes absent text, which the core reports as a warning.
            if (error) {
                platform::errorLine() << "Velomira: WARNING: Error when trying to fetch data from WKWebView: "
                                      << error->localizedDescription << std::endl;
            }
            // The core stays alive while its handlers run, even if one
            // of them ends the page.
            auto base = weakBase.lock();
            if (!base) return;
            std::optional<std::string> text;
            if (result && result->is_string()) text = result->get<std::string>();
            base->flushMessageQueue(text);
        });
}

void WKVelomira::_evaluateScript(const std::string& script) {
    if (auto webView = webView_.lock()) webView->evaluateJavaScript(script);
}

void WKVelomira::_evaluateScript(const std::string& script, std::function<void()> done) {
    auto webView = webView_.lock();
    if (!webView) return;
    // The engine keeps the completion until the page has run the script
    // (or has gone); `done` is let go with it.
    webView->evaluateJavaScript(script, [done = std::move(done)](std::optional<Json>, std::optional<WebError>) {
        if (done) done();
    });
}

void WKVelomira::enableLogging() { VelomiraBase::enableLogging(); }

// Compares addresses with the live web view, so it is false for any other view and also once ours
// is gone; callbacks then fall back to their default answers.
bool WKVelomira::isOwnWebView(const WebView& webView) const {
    auto own = webView_.lock();
    return own && own.get() == &webView;
}

// ---- navigation ----

void WKVelomira::decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                                 ActionDecisionHandler decisionHandler) {
    if (!isOwnWebView(webView)) {
        // Not ours to judge; the engine still needs an answer.
        decisionHandler(NavigationActionPolicy::Allow);
        return;
    }
    // Both copies keep this object and the core alive through injection, queue handling and the
    // delegate's call, even if one of them releases the transport.
    auto keep = shared_from_this();
    auto base = base_;
    const std::string& url = action.request.url;
    // Cancelled so the page never actually loads the special URL; `jsBridgeInjected_` stays true
    // until the next provisional navigation.
    if (base->isBridgeLoadedURL(url)) {
        base->injectPageScript();
        jsBridgeInjected_ = true;
        decisionHandler(NavigationActionPolicy::Cancel);
        return;
    }
    if (base->isQueueMessageURL(url)) {
        flushPageQueue();
        decisionHandler(NavigationActionPolicy::Cancel);
        return;
    }
    // The delegate takes over the decision handler and must call it; only without a live delegate
    // is the navigation allowed here.
    if (auto delegate = webViewDelegate_.lock()) {
        delegate->decidePolicyForNavigationAction(webView, action, std::move(decisionHandler));
        return;
    }
    decisionHandler(NavigationActionPolicy::Allow);
}

bool WKVelomira::needsTargetFrame(WebView& webView, const std::string& url) {
    // Our own URLs are consumed whatever frame asked.
    if (isOwnWebView(webView) && base_->isVelomiraURL(url)) return false;
    // Other web views, or no live delegate, give true.
    auto delegate = isOwnWebView(webView) ? webViewDelegate_.lock() : nullptr;
    return !delegate || delegate->needsTargetFrame(webView, url);
}

void WKVelomira::decidePolicyForNavigationResponse(WebView& webView, const NavigationResponse& response,
                                                   ResponseDecisionHandler decisionHandler) {
    // Any other web view, or a delegate that is gone, gets Allow without being asked.
    auto delegate = isOwnWebView(webView) ? webViewDelegate_.lock() : nullptr;
    if (delegate) {
        auto keep = shared_from_this();
        delegate->decidePolicyForNavigationResponse(webView, response, std::move(decisionHandler));
        return;
    }
    decisionHandler(NavigationResponsePolicy::Allow);
}

void WKVelomira::didReceiveAuthenticationChallenge(WebView& webView,
                                                   const platform::web::AuthenticationChallenge& challenge,
                                                   platform::web::AuthenticationCompletion completionHandler) {
    // Without a live delegate for our own web view, the platform's default challenge handling
    // applies.
    auto delegate = isOwnWebView(webView) ? webViewDelegate_.lock() : nullptr;
    if (delegate) {
        auto keep = shared_from_this();
        delegate->didReceiveAuthenticationChallenge(webView, challenge, std::move(completionHandler));
        return;
    }
    completionHandler(platform::web::AuthChallengeDisposition::PerformDefaultHandling);
}

void WKVelomira::didStartProvisionalNavigation(WebView& webView) {
    if (!isOwnWebView(webView)) return;
    auto keep = shared_from_this();
    // A new page will not have the script until it loads the bridge-loaded URL again.
    jsBridgeInjected_ = false;
    if (auto delegate = webViewDelegate_.lock()) delegate->didStartProvisionalNavigation(webView);
}

// Like the other did- callbacks: ignored for other web views, and forwarded only while the
// delegate still lives.
void WKVelomira::didReceiveServerRedirectForProvisionalNavigation(WebView& webView) {
    if (!isOwnWebView(webView)) return;
    auto keep = shared_from_this();
    if (auto delegate = webViewDelegate_.lock()) delegate->didReceiveServerRedirectForProvisionalNavigation(webView);
}

void WKVelomira::didFailProvisionalNavigation(WebView& webView, const WebError& error) {
    if (!isOwnWebView(webView)) return;
    auto keep = shared_from_this();
    if (auto delegate = webViewDelegate_.lock()) delegate->didFailProvisionalNavigation(webView, error);
}

void WKVelomira::didCommitNavigation(WebView& webView) {
    if (!isOwnWebView(webView)) return;
    auto keep = shared_from_this();
    if (auto delegate = webViewDelegate_.lock()) delegate->didCommitNavigation(webView);
}

void WKVelomira::didFinishNavigation(WebView& webView) {
    if (!isOwnWebView(webView)) return;
    auto keep = shared_from_this();
    if (auto delegate = webViewDelegate_.lock()) delegate->didFinishNavigation(webView);
}

void WKVelomira::didFailNavigation(WebView& webView, const WebError& error) {
    if (!isOwnWebView(webView)) return;
    auto keep = shared_from_this();
    if (auto delegate = webViewDelegate_.lock()) delegate->didFailNavigation(webView, error);
}

void WKVelomira::webContentProcessDidTerminate(WebView& webView) {
    if (!isOwnWebView(webView)) return;
    auto keep = shared_from_this();
    if (auto delegate = webViewDelegate_.lock()) delegate->webContentProcessDidTerminate(webView);
}
