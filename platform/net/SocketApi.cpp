/*
 * Wraps single POSIX socket calls so that each one's raw result and errno pass through SockCheck
 * and reach callers as 0/-1, a descriptor or INVALID_SOCKET. SockWait is SockWaitOrWake with no
 * wake descriptor. The only shared state is errno, which SockCheck reads right after the call it
 * judges.
 */
#include "platform/net/SocketApi.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace velodar {

// A non-negative result returns Ok without reading errno, so a stale errno left by an earlier
// failure never affects a successful call.
SockStatus SockCheck(long result, int* error) {
    if (result >= 0)
        return SockStatus::Ok;
    const int code = errno;
    switch (code) {
    case EINTR:
        return SockStatus::Retry;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
        return SockStatus::WouldBlock;
    default:
        // Retry and WouldBlock leave *error untouched; only Error writes it.
        if (error)
            *error = code;
        return SockStatus::Error;
    }
}

SOCKET SockCreate(int family, int type, int protocol) {
    SOCKET s = ::socket(family, type | SOCK_CLOEXEC, protocol);
    // The check is still needed, because SockCheck also classifies the failure.
    return SockCheck(s) == SockStatus::Ok ? s : INVALID_SOCKET;
}

int SockClose(SOCKET s) {
    if (s == INVALID_SOCKET)
        return 0;
    // A close interrupted by a signal has still released the descriptor on
    // Linux; repeating it could close a number another thread just got.
    return SockCheck(::close(s)) == SockStatus::Error ? -1 : 0;
}

int SockShutdown(SOCKET s) {
    // Unlike SockClose, an invalid socket counts as a failure here.
    if (s == INVALID_SOCKET)
        return -1;
    return SockCheck(::shutdown(s, SHUT_RDWR)) == SockStatus::Ok ? 0 : -1;
}

int SockSetNonBlocking(SOCKET s, bool nonBlocking) {
    int flags = ::fcntl(s, F_GETFL);
    if (SockCheck(flags) != SockStatus::Ok)
        return -1;
    // Read-modify-write keeps every other file status flag as it was.
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return SockCheck(::fcntl(s, F_SETFL, flags)) == SockStatus::Ok ? 0 : -1;
}

int SockIsNonBlocking(SOCKET s) {
    int flags = ::fcntl(s, F_GETFL);
    if (SockCheck(flags) != SockStatus::Ok)
        return -1;
    return (flags & O_NONBLOCK) ? 1 : 0;
}

int SockSetTimeoutMs(SOCKET s, int option, int ms) {
    // A negative time-out becomes 0, which the header defines as no time-out.
    if (ms < 0)
        ms = 0;
    timeval tv{};
    tv.tv_sec = ms / 1000;
    // For example, 2500 ms gives tv_sec 2 and tv_usec 500000.
    tv.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
    return SockCheck(::setsockopt(s, SOL_SOCKET, option, &tv, sizeof tv)) == SockStatus::Ok ? 0 : -1;
}

int SockGetTimeoutMs(SOCKET s, int option) {
    timeval tv{};
    socklen_t len = sizeof tv;
    if (SockCheck(::getsockopt(s, SOL_SOCKET, option, &tv, &len)) != SockStatus::Ok)
        return -1;
    // Microseconds round up, so 1 s and 1 µs reads back as 1001 ms, and a non-zero time-out never
    // reads back as 0 ("none"). The result is capped at INT_MAX.
    long long ms = static_cast<long long>(tv.tv_sec) * 1000 + (tv.tv_usec + 999) / 1000;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

int SockWait(SOCKET s, short events, int timeoutMs) {
    return SockWaitOrWake(s, events, -1, timeoutMs, nullptr);
}

int SockWaitOrWake(SOCKET s, short events, int wakeFd, int timeoutMs, bool* woken) {
    if (woken)
        *woken = false;
    if (s == INVALID_SOCKET)
        return -1;
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a wait restarted after EINTR only waits for the time left.
    // With a negative timeoutMs, left stays -1 and poll waits without a bound.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int left = -1;
        if (timeoutMs >= 0) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = ms < 0 ? 0 : static_cast<int>(ms);
        }
        pollfd p[2] = {{s, events, 0}, {wakeFd, POLLIN, 0}};
        // When wakeFd is -1, poll sees only the first entry and ignores the second.
        int rc = ::poll(p, wakeFd >= 0 ? 2 : 1, left);
        switch (SockCheck(rc)) {
        case SockStatus::Ok:
            if (rc == 0)
                return 0;
            // *woken is set even when the socket is ready too. Since POLLNVAL is checked next, a
            // wake can be reported alongside -1.
            if (woken && wakeFd >= 0 && (p[1].revents & POLLIN))
                *woken = true;
            if (p[0].revents & POLLNVAL)
                return -1;
            return (p[0].revents & (events | POLLERR | POLLHUP)) ? 1 : 0;
        case SockStatus::Retry:
            continue;
        default:
            return -1;
        }
    }
}

int SockPendingError(SOCKET s) {
    int err = 0;
    socklen_t len = sizeof err;
    if (SockCheck(::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len)) != SockStatus::Ok)
        return -1;
    return err;
}

bool SockIsConnected(SOCKET s) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    return SockCheck(::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &len)) == SockStatus::Ok;
}

int SockResolveIPv4(const char* host, std::uint16_t port, sockaddr_in* out) {
    if (!host || !*host || !out)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // The port is already set, so only the address comes from the text or the resolver, which is
    // asked for no service.
    if (::inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
            return -1;
        bool ok = false;
        for (addrinfo* ai = found; ai; ai = ai->ai_next) {
            // The length is checked before the address is read as sockaddr_in.
            if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
                std::memcpy(&addr.sin_addr, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr,
                            sizeof addr.sin_addr);
                ok = true;
                break;
            }
        }
        ::freeaddrinfo(found);
        if (!ok)
            return -1;
    }
    *out = addr;
    return 0;
}

int SockBindAny(SOCKET s, std::uint16_t port) {
    int one = 1;
    // If the option cannot be set, the call does not attempt the bind.
    if (SockCheck(::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one)) != SockStatus::Ok)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    return SockCheck(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr)) == SockStatus::Ok ? 0 : -1;
}

std::uint16_t SockLocalPort(SOCKET s) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // A socket that is not IPv4 also yields 0, the same value an unbound port has.
    if (SockCheck(::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len)) != SockStatus::Ok ||
        addr.sin_family != AF_INET)
        return 0;
    return ntohs(addr.sin_port);
}

long SockSend(SOCKET s, const void* data, std::size_t size, int flags) {
    // With MSG_NOSIGNAL, a send to a closed peer fails with EPIPE instead of killing the process.
    return ::send(s, data, size, flags | MSG_NOSIGNAL);
}

long SockRecv(SOCKET s, void* data, std::size_t size, int flags) {
    return ::recv(s, data, size, flags);
}

SOCKET SockAccept(SOCKET listener, sockaddr_in* peer) {
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&addr), &length, SOCK_CLOEXEC);
    // This check skips SockCheck, so errno stays as accept4 left it.
    if (fd < 0)
        return INVALID_SOCKET;
    if (peer != nullptr)
        *peer = addr;
    return fd;
}

} // namespace velodar
