/*
 * Drives the file server's listener and the search responder through a login. ListenTcp and
 * BindUdp open the sockets and record their ports, Start launches the accept thread and the
 * responder, and Stop or Reset tear both down and zero the ports. The recorded ports also act as
 * readiness flags: Start refuses without a TCP port and skips the responder without a UDP port.
 */
#include "engine/fileserver/OwnFileServers.h"

#include "engine/fileserver/PeerListener.h"
#include "engine/search/SearchRobot.h"

namespace velodar {

COwnFileServers::~COwnFileServers() { Stop(); }

void COwnFileServers::Reset() {
    Stop();
    CreatePeerListener()->Reset();
}

int COwnFileServers::ListenTcp(std::uint16_t port) {
    m_tcpPortNet = 0;
    CPeerListener* listener = CreatePeerListener();
    if (listener->Listen(port) != 0)
        return 0;
    // The port is kept as sin_port gives it, in network byte order; 0 means no usable socket.
    m_tcpPortNet = listener->GetPort();
    return m_tcpPortNet != 0 ? 1 : 0;
}

int COwnFileServers::BindUdp(std::uint16_t port) {
    m_udpPortNet = 0;
    // A responder of an earlier login must not keep reading the new socket.
    g_SearchRobot.WaitThread();
    if (!g_SearchRobot.Bind(port))
        return 0;
    m_udpPortNet = g_SearchRobot.GetPort();
    return m_udpPortNet != 0 ? 1 : 0;
}

int COwnFileServers::Start(const CUserLimits& limits) {
    if (g_pPeerListener == nullptr || m_tcpPortNet == 0)
        return 0;
    const bool tcp = g_pPeerListener->Start(limits.maxUploadingPeers, limits.maxDownloadingPeers) == 0;
    bool udp = false;
    if (m_udpPortNet != 0 && g_SearchRobot.OpenIndex() == 1) {
        g_SearchRobot.SetOwnUserId(m_ownUserId);
        udp = g_SearchRobot.Start() == 1;
    }
    // A responder that fails to start makes this 0 but leaves the accept thread running.
    return tcp && udp ? 1 : 0;
}

void COwnFileServers::Stop() {
    if (g_pPeerListener != nullptr) {
        g_pPeerListener->StopAcceptThread();
        g_pPeerListener->Close();
    }
    // Without a worker WaitThread leaves the socket open: close it here.
    g_SearchRobot.WaitThread();
    g_SearchRobot.Close();
    m_tcpPortNet = 0;
    m_udpPortNet = 0;
}

} // namespace velodar
