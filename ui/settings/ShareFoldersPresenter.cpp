#include "ui/settings/ShareFoldersPresenter.h"

namespace velodar {

CShareFoldersPresenter::CShareFoldersPresenter(IShareUi& ui) : m_ui(ui) {}

void CShareFoldersPresenter::Load() {
    LoadShareFolders();
    LoadPermissions();
}

void CShareFoldersPresenter::Fatal() {
    if (m_failed)
        return;
    m_failed = true;
    m_ui.FatalDatabaseError(kDatabaseBrokenText);
}

bool CShareFoldersPresenter::TryLoad() {
    bool busy = false;
    auto lists = g_AppDatabase.ShareLists(m_current, false, &busy);
    if (!lists && busy)
        return false;
    TakeLists(std::move(lists));
    return true;
}

std::optional<CShareLists> CShareFoldersPresenter::ReadLists(const std::string& current) {
    return g_AppDatabase.ShareListsBetweenLocks(current);
}

void CShareFoldersPresenter::TakeLists(std::optional<CShareLists> lists) {
    m_folders.clear();
    m_rights.clear();
    if (!lists) {
        Fatal();
        return;
    }
    m_folders = std::move(lists->folders);
    if (!m_current.empty())
        m_rights = std::move(lists->rights);
}

void CShareFoldersPresenter::LoadShareFolders() {
    m_folders.clear();
    if (auto rows = g_AppDatabase.ShareFolders())
        m_folders = std::move(*rows);
    else
        Fatal();
}

void CShareFoldersPresenter::LoadPermissions() {
    m_rights.clear();
    if (m_current.empty())
        return;
    if (auto rows = g_AppDatabase.FolderRights(m_current))
        m_rights = std::move(*rows);
    else
        Fatal();
}

void CShareFoldersPresenter::OnFolderItemChanged(const std::string& name) {
    if (name == m_current)
        return;
    m_current = name;
    LoadPermissions();
}

const CShareFolderRow* CShareFoldersPresenter::FindFolder(const std::string& name) const {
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
    bool exists = false;
    if (g_AppDatabase.AddShareFolder(&exists, fields.name, fields.path, fields.note) == 0) {
        Fatal();
        return;
    }
    if (exists) {
        m_ui.ShowMessage(kFolderExistsText);
        return;
    }
    m_folders.push_back({fields.name, fields.path, fields.note});
    m_current = fields.name;
    LoadPermissions();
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
    if (g_AppDatabase.DeleteShareFolder(selected) == 0) {
        Fatal();
        return;
    }
    LoadShareFolders();
    m_current.clear();
    LoadPermissions();
}

void CShareFoldersPresenter::ChangeFolder(const std::string& selected) {
    if (m_failed)
        return;
    const CShareFolderRow* row = selected.empty() ? nullptr : FindFolder(selected);
    if (!row) {
        m_ui.ShowMessage(kSelectFolderToChangeText);
        return;
    }
    const CShareFolderRow old = *row;
    CFolderFields fields{old.name, old.path, old.description};
    if (!m_ui.EditFolder(&fields, false))
        return;
    // Its result says nothing the lists would not show after the reload.
    g_AppDatabase.UpdateShareFolder(old.name, old.path, fields.name, fields.path, fields.note);
    LoadShareFolders();
    m_current.clear();
    LoadPermissions();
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
    if (fields.download && !fields.browse) {
        m_ui.ShowMessage(kBrowseAddedOnAddText);
        fields.browse = true;
    }
    bool exists = false;
    if (g_AppDatabase.AddPermission(&exists, selectedFolder, fields.userId, RightsBits(fields), fields.description) ==
        0) {
        Fatal();
        return;
    }
    if (exists) {
        m_ui.ShowMessage(kUserExistsText);
        return;
    }
    // The list shows the current folder; a row added to another one shows
    // when that folder is chosen.
    if (selectedFolder == m_current)
        m_rights.push_back({fields.userId, RightsBits(fields), fields.description});
}

void CShareFoldersPresenter::RemovePermission(const std::optional<std::string>& selectedUser) {
    if (m_failed)
        return;
    if (!selectedUser || !FindRight(*selectedUser)) {
        m_ui.ShowMessage(kSelectUserToRemoveText);
        return;
    }
    if (m_rights.size() < 2) {
        m_ui.ShowMessage(kKeepOneRightText);
        return;
    }
    if (!m_ui.AskYesNo(kAskRemoveRightText))
        return;
    long count = 0;
    if (g_AppDatabase.RemovePermission(&count, m_current, *selectedUser) == 0) {
        Fatal();
        return;
    }
    if (count < 2)
        m_ui.ShowMessage(kKeepOneRightText);
    LoadPermissions();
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
    SetRightsBits(&fields, old.permission);
    if (!m_ui.EditRights(&fields, false))
        return;
    if (fields.download && !fields.browse) {
        m_ui.ShowMessage(kBrowseAddedOnChangeText);
        fields.browse = true;
    }
    bool exists = false;
    if (g_AppDatabase.UpdatePermission(m_current, old.userId, fields.userId, fields.description, RightsBits(fields),
                                       &exists) == 0) {
        Fatal();
        return;
    }
    if (exists)
        m_ui.ShowMessage(kUserExistsText);
    LoadPermissions();
}

} // namespace velodar
