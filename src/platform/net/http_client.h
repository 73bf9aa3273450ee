#pragma once
// HTTP client on libcurl. Every request runs in one shared transfer loop
// (one thread, at most kMaxTransfers at a time); its completion runs on the
// main queue. Requests wait for a place in lanes (HttpLane), so that one
// caller's flood never holds up another's. The main loop never waits for
// the network.

#include "platform/core/json.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class HttpLane;

using Params = std::vector<std::pair<std::string, std::string>>;

// How long one request may take; past a limit it fails with a time-out.
// The defaults are those of a platform session without limits of its own,
// plus a deadline, so that no answer can hold a request for ever.
struct HttpLimits {
    double connectSeconds = 60;
    // A transfer that moves fewer than `idleBytesPerSecond` on average for
    // `idleSeconds` (silence, or a drip) is given up. Whole seconds, at least 1.
    double idleSeconds = 60;
    long idleBytesPerSecond = 1;
    // The whole request, from the moment it is sent: time spent waiting for
    // a place in its lane counts, so no request waits for ever behind
    // others. Sized for an answer of the default 32 MiB.
    double deadlineSeconds = 300;
};

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE (any other token is sent as given)
    std::string url;
    Params headers;    // sent as given, in order
    std::string body;  // raw body (already encoded)
    HttpLimits limits;
    // The largest body taken, counted after unpacking: a larger answer stops
    // the transfer and is a failure.
    static constexpr std::size_t kDefaultMaxBodyBytes = 32u << 20;
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
    // The lane the request waits in; null for the general one.
    std::shared_ptr<HttpLane> lane;
};

// The failure text of an answer larger than `maxBodyBytes`.
std::string bodyTooLargeError(std::size_t maxBodyBytes);

struct HttpResponse {
    int status = 0;     // 0 when no HTTP answer arrived
    Params headers;     // names in lower case, in arrival order
    std::string body;   // raw bytes
    std::string error;  // transport error text; empty when an answer arrived

    // The first header of that name (compared without regard to case).
    std::optional<std::string> header(const std::string& lowerCaseName) const;
    // The media type of "content-type", lower case, without parameters ("" when none).
    std::string mediaType() const;
    // The "charset" parameter of "content-type", lower case, when given.
    std::optional<std::string> charset() const;
};

// A started request. Cancelling drops its completion and stops the transfer.
class HttpTask {
public:
    void cancel() { cancelled_->store(true); }
    bool isCancelled() const { return cancelled_->load(); }
    // Shared with the transfer loop, which stops the transfer once it is set.
    std::shared_ptr<std::atomic<bool>> cancelledFlag() const { return cancelled_; }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

// Appends a JSON value as form fields: object members as "key[member]"
// (top level: "member"), array elements as "key[]", texts as they are,
// booleans as 1 or 0, null as an empty text, numbers by jsonNumberText.
void appendFormFields(Params& out, const std::string& key, const Json& value);

class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    // The most requests transferred at once, all lanes together; later ones
    // wait in their lane.
    static constexpr int kMaxTransfers = 32;

    // Queues the request in the transfer loop; the completion runs once on
    // the main queue (never before send returns), unless the task is
    // cancelled or its lane closed. Until then it counts as background work
    // of the main run loop.
    static std::shared_ptr<HttpTask> send(HttpRequest request, Completion completion);

    // Runs the request in the transfer loop and waits for its answer. For
    // tools and tests off the main thread; never call it on the main thread.
    // A set `cancelled` flag stops the transfer.
    static HttpResponse perform(const HttpRequest& request,
                                const std::shared_ptr<std::atomic<bool>>& cancelled = nullptr);

    // "application/x-www-form-urlencoded" text of the parameters: names and
    // values percent-encoded as below, a space written as "+".
    static std::string formEncode(const Params& params);
    // Percent-encodes everything but unreserved characters (A-Z a-z 0-9 - _ . ~).
    static std::string percentEncode(const std::string& text);
};

// A line of requests with places of its own in the transfer loop, as a
// browser keeps connections per host: a lane runs at most `places()`
// transfers at once and draws them from one pool. The gateway has a pool of
// its own; pictures share one (each page's a lane, the configuration's
// another); every other lane (each page's "net" calls, the general one)
// draws from the places that are left. In a pool, a lane with nothing
// running gets the next free place; a lane that already runs something
// leaves the pool's last spare places free for lanes that may come, so any
// number of flooding lanes keeps a newcomer waiting for no more than a
// place. Waiting lanes take turns. Thread-safe.
class HttpLane {
public:
    enum class Pool { Gateway, Shared, Pictures };

    static constexpr int kGatewayPlaces = 4;
    static constexpr int kImagePlaces = 6;
    // The places every lane but the gateway's and the pictures' draws from.
    static constexpr int kSharedPlaces = HttpClient::kMaxTransfers - kGatewayPlaces - kImagePlaces;
    // Places of a pool that a lane already running something may not take.
    static constexpr int kSharedSpare = 4;
    static constexpr int kImageSpare = 2;
    // A page's lane, as browsers allow per host.
    static constexpr int kPagePlaces = 6;
    // The pictures of one page (or of the configuration).
    static constexpr int kPicturePlaces = kImagePlaces - kImageSpare;

    // A lane of its own (a page's) with at most `places` transfers (1 or
    // more) out of the shared places.
    static std::shared_ptr<HttpLane> make(int places = kPagePlaces);
    // The configuration gateway's lane: configuration, orders, logins.
    static const std::shared_ptr<HttpLane>& gateway();
    // Pictures the configuration asks for (splash, bars, icons), and those
    // of a caller that names no lane.
    static const std::shared_ptr<HttpLane>& images();
    // The pictures' lane of one page (`owner`: its web view, or the screen
    // it shows pictures in): the same lane while the owner or any of its
    // pictures in flight lives. A null owner gives images().
    static std::shared_ptr<HttpLane> picturesOf(const std::shared_ptr<const void>& owner);
    // Requests that name no lane.
    static const std::shared_ptr<HttpLane>& general();

    // Ends every request of the lane, waiting or running, without an
    // answer; a request sent to it later ends at once, unanswered too.
    // For an owner that gives up its requests (a tool, a test); it stays
    // closed.
    void close() { closed_.store(true); }
    bool isClosed() const { return closed_.load(); }
    int places() const { return places_; }
    Pool pool() const { return pool_; }

private:
    HttpLane(int places, Pool pool) : places_(places), pool_(pool) {}

    int places_;
    Pool pool_;
    std::atomic<bool> closed_{false};
};

}  // namespace platform
