// The in-process test server: what the other tests and the end-to-end runs
// rely on when browsers and HTTP clients talk to it.

#include "support/http_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Request;

namespace {

// Returns a connected loopback socket or -1; the caller owns the descriptor and closes it.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends raw bytes and reads the answer until the server closes.
std::string exchange(int port, const std::string& raw) {
    // An empty answer stands for a failed connect.
    int fd = connectTo(port);
    if (fd < 0) return "";
    ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    // Reads until the server closes (recv returns 0), an error occurs, or 5 s pass with no data,
    // so a server that keeps the connection open ends the read by timeout.
    while (::poll(&p, 1, 5000) > 0) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

// Returns everything after the first blank line, or empty when the head never ended; chunked
// framing is not undone.
std::string bodyOf(const std::string& answer) {
    auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The "*" method routes any method to /echo, which answers with the method, target and
        // body it parsed.
        server.route("*", "/echo",
                     [](const Request& r) { return Reply::text(r.method + " " + r.target + " " + r.body); });
        server.start();
    }
    testsupport::TestEnv env;
    HttpServer server;
};

}  // namespace

TEST_F(HttpServerTest, ReadsBodiesHowEverTheyAreFramed) {
    struct Case {
        std::string name, raw, expectedBody;
    };
    // The chunked case includes a chunk extension (;x=y), and the absolute-form target must come
    // back reduced to path and query.
    const Case cases[] = {
        {"content length", "POST /echo?a=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello",
         "POST /echo?a=1 hello"},
        {"chunked",
         "PUT /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n",
         "PUT /echo abcde"},
        {"keep-alive, no body", "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n", "GET /echo "},
        {"absolute target", "GET http://127.0.0.1/echo?q=2 HTTP/1.1\r\nHost: x\r\n\r\n", "GET /echo?q=2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer = exchange(server.port(), c.raw);
        // rfind(..., 0) == 0 checks that the answer starts with this status line.
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
        EXPECT_EQ(bodyOf(answer), c.expectedBody);
    }
}

TEST_F(HttpServerTest, AnswersContinueBeforeTheBody) {
    int fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    // Content-Length is 2 but no body is sent yet, so the server must answer 100 Continue first.
    std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    char buffer[256];
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 5000), 0);
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // The interim response must arrive alone, before the body has been sent.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "HTTP/1.1 100 Continue\r\n\r\n");
    ::send(fd, "ok", 2, MSG_NOSIGNAL);
    std::string rest;
    while (::poll(&p, 1, 5000) > 0 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        rest.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    EXPECT_EQ(bodyOf(rest), "POST /echo ok");
}

TEST_F(HttpServerTest, RecordsRequestsWithLowerCaseHeaderNamesAndDecodesForms) {
    // Content-Length 17 is the exact length of k=1&k=2&s=a%20b+c.
    exchange(server.port(),
             "POST /echo?x=%E4%B8%AD&y=a+b HTTP/1.1\r\nHost: x\r\nX-Mixed-Case: V\r\n"
             "Content-Length: 17\r\n\r\nk=1&k=2&s=a%20b+c");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/echo");
    EXPECT_EQ(seen[0].query, "x=%E4%B8%AD&y=a+b");
    EXPECT_EQ(seen[0].header("x-mixed-case"), "V");
    EXPECT_EQ(seen[0].header("X-MIXED-CASE"), "V");
    // form keeps the last value of a repeated key (k=2) and decodes both %20 and + to spaces.
    EXPECT_EQ(seen[0].form(), (std::map<std::string, std::string>{{"k", "2"}, {"s", "a b c"}}));
    EXPECT_EQ(seen[0].queryItems(), (std::map<std::string, std::string>{{"x", "中"}, {"y", "a b"}}));
}

TEST_F(HttpServerTest, MalformedRequestGetsBadRequest) {
    std::string answer = exchange(server.port(), "this is not http\r\n\r\n");
    // Both a request line that is not HTTP and a non-numeric Content-Length get 400.
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    answer = exchange(server.port(), "POST /echo HTTP/1.1\r\nContent-Length: lots\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
}

TEST_F(HttpServerTest, AnIdleConnectionDoesNotHoldUpOthers) {
    int idle = connectTo(server.port());  // as a browser opens connections ahead of need
    ASSERT_GE(idle, 0);
    std::string answer = exchange(server.port(), "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(bodyOf(answer), "GET /echo ");
    ::close(idle);
    server.stop();  // does not wait for the idle connection to time out
}

TEST_F(HttpServerTest, ServesAFolderWithItsContentTypes) {
    std::string root = env.home() + "/site";
    testsupport::writeTextFile(root + "/index.html", "<p>home</p>");
    testsupport::writeTextFile(root + "/js/app.js", "var x;");
    testsupport::writeTextFile(root + "/img/a b.png", "PNG");
    testsupport::writeTextFile(env.home() + "/secret.txt", "secret");
    server.serveFolder("/static/", root);

    struct Case {
        std::string target;
        std::string status, contentType, body;
    };
    // Plain and percent-encoded ".." segments that climb out of the folder get 403, and the answer
    // must not contain the file's text.
    const Case cases[] = {
        {"/static/", "200", "text/html; charset=utf-8", "<p>home</p>"},
        {"/static/js/app.js?v=2", "200", "text/javascript; charset=utf-8", "var x;"},
        {"/static/img/a%20b.png", "200", "image/png", "PNG"},
        {"/static/../secret.txt", "403", "", ""},
        {"/static/%2e%2e/secret.txt", "403", "", ""},
        {"/static/missing.css", "404", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::string answer = exchange(server.port(), "GET " + c.target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // Characters 9 to 11 of "HTTP/1.1 200 OK" are the status code.
        EXPECT_EQ(answer.substr(9, 3), c.status);
        if (c.status == "200") {
            EXPECT_NE(answer.find("Content-Type: " + c.contentType + "\r\n"), std::string::npos) << answer;
            EXPECT_EQ(bodyOf(answer), c.body);
        } else {
            EXPECT_EQ(answer.find("secret"), std::string::npos);
        }
    }
    // Extensions match regardless of case (.JPG), and unknown ones fall back to
    // application/octet-stream.
    for (auto [file, type] :
         std::initializer_list<std::pair<const char*, const char*>>{{"a.css", "text/css; charset=utf-8"},
                                                                    {"a.JPG", "image/jpeg"},
                                                                    {"a.gif", "image/gif"},
                                                                    {"a.json", "application/json"},
                                                                    {"a.wav", "audio/wav"},
                                                                    {"a.bin", "application/octet-stream"}})
        EXPECT_EQ(HttpServer::contentTypeFor(file), type) << file;
}

TEST_F(HttpServerTest, DefaultHandlerTakesUnroutedRequests) {
    // Without a default handler an unrouted path gets 404; after setDefault the same path is
    // answered by the new handler.
    EXPECT_EQ(exchange(server.port(), "GET /nothing HTTP/1.1\r\n\r\n").substr(9, 3), "404");
    server.setDefault([](const Request& r) { return Reply::json("{\"path\":\"" + r.path + "\"}"); });
    EXPECT_EQ(bodyOf(exchange(server.port(), "GET /nothing HTTP/1.1\r\n\r\n")), "{\"path\":\"/nothing\"}");
}
