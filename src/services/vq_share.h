#pragma once
// The share service: the one object that talks to the WeChat and QQ client
// libraries. It registers the application with both, shares web pages,
// texts, images, music and videos (asking the page's own share hook first
// when the shell started the share), and reports each share's outcome to
// whoever asked. The same object carries WeChat Pay and Alipay, the routing
// of URLs and responses that come back from those applications, and WeChat
// and QQ login.

#include "platform/core/json.h"
#include "sdk/qq.h"
#include "sdk/wechat.h"
#include "services/vq_share_actions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {
class WebView;
}
class VQPageSetting;

// How QQ share callbacks reach the share service.
class VQQQApiInterfaceDelegate {
public:
    virtual ~VQQQApiInterfaceDelegate() = default;
    virtual void onQQReq(const QQBaseReq& req) = 0;
    virtual void onQQResp(const QQBaseResp& resp) = 0;
    virtual void isQQOnlineResponse(const platform::Json& response) = 0;
};

// The object handed to the QQ share library as its delegate: passes each
// callback on to the share service. The service lives for the whole process
// and owns this adapter, so the way back is not an owning one.
class VQQQApiInterfaceDelegateImp : public QQApiInterfaceDelegate {
public:
    static std::shared_ptr<VQQQApiInterfaceDelegateImp> initWithVQQQApiInterfaceDelegate(
        std::weak_ptr<VQQQApiInterfaceDelegate> delegate);
    std::weak_ptr<VQQQApiInterfaceDelegate> mVqDelegate;

    void onReq(const QQBaseReq& req) override;
    void onResp(const QQBaseResp& resp) override;
    void isOnlineResponse(const platform::Json& response) override;
};

class VQShare : public std::enable_shared_from_this<VQShare>,
                public WXApiDelegate,
                public VQQQApiInterfaceDelegate,
                public TencentSessionDelegate {
public:
    // The requester's answer: target, success flag, message.
    using ShareCallback = VQShareActions::Callback;
    using WebPtr = std::shared_ptr<platform::web::WebView>;

    // The process-wide instance, made (and registered with the libraries)
    // on first use.
    static std::shared_ptr<VQShare> defaultShare();
    // Forgets the instance and every pending slot (tests).
    static void resetForTesting();

    // Registers the WeChat app id when one is configured, then asks the
    // WeChat library whether the app is installed.
    static bool isWxInstalled();

    // Share entry: completes the page's share texts (URL, title, meta
    // description, the configuration's share image) and sends the request
    // to target `to` (0 timeline, 1 WeChat friend, 2 QQ friend, 3 QZone).
    // Returns true at once; the result, if any, reaches `callback` later.
    static bool share(int to, const std::shared_ptr<VQShareOption>& option, ShareCallback callback, const WebPtr& view,
                      bool callJs);

    // The WeChat and QQ paths; true when a message was sent, a download was
    // started or the page hook was asked.
    bool shareToWeixin(bool timeline, const std::shared_ptr<VQShareOption>& option, const WebPtr& view,
                       const std::shared_ptr<VQPageSetting>& page, bool callJs);
    bool shareToQQ(bool qzone, const std::shared_ptr<VQShareOption>& option, const WebPtr& view,
                   const std::shared_ptr<VQPageSetting>& page, bool callJs);

    // Answers and clears the pending share.
    void doShareCallback(bool success);

    // Target of the share in flight (-1 after each result, 0 until the first share).
    std::int32_t shareTo() const { return shareTo_; }
    // The latest requester's callback, empty when it wants no answer.
    const ShareCallback& shareCallback() const { return shareCallback_; }
    // The QQ adapter, handed to the QQ share library with each URL from QQ.
    const std::shared_ptr<VQQQApiInterfaceDelegateImp>& qqDelegate() const { return qqDelegate_; }
    // The QQ login object; null when QQ is not configured.
    const std::shared_ptr<TencentOAuth>& qqOAuth() const { return qqOAuth_; }

    // ---- WXApiDelegate ----
    void onReq(const BaseReq& req) override;
    // onResp: in the payment section (it routes pay, share and auth responses).

    // ---- VQQQApiInterfaceDelegate ----
    void onQQReq(const QQBaseReq& req) override;
    void onQQResp(const QQBaseResp& resp) override;
    void isQQOnlineResponse(const platform::Json& response) override;

    // ---- payment ----
    // Defined in vq_share_pay.cpp.
    // A payment result: success flag and message (absent: none).
    using PayCallback = std::function<void(bool success, const std::optional<std::string>& message)>;
    // The pending payments, one slot each; a new request replaces the old
    // one without answering it.
    inline static PayCallback pendingWxPayCallback;
    inline static PayCallback pendingAlipayCallback;

    // Sends a WeChat Pay request (the app id is not sent: the registered one is used).
    static void wxPay(const std::string& appId, const std::string& partnerId, const std::string& prepayId,
                      const std::string& nonceStr, const std::string& package, const std::string& sign,
                      std::uint32_t timeStamp, PayCallback callback);
    // Pays an Alipay order string through the Alipay app.
    static void aliPay(const std::optional<std::string>& orderString, PayCallback callback);
    // Answers the pending Alipay payment with the library's result dictionary.
    static void doAlipayCallback(const platform::Json& result);
    // Turns an Alipay web-payment page into a payment in the Alipay app;
    // true when it did.
    static bool aliPayH5(const std::string& url, const WebPtr& webView);
    // Routes a URL the application was opened with to the QQ, WeChat and
    // Alipay libraries; always true.
    static bool handleOpenUrl(const std::string& url);
    // WXApiDelegate: pay responses answer the pending payment, send-message
    // responses go to doShareCallback, auth responses to onAuthResp.
    void onResp(const BaseResp& resp) override;
    // A page or library value read as an integer the way the platform reads
    // one: a number by its value (truncated), a text by its leading integer
    // (after white space, with an optional sign, clamped), a flag as 0 or 1.
    // Absent for a number past 64 bits and for any other kind.
    static std::optional<long long> integerValue(const platform::Json& value);
    // ---- end of payment ----

    // ---- login ----
    // Defined in vq_share_login.cpp.
    // A login result: success flag, message (absent: none), result dictionary (absent: none).
    using LoginCallback = std::function<void(bool success, const std::optional<std::string>& message,
                                             const std::optional<platform::Json>& result)>;
    inline static LoginCallback pendingWxLoginCallback;
    inline static LoginCallback pendingQQLoginCallback;

    static void wxLogin(LoginCallback callback);
    static void qqLogin(LoginCallback callback);
    // The WeChat auth response (reached through onResp): the gateway's code exchange.
    void onAuthResp(const SendAuthResp& resp);

    // ---- TencentSessionDelegate ----
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;
    void getUserInfoResponse(const std::optional<APIResponse>& response) override;
    std::vector<std::string> getAuthorizedPermissions(const std::vector<std::string>& permissions,
                                                      const platform::Json& extraParams) override;
    // ---- end of login ----

    VQShare();
    ~VQShare() override;
    VQShare(const VQShare&) = delete;
    VQShare& operator=(const VQShare&) = delete;

private:
    // Sends a WeChat message, first downloading its image when it has one.
    void sendWeixin(const std::shared_ptr<SendMessageToWXReq>& req, const std::string& imageUrl, const WebPtr& view);
    // Sends a QQ message with the content (may be null) to QQ or QZone.
    void sendToQQ(bool qzone, const std::shared_ptr<QQApiObject>& content);
    // Downloads and sends a QQ image share.
    bool shareImageToQQ(bool qzone, const std::string& imageUrl, const WebPtr& view,
                        const std::shared_ptr<VQPageSetting>& page);
    // Asks the page's share hook; when it does not take the share, `fallback`
    // runs. False (nothing asked) when the view is no page web view.
    static bool askPageHook(const WebPtr& view, const std::string& handler, std::function<void()> fallback);

    std::int32_t shareTo_ = 0;
    ShareCallback shareCallback_;
    std::shared_ptr<VQQQApiInterfaceDelegateImp> qqDelegate_;
    std::shared_ptr<TencentOAuth> qqOAuth_;
};
