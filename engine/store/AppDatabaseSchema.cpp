/*
 * Holds the four-table schema text and two helpers: one builds a new database file from it, the
 * other checks that an open connection has every table and column the queries read.
 */
#include "engine/store/AppDatabaseSchema.h"

#include "platform/os/PrivateFile.h"

#include <sqlite3.h>

#include <unistd.h>

namespace velodar {

const char* const kAppDatabaseSchema =
    "CREATE TABLE ShareFolder ("
    " VirtualFolderName TEXT COLLATE NOCASE,"
    " Path TEXT,"
    " \"Desc\" TEXT);"
    "CREATE TABLE FolderPermission ("
    " VirtualFolderName TEXT COLLATE NOCASE,"
    " UserID TEXT COLLATE NOCASE,"
    " Permission INTEGER,"
    " \"Desc\" TEXT);"
    "CREATE TABLE FriendList ("
    " UserID TEXT COLLATE NOCASE,"
    " \"Desc\" TEXT);"
    "CREATE TABLE BlackList ("
    " UserID TEXT COLLATE NOCASE,"
    " \"Desc\" TEXT);";

int CreateAppDatabaseFile(const std::string& path) {
    // An existing file is left untouched and reported as 0.
    if (access(path.c_str(), F_OK) == 0)
        return 0;
    sqlite3* db = nullptr;
    int ok = CreatePrivateFile(path) &&
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, kAppDatabaseSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    // Any failed step removes the partly made file; sqlite3_close above is a no-op when the open
    // never ran.
    if (!ok)
        unlink(path.c_str());
    return ok ? 1 : 0;
}

int CheckAppDatabaseSchema(sqlite3* db) {
    static const char* const probes[] = {
        "SELECT VirtualFolderName, Path, \"Desc\" FROM ShareFolder LIMIT 0",
        "SELECT VirtualFolderName, UserID, Permission, \"Desc\" FROM FolderPermission LIMIT 0",
        "SELECT UserID, \"Desc\" FROM FriendList LIMIT 0",
        "SELECT UserID, \"Desc\" FROM BlackList LIMIT 0",
    };
    if (!db)
        return 0;
    for (const char* sql : probes) {
        sqlite3_stmt* stmt = nullptr;
        // LIMIT 0 yields no rows, so a probe fails to prepare when any named table or column is
        // missing and otherwise steps straight to SQLITE_DONE.
        bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        if (!ok)
            return 0;
    }
    return 1;
}

} // namespace velodar
