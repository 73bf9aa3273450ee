#pragma once
// The bridge object of one page web view: turns a page's call into a native
// operation. A name with a dot goes to the plugin manager; a name of the
// handler table runs as an operation of this class; any other name is not
// supported. One Bridge serves every call of a page (across its loads);
// each "jsbridge:" link gets a Bridge of its own.

#include "bridge/arg.h"
#include "bridge/bridge_result.h"
#include "platform/core/json.h"
#include "services/vq_qr_view_controller.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

class VQWebView;
class PluginManager;
class VQContact;
class VQPhotoView;
class VQShareOption;
namespace platform {
class HttpLane;
}

class Bridge : public std::enable_shared_from_this<Bridge>, public VQQrDelegate {
public:
    // A handler: one operation of this class that takes one call.
    using Handler = void (Bridge::*)(const Arg& arg);

    // A page's bridge, with no plugin manager, debug off. Its "net" calls
    // have a lane of their own, which outlives the bridge while they run:
    // a request goes on to its last attempt after the page has gone.
    static std::shared_ptr<Bridge> initWithWeb(std::shared_ptr<VQWebView> web);
    explicit Bridge(std::shared_ptr<VQWebView> web);
    // The bridge of one "jsbridge:" link. Its "net" calls wait in the lane
    // of the web view's page bridge; without one, in a lane kept for the
    // web view's links.
    static std::shared_ptr<Bridge> forLink(std::shared_ptr<VQWebView> web);
    virtual ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Dispatches {"handlerName": text, "data": dictionary}. True when a
    // handler ran or the plugin manager took the call; false for an absent
    // message, an absent or empty name, or a name that is not supported
    // (which shows "%@ function not supported" and answers code 99).
    bool execute(const std::optional<platform::Json>& message, BridgeCallback callback);

    // The debug echo: with debug on, an alert "App Received" shows the name
    // and the data before the handler runs.
    void checkDebug(const std::optional<platform::Json>& data, const std::optional<std::string>& name);

    // The handler table: every name a page may call without a dot.
    static const std::map<std::string, Handler>& handlerTable();

    const std::shared_ptr<VQWebView>& web() const { return web_; }
    bool inDebug() const { return inDebug_; }
    // The plugin manager, null before the first plugin call.
    const std::shared_ptr<PluginManager>& plugin() const { return plugin_; }
    // The lane of this bridge's "net" calls.
    const std::shared_ptr<platform::HttpLane>& netLane() const { return netLane_; }

    // ---- handlers of the dispatch itself ----
    // Turns the debug echo on for the life of this bridge; no answer.
    void debug(const Arg& arg);

    // ---- page and app handlers ----
    // Defined in bridge_handlers_*.cpp.
    void setClipboardText(const Arg& arg);
    void getClipboardText(const Arg& arg);
    void cacheSize(const Arg& arg);
    void clearCache(const Arg& arg);
    void getInstallId(const Arg& arg);
    void getDeviceId(const Arg& arg);
    void net(const Arg& arg);
    void appSettings(const Arg& arg);
    void appInfo(const Arg& arg);
    void action(const Arg& arg);
    void uiNavigation(const Arg& arg);
    void uiShare(const Arg& arg);
    void uiActions(const Arg& arg);
    void uiRefresh(const Arg& arg);
    void canGoBack(const Arg& arg);
    void canGoForward(const Arg& arg);
    void backToHome(const Arg& arg);
    void open(const Arg& arg);
    void setOptions(const Arg& arg);
    void openInBrowser(const Arg& arg);
    void toast(const Arg& arg);
    void exit(const Arg& arg);

    // Display options from a call's data: the option keys that are present
    // are set (flags as 0 or 1), the others stay unset; `url` stays unset.
    static std::shared_ptr<class VQOptions> JSONObject2Options(const platform::Json& data);

    // The HTTP client of one "net" call: its own headers, then the page's,
    // and the lane it waits in (null: the general one).
    struct NetClient {
        std::vector<std::pair<std::string, std::string>> headers;
        std::shared_ptr<platform::HttpLane> lane;
        // The client's default user agent and accepted languages.
        static NetClient make();
        // A header the client already sets (any case) keeps the client's value.
        void addHeader(const std::string& name, const std::string& value);
    };
    // The largest answer body a "net" call takes, unpacked; a larger one
    // is a failed attempt.
    static constexpr std::size_t kNetMaxAnswerBytes = 32u << 20;
    // A successful attempt's answer: the raw body with its declared charset.
    struct NetAnswer {
        int status = 0;
        std::string body;
        std::optional<std::string> charset;
    };
    using NetSuccess = std::function<void(const NetAnswer& answer)>;
    using NetFailure = std::function<void(const std::string& error)>;
    // Sends one request ("POST" and "PUT" with a form body, "DELETE" and
    // anything else as GET with a query; nested parameters in bracket
    // notation); after a failure waits 2 seconds and tries again while
    // `retryTimes` lasts. Exactly one of the callbacks runs, once.
    static void af(const std::shared_ptr<NetClient>& client, const std::string& url,
                   const std::optional<std::string>& method, const std::optional<platform::Json>& params,
                   NetSuccess success, NetFailure fail, std::int32_t retryTimes);
    // ---- end of page and app handlers ----

    // ---- share handlers (bridge_handlers_share.cpp) ----
    void share(const Arg& arg);
    void shareText(const Arg& arg);
    void shareImage(const Arg& arg);
    void shareMusic(const Arg& arg);
    void shareVideo(const Arg& arg);
    // Runs a page's share request through the chooser and answers the page.
    void shareX__(const std::shared_ptr<VQShareOption>& option, const BridgeCallback& callback);

    // ---- payment and login handlers (bridge_handlers_pay.cpp, bridge_handlers_login.cpp) ----
    void pay(const Arg& arg);
    void aliPay(const Arg& arg);
    void wxPay(const Arg& arg);
    void qqLogin(const Arg& arg);
    void wxLogin(const Arg& arg);
    void wxAppInstalled(const Arg& arg);

    // ---- image handlers (bridge_handlers_images.cpp) ----
    void shareImages(const Arg& arg);
    void showImages(const Arg& arg);

    // ---- scanning handlers (bridge_handlers_scan.cpp) ----
    void scan(const Arg& arg);
    void scanFromAlbum(const Arg& arg);
    void scanFromUrl(const Arg& arg);
    // VQQrDelegate: answers the pending scan call, if any, once.
    void scanDone(const std::optional<std::string>& code) override;

    // ---- contact handlers (bridge_handlers_contacts.cpp) ----
    void contactOne(const Arg& arg);
    void contactAll(const Arg& arg);

    // The pending scan call (answered by the first scanDone).
    const BridgeCallback& callback() const { return callback_; }
    // The contact helper of the latest contactOne call.
    const std::shared_ptr<VQContact>& ct() const { return ct_; }
    // The image viewer of the latest showImages call.
    const std::shared_ptr<VQPhotoView>& photoViewer() const { return photoViewer_; }

protected:
    // The answer to a name the shell does not serve: the toast
    // "%@ function not supported" and code 99.
    void unsupported(const std::string& name, const Arg& arg);

private:
    std::shared_ptr<VQWebView> web_;
    bool inDebug_ = false;
    BridgeCallback callback_;
    std::shared_ptr<VQContact> ct_;
    std::shared_ptr<VQPhotoView> photoViewer_;
    std::shared_ptr<PluginManager> plugin_;
    std::shared_ptr<platform::HttpLane> netLane_;
};
