#include "support/HttpTestServer.h"

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace velodar::test {

namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 1024 * 1024;

bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

const char* StatusText(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
}

// Reads the request head and any announced body; false on a closed,
// oversized or malformed request.
bool ReadRequest(int fd, HttpRequest* req) {
    std::string data;
    size_t headEnd;
    char buf[4096];
    // The size check comes before each read, so a head can exceed kMaxHead by at most one
    // 4096-byte read before it is refused.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHead)
            return false;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.append(buf, static_cast<size_t>(n));
    }
    size_t lineEnd = data.find("\r\n");
    std::string line = data.substr(0, lineEnd);
    size_t sp1 = line.find(' ');
    // If the first space is missing, find starts at npos and also returns npos, so the request is
    // refused. Example: "GET /a?b=1 HTTP/1.1" gives method GET, target /a?b=1 and path /a.
    size_t sp2 = line.find(' ', sp1 == std::string::npos ? sp1 : sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos)
        return false;
    req->method = line.substr(0, sp1);
    req->target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    req->path = req->target.substr(0, req->target.find('?'));
    // Takes everything from after the request line up to and including the CRLF of the last
    // header, so each header line ends in CRLF. With no headers the string is empty.
    req->headers = data.substr(lineEnd + 2, headEnd - lineEnd);
    req->body = data.substr(headEnd + 4);

    std::string lengthText = req->Header("Content-Length");
    size_t length = 0;
    if (!lengthText.empty()) {
        char* end = nullptr;
        unsigned long long v = std::strtoull(lengthText.c_str(), &end, 10);
        // Trailing text or more than 1 MiB refuses the request. With no Content-Length the length
        // stays 0.
        if (*end != '\0' || v > kMaxBody)
            return false;
        length = static_cast<size_t>(v);
    }
    while (req->body.size() < length) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        req->body.append(buf, static_cast<size_t>(n));
    }
    // Cuts any bytes read past the announced length, so without Content-Length the body becomes
    // empty.
    req->body.resize(length);
    return true;
}

} // namespace

HttpResponse HttpResponse::Of(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Gives only the status and a Location header, with an empty body.
HttpResponse HttpResponse::Redirect(const std::string& location, int status) {
    HttpResponse r;
    r.status = status;
    r.headers.emplace_back("Location", location);
    return r;
}

std::string HttpRequest::Header(const std::string& name) const {
    size_t pos = 0;
    while (pos < headers.size()) {
        size_t end = headers.find("\r\n", pos);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(pos, end - pos);
        size_t colon = line.find(':');
        // The name must match case-insensitively and end exactly at the colon, so "Content-Length"
        // does not match "Content-Length-X". The first match wins, and an absent header reads the
        // same as an empty one.
        if (colon != std::string::npos && colon == name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
            return Trim(line.substr(colon + 1));
        pos = end + 2;
    }
    return std::string();
}

HttpTestServer::~HttpTestServer() {
    Stop();
}

// Refuses to start twice. Port 0 takes a system-chosen port, which m_port then holds. m_stopping
// is reset before the accept thread starts.
bool HttpTestServer::Start(uint16_t port) {
    if (m_listenFd >= 0)
        return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return false;
    }
    m_listenFd = fd;
    m_port = ntohs(addr.sin_port);
    m_stopping = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void HttpTestServer::Stop() {
    if (m_listenFd < 0)
        return;
    m_stopping = true;
    // Wakes the blocked accept (Linux returns EINVAL on a shut-down listener).
    shutdown(m_listenFd, SHUT_RDWR);
    // Joining the accept thread first means no new connection thread can be added while the open
    // connections are shut down.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    close(m_listenFd);
    m_listenFd = -1;

    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_openFds)
            shutdown(fd, SHUT_RDWR);
        threads.swap(m_connThreads);
    }
    // Joined outside the lock, because each Serve thread takes m_mutex to remove its descriptor
    // before it can end.
    for (auto& t : threads)
        t.join();
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void HttpTestServer::SetRoute(const std::string& path, HttpResponse response) {
    // Each request gets a copy of the same fixed response.
    SetHandler(path, [response = std::move(response)](const HttpRequest&) { return response; });
}

void HttpTestServer::SetHandler(const std::string& path, HttpHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any handler already set for the same path. The match is on the path without its
    // query.
    m_routes[path] = std::move(handler);
}

void HttpTestServer::ClearRoutes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes.clear();
}

std::vector<HttpRequest> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t HttpTestServer::RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& r : m_requests)
        n += r.path == path ? 1 : 0;
    return n;
}

void HttpTestServer::AcceptLoop() {
    while (!m_stopping) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Other errors end the loop, such as the one accept returns once Stop has shut the
            // listener down.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked under the lock, so a connection accepted while Stop runs is closed instead of
        // getting a thread that Stop would miss.
        if (m_stopping) {
            close(fd);
            break;
        }
        m_openFds.insert(fd);
        m_connThreads.emplace_back([this, fd] { Serve(fd); });
    }
}

HttpResponse HttpTestServer::Answer(const HttpRequest& request) {
    HttpHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Every request is recorded, including those with no route. The handler is copied out and
        // called after the lock is released, so a handler may itself call methods that take
        // m_mutex.
        m_requests.push_back(request);
        auto it = m_routes.find(request.path);
        if (it != m_routes.end())
            handler = it->second;
    }
    if (!handler) {
        HttpResponse notFound;
        notFound.status = 404;
        notFound.body = "not found";
        return notFound;
    }
    return handler(request);
}

void HttpTestServer::Serve(int fd) {
    // A client that never finishes its request cannot hold a thread for long.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    HttpRequest request;
    if (ReadRequest(fd, &request)) {
        HttpResponse response = Answer(request);
        using EFraming = HttpResponse::EFraming;
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + StatusText(response.status) + "\r\n";
        if (response.framing == EFraming::Length) {
            // A non-negative announcedLength overrides the real size. For example, body "abc" with
            // announcedLength 10 sends "Content-Length: 10" but only 3 bytes.
            int64_t length = response.announcedLength >= 0 ? response.announcedLength
                                                           : static_cast<int64_t>(response.body.size());
            head += "Content-Length: " + std::to_string(length) + "\r\n";
        } else if (response.framing == EFraming::Chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        }
        head += "Connection: close\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        // One piece of the body, in the answer's framing.
        auto sendPiece = [&](const std::string& piece) {
            // Empty pieces are skipped, because a zero-size chunk would end a chunked body.
            if (piece.empty())
                return true;
            if (response.framing != EFraming::Chunked)
                return SendAll(fd, piece);
            char size[32];
            // A 300-byte piece gets the size line "12c".
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            return SendAll(fd, size + piece + "\r\n");
        };
        bool ok = SendAll(fd, head);
        if (ok && request.method != "HEAD") {
            do {
                // With trickleBytes 4, a 10-byte body goes out as 4, 4 and 2 bytes, with a pause
                // after each. The pause runs in 10 ms steps so Stop cuts it short.
                if (response.trickleBytes == 0) {
                    ok = sendPiece(response.body);
                } else {
                    for (size_t at = 0; ok && at < response.body.size() && !m_stopping;) {
                        size_t n = std::min(response.trickleBytes, response.body.size() - at);
                        ok = sendPiece(response.body.substr(at, n));
                        at += n;
                        for (int waited = 0; ok && waited < response.trickleIntervalMs && !m_stopping; waited += 10)
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                }
            } while (ok && response.endless && !response.body.empty() && !m_stopping);
            if (ok && response.framing == EFraming::Chunked)
                ok = SendAll(fd, "0\r\n\r\n");
        }
        if (ok && response.stallAfterBody) {
            // Ends when the client closes, Stop shuts the socket down, or
            // the receive time-out runs out.
            char c;
            for (;;) {
                ssize_t n = recv(fd, &c, 1, 0);
                if (n == 0 || (n < 0 && errno != EINTR) || m_stopping)
                    break;
            }
        }
        // Shutting down the write side marks the end of the response before the socket is closed.
        shutdown(fd, SHUT_WR);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The descriptor leaves the set before close, so Stop never shuts down a number the system
        // may already have reused.
        m_openFds.erase(fd);
    }
    close(fd);
}

} // namespace velodar::test
