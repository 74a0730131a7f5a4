#include "engine/fileserver/PeerSession.h"

#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/PeerSessionPool.h"
#include "engine/fileserver/SharePath.h"
#include "engine/fileserver/VisitorList.h"
#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerRequestCodec.h"
#include "engine/session/AccountGlobals.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"
#include "engine/util/VirtualPath.h"
#include "engine/fileserver/ScopedFd.h"
#include "platform/sync/HeldFileWait.h"
#include "platform/sync/ThreadName.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

namespace velodar {

namespace {

// The largest number of files a folder summary counts.
constexpr std::uint32_t kSummaryFileCap = 2000;
// Power mode: the send buffer of a download session.
constexpr int kQuickSendBuffer = 65536;


bool IsDotName(const std::string& name) { return !name.empty() && name.front() == '.'; }

} // namespace

CPeerSession::~CPeerSession() {
    StopSession();
    EndThread();
    Close();
}

void CPeerSession::EndThread() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_lock);
        m_exit = true;
    }
    m_work.notify_all();
    m_thread.join();
    std::lock_guard lock(m_lock);
    m_exit = false;
}

int CPeerSession::Attach(CPeerSessionPool* pool, SOCKET s, const sockaddr_in& address) {
    CTcpSocket::Attach(s);
    ClearInterrupt();
    m_pool = pool;
    m_address = address;
    m_type = 0;
    m_helloAccepted = false;
    m_helloSeen = false;
    m_stopRequested = false;
    m_sessionStopRequested = false;
    {
        std::lock_guard lock(m_lock);
        m_peerId.clear();
    }
    return 0;
}

int CPeerSession::StartThread() {
    std::lock_guard lock(m_lock);
    if (m_running || m_exit)
        return -1;
    m_running = true;
    // The thread outlives its conversation and waits for the next one:
    // creating a thread per connection costs most of a burst's accept time.
    if (m_thread.joinable()) {
        m_work.notify_one();
        return 0;
    }
    try {
        m_thread = std::thread(&CPeerSession::ThreadMain, this);
    } catch (const std::system_error&) {
        m_running = false;
        return -1;
    }
    return 0;
}

void CPeerSession::StopTransfer() {
    std::lock_guard lock(m_lock);
    m_stopRequested = true;
    if (!m_running)
        return;
    Interrupt();
    m_answer.Set(); // a point check in progress gives up
}

void CPeerSession::StopSession() {
    std::unique_lock lock(m_lock);
    m_stopRequested = true;
    m_sessionStopRequested = true;
    if (!m_running)
        return;
    Interrupt();
    m_answer.Set();
    const std::uint64_t generation = m_generation;
    m_done.wait(lock, [&] { return !m_running || m_generation != generation; });
}

void CPeerSession::Shutdown() {
    StopSession();
    Close();
}

std::string CPeerSession::PeerId() const {
    std::lock_guard lock(m_lock);
    return m_peerId;
}

void CPeerSession::ThreadMain() {
    NameThisThread("served peer");
    std::unique_lock lock(m_lock);
    for (;;) {
        m_work.wait(lock, [&] { return m_running.load() || m_exit; });
        if (!m_running)
            return; // the session is being destroyed
        lock.unlock();
        Run();
        // The visitor learns at once that the conversation is over (a
        // download stream ends with the close); the descriptor itself goes
        // when the session is reaped.
        Interrupt();
        lock.lock();
        m_running = false;
        ++m_generation;
        // The reaper sleeps until told; under the lock, so a stop that waits
        // for this conversation's end returns only after the word was given.
        if (m_pool != nullptr)
            m_pool->WakeReaper();
        m_done.notify_all();
    }
}

void CPeerSession::Run() {
    // A stop of the session ends a database call's wait for a held file.
    CHeldFileStop stop([this] { return m_stopRequested.load(); });
    // A connection that never says hello must not hold a place for ever.
    SetRecvTimeoutMs(g_Timing.peerIdleTimeoutMs.load());
    while (!m_stopRequested) {
        if (RecvPacket() < 0)
            break;
        if (Dispatch() < 0)
            break;
    }
}

int CPeerSession::Dispatch() {
    switch (RecvCode()) {
    case PEER_HELLO: return OnHello();
    case PEER_BYE: return OnBye();
    case PEER_LIST_REQUEST: return OnListDirectory();
    case PEER_STATUS_REQUEST: return OnServerStatus();
    case PEER_SUMMARY_REQUEST: return OnFolderSummary();
    case PEER_FOLDER_LISTING_REQUEST: return OnFolderListing();
    case PEER_FILE_INFO_REQUEST: return OnFileInfo();
    case PEER_DOWNLOAD_REQUEST: return OnDownload();
    case PEER_UPLOAD_REQUEST: return OnUploadRequest();
    case PEER_UPLOAD_START: return OnUploadData();
    default: return 0; // unknown codes are ignored
    }
}

int CPeerSession::Send(const CPeerMessage& message) {
    return SendPacket(static_cast<std::uint16_t>(message.payload.size()), message.code, message.payload.data());
}

int CPeerSession::Send(const std::optional<CPeerMessage>& message) {
    return message ? Send(*message) : 0;
}

int CPeerSession::OnHello() {
    // One hello per conversation: a second one, even after a refusal, ends
    // it, so a session is never counted twice nor retried under another ID.
    if (m_helloSeen)
        return -1;
    m_helloSeen = true;
    CPeerHello hello;
    if (!ParseHello(Payload(), &hello))
        return -1;
    {
        std::lock_guard lock(m_lock);
        m_peerId = hello.userId;
    }
    // A deny list that could not be read (another process held the file
    // past the wait, a damaged file) denies: nobody is let in because the
    // check failed.
    bool listed = false;
    if (!g_AppDatabase.IsBlackListed(&listed, hello.userId) || listed)
        return Send(BuildHelloRefused(PEER_DENIED)) < 0 ? -1 : 0;

    m_type = hello.type;
    const bool known = hello.type == PEER_SESSION_BROWSE || hello.type == PEER_SESSION_DOWNLOAD ||
                       hello.type == PEER_SESSION_UPLOAD;
    if (!known || m_pool == nullptr || !m_pool->TryCount(hello.type)) {
        Send(BuildHelloRefused(known ? PEER_LIMIT_REACHED : PEER_BAD_TYPE));
        return -1;
    }
    m_helloAccepted = true;
    if (hello.type != PEER_SESSION_BROWSE)
        SetSendTimeoutMs(g_Timing.peerSendStallMs.load());
    if (hello.type == PEER_SESSION_DOWNLOAD && g_nQuickSend.load() != 0) {
        const int size = kQuickSendBuffer;
        ::setsockopt(Handle(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    std::string welcome;
    if (hello.type == PEER_SESSION_BROWSE) {
        SetRecvTimeoutMs(g_Timing.peerIdleTimeoutMs.load());
        SetSendTimeoutMs(g_Timing.peerIdleTimeoutMs.load());
        // Released only under the pool lock: a kick holds it while it stops us.
        g_VisitorList.Add(hello.userId, this, &m_pool->PoolLock());
        if (g_nBringMessage.load() != 0)
            welcome = g_strWelcomeMessage.Get();
    }
    if (Send(BuildHelloAccepted(g_nAccountValue.load(), welcome)) < 0)
        return -1;
    return hello.type == PEER_SESSION_BROWSE ? OnServerStatus() : 0;
}

int CPeerSession::OnBye() {
    if (m_helloAccepted)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_Timing.peerByePauseMs.load()));
    return -1;
}

int CPeerSession::OnServerStatus() {
    if (!m_helloAccepted)
        return -1;
    CPeerServerStatus status;
    status.downloadSessions = static_cast<std::uint32_t>(m_pool->DownloadSessions());
    status.downloadLimit = static_cast<std::uint32_t>(m_pool->DownloadLimit());
    const float speed = g_fUploadSpeed.load();
    status.uploadSpeedKBps = speed > 0.0f ? static_cast<std::uint32_t>(speed) : 0;
    return Send(BuildServerStatus(status)) < 0 ? -1 : 0;
}

int CPeerSession::OnListDirectory() {
    if (!m_helloAccepted)
        return -1;
    CPeerPathRequest request;
    const CPeerDecodeResult parsed = ParsePathRequest(Payload(), &request);
    if (parsed.IsOverBound())
        return 0;
    if (!parsed)
        return -1;
    std::string folder, sub;
    std::vector<std::string> parts;
    switch (SplitSharePath(request.path, &folder, &sub, &parts)) {
    case SHARE_PATH_ROOT: return ListRoot();
    case SHARE_PATH_FOLDER: return ListFolder(request.path, folder, {}, true);
    case SHARE_PATH_FOLDER_SUB: return ListFolder(request.path, folder, parts, false);
    default: return -1;
    }
}

namespace {

// Caller holds the database lock. The folders with a rights row of that
// user, in table order; false when the query fails.
bool ReadRightsRows(const std::string& userId, std::vector<CPeerSharedFolder>* out) {
    static const char* const kSql =
        "SELECT a.VirtualFolderName, a.\"Desc\", b.Permission FROM ShareFolder a "
        "INNER JOIN FolderPermission b ON a.VirtualFolderName = b.VirtualFolderName WHERE b.UserID = ?1";
    std::string name, desc;
    std::int32_t perm = 0;
    if (!g_AppDatabase.Prepare(kSql, {userId}) || !g_AppDatabase.BindCol(1, &name) ||
        !g_AppDatabase.BindCol(2, &desc) || !g_AppDatabase.BindCol(3, &perm) || !g_AppDatabase.Exec())
        return false;
    while (g_AppDatabase.Fetch()) {
        CPeerSharedFolder record;
        record.name = name;
        record.description = desc;
        record.permissions = static_cast<std::uint8_t>(perm & 0xFF);
        out->push_back(std::move(record));
    }
    g_AppDatabase.CloseCursor();
    return true;
}

} // namespace

int CPeerSession::ListRoot() {
    if (Send(BuildListHeaderRoot()) < 0)
        return -1;
    std::vector<CPeerSharedFolder> own, everyone;
    const std::string peerId = PeerId();
    const bool ok = g_AppDatabase.BetweenHolds([&] {
        own.clear();
        everyone.clear();
        return ReadRightsRows(peerId, &own) && ReadRightsRows(kAllUsers, &everyone);
    });
    if (!ok) {
        Send(BuildListingFailure(PEER_BAD_TYPE));
        return -1;
    }
    for (const CPeerSharedFolder& record : everyone) {
        bool seen = false;
        for (const CPeerSharedFolder& mine : own)
            seen = seen || mine.name == record.name;
        if (!seen)
            own.push_back(record);
    }
    for (const CPeerSharedFolder& record : own) {
        // A folder whose name or description cannot travel, or whose path
        // no request could name, is left out.
        if (!FitsVirtualPathBound(ListedEntryPath("", record.name)))
            continue;
        if (Send(BuildSharedFolder(record)) < 0)
            return -1;
    }
    return 0;
}

namespace {

// What a listing shows of one entry: a symbolic link only when it resolves
// inside the share, and then as what it points to. False: leave it out.
bool ResolveEntry(int baseFd, const std::vector<std::string>& dirParts, CDirEntry* entry) {
    if (!entry->isLink)
        return true;
    std::vector<std::string> parts = dirParts;
    parts.push_back(entry->name);
    CScopedFd target(OpenBeneathFd(baseFd, parts, O_PATH, 0));
    if (!target.Ok() || ::fstat(target.Get(), &entry->st) != 0)
        return false;
    entry->isDir = S_ISDIR(entry->st.st_mode);
    return true;
}

} // namespace

int CPeerSession::ListFolder(const std::string& path, const std::string& folder,
                             const std::vector<std::string>& parts, bool bare) {
    const std::string peerId = PeerId();
    std::string real;
    if (!g_AppDatabase.GetShareFolderPath(folder, &real))
        return bare ? (Send(BuildListingFailure(PEER_BAD_PATH)) < 0 ? -1 : 0) : 0;
    if (!bare && !g_AppDatabase.HasPermission(folder, peerId, PERM_BROWSE))
        return 0;
    CScopedFd base(::open(real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    CScopedFd dir(base.Ok() ? OpenBeneathFd(base.Get(), parts, O_RDONLY | O_DIRECTORY, 0) : -1);
    if (!dir.Ok())
        return bare ? (Send(BuildListingFailure(PEER_BAD_TYPE)) < 0 ? -1 : 0) : 0;

    CPeerFolderEntry up;
    up.name = "..";
    up.type = PEER_ENTRY_FOLDER;
    const std::optional<CPeerMessage> header = BuildListHeaderFolder(path);
    if (!header || Send(*header) < 0 || Send(BuildFolderEntry(up)) < 0)
        return -1;
    if (bare && !g_AppDatabase.HasPermission(folder, peerId, PERM_BROWSE))
        return 0;

    for (const bool folders : {true, false}) {
        CDirReader reader;
        if (!reader.Open(dir.Get()))
            return 0;
        CDirEntry entry;
        while (reader.Next(&entry)) {
            // What no request could name again is not offered.
            if (!FitsVirtualPathBound(ListedEntryPath(path, entry.name)) || !ResolveEntry(base.Get(), parts, &entry))
                continue;
            CPeerFolderEntry out;
            out.name = entry.name;
            out.time = CPeerSystemTime::FromUtc(entry.st.st_mtim);
            if (folders) {
                // Below the top, dot-named folders stay out of listings.
                if (!entry.isDir || (!bare && IsDotName(entry.name)))
                    continue;
                out.type = PEER_ENTRY_FOLDER;
            } else {
                if (!S_ISREG(entry.st.st_mode))
                    continue;
                out.type = PEER_ENTRY_FILE;
                out.size = static_cast<std::uint64_t>(entry.st.st_size);
            }
            if (Send(BuildFolderEntry(out)) < 0)
                return -1;
        }
    }
    return 0;
}

int CPeerSession::OnFolderSummary() {
    if (!m_helloAccepted)
        return -1;
    CPeerPathRequest request;
    const CPeerDecodeResult parsed = ParsePathRequest(Payload(), &request);
    if (parsed.IsOverBound())
        return 0;
    if (!parsed)
        return -1;
    std::string folder, sub;
    std::vector<std::string> parts;
    const int kind = SplitSharePath(request.path, &folder, &sub, &parts);
    if (kind == SHARE_PATH_INVALID)
        return -1;
    auto refuse = [&](std::uint8_t status) {
        return Send(BuildFolderSummaryRefusal(status, request.path)) < 0 ? -1 : 0;
    };
    if (kind == SHARE_PATH_ROOT)
        return refuse(PEER_NO_FILE);
    std::string real;
    if (!g_AppDatabase.GetShareFolderPath(folder, &real))
        return refuse(PEER_NO_DOWNLOAD_RIGHT);
    if (!g_AppDatabase.HasPermission(folder, PeerId(), PERM_BROWSE))
        return refuse(PEER_NO_UPLOAD_RIGHT);
    CScopedFd dir(OpenBeneath(real, parts, O_RDONLY | O_DIRECTORY, 0));
    CFolderTotals totals;
    if (!dir.Ok() || CountFolderFiles(dir.Get(), request.path, &totals, kSummaryFileCap) < 0)
        return refuse(PEER_BAD_PATH);
    CPeerFolderSummary summary;
    summary.status = PEER_OK;
    summary.files = totals.files;
    summary.folders = totals.folders;
    summary.totalSize = totals.bytes;
    summary.path = request.path;
    return Send(BuildFolderSummary(summary)) < 0 ? -1 : 0;
}

int CPeerSession::OnFolderListing() {
    if (!m_helloAccepted)
        return -1;
    CPeerFolderListingRequest request;
    const CPeerDecodeResult parsed = ParseFolderListingRequest(Payload(), &request);
    if (parsed.IsOverBound())
        return 0;
    if (!parsed)
        return -1;
    std::string folder, sub;
    std::vector<std::string> parts;
    const int kind = SplitSharePath(request.path, &folder, &sub, &parts);
    if (kind == SHARE_PATH_ROOT)
        return 0;
    if (kind == SHARE_PATH_INVALID)
        return -1;
    std::string real;
    std::uint8_t refusal = PEER_OK;
    if (!g_AppDatabase.GetShareFolderPath(folder, &real))
        refusal = PEER_NO_DOWNLOAD_RIGHT;
    else if (!g_AppDatabase.HasPermission(folder, PeerId(), PERM_BROWSE))
        refusal = PEER_NO_UPLOAD_RIGHT;
    if (refusal != PEER_OK)
        return Send(BuildFolderSummaryRefusal(refusal, request.path)) < 0 ? -1 : 0;
    CScopedFd dir(OpenBeneath(real, parts, O_RDONLY | O_DIRECTORY, 0));
    if (!dir.Ok())
        return 0;
    return SendFolderFiles(dir.Get(), request.localName, request.path);
}

int CPeerSession::SendFolderFiles(int dirFd, const std::string& local, const std::string& virtualPath) {
    // The summary counted this walk; what it gives is sent.
    const EFolderWalk walk = WalkFolderFiles(
        dirFd, virtualPath, [this] { return !m_stopRequested; },
        [&](const CFolderWalkFile& walked) {
            if (m_stopRequested)
                return false;
            CPeerFolderFile file;
            file.size = walked.size;
            file.localFolder = local + walked.subFolders;
            file.path = walked.path;
            // A local folder the record cannot carry builds no message: skipped.
            return Send(BuildFolderFile(file)) >= 0;
        });
    return walk == EFolderWalk::Stopped ? -1 : 0;
}

} // namespace velodar
