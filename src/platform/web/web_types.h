#pragma once
// Plain data that travels between a web view, its engine and its delegates:
// requests, frames, navigation actions and responses, errors, window
// features and the kinds of website data.

#include "platform/core/json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::web {

// Header fields in the order they were given; names keep their case.
using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct URLRequest {
    std::string url;
    std::string httpMethod = "GET";
    HTTPHeaders headers;
    // Set by an engine on the request of a form that a page submitted with
    // a method other than GET: the engine holds the form's data, and a load
    // of this request goes on with that submission (method and data as the
    // page made them) instead of sending the URL anew.
    bool pageSubmission = false;

    URLRequest() = default;
    explicit URLRequest(std::string u, HTTPHeaders h = {}) : url(std::move(u)), headers(std::move(h)) {}

    // The first header of that name (any case), or absent.
    std::optional<std::string> header(const std::string& name) const;
    // Replaces every field of that name (any case) by one with this value.
    void setHeader(const std::string& name, const std::string& value);
};

// The values keep the numbers the system's policies compare with.
enum class NavigationType {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

struct FrameInfo {
    bool isMainFrame = true;
    // The frame's request as far as the engine knows it (its URL may be empty).
    URLRequest request;
};

struct NavigationAction {
    NavigationType navigationType = NavigationType::Other;
    URLRequest request;
    // The frame that will show the result; absent when the action asks
    // for a new window.
    std::optional<FrameInfo> targetFrame;
    // The frame that started the action, when the engine can tell.
    std::optional<FrameInfo> sourceFrame;
};

struct NavigationResponse {
    std::string url;
    // 0 for responses that are not HTTP (files, data URLs).
    int statusCode = 0;
    std::string mimeType;
    bool isForMainFrame = true;
    bool canShowMIMEType = true;
    HTTPHeaders headers;
};

enum class NavigationActionPolicy { Cancel, Allow };
enum class NavigationResponsePolicy { Cancel, Allow };

using ActionDecisionHandler = std::function<void(NavigationActionPolicy)>;
using ResponseDecisionHandler = std::function<void(NavigationResponsePolicy)>;

struct WebError {
    std::string domain;
    int code = 0;
    // Empty when the engine gave none.
    std::string localizedDescription;
    std::optional<std::string> failingURL;
};

// A server (or a proxy) asks who is loading before it answers.
struct AuthenticationChallenge {
    std::string host;
    int port = 0;
    std::string realm;
    // "Basic", "Digest", "NTLM", "Negotiate", "ClientCertificate", ... or "Other".
    std::string authenticationMethod;
    bool isProxy = false;
    // Earlier answers that the server refused for the same load.
    int previousFailureCount = 0;
};

// The answer to a challenge. No delegate hands over a credential: nothing
// of the shell signs in for the user, so none is ever logged or kept.
// Default handling goes on without one: the server's own answer to an
// unauthenticated request (its 401 page) is shown.
enum class AuthChallengeDisposition { PerformDefaultHandling, CancelAuthenticationChallenge };

using AuthenticationCompletion = std::function<void(AuthChallengeDisposition)>;

// What a page asked of a new window; absent fields were not given.
struct WindowFeatures {
    std::optional<double> x, y, width, height;
    std::optional<bool> menuBarVisibility, statusBarVisibility, toolbarsVisibility, allowsResizing;
};

// Result of a script evaluation: the value as JSON (absent for undefined),
// or an error when the script threw or returned something JSON cannot hold.
using JavaScriptCompletion = std::function<void(std::optional<Json> result, std::optional<WebError> error)>;

enum class WebsiteDataType {
    DiskCache,
    MemoryCache,
    OfflineWebApplicationCache,
    Cookies,
    SessionStorage,
    LocalStorage,
    IndexedDBDatabases,
};

// Wraps a completion handler so that it runs at most once; when every copy
// is dropped without a call, it runs with the fallback arguments, so that
// an engine never waits forever for a delegate that forgot to answer.
template <typename... Args>
std::function<void(Args...)> callOnce(std::function<void(Args...)> handler, std::decay_t<Args>... fallback) {
    struct State {
        std::function<void(Args...)> handler;
        std::tuple<std::decay_t<Args>...> fallback;
        State(std::function<void(Args...)> h, std::tuple<std::decay_t<Args>...> f)
            : handler(std::move(h)), fallback(std::move(f)) {}
        ~State() {
            if (!handler) return;
            auto h = std::exchange(handler, nullptr);
            std::apply(h, std::move(fallback));
        }
    };
    auto state = std::make_shared<State>(std::move(handler), std::make_tuple(std::move(fallback)...));
    return [state](Args... args) {
        if (!state->handler) return;
        auto h = std::exchange(state->handler, nullptr);
        h(std::forward<Args>(args)...);
    };
}

}  // namespace platform::web
