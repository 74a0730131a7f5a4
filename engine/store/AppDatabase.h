#pragma once
// The application database and settings object, `g_AppDatabase`: the user's
// shared folders, the rights on them, the friend list and the deny list in
// "velodar.dat"; the handle of the transfer list "rtfl.db"; and the get/set
// accessors of every user setting under HKEY_LOCAL_MACHINE
// "Software\velodar\app".
//
// Results: every table operation returns 1 when its statements ran and 0 when
// the database failed; findings come back through the out parameters (a
// count that fails leaves them unset). A statement that matches no row is not
// a failure. Texts are UTF-8 and reach SQL only as bound parameters.
//
// Threads: any. One re-entrant lock serialises every method, the settings
// included; it is taken after the transfer manager's and a peer queue's locks
// and no other lock is taken while it is held (the cipher's lock excepted,
// which is innermost). Readers of whole tables take Lock() themselves around
// SetSQL ... CloseCursor, or run through BetweenHolds.
//
// A file another process holds ("velodar.dat" under a backup tool or a
// database viewer) is never waited for while the lock is held: inside a
// try (CHeldFileTry: a window's step) a call that meets it fails at once
// and the try tells; any other call (a worker's: a served peer's deny-list
// check, rights and listings) is tried again between the holds with the
// lock released, for at most g_Timing.workerDatabaseWaitMs or until the
// thread's stop (CHeldFileStop) comes, and then fails as any failed read
// does, which grants nothing. A worker that holds Lock() itself around a
// call waits as before: such a reader runs through BetweenHolds instead.

#include "engine/store/SqlDatabase.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace velodar {

// Bits of FolderPermission.Permission.
inline constexpr int PERM_BROWSE = 1;
inline constexpr int PERM_DOWNLOAD = 2;
inline constexpr int PERM_UPLOAD = 4;
inline constexpr int PERM_ADULT = 8;

// The FolderPermission user that stands for everyone without a row of their own.
inline constexpr const char* kAllUsers = "[all]";

// The settings key and the files beside the program.
inline constexpr const char* kAppKey = "Software\\velodar\\app";
inline constexpr const char* kAppDatabaseFile = "velodar.dat";
inline constexpr const char* kTransferListFile = "rtfl.db";
// Shown by the start-up code when Open fails, before it ends the process.
inline constexpr const char* kAppDatabaseOpenError =
    "환경 설정 파일을 읽을수 없습니다. 홈페이지를 통해 문의하세요";
// Logged once when "rtfl.db" cannot be used; the program goes on with its
// queues in memory and leaves the file as it is.
inline constexpr const char* kTransferListUnreadableText =
    "전송 목록 파일(rtfl.db)을 읽을 수 없습니다. 이번 실행의 전송 목록은 저장되지 않습니다.";

// The longest "Message" (notice text for visitors), in wire bytes.
inline constexpr size_t kMaxMessageBytes = 2000;
// The list server's TCP port.
inline constexpr uint16_t kListServerPort = 3823;

// Rows copied out of the tables for the windows; texts UTF-8.
struct CShareFolderRow {
    std::string name; // the virtual folder name
    std::string path; // the local folder
    std::string description;
};
struct CFolderRightRow {
    std::string userId; // or kAllUsers
    int permission = 0; // PERM_* bits
    std::string description;
};
// What the shared-folder settings show: every folder, and the rights rows
// of one of them.
struct CShareLists {
    std::vector<CShareFolderRow> folders;
    std::vector<CFolderRightRow> rights;
};
// A row of the friend list or of the deny list.
struct CUserListRow {
    std::string userId;
    std::string description;
};

class CAppDatabase : public CSqlDatabase {
public:
    CAppDatabase() = default;
    ~CAppDatabase() override = default;

    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() {
        return std::unique_lock<std::recursive_mutex>(m_lock);
    }

    // Runs `body` under the lock, as every operation of this class does: a
    // held file is waited for between the tries, never under the lock (see
    // above). The body's result, or its type's empty value (0, false,
    // nothing) when a held file kept it from running in time or a stop
    // came; a body that met the file inside a try gives the empty value
    // too. It must leave nothing half done when a statement fails (one
    // statement, or one transaction that is rolled back), as it may be run
    // again from its start.
    template <class Body>
    auto BetweenHolds(Body&& body) -> decltype(body()) {
        using Result = decltype(body());
        Result result{};
        if (!RunBetweenHolds([&] { result = body(); }))
            return Result{};
        return result;
    }

    // Opens "velodar.dat" at this path; a missing, unreadable or corrupt file
    // or one without the four tables gives 0. Then, whatever that gave, opens
    // "rtfl.db" in the program folder, creating it and its table RTFL when
    // missing. Handles of an earlier Open are closed first.
    //
    // A "rtfl.db" that cannot be used (not a database, damaged, a table RTFL
    // of other columns, or one that cannot be made) never fails Open: it is
    // closed at once and never written, TransferListDamaged() tells, and the
    // transfer list's statements do nothing for the rest of the run.
    int Open(const std::string& mdbPath);
    // Closes "velodar.dat" only; "rtfl.db" stays open for the rest of the run.
    void Close();
    // Closes "rtfl.db" too (for tests and a clean end of the headless node).
    void CloseTransferList();
    // The "rtfl.db" connection, null when it is closed or was found damaged;
    // caller holds Lock() while using it.
    sqlite3* TransferListHandle() const { return m_rtfl; }
    // Whether the last Open, or a read since, found "rtfl.db" unusable.
    bool TransferListDamaged() const;
    // A read found the file damaged after it opened: closes it and marks it
    // so, so that nothing more is written to it. Caller holds Lock().
    void DropDamagedTransferList();

    // ---- ShareFolder (with their FolderPermission rows). A change of a
    // folder is whole: the folder's row and its rights rows change together
    // or not at all (0 when any of their statements failed).
    int GetShareFolderCount(long* count);
    // A new folder starts with the one right row ("[all]", 3, "공유폴더").
    int AddShareFolder(bool* exists, const std::string& name, const std::string& path,
                       const std::string& desc);
    int DeleteShareFolder(const std::string& name);
    // Renaming onto another existing name changes only path and description.
    int UpdateShareFolder(const std::string& oldName, const std::string& oldPath,
                          const std::string& newName, const std::string& newPath,
                          const std::string& newDesc);
    // 1 and *path when the folder exists; 0 otherwise.
    int GetShareFolderPath(const std::string& name, std::string* path);

    // ---- FolderPermission
    int AddPermission(bool* exists, const std::string& folder, const std::string& userId,
                      int permission, const std::string& desc);
    // *count = the folder's rows; the row goes only when there are 2 or more,
    // so a folder keeps at least one.
    int RemovePermission(long* count, const std::string& folder, const std::string& userId);
    int RemoveFolderPermissions(const std::string& folder);
    // 0 when the folder has no row for oldUserId. When newUserId already has
    // another row of the folder nothing is written, *exists (when given) is
    // set and the result is 1.
    int UpdatePermission(const std::string& folder, const std::string& oldUserId,
                         const std::string& newUserId, const std::string& desc, int permission,
                         bool* exists = nullptr);
    int RenamePermissionFolder(const std::string& oldName, const std::string& newName);
    // The rights rule: the user's own row alone decides; "[all]" decides only
    // when there is none; no row and any failure grant nothing.
    bool HasPermission(const std::string& folder, const std::string& userId, int mask);
    int GetPermission(const std::string& folder, const std::string& userId);

    // ---- FriendList and BlackList
    int AddFriend(bool* exists, const std::string& userId, const std::string& desc);
    int DeleteFriend(const std::string& userId);
    // Onto an ID already listed: only the old row's description changes.
    // 1 whatever the update gave; 0 only when the count fails.
    int UpdateFriend(const std::string& oldUserId, const std::string& newUserId,
                     const std::string& desc);
    int AddBlackList(bool* exists, const std::string& userId, const std::string& desc);
    int DeleteBlackList(const std::string& userId);
    // As UpdateFriend, but 1 only when the update ran.
    int UpdateBlackList(const std::string& oldUserId, const std::string& newUserId,
                        const std::string& desc);
    int IsBlackListed(bool* listed, const std::string& userId);

    // The operations in `ops` as one transaction, so their writes are all
    // stored or none: ops' result when it committed; 0 when the transaction
    // could not begin or commit, or ops gave 0 (then nothing was written).
    // Takes Lock() for the whole. For a window's change, whose try may find
    // the file held and be run again from the start.
    int Atomically(const std::function<int()>& ops);

    // ---- Copies for the windows: each takes Lock() itself and has released
    // it when it returns, so the caller never holds it. Rows come in the
    // table's order; nothing when the database failed.
    std::optional<std::vector<CShareFolderRow>> ShareFolders();
    // The rights rows of one folder (its name compared without regard to case).
    std::optional<std::vector<CFolderRightRow>> FolderRights(const std::string& folder);
    // Both lists of the shared-folder settings in one read: the folders and
    // the rights of `folder` (none for an empty name). With waitForLock
    // false a read that finds the file locked by another process gives up
    // at once and sets *busy (when given); with true it waits as every
    // statement does. Nothing when a read failed.
    std::optional<CShareLists> ShareLists(const std::string& folder, bool waitForLock, bool* busy = nullptr);
    std::optional<std::vector<CUserListRow>> Friends();
    std::optional<std::vector<CUserListRow>> DenyList();

    // ---- Settings. DWORD getters write the default when the value is
    // missing or is not a 4-byte DWORD, and always return 1; when the
    // registry fails *out keeps what it held. Setters return 1 whatever the
    // write gave. Nothing is clamped: values come back as stored.
    int GetTransCompleteSave(uint32_t* out);
    int GetQUICKSEND(uint32_t* out);
    int GetAutoLogin(uint32_t* out);
    // Also refreshes the autostart entry to the running program while on.
    int GetAutoStart(uint32_t* out);
    int GetSavePassword(uint32_t* out);
    int GetMAXDOWN(uint32_t* out);
    int GetMAXUP(uint32_t* out);
    int GetAUTOPORT(uint32_t* out);
    int GetLISTENPORT(uint32_t* out);
    int GetVERSION(uint32_t* out);
    int GetDataGroup(uint32_t* out);
    int GetWriteLog(uint32_t* out);
    int GetContinueRecv(uint32_t* out);
    int GetContinueServerRecv(uint32_t* out);
    int GetTempFile(uint32_t* out);
    int GetExistFileTransReserve(uint32_t* out);
    int GetBringMessage(uint32_t* out);
    int GetShowShareServer(uint32_t* out);
    int GetRecvMessage(uint32_t* out);
    int GetPopupMsg(uint32_t* out);
    int GetAutoCloseNote(uint32_t* out);
    int GetLimitSpeed(uint32_t* out);
    int GetFindedListSort(uint32_t* out);
    int GetSortPriority(uint32_t* out);

    int SetTransCompleteSave(uint32_t value);
    int SetQUICKSEND(uint32_t value);
    int SetAutoLogin(uint32_t value);
    // Writes only the value; the settings page adds or removes the entry.
    int SetAutoStart(uint32_t value);
    int SetSavePassword(uint32_t value);
    int SetMAXDOWN(uint32_t value);
    int SetMAXUP(uint32_t value);
    int SetAUTOPORT(uint32_t value);
    int SetLISTENPORT(uint32_t value);
    int SetDataGroup(uint32_t value);
    int SetWriteLog(uint32_t value);
    int SetContinueRecv(uint32_t value);
    int SetContinueServerRecv(uint32_t value);
    int SetTempFile(uint32_t value);
    int SetExistFileTransReserve(uint32_t value);
    int SetBringMessage(uint32_t value);
    int SetShowShareServer(uint32_t value);
    int SetRecvMessage(uint32_t value);
    int SetPopupMsg(uint32_t value);
    int SetAutoCloseNote(uint32_t value);
    int SetLimitSpeed(uint32_t value);
    int SetFindedListSort(uint32_t value);
    int SetSortPriority(uint32_t value);

    // Texts; a missing value reads empty and is not written back. UserID is
    // cut to 20 wire bytes and ServerName to 50, never inside a character.
    int GetUserID(std::string* out);
    int SetUserID(const std::string& text);
    int GetServerName(std::string* out);
    int SetServerName(const std::string& text);
    // Empty or missing reads as the user's documents folder (created when
    // missing); the stored value stays as it was.
    int GetDownloadPath(std::string* out);
    int SetDownloadPath(const std::string& text);
    // At most 2000 wire bytes; a longer stored text reads empty and a longer
    // text is refused with 0, writing nothing.
    int GetMessage(std::string* out);
    int SetMessage(const std::string& text);

    // The remembered password. Kept in the desktop's Secret Service under the
    // user ID where one runs; otherwise enciphered (12 bytes) in "UserPW".
    // GetUserPW gives 0 when none is stored or it cannot be read. The
    // keyring is asked outside the lock (it may wait for an unlock prompt):
    // never call these while holding Lock().
    int GetUserPW(std::string* out);
    int SetUserPW(const std::string& password);

    // The list server: its address is an installation setting
    // ("ListServerAddress", dotted IPv4; built-in default when absent, not
    // written back), its port is 3823.
    int GetServerAddress(std::string* out);
    int SetServerAddress(const std::string& address);
    int GetServerPort(uint16_t* out);

private:
    // The untyped part of BetweenHolds: true when `attempt` ran to its end
    // without meeting a held file.
    bool RunBetweenHolds(const std::function<void()>& attempt);
    // Caller holds m_lock.
    int Count(const char* sql, std::initializer_list<CSqlParam> params, long* count);
    int Run(const char* sql, std::initializer_list<CSqlParam> params);
    // The statements of one change in `ops` (each checked): all stored, or
    // none when ops gives 0 or the end fails. Caller holds m_lock.
    int AllOrNothing(const std::function<int()>& ops);
    int SelectPermission(const std::string& folder, const std::string& userId, int32_t* perm);
    int AddUserRow(const char* table, bool* exists, const std::string& userId, const std::string& desc);
    int UpdateUserRow(const char* table, const std::string& oldUserId, const std::string& newUserId,
                      const std::string& desc, bool resultFromUpdate);
    std::optional<std::vector<CUserListRow>> UserRows(const char* sql);
    int GetDword(const char* name, uint32_t* out, uint32_t defaultValue);
    int SetDword(const char* name, uint32_t value);
    // false when the file cannot be used as the transfer list (it is then
    // closed and left untouched).
    bool OpenTransferList(const std::string& path);

    std::recursive_mutex m_lock; // every method, and the table readers of other modules
    sqlite3* m_rtfl = nullptr;
    std::atomic<bool> m_rtflDamaged{false}; // written under m_lock
};

extern CAppDatabase g_AppDatabase;

} // namespace velodar
