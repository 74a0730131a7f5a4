#include "ui/friends/UserListPresenter.h"

#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"

namespace velodar {

CUserListPresenter::CUserListPresenter(EUserList list, IPageHost& host, IUserListUi& ui)
    : m_list(list), m_host(host), m_ui(ui) {}

const std::vector<CUserListRow>& CUserListPresenter::Load() {
    std::optional<std::vector<CUserListRow>> rows =
        m_list == USERLIST_DENY ? g_AppDatabase.DenyList() : g_AppDatabase.Friends();
    m_rows = rows ? std::move(*rows) : std::vector<CUserListRow>();
    return m_rows;
}

bool CUserListPresenter::AddRow(const CUserListRow& row, const char* fatalText, bool* exists) {
    *exists = false;
    const int ok = m_list == USERLIST_DENY ? g_AppDatabase.AddBlackList(exists, row.userId, row.description)
                                           : g_AppDatabase.AddFriend(exists, row.userId, row.description);
    if (ok == 0) {
        m_host.FatalDatabaseError(fatalText);
        return false;
    }
    return true;
}

void CUserListPresenter::AddPreset(const std::string& presetId) {
    if (const std::optional<CUserListRow> entry = m_ui.AskAdd(presetId)) {
        bool exists = false;
        if (!AddRow(*entry, Texts().fatalAddPreset, &exists))
            return;
        if (exists) {
            m_ui.ShowMessage(Texts().alreadyListedPreset);
            return;
        }
    }
    Load();
}

void CUserListPresenter::Add() {
    const std::optional<CUserListRow> entry = m_ui.AskAdd("");
    if (!entry)
        return;
    bool exists = false;
    if (!AddRow(*entry, Texts().fatalAdd, &exists))
        return;
    if (exists) {
        m_ui.ShowMessage(Texts().alreadyListed);
        return;
    }
    // The row shows at once; a reload brings it in the table's order.
    Load();
}

void CUserListPresenter::Delete(const std::optional<CUserListRow>& selected) {
    if (!selected) {
        m_ui.ShowMessage(m_rows.empty() ? Texts().emptyList : Texts().deleteNoSelection);
        return;
    }
    const int ok = m_list == USERLIST_DENY ? g_AppDatabase.DeleteBlackList(selected->userId)
                                           : g_AppDatabase.DeleteFriend(selected->userId);
    if (ok == 0) {
        m_host.FatalDatabaseError(Texts().fatalDelete);
        return;
    }
    Load();
}

void CUserListPresenter::Change(const std::optional<CUserListRow>& selected) {
    if (!selected) {
        m_ui.ShowMessage(m_rows.empty() ? Texts().emptyList : Texts().changeNoSelection);
        return;
    }
    if (selected->userId.empty()) {
        m_ui.ShowMessage(Texts().changeNoSelection);
        return;
    }
    if (const std::optional<CUserListRow> entry = m_ui.AskChange(*selected)) {
        const int ok =
            m_list == USERLIST_DENY
                ? g_AppDatabase.UpdateBlackList(selected->userId, entry->userId, entry->description)
                : g_AppDatabase.UpdateFriend(selected->userId, entry->userId, entry->description);
        if (ok == 0) {
            m_host.FatalDatabaseError(Texts().fatalChange);
            return;
        }
    }
    Load();
}

void CUserListPresenter::Connect(const std::optional<CUserListRow>& selected) {
    if (!selected)
        return;
    if (!g_bLoggedIn.load()) {
        m_host.AddLog(Texts().connectLoggedOutLog, LOG_INFO);
        if (Texts().connectLoggedOutQuestion && m_ui.AskYesNo(Texts().connectLoggedOutQuestion))
            m_host.ShowLoginDialog();
        return;
    }
    // A copy of the address: the list's lock is released before the page
    // browses or shows its box.
    const std::optional<CServerAddress> server =
        g_pServerList ? FindServerAddress(*g_pServerList, selected->userId) : std::nullopt;
    if (!server) {
        m_host.AddLog(kServerNotListedLog, LOG_INFO);
        m_ui.ShowMessage(kConnectNotListedBox);
        return;
    }
    m_host.ExplorePeer(server->address, server->tcpPort, server->userId);
}

} // namespace velodar
