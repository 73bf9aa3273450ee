#pragma once
// Plugin "b": Taobao and Tmall shopping pages (item, shop, any shopping
// URL, add to cart, carts, orders), shown inside the application or in the
// Taobao app; the Taobao account login; the shopping library's set-up. It
// also takes the shopping links met in navigation and the URLs the
// application is opened with.
//
// The shopping library is started lazily, at most once per plugin, by the
// first call that needs it; a failed start fails every later call of the
// same plugin at once.

#include "bridge/arg.h"
#include "bridge/plugin_base.h"
#include "platform/core/json.h"
#include "sdk/alibc.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class Application;
}

// Options of the orders page.
struct VQAlibcOrder {
    std::int32_t status = 0;
    bool allOrder = true;
};

class PluginB : public PluginBase {
public:
    // Open types: a web page pushed on the page's navigation stack, or the Taobao app.
    static constexpr std::int64_t kOpenInApp = 2;
    static constexpr std::int64_t kOpenInTaobao = 1;

    // initWithWeb: not started, not failed.
    static std::shared_ptr<PluginB> initWithWeb(std::shared_ptr<VQWebView> web);
    explicit PluginB(std::shared_ptr<VQWebView> web) : PluginBase(std::move(web)) {}

    bool initSucc() const { return initSucc_; }
    bool initFail() const { return initFail_; }

    bool perform(const std::string& method, const Arg& arg) override;

    // ---- page calls ----
    void login(const Arg& arg);
    void logout(const Arg& arg);
    void detail(const Arg& arg);
    void shop(const Arg& arg);
    void url(const Arg& arg);
    void addCart(const Arg& arg);
    void cart(const Arg& arg);
    void order(const Arg& arg);
    void setShouldUseAlipay(const Arg& arg);
    void setSyncForTaoke(const Arg& arg);
    void setForceH5(const Arg& arg);
    void setTaokeParams(const Arg& arg);
    void setChannel(const Arg& arg);
    void setISVCode(const Arg& arg);
    void setISVVersion(const Arg& arg);

    // ---- internal ----
    // Shows a page of kind `page` (0 item, 1 shop, 2 URL, 3 add to cart,
    // 4 carts, 5 orders) once the library has started, and answers the
    // callback (may be empty): code 0, or 1 with the library's error.
    void jump(std::int64_t openType, std::int64_t page, const std::optional<std::string>& target,
              const std::optional<VQAlibcOrder>& order, const std::optional<AlibcTaokeParams>& taoke,
              const std::optional<platform::Json>& track, const BridgeCallback& cb);
    // The affiliate parameters of data "taoke" when it is a dictionary with
    // at least one entry; otherwise none.
    static std::optional<AlibcTaokeParams> taoke(const platform::Json& data);
    // The toast of a failed start, on the key window.
    void toastFail() const;

    // The page controller's navigation policy asks about each link; true
    // when the link was taken (shown as a shopping page), so the web view
    // must not load it.
    static bool handleAlibc(const std::shared_ptr<VQWebView>& web, const std::string& url);
    // URLs the application is opened with, handed to the shopping library
    // (application:openURL:options: and the older source-application form).
    static bool application(platform::ui::Application& application, const std::string& url,
                            const platform::Json& options);
    static bool application(platform::ui::Application& application, const std::string& url,
                            const std::optional<std::string>& sourceApplication, const platform::Json& annotation);

private:
    using Operation = void (PluginB::*)(const Arg& arg);
    static const std::map<std::string, Operation>& operations();

    std::shared_ptr<PluginB> self();
    // Runs `act` once the library has started; answers code 1 (and shows
    // the toast when this call's start failed) otherwise.
    void acting(const BridgeCallback& cb, std::function<void()> act);
    // Applies a setting once the library has started; nothing on failure.
    void setter(std::function<void()> apply);
    // The setters of a switch ("b") and of a text ("s").
    void setFlag(const Arg& arg, void (*apply)(bool on));
    void setText(const Arg& arg, void (*apply)(const std::optional<std::string>& text));
    // The page calls: open type by "h5", affiliate and tracking parameters, the call's callback.
    void page(std::int64_t kind, const Arg& arg, const std::optional<std::string>& target,
              const std::optional<VQAlibcOrder>& order = std::nullopt);

    bool initSucc_ = false;
    bool initFail_ = false;
};
