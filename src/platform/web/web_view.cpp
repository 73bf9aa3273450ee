/*
 * Implements the web view on top of a pluggable engine: a process-wide backend, kept under a
 * mutex, makes one engine per view, and an inert engine stands in when none is installed. The
 * engine calls back through the private WebEngineHost methods, which hold the view alive for the
 * call, pass the event to a weakly held delegate and wrap each completion with callOnce, so that
 * an unanswered one still gets an answer. The state setters store and notify only on a real
 * change, and observers run synchronously. A scroll view behind the page takes only drags and
 * wheel events that pull the page down past its top. ContentProcesses hears when a view is made or
 * gone, when loads are asked or stopped, and when navigations start, commit, finish or lose their
 * process.
 */
#include "platform/web/web_view.h"

#include "platform/web/content_processes.h"

#include "platform/core/diagnostics.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/scroll_view.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace platform::web {

namespace {

std::mutex backendMutex;
// The slot is a function-local static, so it exists on first use whatever the order of static
// initialization; install and installed read and write it only while holding backendMutex.
std::shared_ptr<WebEngineBackend>& backendSlot() {
    static std::shared_ptr<WebEngineBackend> backend;
    return backend;
}

// Control characters in a user agent would end the request header early.
std::optional<std::string> cleanUserAgent(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string clean;
    clean.reserve(text->size());
    for (char c : *text) {
        auto u = static_cast<unsigned char>(c);
        // Keeps every byte from 0x20 up except DEL, so bytes of 0x80 and above pass and UTF-8 text
        // stays whole; for example "App\r\n1" becomes "App1".
        if (u >= 0x20 && u != 0x7f) clean += c;
    }
    // A text made only of control characters counts as absent, like an empty one, so the default
    // user agent applies instead.
    if (clean.empty()) return std::nullopt;
    return clean;
}

// Used when no backend is installed: nothing loads, scripts fail.
class InertEngine : public WebEngine {
public:
    void loadRequest(const URLRequest&) override {}
    void loadHTMLString(const std::string&, const std::optional<std::string>&) override {}
    void stopLoading() override {}
    void reload() override {}
    void goBack() override {}
    void goForward() override {}
    void evaluateJavaScript(const std::string&, JavaScriptCompletion completion) override {
        if (!completion) return;
        // The error is posted rather than passed at once, so the completion runs later on the main
        // thread and never inside the caller's call.
        RunLoop::main().post([completion = std::move(completion)] {
            completion(std::nullopt, WebError{"WebView", 1, "No web engine is installed", std::nullopt});
        });
    }
    void setUserAgent(const std::optional<std::string>&) override {}
    void setAllowsBackForwardNavigationGestures(bool) override {}
};

}  // namespace

// ---------------------------------------------------------------- delegates' defaults

void NavigationDelegate::decidePolicyForNavigationAction(WebView&, const NavigationAction&,
                                                         ActionDecisionHandler decisionHandler) {
    // The platform's defaults answer at once: they allow every action and response and let the
    // engine handle a challenge itself.
    decisionHandler(NavigationActionPolicy::Allow);
}

void NavigationDelegate::decidePolicyForNavigationResponse(WebView&, const NavigationResponse&,
                                                           ResponseDecisionHandler decisionHandler) {
    decisionHandler(NavigationResponsePolicy::Allow);
}

void NavigationDelegate::didReceiveAuthenticationChallenge(WebView&, const AuthenticationChallenge&,
                                                           AuthenticationCompletion completionHandler) {
    completionHandler(AuthChallengeDisposition::PerformDefaultHandling);
}

std::shared_ptr<WebView> UIDelegate::createWebView(WebView&, const std::shared_ptr<WebViewConfiguration>&,
                                                   const NavigationAction&, const WindowFeatures&) {
    // Null means that no window opens; WebView::createWebView then returns null to the engine as
    // well.
    return nullptr;
}

void UIDelegate::runJavaScriptAlertPanel(WebView&, const std::string&, const FrameInfo&,
                                         std::function<void()> completionHandler) {
    completionHandler();
}

void UIDelegate::runJavaScriptConfirmPanel(WebView&, const std::string&, const FrameInfo&,
                                           std::function<void(bool)> completionHandler) {
    // These answers match the fallbacks that WebView gives callOnce, so a delegate that drops a
    // completion gets the same result as this default.
    completionHandler(false);
}

void UIDelegate::runJavaScriptTextInputPanel(WebView&, const std::string&, const std::optional<std::string>&,
                                             const FrameInfo&,
                                             std::function<void(std::optional<std::string>)> completionHandler) {
    completionHandler(std::nullopt);
}

// ---------------------------------------------------------------- backend

void WebEngineBackend::install(std::shared_ptr<WebEngineBackend> backend) {
    std::lock_guard<std::mutex> lock(backendMutex);
    // Replacing the backend does not touch existing views, because each view makes its engine only
    // in its constructor; later views and later data removals use the new backend.
    backendSlot() = std::move(backend);
}

std::shared_ptr<WebEngineBackend> WebEngineBackend::installed() {
    std::lock_guard<std::mutex> lock(backendMutex);
    // Returns a copy of the shared pointer, so the caller keeps that backend alive even if another
    // thread installs a different one meanwhile.
    return backendSlot();
}

// ---------------------------------------------------------------- web view

WebView::WebView(const ui::Rect& frame, const std::shared_ptr<WebViewConfiguration>& configuration)
    : ui::View(frame),
      configuration_(configuration ? configuration->copy() : std::make_shared<WebViewConfiguration>()) {
    // The configuration is the view's own copy (or a new one), so filling in a missing controller
    // or process pool never changes the caller's object.
    if (!configuration_->userContentController)
        configuration_->userContentController = std::make_shared<UserContentController>();
    if (!configuration_->processPool) configuration_->processPool = ProcessPool::create();
    // The registered user agent is read only once, here; a later change to the defaults does not
    // reach a view that already exists.
    registeredUserAgent_ = cleanUserAgent(UserDefaults::standard().string("UserAgent"));
    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, frame.width, frame.height});
    // The scroll view is behind the page: it only begins a drag that pulls
    // the page down from its top (the engine scrolls the page otherwise).
    scrollView_->panGestureRecognizer()->shouldBegin = [this](ui::GestureRecognizer& r) {
        // The lambda captures the raw pointer; the destructor clears shouldBegin because the
        // scroll view may outlive this view.
        return pullReachesScrollView(static_cast<ui::PanGestureRecognizer&>(r).translationInView());
    };

    auto backend = WebEngineBackend::installed();
    // createEngine may return null; that case falls through to the inert engine just like a
    // missing backend.
    if (backend) engine_ = backend->createEngine(*this, configuration_);
    if (!engine_) {
        static bool warned = false;
        // The static flag limits the warning to one per process, however many views are made
        // without an engine.
        if (!warned) errorLine() << "no web engine installed; web views stay empty\n";
        warned = true;
        engine_ = std::make_unique<InertEngine>();
    }
    // The engine hears the user agent only here and in setCustomUserAgent.
    engine_->setUserAgent(effectiveUserAgent());
    // relatedWebView is set only on configurations made by createWebView, so the opener is passed
    // for a new window and null otherwise.
    ContentProcesses::viewMade(*this, configuration_->relatedWebView.lock().get());
}

WebView::~WebView() {
    ContentProcesses::viewGone(*this);
    // The scroll view may be held elsewhere: its drag must not ask this view.
    scrollView_->panGestureRecognizer()->shouldBegin = nullptr;
    // The engine goes first: it must not report to a half-destroyed view.
    engine_.reset();
}

// Returns null when no shared pointer owns the view, including during destruction, because
// weak_from_this has expired by then.
std::shared_ptr<ui::View> WebView::keepAlive() { return weak_from_this().lock(); }

const std::shared_ptr<ui::ScrollView>& WebView::scrollView() {
    // The scroll view is attached lazily because the constructor cannot insert subviews before a
    // shared pointer owns the view.
    attachScrollView();
    return scrollView_;
}

void WebView::attachScrollView() {
    // A view can only take subviews once it is owned by a shared pointer.
    if (scrollView_->superview().get() == this || weak_from_this().expired()) return;
    insertSubview(scrollView_, 0);
    scrollView_->setFrame({0, 0, frame().width, frame().height});
}

void WebView::layoutSubviews() {
    attachScrollView();
    scrollView_->setFrame({0, 0, frame().width, frame().height});
}

void WebView::frameSizeChanged() {
    // The engine is told after the scroll view is resized, so both follow the new frame.
    scrollView_->setFrame({0, 0, frame().width, frame().height});
    engine_->viewSizeChanged();
}

void WebView::didMoveToSuperview() { attachScrollView(); }

std::shared_ptr<ui::View> WebView::hitTest(ui::Point p) {
    auto hit = ui::View::hitTest(p);
    // Only a hit on the scroll view itself maps to this view, which lets the engine take the
    // point; the scroll view's own subviews, such as a refresh header, stay the hit.
    if (hit && hit == scrollView_) return shared_from_this();
    return hit;
}

std::vector<std::shared_ptr<ui::GestureRecognizer>> WebView::gestureRecognizersForTouch(const ui::View& hit) const {
    auto list = ui::View::gestureRecognizersForTouch(hit);
    // Only the page is in front of the scroll view: views over it (a
    // floating button) keep their touches to themselves.
    if (&hit == this) {
        auto& inner = scrollView_->gestureRecognizers();
        // The scroll view's recognizers go in front of the view's own, and only for touches on the
        // page itself.
        list.insert(list.begin(), inner.begin(), inner.end());
    }
    return list;
}

bool WebView::pullReachesScrollView(ui::Point translation) const {
    if (!scrollView_->isScrollEnabled()) return false;
    // Once a pull has moved the scroll view past its top, every further movement belongs to it, in
    // any direction.
    if (scrollView_->isPulledPastTop()) return true;  // the rest of a pull
    // A pull must point down and be at least as vertical as horizontal: (3, 40) qualifies when the
    // page is at its top, but (30, 10) and (0, -20) do not.
    return scrollView_->pullsPastTop() && pageAtTop_ && translation.y > 0 &&
           std::abs(translation.y) >= std::abs(translation.x);
}

ui::WheelResult WebView::scrollWheel(ui::Point delta, double time) {
    // delta.y < 0 brings the top of the page into view: a pull once it is there.
    bool pull = scrollView_->isPulledPastTop() || (pageAtTop_ && pullReachesScrollView({delta.x, -delta.y}));
    // Passed means the engine scrolls the page: that happens when the event is no pull or when the
    // scroll view did not move.
    if (pull && scrollView_->scrollWheel(delta, time) == ui::WheelResult::Scrolled) return ui::WheelResult::Scrolled;
    return ui::WheelResult::Passed;
}

// ---- loading

void WebView::loadRequest(const URLRequest& request) {
    URLRequest asked = request;  // the engine may drop the last owner of `request`
    // A deferred load skips the engine and also skips loadAsked; ContentProcesses keeps the copied
    // request.
    if (ContentProcesses::deferLoad(*this, asked)) return;
    engine_->loadRequest(asked);
    // Only loadRequest passes a request; the other loads pass null because they have none.
    ContentProcesses::loadAsked(*this, &asked);
}

void WebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) {
    engine_->loadHTMLString(html, baseURL);
    ContentProcesses::loadAsked(*this, nullptr);
}

void WebView::stopLoading() {
    // Unlike the load calls, ContentProcesses hears about a stop before the engine acts on it.
    ContentProcesses::loadStopped(*this);
    engine_->stopLoading();
}

void WebView::reload() {
    engine_->reload();
    ContentProcesses::loadAsked(*this, nullptr);
}

void WebView::goBack() {
    engine_->goBack();
    ContentProcesses::loadAsked(*this, nullptr);
}

void WebView::goForward() {
    engine_->goForward();
    ContentProcesses::loadAsked(*this, nullptr);
}

void WebView::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) {
    engine_->evaluateJavaScript(script, std::move(completion));
}

void WebView::setAllowsBackForwardNavigationGestures(bool allows) {
    backForwardGestures_ = allows;
    engine_->setAllowsBackForwardNavigationGestures(allows);
}

void WebView::setCustomUserAgent(const std::optional<std::string>& userAgent) {
    auto clean = cleanUserAgent(userAgent);
    // The cleaned texts are compared, so a text such as "\n" that cleans to absent counts as no
    // change while no custom agent is set.
    if (clean == customUserAgent_) return;
    customUserAgent_ = clean;
    engine_->setUserAgent(effectiveUserAgent());
}

std::optional<std::string> WebView::effectiveUserAgent() const {
    // A custom agent takes precedence over the registered one; both absent leaves the engine's own
    // user agent.
    return customUserAgent_ ? customUserAgent_ : registeredUserAgent_;
}

// ---- observers

WebView::ObserverToken WebView::addObserver(Property property, PropertyObserver observer) {
    // Tokens start at 1 and only increase, so none is ever reused during a view's life; erasing an
    // unknown token does nothing.
    auto token = nextToken_++;
    // Each observer sits behind a shared pointer, so the snapshot in notify keeps the function
    // alive even if the entry is removed while it runs.
    observers_[token] = {property, std::make_shared<PropertyObserver>(std::move(observer))};
    return token;
}

void WebView::removeObserver(ObserverToken token) { observers_.erase(token); }

void WebView::notify(Property property) {
    // Guards against an observer that drops the last owner of the view while notify is still
    // looping.
    auto guard = keepAlive();
    // The loop works on a snapshot, so observers added during a notification are not called until
    // the next change.
    std::vector<std::pair<ObserverToken, std::shared_ptr<PropertyObserver>>> matching;
    for (const auto& [token, entry] : observers_)
        if (entry.property == property) matching.emplace_back(token, entry.observer);
    for (const auto& [token, observer] : matching) {
        // Skip observers removed by an earlier one.
        if (!observers_.count(token)) continue;
        // An empty observer function is skipped rather than called.
        if (*observer) (*observer)(*this, property);
    }
}

void WebView::setURL(const std::optional<std::string>& url) {
    if (url == url_) return;
    url_ = url;
    notify(Property::URL);
}

void WebView::setTitle(const std::optional<std::string>& title) {
    if (title == title_) return;
    title_ = title;
    notify(Property::Title);
}

void WebView::setEstimatedProgress(double progress) {
    // Progress is clamped to the range 0 to 1: a report of 1.3 is stored as 1, and it notifies
    // nobody if progress was already 1.
    if (progress < 0) progress = 0;
    if (progress > 1) progress = 1;
    if (progress == progress_) return;
    progress_ = progress;
    notify(Property::EstimatedProgress);
}

void WebView::setLoading(bool loading) {
    if (loading == loading_) return;
    loading_ = loading;
    notify(Property::Loading);
}

void WebView::setBackForwardState(bool canGoBack, bool canGoForward) {
    bool backChanged = canGoBack != canGoBack_, forwardChanged = canGoForward != canGoForward_;
    canGoBack_ = canGoBack;
    // Both flags are stored before either notification, so a CanGoBack observer already reads the
    // new canGoForward.
    canGoForward_ = canGoForward;
    if (backChanged) notify(Property::CanGoBack);
    if (forwardChanged) notify(Property::CanGoForward);
}

// ---- navigation

void WebView::decidePolicyForNavigationAction(const NavigationAction& action, ActionDecisionHandler handler) {
    auto guard = keepAlive();
    // If a delegate drops the handler without calling it, the navigation is cancelled; with no
    // delegate at all, it is allowed.
    auto once = callOnce(std::move(handler), NavigationActionPolicy::Cancel);
    if (auto delegate = navigationDelegate())
        delegate->decidePolicyForNavigationAction(*this, action, once);
    else
        once(NavigationActionPolicy::Allow);
}

bool WebView::needsTargetFrame(const std::string& url) {
    auto delegate = navigationDelegate();
    // With no delegate the engine always works out the target frame.
    return !delegate || delegate->needsTargetFrame(*this, url);
}

void WebView::decidePolicyForNavigationResponse(const NavigationResponse& response, ResponseDecisionHandler handler) {
    auto guard = keepAlive();
    auto once = callOnce(std::move(handler), NavigationResponsePolicy::Cancel);
    if (auto delegate = navigationDelegate())
        delegate->decidePolicyForNavigationResponse(*this, response, once);
    else
        once(NavigationResponsePolicy::Allow);
}

void WebView::didReceiveAuthenticationChallenge(const AuthenticationChallenge& challenge,
                                                AuthenticationCompletion completion) {
    auto guard = keepAlive();
    // Both the fallback and the no-delegate case use default handling, so a challenge never blocks
    // a load.
    auto once = callOnce(std::move(completion), AuthChallengeDisposition::PerformDefaultHandling);
    if (auto delegate = navigationDelegate())
        delegate->didReceiveAuthenticationChallenge(*this, challenge, once);
    else
        once(AuthChallengeDisposition::PerformDefaultHandling);
}

void WebView::didStartProvisionalNavigation() {
    auto guard = keepAlive();
    // ContentProcesses learns of the load before the delegate, so its state is current while the
    // delegate runs.
    ContentProcesses::engineLoading(*this);
    if (auto delegate = navigationDelegate()) delegate->didStartProvisionalNavigation(*this);
}

void WebView::didReceiveServerRedirect() {
    auto guard = keepAlive();
    if (auto delegate = navigationDelegate()) delegate->didReceiveServerRedirectForProvisionalNavigation(*this);
}

void WebView::didFailProvisionalNavigation(const WebError& error) {
    auto guard = keepAlive();
    if (auto delegate = navigationDelegate()) delegate->didFailProvisionalNavigation(*this, error);
}

void WebView::didCommitNavigation() {
    auto guard = keepAlive();
    ContentProcesses::committed(*this);
    if (auto delegate = navigationDelegate()) delegate->didCommitNavigation(*this);
}

void WebView::didFinishNavigation() {
    auto guard = keepAlive();
    ContentProcesses::finished(*this);
    if (auto delegate = navigationDelegate()) delegate->didFinishNavigation(*this);
}

void WebView::didFailNavigation(const WebError& error) {
    auto guard = keepAlive();
    if (auto delegate = navigationDelegate()) delegate->didFailNavigation(*this, error);
}

// The delegate hears it first; then the page loads again, at once when
// shown, else when it is about to show.
void WebView::webContentProcessDidTerminate() {
    auto guard = keepAlive();
    if (auto delegate = navigationDelegate()) delegate->webContentProcessDidTerminate(*this);
    // ContentProcesses hears only if the view was owned by a shared pointer before the delegate
    // ran; the guard keeps the view alive for this call.
    if (guard) ContentProcesses::ended(*this);
}

// ---- UI

std::shared_ptr<WebView> WebView::createWebView(const NavigationAction& action, const WindowFeatures& features) {
    auto guard = keepAlive();
    auto delegate = uiDelegate();
    // A view not owned by a shared pointer cannot be stored as the opener, so it gets no new
    // window.
    if (!delegate || !guard) return nullptr;
    auto configuration = configuration_->copy();
    // Set on the copy only, so this view's own configuration never points at itself.
    configuration->relatedWebView = std::static_pointer_cast<WebView>(guard);
    auto created = delegate->createWebView(*this, configuration, action, features);
    if (!created) return nullptr;
    // Only a view made on the configuration given can show the new window:
    // the page that opened it must be able to reach it.
    if (created.get() == this || created->configuration()->relatedWebView.lock().get() != this) {
        // The rejected view is released here; the engine receives null, so no window opens.
        errorLine() << "the web view returned for a new window was not made with the configuration given\n";
        return nullptr;
    }
    return created;
}

void WebView::runJavaScriptAlertPanel(const std::string& message, const FrameInfo& frame,
                                      std::function<void()> completion) {
    auto guard = keepAlive();
    // An alert has no answer to give, so its fallback merely completes.
    auto once = callOnce(std::move(completion));
    if (auto delegate = uiDelegate())
        delegate->runJavaScriptAlertPanel(*this, message, frame, once);
    else
        once();
}

void WebView::runJavaScriptConfirmPanel(const std::string& message, const FrameInfo& frame,
                                        std::function<void(bool)> completion) {
    auto guard = keepAlive();
    auto once = callOnce(std::move(completion), false);
    if (auto delegate = uiDelegate())
        delegate->runJavaScriptConfirmPanel(*this, message, frame, once);
    else
        once(false);
}

void WebView::runJavaScriptTextInputPanel(const std::string& prompt, const std::optional<std::string>& defaultText,
                                          const FrameInfo& frame,
                                          std::function<void(std::optional<std::string>)> completion) {
    auto guard = keepAlive();
    auto once = callOnce(std::move(completion), std::optional<std::string>());
    if (auto delegate = uiDelegate())
        delegate->runJavaScriptTextInputPanel(*this, prompt, defaultText, frame, once);
    else
        once(std::nullopt);
}

void WebView::webViewDidClose() {
    auto guard = keepAlive();
    if (auto delegate = uiDelegate()) delegate->webViewDidClose(*this);
}

void WebView::didReceiveScriptMessage(const std::string& name, const Json& body, const FrameInfo& frame) {
    auto guard = keepAlive();
    // The message holds a shared pointer to the view, which is null when no shared pointer owns
    // it.
    ScriptMessage message{name, body, frame, std::static_pointer_cast<WebView>(guard)};
    // The controller is never null here, because the constructor fills it in when the
    // configuration lacked one.
    configuration_->userContentController->didReceiveScriptMessage(message);
}

// ---------------------------------------------------------------- data store

WebsiteDataStore& WebsiteDataStore::defaultDataStore() {
    // One store per process, created on first use; it holds no state and passes requests to the
    // backend.
    static WebsiteDataStore store;
    return store;
}

std::set<WebsiteDataType> WebsiteDataStore::allWebsiteDataTypes() {
    return {WebsiteDataType::DiskCache,
            WebsiteDataType::MemoryCache,
            WebsiteDataType::OfflineWebApplicationCache,
            WebsiteDataType::Cookies,
            WebsiteDataType::SessionStorage,
            WebsiteDataType::LocalStorage,
            WebsiteDataType::IndexedDBDatabases};
}

void WebsiteDataStore::removeDataOfTypes(const std::set<WebsiteDataType>& types, double modifiedSince,
                                         std::function<void()> completion) {
    // An empty completion is replaced, so the backend and the run loop always receive something
    // callable.
    if (!completion) completion = [] {};
    // The backend is looked up on each call, so one installed after start-up is used; without a
    // backend the completion is posted and nothing is removed.
    if (auto backend = WebEngineBackend::installed())
        backend->removeWebsiteData(types, modifiedSince, std::move(completion));
    else
        RunLoop::main().post(std::move(completion));
}

}  // namespace platform::web
