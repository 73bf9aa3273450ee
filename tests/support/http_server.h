#pragma once
// An HTTP/1.1 server inside the test process, on 127.0.0.1 and a port the
// system picks. Each connection gets its own thread and is closed after one
// answer. Handlers run on those threads, not on the main loop.

#include "platform/net/http_client.h"

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

using platform::Params;

struct Request {
    std::string method;
    std::string path;    // as sent, without the query
    std::string query;   // raw, without "?"
    std::string target;  // path and query as sent
    Params headers;      // names in lower case, in arrival order
    std::string body;

    // The first header of that name ("" when absent); any case.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // The x-www-form-urlencoded body, decoded; the last of repeated names wins.
    std::map<std::string, std::string> form() const;
    // The same for the query string.
    std::map<std::string, std::string> queryItems() const;
};

// Decodes x-www-form-urlencoded text into pairs, in order ("+" is a space).
Params parseFormEncoded(const std::string& text);
// Decodes percent escapes; invalid escapes stay as they are.
std::string percentDecode(const std::string& text, bool plusIsSpace = false);

struct Reply {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    Params extraHeaders;
    // Close the connection without any answer: the client sees a transport error.
    bool dropConnection = false;
    // Keep the connection open without any answer until the client or the
    // server ends it (a hung server).
    bool hang = false;
    // Send the answer (head and body) in pieces of `paceBytes`, pausing
    // `paceSeconds` after each: a slow server, or a dripping one.
    std::size_t paceBytes = 0;  // 0: all at once
    double paceSeconds = 0;

    static Reply text(std::string body, int status = 200);
    static Reply html(std::string body);
    static Reply json(std::string body, int status = 200);
    static Reply bytes(std::string body, std::string contentType);
    static Reply redirect(const std::string& location, int status = 302);
    static Reply drop();
    static Reply hung();
    // The reply sent `bytes` at a time, `seconds` apart.
    Reply paced(std::size_t bytes, double seconds) const;
};

class HttpServer {
public:
    using Handler = std::function<Reply(const Request&)>;

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds (to `port`, or one the system picks for 0) and starts
    // accepting; throws std::runtime_error when it cannot.
    void start(int port = 0);
    // Stops accepting, closes open connections and waits for their threads.
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by the path (a "/" is put in front when missing).
    std::string url(const std::string& path = "/") const;

    // A handler for one method ("*" for any) and one path (without query).
    // A later route for the same method and path replaces the earlier one.
    void route(const std::string& method, const std::string& path, Handler handler);
    // Files below `folder` under the URL prefix ("/" or "/static/"), any
    // GET or HEAD; a folder path answers its index.html.
    void serveFolder(const std::string& urlPrefix, const std::string& folder);
    // For requests no route takes (by default a 404).
    void setDefault(Handler handler);

    // Everything received so far (thread-safe copy).
    std::vector<Request> requests() const;
    // Requests received for one path.
    std::vector<Request> requestsFor(const std::string& path) const;
    void clearRequests();
    // Waits in real time until `done` answers true for the requests received.
    bool waitFor(const std::function<bool(const std::vector<Request>&)>& done, double timeoutSeconds = 10) const;
    // Waits in real time until `done` answers true for the number of
    // connections open now (accepted and not yet closed).
    bool waitForOpenConnections(const std::function<bool(int open)>& done, double timeoutSeconds = 10) const;

    // The content type this server gives a file name, by extension.
    static std::string contentTypeFor(const std::string& fileName);

private:
    void acceptLoop();
    void serve(int fd);
    bool writeReply(int fd, const std::string& data, const Reply& reply) const;
    bool pauseWhileOpen(int fd, double seconds) const;
    Reply dispatch(const Request& request);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<std::pair<std::string, std::string>> folders_;  // prefix, folder
    Handler default_;
    std::vector<Request> requests_;
    std::set<int> openFds_;
    int activeConnections_ = 0;
    mutable std::condition_variable connectionsDone_;  // at every change of activeConnections_
};

// A socket on 127.0.0.1 that listens and never accepts: connections wait
// in its backlog of 4, or for room in it, and no answer ever comes.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    // "http://127.0.0.1:PORT" followed by the path.
    std::string url(const std::string& path) const;

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
