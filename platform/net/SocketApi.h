#pragma once
// Thin helpers over POSIX stream sockets. They keep the handful of Linux
// rules in one place: every descriptor is close-on-exec (the patcher must
// not inherit ports), sends never raise SIGPIPE, waits use poll (no
// descriptor limit), and errno is read only through SockCheck.
// All functions are safe to call from any thread; none of them locks.

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>
#include <sys/types.h>

namespace velodar {

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;

enum class SockStatus {
    Ok,         // the call succeeded (its result is >= 0)
    Retry,      // interrupted by a signal: repeat the call at once
    WouldBlock, // non-blocking call could not proceed, or a socket time-out ran out
    Error,      // anything else: the conversation is over
};

// Classifies the result of one socket call, reading errno when it failed.
// EWOULDBLOCK, EAGAIN and EINPROGRESS all count as WouldBlock. With `error`
// given, an Error also leaves the errno value there, read right after the
// call, before anything else can change it.
SockStatus SockCheck(long result, int* error = nullptr);

// socket() with SOCK_CLOEXEC added; INVALID_SOCKET on failure.
SOCKET SockCreate(int family, int type, int protocol);

// close(); INVALID_SOCKET is ignored. 0 or -1.
int SockClose(SOCKET s);

// shutdown(SHUT_RDWR): makes every wait or receive blocked on the socket in
// another thread return. Does not free the descriptor. 0 or -1.
int SockShutdown(SOCKET s);

int SockSetNonBlocking(SOCKET s, bool nonBlocking);
// -1 when the flags cannot be read, else 1 (non-blocking) or 0.
int SockIsNonBlocking(SOCKET s);

// SO_RCVTIMEO / SO_SNDTIMEO as a timeval; 0 means no time-out.
int SockSetTimeoutMs(SOCKET s, int option, int ms);
// The option's time-out in milliseconds, 0 when none is set, -1 on error.
int SockGetTimeoutMs(SOCKET s, int option);

// Waits for the given poll events on one socket for at most timeoutMs
// (negative: no bound). An error or hang-up condition counts as ready, as a
// select() would report it, so the caller's next call sees the failure.
// 1 ready, 0 time-out, -1 when the socket is invalid or poll fails.
int SockWait(SOCKET s, short events, int timeoutMs);
// SockWait that also ends when wakeFd (-1: none) becomes readable; then
// *woken (when given) is set and the caller empties wakeFd. 0 when only the
// wake came.
int SockWaitOrWake(SOCKET s, short events, int wakeFd, int timeoutMs, bool* woken);

// The pending error of the socket (SO_ERROR): 0 when none, else an errno
// value; -1 when it cannot be read. Reading it clears it.
int SockPendingError(SOCKET s);

// True when the socket has a connected peer (getpeername succeeds).
bool SockIsConnected(SOCKET s);

// Fills an IPv4 address: a dotted text is taken as it is, anything else is
// resolved with getaddrinfo (first IPv4 address). 0 or -1 (null, empty or
// unresolvable host). Resolving a name may block for the resolver's time.
int SockResolveIPv4(const char* host, std::uint16_t port, sockaddr_in* out);

// bind() to INADDR_ANY and the port (host order). SO_REUSEADDR is set first
// so a restarted server can take its port back while old connections of it
// linger in TIME_WAIT; it never lets two listeners share a port on Linux.
int SockBindAny(SOCKET s, std::uint16_t port);

// The local port of a bound socket (host order), 0 on error.
std::uint16_t SockLocalPort(SOCKET s);

// accept4() with SOCK_CLOEXEC; *peer (when given) receives the peer's
// IPv4 address. INVALID_SOCKET on failure (errno as accept left it).
SOCKET SockAccept(SOCKET listener, sockaddr_in* peer);

// send() with MSG_NOSIGNAL added to the flags; recv() as it is.
long SockSend(SOCKET s, const void* data, std::size_t size, int flags = 0);
long SockRecv(SOCKET s, void* data, std::size_t size, int flags = 0);

} // namespace velodar
