/*
 * Acts as the other application for a share library and a login library: requests are recorded,
 * settled by a test responder or by asking the person, and answered later as a URL opened into
 * this application under a scheme built from the app id. The share side takes its app id from the
 * newest live login object, so sharing needs one to exist. Authorising marks one login object as
 * asking; HandleOpenURL accepts only a login answer of that object's scheme and reports the
 * outcome to its delegate, while handleOpenURL turns share answers into a response for the
 * delegate it is given. Both libraries share one process-wide record, and each one's
 * resetForTesting clears only its own part.
 */
#include "sdk/qq.h"

#include "platform/core/checked_number.h"
#include "platform/core/user_defaults.h"
#include "platform/core/vq_url.h"
#include "sdk/other_app.h"

#include <algorithm>

using platform::Json;

namespace {

// Boolean setting read by isQQInstalled when no test override is set.
constexpr const char* kInstalledKey = "sdk.qq.installed";
// Optional stored object with access_token, openid and userinfo, read when a granted login is
// answered.
constexpr const char* kIdentityKey = "sdk.qq.identity";
// The source application named when the app opens a URL into this one.
constexpr const char* kAppBundleId = "com.tencent.mqq";
// The host of answer URLs; the query says which kind of answer.
constexpr const char* kAnswerHost = "resp";

struct State {
    std::optional<bool> installed;
    QQApiInterface::Responder shareResponder;
    TencentOAuth::Responder loginResponder;
    std::optional<TencentOAuth::Identity> identity;
    // Each accepted share, oldest first; refused requests are not recorded.
    std::vector<QQApiInterface::Sent> sent;
    std::vector<TencentOAuth::Authorization> authorizations;
    // Login objects alive, newest last; the share library uses the newest
    // one's app id, as the real one uses the app id registered last.
    std::vector<std::weak_ptr<TencentOAuth>> logins;
    // The login object whose authorisation waits for the app.
    std::weak_ptr<TencentOAuth> asking;
};

State& state() {
    static State s;
    return s;
}

// App id "123" gives the scheme "tencent123".
std::string schemeOf(const std::string& appId) { return "tencent" + appId; }

std::shared_ptr<TencentOAuth> newestLogin() {
    auto& logins = state().logins;
    // Expired entries are pruned on each call, so if the newest object was released the next
    // newest live one is used.
    std::erase_if(logins, [](const auto& weak) { return weak.expired(); });
    return logins.empty() ? nullptr : logins.back().lock();
}

std::string answerUrl(const std::string& appId, const platform::Params& query) {
    return sdk::appUrl(schemeOf(appId), kAnswerHost, query);
}

// The query of an answer URL of the given app's scheme; absent for any other URL.
std::optional<std::map<std::string, std::string>> answerQuery(const std::string& url, const std::string& appId) {
    auto parts = VQUrl::parse(url);
    // Scheme and host must both match; any other URL, or one that does not parse, yields nullopt
    // so the caller can refuse it.
    if (!parts || parts->scheme != schemeOf(appId) || parts->host != kAnswerHost) return std::nullopt;
    return VQUrl::queryDictionary(url);
}

std::string valueOf(const std::map<std::string, std::string>& query, const std::string& key) {
    auto found = query.find(key);
    // A missing key reads as empty text, which looks the same as an empty value; callers use
    // count() where the difference matters.
    return found == query.end() ? std::string() : found->second;
}

// The identity a granted login gets: the test's, else the setting's, else built-in test values.
TencentOAuth::Identity identity() {
    // A test identity wins outright; a stored setting only overrides the built-in values field by
    // field.
    if (auto set = state().identity) return *set;
    TencentOAuth::Identity id;
    id.accessToken = "qq-test-access-token";
    id.openId = "QQTESTOPENID00000000000000000001";
    Json info = {{"ret", 0}, {"msg", ""}, {"nickname", "QQ Test User"}, {"gender", "男"}};
    if (auto stored = platform::UserDefaults::standard().object(kIdentityKey); stored && stored->is_object()) {
        if (auto token = platform::jsonString(*stored, "access_token")) id.accessToken = token;
        if (auto openId = platform::jsonString(*stored, "openid")) id.openId = openId;
        // userinfo replaces the whole built-in info, and only when it is an object.
        if (auto user = stored->find("userinfo"); user != stored->end() && user->is_object()) info = *user;
    }
    // A "ret" that is not a whole number the field holds reads as 0.
    auto it = info.find("ret");
    // For example "ret": 5 gives 5, while "ret": "5", 2.5, or a whole number too large for int
    // gives 0.
    int ret = it != info.end() && it->is_number_integer() ? platform::checkedNumber<int>(*it).value_or(0) : 0;
    id.userInfo = APIResponse{ret, info};
    return id;
}

int send(const std::shared_ptr<QQBaseReq>& req, bool toQZone) {
    auto& s = state();
    // Checked in order: not installed, no login object, wrong request type; each returns its code
    // without recording anything.
    if (!QQApiInterface::isQQInstalled()) return EQQAPIQQNOTINSTALLED;
    auto login = newestLogin();
    if (!login) return EQQAPIAPPNOTREGISTED;
    if (!std::dynamic_pointer_cast<SendMessageToQQReq>(req)) return EQQAPIMESSAGETYPEINVALID;
    s.sent.push_back({req, toQZone});
    std::string appId = login->appId();
    // The app id is captured now, so the answer goes to the scheme of the login object that was
    // newest at send time.
    auto answerLater = [appId](const QQApiInterface::Answer& answer) {
        sdk::later([appId, answer] {
            platform::Params query{{"kind", "share"}, {"result", answer.result}};
            // Added only when present; handleOpenURL likewise sets errorDescription only when the
            // key is there.
            if (answer.errorDescription) query.emplace_back("errorDescription", *answer.errorDescription);
            sdk::openIntoApplication(answerUrl(appId, query), kAppBundleId);
        });
    };
    // A test responder decides instead of the alert, and it may answer later or not at all.
    if (s.shareResponder) {
        s.shareResponder(*req, toQZone, answerLater);
    } else {
        // The dynamic check above ensures the request is a SendMessageToQQReq; a request without
        // content shares an empty title.
        auto content = std::static_pointer_cast<SendMessageToQQReq>(req)->message;
        std::string title = content ? content->title : std::string();
        std::string where = toQZone ? "QZone" : "a QQ chat";
        sdk::askPerson("QQ", "Share \"" + title + "\" to " + where + "?", "Share", [answerLater](bool approved) {
            // A refusal answers result "-4" with description "cancelled"; approval sends a default
            // Answer.
            answerLater(approved ? QQApiInterface::Answer{} : QQApiInterface::Answer{"-4", "cancelled"});
        });
    }
    // Returned before any answer arrives; the real result comes later through the return URL.
    return EQQAPISENDSUCESS;
}

// Shared filler for the URL-based contents, which differ only in their target content type.
template <class T>
std::shared_ptr<T> urlObject(const std::string& url, const std::string& title, const std::string& description,
                             const std::string& previewImageURL, int contentType) {
    auto object = std::make_shared<T>();
    object->url = url;
    object->title = title;
    object->description = description;
    object->previewImageURL = previewImageURL;
    object->targetContentType = contentType;
    return object;
}

}  // namespace

// ---- contents ----

std::shared_ptr<QQApiNewsObject> QQApiNewsObject::objectWithURL(const std::string& url, const std::string& title,
                                                                const std::string& description,
                                                                const std::string& previewImageURL) {
    return urlObject<QQApiNewsObject>(url, title, description, previewImageURL, QQApiURLTargetTypeNews);
}

std::shared_ptr<QQApiAudioObject> QQApiAudioObject::objectWithURL(const std::string& url, const std::string& title,
                                                                  const std::string& description,
                                                                  const std::string& previewImageURL) {
    return urlObject<QQApiAudioObject>(url, title, description, previewImageURL, QQApiURLTargetTypeAudio);
}

std::shared_ptr<QQApiImageObject> QQApiImageObject::objectWithData(platform::Bytes data,
                                                                   platform::Bytes previewImageData,
                                                                   const std::string& title,
                                                                   const std::string& description) {
    auto object = std::make_shared<QQApiImageObject>();
    object->data = std::move(data);
    object->previewImageData = std::move(previewImageData);
    object->title = title;
    object->description = description;
    return object;
}

std::shared_ptr<SendMessageToQQReq> SendMessageToQQReq::reqWithContent(std::shared_ptr<QQApiObject> content) {
    auto req = std::make_shared<SendMessageToQQReq>();
    req->type = ESENDMESSAGETOQQREQTYPE;
    req->message = std::move(content);
    return req;
}

// ---- share library ----

bool QQApiInterface::isQQInstalled() { return sdk::installedBySetting(state().installed, kInstalledKey); }

int QQApiInterface::sendReq(const std::shared_ptr<QQBaseReq>& req) { return send(req, false); }

// The same path as sendReq; the destination flag is recorded and shown in the prompt.
int QQApiInterface::SendReqToQZone(const std::shared_ptr<QQBaseReq>& req) { return send(req, true); }

bool QQApiInterface::handleOpenURL(const std::string& url, const std::shared_ptr<QQApiInterfaceDelegate>& delegate) {
    // A live login object is needed because the expected scheme comes from its app id; a URL of
    // another scheme, host or kind is refused with false.
    auto login = newestLogin();
    if (!login) return false;
    auto query = answerQuery(url, login->appId());
    if (!query || valueOf(*query, "kind") != "share") return false;
    SendMessageToQQResp resp;
    resp.type = ESENDMESSAGETOQQRESPTYPE;
    // The result is passed on as the text it came in.
    resp.result = valueOf(*query, "result");
    if (query->count("errorDescription")) resp.errorDescription = valueOf(*query, "errorDescription");
    if (delegate) delegate->onResp(resp);
    return true;
}

void QQApiInterface::setResponder(Responder responder) { state().shareResponder = std::move(responder); }
void QQApiInterface::setInstalled(std::optional<bool> installed) { state().installed = installed; }
const std::vector<QQApiInterface::Sent>& QQApiInterface::sentRequests() { return state().sent; }

// Clears only the share side; login objects, identity and the login responder stay, so shares keep
// using existing logins.
void QQApiInterface::resetForTesting() {
    auto& s = state();
    s.installed.reset();
    s.shareResponder = nullptr;
    s.sent.clear();
}

// ---- login library ----

std::shared_ptr<TencentOAuth> TencentOAuth::initWithAppId(const std::string& appId,
                                                          std::weak_ptr<TencentSessionDelegate> delegate) {
    auto login = std::make_shared<TencentOAuth>(appId, std::move(delegate));
    // Kept weakly, so the list does not keep the object alive and it drops out once the caller
    // releases it.
    state().logins.push_back(login);
    return login;
}

TencentOAuth::TencentOAuth(std::string appId, std::weak_ptr<TencentSessionDelegate> delegate)
    : appId_(std::move(appId)), delegate_(std::move(delegate)) {}

TencentOAuth::~TencentOAuth() = default;

bool TencentOAuth::authorize(const std::vector<std::string>& permissions, bool inSafari) {
    auto& s = state();
    // Records the request with the current authMode; the object then becomes the waiting one,
    // replacing any earlier waiter. Whichever matching login answer arrives first is applied to
    // it, and any later one is refused.
    s.authorizations.push_back({appId_, permissions, inSafari, authMode});
    // Needs the object to be owned by a shared_ptr, as initWithAppId makes it; otherwise this weak
    // pointer is empty and HandleOpenURL refuses every answer.
    s.asking = weak_from_this();
    std::string appId = appId_;
    auto answerLater = [appId](Outcome outcome) {
        sdk::later([appId, outcome] {
            platform::Params query{{"kind", "login"}};
            switch (outcome) {
                case Outcome::Granted: {
                    // The identity is read when the answer is built, not when authorize is called,
                    // so a later setIdentity or setting still applies.
                    auto id = identity();
                    query.emplace_back("outcome", "granted");
                    if (id.accessToken) query.emplace_back("access_token", *id.accessToken);
                    if (id.openId) query.emplace_back("openid", *id.openId);
                    break;
                }
                case Outcome::Cancelled: query.emplace_back("outcome", "cancelled"); break;
                case Outcome::NoNetwork: query.emplace_back("outcome", "nonetwork"); break;
            }
            sdk::openIntoApplication(answerUrl(appId, query), kAppBundleId);
        });
    };
    if (s.loginResponder)
        s.loginResponder(permissions, answerLater);
    else
        sdk::askPerson("QQ", "Sign in to this application with your QQ account?", "Allow",
                       [answerLater](bool approved) { answerLater(approved ? Outcome::Granted : Outcome::Cancelled); });
    // Always true; the outcome arrives only later through HandleOpenURL.
    return true;
}

bool TencentOAuth::getUserInfo() {
    auto id = identity();
    // Fails when this object has no granted token or the identity's profileStarts is false.
    if (!accessToken_ || !id.profileStarts) return false;
    // Held weakly, so releasing the object before the answer runs drops it; the user info is taken
    // now, not when the answer runs.
    auto self = weak_from_this();
    auto userInfo = id.userInfo;
    sdk::later([self, userInfo] {
        auto login = self.lock();
        if (!login) return;
        if (auto delegate = login->delegate_.lock()) delegate->getUserInfoResponse(userInfo);
    });
    return true;
}

bool TencentOAuth::HandleOpenURL(const std::string& url) {
    // Only the object that asked can take an answer; without one every URL is refused.
    auto login = state().asking.lock();
    if (!login) return false;
    auto query = answerQuery(url, login->appId());
    if (!query || valueOf(*query, "kind") != "login") return false;
    // Cleared before finishing, so a second copy of the same answer is refused.
    state().asking.reset();
    auto outcome = valueOf(*query, "outcome");
    if (outcome == "granted") {
        // Token and open id change only when the URL carries them, so a granted answer without
        // them keeps earlier values, or none, and getUserInfo then fails.
        if (query->count("access_token")) login->accessToken_ = valueOf(*query, "access_token");
        if (query->count("openid")) login->openId_ = valueOf(*query, "openid");
        login->finish(Outcome::Granted);
    } else {
        // Any outcome other than granted or nonetwork, including a missing one, counts as
        // cancelled.
        login->finish(outcome == "nonetwork" ? Outcome::NoNetwork : Outcome::Cancelled);
    }
    return true;
}

void TencentOAuth::finish(Outcome outcome) {
    auto delegate = delegate_.lock();
    // Without a live delegate the outcome is dropped, though a granted token stays stored.
    if (!delegate) return;
    switch (outcome) {
        case Outcome::Granted: delegate->tencentDidLogin(); break;
        // A cancellation is always reported as the user's own (true).
        case Outcome::Cancelled: delegate->tencentDidNotLogin(true); break;
        case Outcome::NoNetwork: delegate->tencentDidNotNetWork(); break;
    }
}

void TencentOAuth::setResponder(Responder responder) { state().loginResponder = std::move(responder); }
void TencentOAuth::setIdentity(std::optional<Identity> identity) { state().identity = std::move(identity); }
const std::vector<TencentOAuth::Authorization>& TencentOAuth::authorizations() { return state().authorizations; }

// Clears the login side, including the list of login objects, so afterwards sendReq returns
// EQQAPIAPPNOTREGISTED until a new login object is made.
void TencentOAuth::resetForTesting() {
    auto& s = state();
    s.loginResponder = nullptr;
    s.identity.reset();
    s.authorizations.clear();
    s.logins.clear();
    s.asking.reset();
}
