/*
 * Reads the share folders, one folder's per-user rights and the friend and deny lists from the
 * application database as vectors of rows in insertion order. Every query binds its output columns
 * to one local row, executes, then copies that row after each successful Fetch and closes the
 * cursor. A failed prepare, bind or execute gives nullopt; no matching rows gives an empty vector.
 */
#include "engine/store/AppDatabase.h"

namespace velodar {

std::optional<std::vector<CShareFolderRow>> CAppDatabase::ShareFolders() {
    auto lock = Lock();
    CShareFolderRow row;
    if (!Prepare("SELECT VirtualFolderName, Path, \"Desc\" FROM ShareFolder ORDER BY rowid", {}) ||
        !BindCol(1, &row.name) || !BindCol(2, &row.path) || !BindCol(3, &row.description) || !Exec())
        return std::nullopt;
    std::vector<CShareFolderRow> rows;
    // Each Fetch refills the bound fields of row, so push_back stores a copy of the current
    // result.
    while (Fetch())
        rows.push_back(row);
    CloseCursor();
    return rows;
}

std::optional<CShareLists> CAppDatabase::ShareLists(const std::string& folder, bool waitForLock, bool* busy) {
    auto lock = Lock();
    if (busy)
        *busy = false;
    // Busy waiting is off only for this call and is switched back on before returning.
    if (!waitForLock)
        SetBusyWait(false);
    std::optional<CShareLists> lists;
    if (auto folders = ShareFolders()) {
        lists.emplace();
        lists->folders = std::move(*folders);
        // An empty folder name skips the rights query; a failed rights query discards the folder
        // list too.
        if (!folder.empty()) {
            if (auto rights = FolderRights(folder))
                lists->rights = std::move(*rights);
            else
                lists.reset();
        }
    }
    // busy is set only for an empty result, from whether the last failure came from a busy
    // database.
    if (!lists && busy)
        *busy = LastFailedBusy();
    if (!waitForLock)
        SetBusyWait(true);
    return lists;
}

std::optional<std::vector<CFolderRightRow>> CAppDatabase::FolderRights(const std::string& folder) {
    auto lock = Lock();
    CFolderRightRow row;
    int32_t permission = 0;
    if (!Prepare("SELECT UserID, Permission, \"Desc\" FROM FolderPermission WHERE VirtualFolderName = ?1 "
                 "ORDER BY rowid",
                 {folder}) ||
        !BindCol(1, &row.userId) || !BindCol(2, &permission) || !BindCol(3, &row.description) || !Exec())
        return std::nullopt;
    std::vector<CFolderRightRow> rows;
    while (Fetch()) {
        // Permission is bound to an int32_t and copied into each row before it is stored.
        row.permission = permission;
        rows.push_back(row);
    }
    CloseCursor();
    return rows;
}

// Caller holds m_lock.
std::optional<std::vector<CUserListRow>> CAppDatabase::UserRows(const char* sql) {
    CUserListRow row;
    if (!Prepare(sql, {}) || !BindCol(1, &row.userId) || !BindCol(2, &row.description) || !Exec())
        return std::nullopt;
    std::vector<CUserListRow> rows;
    while (Fetch())
        rows.push_back(row);
    CloseCursor();
    return rows;
}

std::optional<std::vector<CUserListRow>> CAppDatabase::Friends() {
    auto lock = Lock();
    return UserRows("SELECT UserID, \"Desc\" FROM FriendList ORDER BY rowid");
}

std::optional<std::vector<CUserListRow>> CAppDatabase::DenyList() {
    auto lock = Lock();
    return UserRows("SELECT UserID, \"Desc\" FROM BlackList ORDER BY rowid");
}

} // namespace velodar
