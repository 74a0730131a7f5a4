#pragma once
// The own servers as the login chain drives them: the file server
// (g_pPeerListener, created here when missing) on its TCP port, and the
// search responder (g_SearchRobot) on the UDP port. Both sockets are opened
// when the list server answered the connect (their ports go into the login
// record); the accept thread and the responder start once the cash server
// accepted the login; a reset stops and closes both.
//
// Threads: as IOwnServers (one controlling thread).

#include <string>

#include "engine/login/IOwnServers.h"

namespace velodar {

class COwnFileServers : public IOwnServers {
public:
    COwnFileServers() = default;
    ~COwnFileServers() override;
    COwnFileServers(const COwnFileServers&) = delete;
    COwnFileServers& operator=(const COwnFileServers&) = delete;

    // The user ID that the responder's replies carry; taken at the next Start.
    void SetOwnUserId(const std::string& userId) { m_ownUserId = userId; }

    void Reset() override;
    int ListenTcp(std::uint16_t port) override;
    int BindUdp(std::uint16_t port) override;
    std::uint16_t TcpPortNet() const override { return m_tcpPortNet; }
    std::uint16_t UdpPortNet() const override { return m_udpPortNet; }
    // 1 when both the accept thread and the responder run.
    int Start(const CUserLimits& limits) override;
    void Stop() override;

private:
    std::uint16_t m_tcpPortNet = 0;
    std::uint16_t m_udpPortNet = 0;
    std::string m_ownUserId;
};

} // namespace velodar
