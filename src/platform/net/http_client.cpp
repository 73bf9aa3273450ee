#include "platform/net/http_client.h"

#include "platform/core/json_text.h"
#include "platform/core/run_loop.h"
#include "platform/core/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <future>
#include <limits>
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
    HttpRequest request;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::function<void(HttpResponse)> done;

    std::unique_ptr<CURL, void (*)(CURL*)> curl{nullptr, curl_easy_cleanup};
    HeaderList headerList;
    std::string noProxy;
    char errorText[CURL_ERROR_SIZE] = {0};
    HttpResponse response;
    bool tooLarge = false;

    bool isCancelled() const { return cancelled && cancelled->load(); }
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

void applyLimits(CURL* curl, const HttpLimits& limits) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, toMilliseconds(limits.connectSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, toMilliseconds(limits.deadlineSeconds));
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
                     request.maxBodyBytes > static_cast<std::size_t>(kLargest) ? kLargest
                                                                             : static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headerList.list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    applyLimits(curl, request.limits);
    setMethod(curl, request);
    return std::nullopt;
}

// The answer of a transfer that curl has ended with `code`.
HttpResponse finish(Transfer& transfer, CURLcode code) {
    if (transfer.isCancelled()) return failure("cancelled");
    if (code != CURLE_OK) {
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return failure(bodyTooLargeError(transfer.request.maxBodyBytes));
        std::string text = transfer.errorText[0] ? std::string(transfer.errorText) : std::string(curl_easy_strerror(code));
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

// The one thread that moves every request's bytes: curl's multi interface
// drives up to kMaxTransfers at once and the rest wait in line, so a page
// that starts thousands of requests costs queue entries, not threads. Never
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
            if (multi_ && (started_ || start())) waiting_.push_back(std::move(transfer));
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
            admitWaiting();
            endCancelled();
            int running = 0;
            curl_multi_perform(multi_, &running);
            collectFinished();
            if (canAdmit()) continue;  // finished transfers made room for waiting ones
            // Cancellations are seen within a fifth of a second; an empty
            // loop sleeps until a request comes.
            curl_multi_poll(multi_, nullptr, 0, active_.empty() ? 60000 : 200, nullptr);
        }
    }

    bool canAdmit() {
        std::lock_guard<std::mutex> lock(mutex_);
        return !waiting_.empty() && active_.size() < static_cast<std::size_t>(HttpClient::kMaxTransfers);
    }

    // Only this thread takes from the line, so what canAdmit saw stays true.
    void admitWaiting() {
        while (canAdmit()) {
            std::unique_ptr<Transfer> transfer;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                transfer = std::move(waiting_.front());
                waiting_.pop_front();
            }
            auto refusal = prepare(*transfer);
            if (!refusal && curl_multi_add_handle(multi_, transfer->curl.get()) != CURLM_OK)
                refusal = "could not start the HTTP transfer";
            if (refusal) {
                transfer->done(failure(*refusal));
                continue;
            }
            CURL* handle = transfer->curl.get();
            active_.emplace(handle, std::move(transfer));
        }
    }

    // Requests cancelled in line or in flight end now, not when the server
    // gets round to answering.
    void endCancelled() {
        std::vector<std::unique_ptr<Transfer>> ended;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = waiting_.begin(); it != waiting_.end();) {
                if (!(*it)->isCancelled()) {
                    ++it;
                    continue;
                }
                ended.push_back(std::move(*it));
                it = waiting_.erase(it);
            }
        }
        for (auto it = active_.begin(); it != active_.end();) {
            if (!it->second->isCancelled()) {
                ++it;
                continue;
            }
            curl_multi_remove_handle(multi_, it->first);
            ended.push_back(std::move(it->second));
            it = active_.erase(it);
        }
        for (auto& transfer : ended) transfer->done(failure("cancelled"));
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = active_.find(message->easy_handle);
            if (it == active_.end()) continue;
            CURLcode code = message->data.result;
            curl_multi_remove_handle(multi_, it->first);
            std::unique_ptr<Transfer> transfer = std::move(it->second);
            active_.erase(it);
            transfer->done(finish(*transfer, code));
        }
    }

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    bool started_ = false;
    std::deque<std::unique_ptr<Transfer>> waiting_;
    std::map<CURL*, std::unique_ptr<Transfer>> active_;  // the loop's thread only
};

// Queues a request whose answer goes to `done`, once, on the transfer
// loop's thread.
void enqueue(HttpRequest request, std::shared_ptr<std::atomic<bool>> cancelled,
             std::function<void(HttpResponse)> done) {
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
    auto loop = RunLoop::mainShared();
    loop->beginBackgroundJob();
    enqueue(std::move(request), cancelled,
            [loop, cancelled, completion = std::move(completion)](HttpResponse response) mutable {
                loop->finishBackgroundJob([response = std::move(response), completion = std::move(completion), cancelled] {
                    if (cancelled->load() || !completion) return;
                    completion(response);
                });
            });
    return task;
}

std::string HttpClient::percentEncode(const std::string& text) { return platform::percentEncode(text, isUnreservedUrlByte); }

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
