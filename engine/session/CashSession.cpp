/*
 * Runs the conversation with the cash server on top of the server session base. Requests are
 * packed as little-endian payloads with fixed text fields. On the session thread, OnPacket routes
 * each answer by its code to a handler that checks the length: ticket answers go to the waiter
 * entered in the point-check or payment wait map, and balances go to the point account. OnConnect
 * stores the credentials and sends the login, and OnLoginAnswer reports acceptance unless a silent
 * reconnect is under way. IdleWaitMs and OnIdle together send a keep-alive once the quiet time
 * since the last keep-alive or connect has passed.
 */
#include "engine/session/CashSession.h"

#include <array>
#include <cerrno>

#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/session/PointAccount.h"
#include "engine/session/TransferIdMap.h"
#include "platform/text/Cp949.h"

namespace velodar {

CCashSession* g_pCashSession = nullptr;

namespace {

// Message codes of the cash conversation.
constexpr std::uint16_t kCodeLogout = 5;
constexpr std::uint16_t kCodeLogin = 1001;
constexpr std::uint16_t kCodeLoginAnswer = 1002;
constexpr std::uint16_t kCodePointCheck = 2001;
constexpr std::uint16_t kCodePointCheckAnswer = 2003;
constexpr std::uint16_t kCodePayment = 2005;
constexpr std::uint16_t kCodePaymentAnswer = 2007;
constexpr std::uint16_t kCodeBalance = 2013;
constexpr std::uint16_t kCodeKeepAlive = 3000;

// Fixed text fields: user IDs and the password as typed.
constexpr std::size_t kIdField = 20;
constexpr std::size_t kPasswordField = 12;

// Both ticket answers: status, the downloader's ID (not read), the ticket.
constexpr int kTicketOffset = 1 + kIdField;
// Worked sizes: the ticket starts at 1 + 20 = 21, so a point check answer needs 29 bytes and a
// payment answer 29 + 4 + 8 = 41.
constexpr int kPointCheckAnswerSize = kTicketOffset + 8;
// The payment answer adds the points received and the new balance.
constexpr int kPaymentAnswerSize = kPointCheckAnswerSize + 4 + 8;

// Little-endian: bytes 10 00 00 00 give 16.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The low word comes first; the high 32 bits are read from p + 4.
std::uint64_t ReadU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(ReadU32(p)) | (static_cast<std::uint64_t>(ReadU32(p + 4)) << 32);
}

void WriteU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

CCashSession::~CCashSession() {
    StopThread();
}

// At most one session is created; later calls return the existing one.
CCashSession* CreateCashSession() {
    if (!g_pCashSession)
        g_pCashSession = new CCashSession;
    return g_pCashSession;
}

void DestroyCashSession() {
    // The destructor stops the session thread before the members are destroyed.
    delete g_pCashSession;
    g_pCashSession = nullptr;
}

int CCashSession::Login() {
    // The login payload is the 20-byte ID field followed by the 12-byte password field, 32 bytes
    // in all.
    std::array<std::uint8_t, kIdField + kPasswordField> payload{};
    char* field = reinterpret_cast<char*>(payload.data());
    PutFixedField(field, kIdField, m_loginId);
    PutFixedField(field + kIdField, kPasswordField, m_loginPassword);
    return SendPacket(static_cast<std::uint16_t>(payload.size()), kCodeLogin, payload.data());
}

int CCashSession::SendTicketRequest(std::uint16_t code, const char* peerId, std::uint32_t ticketLow,
                                    std::uint32_t ticketHigh, std::uint32_t points, std::uint32_t value) {
    // Layout of the 36 bytes: ID at 0..19, ticket low at 20, ticket high at 24, value at 28,
    // points at 32.
    std::array<std::uint8_t, kIdField + 16> payload{};
    // An ID without a CP949 form cannot be named to the server.
    if (PutFixedField(reinterpret_cast<char*>(payload.data()), kIdField, peerId ? peerId : "") < 0)
        return -1;
    WriteU32(payload.data() + 20, ticketLow);
    WriteU32(payload.data() + 24, ticketHigh);
    // On the wire the value comes before the points.
    WriteU32(payload.data() + 28, value);
    WriteU32(payload.data() + 32, points);
    return SendPacketWaiting(static_cast<std::uint16_t>(payload.size()), code, payload.data(), kRingWaitMs);
}

int CCashSession::RequestPointCheck(const char* peerId, std::uint32_t ticketLow, std::uint32_t ticketHigh,
                                    std::uint32_t points, std::uint32_t value) {
    return SendTicketRequest(kCodePointCheck, peerId, ticketLow, ticketHigh, points, value);
}

int CCashSession::RequestPayment(const char* peerId, std::uint32_t ticketLow, std::uint32_t ticketHigh,
                                 std::uint32_t points, std::uint32_t value) {
    return SendTicketRequest(kCodePayment, peerId, ticketLow, ticketHigh, points, value);
}

int CCashSession::RequestBalance() {
    // Balance, logout and keep-alive messages carry no payload.
    return SendPacket(0, kCodeBalance, nullptr);
}

int CCashSession::Logout() {
    return SendPacket(0, kCodeLogout, nullptr);
}

int CCashSession::SendKeepAlive() {
    return SendPacket(0, kCodeKeepAlive, nullptr);
}

void CCashSession::OnConnect(int ok, const char* userId, const char* password) {
    // The credentials are stored first, so the Login called below sends this connection's ID and
    // password.
    m_loginId = userId ? userId : "";
    m_loginPassword = password ? password : "";
    // The session counts as connected again; a stop that cleared the flag
    // meanwhile must stay in force, so only a set flag is set.
    int running = m_running.load();
    // compare_exchange_strong stores 1 only if m_running still holds the value just read; a stop
    // that stored 0 in between makes the exchange fail, and 0 stays.
    if (running != 0)
        m_running.compare_exchange_strong(running, 1);
    // Each connect starts the keep-alive quiet time afresh.
    m_lastKeepAlive = std::chrono::steady_clock::now();
    if (ok) {
        Login();
        return;
    }
    // A failed connect is reported only when m_reconnectUsed is zero; a nonzero value suppresses
    // the report.
    if (m_reconnectUsed == 0)
        EventSink().OnSessionProgress(5, 0);
}

void CCashSession::OnClose(int) {
    const int error = LossError();
    Close();
    // A stop clears m_running first, so a stopped session closes without reporting a loss.
    if (m_running != 0)
        EventSink().OnSessionLost(error, 1);
}

int CCashSession::IdleWaitMs() const {
    // The keep-alive goes once the quiet time is passed, not reached.
    return MsUntil(m_lastKeepAlive + std::chrono::milliseconds(g_Timing.cashKeepAliveMs.load() + 1));
}

void CCashSession::OnIdle() {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastKeepAlive > std::chrono::milliseconds(g_Timing.cashKeepAliveMs.load())) {
        m_lastKeepAlive = now;
        SendKeepAlive();
    }
}

// An unknown code returns 0 and is ignored; the handlers return -1 for an answer that is too short
// or refused.
int CCashSession::OnPacket() {
    const std::uint8_t* payload = RecvPayload();
    const int length = RecvLength();
    switch (RecvCode()) {
    case kCodeLoginAnswer:
        return OnLoginAnswer(payload, length);
    case kCodePointCheckAnswer:
        return OnPointCheckAnswer(payload, length);
    case kCodePaymentAnswer:
        return OnPaymentAnswer(payload, length);
    case kCodeBalance:
        return OnBalance(payload, length);
    default:
        return 0;
    }
}

int CCashSession::OnLoginAnswer(const std::uint8_t* payload, int length) {
    // An answer without its status byte accepts nothing.
    if (length < 1)
        return -1;
    // A negative status (byte 128..255) refuses the login and returns -1 without any progress
    // report.
    if (static_cast<std::int8_t>(payload[0]) < 0)
        return -1;
    // The silent reconnect's login was announced once already.
    if (m_reconnectUsed == 0)
        EventSink().OnSessionProgress(4, 0);
    // Clearing the flag lets a later failed connect or login be reported again.
    m_reconnectUsed = 0;
    return 0;
}

int CCashSession::OnPointCheckAnswer(const std::uint8_t* payload, int length) {
    if (length < kPointCheckAnswerSize)
        return -1;
    const auto status = static_cast<std::int8_t>(payload[0]);
    // The ticket is split into its low and high 32 bits, the two halves the wait map is looked up
    // by.
    const std::uint64_t ticket = ReadU64(payload + kTicketOffset);
    // A refused check is logged but still passed to the waiter, which sees the negative status.
    if (status < 0)
        EventSink().AddLog("인증되지 않은 결재 정보 때문에 오류가 발생했습니다. 에러 01", LOG_WARNING);
    // The lookup and the waiter's call both happen under a single hold of the map's lock.
    std::lock_guard<std::recursive_mutex> lock(g_PointInfoWaits.Lock());
    // When no waiter is entered for the ticket, the answer is dropped and 0 is still returned.
    if (IPaymentWaiter* waiter =
            g_PointInfoWaits.Lookup(static_cast<std::uint32_t>(ticket), static_cast<std::uint32_t>(ticket >> 32)))
        waiter->OnPointCheckAnswer(status);
    return 0;
}

int CCashSession::OnPaymentAnswer(const std::uint8_t* payload, int length) {
    if (length < kPaymentAnswerSize)
        return -1;
    const auto status = static_cast<std::int8_t>(payload[0]);
    const std::uint64_t ticket = ReadU64(payload + kTicketOffset);
    const std::uint32_t points = ReadU32(payload + kPointCheckAnswerSize);
    // The unsigned read is reinterpreted as signed 64-bit, so a negative balance keeps its sign.
    const auto balance = static_cast<std::int64_t>(ReadU64(payload + kPointCheckAnswerSize + 4));
    std::lock_guard<std::recursive_mutex> lock(g_PaymentWaits.Lock());
    if (IPaymentWaiter* waiter =
            g_PaymentWaits.Lookup(static_cast<std::uint32_t>(ticket), static_cast<std::uint32_t>(ticket >> 32)))
        waiter->OnPaymentAnswer(status, points, balance);
    return 0;
}

int CCashSession::OnBalance(const std::uint8_t* payload, int length) {
    if (length < 8)
        return -1;
    // The first 8 bytes give the balance; any bytes after them are ignored.
    g_PointAccount.SetBalance(static_cast<std::int64_t>(ReadU64(payload)));
    return 0;
}

} // namespace velodar
