#pragma once
// The tab bar and the tool bar of the root page: a small web view showing a
// URL or inline HTML. Links the user follows in it are handed out instead of
// being loaded in it: web and script links to its delegate, others to the
// system.

#include "platform/web/web_view.h"

#include <memory>
#include <optional>
#include <string>

class VQTabViewDelegate {
public:
    virtual ~VQTabViewDelegate() = default;
    // A web ("http:", "https:", "file:") or script ("javascript:") link.
    virtual void tabItemTapped(const std::string& url) = 0;
};

class VQTabView : public platform::web::WebView, public platform::web::NavigationDelegate {
public:
    // On the platform's default configuration, not bouncing, its own
    // navigation delegate.
    static std::shared_ptr<VQTabView> init();

    // An http(s) URL is loaded (and remembered); any other text is loaded as
    // HTML without a base URL. Absent or empty: nothing.
    void setContent(const std::optional<std::string>& content);
    // The content URL, absent for inline HTML.
    const std::optional<std::string>& contentUrl() const { return url_; }

    // Non-owning.
    std::shared_ptr<VQTabViewDelegate> tabViewDelegate() const { return tabViewDelegate_.lock(); }
    void setTabViewDelegate(std::weak_ptr<VQTabViewDelegate> delegate) { tabViewDelegate_ = std::move(delegate); }

    // NavigationDelegate
    void decidePolicyForNavigationAction(platform::web::WebView& webView, const platform::web::NavigationAction& action,
                                         platform::web::ActionDecisionHandler decisionHandler) override;

    VQTabView();

private:
    std::optional<std::string> url_;
    // The inline document that setContent started, allowed once.
    bool htmlLoadPending_ = false;
    std::weak_ptr<VQTabViewDelegate> tabViewDelegate_;
};
