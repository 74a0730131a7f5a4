/*
 * Answers each login packet with a payment ticket. It reads the 56-byte request and takes its
 * status from a scripted override if one is set, otherwise from the user table's checks. A ticket
 * is issued only when the status is not negative, and the reply carries status, ticket number and
 * value. ForceStatus and the packet handler share the override under m_stateMutex.
 */
#include "service/AuthServer.h"

#include "service/ServiceCodes.h"
#include "service/Wire.h"

namespace velodar::testservice {

AuthServer::AuthServer(UserTable& users, TicketBook& tickets) : m_users(users), m_tickets(tickets) {}

AuthServer::~AuthServer() {
    Stop();
}

void AuthServer::ForceStatus(int8_t status, int times) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // A times of 0 ends forcing at once; a negative times, the default -1, forces every request
    // until ClearForcedStatus.
    m_forced = times != 0;
    m_forcedStatus = status;
    m_forcedTimes = times;
}

void AuthServer::ClearForcedStatus() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_forced = false;
}

bool AuthServer::OnPacket(int connectionId, const Packet& packet) {
    // Other codes are ignored and the connection stays open.
    if (packet.code != code::kLogin)
        return true;
    // The request is 20 + 12 + 20 + 4 = 56 bytes; returning false ends the connection.
    if (packet.payload.size() != 56) {
        RecordError(connectionId, "ticket request of " + std::to_string(packet.payload.size()) + " bytes");
        return false;
    }
    WireReader r(packet.payload);
    const std::string own = r.Text(20);
    const std::string password = r.Text(12);
    const std::string owner = r.Text(20);
    const uint32_t points = r.U32();

    int8_t status = 0;
    bool forced = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_forced) {
            forced = true;
            status = m_forcedStatus;
            // Countdown: a times of 2 leaves 1 after the first request and clears forcing after
            // the second. Negative counts never change.
            if (m_forcedTimes > 0 && --m_forcedTimes == 0)
                m_forced = false;
        }
    }
    // The checks run in order, and the first failing one sets the status.
    if (!forced) {
        if (!m_users.CheckPassword(own, password))
            status = -3;
        else if (!m_users.Find(owner))
            status = -5;
        else if (m_users.Balance(own).value_or(0) < static_cast<int64_t>(points))
            status = -4;
    }
    Ticket ticket;
    if (status >= 0)
        ticket = m_tickets.Issue(own, owner, points);
    // The connection is tagged with the requester's ID even when the request is refused.
    SetUser(connectionId, own);

    WireWriter w;
    w.I8(status);
    w.U64(ticket.number);
    w.U32(ticket.value);
    return SendPacket(connectionId, code::kLoginAnswer, w.Take());
}

} // namespace velodar::testservice
