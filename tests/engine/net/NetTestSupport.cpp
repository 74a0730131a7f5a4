#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velodar::test {

namespace {

// Port 0 lets bind pick a free port; both address and port are stored in network byte order.
sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// poll also reports an fd ready on error or hang-up, so callers learn of those from the recv that
// follows.
bool WaitFd(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

} // namespace

// SO_RCVBUF is set before listen so accepted sockets inherit it; bind to port 0 and getsockname
// then give the kernel-chosen port.
CTestListener::CTestListener(int backlog, int rcvBuf) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (rcvBuf > 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf);
    sockaddr_in a = Loopback(0);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_fd, backlog);
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
}

CTestListener::~CTestListener() {
    Close();
}

// Returns -1 after Close or when nothing arrives within timeoutMs.
int CTestListener::Accept(int timeoutMs) {
    if (m_fd < 0 || !WaitFd(m_fd, POLLIN, timeoutMs))
        return -1;
    return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

// Closing the fillers and resetting m_fd lets Close run again, as the destructor does, without
// closing anything twice.
void CTestListener::Close() {
    for (int fd : m_fillers)
        ::close(fd);
    m_fillers.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void CTestListener::FillBacklog() {
    // With backlog 0 the queue takes one connection; later handshakes are
    // dropped. Two fillers make sure it is full.
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, so connect returns at once and WaitFd gives the handshake at most 200 ms;
        // the fillers stay open until Close.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a = Loopback(m_port);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        WaitFd(fd, POLLOUT, 200);
        m_fillers.push_back(fd);
    }
}

bool WriteBytes(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; partial
        // sends loop, EINTR retries, and an empty input returns true at once.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

Bytes ReadExactly(int fd, std::size_t n, int timeoutMs) {
    Bytes out(n);
    std::size_t got = 0;
    // One deadline covers all pieces, so a peer sending a byte at a time cannot stretch the total
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitFd(fd, POLLIN, static_cast<int>(left.count())))
            return {};
        // poll may report readable when nothing can be read, so EAGAIN just loops back to the
        // deadline check.
        ssize_t r = ::recv(fd, out.data() + got, n - got, MSG_DONTWAIT);
        if (r < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (r <= 0)
            return {};
        got += static_cast<std::size_t>(r);
    }
    return out;
}

Bytes ReadAvailable(int fd, std::size_t max) {
    Bytes out(max);
    ssize_t r = ::recv(fd, out.data(), max, MSG_DONTWAIT);
    // A failed recv yields an empty vector, the same as no data.
    out.resize(r > 0 ? static_cast<std::size_t>(r) : 0);
    return out;
}

bool WaitPeerClosed(int fd, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitFd(fd, POLLIN, static_cast<int>(left.count())))
            return false;
        ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        // Data before the end of stream is read and discarded; a reset connection counts as closed
        // too.
        if (r == 0 || (r < 0 && errno == ECONNRESET))
            return true;
        if (r < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
}

void CloseFd(int fd) {
    if (fd >= 0)
        ::close(fd);
}

// Little-endian as given, unscrambled: Header(115, 1001) gives 73 00 E9 03.
Bytes Header(std::uint16_t length, std::uint16_t code) {
    return {static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>(code >> 8)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

bool ReturnsWithin(std::function<void()> f, int timeoutMs) {
    // The promise sits in a shared_ptr so the detached thread can still set it after a timed-out
    // caller has returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([f = std::move(f), done] {
        f();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

void CEventLog::Add(std::string event) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(std::move(event));
    }
    // Notifying after the lock is released spares woken waiters from blocking at once on the
    // mutex.
    m_changed.notify_all();
}

std::vector<std::string> CEventLog::Events() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Returns a copy taken under the lock, so the caller can read it while the thread keeps
    // appending.
    return m_events;
}

std::size_t CEventLog::Count(const std::string& event) const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::size_t n = 0;
    for (const auto& e : m_events)
        n += e == event;
    return n;
}

bool CEventLog::WaitFor(const std::string& event, std::size_t times, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate is checked before the first wait and after each wake, and counts every
    // matching entry since the log began, not only those added since the call.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        std::size_t n = 0;
        for (const auto& e : m_events)
            n += e == event;
        return n >= times;
    });
}

} // namespace velodar::test
