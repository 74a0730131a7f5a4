/*
 * Speaks the browse side of the peer protocol on top of CBrowseSocket. After connecting it sends a
 * hello; on an accepting answer it requests the listing of each folder along the start path and
 * records the server in the history. OnPacket routes each received message by code to a handler.
 * Each handler parses its record and ends the session on a fatal decode error. Otherwise it checks
 * names, paths and declared lengths before reporting to the event sink, tagged with the session's
 * generation number. Touch keeps m_lastActivityMs current, and CheckIdle ends the session when it
 * grows too old.
 */
#include "engine/browse/PeerBrowser.h"

#include "engine/browse/BrowseHistory.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerRequestCodec.h"
#include "engine/peer/PeerWireText.h"
#include "engine/peer/WireReader.h"
#include "engine/util/VirtualPath.h"
#include "platform/text/Cp949.h"

#include <chrono>

namespace velodar {

namespace {

// steady_clock is used so that a change of the wall clock cannot shorten or stretch the idle time.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A record that breaks the message layout ends the conversation; one whose
// layout is sound but whose text is too long or not CP949 is only dropped.
bool IsFatal(const CPeerDecodeResult& result) {
    return result.Error() == EPeerDecodeError::Truncated || result.Error() == EPeerDecodeError::WrongSize ||
           result.Error() == EPeerDecodeError::BadValue;
}

std::uint16_t WireU16(const std::uint8_t* p) {
    // Reads a 16-bit field with the low byte first. For example, bytes 0x10 0x02 give 528.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// A listed folder or a summarised one: a folder we could have asked for.
// The root is only ever listed as the root view.
bool IsSafeFolderPath(const std::string& path) {
    std::vector<std::string> parts;
    // SplitPeerName must succeed and must also yield at least one part.
    return SplitPeerName(path, EPeerName::RemoteFolder, &parts) && !parts.empty();
}

std::string Quoted(const std::string& id) {
    return "\"" + id + "\"";
}

} // namespace

CPeerBrowser::~CPeerBrowser() {
    Stop();
}

void CPeerBrowser::SetOwnUserId(const std::string& userId) {
    std::lock_guard lock(m_textLock);
    // The ID is cut to kPeerUserIdSize bytes, the size of an ID in the hello.
    m_ownUserId = TruncateCp949(userId, kPeerUserIdSize);
}

void CPeerBrowser::SetStartPath(const std::string& path) {
    std::lock_guard lock(m_textLock);
    // The path is cut to kMaxStartPath bytes before it is stored.
    m_startPath = TruncateCp949(path, kMaxStartPath);
}

std::string CPeerBrowser::WelcomeText() const {
    std::lock_guard lock(m_textLock);
    return m_welcome;
}

void CPeerBrowser::Touch() {
    // CheckIdle compares against this stamp. The server status, summary and folder-file answers do
    // not refresh it.
    m_lastActivityMs = NowMs();
}

int CPeerBrowser::Queue(const std::optional<CPeerMessage>& message) {
    // A message that could not be built counts as a failure and returns -1.
    if (!message)
        return -1;
    return SendPacket(static_cast<std::uint16_t>(message->payload.size()), message->code, message->payload.data());
}

int CPeerBrowser::RequestList(std::string_view path) {
    Touch();
    // Before the hello is accepted, no listing is sent and 0 is returned, not a failure; the
    // activity stamp is refreshed either way.
    if (!HelloAccepted())
        return 0;
    return Queue(BuildPathRequest(PEER_LIST_REQUEST, path));
}

int CPeerBrowser::RequestFolderSummary(std::string_view path) {
    return Queue(BuildPathRequest(PEER_SUMMARY_REQUEST, path));
}

int CPeerBrowser::RequestServerStatus() {
    return Queue(BuildStatusRequest());
}

int CPeerBrowser::RequestFileList(std::string_view remoteFolder, std::string_view targetName) {
    CPeerFolderListingRequest request{std::string(remoteFolder), std::string(targetName)};
    return Queue(BuildFolderListingRequest(request));
}

// Returns each ancestor of the start path, root first, and then the path itself. For example,
// "\a\b" gives "\", "\a" and "\a\b". A path without a leading backslash gives nothing, and "\"
// alone gives only the root.
std::vector<std::string> CPeerBrowser::StartPathRequests(std::string_view startPath) {
    std::vector<std::string> out;
    if (startPath.empty() || startPath.front() != '\\')
        return out;
    out.emplace_back("\\");
    if (startPath.size() == 1)
        return out;
    for (std::size_t i = 1; i < startPath.size(); ++i) {
        if (startPath[i] == '\\')
            out.emplace_back(startPath.substr(0, i));
    }
    out.emplace_back(startPath);
    return out;
}

void CPeerBrowser::SendHello() {
    Touch();
    std::string me;
    {
        std::lock_guard lock(m_textLock);
        // The previous session's welcome is cleared so that WelcomeText does not return it during
        // this session.
        m_welcome.clear();
        me = m_ownUserId;
    }
    // Without a hello the peer would never answer: end at once rather than
    // wait out the idle time.
    if (Queue(BuildHello(CPeerHello{me, PEER_SESSION_BROWSE})) < 0)
        EndSession();
}

void CPeerBrowser::OnSessionStarting() {
    // Runs on the controlling thread while no session thread exists, so the new number stays fixed
    // for every hook of this session.
    m_sessionGeneration = ++m_generation;
}

void CPeerBrowser::OnStart() {
    EventSink().AddLog(Quoted(PeerUserId()) + " 서버를 탐색합니다.(접속시간 : 최대 5 sec)", LOG_INFO);
    EventSink().OnBrowseConnectedLook(m_sessionGeneration, true);
}

void CPeerBrowser::OnConnect(int ok) {
    Touch();
    // Both view flags start false, so root or folder entries that arrive before an accepted list
    // header are ignored.
    m_rootView = false;
    m_listingShown = false;
    if (ok != 0) {
        SendHello();
        return;
    }
    EventSink().AddLog(Quoted(PeerUserId()) +
                           "의 서버에 접속을 실패했습니다. 이 서버는 현재 운영중이지 않거나 NAT망 내부에 "
                           "존재하는 서버일수 있습니다..",
                       LOG_OPERATION);
}

int CPeerBrowser::CheckIdle() {
    // For example, a browseIdleSec of 300 gives 300000 ms. The session ends as idle once more time
    // than that has passed since the last Touch.
    const std::int64_t idleMs = static_cast<std::int64_t>(g_Timing.browseIdleSec.load()) * 1000;
    return NowMs() - m_lastActivityMs.load() > idleMs ? -1 : 0;
}

void CPeerBrowser::OnClose(int reason) {
    if (reason != 0)
        EventSink().AddLog(Quoted(PeerUserId()) + "의 서버에 5분동안 아무 요청도 없어 접속을 끊습니다.", LOG_OPERATION);
    else
        EventSink().AddLog(Quoted(PeerUserId()) + "의 서버탐색이 해제되었습니다.", LOG_OPERATION);
    EventSink().OnBrowseNoServer(m_sessionGeneration);
    // Cleared so that RequestList refuses until the next session's hello is accepted.
    m_helloAccepted = 0;
}

void CPeerBrowser::OnStop() {
    EventSink().OnBrowseConnectedLook(m_sessionGeneration, false);
}

int CPeerBrowser::OnPacket() {
    const std::uint8_t* payload = RecvPayload();
    const std::size_t size = RecvLength();
    switch (RecvCode()) {
    case PEER_HELLO_ANSWER:
        return OnHelloAnswer(payload, size);
    case PEER_LIST_HEADER:
        return OnListHeader(payload, size);
    case PEER_SHARED_FOLDER:
        return OnSharedFolder(payload, size);
    case PEER_FOLDER_ENTRY:
        return OnFolderEntry(payload, size);
    case PEER_SERVER_STATUS:
        return OnServerStatus(payload, size);
    case PEER_FOLDER_SUMMARY:
        return OnFolderSummary(payload, size);
    case PEER_FOLDER_FILE:
        return OnFolderFile(payload, size);
    default:
        // Unknown codes return 0, as the handlers do for a record they only drop.
        return 0;
    }
}

int CPeerBrowser::OnHelloAnswer(const std::uint8_t* payload, std::size_t size) {
    Touch();
    if (size < 1)
        return -1;
    // The first byte is read as signed, and a negative value is a refusal. The refusal reason is
    // compared as an unsigned byte code, and every refusal returns -1, known reason or not.
    const auto status = static_cast<std::int8_t>(payload[0]);
    if (status < 0) {
        switch (static_cast<std::uint8_t>(status)) {
        case PEER_DENIED:
            EventSink().AddLog("접속하고자하는 서버에서 당신을 접근거부하였습니다. 접속할수 없습니다.", LOG_INFO);
            break;
        case PEER_LIMIT_REACHED:
            EventSink().AddLog("접속하고자하는 서버에 허용된 접속자가 초과되었습니다. 잠시후 다시 시도해주십시오.", LOG_INFO);
            break;
        case PEER_BAD_TYPE:
            EventSink().AddLog("상대 서버에 접속중 서비스 장애가 발생했습니다. 잠시후 다시 시도해보세요.", LOG_INFO);
            break;
        default:
            break;
        }
        return -1;
    }

    // The accepted answer is read past the status byte: a 32-bit account value and then a 16-bit
    // welcome length. A payload too short for these fails the reader and returns -1.
    CWireReader r(PeerPayload(payload, size));
    r.Skip(1);
    const std::uint32_t accountValue = r.U32();
    const std::int16_t textLength = r.I16();
    if (r.Failed())
        return -1;
    m_helloAccepted = 1;

    const std::string peerId = PeerUserId();
    // A welcome is read only when its declared length is between 1 and kMaxWelcome. Other lengths
    // skip the welcome but let the session go on, and a non-fatal decode problem only drops it.
    if (textLength >= 1 && static_cast<std::size_t>(textLength) <= kMaxWelcome) {
        std::string welcome;
        const CPeerDecodeResult text = PeerTextFromWire(r, static_cast<std::size_t>(textLength), &welcome);
        if (IsFatal(text))
            return -1;
        if (text) {
            {
                std::lock_guard lock(m_textLock);
                m_welcome = welcome;
            }
            EventSink().OnBrowseWelcome(m_sessionGeneration, peerId, welcome);
        }
    }

    std::string startPath;
    {
        std::lock_guard lock(m_textLock);
        startPath = m_startPath;
    }
    const std::vector<std::string> requests = StartPathRequests(startPath);
    // A start path that is empty or lacks a leading backslash produces no requests and returns -1.
    if (requests.empty())
        return -1;
    for (const std::string& path : requests) {
        if (RequestList(path) < 0)
            return -1;
    }

    // The server goes into the history only after every start request was queued, and the result
    // of that write is not checked.
    AddToBrowseHistory(peerId);
    EventSink().OnBrowseServer(m_sessionGeneration, peerId, accountValue);
    return 0;
}

int CPeerBrowser::OnListHeader(const std::uint8_t* payload, std::size_t size) {
    Touch();
    CPeerListHeader header;
    const CPeerDecodeResult result = ParseListHeader(PeerPayload(payload, size), &header);
    if (IsFatal(result))
        return -1;
    // The flag is cleared before the result is checked, so a rejected header also hides the
    // entries after it until the next acceptable header.
    m_listingShown = false;
    if (!result)
        return 0;
    m_rootView = header.root;
    if (header.root) {
        // A root header must name exactly "\". For a folder header, the path length declared at
        // byte 1 of the raw payload must be within kMaxListedPath, and the path must split as a
        // remote folder.
        if (header.path != "\\")
            return 0;
    } else if (WireU16(payload + 1) > kMaxListedPath || !IsSafeFolderPath(header.path)) {
        return 0;
    }
    m_listingShown = true;
    EventSink().OnBrowsePath(m_sessionGeneration, header.root, header.path);
    return 0;
}

int CPeerBrowser::OnSharedFolder(const std::uint8_t* payload, std::size_t size) {
    Touch();
    CPeerSharedFolder folder;
    const CPeerDecodeResult result = ParseSharedFolder(PeerPayload(payload, size), &folder);
    if (IsFatal(result))
        return -1;
    // Shared folders are reported only inside a root view whose header was accepted.
    if (!result || !m_rootView || !m_listingShown)
        return 0;
    if (WireU16(payload) > kMaxShareName || !SplitPeerName(folder.name, EPeerName::Name))
        return 0;
    // A description that is too long is cut and the folder is kept, whereas a name that is too
    // long drops the folder.
    if (WireU16(payload + 2) > kMaxShareDescription)
        folder.description = TruncateCp949(folder.description, kMaxShareDescription);
    EventSink().OnBrowseShareFolder(m_sessionGeneration, folder.name, folder.description, folder.permissions);
    return 0;
}

int CPeerBrowser::OnFolderEntry(const std::uint8_t* payload, std::size_t size) {
    Touch();
    CPeerFolderEntry entry;
    const CPeerDecodeResult result = ParseFolderEntry(PeerPayload(payload, size), &entry);
    if (IsFatal(result))
        return -1;
    if (!result || m_rootView || !m_listingShown)
        return 0;
    if (WireU16(payload) > kMaxEntryName)
        return 0;
    // The ".." entry leading to the parent is accepted when it is a folder, without going through
    // the name check.
    const bool parentLink = entry.name == ".." && entry.type == PEER_ENTRY_FOLDER;
    if (!parentLink && !SplitPeerName(entry.name, EPeerName::Name))
        return 0;
    const CPeerSystemTime& t = entry.time;
    const std::uint16_t time[8] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
    EventSink().OnBrowseEntry(m_sessionGeneration, entry.name, entry.size, entry.type, time);
    return 0;
}

int CPeerBrowser::OnServerStatus(const std::uint8_t* payload, std::size_t size) {
    CPeerServerStatus status;
    // Any parse failure of the status returns -1, unlike the records that have a non-fatal result.
    if (!ParseServerStatus(PeerPayload(payload, size), &status))
        return -1;
    EventSink().OnBrowseUploadCounters(m_sessionGeneration, status.downloadSessions, status.downloadLimit,
                                       status.uploadSpeedKBps);
    return 0;
}

int CPeerBrowser::OnFolderSummary(const std::uint8_t* payload, std::size_t size) {
    CPeerFolderSummary summary;
    const CPeerDecodeResult result = ParseFolderSummary(PeerPayload(payload, size), &summary);
    if (IsFatal(result))
        return -1;
    if (!result || !IsSafeFolderPath(summary.path))
        return 0;
    // The status is read as signed, and a negative value is a refusal.
    if (static_cast<std::int8_t>(summary.status) < 0) {
        // Refused (too many files to count among the reasons): the user is told.
        EventSink().OnBrowseSummaryRefused(m_sessionGeneration, summary.status, summary.path);
        return 0;
    }
    EventSink().OnBrowseSummary(m_sessionGeneration, summary.files, summary.folders, summary.totalSize,
                                summary.path);
    return 0;
}

int CPeerBrowser::OnFolderFile(const std::uint8_t* payload, std::size_t size) {
    CPeerFolderFile file;
    const CPeerDecodeResult result = ParseFolderFile(PeerPayload(payload, size), &file);
    if (IsFatal(result))
        return -1;
    // A record longer than kMaxFolderFileRecord bytes is dropped whole.
    if (!result || size > kMaxFolderFileRecord)
        return 0;
    // Both the local folder and the remote path must split as their own kind of name, or the
    // record is dropped.
    if (!SplitPeerName(file.localFolder, EPeerName::LocalFolder) || !SplitPeerName(file.path, EPeerName::RemoteFile))
        return 0;
    EventSink().OnBrowseFolderFile(m_sessionGeneration, file.size, file.localFolder, file.path);
    return 0;
}

} // namespace velodar
