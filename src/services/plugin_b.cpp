/*
 * Looks up each page call by name in a table of member functions. Page calls read their options
 * from the call data at once and hand a closure to acting, which runs it only after the shopping
 * library has started, starting it on first need. The started and failed flags are per plugin and
 * decide every later call. jump builds the library's page and show parameters and answers from the
 * library's result, while setters go through setter. Library answers move to the main thread
 * before they touch the plugin. handleAlibc and the application overloads serve navigation links
 * and opened URLs.
 */
#include "services/plugin_b.h"

#include "bridge/bridge_result.h"
#include "config/net.h"
#include "config/vq_model.h"
#include "platform/core/bundle.h"
#include "platform/core/json_text.h"
#include "platform/core/run_loop.h"
#include "platform/core/vq_url.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "services/plugin_methods.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

using platform::Json;

namespace {

using plugin_methods::flagAt;

// A member's value to pass on, null counting as absent.
std::optional<Json> valueAt(const Json& data, const char* key) {
    // A member whose value is JSON null counts as absent, so {"pid": null} gives no pid; any other
    // value is copied out.
    const Json* value = platform::jsonMember(data, key);
    if (!value || value->is_null()) return std::nullopt;
    return *value;
}

// The "h5" rule: absent gives the in-app page, present its flag.
std::int64_t openTypeOf(const Json& data) {
    // For example, {} or {"h5": null} gives kOpenInApp (2), {"h5": true} gives kOpenInApp, and
    // {"h5": false} gives kOpenInTaobao (1).
    if (!valueAt(data, "h5")) return PluginB::kOpenInApp;
    return flagAt(data, "h5") ? PluginB::kOpenInApp : PluginB::kOpenInTaobao;
}

// The library's answers may come on any thread; all handling is the main thread's.
void onMain(platform::Task task) {
    auto loop = platform::RunLoop::mainShared();
    // With no main loop, or when already on the main thread, the task runs at once and in order;
    // otherwise it is posted and runs later.
    if (!loop || loop->isMainThread())
        task();
    else
        loop->post(std::move(task));
}

AlibcTaokeParams taokeFrom(const Json& data) {
    return AlibcTaokeParams{valueAt(data, "pid"), valueAt(data, "unionId"), valueAt(data, "subPid"),
                            valueAt(data, "adzoneId"), valueAt(data, "extParams")};
}

// The library's page of a kind (0 to 5); absent for any other kind.
std::optional<AlibcTradePage> tradePageOf(std::int64_t kind, const std::optional<std::string>& target,
                                          const std::optional<VQAlibcOrder>& order) {
    switch (kind) {
        case 0: return AlibcTradePage::itemDetailPage(target);
        case 1: return AlibcTradePage::shopPage(target);
        case 2: return AlibcTradePage::page(target);
        case 3: return AlibcTradePage::addCartPage(target);
        case 4: return AlibcTradePage::myCartsPage();
        case 5: {
            VQAlibcOrder o = order.value_or(VQAlibcOrder{});
            return AlibcTradePage::myOrdersPage(o.status, o.allOrder);
        }
        default: return std::nullopt;
    }
}

void answerFailure(const AlibcError& error, const BridgeCallback& cb) {
    callbackResult(kBridgeShoppingFailed, error.localizedDescription, cb);
}

}  // namespace

std::shared_ptr<PluginB> PluginB::initWithWeb(std::shared_ptr<VQWebView> web) {
    return std::make_shared<PluginB>(std::move(web));
}

std::shared_ptr<PluginB> PluginB::self() { return std::static_pointer_cast<PluginB>(shared_from_this()); }

const std::map<std::string, PluginB::Operation>& PluginB::operations() {
    static const std::map<std::string, Operation> table = {
        {"login", &PluginB::login},
        {"logout", &PluginB::logout},
        {"detail", &PluginB::detail},
        {"shop", &PluginB::shop},
        {"url", &PluginB::url},
        {"addCart", &PluginB::addCart},
        {"cart", &PluginB::cart},
        {"order", &PluginB::order},
        {"setShouldUseAlipay", &PluginB::setShouldUseAlipay},
        {"setSyncForTaoke", &PluginB::setSyncForTaoke},
        {"setForceH5", &PluginB::setForceH5},
        {"setTaokeParams", &PluginB::setTaokeParams},
        {"setChannel", &PluginB::setChannel},
        {"setISVCode", &PluginB::setISVCode},
        {"setISVVersion", &PluginB::setISVVersion},
    };
    return table;
}

bool PluginB::perform(const std::string& method, const Arg& arg) {
    return plugin_methods::perform(*this, operations(), method, arg);
}

// ---- lazy start ----

void PluginB::acting(const BridgeCallback& cb, std::function<void()> act) {
    // A failed start answers at once with an empty message and no toast, and this plugin never
    // asks the library to start again.
    if (initFail_) {
        callbackResult(kBridgeShoppingFailed, std::string(), cb);
        return;
    }
    if (initSucc_) {
        // Once the library has started, the action runs synchronously on the calling thread.
        act();
        return;
    }
    // The callbacks keep this plugin alive until the library answers.
    auto me = self();
    // Every call that arrives before a start has finished asks the library to start again, each
    // with its own pair of answers.
    AlibcTradeSDK::asyncInit(
        [me, cb, act] {
            onMain([me, cb, act] {
                // The first answer decides; a plugin that failed stays failed.
                if (!me->initFail_) {
                    me->initSucc_ = true;
                    // Alipay use is switched on at each successful start answer that finds the
                    // plugin not failed, before the waiting action runs.
                    AlibcTradeSDK::setShouldUseAlipay(true);
                }
                // Re-entering acting runs the action now that initSucc_ is set, or answers failure
                // if a failed start was recorded first.
                me->acting(cb, act);
            });
        },
        [me, cb](const AlibcError&) {
            onMain([me, cb] {
                // A failure that arrives after a success leaves the plugin started, yet this call
                // still gets the toast and a failure answer.
                if (!me->initSucc_) me->initFail_ = true;
                me->toastFail();
                callbackResult(kBridgeShoppingFailed, std::string(), cb);
            });
        });
}

void PluginB::setter(std::function<void()> apply) {
    if (initFail_) return;
    if (initSucc_) {
        apply();
        return;
    }
    auto me = self();
    AlibcTradeSDK::asyncInit(
        [me, apply] {
            onMain([me, apply] {
                if (me->initFail_) return;
                me->initSucc_ = true;
                apply();
            });
        },
        [me](const AlibcError&) {
            onMain([me] {
                if (!me->initSucc_) me->initFail_ = true;
            });
        });
}

void PluginB::toastFail() const { UiHelper::toast(platform::Bundle::main().localizedString("alibc_init_fail")); }

// ---- account ----

void PluginB::login(const Arg& arg) {
    auto cb = arg.callback();
    auto me = self();
    acting(cb, [me, cb] {
        // The presenter is the web view's controller while the plugin still has a web view, and
        // null otherwise.
        std::shared_ptr<platform::ui::ViewController> presenter;
        if (me->web()) presenter = me->web()->viewController();
        TaobaoAccount::login(
            presenter,
            [cb](const TaobaoLoginResult& result) {
                const TaobaoUser& u = result.user;
                Json info = Json::object();
                // Only the fields the library gave go into the answer, so a user with only a nick
                // answers an object holding just "nick".
                auto put = [&info](const char* key, const std::optional<std::string>& value) {
                    if (value) info[key] = *value;
                };
                put("nick", u.nick);
                put("avatarUrl", u.avatarUrl);
                put("openId", u.openId);
                put("openSid", u.openSid);
                put("topAccessToken", u.topAccessToken);
                put("topAuthCode", u.topAuthCode);
                onMain([info, cb] { callbackResult(kBridgeOk, jsonText(info), cb); });
            },
            [cb](const AlibcError& error) { onMain([error, cb] { answerFailure(error, cb); }); });
    });
}

void PluginB::logout(const Arg& arg) {
    auto cb = arg.callback();
    acting(cb, [cb] {
        TaobaoAccount::logout();
        callbackResult(kBridgeOk, std::string(), cb);
    });
}

// ---- pages ----

void PluginB::page(std::int64_t kind, const Arg& arg, const std::optional<std::string>& target,
                   const std::optional<VQAlibcOrder>& order) {
    const Json& data = arg.data();
    // All options are read and copied now, so the deferred action no longer depends on the call's
    // data once the start finishes.
    std::int64_t openType = openTypeOf(data);
    auto affiliate = taoke(data);
    auto track = asDictionary(valueAt(data, "track"));
    auto cb = arg.callback();
    auto me = self();
    acting(cb, [me, openType, kind, target, order, affiliate, track, cb] {
        me->jump(openType, kind, target, order, affiliate, track, cb);
    });
}

void PluginB::detail(const Arg& arg) { page(0, arg, platform::jsonTextAt(arg.data(), "itemId")); }
void PluginB::shop(const Arg& arg) { page(1, arg, platform::jsonTextAt(arg.data(), "shopId")); }
void PluginB::url(const Arg& arg) { page(2, arg, platform::jsonTextAt(arg.data(), "url")); }
void PluginB::addCart(const Arg& arg) { page(3, arg, platform::jsonTextAt(arg.data(), "itemId")); }
void PluginB::cart(const Arg& arg) { page(4, arg, std::nullopt); }

void PluginB::order(const Arg& arg) {
    const Json& data = arg.data();
    VQAlibcOrder options;
    options.status = plugin_methods::integerAt(data, "status");
    // allOrder defaults to true when the member is missing or null, and {"allOrder": false} gives
    // false.
    options.allOrder = valueAt(data, "allOrder") ? flagAt(data, "allOrder") : true;
    page(5, arg, std::nullopt, options);
}

std::optional<AlibcTaokeParams> PluginB::taoke(const Json& data) {
    auto it = data.find("taoke");
    // A missing member, a non-object such as "taoke": "x", or an empty object {} gives no
    // affiliate parameters at all.
    if (it == data.end() || !it->is_object() || it->empty()) return std::nullopt;
    return taokeFrom(*it);
}

void PluginB::jump(std::int64_t openType, std::int64_t page, const std::optional<std::string>& target,
                   const std::optional<VQAlibcOrder>& order, const std::optional<AlibcTaokeParams>& taoke,
                   const std::optional<Json>& track, const BridgeCallback& cb) {
    auto tradePage = tradePageOf(page, target, order);
    // Only kinds 0 to 5 make a page; any other kind is answered as a failure without showing
    // anything.
    if (!tradePage) {
        callbackResult(kBridgeShoppingFailed, std::string("Unknown page kind"), cb);
        return;
    }
    AlibcTradeShowParams params;
    params.openType = openType == kOpenInApp ? AlibcOpenType::InApp : AlibcOpenType::TaobaoApp;
    params.isNeedPush = true;

    std::shared_ptr<platform::ui::NavigationController> parent;
    if (web()) {
        // parent stays null when there is no web view or its controller has no navigation
        // controller, and it is handed to the library as is.
        if (auto owner = web()->viewController()) parent = owner->navigationController();
    }
    // An in-app page gets a visible white bar; a page that fails to show
    // gives the bar back as it was.
    std::optional<VQWebViewController::SavedBar> saved;
    // Only in-app pages change the bar, and the saved state is what the failure path puts back; a
    // successful show leaves the white bar in place.
    if (params.openType == AlibcOpenType::InApp) saved = VQWebViewController::showWhiteBar(parent);

    // The failure closure holds the navigation controller weakly, so if it is gone, restoreBar
    // receives null.
    std::weak_ptr<platform::ui::NavigationController> weakParent = parent;
    AlibcTradeSDK::show(
        parent, *tradePage, params, taoke, track,
        [cb] { onMain([cb] { callbackResult(kBridgeOk, std::string(), cb); }); },
        [cb, saved, weakParent](const AlibcError& error) {
            onMain([cb, saved, weakParent, error] {
                if (saved) VQWebViewController::restoreBar(weakParent.lock(), *saved);
                answerFailure(error, cb);
            });
        });
}

// ---- setters ----

void PluginB::setShouldUseAlipay(const Arg& arg) { setFlag(arg, &AlibcTradeSDK::setShouldUseAlipay); }
void PluginB::setSyncForTaoke(const Arg& arg) { setFlag(arg, &AlibcTradeSDK::setIsSyncForTaoke); }
void PluginB::setForceH5(const Arg& arg) { setFlag(arg, &AlibcTradeSDK::setIsForceH5); }
void PluginB::setISVCode(const Arg& arg) { setText(arg, &AlibcTradeSDK::setISVCode); }
void PluginB::setISVVersion(const Arg& arg) { setText(arg, &AlibcTradeSDK::setISVVersion); }

void PluginB::setTaokeParams(const Arg& arg) {
    // Unlike the page calls, this reads the whole call data as the affiliate parameters, with no
    // "taoke" member and no check for an empty object.
    auto params = taokeFrom(arg.data());
    setter([params] { AlibcTradeSDK::setTaokeParams(params); });
}

void PluginB::setChannel(const Arg& arg) {
    auto typeName = platform::jsonTextAt(arg.data(), "typeName");
    auto channelName = platform::jsonTextAt(arg.data(), "channelName");
    setter([typeName, channelName] { AlibcTradeSDK::setChannel(typeName, channelName); });
}

void PluginB::setFlag(const Arg& arg, void (*apply)(bool on)) {
    // The value is read when the call arrives but applied only after the start; a failed start
    // drops it silently, since setters have no callback.
    bool on = flagAt(arg.data(), "b");
    setter([apply, on] { apply(on); });
}

void PluginB::setText(const Arg& arg, void (*apply)(const std::optional<std::string>& text)) {
    auto text = platform::jsonTextAt(arg.data(), "s");
    setter([apply, text] { apply(text); });
}

// ---- links and opened URLs ----

bool PluginB::handleAlibc(const std::shared_ptr<VQWebView>& web, const std::string& url) {
    auto model = Net::getVQ();
    // Links are taken only when the remote model exists and its shopping-links switch is on;
    // returning false lets the web view load the link.
    if (!model || !model->inB(SwitchB::kShoppingLinks)) return false;
    auto parts = VQUrl::parse(url);
    std::optional<std::string> host;
    // A URL that cannot be parsed, or one without a host, passes an absent host to the match.
    if (parts && !parts->host.empty()) host = parts->host;
    if (!model->m40tbMatch(host)) return false;
    // A plugin of its own for each link; its start and page answer nobody.
    auto plugin = initWithWeb(web);
    std::int64_t openType = model->inB(SwitchB::kShoppingInApp) ? kOpenInApp : kOpenInTaobao;
    // The closure holds the plugin and keeps it alive until the page is shown; the link is shown
    // as kind 2 with the URL as its target.
    plugin->acting(nullptr, [plugin, openType, url] {
        plugin->jump(openType, 2, url, std::nullopt, std::nullopt, std::nullopt, nullptr);
    });
    // Returns true as soon as the link is taken, before the start or the page has any outcome.
    return true;
}

bool PluginB::application(platform::ui::Application&, const std::string& url, const Json& options) {
    return AlibcTradeSDK::handleOpenURL(url, options);
}

bool PluginB::application(platform::ui::Application&, const std::string& url,
                          const std::optional<std::string>& sourceApplication, const Json& annotation) {
    return AlibcTradeSDK::handleOpenURL(url, sourceApplication, annotation);
}
