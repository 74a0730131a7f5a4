/*
 * Turns a copy of the transfer queues into the selected peer's rows plus the edits since the
 * previous build. Select picks the peer, each item gets a key, Match pairs the old keys with the
 * new ones, and Build reuses every unchanged row and makes the rest. Each build replaces the rows,
 * keys, item views and active flags kept for the next comparison. Every update carries a serial
 * and, as base, the serial before it.
 */
#include "ui/transfers/ClientRowsBuilder.h"

#include "ui/pages/SnapshotTableModel.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace velodar {

namespace {

std::string ItemKeyOf(const std::string& peerId, const std::string& name, int mode) {
    // The NUL separators keep different triples apart, e.g. peer "ab" with name "c" and peer "a"
    // with name "bc", as long as IDs and names hold no NUL.
    return peerId + '\0' + name + '\0' + std::to_string(mode);
}

// A row is reused only when all these fields match; any difference rebuilds it.
bool SameView(const CTransferSession::CItemView& a, const CTransferSession::CItemView& b) {
    return a.state == b.state && a.bytesThisRun == b.bytesThisRun && a.startOffset == b.startOffset &&
           a.size == b.size && a.startTime == b.startTime && a.lastRefreshTime == b.lastRefreshTime &&
           a.mode == b.mode && a.name == b.name && a.statusText == b.statusText && a.localPath == b.localPath &&
           a.remoteFolder == b.remoteFolder;
}

// The runs of marked rows.
std::vector<CRowRange> RangesOf(const std::vector<bool>& marked) {
    std::vector<CRowRange> ranges;
    const int n = static_cast<int>(marked.size());
    // For marked {0,1,1,0,1} this gives the ranges {1,2} and {4,1}.
    for (int i = 0; i < n;) {
        if (!marked[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && marked[static_cast<std::size_t>(end)])
            ++end;
        ranges.push_back({i, end - i});
        i = end;
    }
    return ranges;
}

// For each later key, the earlier row it keeps (-1 for a new row), and
// which earlier rows go. Rows never change their order within a queue
// (items are appended and removed, never moved), so the two lists merge in
// one pass; should they not, every earlier row goes and every later row is
// new.
void Match(const std::vector<std::string>& before, const std::vector<std::string>& after,
           std::vector<int>* kept, std::vector<bool>* gone) {
    kept->assign(after.size(), -1);
    gone->assign(before.size(), false);
    // Equal lists keep every row in place, with no set building.
    if (before == after) {
        for (std::size_t j = 0; j < after.size(); ++j)
            (*kept)[j] = static_cast<int>(j);
        return;
    }
    // The views point into before and after, which outlive the sets.
    std::unordered_set<std::string_view> inBefore(before.begin(), before.end());
    std::unordered_set<std::string_view> inAfter(after.begin(), after.end());
    std::size_t i = 0, j = 0;
    // Example: before {a,b,c}, after {a,c,d}: a keeps row 0, b is absent from after and goes, c
    // keeps row 2, and d is absent from before and stays -1 as a new row.
    while (i < before.size() || j < after.size()) {
        if (i < before.size() && j < after.size() && before[i] == after[j]) {
            (*kept)[j++] = static_cast<int>(i++);
        } else if (i < before.size() && !inAfter.count(before[i])) {
            (*gone)[i++] = true;
        } else if (j < after.size() && !inBefore.count(after[j])) {
            ++j;
        } else {
            kept->assign(after.size(), -1);
            gone->assign(before.size(), true);
            return;
        }
    }
}

} // namespace

std::string ClientItemKey(const CClientRow& row) { return ItemKeyOf(row.peerId, row.name, row.mode); }

CClientRowsBuilder::CClientRowsBuilder()
    : m_rows(std::make_shared<const std::vector<CClientRow>>()),
      m_keys(std::make_shared<const std::vector<std::string>>()) {}

std::string CClientRowsBuilder::Select(const std::vector<CTransferManager::CQueueView>& queues,
                                       const CClientRowsRequest& request, bool restored) {
    std::vector<std::string> peers;
    std::vector<std::size_t> counts;
    peers.reserve(queues.size());
    counts.reserve(queues.size());
    std::string brought;
    for (const CTransferManager::CQueueView& q : queues) {
        peers.push_back(q.peerId);
        counts.push_back(q.items.size());
        const auto was = std::find(m_peers.begin(), m_peers.end(), q.peerId);
        // A queue has grown when its peer is new or it has more items than in the last build; the
        // last such peer in the copy wins.
        const bool grown =
            was == m_peers.end() || q.items.size() > m_counts[static_cast<std::size_t>(was - m_peers.begin())];
        if (grown && !restored)
            brought = q.peerId;
    }
    // Only a first build made while no choice was ever made (choice 0) counts as first.
    const bool first = m_serial == 0 && request.choice == 0;
    // A choice number unlike the last one marks a user's selection of request.peer; otherwise the
    // previous peer stays.
    const bool chosen = request.choice != m_choice;
    std::string selected = chosen ? request.peer : m_peer;
    m_choice = request.choice;
    // The first copy selects the first peer. Until the user chooses, that
    // choice holds while there is no peer yet and while the restore brings
    // the rows in batch by batch (the first peer may come only with a later
    // batch, and copies for the timer come between the batches).
    m_firstPeer = first || (m_firstPeer && !chosen && brought.empty() && (restored || m_peers.empty()));
    if (m_firstPeer) {
        selected = peers.empty() ? std::string() : peers.front();
    } else if (!brought.empty()) {
        selected = brought;
    }
    // A selected peer that is no longer in the copy leaves nothing selected.
    if (std::find(peers.begin(), peers.end(), selected) == peers.end())
        selected.clear();
    m_peers = std::move(peers);
    m_counts = std::move(counts);
    return selected;
}

CClientRowsUpdate CClientRowsBuilder::Build(const std::vector<CTransferManager::CQueueView>& queues,
                                            const CClientRowsRequest& request, bool restored) {
    CClientRowsUpdate update;
    update.base = m_serial;
    update.choice = request.choice;
    update.selected = Select(queues, request, restored);
    update.serial = ++m_serial;
    update.peers = m_peers;
    update.counts = m_counts;

    static const std::vector<CTransferSession::CItemView> kNone;
    const std::vector<CTransferSession::CItemView>* items = &kNone;
    // With no selection, or no queue for it, items points at the empty kNone and every earlier row
    // goes.
    for (const CTransferManager::CQueueView& q : queues)
        if (!update.selected.empty() && q.peerId == update.selected)
            items = &q.items;

    const std::string& peer = update.selected;
    auto keys = std::make_shared<std::vector<std::string>>(SnapshotRowKeys(
        *items, [&peer](const CTransferSession::CItemView& item) { return ItemKeyOf(peer, item.name, item.mode); }));
    std::vector<int> kept;
    std::vector<bool> gone;
    Match(*m_keys, *keys, &kept, &gone);

    auto rows = std::make_shared<std::vector<CClientRow>>();
    rows->reserve(items->size());
    std::vector<bool> active(items->size(), false);
    std::vector<bool> added(items->size(), false);
    std::vector<bool> changed(items->size(), false);
    bool activeSeen = false;
    for (std::size_t j = 0; j < items->size(); ++j) {
        const CTransferSession::CItemView& item = (*items)[j];
        // Only the queue's first running item shows its speed and time left.
        active[j] = !activeSeen && item.state == TRANSFER_ACTIVE;
        activeSeen = activeSeen || active[j];
        const int was = kept[j];
        // The earlier row is reused only when the key pairs it with this item, its active flag is
        // unchanged and the view is the same; otherwise a paired row counts as changed and an
        // unpaired one as added.
        if (was >= 0 && m_active[static_cast<std::size_t>(was)] == active[j] &&
            SameView(m_items[static_cast<std::size_t>(was)], item)) {
            rows->push_back((*m_rows)[static_cast<std::size_t>(was)]);
            continue;
        }
        rows->push_back(MakeClientRow(peer, item, active[j]));
        (was >= 0 ? changed : added)[j] = true;
    }
    update.edits.removed = RangesOf(gone);
    update.edits.inserted = RangesOf(added);
    update.edits.changed = RangesOf(changed);

    m_peer = peer;
    m_items = *items;
    m_active = std::move(active);
    // The previous rows and keys move to the retired slots, so they stay alive for one more build
    // after the update that replaced them.
    m_retiredRows = std::move(m_rows);
    m_retiredKeys = std::move(m_keys);
    m_rows = rows;
    m_keys = keys;
    update.rows = std::move(rows);
    update.keys = std::move(keys);
    return update;
}

} // namespace velodar
