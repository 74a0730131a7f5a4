#include "engine/transfer/TransferManager.h"

#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"
#include "engine/transfer/DownloadTarget.h"
#include "engine/transfer/TransferListStore.h"
#include "engine/util/VirtualPath.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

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

// What a request finds for its name, under the manager lock. Two equal
// situations ask the same question, so an answer given for one still holds
// for the other.
struct CTransferManager::CSituation {
    enum EKind {
        kFree,    // may be queued
        kTaken,   // a download whose name the download folder holds (and may not take again)
        kRunning, // an item of that name is running
        kBlocked, // an item of that name is in no state a replace takes
        kReplace, // an item of that name may be replaced
    };
    EKind kind = kFree;
    std::string conflictPeer;     // the queue of the item of that name
    std::int64_t partialSize = 0; // a free download: its partial file's size (0 none)
    bool operator==(const CSituation&) const = default;
};

// A request whose questions are settled, waiting for its commit.
struct CTransferManager::CPlan {
    CFolderDownloadFile file;
    CSituation situation; // kFree
    bool askedResume = false;
    bool resume = false; // the answer to the resume question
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

// A free download with a partial file under ContinueRecv 0 asks.
bool NeedsResumeQuestion(int mode, const std::int64_t partialSize) {
    return mode == TRANSFER_DOWNLOAD && partialSize > 0 && g_nContinueRecv.load() == 0;
}

} // namespace

CTransferManager::~CTransferManager() { Clear(); }

void CTransferManager::SetQuestions(IUserQuestions* questions) { m_questions = questions; }

void CTransferManager::SetIdentity(const CTransferIdentity& identity) {
    std::lock_guard lock(m_identityLock);
    m_identity = identity;
}

CTransferIdentity CTransferManager::Identity() const {
    std::lock_guard lock(m_identityLock);
    return m_identity;
}

EAnswer CTransferManager::Ask(const std::string& text, EButtons buttons) {
    IUserQuestions* questions = m_questions.load();
    // Without anyone to answer, the careful choice: nothing is replaced.
    if (!questions)
        return buttons == EButtons::Ok ? EAnswer::Ok : EAnswer::No;
    return questions->Ask(text, buttons);
}

bool CTransferManager::FindSession(const std::string& peerId, CTransferSession** out) {
    std::lock_guard lock(m_lock);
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

void CTransferManager::ReportRemoval(CTransferSession* queue, CPending* pending) {
    const std::string peerId = queue->PeerId();
    if (queue->Count() > 0) {
        pending->Add([peerId] { EventSink().OnTransferRowsChanged(peerId); });
    } else {
        RemoveSession(queue);
        pending->Add([peerId] { EventSink().OnTransferPeerRemoved(peerId); });
    }
}

// The queued names a request's commit looks up, each with the queue and
// state of its first item (queues in creation order, items in queue order,
// as the lookups by name find them). Built once under the manager lock, so
// a commit of thousands of names reads every queue once, not once a name.
struct CTransferManager::CNameIndex {
    struct CEntry {
        std::string peerId;
        int state = 0;
    };
    std::unordered_map<std::string, CEntry> names;
};

CTransferManager::CNameIndex CTransferManager::IndexNames(int mode, const std::string& peerId) {
    CNameIndex index;
    for (auto& queue : m_sessions) {
        // Downloads are matched by name over every peer, uploads within the peer.
        if (mode != TRANSFER_DOWNLOAD && queue->PeerId() != peerId)
            continue;
        for (const CTransferSession::CItemView& item : queue->Snapshot())
            index.names.emplace(item.name, CNameIndex::CEntry{queue->PeerId(), item.state});
    }
    return index;
}

CTransferManager::CSituation CTransferManager::SituationFor(int mode, const std::string& peerId,
                                                            const std::string& name, const CNameIndex* index) {
    CSituation situation;
    CDownloadTarget target;
    if (mode == TRANSFER_DOWNLOAD) {
        target.Set(g_szDownloadPath.Get(), name);
        if (target.FinalExists() && g_nExistFileTransReserve.load() == 0) {
            situation.kind = CSituation::kTaken;
            return situation;
        }
    }
    // Downloads are matched by name over every peer, uploads within the peer.
    std::optional<int> state;
    if (index) {
        const auto found = index->names.find(name);
        if (found != index->names.end()) {
            situation.conflictPeer = found->second.peerId;
            state = found->second.state;
        }
    } else {
        CTransferSession* queue = nullptr;
        CTransferItem* item = nullptr;
        const bool found = mode == TRANSFER_DOWNLOAD ? FindQueuedName(name, &queue, &item)
                                                     : FindPeerItem(peerId, name, &queue, &item);
        if (found) {
            std::lock_guard queueLock(queue->Mutex());
            situation.conflictPeer = queue->PeerId();
            state = item->state;
        }
    }
    if (state) {
        if (*state == TRANSFER_ACTIVE)
            situation.kind = CSituation::kRunning;
        else if (*state & (TRANSFER_QUEUED | TRANSFER_FAILED | TRANSFER_CANCELLED | TRANSFER_DONE))
            situation.kind = CSituation::kReplace;
        else
            situation.kind = CSituation::kBlocked;
        return situation;
    }
    if (mode == TRANSFER_DOWNLOAD)
        target.PartialSize(&situation.partialSize);
    return situation;
}

bool CTransferManager::RemoveConflict(const std::string& queuePeer, const std::string& name,
                                      CPending* pending) {
    CTransferSession* queue = nullptr;
    // RemoveByName never takes a running item.
    if (!FindSession(queuePeer, &queue) || !queue->RemoveByName(name))
        return false;
    ReportRemoval(queue, pending);
    return true;
}

CTransferManager::EDecision CTransferManager::Decide(int mode, const std::string& peerId,
                                                    const CFolderDownloadFile& file, const CNameIndex& known,
                                                    CPlan* plan, CPending* pending) {
    const bool upload = mode == TRANSFER_UPLOAD;
    const auto refuse = [&](const char* why) {
        const std::string text = "'" + file.name + "' " + why;
        pending->Add([text] { EventSink().AddLog(text, LOG_WARNING); });
        return EDecision::Refuse;
    };
    // A name that cannot be a file below the download folder never waits in
    // a queue to fail there.
    if (!upload && !CDownloadTarget::IsValidName(file.name))
        return refuse("은(는) 받을 수 없는 파일 이름입니다.");
    // A name longer than the download folder's file system takes would be
    // fetched whole and then have nowhere to go; one whose path on the peer
    // no request can carry could never be asked for.
    if (!upload && (!CDownloadTarget::FitsFolder(g_szDownloadPath.Get(), file.name) ||
                    !FitsVirtualPathBound(RemoteRequestPath(mode, file.remoteFolder, file.name))))
        return refuse("은(는) 이름이 너무 길어 받을 수 없습니다.");
    // A size the peer gave that does not fit the item's (it arrives
    // negative) would be fetched against no size and shown complete.
    if (file.size < 0)
        return refuse("은(는) 크기가 올바르지 않아 예약할수 없습니다.");
    std::optional<CSituation> agreed; // the replacement the user said Yes to
    for (;;) {
        CSituation now;
        {
            std::lock_guard lock(m_lock);
            // No name joins the queues while the turn is held: one the
            // index lacks is still free of items; any other is looked up.
            const bool unknown = known.names.find(file.name) == known.names.end();
            now = SituationFor(mode, peerId, file.name, unknown ? &known : nullptr);
            if (agreed && now == *agreed) {
                // Unchanged since the question: the item goes, and the name
                // is decided again (a resume question may follow).
                RemoveConflict(now.conflictPeer, file.name, pending);
                agreed.reset();
                continue;
            }
        }
        agreed.reset();
        switch (now.kind) {
        case CSituation::kTaken: {
            const std::string text =
                "'" + file.name + "'는 다운로드 폴더에 동일한 이름이 존재하므로 예약할수 없습니다.";
            pending->Add([text] { EventSink().AddLog(text, LOG_WARNING); });
            return EDecision::Refuse;
        }
        case CSituation::kRunning:
            Ask(upload ? kRunningUpload : kRunningDownload, EButtons::Ok);
            return EDecision::Refuse;
        case CSituation::kBlocked:
            return EDecision::Refuse;
        case CSituation::kReplace: {
            // A third answer ends the whole command: a folder of thousands of
            // names already queued would otherwise ask once for each.
            const EAnswer answer = Ask(upload ? kReplaceUpload : kReplaceDownload, EButtons::YesNoCancel);
            if (answer == EAnswer::Cancel)
                return EDecision::EndCommand;
            if (answer != EAnswer::Yes)
                return EDecision::Refuse;
            agreed = now;
            continue;
        }
        case CSituation::kFree:
            break;
        }
        plan->file = file;
        plan->situation = now;
        plan->askedResume = NeedsResumeQuestion(mode, now.partialSize);
        plan->resume = plan->askedResume && Ask(kAskResume, EButtons::YesNo) == EAnswer::Yes;
        return EDecision::Queue;
    }
}

CTransferSession* CTransferManager::QueueFor(const std::string& peerId, bool* existed) {
    CTransferSession* queue = nullptr;
    *existed = FindSession(peerId, &queue);
    return *existed ? queue : CreateSession(peerId);
}

void CTransferManager::QueueItemLocked(CTransferSession* queue, bool existed, int mode,
                                       const CFolderDownloadFile& file, std::int64_t offset,
                                       std::uint32_t address, std::uint16_t port, CPending* pending) {
    CTransferItem* item = queue->AddQueuedItem(mode, file.remoteFolder, file.name, file.size, offset);
    // A new download's row says cancelled until its job starts, an upload's queued.
    InsertTransfer(queue->PeerId(), item->name, item->remoteFolder, file.size, address, port, mode,
                   mode == TRANSFER_DOWNLOAD ? TRANSFER_CANCELLED : TRANSFER_QUEUED, "");
    const std::string qPeer = queue->PeerId();
    pending->Add([=] {
        EventSink().OnTransferQueued(existed, mode, qPeer, file.remoteFolder, file.name, file.size);
    });
}

ERequestEnd CTransferManager::QueueRequests(int mode, const std::string& peerId,
                                            const std::vector<CFolderDownloadFile>& files,
                                            std::uint32_t address, std::uint16_t port, CPending* pending,
                                            std::size_t* queued) {
    *queued = 0;
    std::vector<CFolderDownloadFile> todo = files;
    ERequestEnd end = ERequestEnd::Done;
    while (!todo.empty()) {
        std::vector<CPlan> plans;
        CNameIndex known;
        {
            std::lock_guard lock(m_lock);
            known = IndexNames(mode, peerId);
        }
        for (const CFolderDownloadFile& file : todo) {
            CPlan plan;
            const EDecision decision = Decide(mode, peerId, file, known, &plan, pending);
            if (decision == EDecision::EndCommand) {
                end = ERequestEnd::EndedByUser;
                break;
            }
            if (decision == EDecision::Queue)
                plans.push_back(std::move(plan));
        }
        todo.clear();
        if (plans.empty())
            break;

        std::lock_guard lock(m_lock);
        // Every situation is read before a queue lock is taken: reading one
        // takes other queues' locks, and the rows' transaction holds the
        // database's.
        std::vector<std::pair<const CPlan*, std::int64_t>> ready;
        std::set<std::string> names;
        const CNameIndex index = IndexNames(mode, peerId);
        for (const CPlan& plan : plans) {
            const CSituation now = SituationFor(mode, peerId, plan.file.name, &index);
            const bool holds = now.kind == CSituation::kFree &&
                               (plan.askedResume ? now.partialSize == plan.situation.partialSize
                                                 : !NeedsResumeQuestion(mode, now.partialSize));
            // A name twice in one request: the second is decided again
            // once the first is queued.
            if (!holds || !names.insert(plan.file.name).second) {
                // Once the command was ended nothing of it is asked again.
                if (end == ERequestEnd::Done)
                    todo.push_back(plan.file);
                continue;
            }
            std::int64_t offset = 0;
            if (plan.askedResume)
                offset = plan.resume ? now.partialSize : 0;
            else if (g_nContinueRecv.load() == 2)
                offset = now.partialSize;
            ready.emplace_back(&plan, offset);
        }
        if (ready.empty())
            continue;
        bool existed = false;
        CTransferSession* queue = QueueFor(peerId, &existed);
        {
            // The rows are written before the worker can see the items.
            std::lock_guard queueLock(queue->Mutex());
            CTransferListBatch batch;
            for (const auto& [plan, offset] : ready) {
                QueueItemLocked(queue, existed, mode, plan->file, offset, address, port, pending);
                existed = true;
            }
            *queued += ready.size();
        }
        queue->StartWorker(address, port);
    }
    return end;
}

ERequestEnd CTransferManager::RequestDownload(const std::string& peerId, const std::string& remoteFolder,
                                              const std::string& name, std::int64_t size, std::uint32_t address,
                                              std::uint16_t port, std::size_t* queued) {
    return RequestFolderDownload(peerId, {{remoteFolder, name, size}}, address, port, queued);
}

ERequestEnd CTransferManager::RequestFolderDownload(const std::string& peerId,
                                                    const std::vector<CFolderDownloadFile>& files,
                                                    std::uint32_t address, std::uint16_t port,
                                                    std::size_t* queued) {
    std::size_t count = 0;
    if (queued)
        *queued = 0;
    if (!g_bLoggedIn.load()) {
        EventSink().AddLog(kNotLoggedIn, LOG_WARNING);
        return ERequestEnd::Done;
    }
    CPending pending;
    ERequestEnd end = ERequestEnd::Done;
    {
        CRequestTurns::CTurn turn(m_turns);
        end = QueueRequests(TRANSFER_DOWNLOAD, peerId, files, address, port, &pending, &count);
    }
    if (queued)
        *queued = count;
    pending.Send();
    return end;
}

ERequestEnd CTransferManager::RequestUpload(const std::string& peerId, const std::string& remoteFolder,
                                            const std::string& localPath, std::int64_t size,
                                            std::uint32_t address, std::uint16_t port, std::size_t* queued) {
    CPending pending;
    ERequestEnd end = ERequestEnd::Done;
    std::size_t count = 0;
    {
        CRequestTurns::CTurn turn(m_turns);
        end = QueueRequests(TRANSFER_UPLOAD, peerId, {{remoteFolder, localPath, size}}, address, port, &pending,
                            &count);
    }
    if (queued)
        *queued = count;
    pending.Send();
    return end;
}

bool CTransferManager::StopItem(const std::string& peerId, const std::string& name) {
    return StopItems(peerId, {name}) > 0;
}

bool CTransferManager::ResendItem(const std::string& peerId, const std::string& name) {
    return ResendItems(peerId, {name}) > 0;
}

bool CTransferManager::DeleteItem(const std::string& peerId, const std::string& name) {
    return DeleteItems(peerId, {name}, false) > 0;
}

bool CTransferManager::DeleteItemWithFile(const std::string& peerId, const std::string& name) {
    return DeleteItems(peerId, {name}, true) > 0;
}

int CTransferManager::StopItems(const std::string& peerId, const std::vector<std::string>& names) {
    int stopped = 0;
    {
        CRequestTurns::CTurn turn(m_turns);
        std::lock_guard lock(m_lock);
        CTransferSession* queue = nullptr;
        if (!FindSession(peerId, &queue))
            return 0;
        stopped = queue->StopItems(names);
    }
    if (stopped > 0)
        EventSink().OnTransferRowsChanged(peerId);
    return stopped;
}

int CTransferManager::ResendItems(const std::string& peerId, const std::vector<std::string>& names) {
    int resent = 0;
    {
        CRequestTurns::CTurn turn(m_turns);
        std::lock_guard lock(m_lock);
        CTransferSession* queue = nullptr;
        if (!FindSession(peerId, &queue))
            return 0;
        std::vector<CTransferItem*> items;
        resent = queue->MarkResendItems(names, &items);
        if (resent == 0)
            return 0;
        if (!queue->ConnectAndStart()) {
            queue->FailQueued(items);
            resent = 0;
        }
    }
    EventSink().OnTransferRowsChanged(peerId);
    return resent;
}

int CTransferManager::DeleteItems(const std::string& peerId, const std::vector<std::string>& names,
                                  bool withPartialFile) {
    CPending pending;
    int removed = 0;
    {
        CRequestTurns::CTurn turn(m_turns);
        std::lock_guard lock(m_lock);
        CTransferSession* queue = nullptr;
        if (FindSession(peerId, &queue)) {
            removed = queue->RemoveItems(names, withPartialFile);
            if (removed > 0)
                ReportRemoval(queue, &pending);
        }
    }
    pending.Send();
    return removed;
}

void CTransferManager::RemoveByState(int mask) {
    CPending pending;
    {
        CRequestTurns::CTurn turn(m_turns);
        std::lock_guard lock(m_lock);
        std::vector<CTransferSession*> changed;
        for (auto& queue : m_sessions) {
            if (RemoveByStateBatched(*queue, mask) > 0 || queue->Count() == 0)
                changed.push_back(queue.get());
        }
        for (CTransferSession* queue : changed)
            ReportRemoval(queue, &pending);
    }
    pending.Send();
}

int CTransferManager::RemoveByStateBatched(CTransferSession& queue, int mask) {
    // Thousands of rows go in one transaction, not one each; the queue's
    // lock is taken before the database's, as everywhere.
    std::lock_guard queueLock(queue.Mutex());
    CTransferListBatch batch;
    return queue.RemoveByStateMask(mask);
}

int CTransferManager::RemoveByState(const std::string& peerId, int mask) {
    CPending pending;
    int removed = 0;
    {
        CRequestTurns::CTurn turn(m_turns);
        std::lock_guard lock(m_lock);
        CTransferSession* queue = nullptr;
        if (FindSession(peerId, &queue)) {
            removed = RemoveByStateBatched(*queue, mask);
            if (removed > 0 || queue->Count() == 0)
                ReportRemoval(queue, &pending);
        }
    }
    pending.Send();
    return removed;
}

// The names the restore has queued or found queued: every name for the
// downloads (matched over all peers), peer and name for the uploads.
struct CTransferManager::CRestoreIndex {
    std::unordered_set<std::string> names;
    std::unordered_set<std::string> peerNames;
    std::unordered_map<std::string, CTransferSession*> queues; // valid within one hold of the manager lock
    static std::string PeerName(const std::string& peerId, const std::string& name) {
        return peerId + '\0' + name;
    }
    void Add(const std::string& peerId, const std::string& name) {
        names.insert(name);
        peerNames.insert(PeerName(peerId, name));
    }
};

bool CTransferManager::RestoreRow(const CTransferRow& row, std::int64_t offset, CRestoreIndex* index) {
    // Items keep their names cut as a queue cuts them, so the lookups match.
    const std::string name = CutWireText(row.fileName, kTransferNameBytes);
    const bool download = row.mode == TRANSFER_DOWNLOAD;
    if (download ? index->names.count(name) != 0
                 : index->peerNames.count(CRestoreIndex::PeerName(row.userId, name)) != 0)
        return false;
    CTransferSession*& queue = index->queues[row.userId];
    if (!queue && !FindSession(row.userId, &queue))
        queue = CreateSession(row.userId);
    queue->AddItem(download ? TRANSFER_DOWNLOAD : TRANSFER_UPLOAD, row.remoteFolder, name, row.size, offset,
                   row.state, row.statusText);
    index->Add(row.userId, name);
    return true;
}

void CTransferManager::RestoreQueues() {
    CRequestTurns::CTurn turn(m_turns);
    // The rows are read first and restored after the database's lock is
    // released: a worker takes the queues' locks before the database's, and
    // one order everywhere keeps a restore beside a running worker safe.
    std::vector<CTransferRow> rows;
    if (ForEachTransferRow([&rows](const CTransferRow& row) { rows.push_back(row); }) < 0) {
        // A list that fails part-way is not written to any more; what was
        // read is restored.
        {
            auto lock = g_AppDatabase.Lock();
            g_AppDatabase.DropDamagedTransferList();
        }
        EventSink().AddLog(kTransferListUnreadableText, LOG_WARNING);
    }
    CRestoreIndex index;
    {
        std::lock_guard lock(m_lock);
        for (auto& queue : m_sessions)
            for (const CTransferSession::CItemView& item : queue->Snapshot())
                index.Add(queue->PeerId(), item.name);
    }
    // In batches: between two, the page copies what is restored so far
    // and a person sees the rows come, and no hold of the manager lock
    // lasts long.
    std::vector<std::int64_t> offsets;
    for (std::size_t first = 0; first < rows.size(); first += kRestoreBatch) {
        const std::size_t end = std::min(rows.size(), first + kRestoreBatch);
        // A partial file's size is the resume offset; the file system is
        // asked outside the lock.
        offsets.assign(end - first, 0);
        for (std::size_t i = first; i < end; ++i) {
            CDownloadTarget target;
            if (rows[i].mode == TRANSFER_DOWNLOAD && target.Set(g_szDownloadPath.Get(), rows[i].fileName))
                target.PartialSize(&offsets[i - first]);
        }
        bool added = false;
        {
            std::lock_guard lock(m_lock);
            // Queue pointers hold only within one hold of the lock.
            index.queues.clear();
            for (std::size_t i = first; i < end; ++i)
                added = RestoreRow(rows[i], offsets[i - first], &index) || added;
            ++m_restoreMark;
        }
        if (added)
            EventSink().OnClientTransfersChanged();
    }
}

std::vector<CTransferManager::CQueueView> CTransferManager::Snapshot(std::uint64_t* restoreMark) {
    std::lock_guard lock(m_lock);
    std::vector<CQueueView> views;
    for (auto& queue : m_sessions)
        views.push_back({queue->PeerId(), queue->Snapshot()});
    if (restoreMark)
        *restoreMark = m_restoreMark;
    return views;
}

std::optional<std::vector<CTransferManager::CQueueView>> CTransferManager::TrySnapshot(std::uint64_t* restoreMark) {
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    return Snapshot(restoreMark);
}

std::optional<std::size_t> CTransferManager::TryItemCount() {
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    std::size_t count = 0;
    for (auto& queue : m_sessions)
        count += queue->Count();
    return count;
}

std::optional<std::vector<CTransferManager::CQueueView>> CTransferManager::TryRunningSnapshot() {
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    std::vector<CQueueView> views;
    for (auto& queue : m_sessions) {
        CQueueView view{queue->PeerId(), {}};
        CTransferSession::CItemView running;
        if (queue->FirstRunning(&running))
            view.items.push_back(std::move(running));
        views.push_back(std::move(view));
    }
    return views;
}

bool CTransferManager::TryRefreshActiveItem(const std::string& peerId, CTransferSession::CItemView* out) {
    std::unique_lock lock(m_lock, std::try_to_lock);
    return lock.owns_lock() && RefreshActiveItem(peerId, out);
}

bool CTransferManager::RefreshActiveItem(const std::string& peerId, CTransferSession::CItemView* out) {
    std::lock_guard lock(m_lock);
    CTransferSession* queue = nullptr;
    return FindSession(peerId, &queue) &&
           queue->RefreshActive(static_cast<std::uint32_t>(std::time(nullptr)), out);
}

void CTransferManager::Clear() {
    std::lock_guard lock(m_lock);
    for (auto& queue : m_sessions)
        queue->Worker().Shutdown();
    m_sessions.clear();
}

} // namespace velodar
