#pragma once
// The transfer queue of one peer user: its items in queue order and its
// worker. The queue lock guards the item list and every item's state and
// status text; it is taken after the manager's lock and before the
// database's.
//
// Threads: the controlling (user-interface) thread for everything but the
// worker's calls, which are marked.

#include "engine/transfer/PeerTransfer.h"
#include "engine/transfer/TransferItem.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velodar {

class CTransferSession {
public:
    explicit CTransferSession(const std::string& peerId);
    ~CTransferSession();
    CTransferSession(const CTransferSession&) = delete;
    CTransferSession& operator=(const CTransferSession&) = delete;

    const std::string& PeerId() const { return m_peerId; }
    std::recursive_mutex& Mutex() { return m_lock; }
    CPeerTransfer& Worker() { return m_worker; }

    // New item in state 2, appended under the queue lock.
    CTransferItem* AddQueuedItem(int mode, const std::string& remoteFolder, const std::string& name,
                                 std::int64_t size, std::int64_t startOffset);
    // New item with a stored state and status text (restore).
    CTransferItem* AddItem(int mode, const std::string& remoteFolder, const std::string& name,
                           std::int64_t size, std::int64_t startOffset, int state,
                           const std::string& statusText);
    // The first item of that name (any state).
    bool FindByName(const std::string& name, CTransferItem** out);
    // Worker, queue lock held: the first item in state 2.
    bool FindFirstQueued(CTransferItem** out);

    // Each removal deletes the row and (TempFile 1) the partial file. An item
    // in state 1 is never removed, whatever the call.
    bool RemoveByName(const std::string& name);
    // withPartialFile: a download's partial file goes whatever TempFile says
    // (the finished file, and an upload's local file, always stay).
    bool RemoveItem(CTransferItem* item, bool withPartialFile = false);
    int RemoveByStateMask(int mask);
    void DeleteTempFile(const CTransferItem& item);

    int Count();
    // A copy of an item for display; texts in UTF-8.
    struct CItemView {
        std::string name;
        std::string remoteFolder;
        // The file on this machine: an upload's local path; a download's
        // file in the download folder (the name it got once finished, else
        // the one it is to get; "" when the name cannot be a file there).
        std::string localPath;
        int mode = 0;
        int state = 0;
        std::int64_t size = 0;
        std::int64_t startOffset = 0;
        std::int64_t bytesThisRun = 0;
        std::int64_t bytes = 0; // startOffset + bytesThisRun: what the file holds
        std::uint32_t startTime = 0;       // seconds since 1970; 0 before the first job
        std::uint32_t lastRefreshTime = 0; // the page's last look at the running item
        std::string statusText;
    };
    std::vector<CItemView> Snapshot();
    // A copy of the first running item; false when no item runs.
    bool FirstRunning(CItemView* out);
    // The page's timer: the first running item's last refresh time becomes
    // now, and a copy of it goes to *out. false when no item runs.
    bool RefreshActive(std::uint32_t now, CItemView* out);

    // The page's commands on many items at once (found by name, as
    // FindByName finds them), each under one hold of the queue lock with
    // the rows written in one pass, so the worker never takes an item
    // between two of them. Names the queue lacks are passed over.
    //
    // Stop: queued items become cancelled, their rows say so; a running one
    // is stopped (its job writes its end). The number stopped.
    int StopItems(const std::vector<std::string>& names);
    // Resend: failed, cancelled and queued items become queued with an
    // empty status text, their rows as a newly queued item's (a download's
    // cancelled, an upload's queued). The items made queued go to *resent.
    int MarkResendItems(const std::vector<std::string>& names, std::vector<CTransferItem*>* resent);
    // After a resend whose worker could not be started: those of the items
    // still queued become failed, their rows too.
    void FailQueued(const std::vector<CTransferItem*>& items);
    // Removes the items of those names that do not run, their rows in one
    // pass; withPartialFile as RemoveItem. The number removed.
    int RemoveItems(const std::vector<std::string>& names, bool withPartialFile);

    // Starts the worker for that address unless it already runs.
    bool StartWorker(std::uint32_t address, std::uint16_t port);
    // Looks the peer up in the online server list and starts the worker.
    bool ConnectAndStart();

private:
    // The item's row goes too unless withRow is false (a caller that deletes
    // many rows together).
    void RemoveNode(std::list<std::unique_ptr<CTransferItem>>::iterator it, bool withPartialFile = false,
                    bool withRow = true);
    // Each name's first item (under m_lock; valid while the list is not
    // changed but through the iterators).
    std::unordered_map<std::string_view, std::list<std::unique_ptr<CTransferItem>>::iterator> IndexByName();
    // The running item, if any (under m_lock).
    CTransferItem* RunningItem();
    static void DeletePartialFile(const CTransferItem& item);

    std::string m_peerId;
    std::recursive_mutex m_lock; // the item list and every item's state
    std::list<std::unique_ptr<CTransferItem>> m_items;
    CPeerTransfer m_worker;
};

} // namespace velodar
