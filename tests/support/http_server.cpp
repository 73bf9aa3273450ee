/*
 * A loopback HTTP/1.1 server for tests, with one request per connection. start binds and runs
 * acceptLoop on a thread. Each connection gets a detached thread that runs serve: Reader reads the
 * head, parseHead parses it, and the body is read as chunked or by Content-Length. The request is
 * recorded and received_ is notified, then dispatch chooses a route, a folder or the default, and
 * the reply is written and the connection closed. Routes, folders, the default, recorded requests,
 * open descriptors and the connection count are shared under mutex_. stop shuts everything down
 * and waits until the count is zero.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Once this many unparsed bytes are buffered without the terminator being found, the read fails.
constexpr std::size_t kMaxHeaderBytes = 1 << 20;
// Each read waits this long (15 s) for data before giving up.
constexpr int kIdleMilliseconds = 15000;

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips space, tab, CR and LF from both ends; text that is all whitespace gives "".
std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Returns -1 for a character that is not hex; callers reject on it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An unknown status still gets a well-formed status line, with the word "Status".
const char* reasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Reads from a socket with an idle limit; false on end, error or idleness.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}

    // Retries when a signal interrupts. A poll timeout, an error, or recv returning 0 (the peer
    // closed) all give false. Each call appends up to 16 KiB.
    bool fill() {
        pollfd p{fd_, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, kIdleMilliseconds);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) return false;
        char chunk[16384];
        ssize_t n;
        do {
            n = ::recv(fd_, chunk, sizeof chunk, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    // Everything up to and including the first CRLF CRLF.
    bool readHead(std::string& head) {
        // Bytes after the blank line stay in buffer_ for the body reads.
        for (;;) {
            auto end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                head = buffer_.substr(0, end + 4);
                buffer_.erase(0, end + 4);
                return true;
            }
            // The size limit is checked only while no terminator has been found.
            if (buffer_.size() > kMaxHeaderBytes || !fill()) return false;
        }
    }

    // Appends rather than replaces, so successive chunks build up one body.
    bool readExactly(std::size_t count, std::string& out) {
        while (buffer_.size() < count)
            if (!fill()) return false;
        out.append(buffer_, 0, count);
        buffer_.erase(0, count);
        return true;
    }

    // Returns the line without its CRLF, under the same size limit as the head.
    bool readLine(std::string& line) {
        for (;;) {
            auto end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
            if (buffer_.size() > kMaxHeaderBytes || !fill()) return false;
        }
    }

private:
    int fd_;
    std::string buffer_;
};

// MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. A write of zero bytes counts as failure.
bool writeAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Each chunk is a hex size line, its data and a CRLF; a size of 0 ends the body. For example,
// "1a;x=y" gives 26 bytes.
bool readChunkedBody(Reader& reader, std::string& body) {
    for (;;) {
        std::string sizeLine;
        if (!reader.readLine(sizeLine)) return false;
        sizeLine = trim(sizeLine.substr(0, sizeLine.find(';')));
        if (sizeLine.empty()) return false;
        std::size_t size = 0;
        for (char c : sizeLine) {
            int v = hexValue(c);
            // Rejects once size passes 2^40, before multiplying, so the value cannot overflow.
            if (v < 0 || size > (std::size_t{1} << 40)) return false;
            size = size * 16 + static_cast<std::size_t>(v);
        }
        if (size == 0) {
            // Trailers, up to the empty line.
            std::string trailer;
            do {
                if (!reader.readLine(trailer)) return false;
            } while (!trailer.empty());
            return true;
        }
        std::string crlf;
        // The two bytes after each chunk's data are read and thrown away without being checked.
        if (!reader.readExactly(size, body) || !reader.readExactly(2, crlf)) return false;
    }
}

// Parses the head of a request; false when it is not HTTP.
bool parseHead(const std::string& head, Request& request) {
    std::istringstream lines(head);
    std::string line;
    if (!std::getline(lines, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream first(line);
    std::string target, version;
    // Method, target and version are split on whitespace, and the version must begin with "HTTP/".
    if (!(first >> request.method >> target >> version) || version.rfind("HTTP/", 0) != 0) return false;
    // An absolute target (as a proxy would get it) is reduced to path and query.
    if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
        auto slash = target.find('/', target.find("//") + 2);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    auto hash = target.find('#');
    if (hash != std::string::npos) target.erase(hash);
    request.target = target;
    auto question = target.find('?');
    request.path = target.substr(0, question);
    request.query = question == std::string::npos ? "" : target.substr(question + 1);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        auto colon = line.find(':');
        // Lines without a colon are skipped. Names are lower-cased, both sides are trimmed, and
        // duplicates are kept in order.
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(lowerCase(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    }
    return true;
}

// Statuses 204, 304 and 1xx get neither a Content-Length nor a body. For HEAD, withBody is false:
// the length is still sent but the body is left out. "Connection: close" is always sent.
std::string serialise(const Reply& reply, bool withBody) {
    std::ostringstream out;
    out << "HTTP/1.1 " << reply.status << ' ' << reasonPhrase(reply.status) << "\r\n";
    if (!reply.contentType.empty()) out << "Content-Type: " << reply.contentType << "\r\n";
    bool noBody = reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status < 200);
    if (!noBody) out << "Content-Length: " << reply.body.size() << "\r\n";
    out << "Connection: close\r\n";
    for (const auto& [name, value] : reply.extraHeaders) out << name << ": " << value << "\r\n";
    out << "\r\n";
    if (withBody && !noBody) out << reply.body;
    return out.str();
}

}  // namespace

// ---------------------------------------------------------------- Request

std::string Request::header(const std::string& name) const {
    // Returns the first match, or "" when there is none; hasHeader tells an empty value apart from
    // an absent header.
    std::string wanted = lowerCase(name);
    for (const auto& [key, value] : headers)
        if (key == wanted) return value;
    return "";
}

bool Request::hasHeader(const std::string& name) const {
    std::string wanted = lowerCase(name);
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == wanted; });
}

std::map<std::string, std::string> Request::form() const {
    std::map<std::string, std::string> result;
    // A later duplicate overwrites an earlier one.
    for (auto& [name, value] : parseFormEncoded(body)) result[name] = value;
    return result;
}

std::map<std::string, std::string> Request::queryItems() const {
    std::map<std::string, std::string> result;
    for (auto& [name, value] : parseFormEncoded(query)) result[name] = value;
    return result;
}

std::string percentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A "%" that is not followed by two hex digits is copied as it is. For example, "%41"
        // becomes "A".
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

Params parseFormEncoded(const std::string& text) {
    Params pairs;
    std::size_t start = 0;
    // Using <= lets the last item, after the final "&", be handled. For example, "a=1&&b" gives
    // (a,"1") and (b,""), with the empty item skipped.
    while (start <= text.size()) {
        auto end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        if (!item.empty()) {
            auto eq = item.find('=');
            std::string name = item.substr(0, eq);
            std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
            pairs.emplace_back(percentDecode(name, true), percentDecode(value, true));
        }
        start = end + 1;
    }
    return pairs;
}

// ---------------------------------------------------------------- Reply

Reply Reply::text(std::string body, int status) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = std::move(body);
    return reply;
}

Reply Reply::html(std::string body) {
    Reply reply;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = std::move(body);
    return reply;
}

Reply Reply::json(std::string body, int status) {
    Reply reply;
    reply.status = status;
    reply.contentType = "application/json";
    reply.body = std::move(body);
    return reply;
}

Reply Reply::bytes(std::string body, std::string contentType) {
    Reply reply;
    reply.contentType = std::move(contentType);
    reply.body = std::move(body);
    return reply;
}

Reply Reply::redirect(const std::string& location, int status) {
    Reply reply;
    reply.status = status;
    // No content type and an empty body; the target goes in the Location header.
    reply.contentType = "";
    reply.extraHeaders.emplace_back("Location", location);
    return reply;
}

// The connection is reset without any reply being sent; see serve.
Reply Reply::drop() {
    Reply reply;
    reply.dropConnection = true;
    return reply;
}

// Holds the connection open with no reply until the client leaves or the server stops.
Reply Reply::hung() {
    Reply reply;
    reply.hang = true;
    return reply;
}

// Returns a copy that is sent in pieces of this many bytes, with a pause between pieces.
Reply Reply::paced(std::size_t bytes, double seconds) const {
    Reply reply = *this;
    reply.paceBytes = bytes;
    reply.paceSeconds = seconds;
    return reply;
}

// ---------------------------------------------------------------- HttpServer

HttpServer::HttpServer() {
    // Unmatched requests get a 404 until setDefault replaces this.
    default_ = [](const Request&) { return Reply::text("Not Found", 404); };
}

HttpServer::~HttpServer() { stop(); }

// Port 0 works, because getsockname reads back the port actually bound. A second call while
// running does nothing.
void HttpServer::start(int port) {
    if (running_) return;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        std::string error = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("bind/listen: " + error);
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    listenFd_ = fd;
    port_ = ntohs(address.sin_port);
    running_ = true;
    // The thread starts only after listenFd_ and port_ are set.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void HttpServer::stop() {
    // exchange lets only one caller go on, so the destructor after an explicit stop does nothing.
    if (!running_.exchange(false)) return;
    // Wakes the accept() of the accepting thread.
    ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::unique_lock<std::mutex> lock(mutex_);
    // Shutting down each connection makes its blocked poll or recv return. The wait then holds
    // until every connection thread has decremented the count.
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    connectionsDone_.wait(lock, [this] { return activeConnections_ == 0; });
}

std::string HttpServer::url(const std::string& path) const {
    std::string base = "http://127.0.0.1:" + std::to_string(port_);
    // For example, "" gives ".../" and "x" gives ".../x".
    if (path.empty() || path.front() != '/') return base + "/" + path;
    return base + path;
}

void HttpServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The same method and path replace an earlier handler. A method of "*" matches any method.
    routes_[{method, path}] = std::move(handler);
}

void HttpServer::serveFolder(const std::string& urlPrefix, const std::string& folder) {
    // For example, "static" becomes "/static/".
    std::string prefix = urlPrefix.empty() ? "/" : urlPrefix;
    if (prefix.front() != '/') prefix = "/" + prefix;
    if (prefix.back() != '/') prefix += '/';
    std::lock_guard<std::mutex> lock(mutex_);
    // dispatch searches in reverse, so later folders win.
    folders_.emplace_back(prefix, folder);
}

void HttpServer::setDefault(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_ = std::move(handler);
}

std::vector<Request> HttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<Request> HttpServer::requestsFor(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Request> found;
    for (const auto& request : requests_)
        if (request.path == path) found.push_back(request);
    return found;
}

void HttpServer::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

bool HttpServer::waitFor(const std::function<bool(const std::vector<Request>&)>& done, double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked under the lock. serve notifies after each recorded request.
    return received_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return done(requests_); });
}

bool HttpServer::waitForOpenConnections(const std::function<bool(int open)>& done, double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Woken whenever a connection opens or closes.
    return connectionsDone_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                     [&] { return done(activeConnections_); });
}

std::string HttpServer::contentTypeFor(const std::string& fileName) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
        {".wav", "audio/wav"},
        {".mp3", "audio/mpeg"},
    };
    // The extension is matched without regard to case: "A.PNG" gives image/png, and unknown
    // extensions give octet-stream.
    auto it = types.find(lowerCase(fs::path(fileName).extension().string()));
    return it == types.end() ? "application/octet-stream" : it->second;
}

void HttpServer::acceptLoop() {
    while (running_) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // After stop, the shutdown makes accept fail with running_ false, and the loop ends.
            if (!running_) return;
            // Out of descriptors or similar: try again shortly rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked again under the lock, so a connection accepted during stop is never
            // registered after stop has shut the others down.
            if (!running_) {
                ::close(fd);
                return;
            }
            openFds_.insert(fd);
            ++activeConnections_;
            connectionsDone_.notify_all();
        }
        // The thread is detached, and stop relies on the count rather than on joins. The
        // descriptor is erased and closed under the lock, so stop never shuts down one that is
        // closed or reused.
        std::thread([this, fd] {
            serve(fd);
            std::lock_guard<std::mutex> lock(mutex_);
            openFds_.erase(fd);
            ::close(fd);
            --activeConnections_;
            connectionsDone_.notify_all();
        }).detach();
    }
}

void HttpServer::serve(int fd) {
    Reader reader(fd);
    std::string head;
    if (!reader.readHead(head)) return;  // a connection opened ahead of time and never used
    Request request;
    if (!parseHead(head, request)) {
        writeAll(fd, serialise(Reply::text("Bad Request", 400), true));
        return;
    }
    // Sent before the body is read, so a client waiting for it sends the body.
    if (lowerCase(request.header("expect")) == "100-continue") writeAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    // Chunked wins over Content-Length; with neither, the body is empty.
    if (lowerCase(request.header("transfer-encoding")).find("chunked") != std::string::npos) {
        if (!readChunkedBody(reader, request.body)) return;
    } else if (request.hasHeader("content-length")) {
        std::string text = request.header("content-length");
        char* end = nullptr;
        unsigned long long length = std::strtoull(text.c_str(), &end, 10);
        // For example, "12abc" fails the end check, and lengths above 4 GiB are refused.
        if (text.empty() || *end != '\0' || length > (1ull << 32)) {
            writeAll(fd, serialise(Reply::text("Bad Request", 400), true));
            return;
        }
        if (!reader.readExactly(static_cast<std::size_t>(length), request.body)) return;
    }

    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before dispatch, so waitFor sees the request even when the reply is dropped or
        // hangs.
        requests_.push_back(request);
    }
    received_.notify_all();

    Reply reply = dispatch(request);
    if (reply.dropConnection) {
        // Reset rather than close politely, so the client cannot take it for an empty answer.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        // With a zero linger, the close in acceptLoop's thread sends a reset.
        return;
    }
    if (reply.hang) {
        // -1 means wait with no end, until the client leaves or the server stops.
        pauseWhileOpen(fd, -1);
        return;
    }
    if (!writeReply(fd, serialise(reply, request.method != "HEAD"), reply)) return;
    // Close gracefully: end our side, then let the client read and close its own.
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    pollfd p{fd, POLLIN, 0};
    // Drains what the client still sends, one second per poll at most, until it closes.
    while (::poll(&p, 1, 1000) > 0) {
        ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n <= 0) break;
    }
}

// For example, 10 bytes with paceBytes 4 go out as 4, 4 and 2, with a pause after only the first
// two.
bool HttpServer::writeReply(int fd, const std::string& data, const Reply& reply) const {
    if (reply.paceBytes == 0) return writeAll(fd, data);
    for (std::size_t sent = 0; sent < data.size(); sent += reply.paceBytes) {
        if (!writeAll(fd, data.substr(sent, reply.paceBytes))) return false;
        if (sent + reply.paceBytes < data.size() && !pauseWhileOpen(fd, reply.paceSeconds)) return false;
    }
    return true;
}

// True when the time runs out; false when the client closes or the server stops. A negative number
// of seconds waits with no end.
bool HttpServer::pauseWhileOpen(int fd, double seconds) const {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds < 0 ? 0 : seconds);
    while (running_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (seconds >= 0 && left <= 0) return true;
        // Short slices, so that a stopping server is seen at once.
        pollfd p{fd, POLLIN, 0};
        int slice = seconds < 0 ? 20 : static_cast<int>(std::min<long long>(left, 20));
        // A timeout or an error just loops to check the time and running_ again.
        if (::poll(&p, 1, slice) <= 0) continue;
        char c;
        if (::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;  // the client has gone
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));      // it sent more: not ours to read
    }
    return false;
}

// Looks first for an exact method and path, then for "*" with the path, then in the folders for
// GET and HEAD, then takes the default. The handler is copied under the lock and called after the
// lock is released.
Reply HttpServer::dispatch(const Request& request) {
    Handler handler;
    std::vector<std::pair<std::string, std::string>> folders;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = routes_.find({request.method, request.path});
        if (it == routes_.end()) it = routes_.find({"*", request.path});
        if (it != routes_.end())
            handler = it->second;
        else
            folders = folders_;
        // With no route and no folders, the default is taken here; otherwise it is fetched after
        // the folders miss.
        if (!handler && folders.empty()) handler = default_;
    }
    if (!handler && (request.method == "GET" || request.method == "HEAD")) {
        std::string path = percentDecode(request.path);
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            const auto& [prefix, folder] = *it;
            // The path without its trailing slash also matches, so "/static" matches "/static/".
            if (path.rfind(prefix, 0) != 0 && path + "/" != prefix) continue;
            std::string rest = path.size() > prefix.size() ? path.substr(prefix.size()) : "";
            fs::path relative(rest);
            // Nothing outside the folder is served.
            bool escapes =
                std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; });
            // For example, "/static/../x" gives 403.
            if (escapes || relative.is_absolute()) return Reply::text("Forbidden", 403);
            fs::path file = fs::path(folder) / relative;
            std::error_code ec;
            if (fs::is_directory(file, ec)) file /= "index.html";
            // A missing file falls through to the next folder, and after the last one to the
            // default.
            if (!fs::is_regular_file(file, ec)) continue;
            std::ifstream in(file, std::ios::binary);
            std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return Reply::bytes(std::move(body), contentTypeFor(file.filename().string()));
        }
    }
    if (!handler) {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = default_;
    }
    try {
        return handler(request);
    } catch (const std::exception& e) {
        return Reply::text(std::string("handler failed: ") + e.what(), 500);
    }
}

// Listens on a free loopback port but never accepts. Connections wait in a backlog of 4 and never
// get a reply.
SilentListener::SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("the silent listener could not listen");
    }
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { ::close(fd_); }

std::string SilentListener::url(const std::string& path) const {
    // Unlike HttpServer::url, the path is appended exactly as given.
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace testsupport
