#pragma once
// The user's own servers as the login chain starts and stops them: the file
// server's listening TCP socket with its accept thread, and the search
// responder's UDP socket with its thread. Both sockets are opened when the
// list server has answered the connect, so their ports go into the login
// record; the threads start once the cash server accepted the login.
//
// Threads: every call from the thread that drives the login chain.

#include <cstdint>

#include "engine/store/EngineSettings.h"

namespace velodar {

class IOwnServers {
public:
    virtual ~IOwnServers() = default;

    // Prepares a new start: whatever an earlier one left open is closed.
    virtual void Reset() = 0;
    // Listens on the TCP port (host order; 0 any free port). 1 / 0.
    virtual int ListenTcp(std::uint16_t port) = 0;
    // Binds the UDP port (host order; 0 any free port). 1 / 0.
    virtual int BindUdp(std::uint16_t port) = 0;
    // The bound ports in network byte order (0 when not bound).
    virtual std::uint16_t TcpPortNet() const = 0;
    virtual std::uint16_t UdpPortNet() const = 0;
    // Starts the accept thread with the user limits and the responder.
    // 1 / 0.
    virtual int Start(const CUserLimits& limits) = 0;
    // Closes both sockets and stops their threads; returns when they ended.
    virtual void Stop() = 0;
    // A connection reset also ends this user's own client work on other
    // servers: the running file search and the browse session. Returns when
    // their threads ended.
    virtual void StopClients() {}
};

} // namespace velodar
