#include "ui/transfers/ClientTransferPresenter.h"

#include "app/AppCore.h"
#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/link/Link.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/store/AppDatabase.h"

#include <algorithm>

namespace velodar {

CClientTransferPresenter::CClientTransferPresenter(IPageHost& host, IClientTransferUi& ui)
    : m_host(host), m_ui(ui) {}

// The window never waits for the queues: while a command holds them (a
// request committing thousands of items) the page keeps its last copy, and
// the next tick or change report copies again.
void CClientTransferPresenter::Refresh() {
    if (auto copy = g_TransferManager.TrySnapshot())
        ApplySnapshot(*copy);
}

void CClientTransferPresenter::Tick() {
    if (!m_selected.empty()) {
        CTransferSession::CItemView active;
        g_TransferManager.TryRefreshActiveItem(m_selected, &active);
    }
    Refresh();
}

void CClientTransferPresenter::ApplySnapshot(const std::vector<CTransferManager::CQueueView>& queues) {
    std::vector<std::string> peers;
    std::vector<std::size_t> counts;
    peers.reserve(queues.size());
    std::string brought;
    for (const CTransferManager::CQueueView& q : queues) {
        peers.push_back(q.peerId);
        counts.push_back(q.items.size());
        const auto was = std::find(m_peers.begin(), m_peers.end(), q.peerId);
        const bool grown = was == m_peers.end() ||
                           q.items.size() > m_counts[static_cast<std::size_t>(was - m_peers.begin())];
        if (!m_first && grown)
            brought = q.peerId;
    }
    if (m_first) {
        m_first = false;
        if (!peers.empty())
            m_selected = peers.front();
    } else if (!brought.empty()) {
        m_selected = brought;
    }
    if (std::find(peers.begin(), peers.end(), m_selected) == peers.end())
        m_selected.clear();
    m_peers = std::move(peers);
    m_counts = std::move(counts);
    m_rows.clear();
    for (const CTransferManager::CQueueView& q : queues)
        if (q.peerId == m_selected)
            m_rows = MakeClientRows(q.peerId, q.items);
}

int CClientTransferPresenter::SelectedIndex() const {
    if (m_selected.empty())
        return -1;
    const auto it = std::find(m_peers.begin(), m_peers.end(), m_selected);
    return it == m_peers.end() ? -1 : static_cast<int>(it - m_peers.begin());
}

void CClientTransferPresenter::SelectPeer(const std::string& peerId) {
    m_selected = std::find(m_peers.begin(), m_peers.end(), peerId) == m_peers.end() ? std::string() : peerId;
    m_first = false;
    Refresh();
}

CClientSpeeds CClientTransferPresenter::SpeedStep(std::uint32_t now) {
    if (!g_bLoggedIn.load())
        return {};
    if (auto copy = g_TransferManager.TrySnapshot())
        m_lastSpeeds = SumClientSpeeds(*copy, now);
    return m_lastSpeeds;
}

std::string CClientTransferPresenter::DownloadFolder() {
    std::string path;
    g_AppDatabase.GetDownloadPath(&path);
    return path;
}

void CClientTransferPresenter::Stop(const CClientRow& row) {
    // The engine decides by the item's state now: a running one ends as
    // cancelled, a queued one becomes cancelled.
    m_host.Core().StopTransfer(row.peerId, row.name);
}

void CClientTransferPresenter::Resend(const CClientRow& row) {
    m_host.Core().ResendTransfer(row.peerId, row.name);
}

void CClientTransferPresenter::Open(const CClientRow& row) {
    if (row.state == TRANSFER_DONE && !row.localPath.empty())
        m_host.OpenLocalPath(row.localPath);
}

void CClientTransferPresenter::RunTransferCommand(int command, const std::vector<CClientRow>& selected) {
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
    if (selected.empty())
        return;
    const CClientRow& first = selected.front();
    switch (command) {
    case CMD_CLIENT_STOP:
        for (const CClientRow& row : selected)
            Stop(row);
        return;
    case CMD_CLIENT_RESEND:
        for (const CClientRow& row : selected)
            if (row.state != TRANSFER_ACTIVE && row.state != TRANSFER_DONE)
                Resend(row);
        return;
    case CMD_CLIENT_DELETE:
        for (const CClientRow& row : selected) {
            if (row.state == TRANSFER_ACTIVE)
                m_host.AddLog(kDeleteRunningText, LOG_INFO);
            else
                m_host.Core().DeleteTransfer(row.peerId, row.name);
        }
        return;
    case CMD_CLIENT_DELETE_WITH_FILE:
        for (const CClientRow& row : selected)
            if (row.state != TRANSFER_ACTIVE)
                m_host.Core().DeleteTransfer(row.peerId, row.name, true);
        return;
    case CMD_CLIENT_OPEN:
        Open(first);
        return;
    case CMD_CLIENT_FILE_LINK:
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
    switch (row.state) {
    case TRANSFER_ACTIVE:
    case TRANSFER_QUEUED:
        Stop(row);
        return;
    case TRANSFER_CANCELLED:
    case TRANSFER_FAILED:
        Resend(row);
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
    if (!g_bLoggedIn.load()) {
        m_host.AddLog(kPeerBrowseLoggedOutLog, LOG_INFO);
        if (m_ui.AskYesNo(kPeerBrowseLoggedOutQuestion))
            m_host.ShowLoginDialog();
        return;
    }
    // A copy of the address: no list lock is held while the page browses.
    const std::optional<CServerAddress> server =
        g_pServerList ? FindServerAddress(*g_pServerList, userId) : std::nullopt;
    if (!server) {
        m_host.AddLog(kPeerNotListedLog, LOG_INFO);
        return;
    }
    m_host.ExplorePeer(server->address, server->tcpPort, server->userId);
}

void CClientTransferPresenter::Help() { m_host.OpenWebPage("HELP", kTransfersHelpPath); }

} // namespace velodar
