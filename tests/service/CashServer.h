#pragma once
// The cash server: logs the owner of a file server in, answers point checks
// and payments for the tickets the authentication server issued, and the
// balance request. Balances live in the shared UserTable.
//
// What it answers:
//   1001 login (ID[20], password[12])   -> 1002 status: 0, -2 wrong credentials,
//                                          or a scripted refusal
//   2001 point check, 2005 payment (downloader ID[20], ticket low, ticket high,
//        value, points: 36 bytes)       -> 2003 (status, ID[20], u64 ticket)
//                                       -> 2007 (status, ID[20], u64 ticket,
//                                          u32 points received, i64 balance)
//   2013 balance request                -> 2013 (i64 balance)
//   3000 keep-alive, 5 logout           -> nothing
// A check or payment is refused with -1 for a ticket nobody issued (or whose
// value or downloader differ), -2 when the ticket is for another server's
// owner, -3 when it was paid already, -4 when the downloader has fewer points
// than asked, -5 when more points are asked than the ticket was issued for.
// A payment moves the points from the downloader to the logged-in owner; the
// balance in its answer is the owner's new balance (the one the owner's
// program shows). Requests before the login end the connection.

#include "service/PacketServer.h"
#include "service/TicketBook.h"
#include "service/UserTable.h"

#include <map>

namespace velodar::testservice {

class CashServer : public PacketServer {
public:
    CashServer(UserTable& users, TicketBook& tickets);
    ~CashServer() override;

    // The next `times` logins of `userId` ("" = any) are refused with `status`.
    void RefuseLogin(int8_t status, const std::string& userId = "", int times = -1);
    void ClearLoginRefusals();
    // The next `times` point checks (2001) or payments (2005) are answered
    // with `status` and change nothing.
    void ForceStatus(uint16_t requestCode, int8_t status, int times = -1);
    void ClearForcedStatus();

    bool IsLoggedIn(const std::string& userId) const;
    bool WaitForLogin(const std::string& userId, int timeoutMs) const;
    int ConnectionOf(const std::string& userId) const; // -1 when not logged in
    bool DropUser(const std::string& userId);
    size_t LoginCount(const std::string& userId) const; // accepted logins so far

protected:
    bool OnPacket(int connectionId, const Packet& packet) override;
    void OnClosed(int connectionId) override;

private:
    struct Forced {
        int8_t status = -1;
        int times = -1;
    };

    bool HandleLogin(int connectionId, const Packet& packet);
    bool HandleTicket(int connectionId, const Packet& packet, const std::string& owner);
    int8_t Settle(uint16_t requestCode, const std::string& owner, const std::string& downloader, uint64_t number,
                  uint32_t value, uint32_t points);

    UserTable& m_users;
    TicketBook& m_tickets;

    // Protects everything below. Outermost: the PacketServer's locks and the
    // tables' locks may be taken under it; no packet is sent under it. It
    // also makes a check and its settlement one step.
    mutable std::mutex m_stateMutex;
    std::map<std::string, Forced> m_refusals;
    std::map<uint16_t, Forced> m_forced;
    std::map<int, std::string> m_loggedIn; // by connection
    std::map<std::string, size_t> m_loginCount;
};

} // namespace velodar::testservice
