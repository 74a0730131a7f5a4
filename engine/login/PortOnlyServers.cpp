/*
 * Holds the own servers' TCP and UDP ports without serving anything: ListenTcp and BindUdp take
 * the ports, Start only reports whether both are held, and Stop releases both (Reset and the
 * destructor run it).
 */
#include "engine/login/PortOnlyServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velodar {

CPortOnlyServers::~CPortOnlyServers() { Stop(); }

void CPortOnlyServers::Reset() { Stop(); }

int CPortOnlyServers::ListenTcp(std::uint16_t port) {
    // A repeated call drops the earlier listening socket first, so at most one is held.
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    m_tcpPortNet = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    socklen_t length = sizeof addr;
    // getsockname reads the bound address back, so a port of 0 yields the port the system picked,
    // kept in network byte order as sin_port holds it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(fd);
        return 0;
    }
    m_listenFd = fd;
    m_tcpPortNet = addr.sin_port;
    return 1;
}

int CPortOnlyServers::BindUdp(std::uint16_t port) {
    m_udpPortNet = 0;
    if (!m_udp.Bind(port))
        return 0;
    m_udpPortNet = m_udp.GetPort();
    return m_udpPortNet != 0 ? 1 : 0;
}

int CPortOnlyServers::Start(const CUserLimits&) {
    // The limits are ignored; Start succeeds only when ListenTcp and BindUdp have both succeeded
    // since the last Stop.
    m_started = m_listenFd >= 0 && m_udpPortNet != 0;
    return m_started ? 1 : 0;
}

void CPortOnlyServers::Stop() {
    m_started = false;
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    m_udp.Close();
    m_tcpPortNet = 0;
    m_udpPortNet = 0;
}

} // namespace velodar
