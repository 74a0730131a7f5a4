/*
 * Plays the cash server. A connection logs in with ID and password, then may check or pay tickets
 * issued by the authentication server and ask for the owner's balance. m_loggedIn maps connection
 * to user; logout or close clears its entry, and every login change calls NotifyChange. Scripted
 * refusals per user and forced statuses per request code override the normal checks, counting down
 * as AuthServer's do. All shared maps are guarded by m_stateMutex, which is held while Settle
 * runs.
 */
#include "service/CashServer.h"

#include "service/ServiceCodes.h"
#include "service/Wire.h"

namespace velodar::testservice {

CashServer::CashServer(UserTable& users, TicketBook& tickets) : m_users(users), m_tickets(tickets) {}

CashServer::~CashServer() {
    Stop();
}

void CashServer::RefuseLogin(int8_t status, const std::string& userId, int times) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // A refusal stored under the empty ID applies to every user; a second call for the same ID
    // replaces the first.
    m_refusals[userId] = Forced{status, times};
}

void CashServer::ClearLoginRefusals() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_refusals.clear();
}

void CashServer::ForceStatus(uint16_t requestCode, int8_t status, int times) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_forced[requestCode] = Forced{status, times};
}

void CashServer::ClearForcedStatus() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_forced.clear();
}

// Returns the first connection found logged in as the user, or -1 if there is none.
int CashServer::ConnectionOf(const std::string& userId) const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    for (const auto& [id, user] : m_loggedIn)
        if (user == userId)
            return id;
    return -1;
}

bool CashServer::IsLoggedIn(const std::string& userId) const {
    return ConnectionOf(userId) >= 0;
}

bool CashServer::WaitForLogin(const std::string& userId, int timeoutMs) const {
    return WaitUntil([&] { return IsLoggedIn(userId); }, timeoutMs);
}

bool CashServer::DropUser(const std::string& userId) {
    // The lookup takes m_stateMutex itself, and the drop happens after it is released; std::mutex
    // is not recursive, so nesting them would deadlock.
    int conn = ConnectionOf(userId);
    if (conn < 0)
        return false;
    DropConnection(conn);
    return true;
}

size_t CashServer::LoginCount(const std::string& userId) const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    auto it = m_loginCount.find(userId);
    return it == m_loginCount.end() ? 0 : it->second;
}

void CashServer::OnClosed(int connectionId) {
    {
        // The entry is erased under the lock, and NotifyChange is called after the lock is
        // released.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_loggedIn.erase(connectionId);
    }
    NotifyChange();
}

bool CashServer::OnPacket(int connectionId, const Packet& packet) {
    if (packet.code == code::kLogin)
        return HandleLogin(connectionId, packet);
    if (packet.code == code::kKeepAlive)
        return true;
    // The owner is copied out and the lock released first, because HandleTicket locks m_stateMutex
    // again.
    std::string owner;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        auto it = m_loggedIn.find(connectionId);
        if (it != m_loggedIn.end())
            owner = it->second;
    }
    switch (packet.code) {
    case code::kPointCheck:
    case code::kPayment:
    case code::kBalanceRequest:
        // Any of these three requests arriving before login ends the connection.
        if (owner.empty()) {
            RecordError(connectionId, "request " + std::to_string(packet.code) + " before login");
            return false;
        }
        if (packet.code != code::kBalanceRequest)
            return HandleTicket(connectionId, packet, owner);
        if (!packet.payload.empty()) {
            RecordError(connectionId, "balance request with a payload");
            return false;
        }
        {
            WireWriter w;
            // A user missing from the table reports a balance of 0.
            w.I64(m_users.Balance(owner).value_or(0));
            return SendPacket(connectionId, code::kBalance, w.Take());
        }
    case code::kLogout: {
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_loggedIn.erase(connectionId);
        }
        NotifyChange();
        return true;
    }
    // Unknown codes are ignored and the connection is kept.
    default:
        return true;
    }
}

bool CashServer::HandleLogin(int connectionId, const Packet& packet) {
    // The login payload is 20 + 12 = 32 bytes.
    if (packet.payload.size() != 32) {
        RecordError(connectionId, "cash login of " + std::to_string(packet.payload.size()) + " bytes");
        return false;
    }
    WireReader r(packet.payload);
    const std::string id = r.Text(20);
    const std::string password = r.Text(12);
    int8_t status = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        bool refused = false;
        // The user's own refusal is tried first, then the catch-all empty key. The first match
        // sets the status and uses up one count.
        for (const std::string& key : {id, std::string()}) {
            auto it = m_refusals.find(key);
            if (it == m_refusals.end())
                continue;
            status = it->second.status;
            if (it->second.times > 0 && --it->second.times == 0)
                m_refusals.erase(it);
            refused = true;
            break;
        }
        // A scripted refusal skips the password check, so a refusal with a non-negative status
        // still logs the user in.
        if (!refused && !m_users.CheckPassword(id, password))
            status = -2;
        if (status >= 0) {
            m_loggedIn[connectionId] = id;
            ++m_loginCount[id];
        }
    }
    if (status >= 0)
        SetUser(connectionId, id);
    // The answer is the status as a single byte. A refused login keeps the connection open.
    SendPacket(connectionId, code::kLoginAnswer, {static_cast<uint8_t>(status)});
    NotifyChange();
    return true;
}

// The caller must hold m_stateMutex. Checks run in order, so the first failing one decides the
// code.
int8_t CashServer::Settle(uint16_t requestCode, const std::string& owner, const std::string& downloader,
                          uint64_t number, uint32_t value, uint32_t points) {
    auto forced = m_forced.find(requestCode);
    if (forced != m_forced.end()) {
        int8_t status = forced->second.status;
        if (forced->second.times > 0 && --forced->second.times == 0)
            m_forced.erase(forced);
        return status;
    }
    // A download that costs nothing carries no ticket: there is nothing to
    // check and nothing to move.
    if (number == 0 && points == 0)
        return 0;
    // Status -1 means the ticket is unknown, or its value or payer does not match the request.
    std::optional<Ticket> ticket = m_tickets.Find(number);
    if (!ticket || ticket->value != value || ticket->payer != downloader)
        return -1;
    if (ticket->payee != owner)
        return -2;
    if (ticket->paid)
        return -3;
    if (points > ticket->points)
        return -5;
    if (m_users.Balance(downloader).value_or(0) < static_cast<int64_t>(points))
        return -4;
    // A point check only counts the check; the ticket stays unpaid, so a later payment can still
    // settle it.
    if (requestCode == code::kPointCheck) {
        m_tickets.CountCheck(number);
        return 0;
    }
    // A failed transfer is reported like a short balance, as -4.
    if (!m_users.Transfer(downloader, owner, points))
        return -4;
    m_tickets.MarkPaid(number);
    return 0;
}

bool CashServer::HandleTicket(int connectionId, const Packet& packet, const std::string& owner) {
    if (packet.payload.size() != 36) {
        RecordError(connectionId, "ticket request of " + std::to_string(packet.payload.size()) + " bytes");
        return false;
    }
    WireReader r(packet.payload);
    const std::string downloader = r.Text(20);
    const uint32_t low = r.U32();
    const uint32_t high = r.U32();
    const uint32_t value = r.U32();
    const uint32_t points = r.U32();
    // The halves arrive low first, so low 5 and high 1 give 0x100000005.
    const uint64_t number = (static_cast<uint64_t>(high) << 32) | low;
    int8_t status;
    int64_t balance;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        status = Settle(packet.code, owner, downloader, number, value, points);
        // Read under the same lock, the balance already includes a transfer Settle just made.
        balance = m_users.Balance(owner).value_or(0);
    }
    WireWriter w;
    w.I8(status);
    w.Text(downloader, 20);
    w.U64(number);
    // The point check answer is 1 + 20 + 8 = 29 bytes. A payment answer adds the points granted (0
    // on refusal) and the balance, 41 bytes.
    if (packet.code == code::kPointCheck)
        return SendPacket(connectionId, code::kPointCheckAnswer, w.Take());
    w.U32(status >= 0 ? points : 0);
    w.I64(balance);
    return SendPacket(connectionId, code::kPaymentAnswer, w.Take());
}

} // namespace velodar::testservice
