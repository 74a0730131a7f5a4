#pragma once
// The session with the list (session) server, the service's directory:
// logs the user in with the 115-byte login record, fetches the online server
// list page by page into g_pServerList, receives the account record and the
// point balance, stores arriving notes (CNoteStore) and sends the user's
// own, passes server notices on and sends a keep-alive after
// g_Timing.listKeepAliveMs without one. Connecting and the thread are the
// base's (CCentralLink); one connection, no reconnect.
//
// Client to server: 1001 login (115 bytes), 5 logout, 2001 page request
// (u32 start), 2015 power mode (u32), 2017 note (char[20] recipient, u32 n,
// n bytes), 3000 keep-alive. Server to client: 1002 login answer (i8
// status), 2003 page (u32 next start, u8 n, n x 96-byte CServerRecord),
// 2007 account record, 2013 balance (i64), 2019 note (char[20] sender, u32
// n, n bytes), 4000 notice (u32). Little-endian; texts CP949 on the wire.
//
// Reports through the event sink: OnSessionProgress(1, 0) connected, (0, 0)
// the server cannot be reached, (2, status) login refused (status < 0: -1
// service failure, -2 wrong ID or password, -3 logged in already, -4 wrong
// program version), (3, 0) accepted; OnSessionLost(cause, 0) when the
// session ends without Stop (a refused login ends it too), the cause as
// CBufferedSocket::LossError gives it;
// OnServerListDone, OnAccountInfo, OnServerNotice(value) (-1: the same ID
// logged in elsewhere), OnNoteArrived, ShowNotifier (when PopupMsg is on),
// and log lines of RequestList.
//
// Every packet from the server is checked against the fields its handler
// reads: a shorter (or inconsistent) one ends the session as a failure.
//
// Threads: the requests only queue a packet and may be called from any
// thread (0, or -1 when nothing was queued). SetServer, Start and Stop from
// the controlling thread. The handlers run on the session thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/core/IUserQuestions.h"
#include "engine/net/CentralLink.h"

namespace velodar {

class CListSession : public CCentralLink {
public:
    // Message codes, client to server.
    static constexpr std::uint16_t kCodeLogout = 5;
    static constexpr std::uint16_t kCodeLogin = 1001;
    static constexpr std::uint16_t kCodeListRequest = 2001;
    static constexpr std::uint16_t kCodePowerMode = 2015;
    static constexpr std::uint16_t kCodeNote = 2017;
    static constexpr std::uint16_t kCodeKeepAlive = 3000;
    // Server to client.
    static constexpr std::uint16_t kCodeLoginAnswer = 1002;
    static constexpr std::uint16_t kCodeListPage = 2003;
    static constexpr std::uint16_t kCodeAccountRecord = 2007;
    static constexpr std::uint16_t kCodeBalance = 2013;
    static constexpr std::uint16_t kCodeNoteArrival = 2019;
    static constexpr std::uint16_t kCodeNotice = 4000;

    static constexpr int kLoginRecordSize = 115;
    // A page of exactly this many records asks for the next one.
    static constexpr int kPageRecords = 150;
    // Longest note text in CP949 bytes, both ways.
    static constexpr int kMaxNoteText = 200;

    // Queued packets wake the link, so a quiet link sleeps until its next
    // keep-alive instead of polling.
    CListSession() { SetWakeOnQueue(true); }
    ~CListSession() override;

    // Sends the login record with the credentials of this connection. The
    // ports are those of the own file server and the search responder as
    // getsockname gives them (network byte order); the title is the
    // ServerName setting (every "'" goes as a blank). The version comes
    // from the VERSION setting, the power mode from g_nQuickSend, the probe
    // results from g_bUdpReachable and g_nUdpResponseTime. Clears the
    // pending list request. -1 (nothing sent) also when a text has no CP949
    // form.
    int Login(std::uint8_t dataGroup, const std::string& title, std::uint16_t tcpPortNet,
              std::uint16_t udpPortNet);
    int Logout();
    // Asks for the page of the online server list from `start` on. Not
    // connected: logs it, asks `questions` (when given) whether to connect
    // and, on Yes, reports ShowLoginDialog; -1. start 0 empties the list
    // first, unless a list is being fetched already (then only a log line;
    // 0). Called from the user-interface thread.
    int RequestList(std::uint32_t start, IUserQuestions* questions = nullptr);
    int SendPowerMode(bool on);
    // The note goes as the recipient's 20-byte ID field and the text's
    // CP949 bytes; -1 and nothing queued when either has no CP949 form or
    // the text is longer than kMaxNoteText CP949 bytes (the receiver would
    // drop it).
    int SendNote(const std::string& recipient, const std::string& text);
    int SendKeepAlive();

    // 1 from a first-page request until the list's last page arrived.
    bool IsListPending() const { return m_listPending.load() != 0; }

protected:
    int OnPacket() override;
    void OnIdle() override;
    int IdleWaitMs() const override;
    void OnClose(int reason) override;
    void OnConnect(int ok, const char* userId, const char* password) override;

private:
    int SendListRequest(std::uint32_t start);
    int OnLoginAnswer(const std::uint8_t* payload, int length);
    int OnListPage(const std::uint8_t* payload, int length);
    int OnAccountRecord(const std::uint8_t* payload, int length);
    int OnBalance(const std::uint8_t* payload, int length);
    int OnNoteArrival(const std::uint8_t* payload, int length);
    int OnNotice(const std::uint8_t* payload, int length);

    // The credentials of the current connection, written on the session
    // thread, read by Login on another thread.
    mutable std::mutex m_credentialsLock; // guards m_loginId, m_loginPassword
    std::string m_loginId;
    std::string m_loginPassword;

    std::atomic<int> m_listPending{0};
    // The start of the last page request.
    std::atomic<std::uint32_t> m_lastListStart{0};
    // Session thread only.
    std::chrono::steady_clock::time_point m_lastKeepAlive{};
};

// The one list session of the process, created at start-up and kept for the
// whole run; null before.
extern CListSession* g_pListSession;

// Creates g_pListSession when there is none; returns it.
CListSession* CreateListSession();
// Stops and deletes g_pListSession (an orderly end, and between tests).
void DestroyListSession();

} // namespace velodar
