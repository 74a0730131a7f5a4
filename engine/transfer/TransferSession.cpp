/*
 * One peer's transfer queue: its items sit in a list under the queue lock, each mirrored by a row
 * in the transfer list, and its worker is started at the address the server list holds for the
 * peer. The batch commands (stop, resend, remove) index the names once, change states or unlink
 * nodes under one hold of the queue lock, then write every row change in one call inside one
 * CTransferListBatch. A running item is never removed, because the worker uses it without the
 * lock. Removing an item may also delete a download's partial file.
 */
#include "engine/transfer/TransferSession.h"

#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/serverlist/ServerList.h"
#include "engine/store/SettingsCopies.h"
#include "engine/transfer/DownloadTarget.h"
#include "engine/transfer/TransferListStore.h"
#include "platform/text/Cp949.h"

#include <string_view>
#include <unordered_map>

namespace velodar {

// The peer ID is stored cut by CutUserId, and the worker gets this same cut ID.
CTransferSession::CTransferSession(const std::string& peerId) : m_peerId(CutUserId(peerId)) {
    m_worker.Setup(this, m_peerId);
}

// The worker is shut down in the body, before the members, so it stops before the items it uses
// are destroyed.
CTransferSession::~CTransferSession() { m_worker.Shutdown(); }

CTransferItem* CTransferSession::AddQueuedItem(int mode, const std::string& remoteFolder,
                                               const std::string& name, std::int64_t size,
                                               std::int64_t startOffset) {
    return AddItem(mode, remoteFolder, name, size, startOffset, TRANSFER_QUEUED, "");
}

CTransferItem* CTransferSession::AddItem(int mode, const std::string& remoteFolder,
                                         const std::string& name, std::int64_t size,
                                         std::int64_t startOffset, int state,
                                         const std::string& statusText) {
    // The item is built outside the lock and only the push_back is locked; the returned pointer
    // stays valid until its node is erased, since the list holds it by unique_ptr.
    auto item = std::make_unique<CTransferItem>();
    item->mode = static_cast<std::int8_t>(mode);
    item->state = static_cast<std::int8_t>(state);
    // Both texts are cut to kTransferNameBytes, so later lookups must compare against the cut
    // name, not the one requested.
    item->remoteFolder = CutWireText(remoteFolder, kTransferNameBytes);
    item->name = CutWireText(name, kTransferNameBytes);
    item->size = size;
    item->startOffset = startOffset;
    item->SetStatus(statusText);
    std::lock_guard lock(m_lock);
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

// Linear scan that finds the first item of that name in list order.
bool CTransferSession::FindByName(const std::string& name, CTransferItem** out) {
    std::lock_guard lock(m_lock);
    for (auto& item : m_items) {
        if (item->name == name) {
            *out = item.get();
            return true;
        }
    }
    return false;
}

// The first queued item in list order, so items are taken in the order they were added.
bool CTransferSession::FindFirstQueued(CTransferItem** out) {
    std::lock_guard lock(m_lock);
    for (auto& item : m_items) {
        if (item->state == TRANSFER_QUEUED) {
            *out = item.get();
            return true;
        }
    }
    return false;
}

// Queue lock held by the caller. The row is deleted while the item is still readable; erase comes
// last because it destroys the item. withPartialFile deletes a download's partial file outright,
// otherwise the g_nTempFile setting decides.
void CTransferSession::RemoveNode(std::list<std::unique_ptr<CTransferItem>>::iterator it, bool withPartialFile,
                                  bool withRow) {
    CTransferItem& item = **it;
    if (withRow)
        DeleteTransfer(m_peerId, item.name, item.remoteFolder, item.mode);
    if (withPartialFile)
        DeletePartialFile(item);
    else
        DeleteTempFile(item);
    m_items.erase(it);
}

bool CTransferSession::RemoveByName(const std::string& name) {
    std::lock_guard lock(m_lock);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        // Running items of that name are passed over and the scan goes on to a later item of the
        // same name.
        if ((*it)->state != TRANSFER_ACTIVE && (*it)->name == name) {
            RemoveNode(it);
            return true;
        }
    }
    return false;
}

// false when the item is not in this queue or is running.
bool CTransferSession::RemoveItem(CTransferItem* item, bool withPartialFile) {
    std::lock_guard lock(m_lock);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->get() == item) {
            if (item->state == TRANSFER_ACTIVE)
                return false;
            RemoveNode(it, withPartialFile);
            return true;
        }
    }
    return false;
}

int CTransferSession::RemoveByStateMask(int mask) {
    std::lock_guard lock(m_lock);
    // The rows go together after the items: one pass over the table.
    std::vector<CTransferKey> rows;
    for (auto it = m_items.begin(); it != m_items.end();) {
        // next is taken before RemoveNode, which erases the node it points at.
        auto next = std::next(it);
        // The worker uses a running item without the lock: it never goes.
        if ((*it)->state != TRANSFER_ACTIVE && ((*it)->state & mask)) {
            const CTransferItem& item = **it;
            rows.push_back({item.name, item.remoteFolder, item.mode});
            RemoveNode(it, false, false);
        }
        it = next;
    }
    // One DeleteTransfers call for every removed row, also when none was removed.
    DeleteTransfers(m_peerId, rows);
    return static_cast<int>(rows.size());
}

void CTransferSession::DeleteTempFile(const CTransferItem& item) {
    // The partial file goes only when the setting is 1.
    if (g_nTempFile.load() == 1)
        DeletePartialFile(item);
}

void CTransferSession::DeletePartialFile(const CTransferItem& item) {
    // Uploads have no partial file; when the target cannot be set from the download folder and
    // name, nothing is deleted.
    if (item.mode != TRANSFER_DOWNLOAD)
        return;
    CDownloadTarget target;
    if (target.Set(g_szDownloadPath.Get(), item.name))
        target.DeletePartial();
}

int CTransferSession::Count() {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_items.size());
}

namespace {

// Queue lock held.
CTransferSession::CItemView ViewOf(const CTransferItem& item) {
    CTransferSession::CItemView v;
    v.name = item.name;
    v.remoteFolder = item.remoteFolder;
    // An upload's name is its local path; a download shows its final path once known, otherwise
    // the path derived from the download folder, or empty when that fails.
    if (item.mode == TRANSFER_UPLOAD) {
        v.localPath = item.name;
    } else if (!item.finalPath.empty()) {
        v.localPath = item.finalPath;
    } else {
        CDownloadTarget target;
        if (target.Set(g_szDownloadPath.Get(), item.name))
            v.localPath = target.FinalPath();
    }
    v.mode = item.mode;
    v.state = item.state;
    v.size = item.size;
    v.startOffset = item.startOffset;
    v.bytesThisRun = item.bytesThisRun;
    // Shown progress counts the resumed part: resumed at 4000 with 1000 bytes sent this run gives
    // 5000.
    v.bytes = v.startOffset + v.bytesThisRun;
    v.startTime = item.startTime;
    v.lastRefreshTime = item.lastRefreshTime;
    v.statusText = item.statusText;
    return v;
}

} // namespace

std::vector<CTransferSession::CItemView> CTransferSession::Snapshot() {
    std::lock_guard lock(m_lock);
    std::vector<CItemView> views;
    views.reserve(m_items.size());
    for (auto& item : m_items)
        views.push_back(ViewOf(*item));
    return views;
}

// Takes no lock: its callers hold m_lock.
CTransferItem* CTransferSession::RunningItem() {
    for (auto& item : m_items)
        if (item->state == TRANSFER_ACTIVE)
            return item.get();
    return nullptr;
}

bool CTransferSession::FirstRunning(CItemView* out) {
    std::lock_guard lock(m_lock);
    CTransferItem* item = RunningItem();
    if (item)
        *out = ViewOf(*item);
    return item != nullptr;
}

bool CTransferSession::RefreshActive(std::uint32_t now, CItemView* out) {
    std::lock_guard lock(m_lock);
    CTransferItem* item = RunningItem();
    if (item) {
        // The refresh time is stamped on the item itself, and the copy then carries the new value.
        item->lastRefreshTime = now;
        *out = ViewOf(*item);
    }
    return item != nullptr;
}

namespace {

CTransferKey KeyOf(const CTransferItem& item) { return {item.name, item.remoteFolder, item.mode}; }

// The row of an item that waits for its job: a download's says cancelled
// (a restart shows it so), an upload's queued.
int WaitingRowState(const CTransferItem& item) {
    // Download rows say cancelled while the item itself is queued.
    return item.mode == TRANSFER_DOWNLOAD ? TRANSFER_CANCELLED : TRANSFER_QUEUED;
}

} // namespace

// Keys view the items' own names, so an entry must be erased before its item is destroyed; emplace
// keeps the first item of a repeated name.
std::unordered_map<std::string_view, std::list<std::unique_ptr<CTransferItem>>::iterator>
CTransferSession::IndexByName() {
    std::unordered_map<std::string_view, std::list<std::unique_ptr<CTransferItem>>::iterator> index;
    index.reserve(m_items.size());
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        index.emplace((*it)->name, it); // the first of a name, as FindByName
    return index;
}

int CTransferSession::StopItems(const std::vector<std::string>& names) {
    std::lock_guard lock(m_lock);
    // The batch is made after the queue lock is taken, keeping the queue-then-database lock order.
    CTransferListBatch batch; // after the queue lock, as everywhere
    const auto index = IndexByName();
    std::vector<CTransferStateChange> rows;
    int stopped = 0;
    bool stopWorker = false;
    for (const std::string& name : names) {
        const auto found = index.find(name);
        if (found == index.end())
            continue;
        CTransferItem& item = **found->second;
        // Only one running item is counted; the worker is stopped once. Names A running, B queued
        // and C finished give 2, or 1 when Stop returns nonzero.
        if (item.state == TRANSFER_ACTIVE && !stopWorker) {
            stopWorker = true;
            ++stopped;
        } else if (item.state == TRANSFER_QUEUED) {
            item.state = TRANSFER_CANCELLED;
            rows.push_back({KeyOf(item), TRANSFER_CANCELLED, item.statusText});
            ++stopped;
        }
    }
    UpdateTransferStates(m_peerId, rows);
    // Last: the worker, woken, finds nothing of these queued any more.
    if (stopWorker && m_worker.Stop() != 0)
        --stopped;
    return stopped;
}

// Failed, cancelled and queued items become queued with their status cleared; the pointers in
// *resent let the caller fail them again with FailQueued when the worker cannot be started.
int CTransferSession::MarkResendItems(const std::vector<std::string>& names, std::vector<CTransferItem*>* resent) {
    std::lock_guard lock(m_lock);
    CTransferListBatch batch; // after the queue lock, as everywhere
    const auto index = IndexByName();
    std::vector<CTransferStateChange> rows;
    for (const std::string& name : names) {
        const auto found = index.find(name);
        if (found == index.end())
            continue;
        CTransferItem& item = **found->second;
        if (!(item.state & (TRANSFER_QUEUED | TRANSFER_FAILED | TRANSFER_CANCELLED)))
            continue;
        item.state = TRANSFER_QUEUED;
        item.statusText.clear();
        rows.push_back({KeyOf(item), WaitingRowState(item), ""});
        resent->push_back(&item);
    }
    UpdateTransferStates(m_peerId, rows);
    return static_cast<int>(rows.size());
}

void CTransferSession::FailQueued(const std::vector<CTransferItem*>& items) {
    std::lock_guard lock(m_lock);
    CTransferListBatch batch; // after the queue lock, as everywhere
    std::vector<CTransferStateChange> rows;
    for (CTransferItem* item : items) {
        // The worker may have taken it meanwhile (one ran already).
        if (item->state != TRANSFER_QUEUED)
            continue;
        // The failure row keeps the item's current status text.
        item->state = TRANSFER_FAILED;
        rows.push_back({KeyOf(*item), TRANSFER_FAILED, item->statusText});
    }
    UpdateTransferStates(m_peerId, rows);
}

int CTransferSession::RemoveItems(const std::vector<std::string>& names, bool withPartialFile) {
    std::lock_guard lock(m_lock);
    CTransferListBatch batch; // after the queue lock, as everywhere
    auto index = IndexByName();
    std::vector<CTransferKey> rows;
    for (const std::string& name : names) {
        const auto found = index.find(name);
        if (found == index.end())
            continue;
        const auto it = found->second;
        // The worker uses a running item without the lock: it never goes.
        if ((*it)->state == TRANSFER_ACTIVE)
            continue;
        rows.push_back(KeyOf(**it));
        // The entry goes before RemoveNode, since its key views the name of the item about to be
        // destroyed.
        index.erase(found); // its name lives in the item
        // Rows are not deleted here but together after the loop.
        RemoveNode(it, withPartialFile, false);
    }
    DeleteTransfers(m_peerId, rows);
    return static_cast<int>(rows.size());
}

bool CTransferSession::StartWorker(std::uint32_t address, std::uint16_t port) {
    std::lock_guard lock(m_lock);
    // A negative result from StartThread means the worker did not start.
    return m_worker.StartThread(address, port) >= 0;
}

bool CTransferSession::ConnectAndStart() {
    // Without a login this logs a notice and refuses; nothing is started.
    if (!g_bLoggedIn.load()) {
        EventSink().AddLog("서버에 연결하지 않으면 다운로드요청이 불가능합니다.", LOG_INFO);
        return false;
    }
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool found = false;
    // The list holds the IDs as the list server sent them, in CP949.
    std::string wireId;
    // The peer is looked up under the server list's mutex, with the ID converted to CP949 first;
    // when the conversion fails or the peer is not listed, a notice is logged and false returned.
    if (g_pServerList && Utf8ToCp949(m_peerId, &wireId)) {
        std::lock_guard listLock(g_pServerList->Mutex());
        CServerRecord* record = nullptr;
        if (g_pServerList->Lookup(wireId, &record) && record) {
            address = record->address;
            port = record->tcpPort;
            found = true;
        }
    }
    if (!found) {
        EventSink().AddLog("요청하신 서버정보가 리스트에 없습니다. 서버리스트를 갱신해보시면 서버정보를 "
                           "받으실수도 있습니다.",
                           LOG_INFO);
        return false;
    }
    return StartWorker(address, port);
}

} // namespace velodar
