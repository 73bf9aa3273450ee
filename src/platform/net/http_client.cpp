#include "platform/net/http_client.h"

#include "platform/core/json_text.h"
#include "platform/core/run_loop.h"
#include "platform/core/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <future>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

void ensureCurlInitialised() {
    // curl_global_init is not thread-safe; the first request may come from any worker.
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl could not be initialised");
    });
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && lowerCase(a) == lowerCase(b);
}

// An HTTP token (method or header name): no separators, no controls.
bool isToken(const std::string& text) {
    if (text.empty()) return false;
    static const std::string separators = "()<>@,;:\\\"/[]?={} \t";
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c > 32 && c < 127 && separators.find(static_cast<char>(c)) == std::string::npos;
    });
}

// A header value must not be able to end its line and start another.
bool isSafeHeaderValue(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

struct HeaderList {
    curl_slist* list = nullptr;
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() { curl_slist_free_all(list); }
    bool append(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) return false;
        list = grown;
        return true;
    }
};

// One request in the transfer loop: its easy handle, what the handle points
// at, and what the answer collects. `done` is called exactly once, on the
// transfer loop's thread (or the caller's, when the loop cannot start).
struct Transfer {
    using Clock = std::chrono::steady_clock;

    HttpRequest request;  // its lane is always set
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::function<void(HttpResponse)> done;
    Clock::time_point sentAt = Clock::now();

    std::unique_ptr<CURL, void (*)(CURL*)> curl{nullptr, curl_easy_cleanup};
    HeaderList headerList;
    std::string noProxy;
    char errorText[CURL_ERROR_SIZE] = {0};
    HttpResponse response;
    bool tooLarge = false;

    bool isCancelled() const { return (cancelled && cancelled->load()) || request.lane->isClosed(); }
    // Seconds left of the request's deadline (none when it has no deadline).
    std::optional<double> secondsLeft() const {
        if (!(request.limits.deadlineSeconds > 0)) return std::nullopt;
        return request.limits.deadlineSeconds - std::chrono::duration<double>(Clock::now() - sentAt).count();
    }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // curl hands over unpacked bytes, so a small compressed answer that
    // unpacks to a huge one stops here too.
    if (size * count > transfer->request.maxBodyBytes - transfer->response.body.size()) {
        transfer->tooLarge = true;
        return 0;  // stops the transfer
    }
    transfer->response.body.append(data, size * count);
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: an interim answer or a redirect came before;
        // only the last answer's headers count.
        transfer->response.headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) return size * count;  // the blank line that ends the block
    transfer->response.headers.emplace_back(lowerCase(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    return size * count;
}

// Loopback never goes through a proxy; the environment's list is kept.
std::string noProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            if (std::string(value) == "*") return value;  // curl takes "*" only on its own
            list = std::string(value) + "," + list;
            break;
        }
    }
    return list;
}

HttpResponse failure(const std::string& error) {
    HttpResponse response;
    response.error = error;
    return response;
}

}  // namespace

std::optional<std::string> HttpResponse::header(const std::string& lowerCaseName) const {
    for (const auto& [name, value] : headers)
        if (equalsIgnoringCase(name, lowerCaseName)) return value;
    return std::nullopt;
}

std::string HttpResponse::mediaType() const {
    auto type = header("content-type");
    if (!type) return "";
    return lowerCase(trim(type->substr(0, type->find(';'))));
}

std::optional<std::string> HttpResponse::charset() const {
    auto type = header("content-type");
    if (!type) return std::nullopt;
    std::size_t pos = type->find(';');
    while (pos != std::string::npos) {
        std::size_t next = type->find(';', pos + 1);
        std::string param = type->substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        auto eq = param.find('=');
        if (eq != std::string::npos && lowerCase(trim(param.substr(0, eq))) == "charset") {
            std::string value = trim(param.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            value = trim(value);
            if (value.empty()) return std::nullopt;
            return lowerCase(value);
        }
        pos = next;
    }
    return std::nullopt;
}

namespace {

void setMethod(CURL* curl, const HttpRequest& request) {
    const std::string& method = request.method;
    bool sendsBody = method == "POST" || !request.body.empty();
    if (method == "GET" && request.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        if (sendsBody || method == "PUT") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
        if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

// 0 is what curl takes for no limit of its own.
long toMilliseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    return static_cast<long>(std::min(seconds * 1000.0, static_cast<double>(std::numeric_limits<long>::max() / 2)));
}

// `secondsLeft`: what the wait for a place has left of the deadline.
void applyLimits(CURL* curl, const HttpLimits& limits, std::optional<double> secondsLeft) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, toMilliseconds(limits.connectSeconds));
    // At least a millisecond: 0 would be no limit at all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, secondsLeft ? std::max(1L, toMilliseconds(*secondsLeft)) : 0L);
    // curl measures slowness in whole seconds.
    long idle = limits.idleSeconds > 0 ? std::max(1L, static_cast<long>(std::ceil(limits.idleSeconds))) : 0;
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idle);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, idle > 0 ? std::max(1L, limits.idleBytesPerSecond) : 0L);
}

// Sets up the transfer's easy handle; the reason when the request is refused.
std::optional<std::string> prepare(Transfer& transfer) {
    const HttpRequest& request = transfer.request;
    if (transfer.isCancelled()) return "cancelled";
    if (!isToken(request.method)) return "invalid HTTP method";

    transfer.curl.reset(curl_easy_init());
    CURL* curl = transfer.curl.get();
    if (!curl) return "could not create an HTTP transfer";

    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || !isSafeHeaderValue(value)) return "invalid HTTP header \"" + name + "\"";
        // "Name;" is curl's way of sending a header with an empty value ("Name:" would remove it).
        if (!transfer.headerList.append(value.empty() ? name + ";" : name + ": " + value)) return "out of memory";
    }
    // Bodies go at once, without waiting for the server's go-ahead.
    if (!transfer.headerList.append("Expect:")) return "out of memory";

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.errorText);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 16L);
    transfer.noProxy = noProxyList();
    curl_easy_setopt(curl, CURLOPT_NOPROXY, transfer.noProxy.c_str());
    // Compressed answers are always unpacked; a caller's own "Accept-Encoding"
    // is sent instead of curl's list of what it can unpack.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // An answer that says in advance that it is too large is refused before its body.
    constexpr auto kLargest = std::numeric_limits<curl_off_t>::max();
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     request.maxBodyBytes > static_cast<std::size_t>(kLargest)
                         ? kLargest
                         : static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headerList.list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    applyLimits(curl, request.limits, transfer.secondsLeft());
    setMethod(curl, request);
    return std::nullopt;
}

// The answer of a transfer that curl has ended with `code`.
HttpResponse finish(Transfer& transfer, CURLcode code) {
    if (transfer.isCancelled()) return failure("cancelled");
    if (code != CURLE_OK) {
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return failure(bodyTooLargeError(transfer.request.maxBodyBytes));
        std::string text =
            transfer.errorText[0] ? std::string(transfer.errorText) : std::string(curl_easy_strerror(code));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // A broken answer is no answer: nothing of it is handed on.
        return failure(text);
    }
    long status = 0;
    curl_easy_getinfo(transfer.curl.get(), CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    if (status == 0) return failure("no HTTP answer");
    return std::move(transfer.response);
}

// The failure of a request whose deadline passed while it waited for a place.
HttpResponse timedOutWaiting(const Transfer& transfer) {
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Transfer::Clock::now() - transfer.sentAt);
    return failure("Operation timed out after " + std::to_string(waited.count()) +
                   " milliseconds waiting for a connection");
}

// One lane's requests in the transfer loop: those waiting for a place, and
// how many places it holds.
struct LaneLine {
    std::shared_ptr<HttpLane> lane;
    std::deque<std::unique_ptr<Transfer>> waiting;
    int running = 0;
};

// The places of one pool, and how many of them are taken.
struct PoolPlaces {
    int places;
    int spare;  // left to lanes with nothing running
    int running = 0;
};

// The one thread that moves every request's bytes: curl's multi interface
// drives up to kMaxTransfers at once, each lane within its places, and the
// rest wait in their lane, so a page that starts thousands of requests
// costs queue entries, not threads, and holds no other lane up. Never
// destroyed, like the run loop's workers.
class TransferLoop {
public:
    static TransferLoop& shared() {
        static auto* loop = new TransferLoop;
        return *loop;
    }

    void add(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (multi_ && (started_ || start())) incoming_.push_back(std::move(transfer));
        }
        if (transfer) {
            transfer->done(failure("the network thread could not be started"));
            return;
        }
        curl_multi_wakeup(multi_);
    }

private:
    TransferLoop() {
        ensureCurlInitialised();
        multi_ = curl_multi_init();
    }

    // Called with the lock held; false when no thread can be made.
    bool start() {
        try {
            std::thread([this] { run(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        started_ = true;
        return true;
    }

    void run() {
        for (;;) {
            takeIncoming();
            endCancelledAndExpired();
            admitWaiting();
            int running = 0;
            curl_multi_perform(multi_, &running);
            collectFinished();
            if (nextToAdmit() != lines_.end()) continue;  // finished transfers made room
            // Cancellations and deadlines in line are seen within a fifth of
            // a second; an empty loop sleeps until a request comes.
            curl_multi_poll(multi_, nullptr, 0, lines_.empty() ? 60000 : 200, nullptr);
        }
    }

    // Requests handed over by other threads go to the back of their lane.
    void takeIncoming() {
        std::deque<std::unique_ptr<Transfer>> incoming;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            incoming.swap(incoming_);
        }
        for (auto& transfer : incoming) lineOf(transfer->request.lane).waiting.push_back(std::move(transfer));
    }

    LaneLine& lineOf(const std::shared_ptr<HttpLane>& lane) {
        auto found = index_.find(lane.get());
        if (found != index_.end()) return *found->second;
        lines_.push_back(LaneLine{lane, {}, 0});
        index_.emplace(lane.get(), std::prev(lines_.end()));
        return lines_.back();
    }

    // A line with nothing waiting and nothing running is forgotten.
    void forgetIfIdle(std::list<LaneLine>::iterator line) {
        if (!line->waiting.empty() || line->running > 0) return;
        index_.erase(line->lane.get());
        lines_.erase(line);
    }

    PoolPlaces& poolOf(const LaneLine& line) { return pools_[static_cast<std::size_t>(line.lane->pool())]; }

    bool canAdmit(LaneLine& line) {
        if (line.waiting.empty() || line.running >= line.lane->places()) return false;
        const PoolPlaces& pool = poolOf(line);
        if (pool.running >= pool.places) return false;
        // A lane already under way leaves the spare places to newcomers.
        return line.running == 0 || pool.places - pool.running > pool.spare;
    }

    // The first line in turn that can start a transfer, lines with nothing
    // running before all others.
    std::list<LaneLine>::iterator nextToAdmit() {
        auto idle = std::find_if(lines_.begin(), lines_.end(),
                                 [this](LaneLine& line) { return line.running == 0 && canAdmit(line); });
        if (idle != lines_.end()) return idle;
        return std::find_if(lines_.begin(), lines_.end(), [this](LaneLine& line) { return canAdmit(line); });
    }

    // Lanes take turns: a lane that got a place goes to the back of the turn.
    void admitWaiting() {
        for (auto line = nextToAdmit(); line != lines_.end(); line = nextToAdmit()) {
            std::unique_ptr<Transfer> transfer = std::move(line->waiting.front());
            line->waiting.pop_front();
            lines_.splice(lines_.end(), lines_, line);
            auto refusal = prepare(*transfer);
            if (!refusal && curl_multi_add_handle(multi_, transfer->curl.get()) != CURLM_OK)
                refusal = "could not start the HTTP transfer";
            if (refusal) {
                transfer->done(failure(*refusal));
                forgetIfIdle(line);
                continue;
            }
            hold(*line, +1);
            CURL* handle = transfer->curl.get();
            active_.emplace(handle, std::move(transfer));
        }
    }

    void hold(LaneLine& line, int places) {
        line.running += places;
        poolOf(line).running += places;
    }

    // Takes a running transfer off curl and gives its place back.
    std::unique_ptr<Transfer> release(std::map<CURL*, std::unique_ptr<Transfer>>::iterator it) {
        curl_multi_remove_handle(multi_, it->first);
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        active_.erase(it);
        auto line = index_.find(transfer->request.lane.get())->second;
        hold(*line, -1);
        forgetIfIdle(line);
        return transfer;
    }

    // Requests cancelled (or of a closed lane) end now, in line or in flight,
    // not when the server gets round to answering; a request whose deadline
    // passes in line ends with a time-out.
    void endCancelledAndExpired() {
        std::vector<std::pair<std::unique_ptr<Transfer>, HttpResponse>> ended;
        // The lines may hold thousands: they are looked through at most ten
        // times a second, however busy the transfers keep the loop.
        const auto now = Transfer::Clock::now();
        const bool lookThroughLines = now - linesLookedAt_ >= std::chrono::milliseconds(100);
        if (lookThroughLines) linesLookedAt_ = now;
        for (auto line = lines_.begin(); lookThroughLines && line != lines_.end();) {
            auto& waiting = line->waiting;
            for (auto it = waiting.begin(); it != waiting.end();) {
                auto left = (*it)->secondsLeft();
                if ((*it)->isCancelled())
                    ended.emplace_back(std::move(*it), failure("cancelled"));
                else if (left && *left <= 0)
                    ended.emplace_back(std::move(*it), timedOutWaiting(**it));
                else {
                    ++it;
                    continue;
                }
                it = waiting.erase(it);
            }
            forgetIfIdle(line++);
        }
        for (auto it = active_.begin(); it != active_.end();) {
            if (!it->second->isCancelled()) {
                ++it;
                continue;
            }
            auto next = std::next(it);
            ended.emplace_back(release(it), failure("cancelled"));
            it = next;
        }
        for (auto& [transfer, response] : ended) transfer->done(std::move(response));
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = active_.find(message->easy_handle);
            if (it == active_.end()) continue;
            CURLcode code = message->data.result;
            std::unique_ptr<Transfer> transfer = release(it);
            transfer->done(finish(*transfer, code));
        }
    }

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    bool started_ = false;
    std::deque<std::unique_ptr<Transfer>> incoming_;  // guarded by mutex_
    // The rest belongs to the loop's thread alone.
    std::list<LaneLine> lines_;  // in turn: the next lane to get a place first
    std::map<const HttpLane*, std::list<LaneLine>::iterator> index_;
    std::map<CURL*, std::unique_ptr<Transfer>> active_;
    // By HttpLane::Pool; together exactly kMaxTransfers places.
    std::array<PoolPlaces, 3> pools_{{{HttpLane::kGatewayPlaces, 0},
                                      {HttpLane::kSharedPlaces, HttpLane::kSharedSpare},
                                      {HttpLane::kImagePlaces, HttpLane::kImageSpare}}};
    Transfer::Clock::time_point linesLookedAt_;
};

// Queues a request whose answer goes to `done`, once, on the transfer
// loop's thread.
void enqueue(HttpRequest request, std::shared_ptr<std::atomic<bool>> cancelled,
             std::function<void(HttpResponse)> done) {
    if (!request.lane) request.lane = HttpLane::general();
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->cancelled = std::move(cancelled);
    transfer->done = std::move(done);
    TransferLoop* loop = nullptr;
    try {
        loop = &TransferLoop::shared();
    } catch (const std::exception& e) {
        // curl could not be set up: the request still gets its one answer.
        transfer->done(failure(e.what()));
        return;
    }
    loop->add(std::move(transfer));
}

}  // namespace

static_assert(static_cast<int>(HttpLane::Pool::Gateway) == 0 && static_cast<int>(HttpLane::Pool::Shared) == 1 &&
              static_cast<int>(HttpLane::Pool::Pictures) == 2);
static_assert(HttpLane::kGatewayPlaces + HttpLane::kSharedPlaces + HttpLane::kImagePlaces == HttpClient::kMaxTransfers);
static_assert(HttpLane::kSharedSpare < HttpLane::kSharedPlaces && HttpLane::kImageSpare < HttpLane::kImagePlaces);

std::shared_ptr<HttpLane> HttpLane::make(int places) {
    return std::shared_ptr<HttpLane>(new HttpLane(std::clamp(places, 1, kSharedPlaces), Pool::Shared));
}

const std::shared_ptr<HttpLane>& HttpLane::gateway() {
    static const std::shared_ptr<HttpLane> lane(new HttpLane(kGatewayPlaces, Pool::Gateway));
    return lane;
}

const std::shared_ptr<HttpLane>& HttpLane::images() {
    static const std::shared_ptr<HttpLane> lane(new HttpLane(kPicturePlaces, Pool::Pictures));
    return lane;
}

std::shared_ptr<HttpLane> HttpLane::picturesOf(const std::shared_ptr<const void>& owner) {
    if (!owner) return images();
    // Weak both ways, by the owner's identity (never a reused address): an
    // entry goes once its owner or its lane has.
    using Lanes = std::map<std::weak_ptr<const void>, std::weak_ptr<HttpLane>, std::owner_less<>>;
    static std::mutex mutex;
    static Lanes lanes;
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(lanes, [](const auto& entry) { return entry.first.expired() || entry.second.expired(); });
    auto& lane = lanes[owner];
    if (auto kept = lane.lock()) return kept;
    std::shared_ptr<HttpLane> made(new HttpLane(kPicturePlaces, Pool::Pictures));
    lane = made;
    return made;
}

const std::shared_ptr<HttpLane>& HttpLane::general() {
    static const std::shared_ptr<HttpLane> lane = make(kPagePlaces);
    return lane;
}

std::string bodyTooLargeError(std::size_t maxBodyBytes) {
    constexpr std::size_t kMiB = 1u << 20;
    std::string limit = maxBodyBytes % kMiB == 0 && maxBodyBytes > 0 ? std::to_string(maxBodyBytes / kMiB) + " MiB"
                                                                     : std::to_string(maxBodyBytes) + " bytes";
    return "the answer is larger than " + limit;
}

HttpResponse HttpClient::perform(const HttpRequest& request, const std::shared_ptr<std::atomic<bool>>& cancelled) {
    std::promise<HttpResponse> answer;
    auto answered = answer.get_future();
    enqueue(request, cancelled, [&answer](HttpResponse response) { answer.set_value(std::move(response)); });
    return answered.get();
}

std::shared_ptr<HttpTask> HttpClient::send(HttpRequest request, Completion completion) {
    auto task = std::make_shared<HttpTask>();
    auto cancelled = task->cancelledFlag();
    if (!request.lane) request.lane = HttpLane::general();
    std::shared_ptr<HttpLane> lane = request.lane;
    auto loop = RunLoop::mainShared();
    loop->beginBackgroundJob();
    enqueue(std::move(request), cancelled,
            [loop, cancelled, lane, completion = std::move(completion)](HttpResponse response) mutable {
                loop->finishBackgroundJob(
                    [response = std::move(response), completion = std::move(completion), cancelled, lane] {
                        // A lane closed by now belongs to an owner that is gone.
                        if (cancelled->load() || lane->isClosed() || !completion) return;
                        completion(response);
                    });
            });
    return task;
}

std::string HttpClient::percentEncode(const std::string& text) {
    return platform::percentEncode(text, isUnreservedUrlByte);
}

std::string HttpClient::formEncode(const Params& params) {
    auto encode = [](const std::string& text) {
        std::string encoded = percentEncode(text);
        // The form encoding writes a space as "+".
        std::string out;
        out.reserve(encoded.size());
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            if (encoded.compare(i, 3, "%20") == 0) {
                out += '+';
                i += 2;
            } else {
                out += encoded[i];
            }
        }
        return out;
    };
    std::string out;
    for (const auto& [name, value] : params) {
        if (!out.empty()) out += '&';
        out += encode(name);
        out += '=';
        out += encode(value);
    }
    return out;
}

void appendFormFields(Params& out, const std::string& key, const Json& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            appendFormFields(out, key.empty() ? it.key() : key + "[" + it.key() + "]", it.value());
    } else if (value.is_array()) {
        for (const auto& item : value) appendFormFields(out, key + "[]", item);
    } else if (value.is_string()) {
        out.emplace_back(key, value.get<std::string>());
    } else if (value.is_boolean()) {
        out.emplace_back(key, value.get<bool>() ? "1" : "0");
    } else if (value.is_null()) {
        out.emplace_back(key, "");
    } else {
        // Numbers as everywhere else: 3.0 goes as "3".
        out.emplace_back(key, jsonNumberText(value));
    }
}

}  // namespace platform
