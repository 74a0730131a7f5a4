#pragma once
// The own servers as the login chain drives them: the file server
// (g_pPeerListener, created here when missing) on its TCP port, and a bound
// UDP socket for the search port (the search responder takes it over once it
// runs in this process).
//
// Threads: as IOwnServers (one controlling thread).

#include "engine/login/IOwnServers.h"
#include "engine/udp/UdpSocket.h"

namespace velodar {

class COwnFileServers : public IOwnServers {
public:
    COwnFileServers() = default;
    ~COwnFileServers() override;
    COwnFileServers(const COwnFileServers&) = delete;
    COwnFileServers& operator=(const COwnFileServers&) = delete;

    void Reset() override;
    int ListenTcp(std::uint16_t port) override;
    int BindUdp(std::uint16_t port) override;
    std::uint16_t TcpPortNet() const override { return m_tcpPortNet; }
    std::uint16_t UdpPortNet() const override { return m_udpPortNet; }
    int Start(const CUserLimits& limits) override;
    void Stop() override;

private:
    std::uint16_t m_tcpPortNet = 0;
    std::uint16_t m_udpPortNet = 0;
    CUdpSocket m_udp;
};

} // namespace velodar
