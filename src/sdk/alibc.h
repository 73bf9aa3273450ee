#pragma once
// Stand-ins for the Taobao shopping client library (trade pages of Taobao
// and Tmall) and the Taobao account library.
//
// Shopping library: an asynchronous start (its success comes on the main
// queue, also after an earlier start), process-wide switches, channel, ISV
// values and affiliate parameters, and trade pages shown either inside the
// application (a web page pushed on the given navigation controller, or
// presented over it) or "in the Taobao app". The desktop has no Taobao app:
// such a page goes to the system (the desktop's browser stands in for the
// app), and when the system cannot open it the page is shown inside the
// application, as the real library falls back when its app is missing. A
// shown page is reported as a success, later on the main queue; a page that
// cannot be made (no item id, shop id or web URL) or shown (no navigation
// controller) as a failure with an error.
//
// Account library: the login (which needs a presenting controller) asks the
// person at the screen (an alert: log in or cancel) and answers with a fixed test
// identity, read from the user default "taobao_test_user" (a dictionary
// with "nick", "avatarUrl", "openId", "openSid", "topAccessToken" and
// "topAuthCode"; without it a built-in test user). Nothing leaves the machine.
//
// In tests, start and show failures and the login answer are scripted
// through the hooks at the end of each class.

#include "platform/core/json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class NavigationController;
class ViewController;
}  // namespace platform::ui

namespace platform::web {
class WebView;
struct WebError;
}  // namespace platform::web

struct AlibcError {
    int code = 0;
    std::string localizedDescription;
};

// Error codes of the two libraries.
enum AlibcErrorCode : int {
    kAlibcErrorStart = 1001,     // the library could not start
    kAlibcErrorPage = 1002,      // the page cannot be made from what was given
    kAlibcErrorNoParent = 1003,  // no navigation controller to show the page in
    kAlibcErrorShow = 1004,      // the page could not be shown
    kAlibcErrorLoginCancelled = 2001,
    kAlibcErrorNoPresenter = 2002,  // no controller to present the login on
};

// Where a page opens.
enum class AlibcOpenType : std::int64_t { TaobaoApp = 1, InApp = 2 };

// Affiliate ("taoke") parameters, kept as the page gave them.
struct AlibcTaokeParams {
    std::optional<platform::Json> pid, unionId, subPid, adzoneId, extParams;
    bool operator==(const AlibcTaokeParams&) const = default;
};

// One trade page.
struct AlibcTradePage {
    enum class Kind { ItemDetail = 0, Shop = 1, Url = 2, AddCart = 3, MyCarts = 4, MyOrders = 5 };

    static AlibcTradePage itemDetailPage(std::optional<std::string> itemId);
    static AlibcTradePage shopPage(std::optional<std::string> shopId);
    static AlibcTradePage page(std::optional<std::string> url);
    static AlibcTradePage addCartPage(std::optional<std::string> itemId);
    static AlibcTradePage myCartsPage();
    static AlibcTradePage myOrdersPage(std::int32_t status, bool allOrder);

    Kind kind = Kind::Url;
    // The item id, shop id or URL text, as the kind needs.
    std::optional<std::string> target;
    std::int32_t status = 0;
    bool allOrder = true;

    // The web address of the page; absent when the kind needs a target that
    // is missing or empty, or a URL page's text is not an http(s) URL.
    std::optional<std::string> webUrl() const;
};

struct AlibcTradeShowParams {
    AlibcOpenType openType = AlibcOpenType::InApp;
    // Pushed on the navigation stack (else presented over it).
    bool isNeedPush = true;
};

class AlibcTradeSDK {
public:
    using Failure = std::function<void(const AlibcError& error)>;

    // Starts the library; the answer comes later, success on the main queue.
    static void asyncInit(std::function<void()> success, Failure failure);

    // ---- process-wide settings ----
    static void setShouldUseAlipay(bool on);
    static bool shouldUseAlipay();
    static void setIsSyncForTaoke(bool on);
    static bool isSyncForTaoke();
    static void setIsForceH5(bool on);
    static bool isForceH5();
    static void setTaokeParams(const AlibcTaokeParams& params);
    static std::optional<AlibcTaokeParams> taokeParams();
    struct Channel {
        std::optional<std::string> typeName, channelName;
        bool operator==(const Channel&) const = default;
    };
    static void setChannel(const std::optional<std::string>& typeName, const std::optional<std::string>& channelName);
    static std::optional<Channel> channel();
    static void setISVCode(const std::optional<std::string>& code);
    static std::optional<std::string> isvCode();
    static void setISVVersion(const std::optional<std::string>& version);
    static std::optional<std::string> isvVersion();

    // ---- pages ----
    // Shows the page; exactly one of the callbacks runs, later.
    static void show(const std::shared_ptr<platform::ui::NavigationController>& parent, const AlibcTradePage& page,
                     const AlibcTradeShowParams& params, const std::optional<AlibcTaokeParams>& taoke,
                     const std::optional<platform::Json>& track, std::function<void()> success, Failure failure);

    // What an in-application page shows when its load fails before the page
    // came: the application sets its own error page here at start-up (it
    // decides which failures show it). Without one the page stays as the
    // engine left it.
    using LoadFailurePage = std::function<void(platform::web::WebView& web, const platform::web::WebError& error)>;
    static void setLoadFailurePage(LoadFailurePage page);

    // ---- URLs the application is opened with ----
    // True for the URLs that come back from the Taobao app (a scheme that
    // begins with "tbopen").
    static bool handleOpenURL(const std::string& url, const platform::Json& options);
    static bool handleOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                              const platform::Json& annotation);

    // ---- tests ----
    struct ShowRecord {
        std::weak_ptr<platform::ui::NavigationController> parent;
        AlibcTradePage page;
        AlibcTradeShowParams params;
        std::optional<AlibcTaokeParams> taoke;
        std::optional<platform::Json> track;
        // Where it went: "app" (pushed or presented), "system" or "" (failed).
        std::string shownIn;
    };
    static const std::vector<ShowRecord>& shows();
    // Starts asked for so far.
    static int initRequests();
    // While set, every start fails with this error.
    static void setInitFailure(std::optional<AlibcError> error);
    // While set, every show fails with this error.
    static void setShowFailure(std::optional<AlibcError> error);
    // Failures are reported from a worker thread, as the real library may.
    static void setFailuresOffMainThread(bool on);
    // Every URL handed to handleOpenURL, oldest first.
    static const std::vector<std::string>& handledURLs();
    static void resetForTesting();
};

// The logged-in user.
struct TaobaoUser {
    std::optional<std::string> nick, avatarUrl, openId, openSid, topAccessToken, topAuthCode;
    bool operator==(const TaobaoUser&) const = default;
};

struct TaobaoLoginResult {
    TaobaoUser user;
};

class TaobaoAccount {
public:
    // The login, presented by the controller; exactly one callback runs, later.
    static void login(const std::shared_ptr<platform::ui::ViewController>& presenter,
                      std::function<void(const TaobaoLoginResult& result)> success,
                      std::function<void(const AlibcError& error)> failure);
    static void logout();
    static std::optional<TaobaoUser> currentUser();

    // The identity a login approves: the "taobao_test_user" setting, else the built-in test user.
    static TaobaoUser testUser();

    // ---- tests ----
    // The next login answers this way without asking anybody: a user
    // logs in, an error fails.
    static void scriptNextLogin(std::optional<TaobaoUser> user, std::optional<AlibcError> error = std::nullopt);
    // Controllers that presented a login, oldest first.
    static const std::vector<std::weak_ptr<platform::ui::ViewController>>& presenters();
    static int logoutCount();
    static void resetForTesting();
};
