#pragma once
// Plugin "g": the GeTui push service for pages: push on and off, its state,
// the client id, aliases and tags. Alias calls are answered later, when
// GeTui reports their sequence number: the pending callbacks and the
// sequence counter are process-wide, so an answer arrives even when the
// page's Bridge has gone.

#include "bridge/plugin_base.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class PluginG : public PluginBase {
public:
    // Makes itself the receiver of GeTui's alias reports (through the
    // application delegate).
    explicit PluginG(std::shared_ptr<VQWebView> web);

    bool perform(const std::string& method, const Arg& arg) override;

    void turnOffPush(const Arg& arg);
    void turnOnPush(const Arg& arg);
    // "true" unless the client has been shut down.
    void isPushTurnedOn(const Arg& arg);
    void getClientid(const Arg& arg);
    // Answered later through doCallback.
    void bindAlias(const Arg& arg);
    void unBindAlias(const Arg& arg);
    // "true" at once, whatever GeTui makes of the tags.
    void setTag(const Arg& arg);
    // Not offered: always "false".
    void setSilentTime(const Arg& arg);

    // The pending alias callbacks by sequence-number text (made once).
    static std::map<std::string, BridgeCallback>& callbacks();
    // GeTui's report for a sequence number: answers and forgets the callback
    // kept under it, "true" without an error, "false" with one; an unknown
    // number does nothing.
    static void doCallback(const std::string& sequenceNum, const std::optional<std::string>& err);

    // The sequence number the next alias call takes.
    static std::int32_t nextSequenceNumber();
    // Tests: forget the pending callbacks and start counting from 0 again.
    static void resetForTesting();

private:
    // Takes the next sequence number and keeps the call's callback under it.
    static std::string takeSequenceNumber(const Arg& arg);
};
