#pragma once
// Own servers that only hold their ports: a listening TCP socket that
// accepts nobody and a bound UDP socket that answers nothing. Enough for the
// login record to carry real ports while the file server and the search
// responder do not run in this process (the headless node, the chain's
// tests).
//
// Threads: as IOwnServers (one controlling thread).

#include "engine/login/IOwnServers.h"
#include "engine/udp/UdpSocket.h"

namespace velodar {

class CPortOnlyServers : public IOwnServers {
public:
    CPortOnlyServers() = default;
    ~CPortOnlyServers() override;
    CPortOnlyServers(const CPortOnlyServers&) = delete;
    CPortOnlyServers& operator=(const CPortOnlyServers&) = delete;

    void Reset() override;
    int ListenTcp(std::uint16_t port) override;
    int BindUdp(std::uint16_t port) override;
    std::uint16_t TcpPortNet() const override { return m_tcpPortNet; }
    std::uint16_t UdpPortNet() const override { return m_udpPortNet; }
    int Start(const CUserLimits& limits) override;
    void Stop() override;

    bool IsStarted() const { return m_started; }

private:
    int m_listenFd = -1;
    std::uint16_t m_tcpPortNet = 0;
    std::uint16_t m_udpPortNet = 0;
    CUdpSocket m_udp;
    bool m_started = false;
};

} // namespace velodar
