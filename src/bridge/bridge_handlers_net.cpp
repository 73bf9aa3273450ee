// The page's HTTP requests made natively: "net" and the sending and
// retrying behind it.

#include "bridge/bridge.h"
#include "bridge/bridge_result.h"
#include "bridge/bridge_handlers_url.h"
#include "config/net.h"
#include "config/vq_config.h"
#include "platform/core/bundle.h"
#include "platform/core/json_text.h"
#include "platform/core/regex.h"
#include "platform/core/text.h"
#include "platform/device/device.h"
#include "platform/net/http_client.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

using platform::Json;

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The body as text in the character set the response declares, when it is
// one the platform knows, else as UTF-8; empty when the bytes do not decode
// (one invalid sequence is enough).
std::string decodeBody(const Bridge::NetAnswer& response) {
    const auto& charset = response.charset;
    if (charset && !equalsIgnoringCase(*charset, "utf-8") && !equalsIgnoringCase(*charset, "utf8") &&
        platform::knowsCharset(*charset)) {
        return platform::decodeCharset(response.body, *charset).value_or(std::string());
    }
    return platform::isValidUtf8(response.body) ? response.body : std::string();
}

// The text of a failed attempt: the transport's error, or the status.
std::string errorText(const platform::HttpResponse& response) {
    if (!response.error.empty()) return response.error;
    return "Request failed: HTTP status " + std::to_string(response.status);
}

// The client's own user agent, as the platform's HTTP client writes it.
std::string clientUserAgent() {
    const auto& device = platform::Device::current();
    auto text = [](const char* key) -> std::string {
        auto v = VQConfig::textOf(platform::Bundle::main().objectForInfoDictionaryKey(key));
        return v ? *v : std::string("(null)");
    };
    std::string name = text("CFBundleExecutable");
    if (name == "(null)") name = text("CFBundleIdentifier");
    std::string version = text("CFBundleShortVersionString");
    if (version == "(null)") version = text("CFBundleVersion");
    const std::string scale = platform::decimalText(device.scale, 2);
    std::string ua =
        name + "/" + version + " (" + device.model + "; iOS " + device.systemVersion + "; Scale/" + scale + ")";
    if (!std::all_of(ua.begin(), ua.end(), [](unsigned char c) { return c < 0x80; }))
        ua = platform::transliterateToAscii(ua);
    return ua;
}

}  // namespace

Bridge::NetClient Bridge::NetClient::make() {
    NetClient client;
    client.headers = {{"User-Agent", clientUserAgent()}, {"Accept-Language", "zh-Hans-CN;q=1, en;q=0.9"}};
    return client;
}

void Bridge::NetClient::addHeader(const std::string& name, const std::string& value) {
    for (const auto& [own, ownValue] : headers)
        if (equalsIgnoringCase(own, name)) return;
    headers.emplace_back(name, value);
}

void Bridge::net(const Arg& arg) {
    const Json& data = arg.data();
    auto callback = arg.callback();
    auto url = platform::jsonString(data, "url");
    if (!UiHelper::isHttp(url)) {
        callbackResult(20, std::string("url should start with http:// or https://"), callback);
        return;
    }
    if (!bridge_handlers::isWellFormedUrl(*url)) {
        callbackResult(20, std::string("url is invalid, probably not encoded"), callback);
        return;
    }
    std::optional<std::string> method = platform::jsonString(data, "method");
    auto headers = asDictionary(data.contains("headers") ? std::optional<Json>(data["headers"]) : std::nullopt);
    auto params = asDictionary(data.contains("params") ? std::optional<Json>(data["params"]) : std::nullopt);
    const bool indicator = data.contains("indicator") ? VQConfig::flagOf(data["indicator"]) : true;

    auto view = web_;
    if (indicator) UiHelper::showIndicatorInView(view);

    auto client = std::make_shared<NetClient>(NetClient::make());
    // The page's own lane: its flood holds up no other page. The request
    // holds the lane, and goes on to its last attempt when the page goes.
    client->lane = netLane_;
    if (headers) {
        for (auto it = headers->begin(); it != headers->end(); ++it) {
            // A value the page wrote as a number counts as its text; other kinds are no header.
            if (it.value().is_string())
                client->addHeader(it.key(), it.value().get<std::string>());
            else if (it.value().is_number())
                client->addHeader(it.key(), platform::jsonNumberText(it.value()));
        }
    }

    // Held weakly: the request outlives the page, and its answer goes to
    // the callback, which reaches the page's transport only while it lives.
    std::weak_ptr<VQWebView> weakView = view;
    af(
        client, *url, method, params,
        [weakView, indicator, callback](const NetAnswer& response) {
            if (indicator) {
                if (auto v = weakView.lock()) UiHelper::hideAllIndicatorInView(v);
            }
            if (callback) callbackText(decodeBody(response), callback);
        },
        [weakView, indicator, callback](const std::string& error) {
            if (indicator) {
                if (auto v = weakView.lock()) UiHelper::hideAllIndicatorInView(v);
            }
            callbackResult(100, error, callback);
        },
        3);
}

void Bridge::af(const std::shared_ptr<NetClient>& client, const std::string& url,
                const std::optional<std::string>& method, const std::optional<Json>& params, NetSuccess success,
                NetFailure fail, std::int32_t retryTimes) {
    platform::Params fields;
    if (params) platform::appendFormFields(fields, "", *params);
    const std::string encoded = platform::HttpClient::formEncode(fields);

    platform::HttpRequest request;
    request.headers = client->headers;
    request.url = url;
    request.maxBodyBytes = kNetMaxAnswerBytes;
    request.lane = client->lane;
    const bool formBody = method && (*method == "POST" || *method == "PUT");
    if (formBody) {
        request.method = *method;
        request.body = encoded;
        // The page's own type stays; the form type only fills its absence.
        const bool pageType = std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
            return equalsIgnoringCase(header.first, "Content-Type");
        });
        if (!pageType) request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    } else {
        request.method = method && *method == "DELETE" ? "DELETE" : "GET";
        if (!encoded.empty()) {
            // The query goes before a fragment, which the server never sees.
            const auto hash = url.find('#');
            const std::string base = url.substr(0, hash);
            request.url = base + (base.find('?') == std::string::npos ? "?" : "&") + encoded +
                          (hash == std::string::npos ? std::string() : url.substr(hash));
        }
    }

    platform::HttpClient::send(
        std::move(request), [client, url, method, params, success, fail, retryTimes](const platform::HttpResponse& r) {
            if (r.error.empty() && r.status >= 200 && r.status <= 299) {
                if (success) success(NetAnswer{r.status, r.body, r.charset()});
            } else if (retryTimes < 1) {
                if (fail) fail(errorText(r));
            } else {
                Net::setTimeout(2, [client, url, method, params, success, fail, retryTimes] {
                    af(client, url, method, params, success, fail, retryTimes - 1);
                });
            }
        });
}
