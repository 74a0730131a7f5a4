// The session's handlers that move files: file information, downloads with
// the point check and payment of a paid file, upload requests and uploads.
#include "engine/fileserver/PeerSession.h"

#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/fileserver/CompleteListDB.h"
#include "engine/fileserver/PeerSessionPool.h"
#include "engine/fileserver/PieceSchedule.h"
#include "engine/fileserver/ScopedFd.h"
#include "engine/fileserver/ServedTransferList.h"
#include "engine/fileserver/SharePath.h"
#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerRequestCodec.h"
#include "engine/session/CashSession.h"
#include "engine/session/PointAccount.h"
#include "engine/session/TransferIdMap.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"
#include "engine/util/FileUtil.h"
#include "engine/util/VirtualPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

namespace velodar {

namespace {

// Sleeps only for a positive count; zero or a negative count returns at once.
void SleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Opens a regular file beneath the shared folder; -1 for anything else (a
// folder, a link leading out, a device, a FIFO). The open never waits: a
// FIFO would hold the session's thread in open(2) until someone opened its
// other end, and a stop could not end it. Truncation waits for the check.
int OpenSharedFile(const std::string& real, const std::vector<std::string>& parts, int flags, mode_t mode,
                   struct stat* st) {
    const int fd = OpenBeneath(real, parts, (flags & ~O_TRUNC) | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    // Every failing step closes the descriptor and gives -1: a failed fstat, anything but a
    // regular file, a failed clearing of O_NONBLOCK, or a failed truncation. Clearing O_NONBLOCK
    // again means reads and writes on the returned descriptor block as usual.
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    // fstat ran before the truncation, so the size it gave is stale; callers read st_size as the
    // file's present length, which is now zero.
    if (flags & O_TRUNC)
        st->st_size = 0;
    return fd;
}

} // namespace

// Before the hello, on an unparsable request, or for an invalid or root path, this returns -1 with
// no answer sent. Any other outcome is answered with a status and returns 0 unless the send fails.
int CPeerSession::OnFileInfo() {
    if (!m_helloAccepted)
        return -1;
    CPeerPathRequest request;
    if (!ParsePathRequest(Payload(), &request))
        return -1;
    std::string folder, sub, real;
    std::vector<std::string> parts;
    const int kind = SplitSharePath(request.path, &folder, &sub, &parts);
    if (kind == SHARE_PATH_INVALID || kind == SHARE_PATH_ROOT)
        return -1;
    CPeerFileInfo info;
    // The checks run in order (unknown share folder, then the download right, then opening the
    // file), and each failure becomes a status in the answer rather than an error return.
    if (!g_AppDatabase.GetShareFolderPath(folder, &real)) {
        info.status = PEER_BAD_PATH;
    } else if (!g_AppDatabase.HasPermission(folder, PeerId(), PERM_DOWNLOAD)) {
        info.status = PEER_NO_DOWNLOAD_RIGHT;
    } else {
        const int rights = g_AppDatabase.GetPermission(folder, PeerId());
        struct stat st {};
        // The file is opened only to learn its size through OpenSharedFile's fstat, and CScopedFd
        // closes it at the end of the block.
        CScopedFd fd(OpenSharedFile(real, parts, O_RDONLY, 0, &st));
        if (!fd.Ok()) {
            info.status = PEER_NO_FILE;
        } else {
            info.status = PEER_OK;
            info.size = static_cast<std::uint64_t>(st.st_size);
            info.permissions = static_cast<std::uint32_t>(rights);
        }
    }
    // A failing send is the only way past the checks for this handler to return -1.
    return Send(BuildFileInfo(info)) < 0 ? -1 : 0;
}

int CPeerSession::OnDownload() {
    // Only a download session may fetch files: its hello was counted
    // against the download limit.
    if (!m_helloAccepted || m_type != PEER_SESSION_DOWNLOAD)
        return -1;
    CPeerDownloadRequest request;
    const CPeerDecodeResult parsed = ParseDownloadRequest(Payload(), &request);
    // An over-bound payload is dropped with no answer. A payload that only fails to parse still
    // gets PEER_BAD_PATH below, because kind becomes SHARE_PATH_INVALID.
    if (parsed.IsOverBound())
        return -1;
    auto answer = [&](std::uint8_t status) { return Send(BuildDownloadAnswer(status)) < 0 ? -1 : 0; };
    std::string folder, sub, real;
    std::vector<std::string> parts;
    const int kind = parsed ? SplitSharePath(request.path, &folder, &sub, &parts) : SHARE_PATH_INVALID;
    if (kind == SHARE_PATH_INVALID || kind == SHARE_PATH_ROOT) {
        answer(PEER_BAD_PATH);
        return -1;
    }
    const std::string peerId = PeerId();
    if (!g_AppDatabase.GetShareFolderPath(folder, &real))
        return answer(PEER_BAD_PATH);
    if (!g_AppDatabase.HasPermission(folder, peerId, PERM_DOWNLOAD))
        return answer(PEER_NO_DOWNLOAD_RIGHT);
    struct stat st {};
    CScopedFd file(OpenSharedFile(real, parts, O_RDONLY, 0, &st));
    if (!file.Ok())
        return answer(PEER_NO_FILE);
    const std::int64_t size = st.st_size;
    // An offset beyond the end is answered like one at the end: nothing to
    // send, and the transfer ends incomplete. No offset of the wire is
    // refused for being large; only a failing seek is.
    const bool beyondEnd = request.offset > static_cast<std::uint64_t>(size);
    // The seek is skipped beyond the end, since the loop below then reads nothing at all.
    if (!beyondEnd && ::lseek(file.Get(), static_cast<off_t>(request.offset), SEEK_SET) < 0) {
        answer(PEER_NO_FILE);
        return -1;
    }
    constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The offset is clamped to the int64 maximum so the signed arithmetic below never sees a
    // wrapped negative value. For example, a wire offset of 2^63 + 5 becomes 2^63 - 1, which is
    // past any file's size anyway.
    const auto offset = static_cast<std::int64_t>(std::min(request.offset, kMaxOffset));
    // The ticket is split into halves that key the waits in g_PointInfoWaits and g_PaymentWaits.
    // They are stored on the session because CheckTicket now and RequestPayment, run later through
    // FinishDownload, both read them.
    m_ticketLow = static_cast<std::uint32_t>(request.ticket & 0xFFFFFFFFu);
    m_ticketHigh = static_cast<std::uint32_t>(request.ticket >> 32);
    m_ticketValue = request.ticketValue;
    // Nothing is left to send at or past the end: no check (the points
    // would be zero or negative).
    if (size > CPointAccount::kFreeSizeLimit && offset < size) {
        // Only the bytes left from the offset are charged, in whole units: 2.7 units left
        // truncates to 2, so the cost is 2 x kPointsPerUnit and a partial unit is free.
        const double units = static_cast<double>(size - offset) / static_cast<double>(CPointAccount::kBytesPerUnit);
        const auto points = static_cast<std::uint32_t>(units) * CPointAccount::kPointsPerUnit;
        // CheckTicket also returns 0 when the cash server never answers. So only a busy ticket, an
        // unsendable or refused check, or a stop of the transfer refuses the download.
        if (CheckTicket(points) < 0) {
            answer(PEER_TICKET_REFUSED);
            return -1;
        }
    }
    // The OK answer goes out before the list entry is made, so a failed send leaves no entry
    // behind.
    if (answer(PEER_OK) < 0)
        return -1;

    CServedTransfer* entry;
    {
        CServedTransferList::CLock lock(g_ServedTransferList);
        // The entry is named by the path's last part only, and it is written below only while the
        // list lock is held.
        entry = g_ServedTransferList.AddOrUpdate(peerId, parts.back(), SERVED_SEND, size, offset, this);
    }
    std::array<std::uint8_t, kPeerStreamPiece> buffer;
    std::int64_t position = offset;
    CPieceSchedule schedule;
    bool readFailed = false, sendFailed = false;
    // The loop runs until end of file, a failure, or a stop of the transfer. With a beyond-end
    // offset it never runs, so position stays at the clamped offset and the download ends
    // incomplete.
    while (!beyondEnd && !m_stopRequested) {
        const ssize_t n = ::read(file.Get(), buffer.data(), buffer.size());
        // An interrupted read is retried and not counted as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readFailed = true;
            break;
        }
        if (n == 0)
            break;
        // One piece per 2 x LimitSpeed + 1 ms, against absolute deadlines.
        schedule.WaitForNextPiece(CPieceSchedule::PeriodFor(g_nLimitSpeed.load()));
        // A short send counts as a failure just like an error, and the piece is not resent.
        if (SendAll(buffer.data(), static_cast<int>(n)) != n) {
            sendFailed = true;
            break;
        }
        position += n;
        {
            CServedTransferList::CLock lock(g_ServedTransferList);
            // Progress is measured against the entry's bytesBefore, not against this handler's
            // offset.
            entry->bytesThisSession = position - entry->bytesBefore;
            entry->state = TRANSFER_ACTIVE;
        }
    }
    // The download is complete only when the reads stopped exactly at the size that fstat gave,
    // with no failure. A stop mid-file, or a file that shrank or grew while being read, ends it
    // incomplete.
    FinishDownload(entry, size, position, position == size && !readFailed && !sendFailed);
    // After a failure the thread pauses briefly, longer for a read error, before returning. Every
    // streamed download returns -1.
    if (readFailed)
        SleepMs(100);
    else if (sendFailed)
        SleepMs(10);
    return -1;
}

// Records the final progress and state, and computes the cost from the size and the bytes sent in
// this session. Then it wakes the list's owner and collects the payment only after the list lock
// is released, since RequestPayment can wait for the cash server's answer.
void CPeerSession::FinishDownload(CServedTransfer* entry, std::int64_t size, std::int64_t position, bool complete) {
    std::uint32_t cost = 0;
    {
        CServedTransferList::CLock lock(g_ServedTransferList);
        entry->bytesThisSession = position - entry->bytesBefore;
        entry->state = complete ? TRANSFER_DONE : TRANSFER_FAILED;
        g_PointAccount.GetCost(&cost, size, entry->bytesThisSession);
        if (complete && g_nTransCompleteSave.load() != 0)
            g_CompleteListDB.Add("UP", PeerId(), entry->name, std::to_string(size));
    }
    g_ServedTransferList.NotifyOwner();
    CollectPayment(cost);
}

void CPeerSession::CollectPayment(std::uint32_t cost) {
    // Nothing is requested for a zero cost. After a successful payment, the log shows the points
    // the cash server reported as received rather than the cost asked, and the local balance is
    // taken from the answer.
    if (cost == 0 || RequestPayment(cost) < 0)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "\"%s\"(으)로 부터 %u포인트를 받았습니다.", PeerId().c_str(),
                  m_pointsReceived.load());
    EventSink().AddLog(text, LOG_PAYMENT);
    g_PointAccount.SetBalance(m_newBalance.load());
}

void CPeerSession::OnPointCheckAnswer(std::int8_t status) {
    // The status is stored before m_answered is set and the wait is woken, so a waiter that sees
    // m_answered reads this answer's status.
    m_pointStatus = status;
    m_answered = true;
    m_answer.Set();
}

void CPeerSession::OnPaymentAnswer(std::int8_t status, std::uint32_t pointsReceived, std::int64_t newBalance) {
    // All three results are stored before the flag is raised, for the same reason as the
    // point-check answer.
    m_payStatus = status;
    m_pointsReceived = pointsReceived;
    m_newBalance = newBalance;
    m_answered = true;
    m_answer.Set();
}

// Returns 1 when an answer came, -1 when the chosen stop flag was raised without one, and 0 on
// timeout. The deadline is fixed once at peerCashAnswerMs from now, so repeated wake-ups do not
// extend it. An answer that arrives together with a stop still counts, because m_answered is
// checked first.
int CPeerSession::WaitForAnswer(EWaitEnd end) {
    const std::atomic<bool>& stop = end == EWaitEnd::AtTransferStop ? m_stopRequested : m_sessionStopRequested;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_Timing.peerCashAnswerMs.load());
    while (!m_answered && !stop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A timed-out Wait or no time left ends the loop; a wake without m_answered loops back to
        // check the flags again.
        if (left.count() <= 0 || !m_answer.Wait(left))
            break;
    }
    if (m_answered)
        return 1;
    return stop ? -1 : 0;
}

int CPeerSession::CheckTicket(std::uint32_t points) {
    // The previous answer is cleared before registering, so an earlier check's or payment's answer
    // cannot end this wait.
    m_answer.Reset();
    m_answered = false;
    {
        std::lock_guard lock(g_PointInfoWaits.Lock());
        // Only one session at a time may wait on a given ticket; a second one is refused at once.
        if (!g_PointInfoWaits.AddIfAbsent(m_ticketLow, m_ticketHigh, this))
            return -1; // the same ticket is being checked for another session
    }
    // Once the registration has succeeded, it is removed on every path, including a timeout, so
    // the same ticket can be checked or paid again.
    auto forget = [&] {
        std::lock_guard lock(g_PointInfoWaits.Lock());
        g_PointInfoWaits.Remove(m_ticketLow, m_ticketHigh);
    };
    const std::string peerId = PeerId();
    if (g_pCashSession == nullptr ||
        g_pCashSession->RequestPointCheck(peerId.c_str(), m_ticketLow, m_ticketHigh, points, m_ticketValue) != 0) {
        forget();
        EventSink().AddLog("상대방의 포인트 정보 요청을 보낼수 없습니다. .(상대방이 비정상적인 사용자일수 있습니다)",
                           LOG_PAYMENT);
        return -1;
    }
    // This waits on the transfer's stop flag, so stopping a download during its check refuses it.
    const int got = WaitForAnswer(EWaitEnd::AtTransferStop);
    forget();
    if (got < 0)
        return -1; // the session is being stopped
    // A check with no answer in time is let through: it is only logged and the download goes
    // ahead.
    if (got == 0) {
        EventSink().AddLog("상대방의 포인트 정보 요청에 응답이 없습니다..(상대방이 비정상적인 사용자일수 있습니다)",
                           LOG_PAYMENT);
        return 0;
    }
    // Only a negative status refuses the download; zero and positive values accept it.
    if (m_pointStatus.load() < 0) {
        EventSink().AddLog("상대방의 포인트 정보가 틀렸습니다.(상대방이 비정상적인 사용자일수 있습니다)", LOG_PAYMENT);
        return -1;
    }
    return 0;
}

// Returns 0 only for a non-negative payment status. Every other outcome returns -1, and
// CollectPayment then skips the log and the balance update.
int CPeerSession::RequestPayment(std::uint32_t points) {
    m_answer.Reset();
    m_answered = false;
    {
        std::lock_guard lock(g_PaymentWaits.Lock());
        if (!g_PaymentWaits.AddIfAbsent(m_ticketLow, m_ticketHigh, this))
            return -1;
    }
    auto forget = [&] {
        std::lock_guard lock(g_PaymentWaits.Lock());
        g_PaymentWaits.Remove(m_ticketLow, m_ticketHigh);
    };
    const std::string peerId = PeerId();
    if (g_pCashSession == nullptr ||
        g_pCashSession->RequestPayment(peerId.c_str(), m_ticketLow, m_ticketHigh, points, m_ticketValue) != 0) {
        forget();
        EventSink().AddLog("결재 요청을보내지 못했습니다.(상대방이 비정상적인 사용자일수 있습니다)", LOG_PAYMENT);
        return -1;
    }
    // A download stopped from the server-operation page still collects
    // what it sent: the stop must not drop the payment's answer.
    const int got = WaitForAnswer(EWaitEnd::AtSessionStop);
    forget();
    if (got < 0)
        return -1;
    if (got == 0) {
        EventSink().AddLog("결제 요청후 캐쉬 서버에서 응답이 없습니다.", LOG_PAYMENT);
        return -1;
    }
    if (m_payStatus.load() < 0) {
        EventSink().AddLog("잘못된 결제 요청을 입니다.(상대방이 비정상적인 사용자일수 있습니다)", LOG_PAYMENT);
        return -1;
    }
    return 0;
}

// Tells the uploader where to resume: the present length of the file, or 0 when overwrite mode
// (g_nContinueServerRecv == 1) is on or the file cannot be opened. An invalid path or a missing
// right is answered and returns 0, while an unknown folder is answered and returns -1.
int CPeerSession::OnUploadRequest() {
    // Only an upload session may send files: its hello was counted against
    // the upload limit.
    if (!m_helloAccepted || m_type != PEER_SESSION_UPLOAD)
        return -1;
    CPeerPathRequest request;
    const CPeerDecodeResult parsed = ParsePathRequest(Payload(), &request);
    if (parsed.IsOverBound())
        return -1;
    auto answer = [&](std::uint8_t status, std::uint64_t offset) {
        return Send(BuildUploadAnswer(CPeerOffsetAnswer{status, offset})) < 0 ? -1 : 0;
    };
    std::string folder, sub, real;
    std::vector<std::string> parts;
    const int kind = parsed ? SplitSharePath(request.path, &folder, &sub, &parts) : SHARE_PATH_INVALID;
    if (kind == SHARE_PATH_INVALID || kind == SHARE_PATH_ROOT)
        return answer(PEER_BAD_PATH, 0);
    if (!g_AppDatabase.GetShareFolderPath(folder, &real)) {
        answer(PEER_BAD_PATH, 0);
        return -1;
    }
    if (!g_AppDatabase.HasPermission(folder, PeerId(), PERM_UPLOAD))
        return answer(PEER_NO_UPLOAD_RIGHT, 0);
    std::uint64_t present = 0;
    if (g_nContinueServerRecv.load() != 1) {
        struct stat st {};
        // The file is opened read-only only to read its size, so a file not yet present resumes
        // from 0.
        CScopedFd fd(OpenSharedFile(real, parts, O_RDONLY, 0, &st));
        if (fd.Ok())
            present = static_cast<std::uint64_t>(st.st_size);
    }
    return answer(PEER_OK, present);
}

// Settles the start offset, answers with it, then receives exactly size - offset bytes into the
// file while tracking progress in the served-transfer list. Every upload that gets past the OK
// answer returns -1.
int CPeerSession::OnUploadData() {
    if (!m_helloAccepted || m_type != PEER_SESSION_UPLOAD)
        return -1;
    CPeerUploadStart request;
    const CPeerDecodeResult parsed = ParseUploadStart(Payload(), &request);
    if (parsed.IsOverBound())
        return -1;
    auto answer = [&](std::uint8_t status, std::uint64_t offset) {
        return Send(BuildUploadStartAnswer(CPeerOffsetAnswer{status, offset})) < 0 ? -1 : 0;
    };
    std::string folder, sub, real;
    std::vector<std::string> parts;
    const int kind = parsed ? SplitSharePath(request.path, &folder, &sub, &parts) : SHARE_PATH_INVALID;
    if (kind == SHARE_PATH_INVALID || kind == SHARE_PATH_ROOT || !g_AppDatabase.GetShareFolderPath(folder, &real))
        return answer(PEER_BAD_PATH, 0);
    const std::string peerId = PeerId();
    if (!g_AppDatabase.HasPermission(folder, peerId, PERM_UPLOAD))
        return answer(PEER_NO_UPLOAD_RIGHT, 0);
    // Sizes above the int64 maximum are refused, since the size is used as a signed value from
    // here on.
    if (request.size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        answer(PEER_CANNOT_WRITE, 0);
        return -1;
    }
    const auto size = static_cast<std::int64_t>(request.size);
    const bool overwrite = g_nContinueServerRecv.load() == 1;
    struct stat st {};
    // In overwrite mode the truncation happens only after the regular-file check; otherwise the
    // file is created when absent and kept as it is.
    CScopedFd file(OpenSharedFile(real, parts, O_WRONLY | O_CREAT | (overwrite ? O_TRUNC : 0), 0644, &st));
    if (!file.Ok()) {
        answer(PEER_CANNOT_WRITE, 0);
        return -1;
    }
    std::int64_t offset = 0;
    if (!overwrite) {
        // When resuming, a file no longer than the announced size continues at its end; a longer
        // one is truncated and starts over. For example, 300 bytes present of 1000 announced gives
        // offset 300 and 700 bytes to receive, while 1500 bytes present gives offset 0.
        if (st.st_size <= size) {
            offset = st.st_size;
        } else if (::ftruncate(file.Get(), 0) != 0) {
            answer(PEER_CANNOT_WRITE, 0);
            return -1;
        }
    }
    // The descriptor starts at position 0 even when resuming, so it must be moved to the offset
    // before writing.
    if (::lseek(file.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        answer(PEER_CANNOT_WRITE, 0);
        return -1;
    }
    if (answer(PEER_OK, static_cast<std::uint64_t>(offset)) < 0)
        return -1;

    CServedTransfer* entry;
    {
        CServedTransferList::CLock lock(g_ServedTransferList);
        entry = g_ServedTransferList.AddOrUpdate(peerId, sub, SERVED_RECEIVE, size, offset, this);
    }
    std::array<std::uint8_t, kPeerStreamPiece> buffer;
    std::int64_t received = 0;
    // The loop ends when every announced byte has arrived, on a stop of the transfer, on a receive
    // of zero or fewer bytes, or on a failed write.
    while (offset + received < size && !m_stopRequested) {
        // Never more than announced: bytes behind the size stay unread.
        const auto want = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()),
                                                                  size - offset - received));
        const int n = Recv(buffer.data(), want);
        if (n < 1)
            break;
        if (!WriteAll(file.Get(), buffer.data(), static_cast<std::size_t>(n)))
            break;
        received += n;
        CServedTransferList::CLock lock(g_ServedTransferList);
        entry->bytesThisSession = received;
        entry->state = TRANSFER_ACTIVE;
    }
    file.Reset();
    // The upload is complete only when received bytes reach exactly the announced size; the loop
    // never asks for more.
    const bool complete = offset + received == size;
    {
        CServedTransferList::CLock lock(g_ServedTransferList);
        entry->bytesThisSession = received;
        entry->state = complete ? TRANSFER_DONE : TRANSFER_FAILED;
    }
    if (!complete)
        g_ServedTransferList.NotifyOwner();
    return -1;
}

} // namespace velodar
