/*
 * Drives the my-transfers page from builds of row copies. Refresh and Tick try to build rows on
 * the window thread through m_source; when that cannot be done now and a feed runs, they pass the
 * same request to the feed, whose builds return through Apply. Apply keeps only builds newer than
 * the one shown and asked for under the current peer choice, so m_shown, m_selected and m_choice
 * together decide what the page shows. Row commands turn a selection into one core command whose
 * names are gathered where that command runs, and peer commands act on m_selected. Until StartFeed
 * is called, every request is served at once on the window thread.
 */
#include "ui/transfers/ClientTransferPresenter.h"

#include "engine/store/SettingsCopies.h"

#include "app/AppCore.h"
#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/link/Link.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/store/AppDatabase.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace velodar {

CClientTransferPresenter::CClientTransferPresenter(IPageHost& host, IClientTransferUi& ui)
    : m_host(host), m_ui(ui) {
    // Empty shared vectors, so Rows() can dereference before any build has been applied.
    m_shown.rows = std::make_shared<const std::vector<CClientRow>>();
    m_shown.keys = std::make_shared<const std::vector<std::string>>();
}

CClientTransferPresenter::~CClientTransferPresenter() = default;

// The request carries the choice count, and the build echoes it back. Apply compares it with
// m_choice to drop builds that were asked for before the user's latest peer choice.
CClientRowsRequest CClientTransferPresenter::RequestNow(bool tick) const {
    return {m_selected, tick, m_choice};
}

// The window never waits for the queues: while a command holds them (a
// request committing thousands of items) the page keeps its last copy, and
// the next tick or change report copies again.
// With the feed running, a copy that cannot be made now is asked of it.
void CClientTransferPresenter::Refresh() {
    // TryBuild gives nothing when the copy cannot be made now. With no feed, the page then simply
    // keeps its last build until the next tick or report.
    if (auto update = m_source.TryBuild(RequestNow(false)))
        Apply(*update);
    else if (m_feed)
        m_feed->Request(RequestNow(false));
}

// Same path as Refresh, with tick true, so the selected peer's running item is looked at again.
void CClientTransferPresenter::Tick() {
    if (auto update = m_source.TryBuild(RequestNow(true)))
        Apply(*update);
    else if (m_feed)
        m_feed->Request(RequestNow(true));
}

// Once the feed runs, the window thread never builds here.
void CClientTransferPresenter::RequestRefresh() {
    if (m_feed)
        m_feed->Request(RequestNow(false));
    else
        Refresh();
}

void CClientTransferPresenter::RequestTick() {
    if (m_feed)
        m_feed->Request(RequestNow(true));
    else
        Tick();
}

void CClientTransferPresenter::RefreshFirst() {
    const std::optional<std::size_t> count = g_TransferManager.TryItemCount();
    // An unknown count (the queues are busy) or more than kShortList goes to the feed. For
    // example, 1500 items are requested from the feed and 200 are copied now. Without a feed,
    // Refresh runs either way.
    if (m_feed && (!count || *count > kShortList))
        m_feed->Request(RequestNow(false));
    else
        Refresh();
}

void CClientTransferPresenter::StartFeed(CClientRowFeed::Deliver deliver) {
    // The feed is given m_source. m_feed is declared after m_source, so it is destroyed first.
    m_feed = std::make_unique<CClientRowFeed>(m_source, std::move(deliver));
}

bool CClientTransferPresenter::Apply(const CClientRowsUpdate& update) {
    // Rejects a build whose serial is not above the shown one, whose choice differs, or whose rows
    // or keys are null. For example, a build asked for at choice 3 is dropped once SelectPeer has
    // raised m_choice to 4. The null check keeps Rows() safe to dereference.
    if (update.serial <= m_shown.serial || update.choice != m_choice || !update.rows || !update.keys)
        return false;
    // The selection is taken from the build, because a build may select a new peer or clear a peer
    // that has gone.
    m_selected = update.selected;
    m_shown = update;
    return true;
}

std::size_t CClientTransferPresenter::CountOf(const std::string& peerId) const {
    // Linear scan over the paired peers and counts, bounded by the shorter of the two. An unknown
    // or empty ID gives 0.
    for (std::size_t i = 0; i < m_shown.peers.size() && i < m_shown.counts.size(); ++i)
        if (m_shown.peers[i] == peerId)
            return m_shown.counts[i];
    return 0;
}

int CClientTransferPresenter::SelectedIndex() const {
    if (m_selected.empty())
        return -1;
    const std::vector<std::string>& peers = Peers();
    const auto it = std::find(peers.begin(), peers.end(), m_selected);
    // An exact match against the peers of the shown build. A selected peer missing from that list
    // also gives -1.
    return it == peers.end() ? -1 : static_cast<int>(it - peers.begin());
}

void CClientTransferPresenter::SelectPeer(const std::string& peerId) {
    const std::vector<std::string>& peers = Peers();
    // An ID that is not in the shown peers clears the selection.
    m_selected = std::find(peers.begin(), peers.end(), peerId) == peers.end() ? std::string() : peerId;
    // Raising the choice makes every build already in flight stale in Apply.
    ++m_choice;
    // The count comes from the last shown build. An empty selection counts 0 and is refreshed now;
    // more than kShortList (1000) items, with a feed running, is asked of the feed.
    if (m_feed && CountOf(m_selected) > kShortList)
        m_feed->Request(RequestNow(false));
    else
        Refresh();
}

CClientSpeeds CClientTransferPresenter::SpeedStep(std::uint32_t now) {
    // While logged out, this returns zeros and leaves m_lastSpeeds as it was.
    if (!g_bLoggedIn.load())
        return {};
    // Each queue's running item alone, not a copy of every item.
    if (auto copy = g_TransferManager.TryRunningSnapshot())
        m_lastSpeeds = SumClientSpeeds(*copy, now);
    return m_lastSpeeds;
}

std::string CClientTransferPresenter::DownloadFolder() {
    // The settings' copy: the database may be held by a command writing
    // thousands of rows, and the window must not wait for it.
    return g_szDownloadPath.Get();
}

// One range covers every row. No rows gives no ranges, so Empty() is true.
CClientSelection CClientSelection::Of(std::vector<CClientRow> rows) {
    CClientSelection selection;
    const int count = static_cast<int>(rows.size());
    selection.rows = std::make_shared<const std::vector<CClientRow>>(std::move(rows));
    if (count > 0)
        selection.ranges.push_back({0, count});
    return selection;
}

CClientSelection CClientSelection::Of(std::shared_ptr<const std::vector<CClientRow>> rows,
                                      std::vector<CRowRange> ranges) {
    CClientSelection selection;
    selection.rows = rows ? std::move(rows) : std::make_shared<const std::vector<CClientRow>>();
    const int size = static_cast<int>(selection.rows->size());
    // Sorting by start lets each range be merged into the last kept one in a single pass.
    std::sort(ranges.begin(), ranges.end(), [](const CRowRange& a, const CRowRange& b) { return a.first < b.first; });
    for (CRowRange r : ranges) {
        const int first = std::max(r.first, 0);
        // A negative count counts as 0, and ends are clamped to the row count. For example, with
        // 10 rows, the ranges {6,10}, {-2,4} and {5,3} sort to {-2,4}, {5,3}, {6,10}. These become
        // {0,2} and {5,3}, and then {6,10} clipped to end 10 extends the last range to {5,5}.
        const int end = std::min(r.first + std::max(r.count, 0), size);
        if (first >= end)
            continue;
        if (!selection.ranges.empty()) {
            CRowRange& last = selection.ranges.back();
            // The test is <=, so a range starting exactly at the last range's end is joined to it
            // rather than kept apart.
            if (first <= last.first + last.count) {
                last.count = std::max(last.count, end - last.first);
                continue;
            }
        }
        selection.ranges.push_back({first, end - first});
    }
    return selection;
}

std::size_t CClientSelection::Count() const {
    std::size_t n = 0;
    for (const CRowRange& r : ranges)
        n += static_cast<std::size_t>(r.count);
    return n;
}

const CClientRow* CClientSelection::First() const {
    if (!rows || ranges.empty())
        return nullptr;
    // Ranges are ascending, so the first range's start is the first selected row.
    return &(*rows)[static_cast<std::size_t>(ranges.front().first)];
}

namespace {

// The names of the rows that pass, grouped by peer in the order each peer
// first appears: one list per peer, however many rows. Run where the
// command runs.
CAppCore::TransferPick NamesByPeer(CClientSelection rows, bool (*passes)(const CClientRow&)) {
    // The selection is captured by value, so the shared rows stay alive until the callable runs on
    // the command thread.
    return [rows = std::move(rows), passes] {
        CAppCore::TransferNames groups;
        rows.ForEach([&](const CClientRow& row) {
            if (!passes(row))
                return;
            // A linear search over the groups found so far; its cost grows with the number of
            // distinct peers, not rows.
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == row.peerId; });
            // Inserting at the end keeps each peer in the order it first appeared.
            if (it == groups.end())
                it = groups.insert(groups.end(), {row.peerId, {}});
            it->second.push_back(row.name);
        });
        return groups;
    };
}

bool AnyRow(const CClientRow&) { return true; }
// Resend skips rows that are running or done. Delete skips only running rows.
bool ResendTakes(const CClientRow& row) { return row.state != TRANSFER_ACTIVE && row.state != TRANSFER_DONE; }
bool DeleteTakes(const CClientRow& row) { return row.state != TRANSFER_ACTIVE; }

// Whether a row passes: nothing is asked of the engine for none. The look
// ends at the first that does.
bool AnyPasses(const CClientSelection& rows, bool (*passes)(const CClientRow&)) {
    // Returns at the first passing row, so a large selection with an early match reads few rows.
    for (const CRowRange& r : rows.ranges)
        for (int i = r.first; i < r.first + r.count; ++i)
            if (passes((*rows.rows)[static_cast<std::size_t>(i)]))
                return true;
    return false;
}

} // namespace

void CClientTransferPresenter::Stop(const CClientSelection& rows) {
    // The engine decides by each item's state now: a running one ends as
    // cancelled, a queued one becomes cancelled.
    if (AnyPasses(rows, &AnyRow))
        m_host.Core().StopTransfers(NamesByPeer(rows, &AnyRow));
}

void CClientTransferPresenter::Resend(const CClientSelection& rows) {
    // Nothing is sent when no selected row passes. The rows that pass are picked again when the
    // callable runs.
    if (AnyPasses(rows, &ResendTakes))
        m_host.Core().ResendTransfers(NamesByPeer(rows, &ResendTakes));
}

void CClientTransferPresenter::Delete(const CClientSelection& rows, bool withFile) {
    if (AnyPasses(rows, &DeleteTakes))
        m_host.Core().DeleteTransfers(NamesByPeer(rows, &DeleteTakes), withFile);
}

void CClientTransferPresenter::Open(const CClientRow& row) {
    // Only a finished row with a known local path opens.
    if (row.state == TRANSFER_DONE && !row.localPath.empty())
        m_host.OpenLocalPath(row.localPath);
}

void CClientTransferPresenter::RunTransferCommand(int command, const std::vector<CClientRow>& selected) {
    // The copies become a fresh shared vector with one range covering all of them.
    RunTransferCommandOn(command, CClientSelection::Of(selected));
}

void CClientTransferPresenter::RunTransferCommandOn(int command, const CClientSelection& selected) {
    // Commands that need no rows run even when the selection is empty. REMOVE_DONE_PEER acts on
    // the selected peer, not on the rows.
    switch (command) {
    case CMD_CLIENT_OPEN_FOLDER:
        m_host.OpenLocalPath(DownloadFolder());
        return;
    case CMD_CLIENT_REMOVE_DONE_ALL:
        m_host.Core().RemoveByState(TRANSFER_DONE);
        return;
    case CMD_CLIENT_REMOVE_DONE_PEER:
        if (!m_selected.empty())
            m_host.Core().RemoveByState(m_selected, TRANSFER_DONE);
        return;
    default:
        break;
    }
    if (selected.Empty())
        return;
    // Safe to dereference: an empty selection has already returned.
    const CClientRow& first = *selected.First();
    switch (command) {
    case CMD_CLIENT_STOP:
        Stop(selected);
        return;
    case CMD_CLIENT_RESEND:
        Resend(selected);
        return;
    case CMD_CLIENT_DELETE:
        // A running item stays, and says so; the others go in one command.
        selected.ForEach([this](const CClientRow& row) {
            if (row.state == TRANSFER_ACTIVE)
                m_host.AddLog(kDeleteRunningText, LOG_INFO);
        });
        Delete(selected, false);
        return;
    case CMD_CLIENT_DELETE_WITH_FILE:
        // No log is written for running rows here, but DeleteTakes still leaves them out.
        Delete(selected, true);
        return;
    case CMD_CLIENT_OPEN:
        Open(first);
        return;
    case CMD_CLIENT_FILE_LINK:
        // Only the first selected row makes a link, from the base name of its item.
        m_ui.CopyText(MakeFileLink(first.peerId, first.remoteFolder, LinkFileName(first.name), first.size));
        return;
    case CMD_CLIENT_FILE_LINK_HTML:
        m_ui.CopyText(MakeFileLinkHtml(first.peerId, first.remoteFolder, LinkFileName(first.name), first.size));
        return;
    default:
        return;
    }
}

void CClientTransferPresenter::DoubleClick(const CClientRow& row) {
    // Active or queued rows stop, cancelled or failed rows resend, and done rows open; any other
    // state does nothing. These match the default entries of TransferMenuStates.
    switch (row.state) {
    case TRANSFER_ACTIVE:
    case TRANSFER_QUEUED:
        Stop(CClientSelection::Of({row}));
        return;
    case TRANSFER_CANCELLED:
    case TRANSFER_FAILED:
        Resend(CClientSelection::Of({row}));
        return;
    case TRANSFER_DONE:
        Open(row);
        return;
    default:
        return;
    }
}

void CClientTransferPresenter::RunPeerCommand(int command) {
    const std::string id = m_selected;
    if (command == CMD_PEER_NOTE) {
        // A note may be opened with no peer selected; the first argument is 0 then and 1
        // otherwise. Every other command needs a peer.
        m_host.OpenNoteDialog(id.empty() ? 0 : 1, id, "");
        return;
    }
    if (id.empty())
        return;
    switch (command) {
    case CMD_PEER_BROWSE:
        Browse(id);
        return;
    case CMD_PEER_FRIEND:
        m_host.OpenFriendManager(0, id);
        return;
    case CMD_PEER_DENY:
        m_host.OpenFriendManager(1, id);
        return;
    case CMD_PEER_LINK:
        m_ui.CopyText(MakeServerLink(id));
        return;
    case CMD_PEER_LINK_HTML:
        m_ui.CopyText(MakeServerLinkHtml(id));
        return;
    default:
        return;
    }
}

void CClientTransferPresenter::Browse(const std::string& userId) {
    // While logged out, this logs, asks, and may open the login dialog, but never browses.
    if (!g_bLoggedIn.load()) {
        m_host.AddLog(kPeerBrowseLoggedOutLog, LOG_INFO);
        if (m_ui.AskYesNo(kPeerBrowseLoggedOutQuestion))
            m_host.ShowLoginDialog();
        return;
    }
    // A copy of the address: no list lock is held while the page browses.
    const std::optional<CServerAddress> server =
        g_pServerList ? FindServerAddress(*g_pServerList, userId) : std::nullopt;
    // No server list, or no entry for the ID, ends with a log line.
    if (!server) {
        m_host.AddLog(kPeerNotListedLog, LOG_INFO);
        return;
    }
    m_host.ExplorePeer(server->address, server->tcpPort, server->userId);
}

void CClientTransferPresenter::Help() { m_host.OpenWebPage("HELP", kTransfersHelpPath); }

} // namespace velodar
