/*
 * Dispatches push calls by name. Push on and off, the push state and the client id are answered at
 * once. Alias calls take a number from a process-wide counter, keep their callback under the
 * number's decimal text in a process-wide table, and hand that number to GeTui. GeTui's report
 * reaches doCallback through the hook each constructed plugin installs, and doCallback answers and
 * removes the matching callback.
 */
#include "services/plugin_g.h"

#include "bridge/bridge_result.h"
#include "sdk/getui.h"
#include "services/app_hooks.h"
#include "services/plugin_methods.h"

namespace {

// Touched by the main thread only: plugin calls and GeTui's reports both
// arrive there.
std::int32_t& counter() {
    static std::int32_t value = 0;
    return value;
}

}  // namespace

PluginG::PluginG(std::shared_ptr<VQWebView> web) : PluginBase(std::move(web)) {
    // Each new plugin installs the same static function, so the hook does not depend on any plugin
    // instance staying alive.
    AppHooks::shared().aliasResult = &PluginG::doCallback;
}

bool PluginG::perform(const std::string& method, const Arg& arg) {
    static const plugin_methods::Table<PluginG> table = {
        {"turnOffPush", &PluginG::turnOffPush},
        {"turnOnPush", &PluginG::turnOnPush},
        {"isPushTurnedOn", &PluginG::isPushTurnedOn},
        {"getClientid", &PluginG::getClientid},
        {"bindAlias", &PluginG::bindAlias},
        {"unBindAlias", &PluginG::unBindAlias},
        {"setTag", &PluginG::setTag},
        {"setSilentTime", &PluginG::setSilentTime},
    };
    return plugin_methods::perform(*this, table, method, arg);
}

void PluginG::turnOffPush(const Arg&) { GeTuiSdk::setPushModeForOff(true); }

void PluginG::turnOnPush(const Arg&) { GeTuiSdk::setPushModeForOff(false); }

void PluginG::isPushTurnedOn(const Arg& arg) {
    callbackBool(GeTuiSdk::status() != SdkStatus::SdkStatusStoped, arg.callback());
}

void PluginG::getClientid(const Arg& arg) { callbackText(GeTuiSdk::clientId(), arg.callback()); }

std::map<std::string, BridgeCallback>& PluginG::callbacks() {
    // A function-local static is made once, also under concurrent first calls.
    static std::map<std::string, BridgeCallback> table;
    return table;
}

std::int32_t PluginG::nextSequenceNumber() { return counter(); }

std::string PluginG::takeSequenceNumber(const Arg& arg) {
    std::int32_t n = counter();
    // Wraps as the 32-bit counter of the service does, without overflowing.
    counter() = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
    std::string sn = std::to_string(n);
    // A call without a callback still uses up a number. A number met again after wrapping replaces
    // the callback kept under it.
    if (arg.callback()) callbacks()[sn] = arg.callback();
    return sn;
}

void PluginG::bindAlias(const Arg& arg) {
    std::string alias = plugin_methods::textAt(arg.data(), "alias");
    std::string sn = takeSequenceNumber(arg);
    GeTuiSdk::bindAlias(alias, sn);
}

void PluginG::unBindAlias(const Arg& arg) {
    std::string alias = plugin_methods::textAt(arg.data(), "alias");
    bool isSelf = plugin_methods::flagAt(arg.data(), "isSelf");
    std::string sn = takeSequenceNumber(arg);
    GeTuiSdk::unbindAlias(alias, sn, isSelf);
}

void PluginG::setTag(const Arg& arg) {
    // GeTui's own verdict is not passed on.
    GeTuiSdk::setTags(plugin_methods::textsAt(arg.data(), "tags"));
    callbackBool(true, arg.callback());
}

void PluginG::setSilentTime(const Arg& arg) { callbackBool(false, arg.callback()); }

void PluginG::doCallback(const std::string& sequenceNum, const std::optional<std::string>& err) {
    auto& table = callbacks();
    auto it = table.find(sequenceNum);
    // Unknown numbers include calls made without a callback, numbers already answered, and numbers
    // cleared by resetForTesting.
    if (it == table.end()) return;
    // Forgotten first, so that a second report for the number finds nothing.
    BridgeCallback callback = std::move(it->second);
    table.erase(it);
    // Any error text, even an empty one, answers false.
    callbackBool(!err, callback);
}

void PluginG::resetForTesting() {
    callbacks().clear();
    counter() = 0;
}
