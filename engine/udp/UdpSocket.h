#pragma once
// The thin UDP wrapper that the search client, the search responder and the
// start-up probe share. One object holds one socket, the peer address (the
// destination of SendTo and the sender of the last RecvFrom) and the local
// IPv4 address found by Init.
//
// Threads: an object belongs to one thread at a time; only Shutdown may be
// called from another thread, to wake a receive blocked in the owner.

#include "engine/core/IUserQuestions.h"
#include "platform/net/SocketApi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

namespace velodar {

// Shown when the machine has no network address at all.
inline constexpr const char* kNoInternetText = "인터넷에 연결되지 않았습니다.";

class CUdpSocket {
public:
    CUdpSocket();
    virtual ~CUdpSocket();
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    // Stores the local IPv4 address. When there is none, tells the user
    // through `questions` (when given) and returns 0; nothing else changes.
    int Init(IUserQuestions* questions = nullptr);

    // The first IPv4 address of an interface that is up and not loopback
    // (network byte order). The host name is not used: on Debian it resolves
    // to 127.0.1.1. 1, or 0 with *out = 0 when there is none.
    static int GetLocalAddress(uint32_t* out);

    // Closes any socket, then creates one bound to INADDR_ANY and the port
    // (host order, 0 = any free port) with SO_REUSEADDR. 1 / 0.
    int Bind(uint16_t port);

    // The bound port in network byte order; 0 when it cannot be read, and the
    // socket is then closed.
    uint16_t GetPort();

    void Close();
    // Wakes a receive or wait blocked on the socket in another thread; the
    // descriptor stays until Close.
    void Shutdown();

    int SetNonBlocking(bool nonBlocking);

    // Asks for a receive buffer of `bytes` (SO_RCVBUF, then SO_RCVBUFFORCE
    // when the system's cap is lower and the process may pass it) and returns
    // what the kernel granted: the size it reports, halved on Linux, which
    // doubles the request for its own bookkeeping. -1 without a socket.
    int SetReceiveBuffer(int bytes);
    // The granted receive buffer as SetReceiveBuffer counts it; -1 without a
    // socket.
    int ReceiveBuffer() const;

    // sendto() to the peer address: bytes sent or -1.
    long SendTo(const void* data, size_t length);
    // recvfrom(): the datagram's length, or -1 on error and for a datagram
    // larger than `size` (its bytes are not used). The sender becomes the peer.
    long RecvFrom(void* buffer, size_t size);
    // Datagrams the system threw away on this socket since it was made (a
    // full receive buffer); -1 without a socket or when it cannot say.
    long Drops() const;
    // Waits until a datagram can be read: 1 readable, 0 time-out, -1 error.
    int WaitReadable(long microseconds);

    void SetPeer(const sockaddr_in& peer) { m_peer = peer; }
    const sockaddr_in& Peer() const { return m_peer; }
    uint32_t LocalAddress() const { return m_localAddress; }
    SOCKET Handle() const { return m_socket.load(); }

private:
    sockaddr_in m_peer;
    uint32_t m_localAddress = 0;
    std::atomic<SOCKET> m_socket{INVALID_SOCKET};
};

} // namespace velodar
