#pragma once
// Stand-in for the GeTui client library: the start with the application's
// credentials and a delegate, the device token, remote-notification
// handling, push mode, status, client id, aliases with sequence numbers and
// tags.
//
// The round trip is the real one's: after the start the client registers
// (its client id, then the state "started" reach the delegate, later on the
// main queue); an alias bind or unbind is reported later through the
// delegate's alias-action callback with its sequence number. Nothing leaves
// the machine.

#include "platform/core/json.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class SdkStatus { SdkStatusStarting = 0, SdkStatusStarted = 1, SdkStatusStoped = 2, SdkStatusOffline = 3 };

struct GeTuiError {
    int code = 0;
    std::string localizedDescription;
};

// The library's delegate (GeTuiSdkDelegate); every callback runs on the main queue.
class GeTuiSdkDelegate {
public:
    virtual ~GeTuiSdkDelegate() = default;
    virtual void GeTuiSdkDidRegisterClient(const std::string& clientId) { (void)clientId; }
    virtual void GeTuiSdkDidReceivePayloadData(const std::string& payloadData, const std::string& taskId,
                                               const std::string& msgId, bool offLine, const std::string& appId) {
        (void)payloadData, (void)taskId, (void)msgId, (void)offLine, (void)appId;
    }
    virtual void GeTuiSdkDidSendMessage(const std::string& messageId, int result) { (void)messageId, (void)result; }
    virtual void GeTuiSdkDidOccurError(const GeTuiError& error) { (void)error; }
    virtual void GeTuiSDkDidNotifySdkState(SdkStatus status) { (void)status; }
    virtual void GeTuiSdkDidSetPushMode(bool isModeOff, const std::optional<GeTuiError>& error) {
        (void)isModeOff, (void)error;
    }
    // action: "bindAlias" or "unbindAlias"; the error is absent on success.
    virtual void GeTuiSdkDidAliasAction(const std::string& action, bool isSuccess, const std::string& sequenceNum,
                                        const std::optional<GeTuiError>& error) {
        (void)action, (void)isSuccess, (void)sequenceNum, (void)error;
    }
};

class GeTuiSdk {
public:
    static constexpr const char* kActionBindAlias = "bindAlias";
    static constexpr const char* kActionUnbindAlias = "unbindAlias";
    static constexpr int kErrorNotStarted = 30001;
    static constexpr int kErrorInvalidAlias = 30002;

    // The delegate is held weakly.
    static void startSdkWithAppId(const std::string& appId, const std::string& appKey, const std::string& appSecret,
                                  std::weak_ptr<GeTuiSdkDelegate> delegate);
    // The device token as hexadecimal text.
    static void registerDeviceToken(const std::string& deviceToken);
    // A remote notification the application received (counted as opened).
    static void handleRemoteNotification(const platform::Json& userInfo);

    static void setPushModeForOff(bool isValue);
    static bool pushModeOff();
    static SdkStatus status();
    // Empty until the client has registered.
    static std::string clientId();

    // Reported later through GeTuiSdkDidAliasAction with the sequence number.
    static void bindAlias(const std::string& alias, const std::string& aSn);
    static void unbindAlias(const std::string& alias, const std::string& aSn, bool isSelf);
    // False for a list the service would refuse (an empty tag).
    static bool setTags(const std::vector<std::string>& tags);

    // ---- what the library was given (tests, diagnostics) ----
    struct Start {
        std::string appId, appKey, appSecret;
    };
    static const std::vector<Start>& starts();
    static std::optional<std::string> deviceToken();
    static const std::vector<platform::Json>& handledNotifications();
    static std::vector<std::string> aliases();
    static const std::vector<std::string>& tags();
    static void resetForTesting();
    // Tests: the client's state as the service would have moved it (offline,
    // shut down, ...).
    static void setStatusForTesting(SdkStatus status);
};
