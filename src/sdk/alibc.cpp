/*
 * Keeps the trade and account libraries' state in two function-local statics that the setters
 * write and the test hooks read or replace. show() turns a page into a web address through
 * webUrl(), records the attempt, tries the system and then an in-application web page, and reports
 * the outcome later through sdk::later or failLater. login() either replays an answer that
 * scriptNextLogin stored or asks the person on screen, then records the approved identity from
 * testUser() as the current user.
 */
#include "sdk/alibc.h"

#include "platform/core/run_loop.h"
#include "platform/core/text.h"
#include "platform/core/user_defaults.h"
#include "platform/net/http_client.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "platform/web/web_view.h"
#include "sdk/other_app.h"

#include <algorithm>
#include <cctype>
#include <utility>

using platform::Json;
using platform::ui::NavigationController;
using platform::ui::ViewController;

namespace {

// The web addresses of the trade pages.
constexpr const char* kItemUrl = "https://item.taobao.com/item.htm?id=";
constexpr const char* kShopUrl = "https://shop.m.taobao.com/shop/shop_index.htm?shop_id=";
constexpr const char* kAddCartUrl = "https://h5.m.taobao.com/awp/base/cart.htm?add=1&id=";
constexpr const char* kCartsUrl = "https://h5.m.taobao.com/mlapp/cart.html";
constexpr const char* kOrdersUrl = "https://h5.m.taobao.com/mlapp/olist.html";

// The setting that holds the identity a login approves.
constexpr const char* kTestUserKey = "taobao_test_user";

// Holds the settings and the records of one test run; resetForTesting assigns a fresh value, so a
// new field is cleared there too.
struct TradeState {
    int initRequests = 0;
    std::optional<AlibcError> initFailure;
    std::optional<AlibcError> showFailure;
    bool failuresOffMain = false;
    bool shouldUseAlipay = false;
    bool syncForTaoke = false;
    bool forceH5 = false;
    std::optional<AlibcTaokeParams> taoke;
    std::optional<AlibcTradeSDK::Channel> channel;
    std::optional<std::string> isvCode, isvVersion;
    std::vector<AlibcTradeSDK::ShowRecord> shows;
    std::vector<std::string> handled;
};

// A function-local static is built on first use, so calls made during static initialisation still
// find it.
TradeState& trade() {
    static TradeState s;
    return s;
}

// Set once by the application; not test state.
AlibcTradeSDK::LoadFailurePage& loadFailurePage() {
    static AlibcTradeSDK::LoadFailurePage page;
    return page;
}

// scripted is kept apart from the user and the error because a scripted login may carry neither,
// which answers as a cancel.
struct AccountState {
    std::optional<TaobaoUser> current;
    bool scripted = false;
    std::optional<TaobaoUser> scriptedUser;
    std::optional<AlibcError> scriptedError;
    std::vector<std::weak_ptr<ViewController>> presenters;
    int logouts = 0;
};

AccountState& account() {
    static AccountState s;
    return s;
}

// Does nothing without a callback; when off-main failures are on and a main run loop exists it
// runs on a background task, otherwise it goes through sdk::later.
void failLater(const AlibcTradeSDK::Failure& failure, AlibcError error) {
    if (!failure) return;
    if (trade().failuresOffMain && platform::RunLoop::mainShared()) {
        platform::RunLoop::main().runInBackground([failure, error]() -> platform::Task {
            failure(error);
            return nullptr;
        });
        return;
    }
    sdk::later([failure, error] { failure(error); });
}

using platform::nonEmpty;

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The in-application trade page: a web view showing the page's address,
// or the application's error page when it cannot load.
class TradePageController : public ViewController, public platform::web::NavigationDelegate {
public:
    explicit TradePageController(std::string url) : url_(std::move(url)) {}

    // The title observer holds only a weak pointer, so the web view does not keep this controller
    // alive, and the delegate is set before loadRequest so an early load failure reaches
    // didFailProvisionalNavigation.
    void viewDidLoad() override {
        auto root = view();
        web_ = std::make_shared<platform::web::WebView>(root->bounds());
        root->addSubview(web_);
        std::weak_ptr<ViewController> weak = shared_from_this();
        web_->addObserver(platform::web::WebView::Property::Title, [weak](platform::web::WebView& w, auto) {
            if (auto self = weak.lock(); self && w.title()) self->setTitle(*w.title());
        });
        web_->setNavigationDelegate(std::static_pointer_cast<TradePageController>(shared_from_this()));
        web_->loadRequest(platform::web::URLRequest(url_));
    }
    // web_ stays null until viewDidLoad, hence the guard.
    void viewDidLayoutSubviews() override {
        if (web_) web_->setFrame(view()->bounds());
    }
    // The condition tests whether the application installed a failure page; without one the
    // failure is ignored here.
    void didFailProvisionalNavigation(platform::web::WebView& web, const platform::web::WebError& error) override {
        if (auto& page = loadFailurePage()) page(web, error);
    }

private:
    std::string url_;
    std::shared_ptr<platform::web::WebView> web_;
};

// Puts the page inside the application; false without a parent to show it in.
bool showInApp(const std::shared_ptr<NavigationController>& parent, const std::string& url, bool push) {
    // A push always counts as shown; a presentation reports its own result.
    if (!parent) return false;
    auto page = std::make_shared<TradePageController>(url);
    if (push) {
        parent->pushViewController(page, true);
        return true;
    }
    return parent->presentViewController(page, true);
}

}  // namespace

// ---------------------------------------------------------------- pages

void AlibcTradeSDK::setLoadFailurePage(LoadFailurePage page) { loadFailurePage() = std::move(page); }

// Each factory sets the kind and the target; only myOrdersPage sets status and allOrder.
AlibcTradePage AlibcTradePage::itemDetailPage(std::optional<std::string> itemId) {
    return {Kind::ItemDetail, std::move(itemId)};
}
AlibcTradePage AlibcTradePage::shopPage(std::optional<std::string> shopId) { return {Kind::Shop, std::move(shopId)}; }
AlibcTradePage AlibcTradePage::page(std::optional<std::string> url) { return {Kind::Url, std::move(url)}; }
AlibcTradePage AlibcTradePage::addCartPage(std::optional<std::string> itemId) {
    return {Kind::AddCart, std::move(itemId)};
}
AlibcTradePage AlibcTradePage::myCartsPage() { return {Kind::MyCarts, std::nullopt}; }
AlibcTradePage AlibcTradePage::myOrdersPage(std::int32_t status, bool allOrder) {
    return {Kind::MyOrders, std::nullopt, status, allOrder};
}

// Id kinds percent-encode the target onto their base; itemDetailPage("123") gives kItemUrl
// followed by "123".
std::optional<std::string> AlibcTradePage::webUrl() const {
    auto withTarget = [this](const char* base) -> std::optional<std::string> {
        if (!nonEmpty(target)) return std::nullopt;
        return base + platform::HttpClient::percentEncode(*target);
    };
    switch (kind) {
        case Kind::ItemDetail: return withTarget(kItemUrl);
        case Kind::Shop: return withTarget(kShopUrl);
        case Kind::AddCart: return withTarget(kAddCartUrl);
        case Kind::MyCarts: return std::string(kCartsUrl);
        case Kind::MyOrders:
            // With status 2 and allOrder false this gives kOrdersUrl followed by
            // "?status=2&all=0".
            return std::string(kOrdersUrl) + "?status=" + std::to_string(status) + "&all=" + (allOrder ? "1" : "0");
        case Kind::Url:
            // Only web pages: the page's web view would run anything else.
            if (target && (startsWithNoCase(*target, "http://") || startsWithNoCase(*target, "https://")))
                return target;
            return std::nullopt;
    }
    // Reached only when kind holds a value outside the enum.
    return std::nullopt;
}

// ---------------------------------------------------------------- shopping library

void AlibcTradeSDK::asyncInit(std::function<void()> success, Failure failure) {
    // Every request is counted, even one that fails.
    auto& s = trade();
    ++s.initRequests;
    if (s.initFailure) {
        failLater(failure, *s.initFailure);
        return;
    }
    sdk::later([success = std::move(success)] {
        if (success) success();
    });
}

// These setters only store process-wide values for their getters; show() does not consult them.
void AlibcTradeSDK::setShouldUseAlipay(bool on) { trade().shouldUseAlipay = on; }
bool AlibcTradeSDK::shouldUseAlipay() { return trade().shouldUseAlipay; }
void AlibcTradeSDK::setIsSyncForTaoke(bool on) { trade().syncForTaoke = on; }
bool AlibcTradeSDK::isSyncForTaoke() { return trade().syncForTaoke; }
void AlibcTradeSDK::setIsForceH5(bool on) { trade().forceH5 = on; }
bool AlibcTradeSDK::isForceH5() { return trade().forceH5; }
void AlibcTradeSDK::setTaokeParams(const AlibcTaokeParams& params) { trade().taoke = params; }
std::optional<AlibcTaokeParams> AlibcTradeSDK::taokeParams() { return trade().taoke; }
void AlibcTradeSDK::setChannel(const std::optional<std::string>& typeName,
                               const std::optional<std::string>& channelName) {
    trade().channel = Channel{typeName, channelName};
}
std::optional<AlibcTradeSDK::Channel> AlibcTradeSDK::channel() { return trade().channel; }
void AlibcTradeSDK::setISVCode(const std::optional<std::string>& code) { trade().isvCode = code; }
std::optional<std::string> AlibcTradeSDK::isvCode() { return trade().isvCode; }
void AlibcTradeSDK::setISVVersion(const std::optional<std::string>& version) { trade().isvVersion = version; }
std::optional<std::string> AlibcTradeSDK::isvVersion() { return trade().isvVersion; }

void AlibcTradeSDK::show(const std::shared_ptr<NavigationController>& parent, const AlibcTradePage& page,
                         const AlibcTradeShowParams& params, const std::optional<AlibcTaokeParams>& taoke,
                         const std::optional<Json>& track, std::function<void()> success, Failure failure) {
    auto& s = trade();
    // The record is appended before any check, so a failed show stays in the list with an empty
    // shownIn.
    s.shows.push_back(ShowRecord{parent, page, params, taoke, track, ""});
    // By index: showing a page may run code that shows another one.
    const std::size_t record = s.shows.size() - 1;
    // Captures failure by reference; it runs only during this call, and failLater copies the
    // callback.
    auto fail = [&](int code, const std::string& text) { failLater(failure, AlibcError{code, text}); };

    // A scripted show failure wins over every check of the page.
    if (s.showFailure) {
        failLater(failure, *s.showFailure);
        return;
    }
    auto url = page.webUrl();
    if (!url) {
        fail(kAlibcErrorPage, page.kind == AlibcTradePage::Kind::Url ? "The page URL is not a web address"
                                                                     : "The page needs an item or shop id");
        return;
    }
    bool shown = false;
    // With TaobaoApp the system gets the address first, and a refusal falls through to the
    // in-application page; InApp goes straight there.
    if (params.openType == AlibcOpenType::TaobaoApp && platform::ui::Application::shared().openURL(*url)) {
        s.shows[record].shownIn = "system";
        shown = true;
    } else if (showInApp(parent, *url, params.isNeedPush)) {
        s.shows[record].shownIn = "app";
        shown = true;
    }
    if (!shown) {
        // The code depends on the parent: a null parent gives kAlibcErrorNoParent, and a refused
        // presentation gives kAlibcErrorShow.
        fail(parent ? kAlibcErrorShow : kAlibcErrorNoParent,
             parent ? "The page could not be shown" : "There is no navigation controller to show the page in");
        return;
    }
    sdk::later([success = std::move(success)] {
        if (success) success();
    });
}

bool AlibcTradeSDK::handleOpenURL(const std::string& url, const Json&) {
    trade().handled.push_back(url);
    return startsWithNoCase(url, "tbopen");
}

// Forwards to the other overload, so these URLs are recorded too; the source application is
// ignored.
bool AlibcTradeSDK::handleOpenURL(const std::string& url, const std::optional<std::string>&, const Json& annotation) {
    return handleOpenURL(url, annotation);
}

const std::vector<AlibcTradeSDK::ShowRecord>& AlibcTradeSDK::shows() { return trade().shows; }
int AlibcTradeSDK::initRequests() { return trade().initRequests; }
void AlibcTradeSDK::setInitFailure(std::optional<AlibcError> error) { trade().initFailure = std::move(error); }
void AlibcTradeSDK::setShowFailure(std::optional<AlibcError> error) { trade().showFailure = std::move(error); }
void AlibcTradeSDK::setFailuresOffMainThread(bool on) { trade().failuresOffMain = on; }
const std::vector<std::string>& AlibcTradeSDK::handledURLs() { return trade().handled; }
// Settings are reset along with the records, but the load failure page is kept.
void AlibcTradeSDK::resetForTesting() { trade() = TradeState{}; }

// ---------------------------------------------------------------- account library

TaobaoUser TaobaoAccount::testUser() {
    // A stored dictionary supplies each field on its own and a missing key leaves that field
    // empty; anything else gives the built-in user.
    auto stored = platform::UserDefaults::standard().object(kTestUserKey);
    if (stored && stored->is_object()) {
        auto text = [&](const char* key) { return platform::jsonString(*stored, key); };
        return TaobaoUser{text("nick"),    text("avatarUrl"),      text("openId"),
                          text("openSid"), text("topAccessToken"), text("topAuthCode")};
    }
    return TaobaoUser{"Taobao test user", std::nullopt,        "test-open-id",
                      "test-open-sid",    "test-access-token", "test-auth-code"};
}

void TaobaoAccount::login(const std::shared_ptr<ViewController>& presenter,
                          std::function<void(const TaobaoLoginResult&)> success,
                          std::function<void(const AlibcError&)> failure) {
    auto& s = account();
    // The presenter is recorded even when it is null or the login is scripted.
    s.presenters.push_back(presenter);
    // The current user is set before the success callback, so currentUser() already returns it
    // inside the callback.
    auto succeed = [success](TaobaoUser user) {
        account().current = user;
        if (success) success(TaobaoLoginResult{std::move(user)});
    };
    auto fail = [failure](AlibcError error) {
        if (failure) failure(error);
    };
    if (s.scripted) {
        // The exchanges clear the script, so only one login uses it.
        auto user = std::exchange(s.scriptedUser, std::nullopt);
        auto error = std::exchange(s.scriptedError, std::nullopt);
        s.scripted = false;
        sdk::later([succeed, fail, user, error] {
            if (user)
                succeed(*user);
            else
                fail(error.value_or(AlibcError{kAlibcErrorLoginCancelled, "Login cancelled"}));
        });
        return;
    }
    // Only a login that is not scripted needs a presenter.
    if (!presenter) {
        sdk::later([fail] { fail(AlibcError{kAlibcErrorNoPresenter, "The login cannot be shown"}); });
        return;
    }
    auto user = testUser();
    // A test user without a nick is named "the test user" in the question.
    sdk::askPerson("Taobao", "Log in to Taobao as " + user.nick.value_or("the test user") + "?", "Log in",
                   [succeed, fail, user](bool approved) {
                       if (approved)
                           succeed(user);
                       else
                           fail(AlibcError{kAlibcErrorLoginCancelled, "Login cancelled"});
                   });
}

// Clears the user and counts the call even when nobody was logged in.
void TaobaoAccount::logout() {
    auto& s = account();
    s.current.reset();
    ++s.logouts;
}

std::optional<TaobaoUser> TaobaoAccount::currentUser() { return account().current; }

// A second script before a login replaces the first one.
void TaobaoAccount::scriptNextLogin(std::optional<TaobaoUser> user, std::optional<AlibcError> error) {
    auto& s = account();
    s.scripted = true;
    s.scriptedUser = std::move(user);
    s.scriptedError = std::move(error);
}

const std::vector<std::weak_ptr<ViewController>>& TaobaoAccount::presenters() { return account().presenters; }
int TaobaoAccount::logoutCount() { return account().logouts; }
void TaobaoAccount::resetForTesting() { account() = AccountState{}; }
