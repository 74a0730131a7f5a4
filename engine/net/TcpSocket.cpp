/*
 * Wraps one socket handle shared between threads. m_socket is atomic, and m_handleLock orders
 * handle replacement against Interrupt, so a shutdown from another thread finds either no socket
 * or the current one. RecvAll and SendAll loop until the full size has moved, waiting in poll on
 * non-blocking sockets. ConnectTcpMs always connects non-blocking.
 */
#include "engine/net/TcpSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include "engine/core/EngineTiming.h"

namespace velodar {

CTcpSocket::~CTcpSocket() = default;

void CTcpSocket::Attach(SOCKET s) {
    std::lock_guard<std::mutex> lock(m_handleLock);
    // Under the lock, the new handle replaces the old one and the old one is closed, so Interrupt
    // cannot shut down a handle that is being closed.
    SockClose(m_socket.exchange(s));
}

int CTcpSocket::Create(int family, int type, int protocol) {
    SOCKET s = SockCreate(family, type, protocol);
    if (s == INVALID_SOCKET)
        return -1;
    Attach(s);
    return 0;
}

void CTcpSocket::Close() {
    std::lock_guard<std::mutex> lock(m_handleLock);
    SockClose(m_socket.exchange(INVALID_SOCKET));
}

void CTcpSocket::Interrupt() {
    // The flag is set before the lock is taken, so a ConnectTcpMs that has not yet reached its
    // locked section refuses to start.
    m_interrupted = true;
    std::lock_guard<std::mutex> lock(m_handleLock);
    SOCKET s = m_socket.load();
    // Shutdown rather than close keeps the handle valid, so a thread blocked on it wakes while
    // Close later releases it.
    if (s != INVALID_SOCKET)
        SockShutdown(s);
}

int CTcpSocket::Bind(std::uint16_t port) {
    return SockBindAny(Handle(), port);
}

int CTcpSocket::Connect(const char* host, std::uint16_t port) {
    sockaddr_in addr{};
    if (SockResolveIPv4(host, port, &addr) != 0)
        return -1;
    return Connect(addr);
}

int CTcpSocket::Connect(const sockaddr_in& addr) {
    SOCKET s = Handle();
    if (s == INVALID_SOCKET)
        return -1;
    long rc = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // An interrupted connect goes on in the background, like one that would block.
    return SockCheck(rc) == SockStatus::Error ? -1 : 0;
}

int CTcpSocket::Listen(int backlog) {
    SOCKET s = Handle();
    if (s == INVALID_SOCKET)
        return -1;
    // A backlog of 0, as ListenOn passes, means SOMAXCONN.
    return SockCheck(::listen(s, backlog == 0 ? SOMAXCONN : backlog)) == SockStatus::Ok ? 0 : -1;
}

int CTcpSocket::SetNonBlocking(bool nonBlocking) {
    return SockSetNonBlocking(Handle(), nonBlocking);
}

int CTcpSocket::SetSendTimeoutMs(int ms) {
    return SockSetTimeoutMs(Handle(), SO_SNDTIMEO, ms);
}

int CTcpSocket::SetRecvTimeoutMs(int ms) {
    return SockSetTimeoutMs(Handle(), SO_RCVTIMEO, ms);
}

int CTcpSocket::Recv(void* buffer, int size) {
    if (size < 0)
        return -1;
    return static_cast<int>(SockRecv(Handle(), buffer, static_cast<std::size_t>(size)));
}

int CTcpSocket::StallLimitMs(int option) const {
    int own = SockGetTimeoutMs(Handle(), option);
    // The socket's own time-out wins; any result not above 0 falls back to
    // g_Timing.socketStallTimeoutMs.
    return own > 0 ? own : g_Timing.socketStallTimeoutMs.load();
}

int CTcpSocket::RecvAll(void* buffer, int size) {
    SOCKET s = Handle();
    if (s == INVALID_SOCKET || size < 0 || (size > 0 && !buffer))
        return -1;
    const int nonBlocking = SockIsNonBlocking(s);
    if (nonBlocking < 0)
        return -1;
    auto* p = static_cast<std::uint8_t*>(buffer);
    int got = 0;
    while (got < size) {
        long n = SockRecv(s, p + got, static_cast<std::size_t>(size - got));
        switch (SockCheck(n)) {
        case SockStatus::Ok:
            // The peer closed. The result is 0 even when bytes already arrived, so callers must
            // compare it with size.
            if (n == 0)
                return 0;
            got += static_cast<int>(n);
            break;
        case SockStatus::Retry:
            break;
        case SockStatus::WouldBlock:
            // On a blocking socket this is its own receive time-out running out.
            if (!nonBlocking || SockWait(s, POLLIN, StallLimitMs(SO_RCVTIMEO)) != 1)
                return -1;
            break;
        case SockStatus::Error:
            return -1;
        }
    }
    return size;
}

int CTcpSocket::SendAll(const void* buffer, int size) {
    SOCKET s = Handle();
    if (s == INVALID_SOCKET || size < 0 || (size > 0 && !buffer))
        return -1;
    const int nonBlocking = SockIsNonBlocking(s);
    if (nonBlocking < 0)
        return -1;
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    int sent = 0;
    while (sent < size) {
        long n = SockSend(s, p + sent, static_cast<std::size_t>(size - sent));
        switch (SockCheck(n)) {
        case SockStatus::Ok:
            // A send that moves no bytes would loop forever, so it counts as a failure.
            if (n == 0)
                return -1;
            sent += static_cast<int>(n);
            break;
        case SockStatus::Retry:
            break;
        case SockStatus::WouldBlock:
            if (!nonBlocking || SockWait(s, POLLOUT, StallLimitMs(SO_SNDTIMEO)) != 1)
                return -1;
            break;
        case SockStatus::Error:
            return -1;
        }
    }
    return size;
}

int CTcpSocket::ConnectTcp(const char* host, std::uint16_t port, int timeoutSeconds) {
    // Seconds become milliseconds, so 5 gives 5000; 0 or a negative value waits without limit.
    return ConnectTcpMs(host, port, timeoutSeconds * 1000);
}

int CTcpSocket::ConnectTcp(const sockaddr_in& addr, int timeoutSeconds) {
    return ConnectTcpMs(addr, timeoutSeconds * 1000);
}

int CTcpSocket::ConnectTcpMs(const char* host, std::uint16_t port, int timeoutMs) {
    // The old connection is closed first, so a failed resolution leaves nothing open.
    Close();
    sockaddr_in addr{};
    if (SockResolveIPv4(host, port, &addr) != 0)
        return -1;
    return ConnectTcpMs(addr, timeoutMs);
}

int CTcpSocket::ConnectTcpMs(const sockaddr_in& addr, int timeoutMs) {
    Close();
    SOCKET s = INVALID_SOCKET;
    SockStatus status;
    {
        // Creating and starting the connect under the handle lock means an
        // Interrupt either comes first (and is seen here) or finds the
        // connection under way, where its shutdown ends the wait below.
        std::lock_guard<std::mutex> lock(m_handleLock);
        if (m_interrupted)
            return -1;
        s = SockCreate(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET)
            return -1;
        // Even a connect without time-out runs non-blocking and waits in
        // poll, so Interrupt can end it.
        if (SockSetNonBlocking(s, true) != 0) {
            SockClose(s);
            return -1;
        }
        // The handle is published before the connect, so an Interrupt during the wait below shuts
        // this socket down.
        m_socket = s;
        status = SockCheck(::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr));
    }
    if (status == SockStatus::Error) {
        Close();
        return -1;
    }
    // Any status other than Ok or Error means the connect is still under way; a timeoutMs of 0 or
    // less polls with -1, with no limit.
    if (status != SockStatus::Ok) {
        // Linux reports a refused connection as writable: only SO_ERROR and a
        // peer address tell a made connection from a failed one.
        if (SockWait(s, POLLOUT, timeoutMs > 0 ? timeoutMs : -1) != 1 || SockPendingError(s) != 0 ||
            !SockIsConnected(s)) {
            Close();
            return -1;
        }
    }
    // An Interrupt during the wait fails even a completed connect. Only a connect without a
    // time-out goes back to blocking; otherwise the socket stays non-blocking, and RecvAll and
    // SendAll wait in poll.
    if (m_interrupted || (timeoutMs <= 0 && SockSetNonBlocking(s, false) != 0)) {
        Close();
        return -1;
    }
    return 0;
}

int CTcpSocket::ListenOn(std::uint16_t port) {
    if (Create(AF_INET, SOCK_STREAM, IPPROTO_TCP) != 0)
        return -1;
    // Create already installed the handle, so a failed bind or listen closes it.
    if (Bind(port) != 0 || Listen(0) != 0) {
        Close();
        return -1;
    }
    return 0;
}

int CTcpSocket::WaitReadableMs(int ms) {
    // A negative ms becomes 0, a poll that does not wait; every result other than ready, errors
    // included, reads as 0.
    return SockWait(Handle(), POLLIN, ms < 0 ? 0 : ms) == 1 ? 1 : 0;
}

int CTcpSocket::WaitWritableMs(int ms) {
    return SockWait(Handle(), POLLOUT, ms < 0 ? 0 : ms) == 1 ? 1 : 0;
}

} // namespace velodar
