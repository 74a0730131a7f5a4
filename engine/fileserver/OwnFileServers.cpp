#include "engine/fileserver/OwnFileServers.h"

#include "engine/fileserver/PeerListener.h"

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
    m_tcpPortNet = listener->GetPort();
    return m_tcpPortNet != 0 ? 1 : 0;
}

int COwnFileServers::BindUdp(std::uint16_t port) {
    m_udpPortNet = 0;
    if (!m_udp.Bind(port))
        return 0;
    m_udpPortNet = m_udp.GetPort();
    return m_udpPortNet != 0 ? 1 : 0;
}

int COwnFileServers::Start(const CUserLimits& limits) {
    if (g_pPeerListener == nullptr || m_tcpPortNet == 0)
        return 0;
    return g_pPeerListener->Start(limits.maxUploadingPeers, limits.maxDownloadingPeers) == 0 ? 1 : 0;
}

void COwnFileServers::Stop() {
    if (g_pPeerListener != nullptr) {
        g_pPeerListener->StopAcceptThread();
        g_pPeerListener->Close();
    }
    m_udp.Close();
    m_tcpPortNet = 0;
    m_udpPortNet = 0;
}

} // namespace velodar
