#pragma once
// HTTP client on libcurl. Every request runs on a worker thread; its
// completion runs on the main queue. The main loop never waits for the network.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using Params = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE
    std::string url;
    Params headers;              // sent as given, in order
    std::string body;            // raw body (already encoded)
    double timeoutSeconds = 0;   // 0: no time-out of its own
};

struct HttpResponse {
    int status = 0;              // 0 when no HTTP answer arrived
    Params headers;              // names in lower case, in arrival order
    std::string body;            // raw bytes
    std::string error;           // transport error text; empty when an answer arrived

    std::optional<std::string> header(const std::string& lowerCaseName) const;
    // The media type of "content-type", lower case, without parameters ("" when none).
    std::string mediaType() const;
    // The "charset" parameter of "content-type", lower case, when given.
    std::optional<std::string> charset() const;
};

// A started request. Cancelling drops its completion.
class HttpTask {
public:
    void cancel() { *cancelled_ = true; }
    bool isCancelled() const { return *cancelled_; }
    std::shared_ptr<bool> cancelledFlag() const { return cancelled_; }

private:
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    // Starts the request on a worker thread of the main run loop; the
    // completion runs on the main queue (never before send returns).
    static std::shared_ptr<HttpTask> send(HttpRequest request, Completion completion);

    // "application/x-www-form-urlencoded" text of the parameters.
    static std::string formEncode(const Params& params);
    // Percent-encodes everything but unreserved characters (A-Z a-z 0-9 - _ . ~).
    static std::string percentEncode(const std::string& text);
};

}  // namespace platform
