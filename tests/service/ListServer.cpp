/*
 * Plays the list server for tests. It logs users in and keeps the online ones in m_online, keyed
 * by connection. It hands out the server list in pages, records power-mode reports and relays
 * notes between users. OnPacket dispatches by code; a refused login is answered with a status,
 * while a malformed request records an error and returns false. Tests steer it through setters,
 * refusals and listed servers, and push packets to the connection that ConnectionOf finds.
 * m_stateMutex guards all the tables, and every send happens after it is released.
 */
#include "service/ListServer.h"

#include "service/PasswordCipher.h"
#include "service/ServiceCodes.h"
#include "service/Wire.h"

#include <algorithm>
#include <ctime>

namespace velodar::testservice {

namespace {

std::vector<uint8_t> U32Payload(uint32_t v) {
    WireWriter w;
    w.U32(v);
    return w.Take();
}

} // namespace

ListServer::ListServer(UserTable& users) : m_users(users), m_passPhrase(kDefaultPassPhrase) {}

ListServer::~ListServer() {
    Stop();
}

void ListServer::SetPassPhrase(const std::string& passPhrase) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_passPhrase = passPhrase;
}

void ListServer::SetCheckCipherField(bool check) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_checkCipher = check;
}

void ListServer::SetRequiredVersion(std::optional<uint32_t> version) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_requiredVersion = version;
}

void ListServer::SetDuplicateLogin(DuplicateLogin policy) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_duplicate = policy;
}

void ListServer::SetListIncludesRequester(bool include) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_includeRequester = include;
}

void ListServer::SetSendAccountOnLogin(bool send) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_sendAccount = send;
}

// An empty userId makes the refusal apply to any user; DecideLogin tries the user's own entry
// first. A later call for the same key replaces the earlier entry.
void ListServer::RefuseLogin(int8_t status, const std::string& userId, int times) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_refusals[userId] = Refusal{status, times};
}

void ListServer::ClearLoginRefusals() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_refusals.clear();
}

void ListServer::AddListedServer(const ServerRecord& record) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_listed.push_back(record);
}

void ListServer::ClearListedServers() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_listed.clear();
}

// Returns a lock that owns nothing when the user is not logged in. Otherwise it holds that
// connection's sends in the way HandleLogin relies on.
std::unique_lock<std::recursive_mutex> ListServer::HoldSendsTo(const std::string& userId) {
    const int conn = ConnectionOf(userId);
    if (conn < 0)
        return {};
    return HoldSends(conn);
}

// Only entries marked ready count, so a user whose login answer is still being prepared is offline
// here. With several ready entries for one ID, the lowest connection number wins, because std::map
// iterates in key order.
int ListServer::ConnectionOf(const std::string& userId) const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    for (const auto& [id, online] : m_online)
        if (online.ready && online.userId == userId)
            return id;
    return -1;
}

// The connection is looked up under m_stateMutex and used after the lock is released, so the send
// itself happens outside the lock. Returns false when the user is not ready online.
bool ListServer::PushNotice(const std::string& userId, uint32_t value) {
    int conn = ConnectionOf(userId);
    return conn >= 0 && SendPacket(conn, code::kNotice, U32Payload(value));
}

bool ListServer::PushNote(const std::string& toUser, const std::string& fromUser, const std::string& text) {
    int conn = ConnectionOf(toUser);
    return conn >= 0 && SendNoteArrival(conn, fromUser, text);
}

bool ListServer::PushBalance(const std::string& userId, int64_t balance) {
    int conn = ConnectionOf(userId);
    if (conn < 0)
        return false;
    WireWriter w;
    w.I64(balance);
    return SendPacket(conn, code::kBalance, w.Take());
}

bool ListServer::PushAccountRecord(const std::string& userId) {
    int conn = ConnectionOf(userId);
    return conn >= 0 && SendPacket(conn, code::kAccountRecord, AccountRecordFor(userId));
}

bool ListServer::SendRawToUser(const std::string& userId, const std::vector<uint8_t>& bytes) {
    int conn = ConnectionOf(userId);
    return conn >= 0 && SendRaw(conn, bytes);
}

bool ListServer::DropUser(const std::string& userId) {
    int conn = ConnectionOf(userId);
    if (conn < 0)
        return false;
    DropConnection(conn);
    return true;
}

// Ready users come out in login order, set from m_loginSeq, not in connection order.
std::vector<std::string> ListServer::OnlineUsers() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    std::vector<const Online*> sorted;
    for (const auto& [id, online] : m_online)
        if (online.ready)
            sorted.push_back(&online);
    std::sort(sorted.begin(), sorted.end(), [](const Online* a, const Online* b) { return a->order < b->order; });
    std::vector<std::string> ids;
    for (const Online* o : sorted)
        ids.push_back(o->userId);
    return ids;
}

bool ListServer::IsOnline(const std::string& userId) const {
    return ConnectionOf(userId) >= 0;
}

bool ListServer::WaitForLogin(const std::string& userId, int timeoutMs) const {
    return WaitUntil([&] { return IsOnline(userId); }, timeoutMs);
}

bool ListServer::WaitForOffline(const std::string& userId, int timeoutMs) const {
    return WaitUntil([&] { return !IsOnline(userId); }, timeoutMs);
}

std::optional<LoginRecord> ListServer::LastLoginRecord(const std::string& userId) const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    auto it = m_lastLogin.find(userId);
    if (it == m_lastLogin.end())
        return std::nullopt;
    return it->second;
}

std::vector<int8_t> ListServer::LoginStatuses(const std::string& userId) const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    auto it = m_statuses.find(userId);
    return it == m_statuses.end() ? std::vector<int8_t>() : it->second;
}

// Unlike ConnectionOf, this also finds entries not yet marked ready. The mode from the login
// record is therefore visible as soon as the login is accepted.
std::optional<uint32_t> ListServer::PowerMode(const std::string& userId) const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    for (const auto& [id, online] : m_online)
        if (online.userId == userId)
            return online.powerMode;
    return std::nullopt;
}

std::vector<uint32_t> ListServer::PowerModeReports(const std::string& userId) const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    const auto it = m_powerReports.find(userId);
    return it == m_powerReports.end() ? std::vector<uint32_t>() : it->second;
}

std::vector<RelayedNote> ListServer::Notes() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_notes;
}

// -1 is the value ConnectionOf gives for no connection, so no online user is left out.
std::vector<ServerRecord> ListServer::ServerList() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return ListFor(-1);
}

// The caller must hold m_stateMutex. Test-added servers come first, then online users in login
// order. The requester's own entry is left out unless m_includeRequester is set. Unlike
// OnlineUsers, this also lists entries that are not yet ready.
std::vector<ServerRecord> ListServer::ListFor(int requester) const {
    std::vector<ServerRecord> list = m_listed;
    std::vector<const Online*> sorted;
    for (const auto& [id, online] : m_online)
        if (m_includeRequester || id != requester)
            sorted.push_back(&online);
    std::sort(sorted.begin(), sorted.end(), [](const Online* a, const Online* b) { return a->order < b->order; });
    for (const Online* o : sorted)
        list.push_back(o->record);
    return list;
}

// An unknown user gets a default UserAccount instead of failing. Layout: the ID text of width 20,
// an i64 balance, four account u32 fields and a trailing zero u32.
std::vector<uint8_t> ListServer::AccountRecordFor(const std::string& userId) const {
    UserAccount account = m_users.Find(userId).value_or(UserAccount{});
    WireWriter w;
    w.Text(userId, 20); // ignored by the client; the ID reads best in a dump
    w.I64(account.balance);
    w.U32(account.age);
    w.U32(account.accountValue);
    w.U32(account.warnings);
    w.U32(account.restrictedSince);
    w.U32(0);
    return w.Take();
}

// Layout: the sender ID text of width 20, a u32 byte count, then the text bytes with no
// terminator.
bool ListServer::SendNoteArrival(int connectionId, const std::string& from, const std::string& text) {
    WireWriter w;
    w.Text(from, 20);
    w.U32(static_cast<uint32_t>(text.size()));
    w.Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return SendPacket(connectionId, code::kNoteArrival, w.Take());
}

bool ListServer::OnPacket(int connectionId, const Packet& packet) {
    switch (packet.code) {
    case code::kLogin:
        return HandleLogin(connectionId, packet);
    case code::kListRequest:
        return HandleListRequest(connectionId, packet);
    case code::kPowerMode:
        return HandlePowerMode(connectionId, packet);
    case code::kNoteSend:
        return HandleNote(connectionId, packet);
    // Logout removes the user and any page snapshot but leaves the connection open. OnClosed later
    // repeats the same erases, which change nothing for keys already gone.
    case code::kLogout: {
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_online.erase(connectionId);
            m_pageSnapshots.erase(connectionId);
        }
        NotifyChange();
        return true;
    }
    default:
        return true; // keep-alives and anything unknown need no answer
    }
}

void ListServer::OnClosed(int connectionId) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_online.erase(connectionId);
        m_pageSnapshots.erase(connectionId);
    }
    NotifyChange();
}

int8_t ListServer::DecideLogin(const LoginRecord& rec, int connectionId, int* kickConnection) {
    // Called with m_stateMutex held. The user's own refusal entry is checked first, then the
    // catch-all empty key. A refusal ends the decision before the version, password or duplicate
    // checks run.
    for (const std::string& key : {rec.userId, std::string()}) {
        auto it = m_refusals.find(key);
        if (it == m_refusals.end())
            continue;
        int8_t status = it->second.status;
        // A positive count is used up one login at a time, and the entry is removed on reaching
        // zero; -1 never runs out.
        if (it->second.times > 0 && --it->second.times == 0)
            m_refusals.erase(it);
        return status;
    }
    // The order of the checks decides which status a test sees: a wrong version gives -4 even when
    // the password is wrong too.
    if (m_requiredVersion && *m_requiredVersion != rec.version)
        return -4;
    if (!m_users.CheckPassword(rec.userId, rec.password))
        return -2;
    // Both password tests return -2, so a test cannot tell a wrong password from a wrong cipher
    // field by the status alone.
    if (m_checkCipher && ApplyPasswordCipher(m_passPhrase, rec.passwordField) != rec.cipherField)
        return -2;
    // Any other connection with this ID counts, whether ready or not. Under Refuse the new login
    // gets -3. Otherwise the last such connection found is kicked, which with two old connections
    // is the higher-numbered one.
    for (const auto& [id, online] : m_online) {
        if (id == connectionId || online.userId != rec.userId)
            continue;
        if (m_duplicate == DuplicateLogin::Refuse)
            return -3;
        *kickConnection = id;
    }
    return 0;
}

bool ListServer::HandleLogin(int connectionId, const Packet& packet) {
    LoginRecord rec;
    if (!ParseLoginRecord(packet.payload, &rec)) {
        RecordError(connectionId, "login record of " + std::to_string(packet.payload.size()) + " bytes");
        return false;
    }
    const uint32_t peerIp = PeerIpOf(connectionId);
    int kick = -1;
    int8_t status;
    bool sendAccount;
    std::vector<RelayedNote> pending;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The record is stored before the decision, so tests also see what refused logins sent.
        // m_statuses keeps every status in arrival order.
        m_lastLogin[rec.userId] = rec;
        status = DecideLogin(rec, connectionId, &kick);
        m_statuses[rec.userId].push_back(status);
        sendAccount = m_sendAccount;
        if (status >= 0) {
            // The kicked entry is removed under the same lock that adds the new one, so no reader
            // ever sees both connections online for this ID.
            if (kick >= 0)
                m_online.erase(kick);
            UserAccount account = m_users.Find(rec.userId).value_or(UserAccount{});
            Online online;
            online.userId = rec.userId;
            // m_loginSeq only grows, so a user who logs in again moves to the end of the list
            // order.
            online.order = ++m_loginSeq;
            online.powerMode = rec.powerMode;
            ServerRecord& r = online.record;
            r.channel = account.channel;
            r.category = static_cast<int8_t>(rec.dataGroup);
            r.userId = rec.userId;
            r.title = rec.title;
            // openedAt is wall-clock seconds at acceptance. ipv4 comes from the connection's peer,
            // not from the login record.
            r.openedAt = static_cast<uint32_t>(std::time(nullptr));
            r.ipv4 = peerIp;
            r.tcpPort = rec.tcpPort;
            r.udpPort = rec.udpPort;
            r.iconFlag = rec.powerMode;
            r.shareable = account.shareable;
            r.ping = account.ping;
            m_online[connectionId] = online;
            // Waiting notes are marked delivered while still under the lock, so a second login
            // cannot also collect them. They are sent below, after the answer.
            for (auto& note : m_notes)
                if (!note.delivered && note.to == rec.userId) {
                    pending.push_back(note);
                    note.delivered = true;
                }
        }
    }
    // The old connection is sent notice 0xFFFFFFFF but is not closed here.
    if (kick >= 0)
        SendPacket(kick, code::kNotice, U32Payload(0xFFFFFFFFu));
    if (status < 0) {
        // A refusal is a single status byte. No online entry was created, and returning true keeps
        // the connection open.
        SendPacket(connectionId, code::kLoginAnswer, {static_cast<uint8_t>(status)});
        NotifyChange();
        return true; // the client ends the conversation; closing first could cut the answer
    }
    {
        // The user counts as online before the answer leaves, so a test that
        // saw the answer finds the user; pushes from other threads wait
        // behind the answer, the account record and the kept notes.
        auto hold = HoldSends(connectionId);
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            auto it = m_online.find(connectionId);
            // The entry may already be gone if a logout or close ran in between; it is then simply
            // not marked ready.
            if (it != m_online.end())
                it->second.ready = true;
        }
        SetUser(connectionId, rec.userId);
        SendPacket(connectionId, code::kLoginAnswer, {static_cast<uint8_t>(status)});
        if (sendAccount)
            SendPacket(connectionId, code::kAccountRecord, AccountRecordFor(rec.userId));
        for (const auto& note : pending)
            SendNoteArrival(connectionId, note.from, note.text);
    }
    NotifyChange();
    return true;
}

bool ListServer::HandleListRequest(int connectionId, const Packet& packet) {
    if (packet.payload.size() != 4) {
        RecordError(connectionId, "page request of " + std::to_string(packet.payload.size()) + " bytes");
        return false;
    }
    // start is the index of the first record wanted; 0 always takes a fresh snapshot.
    const uint32_t start = WireReader(packet.payload).U32();
    std::vector<uint8_t> page;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // page stays empty only for a requester that is not logged in, because a real page holds
        // at least its five header bytes.
        if (!m_online.count(connectionId)) {
            page.clear();
        } else {
            // A list is cut from one picture taken at its first page, so a
            // login between two pages neither repeats nor skips anybody.
            auto snap = m_pageSnapshots.find(connectionId);
            if (start == 0 || snap == m_pageSnapshots.end())
                snap = m_pageSnapshots.insert_or_assign(connectionId, ListFor(connectionId)).first;
            const std::vector<ServerRecord>& list = snap->second;
            // Clamping makes a start past the end give an empty page. With 7 entries and start 10,
            // from is 7 and count is 0, so the answer says 7 with no records.
            const size_t from = std::min<size_t>(start, list.size());
            const size_t count = std::min(kServerListPageSize, list.size() - from);
            WireWriter w;
            // The first field is the index to ask for next, followed by the record count as a
            // single byte.
            w.U32(static_cast<uint32_t>(from + count));
            w.U8(static_cast<uint8_t>(count));
            for (size_t i = from; i < from + count; ++i) {
                std::vector<uint8_t> rec = EncodeServerRecord(list[i]);
                w.Bytes(rec.data(), rec.size());
            }
            page = w.Take();
        }
    }
    if (page.empty()) {
        RecordError(connectionId, "page request before login");
        return false;
    }
    return SendPacket(connectionId, code::kListPage, page);
}

bool ListServer::HandlePowerMode(int connectionId, const Packet& packet) {
    if (packet.payload.size() != 4) {
        RecordError(connectionId, "power mode of " + std::to_string(packet.payload.size()) + " bytes");
        return false;
    }
    const uint32_t mode = WireReader(packet.payload).U32();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        auto it = m_online.find(connectionId);
        if (it == m_online.end()) {
            RecordError(connectionId, "power mode before login");
            return false;
        }
        // Every report is kept per user, repeats included. The icon flag in later lists follows
        // the newest mode, but a page snapshot already taken keeps the old flag.
        it->second.powerMode = mode;
        m_powerReports[it->second.userId].push_back(mode);
        it->second.record.iconFlag = mode;
    }
    NotifyChange();
    return true;
}

bool ListServer::HandleNote(int connectionId, const Packet& packet) {
    WireReader r(packet.payload);
    const std::string to = r.Text(20);
    const uint32_t length = r.U32();
    // The text length must match the bytes left exactly, so a short or padded payload is refused.
    // Ok() catches a payload too short for the fixed fields.
    if (!r.Ok() || r.Remaining() != length) {
        RecordError(connectionId, "note of " + std::to_string(packet.payload.size()) + " bytes");
        return false;
    }
    std::vector<uint8_t> text = r.Bytes(length);
    RelayedNote note;
    note.to = to;
    note.text.assign(text.begin(), text.end());
    int target = -1;
    size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The sender only needs an online entry, ready or not. A sender without one leaves
        // note.from empty, and nothing is stored.
        auto self = m_online.find(connectionId);
        if (self != m_online.end()) {
            note.from = self->second.userId;
            // With several ready connections for the recipient, the last one in connection order
            // gets the note.
            for (const auto& [id, online] : m_online)
                if (online.ready && online.userId == to)
                    target = id;
            // A note that finds no ready recipient stays in m_notes undelivered and is sent at the
            // recipient's next accepted login.
            note.delivered = target >= 0;
            index = m_notes.size();
            m_notes.push_back(note);
        }
    }
    if (note.from.empty()) {
        RecordError(connectionId, "note before login");
        return false;
    }
    // If the send fails, the note is marked undelivered again, so the recipient's next accepted
    // login picks it up.
    if (target >= 0 && !SendNoteArrival(target, note.from, note.text)) {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_notes[index].delivered = false;
    }
    NotifyChange();
    return true;
}

} // namespace velodar::testservice
