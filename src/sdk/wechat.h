#pragma once
// Stand-in for the WeChat client library: registration of the app id, the
// installed test, send-message requests (a text, or a media message with a
// web page, image, music or video object) to a chat or the timeline, auth
// requests, pay requests, and the responses that come back.
//
// The round trip is the real one's: a sent request goes to the "WeChat
// app", which answers later by opening a URL whose scheme is the app id
// ("wx...") into this application (platform::ui::ApplicationEvents::openURL, source
// application "com.tencent.xin"); the application hands that URL to
// handleOpenURL, which turns it into a response for the given delegate.
//
// Where the answers come from: in the running application the "WeChat app"
// is an alert that asks the person at the screen to approve or cancel; an
// approved auth request gets the code of the setting "sdk.wechat.authCode"
// (a fixed test code when unset). Whether the app counts as installed is
// the setting "sdk.wechat.installed" (installed when unset). Tests script
// both through the hooks at the end of WXApi.

#include "platform/core/crypto.h"
#include "platform/media/image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// ---- media objects of a message ----
class WXMediaObject {
public:
    virtual ~WXMediaObject() = default;
};

class WXWebpageObject : public WXMediaObject {
public:
    std::string webpageUrl;
};

class WXImageObject : public WXMediaObject {
public:
    platform::Bytes imageData;
};

class WXMusicObject : public WXMediaObject {
public:
    std::string musicUrl;      // the music's page
    std::string musicDataUrl;  // the audio itself
};

class WXVideoObject : public WXMediaObject {
public:
    std::string videoUrl;
    std::string videoLowBandUrl;
};

class WXMediaMessage {
public:
    static std::shared_ptr<WXMediaMessage> message() { return std::make_shared<WXMediaMessage>(); }
    std::string title;
    std::string description;
    // Null: no thumbnail.
    std::shared_ptr<platform::Image> thumbImage;
    void setThumbImage(std::shared_ptr<platform::Image> image) { thumbImage = std::move(image); }
    // Null for a text message.
    std::shared_ptr<WXMediaObject> mediaObject;
};

// Scenes a message is sent to.
enum WXScene : int { WXSceneSession = 0, WXSceneTimeline = 1 };

// ---- requests ----
class BaseReq {
public:
    virtual ~BaseReq() = default;
    int type = 0;
    std::string openID;
};

class SendMessageToWXReq : public BaseReq {
public:
    bool bText = false;
    std::string text;
    std::shared_ptr<WXMediaMessage> message;
    int scene = WXSceneSession;
};

class SendAuthReq : public BaseReq {
public:
    std::string scope;
    std::string state;
};

class PayReq : public BaseReq {
public:
    std::string partnerId;
    std::string prepayId;
    std::string nonceStr;
    std::uint32_t timeStamp = 0;
    std::string package;
    std::string sign;
};

// ---- responses ----
// Error codes of responses.
enum WXErrCode : int {
    WXSuccess = 0,
    WXErrCodeCommon = -1,
    WXErrCodeUserCancel = -2,
    WXErrCodeSentFail = -3,
    WXErrCodeAuthDeny = -4
};

class BaseResp {
public:
    virtual ~BaseResp() = default;
    int errCode = WXSuccess;
    std::optional<std::string> errStr;
    int type = 0;
};

class SendMessageToWXResp : public BaseResp {};

class SendAuthResp : public BaseResp {
public:
    std::optional<std::string> code;
    std::optional<std::string> state;
};

class PayResp : public BaseResp {
public:
    std::optional<std::string> returnKey;
};

// Receives what comes back from the WeChat app.
class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onReq(const BaseReq& req) = 0;
    virtual void onResp(const BaseResp& resp) = 0;
};

class WXApi {
public:
    // Remembers the app id; requests need it. False for an empty id.
    static bool registerApp(const std::string& appid);
    static bool isWXAppInstalled();
    // Hands the request to the WeChat app; false when no app id is
    // registered, the app is missing or the request is of no known kind.
    // The answer comes back later as a URL opened into the application.
    static bool sendReq(const std::shared_ptr<BaseReq>& req);
    // A URL of the registered scheme becomes a response (or request) for
    // the delegate; any other URL is not the library's (false).
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<WXApiDelegate>& delegate);

    // ---- the "WeChat app" (tests script it) ----
    // What the app answers to one request; `code` is the auth code of an
    // approved auth request.
    struct Answer {
        int errCode = WXSuccess;
        std::optional<std::string> errStr;
        std::optional<std::string> code;  // auth requests only
    };
    // Decides the answer to a request; it gets a way to answer, which it
    // may call later or never (the person never came back).
    using Responder = std::function<void(const BaseReq& req, std::function<void(const Answer&)> answer)>;
    // Null restores the running application's responder (the alert).
    static void setResponder(Responder responder);
    // Installed state; absent restores the setting.
    static void setInstalled(std::optional<bool> installed);

    // ---- what the library was given (tests, diagnostics) ----
    static std::optional<std::string> registeredAppId();
    // Every request sent, oldest first.
    static const std::vector<std::shared_ptr<BaseReq>>& sentRequests();
    // The URL the app opens into the application for a request's answer.
    static std::string answerUrl(const BaseReq& req, const Answer& answer);
    static void resetForTesting();
};
