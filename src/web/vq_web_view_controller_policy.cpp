// The page controller's navigation policy, the injection of the page rules'
// style sheet and script, and the native error page.

#include "web/vq_web_view_controller.h"

#include "config/net.h"
#include "config/vq_tools.h"
#include "platform/core/bundle.h"
#include "platform/core/diagnostics.h"
#include "platform/core/localized.h"
#include "platform/core/regex.h"
#include "platform/core/script_string.h"
#include "platform/core/text.h"
#include "platform/core/vq_url.h"
#include "ui/ui_helper.h"
#include "web/shell_hooks.h"
#include "web/vq_options.h"
#include "web/vq_web_view.h"

#include <iostream>

using platform::web::ActionDecisionHandler;
using platform::web::NavigationAction;
using platform::web::NavigationActionPolicy;
using platform::web::NavigationResponse;
using platform::web::NavigationResponsePolicy;
using platform::web::NavigationType;
using platform::web::ResponseDecisionHandler;
using platform::web::WebError;
using platform::web::WebView;

namespace {

// The selection rule and the two loaders; the ids keep each loader to one
// element per document.
constexpr const char* kNoSelection = "document.documentElement.style.webkitUserSelect='none'";
constexpr const char* kStyleLoader =
    "!function(){if(!document.getElementById('-x-style')){var a=document.createElement('link');a.id='-x-style',"
    "a.href='%@',a.rel='stylesheet',a.type='text/css',document.getElementsByTagName('html')[0].appendChild(a)}}();";
constexpr const char* kScriptLoader =
    "!function(){if(!document.getElementById('-x-script')){var a=document.createElement('script');a.id='-x-script',"
    "a.src='%@',document.getElementsByTagName('html')[0].appendChild(a)}}();";

// Our error picture (347 x 256, RGBA): a grey cloud with an exclamation mark.
constexpr const char* kErrorIconBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAVsAAAEACAYAAAAdhtXZAAAHNElEQVR42u3d3XGjSBSAUQdCIgSiQEiEQBQIT8pCgfinBqo8LsaS"
    "Brqh7z0P52WrdmdLhm/al270drvd3gAoy4cAILYAYguA2AKILYDYAiC2AGILgNgCiC2A2AIgtgBiCyC2PgQAsQUQWwDEFkBsAcQW"
    "ALEFEFsAxBZAbAHEFgCxBRBbALEFQGxJq/90mV2/mT69P2H68e8t/63eZ4vYktVXBIc5ivcnY7rVff7zhvnP93NAbAkZ1/GFVWot"
    "0/z/Jb6ILU3qvo0D3huyjB86P0PElrOvYFsL7KPw+rkitpxmFTsGCey/jFa7iC1H7h6Ygkd2bcZrdwNiSxVDwsiuRXdwLSC2lJrH"
    "3pNHdm07mbkuYotxgfECYksLD76uQvryDgYP0hBbXprLiuf/M88VWx8CD1ezRgb7jRascsUWrGatchFbzGbNchFbgu00sJ2r3jYx"
    "OxbEFmMDjBUQW/ZmbHD8WMF1KLaYz2KOi9iyJbTms+eb4wqu2CK0CC5ii9AKLmKL0CK4YovQIriILUIruK5hsaUNQtt+cF3HYosD"
    "Czj4gNjmNopUuG/1dV2LLSdzEaeQfMeZ2HKyB2LCFJcHZmKLB2J4YIbYmtNifovYYk6L+a3Y4uACDjwgtthPa/8tYkt5veik5rvM"
    "xBa7D7A7AR9CDL6oEV8cKbZ4KIaHZfgQ7KnF3lvEFkdycZRXbLGqxeoWsbWqxeoWscWqFqtbsaUJgsIj7hOxxb7a4i9W8UIe+27F"
    "FqfFxNapMrHFOxDE1jsTEFvCv9lLbL0RTGzxYExsPShDbH0Lg9iKrW9zEFuMEMTWKEFsMUIQW6MExJZU8RBbowSxxQhBbI0SENsW"
    "V6qX+SZYeAm42DrgILZsPIgwCKrYOuAgtpRZuYqr2HpXAmJbaAXr1Ydia26L2BbytWKY3Mxia26L2JaLrDGB2Npvi9iKrNhiv63Y"
    "tvnQS2TF1kMyxLaQzkxWbD0kQ2x9BY3Yiq3Yim3Tq9mrm1Nsk+xSWE4xjvNn5wCE2FbbL2s2K7b8GZ+NHqyJrbdria2fY/0xhPCK"
    "rTdria3YVg6vcYPYCq3Y+jwrjhpsKRNboRVbKj5oE12xFVqxpWJ0jRfEVmjFlorjhU5oxVZoxRZHhMW2MO+cFVvq71zoxNY+WsQW"
    "s1yx3fkIrotebPGaR7EtzBFcscULccTWnBaxFVyxbf/FMi5usUVwxdb4ALEVXLE1PkBsEVyxtftAbMXW4QexPZbvDRNbbAsTWw/F"
    "EFtWdGJrVYvYUuekmdha1SK2VDCKrVUtYksdvdjagYDYYpyQPrb21Yqt2BoniK3TYogtGXcneFctYovVrdj6qhuxFVtirG6jxdZF"
    "KbZia3UrtkYIiC1ZV7d2ISC2WN2KrYMMYiu2xNh3a16L2OKtYGLrxnIzuSaI8ZLxKLEdXIRiK7ZpiK39tYgtRgmxY+uIrhtJbI0S"
    "xNbDMcSW7LsSxBaxxQEHsXVTia3rghhzW7FFbDG3FVs3ldi6LhBbsUVssd9WbBFbn6fYiq3YIrZs1Yut2CK22JEgtogtrhWxdVO5"
    "gVwXiK3YIraIrdjiBnJduFbEVmwRW8TWi2gQW8RWbMXWDSS2iK2XhwNi62txALEVW1/4CDiua0cCcGJeROMhGSC2cWM7ufggDS8P"
    "P9DoAgSxFVtzWyDpToRosTW3hTx8lbn9tkBh9xb7FC22RglgXiu2ju4CGee1UWNrVwLYXyu2FXQuxnCm+Uj2z+OZ/fzP7bE2QhBb"
    "BxzYGNlnz7/3fu5GCGJbX++ibN5ojESEXQjRY2t1m3v1YleKv4DF1uqWSjM5e64dZBBbq1t++TVxrxuqsw3QqlZs7Uxg3bDzz99L"
    "5a1qxda+WyrcUP6ytaoVW6fKWNnmZZREyFVtpth6WJZ3s7oHZVa1YmucgNgSdV9t5tgaJ4gtbenF1u4ExBbjA7F1usgDMg/IjA/E"
    "1vwWW79IsPtAbP166VAD3uoltoLr10fHdf1lK7aCixfR4KXgYuvG9Kukh6BCK7aCi5eHkza0Yiu4vhYHoRVb+3D5K7q+8FFoxTag"
    "3pNssL1LbOsd7TVWgH239vVZmyKqNsZDrbFBl7klYvr8KtdcEBxWENuKD8/McuH5B5udbojt1tGC6ILZrNiKLhwSWSMDsS0eXTNd"
    "su+D1gKxrbo/13FRMu0wMC4Q21M8TLsaMxAwsBf3t9ieecU7iC+NjghGgRXb1le+y+r3KsQc/GBruQaXsBoPiC2A2AIgtgBiCyC2"
    "AIgtgNgCiK0PAUBsAcQWALEFEFsAsQVAbAHEFgCxBRBbALEFQGwBxBZAbAEQWwCxBUBsAcQWQGwBEFsAsQVAbAHEFkBsARBbALEF"
    "EFsAxBZAbAEQWwCxBRBbAMQWQGwBEFsAsQUQWwDEFkBsAcQWALEFEFsAxBZAbAHEFgCxBRBbAMQWQGwBxBYAsQUQWwCxBUBsAcQW"
    "ALEFONIHCDXSNnn20SEAAAAASUVORK5CYII=";

using platform::nonEmpty;

using platform::localized;

// The format texts here are written as format strings are: "%%" is one "%".
std::string format(const std::string& pattern, const std::vector<std::string>& args) {
    return platform::formatText(pattern, args, platform::DoublePercent::One);
}

// Text made safe for HTML content and attribute values.
std::string htmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// The URL text without its fragment ("#" included), or absent when the URL
// has no fragment or nothing would be left.
std::optional<std::string> withoutFragment(const std::string& url) {
    auto hash = url.find('#');
    if (hash == std::string::npos || hash == 0) return std::nullopt;
    return url.substr(0, hash);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Whether a link with a fragment only moves within the document shown:
// without their fragments the link and the current URL are the same text.
bool movesWithinDocument(const std::string& u, const std::optional<std::string>& currentUrl) {
    if (u.find('#') == std::string::npos || !nonEmpty(currentUrl)) return false;
    auto f = withoutFragment(u);
    const std::string& current = *currentUrl;
    std::string e = current.find('#') != std::string::npos ? withoutFragment(current).value_or(current) : current;
    return f && e == *f;
}

// Where a main-frame link goes once nothing before has taken it: to the
// system's browser, as a new page, or into this page (rules chosen again).
enum class Route { Browser, NewPage, InPlace };

Route routeOf(const std::string& u, const NavigationAction& action, const VQDefaultPageModel* page,
              const VQModel* model) {
    auto target = VQPageSetting::target(u);
    // The link's own target first, then the page rules.
    if (target == "browser" || (page && page->otpMatches(u))) return Route::Browser;
    if (target == "blank" || (page && page->btpMatches(u))) return Route::NewPage;
    if (target == "self") return Route::InPlace;
    // Navigation mode off: every link stays in the page.
    if (model && !model->inB(SwitchB::kNavigationMode)) return Route::InPlace;
    if ((page && page->stpMatches(u)) || action.navigationType == NavigationType::FormSubmitted ||
        action.navigationType == NavigationType::FormResubmitted)
        return Route::InPlace;
    return action.navigationType == NavigationType::LinkActivated ? Route::NewPage : Route::InPlace;
}

// The scheme of a URL text: what comes before its first ":".
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

// WebKit reports a load that was stopped, replaced by another or refused by
// a policy decision as a failure; none of them is a failure to show.
bool isCancellation(const WebError& error) {
    return (error.domain == "WebKitNetworkError" && error.code == 302) ||
           (error.domain == "WebKitPolicyError" && error.code == 102) ||
           (error.domain == "WebKitPluginError" && error.code == 204) ||
           (error.domain == "NSURLErrorDomain" && error.code == -999);
}

// Asks the services through one of the shell's hooks; an entry left empty
// answers no.
template <typename Hook, typename... Args>
bool ask(const Hook& hook, const Args&... args) {
    return hook && hook(args...);
}

// Links of the shopping-pages plugin: it opens them as trade pages.
bool handleAlibc(const std::shared_ptr<VQWebView>& web, const std::string& url) {
    return ask(ShellHooks::shared().handleAlibc, web, url);
}

// The Alipay web-payment check: a payment page becomes a payment in the
// Alipay app. Its answer never changes the routing.
bool aliPayH5(const std::string& url, const std::shared_ptr<VQWebView>& web) {
    return ask(ShellHooks::shared().aliPayH5, url, web);
}

}  // namespace

// ---- page rules and bridge ----

void VQWebViewController::initVQPage(const std::optional<std::string>& url) {
    auto model = Net::getVQ();
    if (!model || !model->page) return;
    // The rules are tried in turn on the main thread: together they get one budget.
    platform::RegexBudget budget;
    if (model->pages) {
        // Each match starts again from the defaults: the last one wins alone.
        for (const auto& custom : *model->pages) {
            if (!custom || !custom->matches(url)) continue;
            auto rules = model->page->clone();
            rules->coverFrom(custom);
            vqPage_ = rules;
        }
    }
    if (!vqPage_) vqPage_ = model->page;
}

void VQWebViewController::jsBridge() {
    // The transport keeps this controller as the web view's navigation
    // delegate, so initViews must have run (show sees to it).
    if (bridge_ || !web_) return;
    if (auto& install = ShellHooks::shared().installBridge) bridge_ = install(web_);
}

// ---- injection ----

void VQWebViewController::inject() {
    if (!vqPage_ || !web_) return;
    auto model = Net::getVQ();
    if (model && !model->inB(SwitchB::kTextSelection)) web_->evaluateJavaScript(kNoSelection);
    // The URLs come from the configuration; quoted so that none can leave its string.
    if (nonEmpty(vqPage_->style))
        web_->evaluateJavaScript(format(kStyleLoader, {platform::scriptStringEscape(*vqPage_->style)}));
    if (nonEmpty(vqPage_->script))
        web_->evaluateJavaScript(format(kScriptLoader, {platform::scriptStringEscape(*vqPage_->script)}));
}

// ---- navigation policy ----

void VQWebViewController::decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                                          ActionDecisionHandler decisionHandler) {
    // Every rule this decision tries, page rules included, shares one budget.
    platform::RegexBudget budget;
    const std::string& u = action.request.url;
    auto w = web_;
    auto model = Net::getVQ();
    auto allow = [&] { decisionHandler(NavigationActionPolicy::Allow); };
    auto cancel = [&] { decisionHandler(NavigationActionPolicy::Cancel); };

    // 1. Calls carried by a link run in the bridge; the link itself goes nowhere.
    if (ask(ShellHooks::shared().handleJsBridge, w, u)) {
        cancel();
        return;
    }
    // 2. A move within the current document.
    if (movesWithinDocument(u, webView.url())) {
        allow();
        return;
    }
    // 3. Shopping links become trade pages.
    if (handleAlibc(w, u)) {
        cancel();
        return;
    }
    // 4. Other applications' links go to the system, unless the configuration drops them.
    if (!startsWith(u, "http:") && !startsWith(u, "https:") && !startsWith(u, "file:")) {
        if (!(model && nonEmpty(model->igs) && VQTools::regMatches(model->igs, schemeOf(u)))) UiHelper::openURL(u);
        cancel();
        return;
    }
    // 5. The page itself (whoever opened it judged its URL).
    //    The engine writes URLs in its own form: "http://host" is "http://host/" there.
    if (url_ && VQUrl::sameUrl(u, *url_, VQUrl::Fragment::Compare)) {
        allow();
        return;
    }
    //    A page from the network reaches no local file: not in place, not
    //    in a frame, not in a new page or window, not by a redirect.
    if (!UiHelper::mayOpenFrom(u, webView.url())) {
        cancel();
        return;
    }
    //    Everything inside frames (or asking for a new window, which the
    //    web view's window policy decides).
    if (!action.targetFrame || !action.targetFrame->isMainFrame) {
        allow();
        return;
    }
    // 6. An Alipay web payment may become an app payment; the routing goes on.
    aliPayH5(u, w);
    // 7.-14. The link's own target, then the page rules, then the navigation mode.
    switch (routeOf(u, action, vqPage_.get(), model.get())) {
        case Route::Browser:
            UiHelper::openURL(u);
            cancel();
            return;
        case Route::NewPage:
            UiHelper::startUrl(u, webView.url(), navigationController());
            cancel();
            return;
        case Route::InPlace:
            initVQPage(u);
            allow();
            return;
    }
}

void VQWebViewController::decidePolicyForNavigationResponse(WebView& webView, const NavigationResponse& response,
                                                            ResponseDecisionHandler decisionHandler) {
    auto model = Net::getVQ();
    if (response.isForMainFrame && response.statusCode > 400 && model && model->inB(SwitchB::kErrorPageOnHttpError)) {
        decisionHandler(NavigationResponsePolicy::Cancel);
        showError(webView, response.url);
        return;
    }
    decisionHandler(NavigationResponsePolicy::Allow);
}

// ---- authentication ----

void VQWebViewController::didReceiveAuthenticationChallenge(WebView&, const platform::web::AuthenticationChallenge&,
                                                            platform::web::AuthenticationCompletion completionHandler) {
    completionHandler(platform::web::AuthChallengeDisposition::PerformDefaultHandling);
}

// ---- load stages ----

void VQWebViewController::didStartProvisionalNavigation(WebView&) {}

void VQWebViewController::didReceiveServerRedirectForProvisionalNavigation(WebView& webView) {
    platform::errorLine() << "redirect to: " << webView.url().value_or("(null)") << "\n";
}

void VQWebViewController::didFailProvisionalNavigation(WebView& webView, const WebError& error) {
    if (error.localizedDescription.empty() || isCancellation(error)) return;
    showError(webView, error.failingURL);
}

void VQWebViewController::didCommitNavigation(WebView&) { inject(); }

void VQWebViewController::didFinishNavigation(WebView&) {}

// A committed page that fails later keeps what it shows.
void VQWebViewController::didFailNavigation(WebView&, const WebError&) {}

// ---- error page ----

const std::string& VQWebViewController::errorPageTemplate() {
    static const std::string text =
        std::string(
            R"page(document.documentElement.innerHTML = '<head><meta charset="utf-8">)page"
            R"page(<meta name="viewport" content="user-scalable=no,initial-scale=1,)page"
            R"page(width=device-width,height=device-height">)page"
            R"page(<title>%@</title><style>html,body{width:100%%;height:100%%;margin:0;padding:0})page"
            R"page(@media all and (orientation : portrait){body>div{width:30%%;margin:0 auto;padding-top:40%%})page"
            R"page(p{margin-top:8%%}button{margin-top:15%%}})page"
            R"page(@media all and (orientation : landscape){body>div{width:15%%;margin:0 auto;padding-top:10%%})page"
            R"page(p{margin-top:4%%}button{margin-top:5%%}})page"
            R"page(img{width:100%%}p{text-align:center;font-size:18px;color:#888})page"
            R"page(button{border:1px solid #ccc;padding:10px 15px;background:#fff;font-size:14px}</style></head>)page"
            R"page(<body><div><img src="data:image/png;base64,)page") +
        kErrorIconBase64 +
        R"page("></div><p>%@<br><button onclick="location.replace(\'%@\')">%@</button></p></body>';)page";
    return text;
}

std::string VQWebViewController::errorPageScript(const std::string& title, const std::string& message,
                                                 const std::string& url, const std::string& reload) {
    // Every text ends up inside the template's single-quoted script string;
    // the URL also sits in an attribute and, inside it, in a quoted script
    // string of its own. Each layer gets its escape, innermost first.
    auto text = [](const std::string& t) { return platform::scriptStringEscape(htmlEscape(t)); };
    std::string target = platform::scriptStringEscape(htmlEscape(platform::scriptStringEscape(url)));
    return format(errorPageTemplate(), {text(title), text(message), target, text(reload)});
}

void VQWebViewController::showError(WebView& webView, const std::optional<std::string>& url) {
    webView.stopLoading();
    if (web_)
        writeErrorPage(*web_, url);
    else
        writeErrorPage(webView, url);
}

void VQWebViewController::writeErrorPage(WebView& webView, const std::optional<std::string>& url) {
    // Without a failing URL the button reloads the document it sits in.
    webView.evaluateJavaScript(errorPageScript(localized("e_load_failed"), localized("e_no_network"), url.value_or(""),
                                               localized("e_reload")));
}

void VQWebViewController::showLoadFailure(WebView& webView, const WebError& error) {
    if (error.localizedDescription.empty() || isCancellation(error)) return;
    webView.stopLoading();
    writeErrorPage(webView, error.failingURL);
}
