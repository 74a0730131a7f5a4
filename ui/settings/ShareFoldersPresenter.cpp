/*
 * Drives the share page's two lists, the shared folders and the rights of the currently chosen
 * folder. It keeps them in m_folders and m_rights and tells the UI through ListsChanged. Every
 * read and change runs as a database step through Steps(); the step fills a shared_ptr result that
 * its completion reads later. Read counters held in shared cells drop any answer that a newer read
 * has superseded. Changes go through RunChange, which counts the pending ones for
 * onChangesWaiting, runs each change as one atomic database call and, on a held file, hands the
 * entered values back to their dialog. A failed read or result makes the presenter fail, after
 * which the change commands do nothing.
 */
#include "ui/settings/ShareFoldersPresenter.h"

#include <memory>

#include "ui/settings/SettingsTexts.h"

namespace velodar {

CShareFoldersPresenter::CShareFoldersPresenter(IShareUi& ui, IDatabaseSteps* steps) : m_ui(ui), m_steps(steps) {}

IDatabaseSteps& CShareFoldersPresenter::Steps() {
    // A null steps pointer falls back to the shared CWaitingDatabaseSteps, so a presenter built
    // without steps still runs its reads and changes.
    return m_steps ? *m_steps : CWaitingDatabaseSteps::Shared();
}

void CShareFoldersPresenter::Fatal() {
    // The m_failed guard shows the fatal box only once, however many results fail. The same flag
    // also stops RunChange's later completions from acting.
    if (m_failed)
        return;
    m_failed = true;
    m_ui.FatalDatabaseError(kDatabaseBrokenText);
}

void CShareFoldersPresenter::Held() {
    // m_heldSaid limits repeated held reads to one box. Any successful read clears it, so a later
    // held read is reported again.
    if (m_heldSaid)
        return;
    m_heldSaid = true;
    m_ui.ShowMessage(kDatabaseHeldReadText);
}

void CShareFoldersPresenter::RunChange(std::function<int(CChangeResult* out)> change, std::function<void()> held,
                                       std::function<void(const CChangeResult& out)> stored, bool resultCounts) {
    // The result lives in a shared_ptr because the step and its completion are separate callbacks
    // that run after this method has returned.
    auto out = std::make_shared<CChangeResult>();
    // The change is counted before Run and reported after it, so onChangesWaiting already sees it
    // as pending while the step waits. The completion decrements before any early return, so the
    // count always drops again.
    ++m_changes;
    Steps().Run(
        [out, change = std::move(change)] {
            *out = CChangeResult{};
            out->result = g_AppDatabase.Atomically([&] { return change(out.get()); });
        },
        DatabaseStepBoundMs(),
        [this, out, held = std::move(held), stored = std::move(stored), resultCounts](bool ok) {
            --m_changes;
            if (onChangesWaiting)
                onChangesWaiting();
            if (m_failed)
                return;
            // The file stayed held: every try was rolled back, so nothing
            // of the change was stored.
            if (!ok) {
                held();
                return;
            }
            // Where the result counts, a zero from the database call is treated as failure and
            // becomes fatal. StoreFolderChange passes false because it does not use its result.
            if (resultCounts && out->result == 0) {
                Fatal();
                return;
            }
            stored(*out);
        });
    if (onChangesWaiting)
        onChangesWaiting();
}

template <typename Fields>
void CShareFoldersPresenter::BringBack(Fields fields, bool (IShareUi::*edit)(Fields*, bool),
                                       const std::function<void(const Fields&)>& store) {
    // The message comes first, then the dialog reopens with the values as entered. Confirming
    // reruns the whole store with the new values; cancelling drops the change.
    m_ui.ShowMessage(kDatabaseHeldChangeText);
    if ((m_ui.*edit)(&fields, false))
        store(fields);
}

void CShareFoldersPresenter::Load() {
    auto read = std::make_shared<std::optional<CShareLists>>();
    // Both counters are bumped, so a single-list read still in flight is dropped in favour of this
    // combined one, and this read is dropped if either list is read again before it answers.
    const unsigned folders = ++*m_foldersRead;
    const unsigned rights = ++*m_rightsRead;
    const std::string current = m_current;
    Steps().Run(
        [read, current, f = m_foldersRead, r = m_rightsRead, folders, rights] {
            // The step checks the counters too, so a read superseded before it runs skips the
            // database. Its completion then returns at its own counter check before it would look
            // at the empty result.
            if (*f == folders && *r == rights)
                *read = g_AppDatabase.ShareLists(current, true);
        },
        DatabaseStepBoundMs(),
        [this, read, folders, rights](bool ok) {
            if (folders != *m_foldersRead || rights != *m_rightsRead)
                return;
            if (!ok) {
                m_folders.clear();
                m_rights.clear();
                m_foldersUnread = true;
                // Rights count as unread only while a folder is chosen; with none chosen there are
                // no rights to show.
                m_rightsUnread = !m_current.empty();
                // The lists look unread before the box says why.
                m_ui.ListsChanged(true);
                Held();
                return;
            }
            // A nullopt from ShareLists reaches TakeLists and becomes fatal, whereas a held file
            // arrives above as ok == false.
            TakeLists(std::move(*read));
            m_ui.ListsChanged(true);
        });
}

void CShareFoldersPresenter::TakeLists(std::optional<CShareLists> lists) {
    m_folders.clear();
    m_rights.clear();
    if (!lists) {
        Fatal();
        return;
    }
    m_foldersUnread = false;
    m_rightsUnread = false;
    m_heldSaid = false;
    m_folders = std::move(lists->folders);
    // Rights are taken only while a folder is chosen; otherwise m_rights stays empty, as cleared
    // above.
    if (!m_current.empty())
        m_rights = std::move(lists->rights);
}

void CShareFoldersPresenter::LoadShareFolders() {
    auto read = std::make_shared<std::optional<std::vector<CShareFolderRow>>>();
    // Only the folders counter is bumped here, which is enough to drop a pending combined Load as
    // well.
    const unsigned seq = ++*m_foldersRead;
    Steps().Run(
        [read, f = m_foldersRead, seq] {
            if (*f == seq)
                *read = g_AppDatabase.ShareFolders();
        },
        DatabaseStepBoundMs(),
        [this, read, seq](bool ok) {
            if (seq != *m_foldersRead)
                return;
            // The list is cleared on every path, so a held or failed read leaves an empty list
            // rather than stale rows.
            m_folders.clear();
            if (!ok) {
                m_foldersUnread = true;
                m_ui.ListsChanged(true);
                Held();
                return;
            }
            if (*read) {
                m_folders = std::move(**read);
                m_foldersUnread = false;
                m_heldSaid = false;
            } else {
                Fatal();
            }
            m_ui.ListsChanged(true);
        });
}

void CShareFoldersPresenter::LoadPermissions() {
    const unsigned seq = ++*m_rightsRead;
    m_rights.clear();
    // With no folder chosen nothing is read, but the counter has already been bumped, so a rights
    // read still in flight is dropped when it answers.
    if (m_current.empty()) {
        m_rightsUnread = false;
        m_ui.ListsChanged(false);
        return;
    }
    auto read = std::make_shared<std::optional<std::vector<CFolderRightRow>>>();
    const std::string current = m_current;
    Steps().Run(
        [read, current, r = m_rightsRead, seq] {
            if (*r == seq)
                *read = g_AppDatabase.FolderRights(current);
        },
        DatabaseStepBoundMs(),
        [this, read, seq](bool ok) {
            if (seq != *m_rightsRead)
                return;
            // Cleared again because StoreNewRight may have pushed rows while this read waited; a
            // held or failed read must not leave them behind.
            m_rights.clear();
            // Rights that could not be read are read again by the next
            // click on the folder.
            if (!ok) {
                m_rightsUnread = true;
                m_ui.ListsChanged(false);
                Held();
                return;
            }
            if (*read) {
                m_rights = std::move(**read);
                m_rightsUnread = false;
                m_heldSaid = false;
            } else {
                Fatal();
            }
            m_ui.ListsChanged(false);
        });
}

void CShareFoldersPresenter::OnFolderItemChanged(const std::string& name) {
    if (name == m_current)
        return;
    m_current = name;
    LoadPermissions();
}

const CShareFolderRow* CShareFoldersPresenter::FindFolder(const std::string& name) const {
    // Linear search by exact name; returns the first match, or null when there is none.
    for (const CShareFolderRow& row : m_folders)
        if (row.name == name)
            return &row;
    return nullptr;
}

const CFolderRightRow* CShareFoldersPresenter::FindRight(const std::string& userId) const {
    for (const CFolderRightRow& row : m_rights)
        if (row.userId == userId)
            return &row;
    return nullptr;
}

void CShareFoldersPresenter::AddFolder() {
    if (m_failed)
        return;
    CFolderFields fields;
    if (!m_ui.EditFolder(&fields, true))
        return;
    StoreNewFolder(fields);
}

void CShareFoldersPresenter::StoreNewFolder(const CFolderFields& fields) {
    RunChange(
        [fields](CChangeResult* out) {
            return g_AppDatabase.AddShareFolder(&out->exists, fields.name, fields.path, fields.note);
        },
        [this, fields] {
            BringBack<CFolderFields>(fields, &IShareUi::EditFolder,
                                     [this](const CFolderFields& again) { StoreNewFolder(again); });
        },
        [this, fields](const CChangeResult& out) {
            // The database reports through exists that the folder is already there; then only the
            // message is shown and nothing is added to the local list.
            if (out.exists) {
                m_ui.ShowMessage(kFolderExistsText);
                return;
            }
            // The new row is appended locally rather than read back, made the current folder, and
            // then its rights are read, so the list shows it selected.
            m_folders.push_back({fields.name, fields.path, fields.note});
            m_current = fields.name;
            m_ui.ListsChanged(true);
            LoadPermissions();
        });
}

void CShareFoldersPresenter::DeleteFolder(const std::string& selected) {
    if (m_failed)
        return;
    if (selected.empty()) {
        m_ui.ShowMessage(kSelectFolderToDeleteText);
        return;
    }
    if (!m_ui.AskYesNo(kAskDeleteFolderText))
        return;
    // A held delete reopens no dialog: there is nothing to edit again, so the box only says that
    // the row stays.
    RunChange([selected](CChangeResult*) { return g_AppDatabase.DeleteShareFolder(selected); },
              [this] { m_ui.ShowMessage(kDatabaseHeldDeleteText); },
              [this](const CChangeResult&) {
                  // Clearing the selection first means LoadPermissions only empties the rights,
                  // while LoadShareFolders rereads the folders without the deleted one.
                  m_current.clear();
                  LoadShareFolders();
                  LoadPermissions();
              });
}

void CShareFoldersPresenter::ChangeFolder(const std::string& selected) {
    if (m_failed)
        return;
    const CShareFolderRow* row = selected.empty() ? nullptr : FindFolder(selected);
    if (!row) {
        m_ui.ShowMessage(kSelectFolderToChangeText);
        return;
    }
    // Copied by value because the row pointer points into m_folders, which the loads replace.
    const CShareFolderRow old = *row;
    CFolderFields fields{old.name, old.path, old.description};
    if (!m_ui.EditFolder(&fields, false))
        return;
    StoreFolderChange(old, fields);
}

void CShareFoldersPresenter::StoreFolderChange(const CShareFolderRow& old, const CFolderFields& fields) {
    // Its result says nothing the lists would not show after the reload.
    RunChange(
        [old, fields](CChangeResult*) {
            // The old name and path identify the row, and the new fields replace it. The list is
            // read again afterwards instead of being patched in place.
            return g_AppDatabase.UpdateShareFolder(old.name, old.path, fields.name, fields.path, fields.note);
        },
        [this, old, fields] {
            BringBack<CFolderFields>(fields, &IShareUi::EditFolder,
                                     [this, old](const CFolderFields& again) { StoreFolderChange(old, again); });
        },
        [this](const CChangeResult&) {
            m_current.clear();
            LoadShareFolders();
            LoadPermissions();
        },
        false);
}

void CShareFoldersPresenter::AddPermission(const std::string& selectedFolder) {
    if (m_failed)
        return;
    if (selectedFolder.empty()) {
        m_ui.ShowMessage(kSelectFolderForRightsText);
        return;
    }
    CRightsFields fields;
    fields.folder = selectedFolder;
    if (!m_ui.EditRights(&fields, true))
        return;
    StoreNewRight(selectedFolder, fields);
}

void CShareFoldersPresenter::StoreNewRight(const std::string& folder, CRightsFields fields) {
    // An ID is what a visitor's hello carries: blanks typed around it
    // would make a row that never matches.
    fields.userId = TrimBlanks(fields.userId);
    // Download without browse is never stored: browse is switched on, with a message, before the
    // step runs, so a retry after a held file also starts from the corrected fields.
    if (fields.download && !fields.browse) {
        m_ui.ShowMessage(kBrowseAddedOnAddText);
        fields.browse = true;
    }
    RunChange(
        [folder, fields](CChangeResult* out) {
            return g_AppDatabase.AddPermission(&out->exists, folder, fields.userId, RightsBits(fields),
                                               fields.description);
        },
        [this, folder, fields] {
            BringBack<CRightsFields>(fields, &IShareUi::EditRights,
                                     [this, folder](const CRightsFields& again) { StoreNewRight(folder, again); });
        },
        [this, folder, fields](const CChangeResult& out) {
            if (out.exists) {
                m_ui.ShowMessage(kUserExistsText);
                return;
            }
            // The list shows the current folder; a row added to another one
            // shows when that folder is chosen.
            if (folder == m_current) {
                // The row is appended locally without a reread, but only when the folder is still
                // the shown one.
                m_rights.push_back({fields.userId, RightsBits(fields), fields.description});
                m_ui.ListsChanged(false);
            }
        });
}

void CShareFoldersPresenter::RemovePermission(const std::optional<std::string>& selectedUser) {
    if (m_failed)
        return;
    if (!selectedUser || !FindRight(*selectedUser)) {
        m_ui.ShowMessage(kSelectUserToRemoveText);
        return;
    }
    // A folder keeps at least one right, so with fewer than two rows on screen the removal is
    // refused before the question is asked.
    if (m_rights.size() < 2) {
        m_ui.ShowMessage(kKeepOneRightText);
        return;
    }
    if (!m_ui.AskYesNo(kAskRemoveRightText))
        return;
    const std::string folder = m_current;
    const std::string user = *selectedUser;
    RunChange([folder, user](CChangeResult* out) { return g_AppDatabase.RemovePermission(&out->count, folder, user); },
              [this] { m_ui.ShowMessage(kDatabaseHeldDeleteText); },
              [this](const CChangeResult& out) {
                  // A count from the removal below 2 shows the keep-one message as well. The
                  // rights are read again either way, so the list shows what is stored.
                  if (out.count < 2)
                      m_ui.ShowMessage(kKeepOneRightText);
                  LoadPermissions();
              });
}

void CShareFoldersPresenter::ChangePermission(const std::optional<std::string>& selectedUser) {
    if (m_failed)
        return;
    const CFolderRightRow* row = selectedUser ? FindRight(*selectedUser) : nullptr;
    if (!row) {
        m_ui.ShowMessage(kSelectUserToChangeText);
        return;
    }
    const CFolderRightRow old = *row;
    CRightsFields fields;
    fields.folder = m_current;
    fields.userId = old.userId;
    fields.description = old.description;
    // SetRightsBits spreads the stored permission over the dialog's flags, and RightsBits packs
    // them back when storing.
    SetRightsBits(&fields, old.permission);
    if (!m_ui.EditRights(&fields, false))
        return;
    StoreRightChange(m_current, old.userId, fields);
}

void CShareFoldersPresenter::StoreRightChange(const std::string& folder, const std::string& oldUserId,
                                              CRightsFields fields) {
    fields.userId = TrimBlanks(fields.userId);
    if (fields.download && !fields.browse) {
        m_ui.ShowMessage(kBrowseAddedOnChangeText);
        fields.browse = true;
    }
    RunChange(
        [folder, oldUserId, fields](CChangeResult* out) {
            // The row is found by the old user ID, so the ID itself can be changed. exists reports
            // that the new ID already has a row in this folder.
            return g_AppDatabase.UpdatePermission(folder, oldUserId, fields.userId, fields.description,
                                                  RightsBits(fields), &out->exists);
        },
        [this, folder, oldUserId, fields] {
            BringBack<CRightsFields>(fields, &IShareUi::EditRights,
                                     [this, folder, oldUserId](const CRightsFields& again) {
                                         StoreRightChange(folder, oldUserId, again);
                                     });
        },
        [this](const CChangeResult& out) {
            if (out.exists)
                m_ui.ShowMessage(kUserExistsText);
            // The rights are read again whether or not exists was set, so the list always ends
            // with what the database holds.
            LoadPermissions();
        });
}

} // namespace velodar
