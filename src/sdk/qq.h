#pragma once
// Stand-ins for the QQ client libraries: the share library (installed test,
// news, audio and image contents, send-message requests sent to QQ or to
// QZone, responses) and the login library (a login object with its
// delegate, authorisation through the QQ app, the user's profile).
//
// The round trip is the real one's: a request goes to the "QQ app", which
// answers later by opening a URL of the scheme "tencent<app id>" into this
// application (platform::ui::ApplicationEvents::openURL, source application
// "com.tencent.mqq"); the application hands that URL to
// QQApiInterface::handleOpenURL (share results, for the given delegate) and
// to TencentOAuth::HandleOpenURL (login results, for the login object that
// asked). A profile request answers on the main queue.
//
// Where the answers come from: in the running application the "QQ app" is
// an alert that asks the person at the screen to approve or cancel. A
// granted login gets the fixed test identity of the setting
// "sdk.qq.identity" (a dictionary with "access_token", "openid" and
// "userinfo"; built-in test values when unset). Whether the app counts as
// installed is the setting "sdk.qq.installed" (installed when unset). Tests
// script all of it through the hooks of QQApiInterface and TencentOAuth.

#include "platform/core/crypto.h"
#include "platform/core/json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where a content goes.
enum ShareDestType : int { ShareDestTypeQQ = 1, ShareDestTypeTIM = 2 };

// ---- contents ----
class QQApiObject {
public:
    virtual ~QQApiObject() = default;
    std::string title;
    std::string description;
    int shareDestType = ShareDestTypeQQ;
};

// Kinds of URL contents.
enum QQApiURLTargetType : int { QQApiURLTargetTypeAudio = 1, QQApiURLTargetTypeVideo = 2, QQApiURLTargetTypeNews = 3 };

class QQApiURLObject : public QQApiObject {
public:
    std::string url;
    std::string previewImageURL;
    int targetContentType = QQApiURLTargetTypeNews;
};

class QQApiNewsObject : public QQApiURLObject {
public:
    static std::shared_ptr<QQApiNewsObject> objectWithURL(const std::string& url, const std::string& title,
                                                          const std::string& description,
                                                          const std::string& previewImageURL);
};

class QQApiAudioObject : public QQApiURLObject {
public:
    static std::shared_ptr<QQApiAudioObject> objectWithURL(const std::string& url, const std::string& title,
                                                           const std::string& description,
                                                           const std::string& previewImageURL);
};

class QQApiImageObject : public QQApiObject {
public:
    static std::shared_ptr<QQApiImageObject> objectWithData(platform::Bytes data, platform::Bytes previewImageData,
                                                            const std::string& title, const std::string& description);
    platform::Bytes data;
    platform::Bytes previewImageData;
};

// ---- requests and responses ----
// Types of requests and responses.
enum QQApiMessageType : int { ESENDMESSAGETOQQREQTYPE = 1, ESENDMESSAGETOQQRESPTYPE = 2 };

class QQBaseReq {
public:
    virtual ~QQBaseReq() = default;
    int type = 0;
};

class SendMessageToQQReq : public QQBaseReq {
public:
    // A request for the content; null content is allowed (an empty message).
    static std::shared_ptr<SendMessageToQQReq> reqWithContent(std::shared_ptr<QQApiObject> content);
    std::shared_ptr<QQApiObject> message;
};

class QQBaseResp {
public:
    virtual ~QQBaseResp() = default;
    int type = 0;
    // "0" on success; "-4" cancelled; anything else failed.
    std::string result;
    std::optional<std::string> errorDescription;
};

class SendMessageToQQResp : public QQBaseResp {};

// Receives what comes back from the QQ app's share side.
class QQApiInterfaceDelegate {
public:
    virtual ~QQApiInterfaceDelegate() = default;
    virtual void onReq(const QQBaseReq& req) = 0;
    virtual void onResp(const QQBaseResp& resp) = 0;
    virtual void isOnlineResponse(const platform::Json& response) = 0;
};

// Results of sending.
enum QQApiSendResultCode : int {
    EQQAPISENDSUCESS = 0,
    EQQAPIQQNOTINSTALLED = 1,
    EQQAPIMESSAGETYPEINVALID = 3,
    EQQAPIAPPNOTREGISTED = 6
};

class QQApiInterface {
public:
    static bool isQQInstalled();
    // Send to a QQ chat, or to QZone. The answer comes back later as a URL
    // opened into the application.
    static int sendReq(const std::shared_ptr<QQBaseReq>& req);
    static int SendReqToQZone(const std::shared_ptr<QQBaseReq>& req);
    // A URL of a registered "tencent" scheme with a share answer becomes a
    // response for the delegate; any other URL is not the library's (false).
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<QQApiInterfaceDelegate>& delegate);

    // ---- the "QQ app" (tests script it) ----
    struct Answer {
        std::string result = "0";
        std::optional<std::string> errorDescription;
    };
    // Decides the answer to a share; it gets a way to answer, which it may
    // call later or never. `toQZone` tells where the request went.
    using Responder =
        std::function<void(const QQBaseReq& req, bool toQZone, std::function<void(const Answer&)> answer)>;
    // Null restores the running application's responder (the alert).
    static void setResponder(Responder responder);
    // Installed state; absent restores the setting.
    static void setInstalled(std::optional<bool> installed);

    // ---- what the library was given (tests, diagnostics) ----
    struct Sent {
        std::shared_ptr<QQBaseReq> req;
        bool toQZone = false;
    };
    static const std::vector<Sent>& sentRequests();
    static void resetForTesting();
};

// ---- login ----
// A profile answer.
struct APIResponse {
    int retCode = 0;
    platform::Json jsonResponse;
};

// Receives the login object's results.
class TencentSessionDelegate {
public:
    virtual ~TencentSessionDelegate() = default;
    virtual void tencentDidLogin() = 0;
    virtual void tencentDidNotLogin(bool cancelled) = 0;
    virtual void tencentDidNotNetWork() = 0;
    // Absent when the profile request failed without an answer.
    virtual void getUserInfoResponse(const std::optional<APIResponse>& response) = 0;
    // The permissions to ask again with, given the ones asked for.
    virtual std::vector<std::string> getAuthorizedPermissions(const std::vector<std::string>& permissions,
                                                              const platform::Json& extraParams) = 0;
};

// Login kinds.
enum TencentAuthMode : int { kAuthModeClientSideToken = 0, kAuthModeQQApp = 1 };

class TencentOAuth : public std::enable_shared_from_this<TencentOAuth> {
public:
    // The login object for the app id, reporting to the delegate (kept
    // weakly: the delegate owns the object).
    static std::shared_ptr<TencentOAuth> initWithAppId(const std::string& appId,
                                                       std::weak_ptr<TencentSessionDelegate> delegate);
    TencentOAuth(std::string appId, std::weak_ptr<TencentSessionDelegate> delegate);
    ~TencentOAuth();

    const std::string& appId() const { return appId_; }
    int authMode = kAuthModeClientSideToken;

    // Asks the QQ app (or the browser) to authorise the permissions; the
    // result comes back as a URL for HandleOpenURL. False when nothing
    // could be asked.
    bool authorize(const std::vector<std::string>& permissions, bool inSafari);
    // Starts a profile request for the logged-in user; false when it could
    // not start (not logged in, or scripted so). Answers on the main queue.
    bool getUserInfo();

    const std::optional<std::string>& accessToken() const { return accessToken_; }
    const std::optional<std::string>& openId() const { return openId_; }

    // A login-result URL for a live login object; false for any other URL.
    static bool HandleOpenURL(const std::string& url);

    // ---- the "QQ app" (tests script it) ----
    enum class Outcome { Granted, Cancelled, NoNetwork };
    struct Identity {
        std::optional<std::string> accessToken;
        std::optional<std::string> openId;
        std::optional<APIResponse> userInfo;  // absent: the profile request fails without an answer
        bool profileStarts = true;            // false: getUserInfo does not start
    };
    // Decides the outcome of an authorisation; it may answer later or never.
    using Responder =
        std::function<void(const std::vector<std::string>& permissions, std::function<void(Outcome)> answer)>;
    static void setResponder(Responder responder);
    // The identity a granted login gets; absent restores the setting.
    static void setIdentity(std::optional<Identity> identity);

    // ---- what the library was given (tests, diagnostics) ----
    // The permissions and in-Safari flag of every authorisation, oldest first.
    struct Authorization {
        std::string appId;
        std::vector<std::string> permissions;
        bool inSafari = false;
        int authMode = 0;
    };
    static const std::vector<Authorization>& authorizations();
    static void resetForTesting();

private:
    void finish(Outcome outcome);
    std::string appId_;
    std::weak_ptr<TencentSessionDelegate> delegate_;
    std::optional<std::string> accessToken_, openId_;
};
