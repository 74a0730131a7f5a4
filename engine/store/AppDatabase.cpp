#include "engine/store/AppDatabase.h"

#include "engine/store/AppDatabaseSchema.h"
#include "platform/os/ProgramFolder.h"
#include "engine/core/EngineTiming.h"
#include "platform/os/PrivateFile.h"
#include "platform/sync/HeldFileWait.h"

#include <sqlite3.h>

#include <cstring>
#include <iterator>

namespace velodar {

CAppDatabase g_AppDatabase;

namespace {

constexpr const char* kNewFolderRightDesc = "공유폴더";
constexpr int kNewFolderRights = PERM_BROWSE | PERM_DOWNLOAD;

constexpr const char* kCreateRtfl =
    "CREATE TABLE RTFL ( UserID varchar(20), FileName varchar(255), VirDirName varchar(255), "
    "FileSize bigint, IP int, Port int, Mode int, State int, ErrorMessage varchar(50) )";

} // namespace

int CAppDatabase::Open(const std::string& mdbPath) {
    auto lock = Lock();
    CSqlDatabase::Close();
    CloseTransferList();
    int ok = CSqlDatabase::Open(mdbPath) && CheckAppDatabaseSchema(Handle());
    if (!ok)
        CSqlDatabase::Close();
    // The transfer list only mirrors the queues: one that cannot be used
    // costs this run's list, never the start.
    m_rtflDamaged = !OpenTransferList(GetProgramFolder() + kTransferListFile);
    return ok ? 1 : 0;
}

void CAppDatabase::Close() {
    auto lock = Lock();
    CSqlDatabase::Close();
}

void CAppDatabase::CloseTransferList() {
    auto lock = Lock();
    if (m_rtfl) {
        sqlite3_close(m_rtfl);
        m_rtfl = nullptr;
    }
}

bool CAppDatabase::TransferListDamaged() const { return m_rtflDamaged.load(); }

void CAppDatabase::DropDamagedTransferList() {
    auto lock = Lock();
    CloseTransferList();
    m_rtflDamaged = true;
}

namespace {

// The columns of RTFL in their order, as the statements name and fill them.
constexpr const char* kRtflColumns[] = {"UserID", "FileName", "VirDirName", "FileSize", "IP",
                                        "Port",   "Mode",     "State",      "ErrorMessage"};

// Objects of the schema named RTFL (a table, or a view or index in its
// way); -1 when the schema cannot be read.
int RtflObjects(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'RTFL' COLLATE NOCASE", -1, &stmt,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return count;
}

// Whether RTFL is a table of exactly the nine columns in their order, which
// every statement of the transfer list reads and fills by position.
bool RtflIsUsable(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('RTFL') ORDER BY cid", -1, &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    std::size_t n = 0;
    bool same = true;
    int rc;
    while (same && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        same = n < std::size(kRtflColumns) && name && sqlite3_stricmp(name, kRtflColumns[n]) == 0;
        ++n;
    }
    sqlite3_finalize(stmt);
    if (!same || rc != SQLITE_DONE || n != std::size(kRtflColumns))
        return false;
    // A view of those columns takes no rows.
    stmt = nullptr;
    const bool writable =
        sqlite3_prepare_v2(db, "INSERT INTO RTFL VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &stmt, nullptr) == SQLITE_OK;
    sqlite3_finalize(stmt);
    return writable;
}

} // namespace

bool CAppDatabase::OpenTransferList(const std::string& path) {
    CreatePrivateFile(path); // a failure shows in the open
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyWaitMs);
    // Only a database that has no RTFL at all gets the table; whatever else
    // fails here (not a database, damaged pages, an RTFL of other columns)
    // leaves the file as it was.
    bool usable = sqlite3_exec(db, "SELECT COUNT(*) FROM RTFL", nullptr, nullptr, nullptr) == SQLITE_OK ||
                  (RtflObjects(db) == 0 && sqlite3_exec(db, kCreateRtfl, nullptr, nullptr, nullptr) == SQLITE_OK);
    usable = usable && RtflIsUsable(db);
    if (!usable) {
        sqlite3_close(db);
        return false;
    }
    m_rtfl = db;
    return true;
}

bool CAppDatabase::RunBetweenHolds(const std::function<void()>& attempt) {
    if (CHeldFileTry::Active()) {
        // A window's step or an operation within another: run once, and let
        // the enclosing try see what it met. A body that met the file failed
        // somewhere on its way, whatever it gave.
        CHeldFileTry held;
        auto lock = Lock();
        attempt();
        return !held.Met();
    }
    // Each try takes the lock and gives up at once on a held file; the
    // wait between the tries holds nothing, so the windows' steps and the
    // other workers go on meanwhile.
    return TryBetweenHolds(
        [&] {
            auto lock = Lock();
            attempt();
        },
        g_Timing.workerDatabaseWaitMs.load(), [] { return CHeldFileStop::ThreadStopped(); });
}

int CAppDatabase::Count(const char* sql, std::initializer_list<CSqlParam> params, long* count) {
    int32_t n = 0;
    if (!Prepare(sql, params) || !BindCol(1, &n) || !Exec() || !Fetch())
        return 0;
    CloseCursor();
    *count = n;
    return 1;
}

int CAppDatabase::Run(const char* sql, std::initializer_list<CSqlParam> params) {
    if (!Prepare(sql, params) || !Exec())
        return 0;
    CloseCursor();
    return 1;
}

int CAppDatabase::AllOrNothing(const std::function<int()>& ops) {
    // A savepoint nests inside a transaction of the caller's (Atomically)
    // and is a transaction of its own outside one.
    if (!Run("SAVEPOINT change", {}))
        return 0;
    const int result = ops();
    if (result != 0 && Run("RELEASE change", {}))
        return result;
    Run("ROLLBACK TO change", {});
    Run("RELEASE change", {});
    return 0;
}

int CAppDatabase::Atomically(const std::function<int()>& ops) {
    return BetweenHolds([&] {
        // IMMEDIATE: the write lock is taken at the start, so a file another
        // process holds stops the transaction before anything is written.
        if (!Run("BEGIN IMMEDIATE", {}))
            return 0;
        const int result = ops();
        if (result != 0 && Run("COMMIT", {}))
            return result;
        Run("ROLLBACK", {});
        return 0;
    });
}

// ---- ShareFolder

int CAppDatabase::GetShareFolderCount(long* count) {
    return BetweenHolds([&] {
        return Count("SELECT COUNT(*) FROM ShareFolder", {}, count);
    });
}

int CAppDatabase::AddShareFolder(bool* exists, const std::string& name, const std::string& path,
                                 const std::string& desc) {
    return BetweenHolds([&] {
        long n = 0;
        if (!Count("SELECT COUNT(*) FROM ShareFolder WHERE VirtualFolderName = ?1", {name}, &n))
            return 0;
        if (n != 0) {
            *exists = true;
            return 1;
        }
        // A folder never stays without its default row: both rows or neither.
        bool permExists = false;
        const int stored = AllOrNothing([&] {
            return Run("INSERT INTO ShareFolder (VirtualFolderName, Path, \"Desc\") VALUES (?1, ?2, ?3)",
                       {name, path, desc}) &&
                   AddPermission(&permExists, name, kAllUsers, kNewFolderRights, kNewFolderRightDesc);
        });
        if (!stored)
            return 0;
        *exists = false;
        return 1;
    });
}

int CAppDatabase::DeleteShareFolder(const std::string& name) {
    return BetweenHolds([&] {
        // Its rights rows go with it, or it stays: none is left behind to
        // grant rights to a folder of the same name added later.
        return AllOrNothing([&] {
            return Run("DELETE FROM ShareFolder WHERE VirtualFolderName = ?1", {name}) && RemoveFolderPermissions(name);
        });
    });
}

int CAppDatabase::UpdateShareFolder(const std::string& oldName, const std::string& /*oldPath*/,
                                    const std::string& newName, const std::string& newPath,
                                    const std::string& newDesc) {
    return BetweenHolds([&] {
        long n = 0;
        if (!Count("SELECT COUNT(*) FROM ShareFolder WHERE VirtualFolderName = ?1", {newName}, &n))
            return 0;
        if (n != 0) {
            // The new name is taken (also by this very folder): the name stays.
            return Run("UPDATE ShareFolder SET Path = ?1, \"Desc\" = ?2 WHERE VirtualFolderName = ?3",
                       {newPath, newDesc, oldName});
        }
        // The rights rows follow the name, or the folder keeps its old one.
        return AllOrNothing([&] {
            return Run("UPDATE ShareFolder SET VirtualFolderName = ?1, Path = ?2, \"Desc\" = ?3 "
                       "WHERE VirtualFolderName = ?4",
                       {newName, newPath, newDesc, oldName}) &&
                   RenamePermissionFolder(oldName, newName);
        });
    });
}

int CAppDatabase::GetShareFolderPath(const std::string& name, std::string* path) {
    return BetweenHolds([&] {
        std::string found;
        if (!Prepare("SELECT Path FROM ShareFolder WHERE VirtualFolderName = ?1", {name}) ||
            !BindCol(1, &found) || !Exec() || !Fetch())
            return 0;
        CloseCursor();
        *path = found;
        return 1;
    });
}

// ---- FolderPermission

int CAppDatabase::AddPermission(bool* exists, const std::string& folder, const std::string& userId,
                                int permission, const std::string& desc) {
    return BetweenHolds([&] {
        long n = 0;
        if (!Count("SELECT COUNT(*) FROM FolderPermission WHERE VirtualFolderName = ?1 AND UserID = ?2",
                   {folder, userId}, &n))
            return 0;
        if (n != 0) {
            *exists = true;
            return 1;
        }
        if (!Run("INSERT INTO FolderPermission (VirtualFolderName, UserID, Permission, \"Desc\") "
                 "VALUES (?1, ?2, ?3, ?4)",
                 {folder, userId, permission, desc}))
            return 0;
        *exists = false;
        return 1;
    });
}

int CAppDatabase::RemovePermission(long* count, const std::string& folder, const std::string& userId) {
    return BetweenHolds([&] {
        if (!Count("SELECT COUNT(*) FROM FolderPermission WHERE VirtualFolderName = ?1", {folder}, count))
            return 0;
        if (*count < 2)
            return 1;
        return Run("DELETE FROM FolderPermission WHERE VirtualFolderName = ?1 AND UserID = ?2", {folder, userId});
    });
}

int CAppDatabase::RemoveFolderPermissions(const std::string& folder) {
    return BetweenHolds([&] {
        return Run("DELETE FROM FolderPermission WHERE VirtualFolderName = ?1", {folder});
    });
}

int CAppDatabase::UpdatePermission(const std::string& folder, const std::string& oldUserId,
                                   const std::string& newUserId, const std::string& desc, int permission,
                                   bool* exists) {
    return BetweenHolds([&] {
        long n = 0;
        if (!Count("SELECT COUNT(*) FROM FolderPermission WHERE VirtualFolderName = ?1 AND UserID = ?2",
                   {folder, oldUserId}, &n) ||
            n == 0)
            return 0;
        // Another row of the same user would make the rights rule ambiguous.
        long others = 0;
        if (!Count("SELECT COUNT(*) FROM FolderPermission "
                   "WHERE VirtualFolderName = ?1 AND UserID = ?2 AND UserID <> ?3",
                   {folder, newUserId, oldUserId}, &others))
            return 0;
        if (exists)
            *exists = others != 0;
        if (others != 0)
            return 1;
        return Run("UPDATE FolderPermission SET \"Desc\" = ?1, Permission = ?2, UserID = ?3 "
                   "WHERE VirtualFolderName = ?4 AND UserID = ?5",
                   {desc, permission, newUserId, folder, oldUserId});
    });
}

int CAppDatabase::RenamePermissionFolder(const std::string& oldName, const std::string& newName) {
    return BetweenHolds([&] {
        return Run("UPDATE FolderPermission SET VirtualFolderName = ?1 WHERE VirtualFolderName = ?2",
                   {newName, oldName});
    });
}

// 1 and *perm when the folder has a row for the user; 0 when it has none or
// the statement failed (both grant nothing).
int CAppDatabase::SelectPermission(const std::string& folder, const std::string& userId, int32_t* perm) {
    if (!Prepare("SELECT Permission FROM FolderPermission WHERE VirtualFolderName = ?1 AND UserID = ?2 "
                 "LIMIT 1",
                 {folder, userId}) ||
        !BindCol(1, perm) || !Exec() || !Fetch())
        return 0;
    CloseCursor();
    return 1;
}

int CAppDatabase::GetPermission(const std::string& folder, const std::string& userId) {
    return BetweenHolds([&] {
        int32_t perm = 0;
        if (SelectPermission(folder, userId, &perm) || SelectPermission(folder, kAllUsers, &perm))
            return perm;
        return 0;
    });
}

bool CAppDatabase::HasPermission(const std::string& folder, const std::string& userId, int mask) {
    return (GetPermission(folder, userId) & mask) != 0;
}

// ---- FriendList and BlackList

int CAppDatabase::AddUserRow(const char* table, bool* exists, const std::string& userId,
                             const std::string& desc) {
    std::string count = std::string("SELECT COUNT(*) FROM ") + table + " WHERE UserID = ?1";
    std::string insert = std::string("INSERT INTO ") + table + " (UserID, \"Desc\") VALUES (?1, ?2)";
    long n = 0;
    if (!Count(count.c_str(), {userId}, &n))
        return 0;
    if (n != 0) {
        *exists = true;
        return 1;
    }
    if (!Run(insert.c_str(), {userId, desc}))
        return 0;
    *exists = false;
    return 1;
}

int CAppDatabase::UpdateUserRow(const char* table, const std::string& oldUserId, const std::string& newUserId,
                                const std::string& desc, bool resultFromUpdate) {
    std::string count = std::string("SELECT COUNT(*) FROM ") + table + " WHERE UserID = ?1";
    long n = 0;
    if (!Count(count.c_str(), {newUserId}, &n))
        return 0;
    int updated;
    if (n != 0) {
        std::string sql = std::string("UPDATE ") + table + " SET \"Desc\" = ?1 WHERE UserID = ?2";
        updated = Run(sql.c_str(), {desc, oldUserId});
    } else {
        std::string sql = std::string("UPDATE ") + table + " SET UserID = ?1, \"Desc\" = ?2 WHERE UserID = ?3";
        updated = Run(sql.c_str(), {newUserId, desc, oldUserId});
    }
    return resultFromUpdate ? updated : 1;
}

int CAppDatabase::AddFriend(bool* exists, const std::string& userId, const std::string& desc) {
    return BetweenHolds([&] {
        return AddUserRow("FriendList", exists, userId, desc);
    });
}

int CAppDatabase::DeleteFriend(const std::string& userId) {
    return BetweenHolds([&] {
        return Run("DELETE FROM FriendList WHERE UserID = ?1", {userId});
    });
}

int CAppDatabase::UpdateFriend(const std::string& oldUserId, const std::string& newUserId,
                               const std::string& desc) {
    return BetweenHolds([&] {
        return UpdateUserRow("FriendList", oldUserId, newUserId, desc, false);
    });
}

int CAppDatabase::AddBlackList(bool* exists, const std::string& userId, const std::string& desc) {
    return BetweenHolds([&] {
        return AddUserRow("BlackList", exists, userId, desc);
    });
}

int CAppDatabase::DeleteBlackList(const std::string& userId) {
    return BetweenHolds([&] {
        return Run("DELETE FROM BlackList WHERE UserID = ?1", {userId});
    });
}

int CAppDatabase::UpdateBlackList(const std::string& oldUserId, const std::string& newUserId,
                                  const std::string& desc) {
    return BetweenHolds([&] {
        return UpdateUserRow("BlackList", oldUserId, newUserId, desc, true);
    });
}

int CAppDatabase::IsBlackListed(bool* listed, const std::string& userId) {
    return BetweenHolds([&] {
        long n = 0;
        if (!Count("SELECT COUNT(*) FROM BlackList WHERE UserID = ?1", {userId}, &n))
            return 0;
        *listed = n != 0;
        return 1;
    });
}

} // namespace velodar
