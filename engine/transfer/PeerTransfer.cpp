/*
 * Runs one peer's client transfer queue on a worker thread. RunJobs takes the first queued item
 * under the queue lock. RunJob connects, sends a hello and drives an exchange in which each
 * awaited answer is handled once. A download asks for the file information, pays for it with an
 * authorization ticket, streams into the partial file and gives the file its name. An upload reads
 * a local file from the offset the peer names. After each job RunJob settles the item's state, its
 * stored row and the points log.
 */
#include "engine/transfer/PeerTransfer.h"

#include "engine/core/CounterFloor.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerRequestCodec.h"
#include "engine/session/AccountGlobals.h"
#include "engine/session/CashSession.h"
#include "engine/session/PointAccount.h"
#include "engine/store/SettingsCopies.h"
#include "engine/transfer/DownloadTarget.h"
#include "engine/transfer/TransferListStore.h"
#include "engine/transfer/TransferManager.h"
#include "engine/transfer/TransferSession.h"
#include "engine/util/FileUtil.h"
#include "engine/util/VirtualPath.h"
#include "platform/sync/ThreadName.h"

#include <array>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velodar {

namespace {

// These are the status texts for the peer's refusals and for job outcomes; RunJob compares several
// of them again to choose the log line for a download that paid nothing.
constexpr const char* kCannotConnect =
    "상대방서버에 접속할수 없습니다. 서버리스트를 다시 갱신하고 다시 시도해보세요";
constexpr const char* kDenied = "해당 서버에 접근 제한 명단에 등록되었습니다. 접속할수 없습니다.";
constexpr const char* kLimit = "접속자가 초과되었습니다. 잠시후 시도해 보세요.";
constexpr const char* kServiceFault = "접속중 서비스 장애가 발생했습니다. 잠시후 시도해 보세요.";
constexpr const char* kNoPoints = "포인트가 모자랍니다.";
constexpr const char* kAdult = "성인 권한의 폴더 입니다.";
constexpr const char* kBadPath = "요청한 경로는 유효하지 않습니다. 서버에 접근해서 다시 요청하십시오.";
constexpr const char* kBadName = "요청한 파일이름은 유효하지 않습니다. 서버에 접근해서 다시 요청하십시오.";
constexpr const char* kCut = "접속이 끊어졌습니다.";
constexpr const char* kDone = "완료";
constexpr const char* kFailed = "전송실패";
// Texts of our own: a name the peer gave that cannot be a file below the
// download folder, a partial file that cannot be written, a finished file
// that cannot take its name, a path on the peer that no request can carry.
constexpr const char* kUnsafeName = "받을수 없는 파일 이름입니다.";
constexpr const char* kWriteFailed = "파일에 쓸수 없습니다.";
constexpr const char* kRenameFailed = "받은 파일의 이름을 바꿀수 없습니다.";
constexpr const char* kBadAnswer = "상대방이 잘못된 응답을 보냈습니다.";
constexpr const char* kSizeGrew = "파일 크기가 바뀌었습니다. 다시 요청하세요.";
constexpr const char* kPathTooLong = "상대방의 경로가 너무 길어 요청할수 없습니다.";

// Seconds since the epoch, cut to 32 bits, for the item's start time.
std::uint32_t Now() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// What a download of that size costs from that offset on (an offset that
// will not stay costs the whole file).
std::uint32_t PriceOf(std::int64_t size, std::int64_t offset) {
    // At or below the free size limit a download costs nothing, whatever its offset.
    if (size <= CPointAccount::kFreeSizeLimit)
        return 0;
    // An offset outside 0..size prices the whole file.
    if (offset < 0 || offset > size)
        offset = 0;
    // CostOf receives the file size and the bytes still to come, size - offset.
    return CPointAccount::CostOf(size, size - offset);
}

} // namespace

// Shutdown stops and joins the worker before the members it uses are destroyed.
CPeerTransfer::~CPeerTransfer() { Shutdown(); }

void CPeerTransfer::Pause(int ms) {
    if (ms <= 0)
        return;
    // The predicate ends the wait early once a stop or quit is set and Wake notifies; a spurious
    // wakeup re-checks it.
    std::unique_lock lock(m_wakeLock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopJob.load() || m_quit.load(); });
}

void CPeerTransfer::Wake() {
    // Notifying under m_wakeLock means a Pause that has just checked its predicate cannot miss the
    // notification before it waits.
    std::lock_guard lock(m_wakeLock);
    m_wake.notify_all();
}

void CPeerTransfer::Setup(CTransferSession* queue, const std::string& peerId) {
    m_queue = queue;
    m_peerId = peerId;
    // SetStatus and RunJobs lock m_queue, so this must be called before StartThread.
    m_running = false;
}

int CPeerTransfer::StartThread(std::uint32_t address, std::uint16_t port) {
    // Queue lock held: a worker that found the queue empty cleared m_running
    // under the same lock, so either it sees the new item or we start anew.
    if (m_running.load())
        return 0;
    // Once Shutdown has begun, no new worker starts.
    if (m_quit.load())
        return -1;
    if (m_thread.joinable())
        m_thread.join(); // it ended by itself and takes no lock any more
    m_address = address;
    m_port = port;
    // Set before the thread exists, so a second StartThread under the same lock returns at once.
    m_running = true;
    try {
        m_thread = std::thread([this] { RunJobs(); });
    } catch (...) {
        // std::thread throws when no thread can be made; clearing the flag lets a later call try
        // again.
        m_running = false;
        return -1;
    }
    return 0;
}

int CPeerTransfer::Stop() {
    // With no worker there is nothing to stop.
    if (!m_running.load())
        return -1;
    // The flag ends the job loops, the two Interrupt calls reach the peer connection and the
    // authorization client, and Wake ends a Pause.
    m_stopJob = true;
    Interrupt();
    m_auth.Interrupt();
    Wake();
    return 0;
}

void CPeerTransfer::WaitThread() {
    if (m_thread.joinable())
        m_thread.join();
}

void CPeerTransfer::Shutdown() {
    // Set first, so that RunJobs, at its next look under the queue lock, ends instead of taking
    // another item.
    m_quit = true;
    if (m_queue) {
        // m_running cannot change under the queue lock, so only a worker that still runs is
        // interrupted.
        std::lock_guard lock(m_queue->Mutex());
        if (m_running.load()) {
            m_stopJob = true;
            Interrupt();
            m_auth.Interrupt();
        }
    }
    Wake();
    WaitThread();
    // Close runs after the join, when no worker uses the connection any more.
    Close();
}

void CPeerTransfer::Fail(const char* text) {
    // The job counts as failed even without a text; an empty text keeps the status already shown.
    m_error = true;
    if (text && *text)
        SetStatus(text);
}

void CPeerTransfer::SetStatus(const char* text) {
    // The page reads the text under the queue lock.
    std::lock_guard lock(m_queue->Mutex());
    m_item->SetStatus(text);
}

std::string CPeerTransfer::RemotePath() const {
    return RemoteRequestPath(m_item->mode, m_item->remoteFolder, m_item->name);
}

void CPeerTransfer::RunJobs() {
    NameThisThread("transfer");
    for (;;) {
        // Refreshes the page once at the start and after each job's outcome.
        EventSink().OnClientTransfersChanged();
        // Each job makes a fresh connection; the previous job's connection is closed here.
        Close();
        {
            std::lock_guard lock(m_queue->Mutex());
            CTransferItem* item = nullptr;
            // The queue lock makes the emptiness check and the clearing of m_running a single step
            // with respect to StartThread.
            if (m_quit.load() || !m_queue->FindFirstQueued(&item)) {
                m_running = false; // under the lock: see StartThread
                return;
            }
            m_item = item;
            m_item->statusText.clear();
            m_item->finalPath.clear();
            m_item->startTime = Now();
            m_item->state = TRANSFER_ACTIVE;
            // A run counts from 0; the bytes of earlier runs are already in startOffset.
            m_item->bytesThisRun = 0;
            // The previous job's stop request and interrupts are cleared only after a new item has
            // been taken under the lock.
            m_stopJob = false;
            ClearInterrupt();
            m_auth.ClearInterrupt();
            // The stored row is marked failed at the job start, so a job cut off when the process
            // ends is found failed after a restart.
            UpdateTransferState(m_peerId, m_item->name, m_item->remoteFolder, m_item->mode, TRANSFER_FAILED, "");
        }
        EventSink().OnClientTransfersChanged();
        RunJob();
        // Cleared between jobs; SetStatus and Fail must not run without an item.
        m_item = nullptr;
    }
}

void CPeerTransfer::RunJob() {
    m_done = false;
    m_refused = false;
    m_error = false;
    m_fd = -1;
    // m_target is set only in OnFileInfo; a job that ends earlier leaves it invalid, and Finish is
    // only reached after m_done.
    m_target = CDownloadTarget{};
    const bool download = m_item->mode == TRANSFER_DOWNLOAD;

    // Pauses before each connect; a Stop cuts the pause short.
    Pause(g_Timing.transferConnectPauseMs.load());
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = m_address;
    // sin_port and s_addr are taken as given, so m_address and m_port must already be in network
    // byte order.
    addr.sin_port = m_port;
    const CTransferIdentity me = g_TransferManager.Identity();
    // A stop requested during the pause skips the connect.
    bool connected = !m_stopJob.load() &&
                     ConnectTcpMs(addr, g_Timing.transferConnectTimeoutMs.load()) == 0 &&
                     SetNonBlocking(false) == 0;
    if (connected) {
        // These timeouts bound every blocking receive and send, so a silent peer ends the job.
        SetRecvTimeoutMs(g_Timing.transferIoTimeoutMs.load());
        SetSendTimeoutMs(g_Timing.transferIoTimeoutMs.load());
        auto hello = BuildHello({me.userId, download ? PEER_SESSION_DOWNLOAD : PEER_SESSION_UPLOAD});
        // A hello that cannot be built, or that cannot be sent, counts as failing to connect.
        connected = hello && SendPacket(static_cast<std::uint16_t>(hello->payload.size()), hello->code,
                                        hello->payload.data()) > 0;
    }
    if (!connected) {
        std::lock_guard lock(m_queue->Mutex());
        if (m_stopJob.load()) {
            // Stopped before it reached the peer: nothing says the peer was
            // out of reach, and the row ends cancelled as the item does (a
            // restart would show the job start's State 4 as failed).
            m_item->state = TRANSFER_CANCELLED;
            UpdateTransferState(m_peerId, m_item->name, m_item->remoteFolder, m_item->mode, TRANSFER_CANCELLED,
                                m_item->statusText);
            return;
        }
        // The row keeps the State 4 of the job start.
        m_item->SetStatus(kCannotConnect);
        // A job that could not connect leaves the row failed, as it was marked at the job start.
        m_item->state = TRANSFER_FAILED;
        return;
    }

    // Only the hello answer is accepted first; each handler sets the next expected answer before
    // it sends its request.
    m_await = AWAIT_HELLO;
    std::atomic<int>& counter = download ? g_nTransfersIn : g_nTransfersOut;
    // Counts active transfers by direction while the session runs.
    ++counter;
    while (!m_stopJob.load()) {
        // A failed or timed-out receive ends the loop as an error.
        if (RecvPacket() < 0) {
            m_error = true;
            break;
        }
        // Each request gets one answer: a second one, or an answer to a
        // request that was not made, ends the job (a peer repeating its
        // file information would otherwise be paid again each time).
        int result = 0;
        const auto answered = [&](EAwait expected, int (CPeerTransfer::*handler)()) {
            if (m_await != expected) {
                Fail(kBadAnswer);
                return -1;
            }
            // Cleared before the handler runs, so only a handler that sends a new request expects
            // a further answer.
            m_await = AWAIT_NOTHING;
            return (this->*handler)();
        };
        switch (RecvCode()) {
        case PEER_HELLO_ANSWER: result = answered(AWAIT_HELLO, &CPeerTransfer::OnHelloAnswer); break;
        case PEER_FILE_INFO: result = answered(AWAIT_FILE_INFO, &CPeerTransfer::OnFileInfo); break;
        case PEER_DOWNLOAD_ANSWER: result = answered(AWAIT_DOWNLOAD, &CPeerTransfer::OnDownloadAnswer); break;
        case PEER_UPLOAD_ANSWER: result = answered(AWAIT_UPLOAD, &CPeerTransfer::OnUploadAnswer); break;
        case PEER_UPLOAD_START_ANSWER:
            result = answered(AWAIT_UPLOAD_START, &CPeerTransfer::OnUploadStartAnswer);
            break;
        // Other codes are ignored, and the loop waits for the next packet.
        default: break;
        }
        if (result < 0) {
            m_error = true;
            break;
        }
        // Only a completed data transfer sets m_done.
        if (m_done)
            break;
    }
    // The connection reset may have zeroed the counter while this job ran.
    DecrementFloor(counter);
    // The authorization client is closed whatever the job's outcome.
    m_auth.Close();

    bool renameFailed = false;
    std::string finalPath;
    // The partial file is closed before Finish renames it.
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    // Only a complete download is moved to its name; a cut one keeps its partial file for a later
    // resume.
    if (download && m_done && !m_target.Finish(&finalPath))
        renameFailed = true;

    // A download the peer refused charges nothing. Every other download is settled through Charge,
    // using the size and this run's bytes, and Charge reports the points in points.
    if (download && !m_refused) {
        std::uint32_t points = 0;
        g_PointAccount.Charge(&points, m_item->size, m_item->bytesThisRun);
        // When nothing was paid the log shows the status text if it is one of the known refusals,
        // and the general note otherwise.
        if (points == 0) {
            std::string status;
            {
                std::lock_guard lock(m_queue->Mutex());
                status = m_item->statusText;
            }
            bool known = false;
            // Stored status texts are cut to kTransferStatusBytes, so each known text is cut the
            // same way before the comparison.
            for (const char* text : {kDenied, kLimit, kServiceFault, kNoPoints, kAdult})
                known = known || status == CutWireText(text, kTransferStatusBytes);
            EventSink().AddLog(known ? status
                                     : "10MB미만의 파일이나 전송량이1MB미만인경우 포인트가 지불되지 않습니다.",
                               LOG_INFO);
        } else {
            EventSink().AddLog("\"" + m_peerId + "\"에게 " + std::to_string(points) +
                                   "포인트를 지불했습니다.(download : " + m_item->name + ")",
                               LOG_PAYMENT);
            // Waits before asking for the new balance; a Stop can cut the wait short.
            Pause(g_Timing.transferBalancePauseMs.load());
            if (g_pCashSession)
                g_pCashSession->RequestBalance();
            EventSink().OnTransferJobDone();
        }
    }

    std::lock_guard lock(m_queue->Mutex());
    if (download) {
        // This run's bytes move into startOffset, so a resend resumes after them.
        m_item->startOffset += m_item->bytesThisRun.load();
        m_item->bytesThisRun = 0;
    }
    if (renameFailed) {
        // Every byte is there, but not under the file's name: not a success.
        m_error = true;
        m_item->SetStatus(kRenameFailed);
    }
    m_item->finalPath = finalPath;
    // A stop takes precedence over success or failure: the item ends cancelled even when every
    // byte arrived.
    if (m_stopJob.load()) {
        m_item->state = TRANSFER_CANCELLED;
        UpdateTransferState(m_peerId, m_item->name, m_item->remoteFolder, m_item->mode, TRANSFER_CANCELLED,
                            m_item->statusText);
    } else if (m_error || !m_done) {
        m_item->state = TRANSFER_FAILED;
        UpdateTransferState(m_peerId, m_item->name, m_item->remoteFolder, m_item->mode, TRANSFER_FAILED,
                            m_item->statusText);
    } else {
        m_item->state = TRANSFER_DONE;
        // A finished item's row is deleted, not marked.
        DeleteTransfer(m_peerId, m_item->name, m_item->remoteFolder, m_item->mode);
    }
    // Every ended item shows a status text; a failure that set none gets the general failure text.
    if (m_item->statusText.empty())
        m_item->SetStatus(kFailed);
}

int CPeerTransfer::SendPathMessage(std::uint16_t code, const std::string& path) {
    auto message = BuildPathRequest(static_cast<EPeerCode>(code), path);
    // A path that no request can carry fails the job.
    if (!message)
        return -1;
    return SendPacket(static_cast<std::uint16_t>(message->payload.size()), message->code,
                      message->payload.data()) > 0
               ? 0
               : -1;
}

int CPeerTransfer::OnHelloAnswer() {
    // The answer needs at least its status byte.
    if (RecvLength() < 1)
        return -1;
    // Read as a signed byte: 0 and above accept, negative values are refusals.
    const auto status = static_cast<std::int8_t>(RecvPayload()[0]);
    if (status >= 0) {
        const bool download = m_item->mode == TRANSFER_DOWNLOAD;
        if (download) {
            // A name that cannot become a file below the download folder is
            // never asked for (nor one the wire cannot carry).
            CDownloadTarget target;
            // Checked before any request is sent, so an unusable name costs neither a request nor
            // points.
            if (!target.Set(g_szDownloadPath.Get(), m_item->name)) {
                Fail(kUnsafeName);
                return -1;
            }
        }
        // Queueing refuses such a path; an item stored before may hold one.
        const std::string path = RemotePath();
        if (!FitsVirtualPathBound(path)) {
            Fail(kPathTooLong);
            return -1;
        }
        // A download asks for the file information first; an upload asks where the upload may
        // start.
        m_await = download ? AWAIT_FILE_INFO : AWAIT_UPLOAD;
        return SendPathMessage(download ? PEER_FILE_INFO_REQUEST : PEER_UPLOAD_REQUEST, path);
    }
    switch (static_cast<std::uint8_t>(status)) {
    case PEER_DENIED: Fail(kDenied); break;
    case PEER_LIMIT_REACHED: Fail(kLimit); break;
    case PEER_BAD_TYPE: Fail(kServiceFault); break;
    // Other refusals end the job with no text of their own; RunJob later shows the general failure
    // text.
    default: break;
    }
    return -1;
}

int CPeerTransfer::OnFileInfo() {
    CPeerFileInfo info;
    const PeerPayload payload(RecvPayload(), RecvLength());
    if (payload.empty())
        return -1;
    const std::uint8_t status = payload[0];
    // A negative status, or an answer that does not parse, fails with a text chosen by the status
    // byte.
    if (static_cast<std::int8_t>(status) < 0 || !ParseFileInfo(payload, &info)) {
        switch (status) {
        case PEER_BAD_PATH: Fail(kBadPath); break;
        case PEER_NO_FILE: Fail(kBadName); break;
        case PEER_NO_DOWNLOAD_RIGHT: Fail("요청한 경로에 대해 권한이 없습니다."); break;
        default: Fail("파일의 정보를 받을수 없습니다. 서버에 접근해서 다시 요청하세요."); break;
        }
        return -1;
    }
    // An account aged 18 or less is refused a file whose 13-byte answer has bit 8 set in its
    // permissions.
    if (g_nAccountAge.load() <= 18 && payload.size() == 13 && (info.permissions & 8)) {
        Fail(kAdult);
        return -1;
    }
    // The size the user queued sets the price: a peer that announces more
    // gets no ticket. The item takes the announced size, so a resend (the
    // user's decision) pays for what the peer now says.
    const std::int64_t queuedSize = m_item->size;
    // An announced size above INT64_MAX is clamped to it.
    const auto announcedSize = static_cast<std::int64_t>(std::min<std::uint64_t>(info.size, INT64_MAX));
    m_item->size = announcedSize;
    // Prices are compared, not sizes: an announced size that is smaller, or still at or below
    // kFreeSizeLimit, passes even when it differs from the queued size.
    if (PriceOf(announcedSize, m_item->startOffset) > PriceOf(queuedSize, m_item->startOffset)) {
        EventSink().AddLog("\"" + m_item->name + "\": 상대방이 알려준 크기(" + std::to_string(announcedSize) +
                               " bytes)가 요청한 크기(" + std::to_string(queuedSize) +
                               " bytes)보다 커서 받지 않았습니다.",
                           LOG_WARNING);
        Fail(kSizeGrew);
        return -1;
    }

    CDownloadTarget& target = m_target;
    // Set again with the current download folder; m_target keeps the result for the writes and for
    // Finish.
    if (!target.Set(g_szDownloadPath.Get(), m_item->name)) {
        Fail(kUnsafeName);
        return -1;
    }
    std::int64_t offset = m_item->startOffset;
    // Resuming opens the partial file without truncating it, and the file must be exactly offset
    // bytes long.
    if (offset != 0) {
        m_fd = target.OpenPartial(O_RDWR | O_CREAT, target.HasSubFolder());
        struct stat st {};
        if (m_fd >= 0 && fstat(m_fd, &st) == 0) {
            // The offset must be under 2^32, equal to the file's length and no more than the new
            // size; otherwise the file is emptied and the download starts at 0. For example,
            // offset 4096 with a 4000-byte file restarts from 0.
            if (!(offset < (1LL << 32) && st.st_size == offset) || offset > m_item->size) {
                offset = 0;
                // A file that cannot be emptied is closed, and the check below then fails the job.
                if (ftruncate(m_fd, 0) != 0) {
                    close(m_fd);
                    m_fd = -1;
                }
            }
        }
    } else {
        // A download from the start empties any partial file left from before.
        m_fd = target.OpenPartial(O_RDWR | O_CREAT | O_TRUNC, target.HasSubFolder());
    }
    if (m_fd < 0 || lseek(m_fd, offset, SEEK_SET) != offset) {
        Fail("화일을 열수없습니다.");
        return -1;
    }
    // The item keeps the offset actually used, which is 0 after a reset.
    m_item->startOffset = offset;

    CPeerDownloadRequest request;
    const std::int64_t size = m_item->size;
    // Priced from the final offset, the same way as PriceOf.
    const std::uint32_t points =
        size > CPointAccount::kFreeSizeLimit ? CPointAccount::CostOf(size, size - offset) : 0;
    if (points > 0) {
        const CTransferIdentity me = g_TransferManager.Identity();
        CAuthAnswer answer;
        // Asks the authorization host for a ticket worth the points; a service failure and a
        // refusal each get their own status text.
        if (!m_auth.Obtain(me.authHost.c_str(), me.authPort, me.userId.c_str(), me.password.c_str(),
                           m_peerId.c_str(), points, &answer)) {
            Fail(CAuthClient::ServiceFailureText());
            return -1;
        }
        if (!answer.Granted()) {
            Fail(CAuthClient::RefusalText(answer.status));
            return -1;
        }
        // The ticket and its value travel in the download request.
        request.ticket = answer.ticket;
        request.ticketValue = answer.value;
    }
    request.offset = static_cast<std::uint64_t>(offset);
    request.path = RemotePath();
    auto message = BuildDownloadRequest(request);
    if (!message)
        return -1;
    // Set before sending, so that exactly one answer is accepted.
    m_await = AWAIT_DOWNLOAD;
    return SendPacket(static_cast<std::uint16_t>(message->payload.size()), message->code,
                      message->payload.data()) > 0
               ? 0
               : -1;
}

int CPeerTransfer::OnDownloadAnswer() {
    if (RecvLength() < 1)
        return -1;
    const std::uint8_t status = RecvPayload()[0];
    // A negative status is a refusal; m_refused keeps RunJob from charging for it.
    if (static_cast<std::int8_t>(status) < 0) {
        switch (status) {
        case PEER_BAD_PATH: Fail(kBadPath); break;
        case PEER_NO_FILE: Fail(kBadName); break;
        case PEER_TICKET_REFUSED: Fail("결제 받지 못했습니다."); break;
        default: break;
        }
        m_refused = true;
        return -1;
    }
    if (m_fd < 0)
        return -1; // a download answer before the file information
    // The start time is reset to when the data begins, after the pricing and the authorization.
    m_item->startTime = Now();
    std::array<std::uint8_t, kPeerStreamPiece> buffer;
    const std::int64_t size = m_item->size;
    bool writeFailed = false;
    while (!m_stopJob.load()) {
        // Progress is the offset plus this run's bytes, so the loop stops at the announced size.
        const std::int64_t have = m_item->startOffset + m_item->bytesThisRun;
        if (have >= size)
            break;
        // Never more than the announced size.
        const int want = static_cast<int>(std::min<std::int64_t>(buffer.size(), size - have));
        // A result of 0 or less (connection closed, timed out or interrupted) leaves the loop; the
        // check below then decides between done and cut.
        const int n = Recv(buffer.data(), want);
        if (n <= 0)
            break;
        if (!WriteAll(m_fd, buffer.data(), static_cast<std::size_t>(n))) {
            writeFailed = true;
            break;
        }
        // A piece is counted only after it is entirely on disk.
        m_item->bytesThisRun += n;
    }
    if (writeFailed) {
        // A piece written only in part (a full disk) is not counted: cut the
        // file back to what is, so the next attempt resumes there instead of
        // finding a length that does not match and starting over.
        const std::int64_t counted = m_item->startOffset + m_item->bytesThisRun;
        // For example, offset 1000 with two counted pieces of 8192 bytes cuts the file to 17384,
        // even when the third piece was half written.
        if (ftruncate(m_fd, counted) != 0)
            EventSink().AddLog("\"" + m_item->name + "\": 받은 부분을 정리하지 못했습니다.", LOG_WARNING);
    }
    // Done only at exactly the size and with every byte written.
    if (m_item->startOffset + m_item->bytesThisRun == size && !writeFailed) {
        SetStatus(kDone);
        m_done = true;
        return 0;
    }
    Fail(writeFailed ? kWriteFailed : kCut);
    return -1;
}

int CPeerTransfer::OnUploadAnswer() {
    CPeerOffsetAnswer answer;
    const PeerPayload payload(RecvPayload(), RecvLength());
    if (payload.empty())
        return -1;
    // A negative status or an unparsable answer fails; only two of the statuses get a text of
    // their own.
    if (static_cast<std::int8_t>(payload[0]) < 0 || !ParseOffsetAnswer(payload, &answer)) {
        if (payload[0] == PEER_BAD_PATH)
            Fail(kBadPath);
        else if (payload[0] == PEER_NO_UPLOAD_RIGHT)
            Fail("요청한 경로에 대해 권한이 없습니다.");
        return -1;
    }
    // The peer names where the upload resumes; the offset from the start answer replaces this one.
    m_item->startOffset = static_cast<std::int64_t>(answer.offset);
    // For an upload, the item's name is the local file's path and is opened as given.
    m_fd = open(m_item->name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // A file that fails to open or is not a regular file ends the job with no text of its own.
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // The whole 64-bit size goes out, and the loop runs to what is there now.
    m_item->size = st.st_size;
    auto message = BuildUploadStart({RemotePath(), static_cast<std::uint64_t>(st.st_size)});
    if (!message)
        return -1;
    // The peer's start answer carries the offset the upload actually begins at.
    m_await = AWAIT_UPLOAD_START;
    return SendPacket(static_cast<std::uint16_t>(message->payload.size()), message->code,
                      message->payload.data()) > 0
               ? 0
               : -1;
}

int CPeerTransfer::OnUploadStartAnswer() {
    CPeerOffsetAnswer answer;
    const PeerPayload payload(RecvPayload(), RecvLength());
    if (payload.empty())
        return -1;
    if (static_cast<std::int8_t>(payload[0]) < 0 || !ParseOffsetAnswer(payload, &answer)) {
        switch (payload[0]) {
        case PEER_BAD_PATH: Fail("해당경로에 파일을 업로드을 실패했습니다."); break;
        case PEER_CANNOT_WRITE: Fail("해당 파일을 Remote서버에 쓰기 실패했습니다.."); break;
        case PEER_NO_UPLOAD_RIGHT: Fail("해당 폴더에 업로드 권한이 없습니다."); break;
        default: Fail("서비스 장애"); break;
        }
        return -1;
    }
    if (m_fd < 0)
        return -1;
    const std::int64_t offset = static_cast<std::int64_t>(answer.offset);
    // An offset of 2^32 or more, one past the file's size, or one that cannot be reached by
    // seeking ends the job.
    if (offset >= (1LL << 32) || offset > m_item->size || lseek(m_fd, offset, SEEK_SET) != offset)
        return -1;
    m_item->startOffset = offset;
    // Counting starts afresh for the data loop.
    m_item->bytesThisRun = 0;
    m_item->startTime = Now();
    std::array<std::uint8_t, kPeerStreamPiece> buffer;
    const std::int64_t size = m_item->size;
    while (!m_stopJob.load()) {
        const std::int64_t have = m_item->startOffset + m_item->bytesThisRun;
        if (have >= size)
            break;
        // Reads no more than the size taken when the upload was requested, even if the file has
        // grown since.
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), size - have));
        const ssize_t n = read(m_fd, buffer.data(), want);
        // A failed or empty read, or a short send, ends the loop; the check below reports the cut.
        if (n <= 0 || SendAll(buffer.data(), static_cast<int>(n)) != n)
            break;
        m_item->bytesThisRun += n;
    }
    // Done only when exactly the size was sent; a file that shrank meanwhile ends as cut.
    if (m_item->startOffset + m_item->bytesThisRun == size) {
        SetStatus(kDone);
        m_done = true;
        return 0;
    }
    Fail(kCut);
    return -1;
}

} // namespace velodar
