/*
 * Runs the native half of a page bridge. Native messages are serialized to JSON, wrapped in a call
 * of the page script's entry and evaluated in the page, while the page's queue is fetched as one
 * JSON array text and each message goes to a response callback, the forwarding handler or a named
 * handler. Until injectPageScript runs, outgoing messages collect in startupMessageQueue_ and then
 * go out in order. A process-wide gate counts script bytes handed to pages and not yet completed:
 * a script that does not fit waits, pumpWaiting sends it when room comes back, and one that finds
 * the waiting queue full is refused. The callback table and the queue are touched only on the main
 * thread, which runOnMainSync ensures for callers on other threads.
 */
#include "bridge/velomira_base.h"

#include "platform/core/diagnostics.h"
#include "platform/core/run_loop.h"
#include "platform/core/script_string.h"
#include "platform/core/vq_url.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>

using platform::Json;

namespace {

// Shared by every core, so enableLogging and setLogMaxLength change logging for every bridge in
// the process; _log reads a negative length as 0.
std::atomic<bool> gLogging{false};
std::atomic<std::int32_t> gLogMaxLength{500};

// A message that is not JSON is shown in the log up to this many bytes.
constexpr std::size_t kShownInvalidText = 200;

// Compared with a URL's host after lowercasing; the page script points its hidden frame at the
// second one.
const char* const kBridgeLoadedHost = "__bridge_loaded__";
const char* const kQueueHasMessageHost = "__vmra_queue_message__";

// Casts through unsigned char so bytes above 0x7F never reach tolower as negative values.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Runs the task on the main thread; a caller on another thread waits until
// it has run there.
void runOnMainSync(const std::function<void()>& task) {
    auto& loop = platform::RunLoop::main();
    // On the main thread the task runs at once: posting it and waiting would block the very loop
    // that must run it.
    if (loop.isMainThread()) {
        task();
        return;
    }
    // These live on this stack frame, which outlives the posted task's use of them because the
    // wait below returns only after finished is set.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    loop.post([&] {
        task();
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        done.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers both a spurious wakeup and a notify that came before the wait began.
    done.wait(lock, [&] { return finished; });
}

void warn(const std::string& line) { platform::errorLine() << line << std::endl; }

// The script text of pages' messages in this process: handed to a page and
// not yet run there, and waiting for room. Touched on the main thread; the
// lock is for a count released where an engine drops a completion.
struct ScriptGate {
    // A waiting entry holds its core weakly, so a queued script never keeps its bridge alive.
    struct Waiting {
        std::weak_ptr<VelomiraBase> core;
        std::string script;
    };
    std::mutex mutex;
    // inFlight counts bytes, not scripts; waitingBytes is the sum of the sizes in waiting;
    // pumpPosted keeps at most one pumpWaiting task posted at a time.
    std::size_t inFlight = 0;
    std::size_t waitingBytes = 0;
    std::deque<Waiting> waiting;
    bool pumpPosted = false;
};

ScriptGate& gate() {
    // Allocated and never freed, so an InFlight destructor that runs during exit, after statics
    // are destroyed, still finds the gate.
    static ScriptGate* g = new ScriptGate;  // outlives every core, also at exit
    return *g;
}

// Counts one script as in flight for as long as it lives; the page's
// completion holds it, so a completion run or dropped alike gives the room back.
class InFlight {
public:
    explicit InFlight(std::size_t bytes) : bytes_(bytes) {}
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    // Gives the bytes back and, when scripts wait and no pump is pending, marks one as posted
    // under the lock and posts it after the lock is released.
    ~InFlight() {
        auto& g = gate();
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(g.mutex);
            g.inFlight -= bytes_;
            post = !g.waiting.empty() && !g.pumpPosted;
            if (post) g.pumpPosted = true;
        }
        // Not from inside the engine's call: the next scripts go from the main queue.
        if (post) platform::RunLoop::main().post([] { VelomiraBase::pumpWaiting(); });
    }

private:
    std::size_t bytes_;
};

// The longest text among the message's own fields: script text is never
// shorter, so a longer one is refused before it is written out at all.
std::size_t longestText(const Json& message) {
    // Only the message's own top-level fields are measured; text inside a nested object or array
    // is left to the script length check in _dispatchMessage.
    std::size_t longest = 0;
    for (const auto& field : message.items())
        if (field.value().is_string()) longest = std::max(longest, field.value().get_ref<const std::string&>().size());
    return longest;
}

// The JSON text is placed between single quotes, so it is escaped as a script string literal
// first.
std::string messageScript(const std::string& messageJSON) {
    return std::string("Velomira.") + VelomiraBase::kMessageEntry + "('" + platform::scriptStringEscape(messageJSON) +
           "');";
}

// Every numeric kind, and any type not listed, falls to "number"; used only in the warning for a
// message that is not an object.
std::string kindOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "boolean";
        case Json::value_t::string: return "string";
        case Json::value_t::array: return "array";
        case Json::value_t::object: return "object";
        default: return "number";
    }
}

// Our own page-side half of the bridge. It defines window.Velomira once per
// page; calls to the native side are queued and announced by pointing a
// hidden frame at the queue URL, and the native side fetches the whole queue
// in one go.
const char* const kPageScript = R"VMRA(;(function() {
    if (window.Velomira) { return; }

    if (!window.onerror) {
        window.onerror = function(msg, url, line) {
            console.log("Velomira: ERROR:" + msg + "@" + url + ":" + line);
        };
    }

    var sendMessageQueue = [];
    var messageHandlers = {};
    var CUSTOM_PROTOCOL_SCHEME = 'https';
    var QUEUE_HAS_MESSAGE = '__vmra_queue_message__';
    var responseCallbacks = {};
    var uniqueId = 1;
    var deferMessagesForAlerts = true;

    function has(object, key) {
        return object !== null && typeof object === 'object' && Object.prototype.hasOwnProperty.call(object, key);
    }

    function registerHandler(handlerName, handler) {
        messageHandlers[handlerName] = handler;
    }

    function callHandler(handlerName, data, responseCallback) {
        if (arguments.length === 2 && typeof data === 'function') {
            responseCallback = data;
            data = null;
        }
        _doSend({ handlerName: handlerName, data: data }, responseCallback);
    }

    function disableAlertSafetyTimeout() {
        deferMessagesForAlerts = false;
    }

    function _getIframe() {
        var frame = document.getElementById('vqapp_vmra_iframe');
        if (!frame) {
            frame = document.createElement('iframe');
            frame.id = 'vqapp_vmra_iframe';
            frame.style.display = 'none';
            document.documentElement.appendChild(frame);
        }
        return frame;
    }

    function _doSend(message, responseCallback) {
        var callbackId;
        if (responseCallback) {
            callbackId = 'cb_' + uniqueId + '_' + new Date().getTime();
            message.callbackId = callbackId;
        }
        // Written as JSON here, not at the fetch: a message that cannot be
        // (a cycle, a BigInt) throws to the code that sent it, and the queue
        // never holds anything that would make every later fetch throw.
        var messageText = JSON.stringify(message);
        if (callbackId) {
            uniqueId++;
            responseCallbacks[callbackId] = responseCallback;
        }
        sendMessageQueue.push(messageText);
        _getIframe().src = CUSTOM_PROTOCOL_SCHEME + '://' + QUEUE_HAS_MESSAGE;
    }

    function _fetchQueue() {
        var messageQueueString = '[' + sendMessageQueue.join(',') + ']';
        sendMessageQueue = [];
        return messageQueueString;
    }

    function _dispatchMessageFromNative(messageJSON) {
        var message = JSON.parse(messageJSON);
        if (has(message, 'responseId')) {
            // Page callbacks stay: one call may be answered many times.
            var callback = responseCallbacks[message.responseId];
            if (!callback) { return; }
            callback(message.responseData);
            return;
        }
        var responseCallback;
        if (has(message, 'callbackId')) {
            var callbackResponseId = message.callbackId;
            responseCallback = function(responseData) {
                _doSend({ handlerName: message.handlerName, responseId: callbackResponseId,
                          responseData: responseData });
            };
        }
        var handler = has(messageHandlers, message.handlerName) ? messageHandlers[message.handlerName] : undefined;
        if (!handler) {
            if (responseCallback) { responseCallback({ ok: false }); }
            console.log("Velomira: WARNING: no page handler for message from the native side:", messageJSON);
            return;
        }
        handler(message.data, responseCallback);
    }

    function _handleMessageFromNative(messageJSON) {
        // A zero-delay timer keeps a page handler that opens an alert from
        // blocking the native side's script call.
        if (deferMessagesForAlerts) {
            setTimeout(function() { _dispatchMessageFromNative(messageJSON); }, 0);
        } else {
            _dispatchMessageFromNative(messageJSON);
        }
    }

    window.Velomira = {
        registerHandler: registerHandler,
        callHandler: callHandler,
        disableAlertSafetyTimeout: disableAlertSafetyTimeout,
        _fetchQueue: _fetchQueue,
        _handleMessageFromNative: _handleMessageFromNative
    };

    _getIframe().src = CUSTOM_PROTOCOL_SCHEME + '://' + QUEUE_HAS_MESSAGE;
    registerHandler('_disableAlertSafetyTimeout', disableAlertSafetyTimeout);

    setTimeout(function() {
        var callbacks = window.VMRACallbacks;
        delete window.VMRACallbacks;
        if (!callbacks) { return; }
        for (var i = 0; i < callbacks.length; i++) {
            callbacks[i](window.Velomira);
        }
    }, 0);
})();
)VMRA";

}  // namespace

// Starts as an empty vector, not absent, so messages queue until injectPageScript sends them and
// makes it absent.
VelomiraBase::VelomiraBase() : startupMessageQueue_(std::vector<Json>{}) {}

// Re-arms the startup queue, dropping any queued messages, and forgets pending native callbacks
// without calling them; the next id is 1 again.
void VelomiraBase::reset() {
    startupMessageQueue_ = std::vector<Json>{};
    responseCallbacks_.clear();
    uniqueId_ = 0;
}

// The message is built on the calling thread; only the id, the callback table and the queue are
// touched on the main thread. With a callback, the first call after a reset gets the callbackId
// kNativeCallbackPrefix + "1".
void VelomiraBase::sendData(const std::optional<Json>& data, VelomiraResponseCallback responseCallback,
                            const std::optional<std::string>& handlerName) {
    Json message = Json::object();
    if (data) message["data"] = *data;
    if (handlerName) message["handlerName"] = *handlerName;
    // The callback table and the queue are touched on the main thread only.
    runOnMainSync([&] {
        if (responseCallback) {
            std::string callbackId = kNativeCallbackPrefix + std::to_string(++uniqueId_);
            responseCallbacks_[callbackId] = std::move(responseCallback);
            message["callbackId"] = callbackId;
        }
        _queueMessage(std::move(message));
    });
}

void VelomiraBase::flushMessageQueue(const std::optional<std::string>& messageQueueString) {
    // An absent or empty text means there was no page script to fetch from, so nothing is
    // dispatched.
    if (!messageQueueString || messageQueueString->empty()) {
        warn(
            "Velomira: WARNING: fetching the page's message queue gave nothing; the page script may not be "
            "present in the web view (for example right after a new page loaded).");
        return;
    }
    // Each message is parsed alone: one that the parser refuses (a lone
    // surrogate in its text, say) is skipped, and the rest are still answered.
    auto texts = platform::jsonArrayElementTexts(*messageQueueString);
    // When the split gives no result, the whole batch is dropped without a warning.
    if (!texts) return;
    for (auto text : *texts) {
        auto parsed = _deserializeMessageJSON(std::string(text));
        if (!parsed) {
            // The shown text is cut at kShownInvalidText bytes with "..." added: a 250-byte text
            // shows its first 200.
            warn("Velomira: WARNING: Invalid JSON text received: " + std::string(text.substr(0, kShownInvalidText)) +
                 (text.size() > kShownInvalidText ? "..." : ""));
            continue;
        }
        const Json& message = *parsed;
        // Only objects are messages; an array, number, string or null is logged with its kind and
        // skipped.
        if (!message.is_object()) {
            warn("Velomira: WARNING: Invalid " + kindOf(message) + " received: " + _serializeMessage(message, false));
            continue;
        }
        _log("RCVD", message);
        handlePageMessage(message);
    }
}

void VelomiraBase::handlePageMessage(const Json& message) {
    auto responseId = message.find("responseId");
    // A message with a responseId answers an earlier native sendData and never reaches a handler,
    // whatever else it carries.
    if (responseId != message.end()) {
        // Ids are texts on both sides; anything else finds no callback.
        if (!responseId->is_string()) return;
        auto it = responseCallbacks_.find(responseId->get<std::string>());
        if (it == responseCallbacks_.end()) return;
        // Removed before the call: a callback that sends again must not find itself.
        auto callback = std::move(it->second);
        responseCallbacks_.erase(it);
        std::optional<Json> responseData;
        // A missing responseData reaches the callback as absent, while a JSON null arrives as a
        // present null value.
        if (auto data = message.find("responseData"); data != message.end()) responseData = *data;
        if (callback) callback(responseData);
        return;
    }

    std::optional<Json> callbackId;
    if (auto id = message.find("callbackId"); id != message.end()) callbackId = *id;
    // Made before the handler is looked up, so a call that has a callbackId but finds no handler
    // returns without answering and the page callback never fires.
    auto responseCallback = responderFor(callbackId);

    auto name = message.find("handlerName");
    // While jsBridgeHandler_ is set it takes every named call and messageHandlers_ is not
    // consulted; data that is not an object is forwarded as an empty object.
    if (jsBridgeHandler_) {
        // A call without a name has nobody to go to and is never answered.
        if (name == message.end() || !name->is_string()) return;
        auto data = message.find("data");
        Json forwarded = {{"handlerName", *name},
                          {"data", data != message.end() && data->is_object() ? *data : Json::object()}};
        // Copied before the call, so a handler that replaces jsBridgeHandler_ does not destroy the
        // function while it is running.
        auto handler = jsBridgeHandler_;
        handler(forwarded, responseCallback);
        return;
    }
    VelomiraHandler handler;
    if (name != message.end() && name->is_string()) {
        if (auto it = messageHandlers_.find(name->get<std::string>()); it != messageHandlers_.end())
            handler = it->second;
    }
    if (!handler) {
        warn("VMRANoHandlerException, No handler for message from JS: " + _serializeMessage(message, false));
        return;
    }
    std::optional<Json> data;
    if (auto d = message.find("data"); d != message.end()) data = *d;
    handler(data, responseCallback);
}

VelomiraResponseCallback VelomiraBase::responderFor(const std::optional<Json>& callbackId) {
    // Without a callbackId the responder does nothing, so handlers may always call it.
    if (!callbackId) return [](const std::optional<Json>&) {};
    std::weak_ptr<VelomiraBase> weak = weak_from_this();
    // The id is kept as it came, of any JSON kind, and sent back unchanged as the responseId.
    Json id = *callbackId;
    // Refers to the core weakly: an answer that comes after the page's
    // transport has gone is dropped.
    return [weak, id](const std::optional<Json>& responseData) {
        Json answer = {{"responseId", id}, {"responseData", responseData ? *responseData : Json(nullptr)}};
        // May be called from any thread and more than once; each call queues a separate answer,
        // which the page calls its callback with every time.
        runOnMainSync([&] {
            if (auto self = weak.lock()) self->_queueMessage(std::move(answer));
        });
    };
}

void VelomiraBase::injectPageScript() {
    // The script is evaluated before the startup queue is flushed, so queued messages find
    // Velomira defined. A second call evaluates it again, the page script returns early, and there
    // is no queue left to flush.
    if (delegate_) delegate_->_evaluateScript(velomiraScript());
    if (startupMessageQueue_) {
        auto queue = std::move(*startupMessageQueue_);
        // Moving the vector out leaves the optional engaged; reset makes it absent so that
        // _queueMessage dispatches later messages at once.
        startupMessageQueue_.reset();
        for (const auto& message : queue) _dispatchMessage(message);
    }
}

bool VelomiraBase::isSchemeMatch(const std::string& url) const {
    auto parts = VQUrl::parse(url);
    if (!parts) return false;
    // https and vmrascheme match in any letter case; a text VQUrl::parse refuses is never a bridge
    // URL.
    auto scheme = lowercase(parts->scheme);
    return scheme == "https" || scheme == "vmrascheme";
}

bool VelomiraBase::isBridgeLoadedURL(const std::string& url) const {
    if (!isSchemeMatch(url)) return false;
    auto parts = VQUrl::parse(url);
    // The host must equal the constant after lowercasing, so an upper-case host in the page's URL
    // still matches.
    return parts && lowercase(parts->host) == kBridgeLoadedHost;
}

bool VelomiraBase::isQueueMessageURL(const std::string& url) const {
    if (!isSchemeMatch(url)) return false;
    auto parts = VQUrl::parse(url);
    return parts && lowercase(parts->host) == kQueueHasMessageHost;
}

bool VelomiraBase::isVelomiraURL(const std::string& url) const {
    return isBridgeLoadedURL(url) || isQueueMessageURL(url);
}

void VelomiraBase::_queueMessage(Json message) {
    // Messages wait here in order while the startup queue exists; afterwards each goes straight to
    // _dispatchMessage.
    if (startupMessageQueue_) {
        startupMessageQueue_->push_back(std::move(message));
        return;
    }
    _dispatchMessage(message);
}

void VelomiraBase::_dispatchMessage(const Json& message) {
    // Three checks in order: the cheap longest-field test before any JSON is written, the full
    // script length after wrapping, then room in the gate.
    if (longestText(message) > kMaxScriptBytes) {
        refuse(message, tooLargeReason());
        return;
    }
    std::string messageJSON = _serializeMessage(message, false);
    _log("SEND", message);
    std::string script = messageScript(messageJSON);
    // The JSON text is released before delivery, so only the script copy stays in memory while it
    // waits.
    messageJSON = std::string();
    if (script.size() > kMaxScriptBytes) {
        refuse(message, tooLargeReason());
        return;
    }
    // The size is taken before the script is moved into deliver, for the refusal reason.
    const std::size_t size = script.size();
    bool delivered = false;
    // deliver reports failure only when the waiting queue has no room; a queued script counts as
    // delivered.
    runOnMainSync([&] { delivered = deliver(std::move(script)); });
    if (!delivered)
        refuse(message, "too many answers on their way to pages: no room for " + std::to_string(size) +
                            " more bytes of script text");
}

// A refused answer to the page is replaced by refusedAnswer_'s value for the reason, or by null,
// so the page callback still fires. A refused native call instead has its callback removed and
// called with no value.
void VelomiraBase::refuse(const Json& message, const std::string& reason) {
    warn("Velomira: WARNING: a message was not handed to the page: " + reason);
    if (auto id = message.find("responseId"); id != message.end()) {
        Json answer = {{"responseId", *id}, {"responseData", refusedAnswer_ ? refusedAnswer_(reason) : Json(nullptr)}};
        // The stand-in must fit too: the id is the page's own and may not.
        std::string script = messageScript(_serializeMessage(answer, false));
        bool delivered = false;
        if (script.size() <= kMaxScriptBytes) runOnMainSync([&] { delivered = deliver(std::move(script)); });
        if (!delivered) warn("Velomira: WARNING: the refused answer could not be handed to the page either");
        return;
    }
    auto id = message.find("callbackId");
    // A message with neither id has nobody to tell, so only the warning is written.
    if (id == message.end() || !id->is_string()) return;
    runOnMainSync([&] {
        auto it = responseCallbacks_.find(id->get<std::string>());
        if (it == responseCallbacks_.end()) return;
        auto callback = std::move(it->second);
        responseCallbacks_.erase(it);
        // The native caller hears "no value", later, as from a page.
        if (callback) platform::RunLoop::main().post([callback] { callback(std::nullopt); });
    });
}

// Returns true whether the script was handed over now or queued, and false only when the waiting
// bytes would pass kMaxScriptBytesWaiting.
bool VelomiraBase::deliver(std::string script) {
    auto& g = gate();
    const std::size_t size = script.size();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        // Nothing overtakes what waits; one message always goes when none is in flight.
        const bool room = g.inFlight == 0 || g.inFlight + size <= kMaxScriptBytesInFlight;
        // With an in-flight limit of 100 and 60 bytes in flight, a 30-byte script goes now (90)
        // while a 50-byte one waits (110). Any later script then waits behind it, even a small
        // one.
        if (!(g.waiting.empty() && room)) {
            if (g.waitingBytes + size > kMaxScriptBytesWaiting) return false;
            g.waiting.push_back({weak_from_this(), std::move(script)});
            g.waitingBytes += size;
            return true;
        }
        // Counted under the lock before the page call, so a concurrent deliver already sees the
        // room as taken.
        g.inFlight += size;
    }
    // Evaluated outside the lock, because the completion's InFlight destructor takes the same
    // mutex.
    handToPage(std::move(script));
    return true;
}

void VelomiraBase::handToPage(std::string script) {
    // Made before the delegate check, so without a delegate the counter dies at once and its bytes
    // are given back. Otherwise the completion's capture keeps it alive.
    auto counted = std::make_shared<InFlight>(script.size());
    if (!delegate_) return;
    delegate_->_evaluateScript(script, [counted] {});
}

// Moves waiting scripts into flight in queue order until the queue is empty or the front one does
// not fit; it never sends a smaller script ahead of a larger front one.
void VelomiraBase::pumpWaiting() {
    auto& g = gate();
    for (;;) {
        ScriptGate::Waiting next;
        {
            std::lock_guard<std::mutex> lock(g.mutex);
            // Cleared on each pass, so a completion that arrives while this loop runs can post
            // another pump.
            g.pumpPosted = false;
            if (g.waiting.empty()) return;
            const std::size_t size = g.waiting.front().script.size();
            if (g.inFlight != 0 && g.inFlight + size > kMaxScriptBytesInFlight) return;
            next = std::move(g.waiting.front());
            g.waiting.pop_front();
            g.waitingBytes -= size;
            // Counted as in flight before the core is locked, so both the hand-over and the
            // discarded counter below release exactly these bytes.
            g.inFlight += size;
        }
        // A page that has gone meanwhile takes nothing; its room is given back.
        if (auto core = next.core.lock())
            core->handToPage(std::move(next.script));
        else
            InFlight discarded(next.script.size());
    }
}

std::size_t VelomiraBase::scriptBytesInFlight() {
    // The value is process-wide, summed over every core, and read under the gate's lock.
    std::lock_guard<std::mutex> lock(gate().mutex);
    return gate().inFlight;
}

std::size_t VelomiraBase::scriptBytesWaiting() {
    std::lock_guard<std::mutex> lock(gate().mutex);
    return gate().waitingBytes;
}

// Also used by answerValue, so a bridge answer refused for size gives the same reason as a message
// refused here.
std::string VelomiraBase::tooLargeReason() {
    return "the answer is too large for the page: its script text would exceed " + std::to_string(kMaxScriptBytes) +
           " bytes";
}

std::string VelomiraBase::_serializeMessage(const Json& message, bool pretty) const {
    // Only the log asks for pretty text, which writes invalid UTF-8 as replacement characters; the
    // compact form from platform::toJsonText is what goes into page scripts.
    return pretty ? message.dump(2, ' ', false, Json::error_handler_t::replace) : platform::toJsonText(message);
}

std::optional<Json> VelomiraBase::_deserializeMessageJSON(const std::string& messageJSON) const {
    return platform::parseJson(messageJSON);
}

void VelomiraBase::_log(const std::string& action, const Json& json) const {
    if (!gLogging) return;
    // A string is logged as its raw text and anything else as indented JSON; text longer than the
    // limit is cut there and marked with " [...]".
    std::string text = json.is_string() ? json.get<std::string>() : _serializeMessage(json, true);
    auto max = static_cast<std::size_t>(std::max<std::int32_t>(0, gLogMaxLength.load()));
    if (text.size() > max) {
        platform::errorLine() << "VMRA " << action << ": " << text.substr(0, max) << " [...]" << std::endl;
    } else {
        platform::errorLine() << "VMRA " << action << ": " << text << std::endl;
    }
}

void VelomiraBase::disableAlertSafetyTimeout() {
    // Goes to the '_disableAlertSafetyTimeout' handler the page script registers, after which the
    // page dispatches native messages at once instead of on a zero-delay timer. Like any message,
    // it waits in the startup queue until the script is injected.
    sendData(std::nullopt, nullptr, std::string("_disableAlertSafetyTimeout"));
}

void VelomiraBase::enableLogging() { gLogging = true; }

void VelomiraBase::setLogMaxLength(std::int32_t length) { gLogMaxLength = length; }

const std::string& VelomiraBase::velomiraScript() {
    // Built once from kPageScript and shared by every core.
    static const std::string script = kPageScript;
    return script;
}
