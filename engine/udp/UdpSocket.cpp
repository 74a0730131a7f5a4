/*
 * Wraps one IPv4 UDP socket held in an atomic handle, with a peer address that serves both as
 * SendTo's target and as the record of RecvFrom's last sender. Bind replaces any earlier socket.
 * Close swaps the handle out so it is closed once, while Shutdown leaves it in place so a blocked
 * owner can wake and then Close. The size and drop queries read the kernel's own figures back
 * rather than trusting the requests.
 */
#include "engine/udp/UdpSocket.h"

#include <cerrno>
#include <cstring>

#include <ifaddrs.h>
#include <poll.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <sys/socket.h>

namespace velodar {

CUdpSocket::CUdpSocket() {
    // Zeroed with the family set, so m_peer is an IPv4 address structure before SetPeer or
    // RecvFrom fills it.
    std::memset(&m_peer, 0, sizeof m_peer);
    m_peer.sin_family = AF_INET;
}

CUdpSocket::~CUdpSocket() {
    Close();
}

int CUdpSocket::Init(IUserQuestions* questions) {
    if (GetLocalAddress(&m_localAddress))
        return 1;
    if (questions)
        questions->Ask(kNoInternetText, EButtons::Ok);
    return 0;
}

int CUdpSocket::GetLocalAddress(uint32_t* out) {
    *out = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // Entries without an address, and every family but IPv4, are passed over, and the list is
        // freed after a successful getifaddrs whatever the loop finds.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK))
            continue;
        *out = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
        break;
    }
    freeifaddrs(list);
    return *out != 0 ? 1 : 0;
}

int CUdpSocket::Bind(uint16_t port) {
    // Closing first means a failed Bind leaves the object with no socket, not with the old one.
    Close();
    SOCKET s = SockCreate(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return 0;
    if (SockBindAny(s, port) != 0) {
        SockClose(s);
        return 0;
    }
    m_socket = s;
    return 1;
}

int CUdpSocket::ReceiveBuffer() const {
    const SOCKET s = m_socket.load();
    if (s == INVALID_SOCKET)
        return -1;
    int reported = 0;
    socklen_t len = sizeof reported;
    if (getsockopt(s, SOL_SOCKET, SO_RCVBUF, &reported, &len) != 0)
        return -1;
    // Linux reports twice what it grants for the payload: the other half
    // covers its own bookkeeping.
    return reported / 2;
}

int CUdpSocket::SetReceiveBuffer(int bytes) {
    const SOCKET s = m_socket.load();
    if (s == INVALID_SOCKET || bytes <= 0)
        return -1;
    // The plain option is capped by the system (net.core.rmem_max); the
    // forced one passes the cap but needs the right to.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    // The setsockopt results are not read: the size read back decides whether the forced option is
    // tried and what is returned.
    if (ReceiveBuffer() < bytes)
        setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    return ReceiveBuffer();
}

uint16_t CUdpSocket::GetPort() {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        Close();
        return 0;
    }
    // Returned as getsockname gives it, in network byte order.
    return local.sin_port;
}

void CUdpSocket::Close() {
    // exchange hands the descriptor to exactly one caller, so two Close calls never close it
    // twice.
    SOCKET s = m_socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        SockClose(s);
}

void CUdpSocket::Shutdown() {
    SOCKET s = m_socket.load();
    if (s != INVALID_SOCKET)
        SockShutdown(s);
}

int CUdpSocket::SetNonBlocking(bool nonBlocking) {
    return SockSetNonBlocking(m_socket, nonBlocking);
}

long CUdpSocket::SendTo(const void* data, size_t length) {
    for (;;) {
        // MSG_NOSIGNAL keeps a send error from raising SIGPIPE, and any outcome SockCheck calls
        // Retry repeats the send.
        long n = sendto(m_socket, data, length, MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&m_peer), sizeof m_peer);
        if (SockCheck(n) != SockStatus::Retry)
            return n;
    }
}

long CUdpSocket::RecvFrom(void* buffer, size_t size) {
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // MSG_TRUNC reports the datagram's real length, so one that did not
        // fit is refused instead of being taken cut short.
        long n = recvfrom(m_socket, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
        SockStatus st = SockCheck(n);
        if (st == SockStatus::Retry)
            continue;
        if (st != SockStatus::Ok)
            return -1;
        // The peer is taken only from a full IPv4 sender address, even when the datagram is then
        // refused as too large.
        if (len >= sizeof(sockaddr_in) && from.sin_family == AF_INET)
            m_peer = from;
        if (static_cast<size_t>(n) > size) {
            errno = EMSGSIZE;
            return -1;
        }
        return n;
    }
}

long CUdpSocket::Drops() const {
    const SOCKET s = m_socket.load();
    if (s == INVALID_SOCKET)
        return -1;
    // The socket's own counters; the drops are the ones a receive never sees.
    std::uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t len = sizeof info;
    // The kernel must have filled the array at least up to the drops entry, or the figure is not
    // there.
    if (getsockopt(s, SOL_SOCKET, SO_MEMINFO, info, &len) != 0 || len <= SK_MEMINFO_DROPS * sizeof info[0])
        return -1;
    return static_cast<long>(info[SK_MEMINFO_DROPS]);
}

int CUdpSocket::WaitReadable(long microseconds) {
    // Rounded up to whole milliseconds: 1500 µs waits 2 ms, 1 µs waits 1 ms, and 0 or less does
    // not wait.
    int ms = microseconds <= 0 ? 0 : static_cast<int>((microseconds + 999) / 1000);
    return SockWait(m_socket, POLLIN, ms);
}

} // namespace velodar
