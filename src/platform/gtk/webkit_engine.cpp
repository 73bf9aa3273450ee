/*
 * Connects a WebKitGTK web view to the platform's WebEngineHost. WebKitEngine owns the view, its
 * settings and its user content manager, and the static handlers in WebKitSignals turn WebKit's
 * signals into host calls: load progress, navigation and response policy, script dialogs,
 * authentication and script messages. A navigation travels from "decide-policy" through
 * decideNavigation, which may first ask the web-process extension which frame a link targets, then
 * to the host, whose answer uses or ignores the held WebKit decision. Callbacks that can outlive
 * the engine check a weak copy of alive_ before touching it. The engine keeps its page's user
 * agent registered with WebKitContext, and the backend at the end creates engines and clears
 * website data through the shared network session.
 */
#include "platform/gtk/webkit_engine.h"

#include "platform/core/json.h"
#include "platform/core/run_loop.h"
#include "platform/core/vq_url.h"
#include "platform/device/device.h"
#include "platform/gtk/webkit_context.h"
#include "platform/web/content_processes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

namespace platform::gtk {

using namespace platform::web;

namespace {

// How long a navigation waits for the web process to say which frame it
// targets before it is taken for the main frame's. The web process answers
// (or the query fails) as soon as it gets to it; this only guards against
// one that never does, and a loaded machine can take seconds to answer.
constexpr guint kFrameQueryTimeoutMs = 10000;

// Maps WebKit's navigation kinds onto the model's; any kind without a case here, WebKit's "other"
// among them, becomes Other.
NavigationType navigationTypeFrom(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
        default: return NavigationType::Other;
    }
}

// Copies the headers in the order the iterator gives them, repeated names included, as name/value
// pairs; a null header block yields an empty list.
HTTPHeaders headersFrom(SoupMessageHeaders* headers) {
    HTTPHeaders result;
    if (!headers) return result;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) result.emplace_back(name, value);
    return result;
}

// A null request gives a default URLRequest. A missing method counts as "GET", so callers compare
// against "GET" without checking for null.
URLRequest requestFrom(WebKitURIRequest* request) {
    URLRequest result;
    if (!request) return result;
    const char* uri = webkit_uri_request_get_uri(request);
    result.url = uri ? uri : "";
    const char* method = webkit_uri_request_get_http_method(request);
    result.httpMethod = method ? method : "GET";
    result.headers = headersFrom(webkit_uri_request_get_http_headers(request));
    return result;
}

// Domain, code and message come from the GError when there is one; the failing URL is set only
// when given, so a null URL leaves that field at its default.
WebError errorFrom(const GError* error, const char* failingURL) {
    WebError result;
    if (error) {
        result.domain = g_quark_to_string(error->domain);
        result.code = error->code;
        result.localizedDescription = error->message ? error->message : "";
    }
    if (failingURL) result.failingURL = failingURL;
    return result;
}

// WebKit refuses these ports (the fetch standard's bad ports, WebKit's
// additions, and 65535) and reports nothing: a page would stay blank.
bool portRefusedByEngine(const std::string& url) {
    static const std::set<int> refused = {
        1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,    42,   43,   53,
        69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,   117,  119,  123,
        135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,   530,  531,  532,
        540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720,  1723, 2049, 3659,
        4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080, 65535};
    // A URL GLib cannot parse is not taken as refused, so it goes on to WebKit's own load.
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    int port = g_uri_get_port(uri);
    std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
    g_uri_unref(uri);
    if (port < 0 || !refused.count(port) || scheme == "file") return false;
    return !(scheme == "ftp" && (port == 21 || port == 22));
}

// CR, LF or NUL in a header name or value could end the header early or start another one; any of
// them rejects the text.
bool validHeaderText(const std::string& text) {
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

// An HTTP product list as WebKit accepts it for its own user agent:
// products ("name" or "name/version") and comments ("(...)") between spaces.
bool isProductList(const std::string& text) {
    // HTTP token characters: ASCII letters and digits plus the listed punctuation.
    auto tokenChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    };
    // `any` records that something other than blanks was seen, so an empty or all-blank text is
    // not a product list.
    std::size_t i = 0, n = text.size();
    bool any = false;
    while (i < n) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        any = true;
        // A comment runs to the ')' that closes its first '(', with `depth` counting nested pairs;
        // a control character, a non-ASCII byte or a missing close rejects the whole text.
        // Example: "(X11; (a)) Foo" reads the comment up to the second ')', then the product
        // "Foo".
        if (text[i] == '(') {
            int depth = 0;
            for (; i < n; ++i) {
                auto c = static_cast<unsigned char>(text[i]);
                if (c < 0x20 || c >= 0x7f) return false;
                if (text[i] == '(') ++depth;
                if (text[i] == ')' && --depth == 0) break;
            }
            if (i == n) return false;
            ++i;
            continue;
        }
        // A product is a non-empty token, optionally followed by "/" and a non-empty version, and
        // it must end at a blank or at the end. Example: "Mozilla/5.0 (X11)" passes; "Mozilla/"
        // fails at the empty version; "Foo(bar)" fails because '(' follows the token directly.
        std::size_t start = i;
        while (i < n && tokenChar(text[i])) ++i;
        if (i == start) return false;
        if (i < n && text[i] == '/') {
            std::size_t version = ++i;
            while (i < n && tokenChar(text[i])) ++i;
            if (i == version) return false;
        }
        if (i < n && text[i] != ' ' && text[i] != '\t') return false;
    }
    return any;
}

// Names the scheme for the challenge's authenticationMethod; a scheme without a case here is
// reported as "Other".
const char* authenticationMethodName(WebKitAuthenticationScheme scheme) {
    switch (scheme) {
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC: return "Basic";
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST: return "Digest";
        case WEBKIT_AUTHENTICATION_SCHEME_HTML_FORM: return "HTMLForm";
        case WEBKIT_AUTHENTICATION_SCHEME_NTLM: return "NTLM";
        case WEBKIT_AUTHENTICATION_SCHEME_NEGOTIATE: return "Negotiate";
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED: return "ClientCertificate";
        case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED: return "ServerTrust";
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED: return "ClientCertificatePIN";
        default: return "Other";
    }
}

using DecisionRef = std::shared_ptr<WebKitPolicyDecision>;

// Takes a reference of its own, so the decision lives on after the signal handler returns, until
// the host answers; the deleter drops it when the last copy of the answering handler goes.
DecisionRef holdDecision(WebKitPolicyDecision* decision) {
    g_object_ref(decision);
    return DecisionRef(decision, [](WebKitPolicyDecision* d) { g_object_unref(d); });
}

// Carries the completion through the C callback's gpointer; onEvaluated takes ownership and
// deletes it.
struct EvaluationData {
    JavaScriptCompletion completion;
};

// Owning the data from the first line frees it on every return path. Without a value, the
// completion gets no result and the call's error. With one, the value is turned into JSON text and
// parsed; text that is missing or fails to parse gives a failure instead of a result.
void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<EvaluationData> evaluation(static_cast<EvaluationData*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        WebError failure = errorFrom(error, nullptr);
        if (error) g_error_free(error);
        evaluation->completion(std::nullopt, failure);
        return;
    }
    std::optional<Json> json;
    std::optional<WebError> failure;
    // An undefined result reaches the completion as neither a value nor an error.
    if (!jsc_value_is_undefined(value)) {
        char* text = jsc_value_to_json(value, 0);
        std::optional<Json> parsed = text ? parseJson(text) : std::nullopt;
        g_free(text);
        if (parsed)
            json = std::move(parsed);
        else
            failure = WebError{"WebKitJavascriptError", 5,
                               "JavaScript execution returned a result of an unsupported type", std::nullopt};
    }
    // The value was only needed for its JSON text; the reference the finish call returned is
    // dropped here.
    g_object_unref(value);
    evaluation->completion(json, failure);
}

// One query is shared by its timeout source and the reply callback. Whichever comes first calls
// `done`; the other then finds `finished` set and does nothing.
struct FrameQuery {
    std::function<void(WebKitEngine::TargetFrame)> done;
    guint timeout = 0;
    bool finished = false;

    // Moving `done` out before calling it means its captures (a held policy decision among them)
    // are released once it has run, even while the other holder still keeps the query alive.
    void finish(WebKitEngine::TargetFrame target) {
        if (finished) return;
        finished = true;
        // When the timeout itself finishes the query it has already zeroed `timeout`, so a source
        // is removed here only when the reply came first.
        if (timeout) g_source_remove(timeout);
        timeout = 0;
        auto callback = std::move(done);
        callback(target);
    }
};

// The one value of a web process's reply to a message (`type` such as
// "(b)"), or `fallback` when there is no reply or it has another form.
template <typename T>
T replyValue(GObject* source, GAsyncResult* result, const char* type, T fallback) {
    // The error is freed on every path; the value stays `fallback` when there is no reply or its
    // parameters have another type. Example: with type "(i)", a reply of (2) gives 2, while a
    // reply of (true) gives the fallback.
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
    T value = fallback;
    if (reply) {
        GVariant* parameters = webkit_user_message_get_parameters(reply);
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(type)))
            g_variant_get(parameters, type, &value);
        g_object_unref(reply);
    }
    if (error) g_error_free(error);
    return value;
}

}  // namespace

// ---------------------------------------------------------------- signals

struct WebKitEngine::MessageHandler {
    // The engine to report to, the name the handler was registered under, and the signal id needed
    // to disconnect it again.
    WebKitEngine* engine;
    std::string name;
    gulong signal = 0;
};

// Static handlers for the view's signals; each is connected with the engine as its last argument
// and reads or updates the engine's members directly.
struct WebKitSignals {
    // The extension tells whether the page is at its top (pulls start
    // there), and which links with a port the top frame followed.
    static gboolean pageMessage(WebKitWebView*, WebKitUserMessage* message, WebKitEngine* self) {
        // A port-link message is taken (TRUE) even when its parameters have another form; a name
        // that is neither of the two returns FALSE, so other handlers may see the message.
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (g_strcmp0(webkit_user_message_get_name(message), kPortLinkMessage) == 0) {
            if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
                const char* url = nullptr;
                g_variant_get(parameters, "(&s)", &url);
                self->followedPortLink(url ? url : "");
            }
            return TRUE;
        }
        if (g_strcmp0(webkit_user_message_get_name(message), kPageTopMessage) != 0) return FALSE;
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
            gboolean atTop = TRUE;
            g_variant_get(parameters, "(b)", &atTop);
            self->host_.setPageAtTop(atTop);
        }
        return TRUE;
    }

    // For the three kinds handled, returning TRUE leaves the decision waiting until the host's
    // answer uses or ignores it; any other kind returns FALSE and is left to WebKit.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 WebKitEngine* self) {
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: self->decideNavigation(decision, false); return TRUE;
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: self->decideNavigation(decision, true); return TRUE;
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: self->decideResponse(decision); return TRUE;
            default: return FALSE;
        }
    }

    // provisional_ is true from STARTED until COMMITTED, FINISHED or a failure; committedOnce_ is
    // set at the first commit and never cleared; failed_ is cleared at each start, so only the
    // FINISHED that follows a failure is suppressed.
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, WebKitEngine* self) {
        auto& host = self->host_;
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                self->provisional_ = true;
                self->failed_ = false;
                host.didStartProvisionalNavigation();
                break;
            case WEBKIT_LOAD_REDIRECTED: host.didReceiveServerRedirect(); break;
            case WEBKIT_LOAD_COMMITTED:
                self->provisional_ = false;
                self->committedOnce_ = true;
                host.didCommitNavigation();
                break;
            case WEBKIT_LOAD_FINISHED:
                self->provisional_ = false;
                // A failed load has been reported already; WebKit still says "finished".
                if (!self->failed_) host.didFinishNavigation();
                break;
        }
    }

    // Any failure not reported at the commit event is taken as provisional and goes to
    // didFailProvisionalNavigation; one at commit goes to didFailNavigation. Setting failed_ keeps
    // the FINISHED that WebKit sends next from being reported as a success.
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, const char* failingURI, GError* error,
                               WebKitEngine* self) {
        bool provisional = event != WEBKIT_LOAD_COMMITTED;
        self->provisional_ = false;
        self->failed_ = true;
        WebError failure = errorFrom(error, failingURI);
        if (provisional)
            self->host_.didFailProvisionalNavigation(failure);
        else
            self->host_.didFailNavigation(failure);
        // No error page of WebKit's own: the delegate decides what the page shows.
        return TRUE;
    }

    // A null URI reaches the host as no URL rather than as an empty one.
    static void uriChanged(WebKitWebView* view, GParamSpec*, WebKitEngine* self) {
        const char* uri = webkit_web_view_get_uri(view);
        self->host_.setURL(uri ? std::optional<std::string>(uri) : std::nullopt);
    }

    // A null title reaches the host as no title rather than an empty one.
    static void titleChanged(WebKitWebView* view, GParamSpec*, WebKitEngine* self) {
        const char* title = webkit_web_view_get_title(view);
        self->host_.setTitle(title ? std::optional<std::string>(title) : std::nullopt);
    }

    static void progressChanged(WebKitWebView* view, GParamSpec*, WebKitEngine* self) {
        self->host_.setEstimatedProgress(webkit_web_view_get_estimated_load_progress(view));
    }

    static void loadingChanged(WebKitWebView* view, GParamSpec*, WebKitEngine* self) {
        self->host_.setLoading(webkit_web_view_is_loading(view));
    }

    // Any change to the back-forward list refreshes both the can-go-back and can-go-forward states
    // at once.
    static void historyChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, WebKitEngine* self) {
        self->updateBackForward();
    }

    // Moves the page's user agent from the old id to the new one, so the extension in the new
    // process puts it on the page's requests.
    static void pageIdChanged(WebKitWebView* view, GParamSpec*, WebKitEngine* self) {
        // The view moved to another web process, where its page has a new id.
        guint64 id = webkit_web_view_get_page_id(view);
        if (id == self->pageId_) return;
        WebKitContext::forgetPage(self->pageId_);
        self->pageId_ = id;
        WebKitContext::setPageUserAgent(id, self->userAgent_);
    }

    // Clearing provisional_ keeps a later redirect decision from being taken as the continuation
    // of the dead process's load.
    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, WebKitEngine* self) {
        self->provisional_ = false;
        self->host_.webContentProcessDidTerminate();
    }

    // The host makes the new view from the action with no target frame, as new-window decisions
    // are asked. Returning nullptr, when the host declines or the view is not related to this one,
    // means WebKit opens no window.
    static GtkWidget* create(WebKitWebView* view, WebKitNavigationAction* action, WebKitEngine* self) {
        NavigationAction request = self->actionFrom(action);
        request.targetFrame.reset();
        auto created = self->host_.createWebView(request, WindowFeatures{});
        if (!created) return nullptr;
        auto* engine = WebKitEngine::of(*created);
        // WebKit opens the window only in a view made as this one's relative.
        if (!engine || engine->relatedView_ != view) {
            std::fprintf(stderr, "vqapp: the web view for a new window is not related to its opener\n");
            return nullptr;
        }
        // The engine keeps its own reference: WebKit takes none of the one
        // handed back (it would be a widget's floating one).
        return GTK_WIDGET(engine->view_);
    }

    // WebKit's own answer would be a password dialog that holds the load;
    // the delegate answers instead, and WebKit never gets a credential.
    static gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, WebKitEngine* self) {
        // WebKit tells only whether this is a retry, so previousFailureCount is 0 or 1. Saving
        // credentials is turned off, and the request is referenced so the host can answer after
        // the signal has returned.
        AuthenticationChallenge challenge;
        const char* host = webkit_authentication_request_get_host(request);
        challenge.host = host ? host : "";
        challenge.port = static_cast<int>(webkit_authentication_request_get_port(request));
        const char* realm = webkit_authentication_request_get_realm(request);
        challenge.realm = realm ? realm : "";
        challenge.authenticationMethod = authenticationMethodName(webkit_authentication_request_get_scheme(request));
        challenge.isProxy = webkit_authentication_request_is_for_proxy(request);
        challenge.previousFailureCount = webkit_authentication_request_is_retry(request) ? 1 : 0;
        webkit_authentication_request_set_can_save_credentials(request, FALSE);
        g_object_ref(request);
        auto held = std::shared_ptr<WebKitAuthenticationRequest>(
            request, [](WebKitAuthenticationRequest* r) { g_object_unref(r); });
        self->host_.didReceiveAuthenticationChallenge(challenge, [held](AuthChallengeDisposition disposition) {
            if (disposition == AuthChallengeDisposition::CancelAuthenticationChallenge)
                webkit_authentication_request_cancel(held.get());
            else
                // No credential: the request goes on unauthenticated and the
                // server's own answer arrives.
                webkit_authentication_request_authenticate(held.get(), nullptr);
        });
        return TRUE;
    }

    // WebKit asks the view to close (window.close()); the host decides what closing means.
    static void close(WebKitWebView*, WebKitEngine* self) { self->host_.webViewDidClose(); }

    // The dialog is referenced and shared by every completion handed to the host; when the last
    // copy goes, the close is scheduled on an idle and the reference is dropped by that idle's
    // destroy function. The alert's completion captures `held` only to keep the dialog open until
    // the host calls it and lets it go.
    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, WebKitEngine* self) {
        webkit_script_dialog_ref(dialog);
        // Closing the dialog lets the page go on; that happens when the last
        // holder of the completion lets go.
        auto held = std::shared_ptr<WebKitScriptDialog>(dialog, [](WebKitScriptDialog* d) {
            // Never inside the signal itself: WebKit waits for it to return first.
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    webkit_script_dialog_close(static_cast<WebKitScriptDialog*>(data));
                    return G_SOURCE_REMOVE;
                },
                d, [](gpointer data) { webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(data)); });
        });
        const char* text = webkit_script_dialog_get_message(dialog);
        std::string message = text ? text : "";
        // Every dialog is reported as coming from the main frame, with the view's current URL.
        FrameInfo frame = self->mainFrameInfo();
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_ALERT: self->host_.runJavaScriptAlertPanel(message, frame, [held] {}); break;
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                self->host_.runJavaScriptConfirmPanel(message, frame, [held](bool confirmed) {
                    webkit_script_dialog_confirm_set_confirmed(held.get(), confirmed);
                });
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT: {
                const char* defaultText = webkit_script_dialog_prompt_get_default_text(dialog);
                self->host_.runJavaScriptTextInputPanel(
                    message, defaultText ? std::optional<std::string>(defaultText) : std::nullopt, frame,
                    [held](std::optional<std::string> answer) {
                        // Without a text the page's prompt() gives null.
                        if (answer) webkit_script_dialog_prompt_set_text(held.get(), answer->c_str());
                    });
                break;
            }
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            default:
                // Leaving a page is never held up by the page.
                webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
                break;
        }
        return TRUE;
    }

    // `body` stays a default Json when the value is undefined or its JSON text does not parse.
    // `handler` points at an entry of messageHandlers_, whose signal is disconnected before the
    // entry is erased.
    static void scriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitEngine::MessageHandler* handler) {
        Json body;
        if (value && !jsc_value_is_undefined(value)) {
            char* text = jsc_value_to_json(value, 0);
            if (text) body = parseJson(text).value_or(Json());
            g_free(text);
        }
        WebKitEngine* self = handler->engine;
        self->host_.didReceiveScriptMessage(handler->name, body, self->mainFrameInfo());
    }
};

// ---------------------------------------------------------------- engine

WebKitEngine::WebKitEngine(WebEngineHost& host, const std::shared_ptr<WebViewConfiguration>& configuration)
    : host_(host), configuration_(configuration) {
    // The settings are set from the configuration once, here; back-forward gestures stay off until
    // setAllowsBackForwardNavigationGestures turns them on.
    settings_ = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings_, configuration->preferences.javaScriptEnabled);
    webkit_settings_set_javascript_can_open_windows_automatically(
        settings_, configuration->preferences.javaScriptCanOpenWindowsAutomatically);
    webkit_settings_set_media_playback_allows_inline(settings_, configuration->allowsInlineMediaPlayback);
    webkit_settings_set_media_playback_requires_user_gesture(settings_, configuration->mediaPlaybackRequiresUserAction);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings_, FALSE);

    contentManager_ = webkit_user_content_manager_new();

    // A view opened for a page is made as its opener's relative, which create() checks for; it is
    // created without a web context or network session of its own.
    if (auto opener = configuration->relatedWebView.lock())
        if (auto* openerEngine = WebKitEngine::of(*opener)) relatedView_ = openerEngine->view_;

    WebKitWebContext* context = WebKitContext::shared();
    if (relatedView_) {
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relatedView_, "settings", settings_,
                                             "user-content-manager", contentManager_, nullptr));
    } else {
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session",
                                             WebKitContext::networkSession(), "settings", settings_,
                                             "user-content-manager", contentManager_, nullptr));
    }
    // Sinks the floating reference, so the engine holds one strong reference until the
    // destructor's idle drops it.
    g_object_ref_sink(view_);
    // The page id under which WebKitContext keeps this page's user agent; pageIdChanged keeps it
    // current.
    pageId_ = webkit_web_view_get_page_id(view_);

    // Registered as observer first, so content the controller changes after the initial sync is
    // synced again through userContentDidChange.
    configuration_->userContentController->addObserver(this);
    syncUserContent();
    connectSignals();
}

// alive_ is reset first, so every pending callback holding a weak copy finds it expired. Signals
// are then disconnected by data, so none reaches the destroyed engine, and each message handler is
// disconnected before its name is unregistered.
WebKitEngine::~WebKitEngine() {
    alive_.reset();
    configuration_->userContentController->removeObserver(this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
    for (auto& [name, handler] : messageHandlers_) {
        g_signal_handler_disconnect(contentManager_, handler->signal);
        webkit_user_content_manager_unregister_script_message_handler(contentManager_, name.c_str(), nullptr);
    }
    messageHandlers_.clear();
    // Drops this page's user agent from what new web processes are told at launch.
    WebKitContext::forgetPage(pageId_);
    webkit_web_view_stop_loading(view_);
    // The view may be inside one of its own signals now (a delegate dropped
    // the last owner): let it go once that has returned.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            // Runs once the current signal has returned; the view's reference is dropped
            // afterwards by g_object_unref as the idle's destroy function, once the widget is out
            // of its parent.
            auto* widget = GTK_WIDGET(data);
            // A container that still shows the page lets go of it the way it
            // expects to be told.
            if (GtkWidget* parent = gtk_widget_get_parent(widget)) {
                if (GTK_IS_WINDOW(parent))
                    gtk_window_set_child(GTK_WINDOW(parent), nullptr);
                else if (GTK_IS_FIXED(parent))
                    gtk_fixed_remove(GTK_FIXED(parent), widget);
                else if (GTK_IS_BOX(parent))
                    gtk_box_remove(GTK_BOX(parent), widget);
                else
                    gtk_widget_unparent(widget);
            }
            return G_SOURCE_REMOVE;
        },
        view_, g_object_unref);
    g_object_unref(contentManager_);
    g_object_unref(settings_);
}

// Null when the view's engine is of another kind.
WebKitEngine* WebKitEngine::of(WebView& view) { return dynamic_cast<WebKitEngine*>(&view.engine()); }

// Every handler is connected with `this` as data, which lets the destructor disconnect them all
// with one call per object.
void WebKitEngine::connectSignals() {
    g_signal_connect(view_, "decide-policy", G_CALLBACK(WebKitSignals::decidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(WebKitSignals::loadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(WebKitSignals::loadFailed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(WebKitSignals::uriChanged), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(WebKitSignals::titleChanged), this);
    g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(WebKitSignals::progressChanged), this);
    g_signal_connect(view_, "notify::is-loading", G_CALLBACK(WebKitSignals::loadingChanged), this);
    g_signal_connect(view_, "notify::page-id", G_CALLBACK(WebKitSignals::pageIdChanged), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(WebKitSignals::processTerminated), this);
    g_signal_connect(view_, "create", G_CALLBACK(WebKitSignals::create), this);
    g_signal_connect(view_, "close", G_CALLBACK(WebKitSignals::close), this);
    g_signal_connect(view_, "authenticate", G_CALLBACK(WebKitSignals::authenticate), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(WebKitSignals::scriptDialog), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed", G_CALLBACK(WebKitSignals::historyChanged),
                     this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(WebKitSignals::pageMessage), this);
}

// Returns a script that overrides navigator.userAgent and navigator.appVersion with getters on the
// navigator's prototype.
std::string WebKitEngine::userAgentScript(const std::string& userAgent) {
    // The text goes in as a JSON string literal with every non-ASCII
    // character escaped, so no user agent can end the literal early.
    std::string literal = Json(userAgent).dump(-1, ' ', true, Json::error_handler_t::replace);
    // appVersion drops a leading "Mozilla/" (8 characters): "Mozilla/5.0 (X11)" gives "5.0 (X11)",
    // and a text without that prefix is used whole. The try/catch in def keeps a property that
    // cannot be redefined from stopping the script.
    return "(function(){var ua=" + literal +
           ";function def(o,k,v){try{Object.defineProperty(o,k,{get:function(){return v},configurable:true});}"
           "catch(e){}}"
           "var p=Object.getPrototypeOf(navigator);def(p,'userAgent',ua);"
           "def(p,'appVersion',ua.indexOf('Mozilla/')===0?ua.substring(8):ua);})();";
}

void WebKitEngine::userContentDidChange() { syncUserContent(); }

// Every script is removed and added again, so the manager always matches userAgent_ and the
// controller's current list; the user-agent script, when there is one, is added first, then the
// controller's scripts in their order.
void WebKitEngine::syncUserContent() {
    webkit_user_content_manager_remove_all_scripts(contentManager_);
    if (userAgent_) {
        WebKitUserScript* script =
            webkit_user_script_new(userAgentScript(*userAgent_).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(contentManager_, script);
        webkit_user_script_unref(script);
    }
    auto& controller = *configuration_->userContentController;
    for (const auto& userScript : controller.userScripts()) {
        WebKitUserScript* script = webkit_user_script_new(
            userScript.source.c_str(),
            userScript.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            userScript.injectionTime == UserScriptInjectionTime::AtDocumentStart
                ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
            nullptr, nullptr);
        webkit_user_content_manager_add_script(contentManager_, script);
        webkit_user_script_unref(script);
    }

    // Handlers whose names the controller no longer lists are disconnected and unregistered; those
    // still listed stay connected as they are.
    auto names = controller.scriptMessageHandlerNames();
    for (auto it = messageHandlers_.begin(); it != messageHandlers_.end();) {
        if (std::find(names.begin(), names.end(), it->first) != names.end()) {
            ++it;
            continue;
        }
        g_signal_handler_disconnect(contentManager_, it->second->signal);
        webkit_user_content_manager_unregister_script_message_handler(contentManager_, it->first.c_str(), nullptr);
        it = messageHandlers_.erase(it);
    }
    for (const auto& name : names) {
        if (messageHandlers_.count(name)) continue;
        // A name WebKit refuses is not stored, so the next sync tries it again.
        if (!webkit_user_content_manager_register_script_message_handler(contentManager_, name.c_str(), nullptr))
            continue;
        auto handler = std::make_unique<MessageHandler>(MessageHandler{this, name, 0});
        // The signal's detail limits this connection to messages posted to this handler's name.
        std::string signal = "script-message-received::" + name;
        handler->signal =
            g_signal_connect(contentManager_, signal.c_str(), G_CALLBACK(WebKitSignals::scriptMessage), handler.get());
        messageHandlers_[name] = std::move(handler);
    }
}

// ---- loading

void WebKitEngine::rememberLoad(const std::string& url) {
    // Keeps the last eight loads the engine started; a ninth pushes out the oldest.
    ownLoads_.push_back(url);
    if (ownLoads_.size() > 8) ownLoads_.erase(ownLoads_.begin());
}

// The first match is removed, so each remembered load answers one navigation decision.
bool WebKitEngine::consumeLoad(const std::string& url) {
    for (auto it = ownLoads_.begin(); it != ownLoads_.end(); ++it) {
        // WebKit hands a load back in its own writing ("http://host" gains
        // a "/", scheme and host in lower case) and with any fragment.
        if (VQUrl::sameUrl(*it, url, VQUrl::Fragment::Ignore, VQUrl::TrailingSlash::Ignore)) {
            ownLoads_.erase(it);
            return true;
        }
    }
    return false;
}

void WebKitEngine::loadRequest(const URLRequest& request) {
    // An empty method counts as GET. A request with another method that came from a page's form
    // asks the page to submit it again; any other is loaded as a GET, its body dropped.
    bool get = request.httpMethod.empty() || request.httpMethod == "GET";
    if (!get && request.pageSubmission) {
        continueSubmission(request);
        return;
    }
    if (!get)
        std::fprintf(stderr, "vqapp: a request with a body can only come from the page; %s %s is loaded with GET\n",
                     request.httpMethod.c_str(), request.url.c_str());
    loadWithGet(request);
}

// `Pending` lives on the heap until the reply callback takes it. A reply of (true) means the
// extension submitted the form; no reply or (false) falls back to a GET load, unless the engine is
// gone by then.
void WebKitEngine::continueSubmission(const URLRequest& request) {
    struct Pending {
        std::weak_ptr<char> alive;
        WebKitEngine* engine;
        URLRequest request;
    };
    webkit_web_view_send_message_to_page(
        view_, webkit_user_message_new(kResubmitMessage, g_variant_new("(s)", request.url.c_str())), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            gboolean submitted = replyValue<gboolean>(source, result, "(b)", FALSE);
            if (submitted || pending->alive.expired()) return;
            // The form is gone (the page moved on or removed it): its data with it.
            std::fprintf(stderr, "vqapp: the page's form for %s is gone; it is loaded with GET\n",
                         pending->request.url.c_str());
            pending->engine->loadWithGet(pending->request);
        },
        new Pending{alive_, this, request});
}

void WebKitEngine::loadWithGet(const URLRequest& request) {
    // WebKit would drop a load to these ports silently, so the host is told of a failure instead.
    if (portRefusedByEngine(request.url)) {
        failRefusedPort(request.url);
        return;
    }
    WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest)) {
        for (const auto& [name, value] : request.headers) {
            // Headers that are empty or hold a line break or NUL are skipped, each logged; the
            // others replace any header of the same name.
            if (name.empty() || !validHeaderText(name) || !validHeaderText(value)) {
                std::fprintf(stderr, "vqapp: header \"%s\" dropped: it holds a line break\n", name.c_str());
                continue;
            }
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
    }
    // Remembered before the load starts, so its navigation decision is recognised as the engine's
    // own.
    rememberLoad(webkit_uri_request_get_uri(uriRequest));
    // Sizing comes before the load, so the page lays out at the size it will be shown at.
    sizeOffScreen();
    webkit_web_view_load_request(view_, uriRequest);
    g_object_unref(uriRequest);
}

// WebKit dropped a followed link to a port it refuses, unasked: the
// navigation policy still has its say, and a load in place fails.
void WebKitEngine::followedPortLink(const std::string& url) {
    // Only for ports WebKit refuses. The host decides as for a main-frame link click; Allow
    // reports the failure, and any other answer, or an engine gone by then, does nothing.
    if (!portRefusedByEngine(url)) return;
    NavigationAction action;
    action.navigationType = NavigationType::LinkActivated;
    action.request.url = url;
    action.targetFrame = FrameInfo{true, action.request};
    std::weak_ptr<char> alive = alive_;
    host_.decidePolicyForNavigationAction(action, [this, alive, url](NavigationActionPolicy policy) {
        if (policy == NavigationActionPolicy::Allow && !alive.expired()) failRefusedPort(url);
    });
}

// The load fails as any other that never reached the server, a moment
// later as WebKit's own failures come.
void WebKitEngine::failRefusedPort(const std::string& url) {
    // Posted to the run loop, so the host hears of the start and the failure after the current
    // call has returned, and only while the engine lives.
    std::weak_ptr<char> alive = alive_;
    RunLoop::main().post([this, alive, url] {
        if (alive.expired()) return;
        host_.didStartProvisionalNavigation();
        host_.didFailProvisionalNavigation(WebError{"WebKitPolicyError", WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT,
                                                    "Not allowed to use restricted network port", url});
    });
}

// The base URL, or "about:blank" without one, is remembered so the load's navigation decision
// counts as the engine's own.
void WebKitEngine::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) {
    sizeOffScreen();
    rememberLoad(baseURL && !baseURL->empty() ? *baseURL : "about:blank");
    webkit_web_view_load_html(view_, html.c_str(), baseURL && !baseURL->empty() ? baseURL->c_str() : nullptr);
}

void WebKitEngine::viewSizeChanged() { sizeOffScreen(); }

// A page loaded where no window shows it yet (pages handed over at once,
// pushed under a full-screen screen) lays itself out at the size it will be
// shown at, not at nothing: the widget takes the web view's size itself
// until a window places it.
void WebKitEngine::sizeOffScreen() {
    // Only while the widget has no parent. The host view's frame is rounded to whole pixels: 320.4
    // by 0.6 gives 320 by 1 and is applied, while a height of 0.4 gives 0 and nothing is done. An
    // unchanged size is not allocated again.
    GtkWidget* widget = GTK_WIDGET(view_);
    if (gtk_widget_get_parent(widget)) return;
    ui::Size size = host_.hostWebView().frame().size();
    int width = static_cast<int>(std::lround(size.width)), height = static_cast<int>(std::lround(size.height));
    if (width < 1 || height < 1) return;
    if (gtk_widget_get_width(widget) == width && gtk_widget_get_height(widget) == height) return;
    int min = 0, nat = 0;
    // GTK wants a widget measured before it is given a size.
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &min, &nat, nullptr, nullptr);
    GtkAllocation a{0, 0, width, height};
    gtk_widget_size_allocate(widget, &a, -1);
}

void WebKitEngine::stopLoading() { webkit_web_view_stop_loading(view_); }

void WebKitEngine::reload() { webkit_web_view_reload(view_); }

void WebKitEngine::goBack() { webkit_web_view_go_back(view_); }

void WebKitEngine::goForward() { webkit_web_view_go_forward(view_); }

// Without a completion the script runs and its result is never fetched.
void WebKitEngine::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) {
    if (!completion) {
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return;
    }
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, onEvaluated, new EvaluationData{std::move(completion)});
}

// The extension and the page script get the text as given, while WebKit's settings get it only
// when it passes isProductList. Example: "App/1.0" goes to the settings as is; "App/" does not, so
// the settings get Device::webViewUserAgent() while pages still read "App/".
void WebKitEngine::setUserAgent(const std::optional<std::string>& userAgent) {
    userAgent_ = userAgent;
    // WebKit takes a user agent it considers a valid product list; for any
    // other the extension and the page script below still give the text.
    // Without one the view reports the device's own web view agent, not
    // WebKit's desktop one.
    std::string agent = userAgent && isProductList(*userAgent) ? *userAgent : Device::webViewUserAgent();
    webkit_settings_set_user_agent(settings_, agent.c_str());
    WebKitContext::setPageUserAgent(pageId_, userAgent);
    syncUserContent();
}

void WebKitEngine::setAllowsBackForwardNavigationGestures(bool allows) {
    webkit_settings_set_enable_back_forward_navigation_gestures(settings_, allows);
}

// Both flags are read from WebKit at once and handed to the host together.
void WebKitEngine::updateBackForward() {
    host_.setBackForwardState(webkit_web_view_can_go_back(view_), webkit_web_view_can_go_forward(view_));
}

// ---- policies

FrameInfo WebKitEngine::mainFrameInfo() const {
    // Only the main frame is described: isMainFrame set and the view's current URL, empty when
    // there is none.
    FrameInfo frame;
    frame.isMainFrame = true;
    const char* uri = webkit_web_view_get_uri(view_);
    frame.request.url = uri ? uri : "";
    return frame;
}

// The target frame is first taken as the main frame; decideNavigation refines it. A form
// submission with any method but GET is marked as a page submission, so loadRequest can send it
// back to the page.
NavigationAction WebKitEngine::actionFrom(WebKitNavigationAction* action) const {
    NavigationAction result;
    result.navigationType = navigationTypeFrom(webkit_navigation_action_get_navigation_type(action));
    result.request = requestFrom(webkit_navigation_action_get_request(action));
    result.request.pageSubmission =
        result.navigationType == NavigationType::FormSubmitted && result.request.httpMethod != "GET";
    result.targetFrame = FrameInfo{true, result.request};
    return result;
}

// The answer captures the user agent as it is at decision time. Branch order: a new window has no
// target frame; the engine's own load, any load before the first commit, back-forward and reload
// are taken as the main frame's; a redirect is the main frame's only during a provisional load;
// otherwise the extension is asked only when the host needs the target frame.
void WebKitEngine::decideNavigation(WebKitPolicyDecision* decision, bool newWindow) {
    WebKitNavigationAction* webkitAction =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    NavigationAction action = actionFrom(webkitAction);
    DecisionRef held = holdDecision(decision);
    // Allow first tells WebKitContext the navigating user agent, then uses the decision; any other
    // answer ignores it.
    ActionDecisionHandler handler = [held, userAgent = userAgent_](NavigationActionPolicy policy) {
        if (policy == NavigationActionPolicy::Allow) {
            // WebKit may now move the view to another process: its requests
            // there must carry the same user agent.
            WebKitContext::setNavigatingUserAgent(userAgent);
            webkit_policy_decision_use(held.get());
        } else {
            webkit_policy_decision_ignore(held.get());
        }
    };
    if (newWindow) {
        action.targetFrame.reset();
        host_.decidePolicyForNavigationAction(action, handler);
        return;
    }
    const std::string& url = action.request.url;
    // Only loads that are not new windows are matched against the engine's own, so a remembered
    // load stays for its own decision.
    bool ownLoad = consumeLoad(url);
    if (ownLoad || !committedOnce_ || action.navigationType == NavigationType::BackForward ||
        action.navigationType == NavigationType::Reload) {
        host_.decidePolicyForNavigationAction(action, handler);
        return;
    }
    if (webkit_navigation_action_is_redirect(webkitAction)) {
        // A redirect continues a provisional load; only the main frame's is visible here.
        action.targetFrame->isMainFrame = provisional_;
        host_.decidePolicyForNavigationAction(action, handler);
        return;
    }
    if (!host_.needsTargetFrame(url)) {
        host_.decidePolicyForNavigationAction(action, handler);
        return;
    }
    std::weak_ptr<char> alive = alive_;
    // If the engine is gone, the decision is still answered (Cancel), which lets go of it.
    queryTargetFrame(url, [this, alive, action, handler](TargetFrame target) mutable {
        if (alive.expired()) {
            handler(NavigationActionPolicy::Cancel);
            return;
        }
        // No page asked for a frame's first empty document: it is no link to decide on.
        if (target == TargetFrame::FirstDocument) {
            handler(NavigationActionPolicy::Allow);
            return;
        }
        action.targetFrame->isMainFrame = target == TargetFrame::Main;
        host_.decidePolicyForNavigationAction(action, handler);
    });
}

// The timer and the reply each hold a copy of the shared query, each freed by its own callback or
// destroy function. After the timeout the navigation is taken as the main frame's. A reply of 0
// means a subframe and 2 a frame's first document; anything else, the fallback -1 included, means
// the main frame.
void WebKitEngine::queryTargetFrame(const std::string& url, std::function<void(TargetFrame)> done) {
    auto query = std::make_shared<FrameQuery>();
    query->done = std::move(done);
    query->timeout = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kFrameQueryTimeoutMs,
        [](gpointer data) -> gboolean {
            auto query = *static_cast<std::shared_ptr<FrameQuery>*>(data);
            query->timeout = 0;
            query->finish(TargetFrame::Main);
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<FrameQuery>(query),
        [](gpointer data) { delete static_cast<std::shared_ptr<FrameQuery>*>(data); });
    webkit_web_view_send_message_to_page(
        view_, webkit_user_message_new(kFrameQueryMessage, g_variant_new("(s)", url.c_str())), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<FrameQuery>> query(static_cast<std::shared_ptr<FrameQuery>*>(data));
            int answer = replyValue<int>(source, result, "(i)", -1);
            // Unknown counts as the main frame: most navigations are.
            (*query)->finish(answer == 0   ? TargetFrame::Sub
                             : answer == 2 ? TargetFrame::FirstDocument
                                           : TargetFrame::Main);
        },
        new std::shared_ptr<FrameQuery>(query));
}

// The response's details are copied for the host; the decision is held until the host's answer
// uses it (Allow) or ignores it (anything else).
void WebKitEngine::decideResponse(WebKitPolicyDecision* decision) {
    auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
    NavigationResponse result;
    const char* uri = webkit_uri_response_get_uri(response);
    result.url = uri ? uri : "";
    result.statusCode = static_cast<int>(webkit_uri_response_get_status_code(response));
    const char* mime = webkit_uri_response_get_mime_type(response);
    result.mimeType = mime ? mime : "";
    result.isForMainFrame = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
    result.canShowMIMEType = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
    result.headers = headersFrom(webkit_uri_response_get_http_headers(response));
    DecisionRef held = holdDecision(decision);
    host_.decidePolicyForNavigationResponse(result, [held](NavigationResponsePolicy policy) {
        if (policy == NavigationResponsePolicy::Allow)
            webkit_policy_decision_use(held.get());
        else
            webkit_policy_decision_ignore(held.get());
    });
}

// ---------------------------------------------------------------- backend

namespace {

// Makes a WebKitEngine for each web view and clears website data in the shared network session.
class WebKitBackend : public WebEngineBackend {
public:
    std::unique_ptr<WebEngine> createEngine(WebEngineHost& host,
                                            const std::shared_ptr<WebViewConfiguration>& configuration) override {
        return std::make_unique<WebKitEngine>(host, configuration);
    }

    // Each requested type adds its WebKit flag. With no flags, nothing is cleared and the
    // completion is posted, so it still comes after the call returns. The completion runs after
    // the clear whether or not it succeeded; a failure is only logged.
    void removeWebsiteData(const std::set<WebsiteDataType>& types, double modifiedSince,
                           std::function<void()> completion) override {
        int flags = 0;
        for (auto type : types) {
            switch (type) {
                case WebsiteDataType::DiskCache: flags |= WEBKIT_WEBSITE_DATA_DISK_CACHE; break;
                case WebsiteDataType::MemoryCache: flags |= WEBKIT_WEBSITE_DATA_MEMORY_CACHE; break;
                case WebsiteDataType::OfflineWebApplicationCache:
                    flags |= WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE;
                    break;
                case WebsiteDataType::Cookies: flags |= WEBKIT_WEBSITE_DATA_COOKIES; break;
                case WebsiteDataType::SessionStorage: flags |= WEBKIT_WEBSITE_DATA_SESSION_STORAGE; break;
                case WebsiteDataType::LocalStorage: flags |= WEBKIT_WEBSITE_DATA_LOCAL_STORAGE; break;
                case WebsiteDataType::IndexedDBDatabases: flags |= WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES; break;
            }
        }
        if (!flags) {
            RunLoop::main().post(std::move(completion));
            return;
        }
        // WebKit counts back from now; 0 means everything.
        GTimeSpan span = 0;
        // modifiedSince is in seconds since the epoch, like g_get_real_time's microseconds.
        // Example: now 1000 s and modifiedSince 940 s give a span of 60,000,000 µs. A moment in
        // the future would give zero or less, which is raised to 1 so it never means everything.
        if (modifiedSince > 0) {
            double now = static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC;
            span = std::max<GTimeSpan>(1, static_cast<GTimeSpan>((now - modifiedSince) * G_USEC_PER_SEC));
        }
        WebKitWebsiteDataManager* manager =
            webkit_network_session_get_website_data_manager(WebKitContext::networkSession());
        webkit_website_data_manager_clear(
            manager, static_cast<WebKitWebsiteDataTypes>(flags), span, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
                GError* error = nullptr;
                if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
                    std::fprintf(stderr, "vqapp: website data not removed: %s\n", error ? error->message : "");
                    if (error) g_error_free(error);
                }
                (*done)();
            },
            new std::function<void()>(std::move(completion)));
    }
};

}  // namespace

// Installs the backend, then lets the platform end a view's web content process.
void installWebKitBackend() {
    WebEngineBackend::install(std::make_shared<WebKitBackend>());
    // WebKit reports it through "web-process-terminated", to every view of that process.
    ContentProcesses::setTerminator([](WebView& view) {
        // A view whose engine is not a WebKitEngine is left alone.
        if (auto* engine = WebKitEngine::of(view)) webkit_web_view_terminate_web_process(engine->webKitView());
    });
}

}  // namespace platform::gtk
