// The module WebKit loads into every web content process of the shell.
//
// 1. User agent: WebKit refuses a user agent that is not a valid HTTP
//    product list (the shell's, ending in "VQ-APP/28/7", is not), so each
//    page's user agent comes here (initialisation data for new processes, a message for
//    running ones) and is written into the User-Agent header of every
//    request the page sends.
// 2. Frames: WebKit's navigation actions do not say which frame they
//    navigate. The UI process asks here, while it holds the decision, and
//    the frames of the page answer from what they saw: a link activated or a
//    form submitted and the frame it targets, or a frame element whose
//    source is still loading.
// 3. Scrolling: the UI process hands a pull at the page's top to its own
//    scroll view, so the top frame tells it whenever the page comes to its
//    top or leaves it. It also names the links with a port that it follows,
//    since WebKit drops those to ports it refuses without a word.
//
// 4. Form submissions: a form that posts into a new window which the shell
//    loads in the page instead cannot be sent again from the UI process
//    (WebKit gives no way to send a body from there). The frames remember
//    such submissions, and on the UI process's word the form is submitted
//    again into the top frame, with its method and data.
//
// Everything runs on the web process's main thread.

#include <webkit/webkit-web-process-extension.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names shared with the UI process (src/platform/gtk/webkit_context.cpp).
constexpr const char* kUserAgentMessage = "vq-user-agent";  // (ts): page id, user agent ("" WebKit's own)
constexpr const char* kFallbackUserAgentMessage = "vq-fallback-user-agent";  // (s): for pages not known
constexpr const char* kFrameQuery = "vq-frame-query";  // (s): URL; reply (i): 1 main, 0 sub, -1 unknown
constexpr const char* kFrameAnswer = "vq-frame-answer";
constexpr const char* kResubmit = "vq-resubmit";  // (s): URL; reply (b): a form was submitted again
constexpr const char* kResubmitAnswer = "vq-resubmit-answer";
constexpr const char* kPageTopMessage = "vq-page-top";    // (b): the top frame is scrolled to its top
constexpr const char* kPortLinkMessage = "vq-port-link";  // (s): a link with a port, followed in the top frame

WebKitWebProcessExtension* theExtension = nullptr;

// Page id to user agent ("" leaves WebKit's own), and the one for pages the
// UI process has not named yet (a page moved here from another process).
std::map<guint64, std::string> userAgents;
std::string fallbackUserAgent;

// A world of our own: the page cannot see or disturb what runs there.
WebKitScriptWorld* oracleWorld = nullptr;

// Per frame document, in the private world: remembers the navigations this
// frame's document started (link activation, form submission) with whether
// they target the top frame, and the source each frame element last
// finished loading; match(url) answers "main", "sub" or "".
constexpr const char* kOracleScript = R"JS(
(function () {
  if (window.__vqFrameOracle) return;
  var intents = [];
  var loaded = new WeakMap();
  var LIFETIME = 3000;
  function strip(u) { var i = u.indexOf('#'); return i < 0 ? u : u.substring(0, i); }
  function noQuery(u) { u = strip(u); var i = u.indexOf('?'); return i < 0 ? u : u.substring(0, i); }
  function baseTarget() {
    var b = document.querySelector('base[target]');
    return b ? b.getAttribute('target') : '';
  }
  // true: the top frame; false: a subframe; null: a new window.
  function targetsTop(target) {
    var n = (target || '').trim(), l = n.toLowerCase();
    if (!n || l === '_self') return window === window.top;
    if (l === '_top') return true;
    if (l === '_parent') return window.parent === window.top;
    if (l === '_blank') return null;
    var topName;
    try { topName = window.top.name; } catch (e) { topName = undefined; }
    return topName === n;
  }
  function remember(url, target, isForm) {
    if (typeof url !== 'string' || !url) return;
    var top = targetsTop(target);
    if (top === null) return;
    intents.push({ url: url, top: top, form: isForm, t: Date.now() });
    if (intents.length > 20) intents.shift();
  }
  window.addEventListener('click', function (e) {
    var el = e.target;
    if (!el || !el.closest) return;
    var a = el.closest('a[href],area[href]');
    if (!a || typeof a.href !== 'string') return;
    remember(a.href, a.getAttribute('target') || baseTarget(), false);
  }, true);
  // Submissions into another window (a new one, or one named), with the
  // button that made them; those that script makes fire no submit event and
  // are told by the page world's submit() (kScriptSubmitScript).
  var submissions = [];
  var SUBMISSION_LIFETIME = 10000;
  function note(form, submitter) {
    if (!form || form.tagName !== 'FORM') return;
    for (var k = submissions.length - 1; k >= 0; k--) {
      if (submissions[k].form !== form) continue;
      if (!submitter && Date.now() - submissions[k].t < 1000) submitter = submissions[k].submitter;
      submissions.splice(k, 1);
    }
    var s = submitter || null;
    var action = (s && s.hasAttribute && s.hasAttribute('formaction')) ? s.formAction : form.action;
    submissions.push({ form: form, submitter: s, url: action, t: Date.now() });
    if (submissions.length > 8) submissions.shift();
  }
  window.addEventListener('submit', function (e) {
    var form = e.target, s = e.submitter;
    if (!form || form.tagName !== 'FORM') return;
    var action = (s && s.hasAttribute && s.hasAttribute('formaction')) ? s.formAction : form.action;
    var target = (s && s.getAttribute && s.getAttribute('formtarget')) || form.getAttribute('target') || baseTarget();
    var l = (target || '').trim().toLowerCase();
    if (l && l !== '_self' && l !== '_top' && l !== '_parent') note(form, s);
    remember(action, target, true);
  }, true);
  window.addEventListener('vq-script-submit', function (e) {
    var form = e.target;
    if (!form || form.tagName !== 'FORM') return;
    var l = (form.getAttribute('target') || baseTarget()).trim().toLowerCase();
    if (l && l !== '_self' && l !== '_top' && l !== '_parent') note(form, null);
  }, true);
  // Submits a remembered form for this URL again into the top frame, with
  // the method, encoding and data of its first submission; false when none.
  function resubmit(url) {
    var now = Date.now();
    for (var i = submissions.length - 1; i >= 0; i--) {
      var it = submissions[i];
      if (now - it.t > SUBMISSION_LIFETIME || strip(it.url) !== strip(url)) continue;
      submissions.splice(i, 1);
      var f = it.form, b = it.submitter, saved = [], extra = null;
      if (!f.isConnected) return false;
      var set = function (name, value) { saved.push([name, f.getAttribute(name)]); f.setAttribute(name, value); };
      if (b) {
        ['action', 'method', 'enctype'].forEach(function (n) {
          if (b.hasAttribute('form' + n)) set(n, b.getAttribute('form' + n));
        });
        if (b.name) {
          extra = document.createElement('input');
          extra.type = 'hidden'; extra.name = b.name; extra.value = b.value;
          f.appendChild(extra);
        }
      }
      set('target', '_top');
      try {
        HTMLFormElement.prototype.submit.call(f);
      } finally {
        for (var k = saved.length - 1; k >= 0; k--) {
          if (saved[k][1] === null) f.removeAttribute(saved[k][0]); else f.setAttribute(saved[k][0], saved[k][1]);
        }
        if (extra) extra.remove();
      }
      return true;
    }
    return false;
  }
  document.addEventListener('load', function (e) {
    var t = e.target;
    if (t && (t.tagName === 'IFRAME' || t.tagName === 'FRAME')) loaded.set(t, t.src);
  }, true);
  // Frame elements the page made, the last few: one removed at once (as a
  // bridge's messaging frame is) is gone from the document by the time its
  // first empty document is asked about on a busy machine.
  var made = [];
  function isFrame(n) { return n.tagName === 'IFRAME' || n.tagName === 'FRAME'; }
  function noteFrame(f) {
    for (var i = 0; i < made.length; i++) if (made[i].f === f) return;
    made.push({ f: f, t: Date.now() });
    if (made.length > 20) made.shift();
  }
  new MutationObserver(function (records) {
    for (var r = 0; r < records.length; r++) {
      var added = records[r].addedNodes;
      for (var a = 0; a < added.length; a++) {
        var n = added[a];
        if (n.nodeType !== 1) continue;
        if (isFrame(n)) noteFrame(n);
        else if (n.firstElementChild) Array.prototype.forEach.call(n.querySelectorAll('iframe,frame'), noteFrame);
      }
    }
  }).observe(document, { childList: true, subtree: true });
  // Whether the engine's own first document of a frame element: one that
  // has loaded nothing yet and was not sent to "about:blank" by the page
  // (no source, or one set at once after the element was made).
  function firstDocumentOf(f) {
    var src = f.src;
    return !loaded.has(f) && (!f.hasAttribute('src') || (src && src !== 'about:blank'));
  }
  window.__vqFrameOracle = {
    resubmit: resubmit,
    match: function (url) {
      var now = Date.now();
      for (var i = intents.length - 1; i >= 0; i--) {
        var it = intents[i];
        if (now - it.t > LIFETIME) continue;
        if (it.url === url || strip(it.url) === strip(url) || (it.form && noQuery(it.url) === noQuery(url))) {
          intents.splice(i, 1);
          return it.top ? 'main' : 'sub';
        }
      }
      if (url === 'about:srcdoc') return 'sub';
      var frames = document.querySelectorAll('iframe,frame');
      for (var j = 0; j < frames.length; j++) {
        var f = frames[j], src = f.src;
        if (url === 'about:blank' && firstDocumentOf(f)) return 'first';
        if (url === 'about:blank' && (!src || src === 'about:blank')) return 'sub';
        if (src && (src === url || strip(src) === strip(url)) && loaded.get(f) !== src) return 'sub';
      }
      // A frame element made lately and already removed again: its first
      // document, once.
      if (url === 'about:blank') {
        for (var m = 0; m < made.length; m++) {
          var g = made[m].f;
          if (g.isConnected || !firstDocumentOf(g) || Date.now() - made[m].t > 10000) continue;
          made.splice(m, 1);
          return 'first';
        }
      }
      return '';
    }
  };
})();
)JS";

// In the page's own world: a form submitted by script (form.submit()) says
// so with an event that the oracle hears, as the page's submit event does
// for the others.
constexpr const char* kScriptSubmitScript = R"JS(
(function () {
  var p = HTMLFormElement.prototype, original = p.submit;
  Object.defineProperty(p, 'submit', { configurable: true, writable: true, value: function submit() {
    try { this.dispatchEvent(new Event('vq-script-submit')); } catch (e) {}
    return original.apply(this, arguments);
  } });
})();
)JS";

// Frames of one page that have had a document, held weakly: WebKit owns them.
struct PageFrames {
    std::vector<std::unique_ptr<GWeakRef, void (*)(GWeakRef*)>> frames;
};
std::map<guint64, PageFrames> pageFrames;

void freeWeakRef(GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
}

void rememberFrame(guint64 pageId, WebKitFrame* frame) {
    auto& list = pageFrames[pageId].frames;
    guint64 id = webkit_frame_get_id(frame);
    for (auto it = list.begin(); it != list.end();) {
        auto* known = static_cast<WebKitFrame*>(g_weak_ref_get(it->get()));
        if (!known) {
            it = list.erase(it);
            continue;
        }
        bool same = webkit_frame_get_id(known) == id;
        g_object_unref(known);
        if (same) return;
        ++it;
    }
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, frame);
    list.emplace_back(ref, freeWeakRef);
}

void installScriptSubmitHook(WebKitFrame* frame) {
    JSCContext* context = webkit_frame_get_js_context(frame);
    if (!context) return;
    JSCValue* result = jsc_context_evaluate(context, kScriptSubmitScript, -1);
    if (result) g_object_unref(result);
    jsc_context_clear_exception(context);
    g_object_unref(context);
}

void installOracle(WebKitFrame* frame) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, oracleWorld);
    if (!context) return;
    JSCValue* result = jsc_context_evaluate(context, kOracleScript, -1);
    if (result) g_object_unref(result);
    jsc_context_clear_exception(context);
    g_object_unref(context);
}

// "main", "sub" or "" from one frame's document.
std::string askFrame(WebKitFrame* frame, const char* url) {
    std::string answer;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, oracleWorld);
    if (!context) return answer;
    JSCValue* oracle = jsc_context_get_value(context, "__vqFrameOracle");
    if (oracle && jsc_value_is_object(oracle)) {
        // The URL goes in as a value, never as script text.
        JSCValue* result = jsc_value_object_invoke_method(oracle, "match", G_TYPE_STRING, url, G_TYPE_NONE);
        if (result && jsc_value_is_string(result)) {
            char* text = jsc_value_to_string(result);
            answer = text ? text : "";
            g_free(text);
        }
        if (result) g_object_unref(result);
    }
    if (oracle) g_object_unref(oracle);
    jsc_context_clear_exception(context);
    g_object_unref(context);
    return answer;
}

// The frame's oracle, or null (a reference the caller drops).
JSCValue* oracleOf(WebKitFrame* frame, JSCContext** context) {
    *context = webkit_frame_get_js_context_for_script_world(frame, oracleWorld);
    if (!*context) return nullptr;
    JSCValue* oracle = jsc_context_get_value(*context, "__vqFrameOracle");
    if (oracle && jsc_value_is_object(oracle)) return oracle;
    if (oracle) g_object_unref(oracle);
    return nullptr;
}

// Asks each frame of the page that has had a document to submit its form
// for the URL again; true when one did.
bool resubmitForm(WebKitWebPage* page, const char* url) {
    auto found = pageFrames.find(webkit_web_page_get_id(page));
    if (found == pageFrames.end()) return false;
    for (auto& ref : found->second.frames) {
        auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(ref.get()));
        if (!frame) continue;
        bool submitted = false;
        JSCContext* context = nullptr;
        if (JSCValue* oracle = oracleOf(frame, &context)) {
            // The URL goes in as a value, never as script text.
            JSCValue* result = jsc_value_object_invoke_method(oracle, "resubmit", G_TYPE_STRING, url, G_TYPE_NONE);
            submitted = result && jsc_value_is_boolean(result) && jsc_value_to_boolean(result);
            if (result) g_object_unref(result);
            g_object_unref(oracle);
        }
        if (context) {
            jsc_context_clear_exception(context);
            g_object_unref(context);
        }
        g_object_unref(frame);
        if (submitted) return true;
    }
    return false;
}

// 1 the main frame, 0 a subframe, 2 a frame's own first document, -1 unknown.
int whichFrame(WebKitWebPage* page, const char* url) {
    auto found = pageFrames.find(webkit_web_page_get_id(page));
    if (found == pageFrames.end()) return -1;
    bool sawLoadingFrame = false;
    for (auto& ref : found->second.frames) {
        auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(ref.get()));
        if (!frame) continue;
        std::string answer = askFrame(frame, url);
        g_object_unref(frame);
        // What a document started itself says the most; keep looking for it.
        if (answer == "main") return 1;
        if (answer == "first") return 2;
        if (answer == "sub") sawLoadingFrame = true;
    }
    return sawLoadingFrame ? 0 : -1;
}

// In the private world of the top frame: calls __vqPageTop(atTop) now and
// whenever the page reaches its top or leaves it.
constexpr const char* kScrollWatchScript = R"JS(
(function () {
  if (window.__vqScrollWatch) return;
  window.__vqScrollWatch = true;
  var last = null;
  function report() {
    var top = !(window.scrollY > 0);
    if (top === last) return;
    last = top;
    __vqPageTop(top);
  }
  window.addEventListener('scroll', report, { passive: true });
  report();
  // WebKit drops a link to a port it refuses before anyone is asked, and
  // says nothing: the UI process hears of links with a port and judges.
  window.addEventListener('click', function (e) {
    var el = e.target, a = el && el.closest ? el.closest('a[href],area[href]') : null;
    if (e.defaultPrevented || !a || typeof a.href !== 'string') return;
    var target = (a.getAttribute('target') || '').trim().toLowerCase();
    if (target && target !== '_self' && target !== '_top' && target !== '_parent') return;
    try { if (new URL(a.href).port) __vqPortLink(a.href); } catch (x) {}
  });
})();
)JS";

void reportPageTop(gboolean atTop, gpointer data) {
    if (!theExtension) return;
    WebKitWebPage* page = webkit_web_process_extension_get_page(theExtension, GPOINTER_TO_SIZE(data));
    if (!page) return;
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPageTopMessage, g_variant_new("(b)", atTop)),
                                         nullptr, nullptr, nullptr);
}

void reportPortLink(const char* url, gpointer data) {
    if (!theExtension || !url) return;
    WebKitWebPage* page = webkit_web_process_extension_get_page(theExtension, GPOINTER_TO_SIZE(data));
    if (!page) return;
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPortLinkMessage, g_variant_new("(s)", url)),
                                         nullptr, nullptr, nullptr);
}

void watchScrolling(guint64 pageId, WebKitFrame* frame) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, oracleWorld);
    if (!context) return;
    JSCValue* report = jsc_value_new_function(context, "__vqPageTop", G_CALLBACK(reportPageTop),
                                              GSIZE_TO_POINTER(pageId), nullptr, G_TYPE_NONE, 1, G_TYPE_BOOLEAN);
    jsc_context_set_value(context, "__vqPageTop", report);
    g_object_unref(report);
    JSCValue* portLink = jsc_value_new_function(context, "__vqPortLink", G_CALLBACK(reportPortLink),
                                                GSIZE_TO_POINTER(pageId), nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
    jsc_context_set_value(context, "__vqPortLink", portLink);
    g_object_unref(portLink);
    JSCValue* result = jsc_context_evaluate(context, kScrollWatchScript, -1);
    if (result) g_object_unref(result);
    jsc_context_clear_exception(context);
    g_object_unref(context);
}

void onWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    rememberFrame(webkit_web_page_get_id(page), frame);
    installOracle(frame);
    installScriptSubmitHook(frame);
    if (webkit_frame_is_main_frame(frame)) watchScrolling(webkit_web_page_get_id(page), frame);
}

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    auto found = userAgents.find(webkit_web_page_get_id(page));
    const std::string& agent = found != userAgents.end() ? found->second : fallbackUserAgent;
    if (agent.empty()) return FALSE;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (headers) soup_message_headers_replace(headers, "User-Agent", agent.c_str());
    return FALSE;
}

gboolean onPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (g_strcmp0(webkit_user_message_get_name(message), kResubmit) == 0) {
        gboolean submitted = FALSE;
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
            const char* url = nullptr;
            g_variant_get(parameters, "(&s)", &url);
            submitted = resubmitForm(page, url);
        }
        webkit_user_message_send_reply(message,
                                       webkit_user_message_new(kResubmitAnswer, g_variant_new("(b)", submitted)));
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), kFrameQuery) != 0) return FALSE;
    int answer = -1;
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
        const char* url = nullptr;
        g_variant_get(parameters, "(&s)", &url);
        answer = whichFrame(page, url);
    }
    webkit_user_message_send_reply(message, webkit_user_message_new(kFrameAnswer, g_variant_new("(i)", answer)));
    return TRUE;
}

void onPageDestroyed(gpointer data, GObject*) {
    guint64 id = GPOINTER_TO_SIZE(data);
    pageFrames.erase(id);
}

void onPageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
    g_signal_connect(page, "user-message-received", G_CALLBACK(onPageMessage), nullptr);
    g_object_weak_ref(G_OBJECT(page), onPageDestroyed, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

void setUserAgent(guint64 pageId, const char* userAgent) { userAgents[pageId] = userAgent ? userAgent : ""; }

gboolean onExtensionMessage(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
    const char* name = webkit_user_message_get_name(message);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (g_strcmp0(name, kFallbackUserAgentMessage) == 0) {
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
            const char* userAgent = nullptr;
            g_variant_get(parameters, "(&s)", &userAgent);
            fallbackUserAgent = userAgent ? userAgent : "";
        }
        return TRUE;
    }
    if (g_strcmp0(name, kUserAgentMessage) != 0) return FALSE;
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ts)"))) {
        guint64 pageId = 0;
        const char* userAgent = nullptr;
        g_variant_get(parameters, "(t&s)", &pageId, &userAgent);
        setUserAgent(pageId, userAgent);
    }
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* userData) {
    // Initialisation data (sa{ts}): the user agent for pages not named,
    // then the user agent of each page, at launch.
    auto* data = const_cast<GVariant*>(userData);
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE("(sa{ts})"))) {
        const char* fallback = nullptr;
        GVariantIter* iter = nullptr;
        g_variant_get(data, "(&sa{ts})", &fallback, &iter);
        fallbackUserAgent = fallback ? fallback : "";
        guint64 pageId = 0;
        const char* userAgent = nullptr;
        while (g_variant_iter_loop(iter, "{t&s}", &pageId, &userAgent)) setUserAgent(pageId, userAgent);
        g_variant_iter_free(iter);
    }
    theExtension = extension;
    oracleWorld = webkit_script_world_new_with_name("vq-frames");
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(onExtensionMessage), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                     nullptr);
}
