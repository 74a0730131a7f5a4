#pragma once
// The authentication server: one payment request per packet, answered with
// a ticket that the cash server later checks and settles.
//
//   1001 (own ID[20], own password[12], file server owner's ID[20], u32 points:
//         56 bytes)  -> 1002 (i8 status, u64 ticket, u32 value: 13 bytes)
// Status 0 grants (a new ticket); -3 wrong own credentials, -5 unknown owner,
// -4 fewer points than asked; a scripted status (e.g. -1, -2 for a failed
// database) refuses with ticket 0. A wrong payload length ends the
// connection. Several requests may share one connection.

#include "service/PacketServer.h"
#include "service/TicketBook.h"
#include "service/UserTable.h"

namespace velodar::testservice {

class AuthServer : public PacketServer {
public:
    AuthServer(UserTable& users, TicketBook& tickets);
    ~AuthServer() override;

    // The next `times` requests are answered with `status`.
    void ForceStatus(int8_t status, int times = -1);
    void ClearForcedStatus();

protected:
    bool OnPacket(int connectionId, const Packet& packet) override;

private:
    UserTable& m_users;
    TicketBook& m_tickets;

    std::mutex m_stateMutex; // protects the two below
    bool m_forced = false;
    int8_t m_forcedStatus = 0;
    int m_forcedTimes = 0;
};

} // namespace velodar::testservice
