#pragma once
// The core of the script-bridge transport: the message format, the start-up
// queue, the callback tables on the native side, the page script and the two
// special URLs. It runs script only through its delegate, so it knows no web
// view. Main thread, except that answers and calls may be sent from another
// thread; they hop to the main thread and the sender waits.

#include "platform/core/json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Receives the other side's answer: the "responseData" value, absent when
// the answer carried none. An empty function means "no answer wanted".
using VelomiraResponseCallback = std::function<void(const std::optional<platform::Json>& responseData)>;
// A named native handler: the call's "data" as it came (absent when left
// out) and a callback that answers the page.
using VelomiraHandler =
    std::function<void(const std::optional<platform::Json>& data, const VelomiraResponseCallback& responseCallback)>;
// The catch-all handler: {"handlerName": text, "data": dictionary} and a
// callback that answers the page (it does nothing for calls that wait for
// no answer).
using VelomiraCatchAllHandler =
    std::function<void(const platform::Json& message, const VelomiraResponseCallback& responseCallback)>;

// Runs script in the page for the core.
class VelomiraBaseDelegate {
public:
    virtual ~VelomiraBaseDelegate() = default;
    // Runs the script without waiting for or reading its result.
    virtual void _evaluateScript(const std::string& script) = 0;
    // The same, and `done` once the page has run it (or never will: the
    // page went away). The core counts a message's script text as handed to
    // the page until then.
    virtual void _evaluateScript(const std::string& script, std::function<void()> done) {
        _evaluateScript(script);
        if (done) done();
    }
};

class VelomiraBase : public std::enable_shared_from_this<VelomiraBase> {
public:
    // The member of the page object that takes one message from the native side.
    static constexpr const char* kMessageEntry = "_handleMessageFromNative";
    static constexpr const char* kFetchQueueScript = "Velomira._fetchQueue();";
    // Prefix of native callback ids; page ids begin with "cb_", so the two never meet.
    static constexpr const char* kNativeCallbackPrefix = "vmra_native_cb_";

    // What a page is handed is bounded by the script text it becomes, not
    // by the bytes behind it: one byte of an answer may become up to nine
    // characters of script, and the engine runs the script on the main
    // thread of both processes. A message whose script text would be longer
    // than this is not sent; an answer goes as the refused answer instead
    // (setRefusedAnswer), a call is answered "no value" on the native side.
    static constexpr std::size_t kMaxScriptBytes = 4u << 20;
    // For the whole process: script text handed to pages and not yet run
    // by them. Messages beyond it wait, in the order they were sent, ...
    static constexpr std::size_t kMaxScriptBytesInFlight = 16u << 20;
    // ... up to this much waiting script text; a message that finds no room
    // there is refused as one too large. So pages' messages hold at most
    // 48 MiB of script text in this process at any time.
    static constexpr std::size_t kMaxScriptBytesWaiting = 32u << 20;
    // The figures of the whole process (tests and benchmarks read them).
    static std::size_t scriptBytesInFlight();
    static std::size_t scriptBytesWaiting();
    // Why an answer is refused for its size (the text the page is told).
    static std::string tooLargeReason();
    // Hands waiting scripts to their pages while there is room (run from
    // the main queue when room is given back).
    static void pumpWaiting();

    // init: empty tables, start-up queue present, uniqueId 0. Hold it in a
    // shared_ptr: answer callbacks refer to it weakly.
    VelomiraBase();

    VelomiraBaseDelegate* delegate() const { return delegate_; }
    void setDelegate(VelomiraBaseDelegate* delegate) { delegate_ = delegate; }

    // New empty start-up queue and callback table, uniqueId 0; the named and
    // catch-all handlers stay.
    void reset();

    // A call to the page: data, callback and handler name each optional.
    void sendData(const std::optional<platform::Json>& data, VelomiraResponseCallback responseCallback,
                  const std::optional<std::string>& handlerName);
    // Handles the text fetched from the page's queue (absent or empty: a
    // warning, nothing else).
    void flushMessageQueue(const std::optional<std::string>& messageQueueString);
    // Runs the page script, then sends the start-up queue once.
    void injectPageScript();

    // URL tests: scheme "https" or "vmrascheme" (any case) and the host (any
    // case); path, query and fragment play no part.
    bool isSchemeMatch(const std::string& url) const;
    bool isBridgeLoadedURL(const std::string& url) const;
    bool isQueueMessageURL(const std::string& url) const;
    bool isVelomiraURL(const std::string& url) const;

    // Parks the message in the start-up queue while there is one, else sends it.
    void _queueMessage(platform::Json message);
    // Writes, escapes and delivers one message to the page.
    void _dispatchMessage(const platform::Json& message);
    std::string _serializeMessage(const platform::Json& message, bool pretty) const;
    std::optional<platform::Json> _deserializeMessageJSON(const std::string& messageJSON) const;
    void _log(const std::string& action, const platform::Json& json) const;

    // The "responseData" that replaces an answer the page cannot be
    // handed (too large, or no room for it); given the reason. Default:
    // JSON null, the transport's "no value".
    using RefusedAnswer = std::function<platform::Json(const std::string& reason)>;
    void setRefusedAnswer(RefusedAnswer refusedAnswer) { refusedAnswer_ = std::move(refusedAnswer); }

    // Sends "_disableAlertSafetyTimeout" without data or callback.
    void disableAlertSafetyTimeout();

    // Process-wide diagnostic logging (off unless turned on).
    static void enableLogging();
    static void setLogMaxLength(std::int32_t length);

    // The page script: defines window.Velomira once per page.
    static const std::string& velomiraScript();

    // ---- state (read by the transport and by tests) ----
    const std::optional<std::vector<platform::Json>>& startupMessageQueue() const { return startupMessageQueue_; }
    const std::map<std::string, VelomiraResponseCallback>& responseCallbacks() const { return responseCallbacks_; }
    std::map<std::string, VelomiraHandler>& messageHandlers() { return messageHandlers_; }
    const VelomiraCatchAllHandler& jsBridgeHandler() const { return jsBridgeHandler_; }
    void setJsBridgeHandler(VelomiraCatchAllHandler handler) { jsBridgeHandler_ = std::move(handler); }
    std::int64_t uniqueId() const { return uniqueId_; }

private:
    // Handles one element of the page's queue.
    void handlePageMessage(const platform::Json& message);
    // The callback that answers a page call (does nothing without an id).
    VelomiraResponseCallback responderFor(const std::optional<platform::Json>& callbackId);
    // Instead of a message that cannot be handed to the page: an answer
    // becomes the refused answer, a call's native callback hears no value.
    void refuse(const platform::Json& message, const std::string& reason);
    // Hands a message's script to the page when the process has room for
    // it, else queues it; false when there is no room to queue it either.
    bool deliver(std::string script);
    // Runs a script already counted as in flight; the count goes down once
    // the page has run it.
    void handToPage(std::string script);

    VelomiraBaseDelegate* delegate_ = nullptr;
    std::optional<std::vector<platform::Json>> startupMessageQueue_;
    std::map<std::string, VelomiraResponseCallback> responseCallbacks_;
    std::map<std::string, VelomiraHandler> messageHandlers_;
    VelomiraCatchAllHandler jsBridgeHandler_;
    RefusedAnswer refusedAnswer_;
    std::int64_t uniqueId_ = 0;
};
