#pragma once
// The list (session) server: logs users in against the UserTable, builds the
// online server list from the logged-in users (the peer address of their
// connection, the ports of their login record) and from entries a test adds,
// hands it out in pages, sends the account record, relays notes between
// users and lets a test push notices, notes and balances.
//
// What it answers:
//   1001 login (exactly 115 bytes)  -> 1002 status; when accepted also 2007
//        account record, then every note kept for the user (2019)
//   2001 page request (u32 start)   -> 2003 (u32 next start, u8 n, n x 96)
//   2015 power mode (u32)           -> nothing; becomes the list's icon flag
//   2017 note (recipient, n, text)  -> 2019 to the recipient when online,
//                                      else kept until the recipient logs in
//   3000 keep-alive, 5 logout       -> nothing (logout takes the user off the list)
// A payload shorter or longer than its fields, or a request before an
// accepted login, ends the connection with an error in the log.
//
// Login statuses: a scripted refusal first; -4 when a required version is
// set and differs; -2 for an unknown ID, a wrong password or a second
// password field that does not decipher to the first; for an ID already
// online -3, or (KickOld) notice -1 to the old connection and acceptance.
// Thread-safe; see PacketServer for the threads.

#include "service/LoginRecord.h"
#include "service/PacketServer.h"
#include "service/ServerRecord.h"
#include "service/UserTable.h"

#include <map>
#include <optional>

namespace velodar::testservice {

struct RelayedNote {
    std::string from;
    std::string to;
    std::string text;
    bool delivered = false;
};

class ListServer : public PacketServer {
public:
    enum class DuplicateLogin { Refuse, KickOld };

    explicit ListServer(UserTable& users);
    ~ListServer() override;

    // Settings (any time; they apply to the next login).
    void SetPassPhrase(const std::string& passPhrase);
    void SetCheckCipherField(bool check);
    void SetRequiredVersion(std::optional<uint32_t> version);
    void SetDuplicateLogin(DuplicateLogin policy);
    void SetListIncludesRequester(bool include);
    void SetSendAccountOnLogin(bool send);
    // The next `times` logins of `userId` ("" = any user) are answered with
    // `status` (negative) whatever their credentials.
    void RefuseLogin(int8_t status, const std::string& userId = "", int times = -1);
    void ClearLoginRefusals();

    // Entries listed ahead of the logged-in users, without a connection.
    void AddListedServer(const ServerRecord& record);
    void ClearListedServers();

    // Pushes to a logged-in user; false when the user is not online.
    bool PushNotice(const std::string& userId, uint32_t value);
    bool PushNote(const std::string& toUser, const std::string& fromUser, const std::string& text);
    bool PushBalance(const std::string& userId, int64_t balance);
    bool PushAccountRecord(const std::string& userId);
    bool SendRawToUser(const std::string& userId, const std::vector<uint8_t>& bytes);
    // While the returned lock lives nothing is sent to that user: answers
    // and pushes wait behind it, in order, and leave when it ends. A test
    // holds them to look at a state the answer would end. Empty when the
    // user is not online.
    std::unique_lock<std::recursive_mutex> HoldSendsTo(const std::string& userId);
    bool DropUser(const std::string& userId);

    // What the server knows.
    std::vector<std::string> OnlineUsers() const;
    bool IsOnline(const std::string& userId) const;
    bool WaitForLogin(const std::string& userId, int timeoutMs) const;
    bool WaitForOffline(const std::string& userId, int timeoutMs) const;
    // The last login record received for that ID (accepted or not).
    std::optional<LoginRecord> LastLoginRecord(const std::string& userId) const;
    std::vector<int8_t> LoginStatuses(const std::string& userId) const;
    std::optional<uint32_t> PowerMode(const std::string& userId) const;
    // Every power mode report received from that ID, in order.
    std::vector<uint32_t> PowerModeReports(const std::string& userId) const;
    std::vector<RelayedNote> Notes() const;
    // The list as a request would see it now (requester included).
    std::vector<ServerRecord> ServerList() const;
    int ConnectionOf(const std::string& userId) const; // -1 when offline

protected:
    bool OnPacket(int connectionId, const Packet& packet) override;
    void OnClosed(int connectionId) override;

private:
    struct Online {
        std::string userId;
        uint64_t order = 0; // login sequence, the list order
        ServerRecord record;
        uint32_t powerMode = 0;
        bool ready = false; // login answer sent; pushes go only to ready users
    };
    struct Refusal {
        int8_t status = -1;
        int times = -1;
    };

    bool HandleLogin(int connectionId, const Packet& packet);
    bool HandleListRequest(int connectionId, const Packet& packet);
    bool HandlePowerMode(int connectionId, const Packet& packet);
    bool HandleNote(int connectionId, const Packet& packet);
    int8_t DecideLogin(const LoginRecord& rec, int connectionId, int* kickConnection);
    std::vector<uint8_t> AccountRecordFor(const std::string& userId) const;
    std::vector<ServerRecord> ListFor(int requester) const; // caller holds m_stateMutex
    bool SendNoteArrival(int connectionId, const std::string& from, const std::string& text);

    UserTable& m_users;

    // Protects everything below. Outermost: the PacketServer's locks may be
    // taken under it, never the reverse, and no packet is sent under it.
    mutable std::mutex m_stateMutex;
    std::string m_passPhrase;
    bool m_checkCipher = true;
    std::optional<uint32_t> m_requiredVersion;
    DuplicateLogin m_duplicate = DuplicateLogin::Refuse;
    bool m_includeRequester = true;
    bool m_sendAccount = true;
    std::map<std::string, Refusal> m_refusals; // "" = any user
    std::vector<ServerRecord> m_listed;
    std::map<int, Online> m_online;            // by connection
    uint64_t m_loginSeq = 0;
    std::map<int, std::vector<ServerRecord>> m_pageSnapshots; // by connection
    std::map<std::string, LoginRecord> m_lastLogin;
    std::map<std::string, std::vector<uint32_t>> m_powerReports;
    std::map<std::string, std::vector<int8_t>> m_statuses;
    std::vector<RelayedNote> m_notes;
};

} // namespace velodar::testservice
