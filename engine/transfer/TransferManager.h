#pragma once
// All transfer queues of this user: one per peer, in creation order. Decides
// whether a request may be queued (login, a name taken in the download
// folder, a name already queued, a partial file to resume), mirrors every
// item into "rtfl.db", tells the my-transfers page what changed (event
// sink) and asks the user through the question interface.
//
// Threads: the user-interface thread (the headless node's command thread)
// calls everything; other threads may call too. The commands that change the
// queues (requests, stop, resend, delete, remove, restore) are served one at
// a time in the order they arrive: each holds the request turn from start to
// end, questions included. The copy-out reads (Snapshot, RefreshActiveItem,
// the lookups) never wait for the turn, only for the manager lock.
//
// No question is asked while the manager lock is held: the windows answer
// with a message box that runs a nested event loop, and meanwhile the page's
// reads and the workers' reports must get on. A command decides under the
// lock what to ask, copies what it needs, releases the lock and asks; then it
// locks again and commits only when the situation it asked about still holds
// (the item still queued, the name still free or taken as it was); when it
// changed, the command decides again. No queue or item pointer is kept
// across a question.
//
// Lock order: the request turn, then the manager lock, then a queue's, then
// the database's. Workers take neither the turn nor the manager lock. Sink
// reports go out after the locks are released.

#include "engine/core/IUserQuestions.h"
#include "engine/transfer/RequestTurns.h"
#include "engine/transfer/TransferSession.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velodar {

// What the worker needs to pay for a download: who this user is and where
// the authentication server runs.
struct CTransferIdentity {
    std::string userId;
    std::string password;
    std::string authHost;
    std::uint16_t authPort = 7296;
};

// One file of a folder download: its name below the download folder
// ("folder\sub\a.mp3") and the peer's folder that holds it.
struct CFolderDownloadFile {
    std::string remoteFolder;
    std::string name;
    // Negative when the peer's 64-bit size does not fit: refused at queueing.
    std::int64_t size = 0;
};

// How a request ended: the user may end a whole command (a folder, a
// selection of many files) at one of its questions.
enum class ERequestEnd {
    Done,        // every file decided (queued or refused)
    EndedByUser, // 취소 at a question: the files after it were neither asked for nor queued
};

class CTransferManager {
public:
    CTransferManager() = default;
    ~CTransferManager();

    void SetQuestions(IUserQuestions* questions);
    void SetIdentity(const CTransferIdentity& identity);
    CTransferIdentity Identity() const;

    // The entry of every download request. address and port in network
    // order, as the server list holds them.
    //
    // The box for a name already queued answers 예 (replace the item), 아니요
    // (leave it, go on with the next file) or 취소: that file is left as
    // 아니요 leaves it and the command ends there. What was decided before
    // the 취소 is queued as the answers said; nothing after it is asked or
    // queued.
    //
    // *queued, when given, is the number of files the request queued (0
    // when each was refused or answered 아니요 or 취소).
    ERequestEnd RequestDownload(const std::string& peerId, const std::string& remoteFolder,
                         const std::string& name, std::int64_t size, std::uint32_t address,
                         std::uint16_t port, std::size_t* queued = nullptr);
    // A folder download: each file decided as RequestDownload decides it
    // (one file's questions after another's), the accepted ones queued and
    // their rows written in one transaction.
    ERequestEnd RequestFolderDownload(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                                      std::uint32_t address, std::uint16_t port, std::size_t* queued = nullptr);
    ERequestEnd RequestUpload(const std::string& peerId, const std::string& remoteFolder,
                       const std::string& localPath, std::int64_t size, std::uint32_t address,
                       std::uint16_t port, std::size_t* queued = nullptr);

    // The my-transfers page's commands on one item of a peer's queue
    // (found by name). false when there is no such item or its state does
    // not allow the command.
    bool StopItem(const std::string& peerId, const std::string& name);
    bool ResendItem(const std::string& peerId, const std::string& name);
    bool DeleteItem(const std::string& peerId, const std::string& name);
    // DeleteItem, and a download's partial file ("_velodar_" name) goes too,
    // whatever TempFile says. The finished file and an upload's local file
    // are never touched.
    bool DeleteItemWithFile(const std::string& peerId, const std::string& name);

    // The same on many items of one peer's queue (the rows the user
    // selected): one turn, one hold of the locks, the rows in one
    // transaction and one report to the page, however many items. Names
    // the queue lacks, and items whose state the command does not take, are
    // passed over.
    //
    // Stop: a running item ends as cancelled, queued ones become cancelled
    // (their rows too) before the worker can take another; the number
    // stopped.
    int StopItems(const std::string& peerId, const std::vector<std::string>& names);
    // Resend: failed, cancelled and queued items become queued and the
    // worker is started at the peer's listed address; when it cannot be,
    // they become failed. The number queued again (0 when the worker could
    // not be started).
    int ResendItems(const std::string& peerId, const std::vector<std::string>& names);
    // Delete: every item that does not run goes (withPartialFile: a
    // download's partial file too); an emptied queue goes. The number removed.
    int DeleteItems(const std::string& peerId, const std::vector<std::string>& names, bool withPartialFile);
    // Removes the items whose state has a bit in mask (never a running one);
    // queues left empty go.
    void RemoveByState(int mask);
    // The same on one peer's queue; the number of items removed (0 when the
    // peer has no queue).
    int RemoveByState(const std::string& peerId, int mask);

    // Rebuilds the queues from "rtfl.db" (start-up, before any login; any
    // thread but the window's, as it reads the whole list): the rows are read
    // at once, then put into the queues kRestoreBatch at a time, each batch
    // under one hold of the manager lock and followed by
    // OnClientTransfersChanged, so the page shows them as they come. Holds
    // the request turn throughout: a request made meanwhile is decided
    // against the restored queues. A name already queued is not restored
    // again. A list that fails while it is read is marked damaged (nothing
    // is written to it any more) and said in the log; its rows read until
    // then are restored.
    void RestoreQueues();
    static constexpr std::size_t kRestoreBatch = 1000;

    // Lookups; the caller holds Mutex() for the result's use.
    bool FindSession(const std::string& peerId, CTransferSession** out);
    bool FindQueuedName(const std::string& name, CTransferSession** outQueue, CTransferItem** outItem);
    bool FindPeerItem(const std::string& peerId, const std::string& name, CTransferSession** outQueue,
                      CTransferItem** outItem);
    std::recursive_mutex& Mutex() { return m_lock; }

    // Every queue's peer and items, for the page and the node's listing.
    struct CQueueView {
        std::string peerId;
        std::vector<CTransferSession::CItemView> items;
    };
    // restoreMark (when given): the restore's batches in the copy, so a
    // reader can tell the restore's growth from a request's.
    std::vector<CQueueView> Snapshot(std::uint64_t* restoreMark = nullptr);
    // The same for a window that must not wait: nothing while another
    // thread holds the manager lock (a request committing thousands of
    // items holds it for a while); the caller keeps its last copy.
    std::optional<std::vector<CQueueView>> TrySnapshot(std::uint64_t* restoreMark = nullptr);
    // Every queue's items together; nothing while another thread holds the
    // manager lock.
    std::optional<std::size_t> TryItemCount();
    // Each queue's peer with its first running item alone (none when no
    // item runs), for the speed graphs; nothing while another thread holds
    // the manager lock.
    std::optional<std::vector<CQueueView>> TryRunningSnapshot();
    // The page's timer on the selected peer: its first running item's last
    // refresh time becomes now, and a copy of it goes to *out. false when
    // the peer has no queue or no running item.
    bool RefreshActiveItem(const std::string& peerId, CTransferSession::CItemView* out);
    // The same, false at once while another thread holds the manager lock.
    bool TryRefreshActiveItem(const std::string& peerId, CTransferSession::CItemView* out);

    // Commands waiting for their turn behind one that is running (asking).
    int WaitingRequests() const { return m_turns.Waiting(); }

    // Program end and tests: stops every worker and frees every queue. Does
    // not wait for a command's open question; that command decides again
    // once it is answered.
    void Clear();

private:
    struct CPending;   // sink reports gathered under the lock
    struct CSituation; // what a request finds for its name
    struct CPlan;      // a request the user agreed to, waiting for its commit
    struct CNameIndex; // the queued names a commit looks up

    enum class EDecision { Queue, Refuse, EndCommand };
    // Turn held, manager lock not held: settles every question of one request
    // (replacing an item of the same name is committed here): Queue when it
    // may be queued, Refuse when not, EndCommand when the user ended the
    // whole command at its question (the file is refused too).
    // known: the queued names when the turn's request began.
    EDecision Decide(int mode, const std::string& peerId, const CFolderDownloadFile& file, const CNameIndex& known,
                CPlan* plan, CPending* pending);
    // Turn held: decides each request, then queues, under the manager lock,
    // those whose situation still holds; the others are decided again.
    // *queued counts the items queued.
    ERequestEnd QueueRequests(int mode, const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                       std::uint32_t address, std::uint16_t port, CPending* pending, std::size_t* queued);
    // Manager lock held. With an index (made under the same hold), the
    // queued names are looked up there instead of in every queue.
    CSituation SituationFor(int mode, const std::string& peerId, const std::string& name,
                            const CNameIndex* index = nullptr);
    CNameIndex IndexNames(int mode, const std::string& peerId);
    bool RemoveConflict(const std::string& queuePeer, const std::string& name, CPending* pending);
    CTransferSession* QueueFor(const std::string& peerId, bool* existed);
    // Manager and queue lock held.
    void QueueItemLocked(CTransferSession* queue, bool existed, int mode, const CFolderDownloadFile& file,
                         std::int64_t offset, std::uint32_t address, std::uint16_t port, CPending* pending);
    CTransferSession* CreateSession(const std::string& peerId);
    void RemoveSession(CTransferSession* queue);
    // Manager lock held: removes the queue when it is empty, and reports.
    void ReportRemoval(CTransferSession* queue, CPending* pending);
    // Manager lock held: the queue's items of those states go, their rows in one transaction.
    int RemoveByStateBatched(CTransferSession& queue, int mask);
    struct CRestoreIndex; // the names a restore has seen queued
    // Manager lock held: false when the row's name is queued already.
    bool RestoreRow(const struct CTransferRow& row, std::int64_t offset, CRestoreIndex* index);
    // Never with the manager lock held.
    EAnswer Ask(const std::string& text, EButtons buttons);

    CRequestTurns m_turns;
    std::recursive_mutex m_lock; // the list of queues
    std::list<std::unique_ptr<CTransferSession>> m_sessions;
    std::uint64_t m_restoreMark = 0; // batches restored so far; guarded by m_lock
    std::atomic<IUserQuestions*> m_questions{nullptr};
    mutable std::mutex m_identityLock; // guards m_identity
    CTransferIdentity m_identity;
};

extern CTransferManager g_TransferManager;

} // namespace velodar
