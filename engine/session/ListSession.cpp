#include "engine/session/ListSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/crypto/Crypto.h"
#include "engine/net/SessionLimits.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/AccountGlobals.h"
#include "engine/session/NoteStore.h"
#include "engine/session/PointAccount.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"
#include "engine/udp/UdpProbe.h"
#include "platform/text/Cp949.h"

namespace velodar {

CListSession* g_pListSession = nullptr;

CListSession* CreateListSession() {
    if (!g_pListSession)
        g_pListSession = new CListSession();
    return g_pListSession;
}

void DestroyListSession() {
    CListSession* session = g_pListSession;
    g_pListSession = nullptr;
    delete session;
}

namespace {

// Login record offsets.
constexpr int kRecVersion = 0;
constexpr int kRecUserId = 4;
constexpr int kRecPassword = 24;
constexpr int kRecCipher = 36;
constexpr int kRecTcpPort = 48;
constexpr int kRecUdpPort = 50;
constexpr int kRecDataGroup = 52;
constexpr int kRecTitle = 53;
constexpr int kRecPowerMode = 103;
constexpr int kRecReachable = 107;
constexpr int kRecResponseMs = 111;
constexpr int kUserIdField = 20;
constexpr int kTitleField = 50;

// Page: u32 next start, u8 count, the records.
constexpr int kPageHeader = 5;
// Account record: the last field the client reads ends here.
constexpr int kAccountRecordRead = 44;
// Note: char[20] ID, u32 length, the text.
constexpr int kNoteHeader = 24;

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int64_t GetI64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return static_cast<std::int64_t>(v);
}

} // namespace

CListSession::~CListSession() {
    Stop();
}

int CListSession::Login(std::uint8_t dataGroup, const std::string& title, std::uint16_t tcpPortNet,
                        std::uint16_t udpPortNet) {
    m_listPending = 0;
    std::string userId;
    std::string password;
    {
        std::lock_guard<std::mutex> lock(m_credentialsLock);
        userId = m_loginId;
        password = m_loginPassword;
    }
    std::string blankedTitle = title;
    std::replace(blankedTitle.begin(), blankedTitle.end(), '\'', ' ');

    std::uint8_t record[kLoginRecordSize] = {};
    char* text = reinterpret_cast<char*>(record);
    std::uint32_t version = 1;
    g_AppDatabase.GetVERSION(&version);
    PutU32(record + kRecVersion, version);
    int result = -1;
    if (PutFixedField(text + kRecUserId, kUserIdField, userId) >= 0 &&
        PutFixedField(text + kRecPassword, kPasswordFieldSize, password) >= 0 &&
        PutFixedField(text + kRecTitle, kTitleField, blankedTitle) >= 0) {
        std::memcpy(record + kRecCipher, record + kRecPassword, kPasswordFieldSize);
        // The clear password must not stand in the enciphered field.
        if (!EncipherPasswordField(record + kRecCipher))
            std::memset(record + kRecCipher, 0, kPasswordFieldSize);
        // Already in network order: copied as they are.
        std::memcpy(record + kRecTcpPort, &tcpPortNet, 2);
        std::memcpy(record + kRecUdpPort, &udpPortNet, 2);
        record[kRecDataGroup] = dataGroup;
        PutU32(record + kRecPowerMode, static_cast<std::uint32_t>(g_nQuickSend.load()));
        PutU32(record + kRecReachable, g_bUdpReachable.load() ? 1 : 0);
        PutU32(record + kRecResponseMs, static_cast<std::uint32_t>(g_nUdpResponseTime.load()));
        result = SendPacket(kLoginRecordSize, kCodeLogin, record);
    }
    explicit_bzero(record, sizeof record);
    explicit_bzero(password.data(), password.size());
    return result;
}

int CListSession::Logout() {
    return SendPacket(0, kCodeLogout, nullptr);
}

int CListSession::RequestList(std::uint32_t start, IUserQuestions* questions) {
    if (m_running.load() == 0) {
        EventSink().AddLog("서버를 시작하셔야 사용하실수 있습니다.", LOG_INFO);
        if (questions &&
            questions->Ask("서버에 접속되어 있지 않습니다. 접속하시겠습니까?", EButtons::YesNo) == EAnswer::Yes)
            EventSink().ShowLoginDialog();
        return -1;
    }
    if (start == 0) {
        int idle = 0;
        if (!m_listPending.compare_exchange_strong(idle, 1)) {
            EventSink().AddLog("이미 리스트 전송을 요청했습니다. 리스트 전송이 끝난후 다시 요청하세요", LOG_INFO);
            return 0;
        }
        if (g_pServerList)
            g_pServerList->ClearAll();
        EventSink().AddLog("리스트 서버에서 리스트를 내려받습니다.", LOG_INFO);
    }
    return SendListRequest(start);
}

int CListSession::SendListRequest(std::uint32_t start) {
    m_lastListStart = start;
    std::uint8_t payload[4];
    PutU32(payload, start);
    return SendPacket(sizeof payload, kCodeListRequest, payload);
}

int CListSession::SendPowerMode(bool on) {
    std::uint8_t payload[4];
    PutU32(payload, on ? 1 : 0);
    return SendPacket(sizeof payload, kCodePowerMode, payload);
}

int CListSession::SendNote(const std::string& recipient, const std::string& text) {
    std::string textBytes;
    // The receiving side drops a note of more than kMaxNoteText bytes
    // without a word, so a longer one is refused here rather than lost there.
    if (!Utf8ToCp949(text, &textBytes) || textBytes.size() > static_cast<std::size_t>(kMaxNoteText))
        return -1;
    std::string payload(kNoteHeader + textBytes.size(), '\0');
    if (PutFixedField(payload.data(), kUserIdField, recipient) < 0)
        return -1;
    PutU32(reinterpret_cast<std::uint8_t*>(payload.data()) + kUserIdField,
           static_cast<std::uint32_t>(textBytes.size()));
    std::memcpy(payload.data() + kNoteHeader, textBytes.data(), textBytes.size());
    return SendPacket(static_cast<std::uint16_t>(payload.size()), kCodeNote, payload.data());
}

int CListSession::SendKeepAlive() {
    return SendPacket(0, kCodeKeepAlive, nullptr);
}

int CListSession::OnPacket() {
    const std::uint8_t* payload = RecvPayload();
    const int length = RecvLength();
    switch (RecvCode()) {
    case kCodeLoginAnswer:
        return OnLoginAnswer(payload, length);
    case kCodeListPage:
        return OnListPage(payload, length);
    case kCodeAccountRecord:
        return OnAccountRecord(payload, length);
    case kCodeBalance:
        return OnBalance(payload, length);
    case kCodeNoteArrival:
        return OnNoteArrival(payload, length);
    case kCodeNotice:
        return OnNotice(payload, length);
    default:
        return 0; // code 1 and anything unknown
    }
}

int CListSession::OnLoginAnswer(const std::uint8_t* payload, int length) {
    // An empty answer says nothing, least of all "accepted".
    if (length < 1)
        return -1;
    const int status = static_cast<std::int8_t>(payload[0]);
    if (status >= 0) {
        EventSink().OnSessionProgress(3, 0);
        return 1;
    }
    EventSink().OnSessionProgress(2, status);
    return -1;
}

int CListSession::OnListPage(const std::uint8_t* payload, int length) {
    if (length < kPageHeader)
        return -1;
    const std::uint32_t next = GetU32(payload);
    const int count = payload[4];
    if (length < kPageHeader + count * static_cast<int>(sizeof(CServerRecord)))
        return -1;
    int added = 0;
    if (g_pServerList) {
        std::lock_guard<std::recursive_mutex> lock(g_pServerList->Mutex());
        for (int i = 0; i < count; ++i) {
            CServerRecord record;
            std::memcpy(&record, payload + kPageHeader + i * sizeof(CServerRecord), sizeof record);
            added += g_pServerList->Add(&record) ? 1 : 0;
        }
    }
    // A full page asks for the next one, unless the lists took nothing of
    // it (full, or only users already listed) or the next start does not
    // advance: a server answering full pages for ever would be asked for
    // ever. Such a list ends as after its last page.
    const bool advances = next > m_lastListStart.load();
    if (count == kPageRecords && added > 0 && advances) {
        // Following pages are never refused for a pending list.
        SendListRequest(next);
        return 0;
    }
    m_listPending = 0;
    EventSink().OnServerListDone();
    return 0;
}

int CListSession::OnAccountRecord(const std::uint8_t* payload, int length) {
    if (length < kAccountRecordRead)
        return -1;
    g_PointAccount.SetBalance(GetI64(payload + 20));
    g_nAccountAge = GetU32(payload + 28);
    g_nAccountValue = GetU32(payload + 32);
    g_nWarnings = GetU32(payload + 36);
    g_tRestrictedSince = static_cast<std::time_t>(GetU32(payload + 40));
    EventSink().OnAccountInfo();
    return 0;
}

int CListSession::OnBalance(const std::uint8_t* payload, int length) {
    if (length < 8)
        return -1;
    g_PointAccount.SetBalance(GetI64(payload));
    return 0;
}

int CListSession::OnNoteArrival(const std::uint8_t* payload, int length) {
    if (length < kNoteHeader)
        return -1;
    const auto textLength = static_cast<std::int32_t>(GetU32(payload + kUserIdField));
    if (textLength < 0 || textLength > kMaxNoteText)
        return 0; // dropped
    if (length < kNoteHeader + textLength)
        return -1;
    if (g_nRecvMessage.load() == 0)
        return 0;
    std::string sender;
    const char* bytes = reinterpret_cast<const char*>(payload);
    // A sender's ID that is no CP949 text cannot be answered nor shown as
    // whom the note is from: the note is dropped, and the log says so.
    if (!GetFixedField(bytes, kUserIdField, &sender)) {
        EventSink().AddLog("보낸 사람의 아이디를 읽을 수 없는 쪽지를 받지 못했습니다.", LOG_WARNING);
        return 0;
    }
    // The text keeps what can be read; a byte that is no CP949 shows as "?".
    const std::string_view textField(bytes + kNoteHeader, static_cast<std::size_t>(textLength));
    const std::string text = Cp949ToUtf8Replacing(textField.substr(0, textField.find('\0')));
    // A refused sender or a full store drop the note without a word: nothing
    // was stored that the notes box could show.
    if (CNoteStore::Add(sender, static_cast<std::int64_t>(std::time(nullptr)), text) < 0)
        return 0;
    if (g_nPopupMsg.load() != 0)
        EventSink().ShowNotifier("\n" + sender + " 님으로 부터 쪽지가 도착했습니다.", 2);
    EventSink().OnNoteArrived();
    return 0;
}

int CListSession::OnNotice(const std::uint8_t* payload, int length) {
    if (length < 4)
        return -1;
    EventSink().OnServerNotice(static_cast<int>(GetU32(payload)));
    return 0;
}

int CListSession::IdleWaitMs() const {
    return MsUntil(m_lastKeepAlive + std::chrono::milliseconds(g_Timing.listKeepAliveMs.load()));
}

void CListSession::OnIdle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(g_Timing.listIdleSleepMs.load()));
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastKeepAlive >= std::chrono::milliseconds(g_Timing.listKeepAliveMs.load())) {
        m_lastKeepAlive = now;
        SendKeepAlive();
    }
}

void CListSession::OnClose(int) {
    const int error = LossError();
    Close();
    // Still running: the session was lost, not stopped.
    if (m_running.load() != 0)
        EventSink().OnSessionLost(error, 0);
}

void CListSession::OnConnect(int ok, const char* userId, const char* password) {
    {
        std::lock_guard<std::mutex> lock(m_credentialsLock);
        m_loginId = CutText(userId, kMaxUserIdLength);
        m_loginPassword = CutText(password, kMaxPasswordLength);
    }
    // Running is already 1 here (the base calls this only while it is), and
    // from now on it also means "connected". It is not set again: a stop
    // landing at this moment must stay a stop.
    m_lastKeepAlive = std::chrono::steady_clock::now();
    EventSink().OnSessionProgress(ok ? 1 : 0, 0);
}

} // namespace velodar
