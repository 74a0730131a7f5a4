#pragma once
// All transfer queues of this user: one per peer, in creation order. Decides
// whether a request may be queued (login, a name taken in the download
// folder, a name already queued, a partial file to resume), mirrors every
// item into "rtfl.db", tells the my-transfers page what changed (event
// sink) and asks the user through the question interface.
//
// Threads: the user-interface thread (the headless node's command thread)
// calls everything; the manager lock is taken first, then a queue's, then
// the database's. Workers never take the manager lock. Questions are asked
// while the manager lock is held, so the answering side must not call back
// into the manager; sink reports go out after the locks are released.

#include "engine/core/IUserQuestions.h"
#include "engine/transfer/TransferSession.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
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
    std::int64_t size = 0;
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
    void RequestDownload(const std::string& peerId, const std::string& remoteFolder,
                         const std::string& name, std::int64_t size, std::uint32_t address,
                         std::uint16_t port);
    // A folder download: each file through RequestDownload, their rows
    // written in one transaction.
    void RequestFolderDownload(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                               std::uint32_t address, std::uint16_t port);
    void RequestUpload(const std::string& peerId, const std::string& remoteFolder,
                       const std::string& localPath, std::int64_t size, std::uint32_t address,
                       std::uint16_t port);

    // The my-transfers page's commands on one item of a peer's queue
    // (found by name and mode). false when there is no such item or its
    // state does not allow the command.
    bool StopItem(const std::string& peerId, const std::string& name);
    bool ResendItem(const std::string& peerId, const std::string& name);
    bool DeleteItem(const std::string& peerId, const std::string& name);
    // Removes the items whose state has a bit in mask (never a running one);
    // queues left empty go.
    void RemoveByState(int mask);

    // Rebuilds the queues from "rtfl.db" (start-up, before any login).
    void RestoreQueues();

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
    std::vector<CQueueView> Snapshot();

    // Program end and tests: stops every worker and frees every queue.
    void Clear();

private:
    struct CPending; // sink reports gathered under the lock
    int AskReplace(CTransferItem* item, CTransferSession* queue, const std::string& name, bool upload,
                   CPending* pending);
    void AddDownload(const std::string& peerId, const std::string& remoteFolder, const std::string& name,
                     std::int64_t size, std::uint32_t address, std::uint16_t port, CPending* pending);
    void AddUpload(const std::string& peerId, const std::string& remoteFolder, const std::string& name,
                   std::int64_t size, std::uint32_t address, std::uint16_t port, CPending* pending);
    // Steps 2 and 3 of a download request: false when it is refused.
    bool CheckDownload(const std::string& name, CPending* pending);
    // Where a new download starts: the partial file's size when it is to be
    // resumed (ContinueRecv), else 0.
    std::int64_t ResumeOffset(const std::string& name);
    CTransferSession* QueueFor(const std::string& peerId, bool* existed);
    // The queue's lock is held.
    void QueueDownloadLocked(CTransferSession* queue, bool existed, const CFolderDownloadFile& file,
                             std::int64_t offset, std::uint32_t address, std::uint16_t port,
                             CPending* pending);
    CTransferSession* CreateSession(const std::string& peerId);
    void RemoveSession(CTransferSession* queue);
    void RestoreRow(const struct CTransferRow& row);
    EAnswer Ask(const std::string& text, EButtons buttons);

    std::recursive_mutex m_lock; // the list of queues
    std::list<std::unique_ptr<CTransferSession>> m_sessions;
    IUserQuestions* m_questions = nullptr;
    mutable std::mutex m_identityLock; // guards m_identity
    CTransferIdentity m_identity;
};

extern CTransferManager g_TransferManager;

} // namespace velodar
