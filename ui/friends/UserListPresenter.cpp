#include "ui/friends/UserListPresenter.h"

#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "ui/settings/SettingsTexts.h"

namespace velodar {

CUserListPresenter::CUserListPresenter(EUserList list, IPageHost& host, IUserListUi& ui, IDatabaseSteps* steps)
    : m_list(list), m_host(host), m_ui(ui), m_steps(steps) {}

IDatabaseSteps& CUserListPresenter::Steps() {
    return m_steps ? *m_steps : CWaitingDatabaseSteps::Shared();
}

void CUserListPresenter::Fatal(const char* text) {
    if (*m_failed)
        return;
    *m_failed = true;
    m_host.FatalDatabaseError(text);
}

void CUserListPresenter::ShareFailureWith(CUserListPresenter& other) {
    *m_failed = *m_failed || *other.m_failed;
    other.m_failed = m_failed;
    other.m_heldSaid = m_heldSaid;
}

const std::vector<CUserListRow>& CUserListPresenter::Load() {
    if (*m_failed)
        return m_rows;
    auto read = std::make_shared<std::optional<std::vector<CUserListRow>>>();
    const unsigned seq = ++*m_reads;
    const EUserList list = m_list;
    Steps().Run(
        [read, list, reads = m_reads, seq] {
            if (*reads == seq)
                *read = list == USERLIST_DENY ? g_AppDatabase.DenyList() : g_AppDatabase.Friends();
        },
        DatabaseStepBoundMs(),
        [this, read, seq](bool ok) {
            if (seq != *m_reads || *m_failed)
                return;
            if (!ok) {
                // Busy, not broken: the list says nothing it does not know,
                // and looks unread before the box says why.
                m_unread = true;
                if (onRowsChanged)
                    onRowsChanged();
                // A change of this list that waits behind this read reads
                // it again when it ends: the box is left to that read, so
                // it never stands over a list that came meanwhile.
                if (m_changes == 0 && !*m_heldSaid) {
                    *m_heldSaid = true;
                    m_ui.ShowMessage(kDatabaseHeldReadText);
                }
                return;
            }
            if (!*read) {
                Fatal(Texts().fatalRead);
                return;
            }
            m_rows = std::move(**read);
            m_loaded = true;
            m_unread = false;
            *m_heldSaid = false;
            if (onRowsChanged)
                onRowsChanged();
        });
    return m_rows;
}

namespace {

// What a change step found; written by its last try.
struct CUserChangeResult {
    int result = 0;
    bool exists = false;
};

} // namespace

void CUserListPresenter::RunChange(std::function<int(bool* exists)> change,
                                   std::function<void(int result, bool exists)> ended,
                                   std::function<void()> held) {
    auto out = std::make_shared<CUserChangeResult>();
    ++m_changes;
    Steps().Run(
        [out, change = std::move(change)] {
            out->exists = false;
            out->result = g_AppDatabase.Atomically([&] { return change(&out->exists); });
        },
        DatabaseStepBoundMs(),
        [this, out, ended = std::move(ended), held = std::move(held)](bool ok) {
            --m_changes;
            if (onChangesWaiting)
                onChangesWaiting();
            if (*m_failed)
                return;
            // The file stayed held: nothing of the change was stored (each
            // try was rolled back), which is said, not taken for a failure.
            if (!ok) {
                held();
                // A list left unread for this change's sake is read again
                // once no change of it waits any more.
                if (m_unread && m_changes == 0 && !*m_failed)
                    Load();
                return;
            }
            ended(out->result, out->exists);
        });
    if (m_changes > 0 && onChangesWaiting)
        onChangesWaiting();
}

void CUserListPresenter::AddEntry(const CUserListRow& entry, bool preset) {
    const EUserList list = m_list;
    RunChange(
        [list, entry](bool* exists) {
            return list == USERLIST_DENY ? g_AppDatabase.AddBlackList(exists, entry.userId, entry.description)
                                         : g_AppDatabase.AddFriend(exists, entry.userId, entry.description);
        },
        [this, preset](int result, bool exists) {
            if (result == 0) {
                Fatal(preset ? Texts().fatalAddPreset : Texts().fatalAdd);
                return;
            }
            if (exists) {
                m_ui.ShowMessage(preset ? Texts().alreadyListedPreset : Texts().alreadyListed);
                // Nothing changed, but a list left unread is read now.
                if (m_unread && m_changes == 0)
                    Load();
                return;
            }
            // A reload brings the new row in the table's order.
            Load();
        },
        [this, entry, preset] {
            // The entry comes back in its dialog, to be confirmed again.
            m_ui.ShowMessage(kDatabaseHeldChangeText);
            if (const std::optional<CUserListRow> again = m_ui.AskAdd(entry))
                AddEntry(*again, preset);
        });
}

void CUserListPresenter::AddPreset(const std::string& presetId) {
    if (*m_failed)
        return;
    if (const std::optional<CUserListRow> entry = m_ui.AskAdd({presetId, ""})) {
        AddEntry(*entry, true);
        return;
    }
    Load();
}

void CUserListPresenter::Add() {
    if (*m_failed)
        return;
    if (const std::optional<CUserListRow> entry = m_ui.AskAdd({}))
        AddEntry(*entry, false);
}

void CUserListPresenter::Delete(const std::optional<CUserListRow>& selected) {
    if (*m_failed)
        return;
    if (!selected) {
        m_ui.ShowMessage(m_rows.empty() ? Texts().emptyList : Texts().deleteNoSelection);
        return;
    }
    const EUserList list = m_list;
    const std::string userId = selected->userId;
    RunChange(
        [list, userId](bool*) {
            return list == USERLIST_DENY ? g_AppDatabase.DeleteBlackList(userId) : g_AppDatabase.DeleteFriend(userId);
        },
        [this](int result, bool) {
            if (result == 0) {
                Fatal(Texts().fatalDelete);
                return;
            }
            Load();
        },
        [this] { m_ui.ShowMessage(kDatabaseHeldDeleteText); });
}

void CUserListPresenter::Change(const std::optional<CUserListRow>& selected) {
    if (*m_failed)
        return;
    if (!selected) {
        m_ui.ShowMessage(m_rows.empty() ? Texts().emptyList : Texts().changeNoSelection);
        return;
    }
    if (selected->userId.empty()) {
        m_ui.ShowMessage(Texts().changeNoSelection);
        return;
    }
    const std::optional<CUserListRow> entry = m_ui.AskChange(*selected);
    if (!entry) {
        Load();
        return;
    }
    ChangeEntry(selected->userId, *entry);
}

void CUserListPresenter::ChangeEntry(const std::string& oldId, const CUserListRow& changed) {
    const EUserList list = m_list;
    RunChange(
        [list, oldId, changed](bool*) {
            return list == USERLIST_DENY
                       ? g_AppDatabase.UpdateBlackList(oldId, changed.userId, changed.description)
                       : g_AppDatabase.UpdateFriend(oldId, changed.userId, changed.description);
        },
        [this](int result, bool) {
            if (result == 0) {
                Fatal(Texts().fatalChange);
                return;
            }
            Load();
        },
        [this, oldId, changed] {
            // What the person entered comes back in the dialog; the entry
            // it changes is still the one they chose.
            m_ui.ShowMessage(kDatabaseHeldChangeText);
            if (const std::optional<CUserListRow> again = m_ui.AskChange(changed))
                ChangeEntry(oldId, *again);
            else
                Load();
        });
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
