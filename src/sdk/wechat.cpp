#include "sdk/wechat.h"

#include "platform/core/user_defaults.h"
#include "platform/core/vq_url.h"
#include "sdk/other_app.h"

#include <charconv>

namespace {

constexpr const char* kInstalledKey = "sdk.wechat.installed";
constexpr const char* kAuthCodeKey = "sdk.wechat.authCode";
constexpr const char* kDefaultAuthCode = "wx-test-auth-code";
// The source application named when the app opens a URL into this one.
constexpr const char* kAppBundleId = "com.tencent.xin";
// The host of answer URLs; the query says which kind of answer.
constexpr const char* kAnswerHost = "resp";

// appId stays absent until registerApp succeeds; an absent installed lets the setting decide; an
// empty responder means the alert; sent keeps every accepted request, oldest first.
struct State {
    std::optional<std::string> appId;
    std::optional<bool> installed;
    WXApi::Responder responder;
    std::vector<std::shared_ptr<BaseReq>> sent;
};

State& state() {
    static State s;
    return s;
}

// The WeChat app returns to the scheme that is the app id itself ("wx...").
std::string schemeOf(const std::string& appId) { return appId; }

// The name written as the answer URL's "kind"; null for any other request class, which sendReq
// then refuses.
const char* kindOf(const BaseReq& req) {
    if (dynamic_cast<const SendMessageToWXReq*>(&req)) return "send";
    if (dynamic_cast<const SendAuthReq*>(&req)) return "auth";
    if (dynamic_cast<const PayReq*>(&req)) return "pay";
    return nullptr;
}

// What the person at the screen is asked about a request.
std::string questionFor(const BaseReq& req) {
    if (auto send = dynamic_cast<const SendMessageToWXReq*>(&req)) {
        // A text request shows its text; a media request shows its message title, or nothing when
        // message is null.
        std::string what = send->bText ? send->text : (send->message ? send->message->title : std::string());
        std::string where = send->scene == WXSceneTimeline ? "your WeChat moments" : "a WeChat chat";
        return "Share \"" + what + "\" to " + where + "?";
    }
    if (dynamic_cast<const SendAuthReq*>(&req)) return "Sign in to this application with your WeChat account?";
    return "Pay this order with WeChat Pay?";
}

// The person's decision as the app answers it.
WXApi::Answer answerFor(const BaseReq& req, bool approved) {
    WXApi::Answer answer;
    if (!approved) {
        // A declined auth request answers WXErrCodeAuthDeny (-4); a declined send or pay answers
        // WXErrCodeUserCancel (-2).
        answer.errCode = dynamic_cast<const SendAuthReq*>(&req) ? WXErrCodeAuthDeny : WXErrCodeUserCancel;
        answer.errStr = "cancelled";
        return answer;
    }
    // Only an approved auth request gets a code: the setting's value, or the fixed test code when
    // unset.
    if (dynamic_cast<const SendAuthReq*>(&req))
        answer.code = platform::UserDefaults::standard().string(kAuthCodeKey).value_or(kDefaultAuthCode);
    return answer;
}

void askPerson(const std::shared_ptr<const BaseReq>& req, std::function<void(const WXApi::Answer&)> answer) {
    bool isAuth = dynamic_cast<const SendAuthReq*>(req.get()) != nullptr;
    bool isPay = dynamic_cast<const PayReq*>(req.get()) != nullptr;
    // The button reads "Allow" for auth, "Pay" for pay and "Share" otherwise; the lambda's copy of
    // req keeps the request alive until the alert answers.
    sdk::askPerson("WeChat", questionFor(*req), isAuth ? "Allow" : (isPay ? "Pay" : "Share"),
                   [req, answer](bool approved) { answer(answerFor(*req, approved)); });
}

std::optional<int> integerOf(const std::string& text) {
    int value = 0;
    // Only a whole base-10 int is accepted: "-2" gives -2, while "", "12x" or an out-of-range
    // number give nullopt.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> valueOf(const std::map<std::string, std::string>& query, const std::string& key) {
    auto found = query.find(key);
    if (found == query.end()) return std::nullopt;
    return found->second;
}

}  // namespace

bool WXApi::registerApp(const std::string& appid) {
    // A refused empty id leaves any earlier registration in place.
    if (appid.empty()) return false;
    state().appId = appid;
    return true;
}

bool WXApi::isWXAppInstalled() { return sdk::installedBySetting(state().installed, kInstalledKey); }

bool WXApi::sendReq(const std::shared_ptr<BaseReq>& req) {
    auto& s = state();
    // The null check comes before kindOf dereferences req; when any check fails nothing is
    // recorded or asked.
    if (!req || !s.appId || !isWXAppInstalled() || !kindOf(*req)) return false;
    s.sent.push_back(req);
    std::shared_ptr<const BaseReq> kept = req;
    // The URL is built only when the answer arrives, so it uses whatever app id is registered
    // then.
    auto answerLater = [kept](const Answer& answer) {
        sdk::later([kept, answer] { sdk::openIntoApplication(answerUrl(*kept, answer), kAppBundleId); });
    };
    if (s.responder)
        s.responder(*req, answerLater);
    else
        askPerson(kept, answerLater);
    // True means handed over, not answered; the answer may come later or never.
    return true;
}

std::string WXApi::answerUrl(const BaseReq& req, const Answer& answer) {
    platform::Params query;
    const char* kind = kindOf(req);
    // An approved auth answer with code "c" and state "s" gives kind=auth, errCode=0, code=c,
    // state=s.
    query.emplace_back("kind", kind ? kind : "unknown");
    query.emplace_back("errCode", std::to_string(answer.errCode));
    if (answer.errStr) query.emplace_back("errStr", *answer.errStr);
    if (auto auth = dynamic_cast<const SendAuthReq*>(&req)) {
        if (answer.code) query.emplace_back("code", *answer.code);
        query.emplace_back("state", auth->state);
    }
    return sdk::appUrl(schemeOf(state().appId.value_or("")), kAnswerHost, query);
}

bool WXApi::handleOpenURL(const std::string& url, const std::shared_ptr<WXApiDelegate>& delegate) {
    auto appId = state().appId;
    auto parts = VQUrl::parse(url);
    // With no registration every URL is refused.
    if (!appId || !parts || parts->scheme != schemeOf(*appId) || parts->host != kAnswerHost) return false;
    auto query = VQUrl::queryDictionary(url);
    if (!query) return false;
    auto kind = valueOf(*query, "kind").value_or("");
    std::unique_ptr<BaseResp> resp;
    if (kind == "send") {
        resp = std::make_unique<SendMessageToWXResp>();
    } else if (kind == "auth") {
        auto auth = std::make_unique<SendAuthResp>();
        auth->code = valueOf(*query, "code");
        auth->state = valueOf(*query, "state");
        resp = std::move(auth);
    } else if (kind == "pay") {
        auto pay = std::make_unique<PayResp>();
        pay->returnKey = valueOf(*query, "returnKey");
        resp = std::move(pay);
    } else {
        // A missing or unknown kind is refused, so the delegate hears nothing.
        return false;
    }
    // An answer whose code cannot be read is a failed one, never a success.
    resp->errCode = integerOf(valueOf(*query, "errCode").value_or("")).value_or(WXErrCodeCommon);
    resp->errStr = valueOf(*query, "errStr");
    // With a null delegate the result is still true: the URL was the library's though no one hears
    // it.
    if (delegate) delegate->onResp(*resp);
    return true;
}

void WXApi::setResponder(Responder responder) { state().responder = std::move(responder); }
void WXApi::setInstalled(std::optional<bool> installed) { state().installed = installed; }
std::optional<std::string> WXApi::registeredAppId() { return state().appId; }
const std::vector<std::shared_ptr<BaseReq>>& WXApi::sentRequests() { return state().sent; }
// Replacing the whole State drops the app id, installed override, responder and recorded requests
// together.
void WXApi::resetForTesting() { state() = State{}; }
