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
};

class VelomiraBase : public std::enable_shared_from_this<VelomiraBase> {
public:
    // The member of the page object that takes one message from the native side.
    static constexpr const char* kMessageEntry = "_handleMessageFromNative";
    static constexpr const char* kFetchQueueScript = "Velomira._fetchQueue();";
    // Prefix of native callback ids; page ids begin with "cb_", so the two never meet.
    static constexpr const char* kNativeCallbackPrefix = "vmra_native_cb_";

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

    VelomiraBaseDelegate* delegate_ = nullptr;
    std::optional<std::vector<platform::Json>> startupMessageQueue_;
    std::map<std::string, VelomiraResponseCallback> responseCallbacks_;
    std::map<std::string, VelomiraHandler> messageHandlers_;
    VelomiraCatchAllHandler jsBridgeHandler_;
    std::int64_t uniqueId_ = 0;
};
