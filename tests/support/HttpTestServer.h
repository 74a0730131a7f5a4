#pragma once
// A small threaded HTTP/1.1 server on 127.0.0.1 for tests: routes by path to
// fixed answers or handlers, and can misbehave on purpose (announce a longer
// body than it sends and cut the connection, or stall after part of a body).
// One request per connection ("Connection: close"). Start on port 0 and ask
// Port() or Url() for the address; Stop() (or the destructor) shuts every
// connection down and joins every thread. Routes may be changed while it runs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velodar::test {

struct HttpRequest {
    std::string method;
    std::string target;  // as sent, with any query
    std::string path;    // target without the query
    std::string headers; // the raw header lines after the request line
    std::string body;

    // Value of the first header of that name (compared without case), or "".
    std::string Header(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Content-Length to announce; -1 announces body.size(). Announcing more
    // than the body and closing after it is a connection cut mid-body.
    int64_t announcedLength = -1;
    // After the body, keep the connection open and send nothing more until
    // the client closes it or the server stops (a stalled server).
    bool stallAfterBody = false;
    // When above 0, the body goes out in pieces of this many bytes with
    // trickleIntervalMs between them (a slow host); the server's stop ends it.
    size_t trickleBytes = 0;
    int trickleIntervalMs = 0;
    // How the body's end is marked: by its Content-Length (announcedLength
    // above), by chunked transfer coding, or only by closing the connection.
    // Real web hosts send all three; the last two announce no length.
    enum class EFraming { Length, Chunked, Close };
    EFraming framing = EFraming::Length;
    // The body goes out again and again without end (a host that never
    // stops sending), until the client closes or the server stops.
    bool endless = false;

    // An answer with this status and body; a redirect to location.
    static HttpResponse Of(int status, std::string body);
    static HttpResponse Redirect(const std::string& location, int status = 302);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpTestServer {
public:
    HttpTestServer() = default;
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Listens on 127.0.0.1 at `port` (0: any free port). False when it cannot.
    bool Start(uint16_t port = 0);
    void Stop();

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path) const;

    // An unknown path answers 404. A handler runs on the connection's thread.
    void SetRoute(const std::string& path, HttpResponse response);
    void SetHandler(const std::string& path, HttpHandler handler);
    void ClearRoutes();

    // Every request read so far, in arrival order.
    std::vector<HttpRequest> Requests() const;
    size_t RequestCount(const std::string& path) const;

private:
    void AcceptLoop();
    void Serve(int fd);
    HttpResponse Answer(const HttpRequest& request);

    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex; // protects everything below
    std::map<std::string, HttpHandler> m_routes;
    std::vector<HttpRequest> m_requests;
    std::set<int> m_openFds; // connections not yet closed, shut down by Stop
    std::vector<std::thread> m_connThreads;
};

} // namespace velodar::test
