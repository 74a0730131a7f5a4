/*
 * Does the server-operation page's work against the served-transfer list, the visitor list and the
 * program-wide atomics. Rows and speed totals are rebuilt from fresh snapshots of the served list.
 * The speed limit and the check box take effect in the globals at once and are then written
 * through m_steps. Menu commands arrive as ids, together with the first selected row or the
 * visitor's ID. The commands both lists share go through RunPeerCommand. Boxes, the question and
 * copying go to m_ui, while dialogs, logs and browsing go to m_host.
 */
#include "ui/pages/ServerOpPresenter.h"

#include "app/AppCore.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/fileserver/VisitorList.h"
#include "engine/link/Link.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/SettingsCopies.h"
#include "ui/settings/SettingsTexts.h"

#include <algorithm>
#include <memory>

namespace velodar {

CServerOpPresenter::CServerOpPresenter(IPageHost& host, IServerOpUi& ui, CServedTransferList& served,
                                       CVisitorList& visitors)
    : m_host(host), m_ui(ui), m_served(served), m_visitors(visitors) {}

// Falls back to g_pPeerListener when SetListener was never called or was given null.
CPeerListener* CServerOpPresenter::Listener() const { return m_listener ? m_listener : g_pPeerListener; }

const std::vector<CServedRow>& CServerOpPresenter::Refill() {
    // The returned reference is to m_rows, so it stays valid only until the next Refill or Tick
    // replaces the vector.
    m_rows = MakeServedRows(m_served.Snapshot());
    return m_rows;
}

const std::vector<CServedRow>& CServerOpPresenter::Tick() {
    // The prune test uses the row count of the previous refill, so finished entries go before the
    // new snapshot is taken.
    if (m_rows.size() >= CServedTransferList::kPruneRows)
        RemoveFinishedServedTransfers(m_served, kTransferFinishedMask);
    return Refill();
}

CServerOpCounters CServerOpPresenter::Counters() {
    // Three separate atomic loads, so the counts may come from slightly different moments.
    return {g_nVisitors.load(), g_nTransfersIn.load(), g_nTransfersOut.load()};
}

std::vector<std::string> CServerOpPresenter::Visitors() const { return m_visitors.UserIds(); }

CServedSpeeds CServerOpPresenter::SpeedStep() {
    CServedSpeeds s;
    // While logged out no snapshot is taken, yet g_fUploadSpeed is still overwritten with the
    // default-constructed total.
    if (g_bLoggedIn.load())
        s = SumServedSpeeds(m_served.Snapshot());
    g_fUploadSpeed = static_cast<float>(s.upKBps);
    return s;
}

void CServerOpPresenter::SetLimitSpeed(int value) {
    // For example 12 becomes 10 and -3 becomes 0 before the global and the wanted value are set.
    value = std::clamp(value, 0, 10);
    g_nLimitSpeed = value;
    m_limitWanted = value;
    // A drag gives many values: while one write waits for a held registry
    // the others only change what is written next.
    if (m_limitWritten < 0)
        WriteLimitSpeed();
}

void CServerOpPresenter::WriteLimitSpeed() {
    const int value = m_limitWanted;
    // Set before Run, so SetLimitSpeed calls made while this step is pending only change
    // m_limitWanted. For example, if a write of 3 finishes while the slider now says 7, the
    // completion starts a second write of 7. After a failure the newer value is not retried.
    m_limitWritten = value;
    m_steps->Run([value] { g_AppDatabase.SetLimitSpeed(static_cast<std::uint32_t>(value)); },
                 kRegistryStepBoundMs, [this, value](bool ok) {
                     m_limitWritten = -1;
                     if (!ok)
                         m_ui.ShowMessage(kRegistryHeldChangeText);
                     else if (m_limitWanted != value)
                         WriteLimitSpeed();
                 });
}

int CServerOpPresenter::LimitSpeed() { return g_nLimitSpeed.load(); }

bool CServerOpPresenter::SetTransCompleteSave(bool on) {
    g_nTransCompleteSave = on ? 1 : 0;
    // The round marks this click, so the completion of an older write cannot overwrite the global
    // after a later click.
    const unsigned round = ++m_saveRound;
    // Shared so that the step and its completion see the same read-back value and flag.
    auto stored = std::make_shared<std::uint32_t>(on ? 1 : 0);
    auto read = std::make_shared<bool>(false);
    m_steps->Run(
        [on, stored, read] {
            g_AppDatabase.SetTransCompleteSave(on ? 1 : 0);
            *read = g_AppDatabase.GetTransCompleteSave(stored.get()) != 0;
        },
        kRegistryStepBoundMs, [this, round, stored, read](bool ok) {
            if (!ok) {
                m_ui.ShowMessage(kRegistryHeldChangeText);
                return;
            }
            if (*read && round == m_saveRound)
                g_nTransCompleteSave = static_cast<int>(*stored);
        });
    // Normally this is the clicked value, unless a completion has already replaced it.
    return g_nTransCompleteSave.load() != 0;
}

bool CServerOpPresenter::TransCompleteSave() { return g_nTransCompleteSave.load() != 0; }

bool CServerOpPresenter::RunServedCommand(int command, const CServedRow* row) {
    // Needs no row; it always refills and reports changed rows.
    if (command == CMD_SERVED_REMOVE_FINISHED) {
        RemoveFinishedServedTransfers(m_served, kTransferFinishedMask);
        Refill();
        return true;
    }
    // With no row, Note opens an empty note dialog; the rows are unchanged, hence false.
    if (command == CMD_SERVED_NOTE && !row) {
        m_host.OpenNoteDialog(0, "", "");
        return false;
    }
    if (!row)
        return false;
    switch (command) {
    case CMD_SERVED_STOP:
        // Asynchronous: the row changes state with the next report.
        StopServedTransfer(m_served, row->key, Listener());
        return false;
    case CMD_SERVED_REMOVE: {
        const EServedCommand result = RemoveServedTransfer(m_served, row->key);
        // Only Busy keeps the rows; every other result refills them and returns true.
        if (result == EServedCommand::Busy) {
            m_ui.ShowMessage(kRemoveRunningText);
            return false;
        }
        Refill();
        return true;
    }
    case CMD_SERVED_BROWSE:
        Browse(row->key.peerId);
        return false;
    default:
        // Ids the shared commands do not know fall through and do nothing.
        RunPeerCommand(CMD_SERVED_FRIEND, CMD_SERVED_DENY, CMD_SERVED_LINK, CMD_SERVED_LINK_HTML, CMD_SERVED_NOTE,
                       command, row->key.peerId);
        return false;
    }
}

void CServerOpPresenter::DoubleClick(const CServedRow& row) {
    // Refills whatever the engine call did, so the list shows the new state at once.
    StopOrRemoveServedTransfer(m_served, row.key, Listener());
    Refill();
}

void CServerOpPresenter::RunVisitorCommand(int command, const std::string& userId) {
    // Mirrors the transfer menu: Note with no visitor selected opens an empty note dialog.
    if (command == CMD_VISITOR_NOTE && userId.empty()) {
        m_host.OpenNoteDialog(0, "", "");
        return;
    }
    if (userId.empty())
        return;
    switch (command) {
    case CMD_VISITOR_KICK:
        // Waits for the session's thread: never on this thread.
        m_host.Core().KickVisitor(userId);
        return;
    case CMD_VISITOR_BROWSE:
        Browse(userId);
        return;
    default:
        RunPeerCommand(CMD_VISITOR_FRIEND, CMD_VISITOR_DENY, CMD_VISITOR_LINK, CMD_VISITOR_LINK_HTML,
                       CMD_VISITOR_NOTE, command, userId);
    }
}

// Each list passes its own ids, so one comparison chain serves both menus. OpenFriendManager's
// first argument selects the friend list (0) or the deny list (1).
bool CServerOpPresenter::RunPeerCommand(int friendCmd, int denyCmd, int linkCmd, int htmlCmd, int noteCmd,
                                        int command, const std::string& userId) {
    if (command == friendCmd)
        m_host.OpenFriendManager(0, userId);
    else if (command == denyCmd)
        m_host.OpenFriendManager(1, userId);
    else if (command == linkCmd)
        m_ui.CopyText(MakeServerLink(userId));
    else if (command == htmlCmd)
        m_ui.CopyText(MakeServerLinkHtml(userId));
    else if (command == noteCmd)
        m_host.OpenNoteDialog(1, userId, "");
    else
        return false;
    return true;
}

void CServerOpPresenter::Browse(const std::string& userId) {
    // Logged out, browsing only logs and offers the login dialog; it never continues afterwards.
    if (!g_bLoggedIn.load()) {
        m_host.AddLog(kBrowseLoggedOutLog, 2);
        if (m_ui.AskYesNo(kBrowseLoggedOutQuestion))
            m_host.ShowLoginDialog();
        return;
    }
    // A copy of the address: no list lock is held while the page browses.
    const std::optional<CServerAddress> server =
        g_pServerList ? FindServerAddress(*g_pServerList, userId) : std::nullopt;
    // No server list, or no entry for the user, ends in the log line.
    if (!server) {
        m_host.AddLog(kBrowseNotListedLog, 2);
        return;
    }
    m_host.ExplorePeer(server->address, server->tcpPort, server->userId);
}

void CServerOpPresenter::Help() { m_host.OpenWebPage("HELP", "/help/menual2.php"); }

} // namespace velodar
