#include "web/vq_tab_view.h"

#include "config/vq_tools.h"
#include "platform/core/vq_url.h"
#include "platform/ui/scroll_view.h"
#include "ui/ui_helper.h"

using platform::web::ActionDecisionHandler;
using platform::web::NavigationAction;
using platform::web::NavigationActionPolicy;

VQTabView::VQTabView() : WebView(platform::ui::Rect{}, nullptr) {}

std::shared_ptr<VQTabView> VQTabView::init() {
    auto view = std::make_shared<VQTabView>();
    view->scrollView()->bounces = false;
    view->setNavigationDelegate(std::static_pointer_cast<VQTabView>(view->shared_from_this()));
    return view;
}

void VQTabView::setContent(const std::optional<std::string>& content) {
    if (!content || content->empty()) return;
    if (UiHelper::isHttp(*content)) {
        url_ = *content;
        loadRequest(platform::web::URLRequest(*content));
    } else {
        htmlLoadPending_ = true;
        loadHTMLString(*content, std::nullopt);
    }
}

void VQTabView::decidePolicyForNavigationAction(platform::web::WebView&, const NavigationAction& action,
                                                ActionDecisionHandler decisionHandler) {
    const std::string& u = action.request.url;
    // The engine hands the content URL back in its own writing ("http://host"
    // comes back as "http://host/").
    if (url_ && VQUrl::sameUrl(*url_, u, VQUrl::Fragment::Compare)) {
        decisionHandler(NavigationActionPolicy::Allow);
        return;
    }
    // The inline document that setContent started has no URL of its own.
    if (htmlLoadPending_ && u == "about:blank") {
        htmlLoadPending_ = false;
        decisionHandler(NavigationActionPolicy::Allow);
        return;
    }
    // Every other link is handed on, then cancelled here.
    std::optional<std::string> link = u;
    if (u.rfind("js:", 0) == 0) {
        // "js:" carries a percent-encoded script; a bad encoding is dropped
        // rather than handed to the system, which could not run it anyway.
        auto script = VQUrl::percentDecode(u.substr(3));
        link = script ? std::optional<std::string>("javascript:" + *script) : std::nullopt;
    }
    if (VQTools::isHttpUrl(link) || VQTools::isJsUrl(link)) {
        if (auto d = tabViewDelegate()) d->tabItemTapped(*link);
    } else if (link) {
        UiHelper::openURL(u);
    }
    decisionHandler(NavigationActionPolicy::Cancel);
}
