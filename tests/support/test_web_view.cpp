/*
 * Stands in for the platform web engine. TestWeb installs a TestWebBackend and records it in a
 * file-level pointer. Each TestWebEngine the backend creates registers with that backend while it
 * lives, so engines() and lastEngine() see only live engines. An engine only records what its web
 * view asks: loads, scripts and navigation commands. It answers scripts through the main run loop.
 * The test drives the other direction by calling the host's delegate methods for policies, load
 * stages, panels and messages. Delegate answers go into shared holders, so an answer given later
 * still fills in its record.
 */
#include "support/test_web_view.h"

#include "platform/web/content_processes.h"

#include "platform/core/run_loop.h"

#include <algorithm>
#include <stdexcept>

namespace testsupport {

namespace {
// The backend of the current TestWeb, or null. An engine reads this once, when it is built, so an
// engine made while no TestWeb is installed belongs to no backend.
TestWebBackend* currentBackend = nullptr;
}

std::string TestWebEngine::Load::url() const {
    if (kind == Kind::Request) return request.url;
    // An HTML load without a base URL, or with an empty one, reports "about:blank".
    return baseURL && !baseURL->empty() ? *baseURL : "about:blank";
}

TestWebEngine::TestWebEngine(platform::web::WebEngineHost& host, std::shared_ptr<WebViewConfiguration> configuration)
    : host_(host), configuration_(std::move(configuration)), owner_(currentBackend) {
    if (owner_) owner_->engines_.push_back(this);
}

TestWebEngine::~TestWebEngine() {
    // The backend that made this engine may have been replaced since.
    if (owner_ && owner_ == currentBackend) std::erase(owner_->engines_, this);
}

std::optional<TestWebEngine::Load> TestWebEngine::lastLoad() const {
    // Returns a copy, so the value stays valid after later loads grow loads_.
    if (loads_.empty()) return std::nullopt;
    return loads_.back();
}

bool TestWebEngine::evaluated(const std::string& script) const {
    return std::find(scripts_.begin(), scripts_.end(), script) != scripts_.end();
}

// ---- loading and scripts

void TestWebEngine::loadRequest(const URLRequest& request) {
    Load load;
    load.kind = Load::Kind::Request;
    load.request = request;
    loads_.push_back(std::move(load));
}

void TestWebEngine::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) {
    Load load;
    load.kind = Load::Kind::HTML;
    load.html = html;
    load.baseURL = baseURL;
    loads_.push_back(std::move(load));
}

void TestWebEngine::setScriptHandler(std::function<ScriptResult(const std::string&)> handler) {
    scriptHandler_ = std::move(handler);
}

void TestWebEngine::evaluateJavaScript(const std::string& script, platform::web::JavaScriptCompletion completion) {
    scripts_.push_back(script);
    // A held script is already in scripts_, so evaluated() sees it before it is answered; pending_
    // keeps arrival order for answerNextScript.
    if (holdScripts_) {
        pending_.push_back({script, std::move(completion)});
        return;
    }
    // Without a handler, every script answers undefined: no value and no error.
    ScriptResult result = scriptHandler_ ? scriptHandler_(script) : ScriptResult::undefined();
    deliver(std::move(completion), result);
}

void TestWebEngine::deliver(platform::web::JavaScriptCompletion completion, const ScriptResult& result) {
    // A null completion is dropped, so scripts evaluated without one are only recorded.
    if (!completion) return;
    // A real engine answers later, never inside the call.
    platform::RunLoop::main().post(
        [completion = std::move(completion), result] { completion(result.value, result.error); });
}

std::string TestWebEngine::nextPendingScript() const {
    return pending_.empty() ? std::string() : pending_.front().script;
}

bool TestWebEngine::answerNextScript(const ScriptResult& result) {
    if (pending_.empty()) return false;
    // The entry is moved out before erase, because erase would otherwise destroy the completion
    // before it is delivered.
    Pending next = std::move(pending_.front());
    pending_.erase(pending_.begin());
    deliver(std::move(next.completion), result);
    return true;
}

// ---- actions and responses

NavigationAction TestWebEngine::action(const std::string& url, NavigationType type, bool mainFrame) {
    NavigationAction result;
    result.navigationType = type;
    result.request = URLRequest(url);
    // The target frame carries the same URL as the request, so a policy that checks either one
    // sees the same address.
    result.targetFrame = FrameInfo{mainFrame, URLRequest(url)};
    return result;
}

NavigationAction TestWebEngine::newWindowAction(const std::string& url, NavigationType type) {
    NavigationAction result = action(url, type, true);
    // Having no target frame is what marks the action as asking for a new window.
    result.targetFrame.reset();
    return result;
}

NavigationResponse TestWebEngine::response(const std::string& url, int status, bool mainFrame,
                                           const std::string& mimeType) {
    NavigationResponse result;
    result.url = url;
    result.statusCode = status;
    result.isForMainFrame = mainFrame;
    result.mimeType = mimeType;
    return result;
}

std::optional<NavigationActionPolicy> TestWebEngine::decideAction(const NavigationAction& action) {
    // The callback holds a share of the log and the record's index. A delegate that answers later,
    // even after the engine is gone, still writes into a live vector, and out-of-order answers
    // land on the right record despite later push_backs.
    auto log = actions_;
    std::size_t index = log->size();
    log->push_back({action, std::nullopt});
    host_.decidePolicyForNavigationAction(
        action, [log, index](NavigationActionPolicy policy) { (*log)[index].policy = policy; });
    // Absent when the delegate keeps the callback for later; actionDecisions() shows the answer
    // once it is given.
    return (*log)[index].policy;
}

std::optional<NavigationResponsePolicy> TestWebEngine::decideResponse(const NavigationResponse& response) {
    auto log = responses_;
    std::size_t index = log->size();
    log->push_back({response, std::nullopt});
    host_.decidePolicyForNavigationResponse(
        response, [log, index](NavigationResponsePolicy policy) { (*log)[index].policy = policy; });
    return (*log)[index].policy;
}

std::optional<platform::web::AuthChallengeDisposition> TestWebEngine::challenge(
    const platform::web::AuthenticationChallenge& challenge) {
    // The holder is shared so that a late call of the callback stays harmless. Only an answer
    // given during the call is returned; a later one is not seen anywhere.
    auto answer = std::make_shared<std::optional<platform::web::AuthChallengeDisposition>>();
    host_.didReceiveAuthenticationChallenge(
        challenge, [answer](platform::web::AuthChallengeDisposition disposition) { *answer = disposition; });
    return *answer;
}

platform::web::AuthenticationChallenge TestWebEngine::basicChallenge(const std::string& host, int port,
                                                                     const std::string& realm) {
    platform::web::AuthenticationChallenge challenge;
    challenge.host = host;
    challenge.port = port;
    challenge.realm = realm;
    challenge.authenticationMethod = "Basic";
    return challenge;
}

// ---- stages of a load

void TestWebEngine::startProvisional(const std::string& url) {
    // Loading, URL and progress are set before the delegate hears of the start, so its callback
    // already sees the new state.
    host_.setLoading(true);
    host_.setURL(url);
    host_.setEstimatedProgress(0.1);
    host_.didStartProvisionalNavigation();
}

void TestWebEngine::redirect(const std::string& url) {
    host_.setURL(url);
    host_.didReceiveServerRedirect();
}

void TestWebEngine::failProvisional(const WebError& error) {
    host_.setLoading(false);
    host_.setEstimatedProgress(0);
    host_.didFailProvisionalNavigation(error);
}

void TestWebEngine::commit() {
    host_.setEstimatedProgress(0.5);
    host_.didCommitNavigation();
}

void TestWebEngine::finish() {
    host_.setEstimatedProgress(1);
    host_.setLoading(false);
    host_.didFinishNavigation();
}

void TestWebEngine::fail(const WebError& error) {
    host_.setLoading(false);
    host_.didFailNavigation(error);
}

void TestWebEngine::terminateProcess() {
    host_.setLoading(false);
    host_.webContentProcessDidTerminate();
}

WebError TestWebEngine::networkError(const std::string& url, const std::string& description) {
    return WebError{"WebKitNetworkError", 1, description, url};
}

TestWebEngine::NavigationOutcome TestWebEngine::navigate(const std::string& url, NavigationType type, int status) {
    NavigationOutcome outcome;
    // alive_ belongs to this engine, so the weak pointer expires if a delegate callback destroys
    // the engine. After each host call that could do so, the method returns before touching any
    // member.
    std::weak_ptr<char> alive = alive_;
    outcome.action = decideAction(action(url, type, true));
    // An absent policy differs from Allow too, so a delegate that defers its answer stops the
    // navigation here, before any load stage.
    if (alive.expired() || outcome.action != NavigationActionPolicy::Allow) return outcome;
    startProvisional(url);
    if (alive.expired()) return outcome;
    outcome.response = decideResponse(response(url, status, true));
    if (alive.expired()) return outcome;
    // Here too a deferred answer counts as not allowed and ends in a provisional failure.
    if (outcome.response != NavigationResponsePolicy::Allow) {
        failProvisional(WebError{"WebKitPolicyError", 102, "Frame load interrupted", url});
        return outcome;
    }
    commit();
    if (alive.expired()) return outcome;
    // committed becomes true only when commit() returned with the engine still alive; whether
    // finish() destroys it is not checked.
    outcome.committed = true;
    finish();
    return outcome;
}

TestWebEngine::NavigationOutcome TestWebEngine::completeLastLoad(int status) {
    // Empty when nothing was loaded: both policies absent and committed false. After
    // loadHTMLString without a base URL, this navigates to "about:blank" with type Other.
    auto load = lastLoad();
    if (!load) return {};
    return navigate(load->url(), NavigationType::Other, status);
}

void TestWebEngine::setProgress(double progress) { host_.setEstimatedProgress(progress); }
void TestWebEngine::setTitle(const std::optional<std::string>& title) { host_.setTitle(title); }
void TestWebEngine::setURL(const std::optional<std::string>& url) { host_.setURL(url); }
void TestWebEngine::setLoading(bool loading) { host_.setLoading(loading); }
void TestWebEngine::setBackForward(bool canGoBack, bool canGoForward) {
    host_.setBackForwardState(canGoBack, canGoForward);
}

// ---- UI

FrameInfo TestWebEngine::mainFrame() const {
    const auto& url = host_.hostWebView().url();
    // The frame's request uses the web view's current URL, or an empty string when it has none.
    return FrameInfo{true, URLRequest(url.value_or(""))};
}

std::shared_ptr<WebView> TestWebEngine::requestNewWindow(const NavigationAction& action,
                                                         const WindowFeatures& features) {
    NavigationAction request = action;
    // The target frame is removed whatever the test passed, so the host always sees the action as
    // asking for a new window.
    request.targetFrame.reset();
    return host_.createWebView(request, features);
}

std::shared_ptr<const TestWebEngine::PanelOutcome> TestWebEngine::alert(const std::string& message) {
    // The callback shares the outcome; completed stays false until the delegate calls back. It is
    // returned const, so only the callback fills it in.
    auto outcome = std::make_shared<PanelOutcome>();
    host_.runJavaScriptAlertPanel(message, mainFrame(), [outcome] { outcome->completed = true; });
    return outcome;
}

std::shared_ptr<const TestWebEngine::PanelOutcome> TestWebEngine::confirm(const std::string& message) {
    auto outcome = std::make_shared<PanelOutcome>();
    host_.runJavaScriptConfirmPanel(message, mainFrame(), [outcome](bool confirmed) {
        outcome->completed = true;
        outcome->confirmed = confirmed;
    });
    return outcome;
}

std::shared_ptr<const TestWebEngine::PanelOutcome> TestWebEngine::prompt(
    const std::string& message, const std::optional<std::string>& defaultText) {
    auto outcome = std::make_shared<PanelOutcome>();
    host_.runJavaScriptTextInputPanel(message, defaultText, mainFrame(), [outcome](std::optional<std::string> text) {
        outcome->completed = true;
        outcome->text = std::move(text);
    });
    return outcome;
}

void TestWebEngine::close() { host_.webViewDidClose(); }

void TestWebEngine::postScriptMessage(const std::string& name, const Json& body, bool mainFrame) {
    FrameInfo frame = this->mainFrame();
    // The frame keeps the page's current URL even for a subframe message; only the main-frame flag
    // changes.
    frame.isMainFrame = mainFrame;
    host_.didReceiveScriptMessage(name, body, frame);
}

// ---------------------------------------------------------------- backend

std::unique_ptr<platform::web::WebEngine> TestWebBackend::createEngine(
    platform::web::WebEngineHost& host, const std::shared_ptr<WebViewConfiguration>& configuration) {
    return std::make_unique<TestWebEngine>(host, configuration);
}

void TestWebBackend::removeWebsiteData(const std::set<platform::web::WebsiteDataType>& types, double modifiedSince,
                                       std::function<void()> completion) {
    std::size_t loads = 0;
    // Sums loads over the engines alive at this moment, so a test can tell whether the removal
    // came before or after a given load.
    for (const auto* engine : engines_) loads += engine->loads().size();
    removals_.push_back({types, modifiedSince, loads});
    // The completion is posted, not called, so it runs only when the main loop is drained.
    platform::RunLoop::main().post(std::move(completion));
}

TestWeb::TestWeb()
    : backend_(std::make_shared<TestWebBackend>()), previous_(platform::web::WebEngineBackend::installed()) {
    platform::web::WebEngineBackend::install(backend_);
    currentBackend = backend_.get();
    // The bound on content processes ends a page's process as a real engine's would.
    platform::web::ContentProcesses::setTerminator([](WebView& view) {
        // Views whose engine is not a test engine are left untouched.
        if (auto* engine = dynamic_cast<TestWebEngine*>(&view.engine())) engine->terminateProcess();
    });
}

TestWeb::~TestWeb() {
    platform::web::ContentProcesses::setTerminator(nullptr);
    platform::web::WebEngineBackend::install(previous_);
    // The pointer is cleared only while it still names this backend, so destroying an older
    // TestWeb while a newer one lives keeps the newer one current.
    if (currentBackend == backend_.get()) currentBackend = nullptr;
}

TestWebEngine& TestWeb::engineOf(WebView& view) {
    auto* engine = dynamic_cast<TestWebEngine*>(&view.engine());
    // A view whose engine came from another backend fails the cast and raises logic_error.
    if (!engine) throw std::logic_error("the web view was not made with the test web engine");
    return *engine;
}

TestWebEngine* TestWeb::lastEngine() const {
    // Engines append themselves when built and remove themselves when destroyed, so the back is
    // the newest live engine.
    return backend_->engines().empty() ? nullptr : backend_->engines().back();
}

std::shared_ptr<WebView> TestWeb::makeWebView(const std::shared_ptr<WebViewConfiguration>& configuration,
                                              const platform::ui::Rect& frame) {
    return std::make_shared<WebView>(frame, configuration);
}

}  // namespace testsupport
