#pragma once
// One IPv4 stream socket with time-outs: the lowest socket class of every
// TCP conversation. Results are 0 on success and -1 on failure unless said
// otherwise; nothing throws and nothing is logged here.
//
// Threads: one thread uses an object at a time, except Interrupt(), which
// any thread may call to wake the user out of a blocking call. The handle
// changes only under a lock, so an Interrupt never reaches a descriptor
// number that was closed and handed out again.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/net/SocketApi.h"

namespace velodar {

class CTcpSocket {
public:
    CTcpSocket() = default;
    // Does not close the socket: owners call Close.
    virtual ~CTcpSocket();

    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    SOCKET Handle() const { return m_socket.load(); }
    bool IsOpen() const { return Handle() != INVALID_SOCKET; }

    // Takes over a ready socket (an accepted connection); a held one is closed.
    void Attach(SOCKET s);

    // A new socket (close-on-exec); a socket already held is closed first.
    int Create(int family, int type, int protocol);
    // Safe on a closed object.
    void Close();

    int Bind(std::uint16_t port);
    // The host is a dotted IPv4 text or a name to resolve. A connect that
    // would block counts as success: on a non-blocking socket the
    // connection completes later.
    int Connect(const char* host, std::uint16_t port);
    int Connect(const sockaddr_in& addr);
    // A backlog of 0 means the system's largest.
    int Listen(int backlog);
    int SetNonBlocking(bool nonBlocking);
    int SetSendTimeout(int seconds) { return SetSendTimeoutMs(seconds * 1000); }
    int SetRecvTimeout(int seconds) { return SetRecvTimeoutMs(seconds * 1000); }
    int SetSendTimeoutMs(int ms);
    int SetRecvTimeoutMs(int ms);

    // One plain recv; its result as it is.
    int Recv(void* buffer, int size);

    // Receives exactly size bytes. Returns size when complete, 0 when the
    // peer closed first, -1 on an error or a stall: on a blocking socket the
    // receive time-out (SO_RCVTIMEO, none = wait for the peer) bounds each
    // wait, on a non-blocking one that time-out or, without one,
    // g_Timing.socketStallTimeoutMs.
    int RecvAll(void* buffer, int size);
    // Sends exactly size bytes under the same bounds (SO_SNDTIMEO); size or -1.
    int SendAll(const void* buffer, int size);

    // Close, create, connect. With a time-out the connection must be made
    // within it and the socket stays non-blocking afterwards; with 0 the
    // call waits as long as the system tries and the socket stays blocking.
    // A refused connection fails (its "writable" report is checked).
    int ConnectTcp(const char* host, std::uint16_t port, int timeoutSeconds);
    int ConnectTcp(const sockaddr_in& addr, int timeoutSeconds);
    int ConnectTcpMs(const char* host, std::uint16_t port, int timeoutMs);
    int ConnectTcpMs(const sockaddr_in& addr, int timeoutMs);

    // Create, Bind(port) on every interface, Listen(0).
    int ListenOn(std::uint16_t port);

    // 1 when the socket becomes readable / writable within the time, else 0
    // (time-out, error, no socket). A peer's close or an error counts as
    // readable, so the next receive reports it.
    int WaitReadable(int seconds) { return WaitReadableMs(seconds * 1000); }
    int WaitWritable(int seconds) { return WaitWritableMs(seconds * 1000); }
    int WaitReadableMs(int ms);
    int WaitWritableMs(int ms);

    // Any thread: shuts the socket down so a blocked connect, wait, receive
    // or send returns, and makes every ConnectTcp fail until
    // ClearInterrupt(). The descriptor stays held until Close.
    void Interrupt();
    void ClearInterrupt() { m_interrupted = false; }
    bool IsInterrupted() const { return m_interrupted.load(); }

private:
    // Milliseconds one wait of RecvAll/SendAll may last (see RecvAll).
    int StallLimitMs(int option) const;

    std::mutex m_handleLock; // guards changes of m_socket against Interrupt
    std::atomic<SOCKET> m_socket{INVALID_SOCKET};
    std::atomic<bool> m_interrupted{false};
};

} // namespace velodar
