#include "engine/transfer/TransferManager.h"

#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/store/SettingsCopies.h"
#include "engine/transfer/DownloadTarget.h"
#include "engine/transfer/TransferListStore.h"

#include <functional>

namespace velodar {

CTransferManager g_TransferManager;

// Sink reports made while the locks were held, sent once they are released.
struct CTransferManager::CPending {
    std::vector<std::function<void()>> reports;
    void Add(std::function<void()> report) { reports.push_back(std::move(report)); }
    void Send() {
        for (auto& report : reports)
            report();
        reports.clear();
    }
};

namespace {

constexpr const char* kNotLoggedIn = "서버에 연결하지 않으면 파일을 다운받을수 없습니다.";
constexpr const char* kRunningDownload =
    "요청한 파일과 동일한 이름의 파일이 전송중입니다.\r\n전송중인 파일을 중지하시고 다시 시도하십시오!";
constexpr const char* kReplaceDownload =
    "동일한 이름의 파일이 목록에 존재합니다. \r\n그 항목을 취소하고 다시 추가하시겠습니까?";
constexpr const char* kRunningUpload =
    "요청한 파일과 동일한 사용자에게 파일이 전송중입니다. 전송을 중지해야 다시 업로드 할수 있습니다.";
constexpr const char* kReplaceUpload =
    "요청한 파일과 동일한 사용자에게 이미 업로드 예약되어 있습니다. \r\n그 항목을 취소하고 다시 "
    "추가하시겠습니까?";
constexpr const char* kAskResume =
    "다운로더 폴더에 동일한 이름의 파일이 존재합니다. 이어 받기를 하시겠습니까?";

} // namespace

CTransferManager::~CTransferManager() { Clear(); }

void CTransferManager::SetQuestions(IUserQuestions* questions) {
    std::lock_guard lock(m_lock);
    m_questions = questions;
}

void CTransferManager::SetIdentity(const CTransferIdentity& identity) {
    std::lock_guard lock(m_identityLock);
    m_identity = identity;
}

CTransferIdentity CTransferManager::Identity() const {
    std::lock_guard lock(m_identityLock);
    return m_identity;
}

EAnswer CTransferManager::Ask(const std::string& text, EButtons buttons) {
    // Without anyone to answer, the careful choice: nothing is replaced.
    if (!m_questions)
        return buttons == EButtons::Ok ? EAnswer::Ok : EAnswer::No;
    return m_questions->Ask(text, buttons);
}

bool CTransferManager::FindSession(const std::string& peerId, CTransferSession** out) {
    for (auto& queue : m_sessions) {
        if (queue->PeerId() == peerId) {
            *out = queue.get();
            return true;
        }
    }
    return false;
}

CTransferSession* CTransferManager::CreateSession(const std::string& peerId) {
    m_sessions.push_back(std::make_unique<CTransferSession>(peerId));
    return m_sessions.back().get();
}

bool CTransferManager::FindQueuedName(const std::string& name, CTransferSession** outQueue,
                                      CTransferItem** outItem) {
    std::lock_guard lock(m_lock);
    for (auto& queue : m_sessions) {
        if (queue->FindByName(name, outItem)) {
            *outQueue = queue.get();
            return true;
        }
    }
    return false;
}

bool CTransferManager::FindPeerItem(const std::string& peerId, const std::string& name,
                                    CTransferSession** outQueue, CTransferItem** outItem) {
    std::lock_guard lock(m_lock);
    CTransferSession* queue = nullptr;
    if (!FindSession(peerId, &queue) || !queue->FindByName(name, outItem))
        return false;
    *outQueue = queue;
    return true;
}

void CTransferManager::RemoveSession(CTransferSession* queue) {
    std::lock_guard lock(m_lock);
    queue->Worker().WaitThread();
    m_sessions.remove_if([queue](const std::unique_ptr<CTransferSession>& q) { return q.get() == queue; });
}

int CTransferManager::AskReplace(CTransferItem* item, CTransferSession* queue, const std::string& name,
                                 bool upload, CPending* pending) {
    int state;
    {
        std::lock_guard queueLock(queue->Mutex());
        state = item->state;
    }
    if (state == TRANSFER_ACTIVE) {
        Ask(upload ? kRunningUpload : kRunningDownload, EButtons::Ok);
        return 1;
    }
    if (!(state & (TRANSFER_QUEUED | TRANSFER_FAILED | TRANSFER_CANCELLED | TRANSFER_DONE)))
        return 1;
    if (Ask(upload ? kReplaceUpload : kReplaceDownload, EButtons::YesNo) != EAnswer::Yes)
        return 1;
    // The item may have started while the question was open.
    if (!queue->RemoveByName(name))
        return 1;
    const std::string peerId = queue->PeerId();
    if (queue->Count() > 0) {
        pending->Add([peerId] { EventSink().OnTransferRowsChanged(peerId); });
    } else {
        RemoveSession(queue);
        pending->Add([peerId] { EventSink().OnTransferPeerRemoved(peerId); });
    }
    return 0;
}

std::int64_t CTransferManager::ResumeOffset(const std::string& name) {
    CDownloadTarget target;
    std::int64_t size = 0;
    if (!target.Set(g_szDownloadPath.Get(), name) || !target.PartialSize(&size) || size <= 0)
        return 0;
    switch (g_nContinueRecv.load()) {
    case 0: return Ask(kAskResume, EButtons::YesNo) == EAnswer::Yes ? size : 0;
    case 2: return size;
    default: return 0;
    }
}

bool CTransferManager::CheckDownload(const std::string& name, CPending* pending) {
    CDownloadTarget target;
    if (target.Set(g_szDownloadPath.Get(), name) && target.FinalExists() &&
        g_nExistFileTransReserve.load() == 0) {
        const std::string text = "'" + name + "'는 다운로드 폴더에 동일한 이름이 존재하므로 예약할수 없습니다.";
        pending->Add([text] { EventSink().AddLog(text, LOG_WARNING); });
        return false;
    }
    CTransferSession* queue = nullptr;
    CTransferItem* item = nullptr;
    return !(FindQueuedName(name, &queue, &item) && AskReplace(item, queue, name, false, pending) == 1);
}

CTransferSession* CTransferManager::QueueFor(const std::string& peerId, bool* existed) {
    CTransferSession* queue = nullptr;
    *existed = FindSession(peerId, &queue);
    return *existed ? queue : CreateSession(peerId);
}

void CTransferManager::QueueDownloadLocked(CTransferSession* queue, bool existed,
                                           const CFolderDownloadFile& file, std::int64_t offset,
                                           std::uint32_t address, std::uint16_t port, CPending* pending) {
    CTransferItem* item =
        queue->AddQueuedItem(TRANSFER_DOWNLOAD, file.remoteFolder, file.name, file.size, offset);
    InsertTransfer(queue->PeerId(), item->name, item->remoteFolder, file.size, address, port,
                   TRANSFER_DOWNLOAD, TRANSFER_CANCELLED, "");
    const std::string qPeer = queue->PeerId();
    pending->Add([=] {
        EventSink().OnTransferQueued(existed, TRANSFER_DOWNLOAD, qPeer, file.remoteFolder, file.name, file.size);
    });
}

void CTransferManager::AddDownload(const std::string& peerId, const std::string& remoteFolder,
                                   const std::string& name, std::int64_t size, std::uint32_t address,
                                   std::uint16_t port, CPending* pending) {
    const std::int64_t offset = ResumeOffset(name);
    bool existed = false;
    CTransferSession* queue = QueueFor(peerId, &existed);
    {
        // The row is written before the worker can see the item.
        std::lock_guard queueLock(queue->Mutex());
        QueueDownloadLocked(queue, existed, {remoteFolder, name, size}, offset, address, port, pending);
    }
    queue->StartWorker(address, port);
}

void CTransferManager::RequestDownload(const std::string& peerId, const std::string& remoteFolder,
                                       const std::string& name, std::int64_t size, std::uint32_t address,
                                       std::uint16_t port) {
    if (!g_bLoggedIn.load()) {
        EventSink().AddLog(kNotLoggedIn, LOG_WARNING);
        return;
    }
    CPending pending;
    {
        std::lock_guard lock(m_lock);
        if (CheckDownload(name, &pending))
            AddDownload(peerId, remoteFolder, name, size, address, port, &pending);
    }
    pending.Send();
}

void CTransferManager::RequestFolderDownload(const std::string& peerId,
                                             const std::vector<CFolderDownloadFile>& files,
                                             std::uint32_t address, std::uint16_t port) {
    if (!g_bLoggedIn.load()) {
        EventSink().AddLog(kNotLoggedIn, LOG_WARNING);
        return;
    }
    CPending pending;
    {
        std::lock_guard lock(m_lock);
        std::vector<std::pair<CFolderDownloadFile, std::int64_t>> accepted;
        for (const CFolderDownloadFile& file : files) {
            if (CheckDownload(file.name, &pending))
                accepted.emplace_back(file, ResumeOffset(file.name));
        }
        if (!accepted.empty()) {
            bool existed = false;
            CTransferSession* queue = QueueFor(peerId, &existed);
            {
                // The queue's lock before the database's, as the worker
                // takes them; the folder's rows go in one transaction.
                std::lock_guard queueLock(queue->Mutex());
                CTransferListBatch batch;
                for (const auto& [file, offset] : accepted) {
                    QueueDownloadLocked(queue, existed, file, offset, address, port, &pending);
                    existed = true;
                }
            }
            queue->StartWorker(address, port);
        }
    }
    pending.Send();
}

void CTransferManager::AddUpload(const std::string& peerId, const std::string& remoteFolder,
                                 const std::string& name, std::int64_t size, std::uint32_t address,
                                 std::uint16_t port, CPending* pending) {
    CTransferSession* queue = nullptr;
    const bool existed = FindSession(peerId, &queue);
    if (!existed)
        queue = CreateSession(peerId);
    {
        std::lock_guard queueLock(queue->Mutex());
        CTransferItem* item = queue->AddQueuedItem(TRANSFER_UPLOAD, remoteFolder, name, size, 0);
        InsertTransfer(queue->PeerId(), item->name, item->remoteFolder, size, address, port,
                       TRANSFER_UPLOAD, TRANSFER_QUEUED, "");
    }
    const std::string qPeer = queue->PeerId();
    pending->Add([=] { EventSink().OnTransferQueued(existed, TRANSFER_UPLOAD, qPeer, remoteFolder, name, size); });
    queue->StartWorker(address, port);
}

void CTransferManager::RequestUpload(const std::string& peerId, const std::string& remoteFolder,
                                     const std::string& localPath, std::int64_t size,
                                     std::uint32_t address, std::uint16_t port) {
    CPending pending;
    {
        std::lock_guard lock(m_lock);
        CTransferSession* queue = nullptr;
        CTransferItem* item = nullptr;
        if (!(FindPeerItem(peerId, localPath, &queue, &item) &&
              AskReplace(item, queue, localPath, true, &pending) == 1))
            AddUpload(peerId, remoteFolder, localPath, size, address, port, &pending);
    }
    pending.Send();
}

bool CTransferManager::StopItem(const std::string& peerId, const std::string& name) {
    std::lock_guard lock(m_lock);
    CTransferSession* queue = nullptr;
    CTransferItem* item = nullptr;
    return FindPeerItem(peerId, name, &queue, &item) && queue->StopItem(item);
}

bool CTransferManager::ResendItem(const std::string& peerId, const std::string& name) {
    bool ok = false;
    {
        std::lock_guard lock(m_lock);
        CTransferSession* queue = nullptr;
        CTransferItem* item = nullptr;
        if (!FindPeerItem(peerId, name, &queue, &item) || !queue->MarkResend(item))
            return false;
        ok = queue->ConnectAndStart();
        if (!ok) {
            std::lock_guard queueLock(queue->Mutex());
            if (item->state == TRANSFER_QUEUED)
                item->state = TRANSFER_FAILED;
        }
    }
    EventSink().OnTransferRowsChanged(peerId);
    return ok;
}

bool CTransferManager::DeleteItem(const std::string& peerId, const std::string& name) {
    CPending pending;
    bool removed = false;
    {
        std::lock_guard lock(m_lock);
        CTransferSession* queue = nullptr;
        CTransferItem* item = nullptr;
        if (FindPeerItem(peerId, name, &queue, &item) && queue->RemoveItem(item)) {
            removed = true;
            const std::string qPeer = queue->PeerId();
            if (queue->Count() == 0) {
                RemoveSession(queue);
                pending.Add([qPeer] { EventSink().OnTransferPeerRemoved(qPeer); });
            } else {
                pending.Add([qPeer] { EventSink().OnTransferRowsChanged(qPeer); });
            }
        }
    }
    pending.Send();
    return removed;
}

void CTransferManager::RemoveByState(int mask) {
    CPending pending;
    {
        std::lock_guard lock(m_lock);
        std::vector<CTransferSession*> empty;
        for (auto& queue : m_sessions) {
            queue->RemoveByStateMask(mask);
            if (queue->Count() == 0)
                empty.push_back(queue.get());
        }
        for (CTransferSession* queue : empty) {
            const std::string qPeer = queue->PeerId();
            RemoveSession(queue);
            pending.Add([qPeer] { EventSink().OnTransferPeerRemoved(qPeer); });
        }
    }
    pending.Send();
}

void CTransferManager::RestoreRow(const CTransferRow& row) {
    std::lock_guard lock(m_lock);
    CTransferSession* queue = nullptr;
    CTransferItem* item = nullptr;
    std::int64_t offset = 0;
    if (row.mode == TRANSFER_DOWNLOAD) {
        CDownloadTarget target;
        if (target.Set(g_szDownloadPath.Get(), row.fileName))
            target.PartialSize(&offset);
        if (FindQueuedName(row.fileName, &queue, &item))
            return;
    } else if (FindPeerItem(row.userId, row.fileName, &queue, &item)) {
        return;
    }
    if (!FindSession(row.userId, &queue))
        queue = CreateSession(row.userId);
    queue->AddItem(row.mode == TRANSFER_DOWNLOAD ? TRANSFER_DOWNLOAD : TRANSFER_UPLOAD, row.remoteFolder,
                   row.fileName, row.size, offset, row.state, row.statusText);
}

void CTransferManager::RestoreQueues() {
    // The database lock first, the manager's inside: no worker exists yet.
    ForEachTransferRow([this](const CTransferRow& row) { RestoreRow(row); });
}

std::vector<CTransferManager::CQueueView> CTransferManager::Snapshot() {
    std::lock_guard lock(m_lock);
    std::vector<CQueueView> views;
    for (auto& queue : m_sessions)
        views.push_back({queue->PeerId(), queue->Snapshot()});
    return views;
}

void CTransferManager::Clear() {
    std::lock_guard lock(m_lock);
    for (auto& queue : m_sessions)
        queue->Worker().Shutdown();
    m_sessions.clear();
}

} // namespace velodar
