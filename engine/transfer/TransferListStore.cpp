/*
 * Keeps the transfer list in the RTFL table of "rtfl.db" through SQLite, with every public entry
 * point taking the app database lock first. Single-row inserts, deletes and state updates go
 * through Run, which reports nothing, so these functions return 1 whatever happened. Bulk removals
 * and state changes first gather their keys into a temporary table and apply one statement; if
 * that fails they fall back to one statement per key. ForEachTransferRow reads in chunks of 500
 * under the lock and calls the callback outside it, and CTransferListBatch holds the lock and
 * wraps a transaction around the writes made while it lives.
 */
#include "engine/transfer/TransferListStore.h"

#include "engine/store/AppDatabase.h"
#include "engine/transfer/TransferItem.h"

#include <sqlite3.h>

#include <charconv>
#include <functional>
#include <initializer_list>
#include <limits>
#include <variant>

namespace velodar {

namespace {

using Value = std::variant<std::string_view, std::int64_t>;

// Prepares, binds and steps one statement on "rtfl.db"; the caller holds
// the database lock. The outcome is not reported.
void Run(const char* sql, std::initializer_list<Value> values) {
    // Without an open handle the write is skipped without notice.
    sqlite3* db = g_AppDatabase.TransferListHandle();
    if (!db)
        return;
    sqlite3_stmt* stmt = nullptr;
    // sqlite3_finalize accepts a null statement, so finalizing after a failed prepare is harmless
    // either way.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return;
    }
    // SQLite parameters are 1-based and bound in the order given, so the values must match the ?
    // placeholders one for one.
    int index = 1;
    for (const Value& v : values) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so views of temporaries such as the cut
        // status in InsertTransfer need only live until the bind.
        if (const auto* text = std::get_if<std::string_view>(&v))
            sqlite3_bind_text(stmt, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(v));
        ++index;
    }
    // One step suffices for these writes; whether it returned SQLITE_DONE or an error is not
    // checked.
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
}

// A NULL cell gives an empty string; the length comes from sqlite3_column_bytes and the result is
// cut to maxBytes wire bytes.
std::string ColumnText(sqlite3_stmt* stmt, int column, std::size_t maxBytes) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    if (!text)
        return {};
    return CutWireText(std::string_view(reinterpret_cast<const char*>(text),
                                        static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))),
                       maxBytes);
}

// Decimal text as the old store wrote it; anything that is not a number is 0.
std::int64_t ColumnNumber(sqlite3_stmt* stmt, int column) {
    // Integer cells are read directly. Text skips leading spaces and parses the leading digits: "
    // 1024" gives 1024, "12kb" gives 12, while "abc" or an empty cell gives 0.
    if (sqlite3_column_type(stmt, column) == SQLITE_INTEGER)
        return sqlite3_column_int64(stmt, column);
    // 64 bytes hold any 64-bit decimal with room to spare.
    std::string text = ColumnText(stmt, column, 64);
    std::int64_t value = 0;
    const char* begin = text.data();
    while (begin < text.data() + text.size() && *begin == ' ')
        ++begin;
    if (std::from_chars(begin, text.data() + text.size(), value).ec != std::errc())
        return 0;
    return value;
}

} // namespace

// The nine values follow RTFL's column order: user, name, folder, size, address, port, mode,
// state, status. Address and port are stored as their unsigned values widened to 64 bits.
int InsertTransfer(const std::string& userId, const std::string& fileName,
                   const std::string& remoteFolder, std::int64_t size, std::uint32_t address,
                   std::uint16_t port, int mode, int state, const std::string& statusText) {
    auto lock = g_AppDatabase.Lock();
    Run("INSERT INTO RTFL VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {std::string_view(userId), std::string_view(fileName), std::string_view(remoteFolder), size,
         static_cast<std::int64_t>(address), static_cast<std::int64_t>(port),
         static_cast<std::int64_t>(mode), static_cast<std::int64_t>(state),
         std::string_view(CutWireText(statusText, kTransferStatusBytes))});
    return 1;
}

int DeleteTransfer(const std::string& userId, const std::string& fileName,
                   const std::string& remoteFolder, int mode) {
    auto lock = g_AppDatabase.Lock();
    // A row's key is user ID, file name, remote folder and mode together.
    Run("DELETE FROM RTFL WHERE UserID=? and FileName=? and VirDirName=? and Mode=?",
        {std::string_view(userId), std::string_view(fileName), std::string_view(remoteFolder),
         static_cast<std::int64_t>(mode)});
    return 1;
}

namespace {

// The keys of a removal, in the connection's temporary database (nothing of
// it reaches "rtfl.db"), indexed so that one scan of the table finds its
// rows.
constexpr const char* kGoneTable =
    "CREATE TEMP TABLE IF NOT EXISTS RtflGone ( UserID varchar(20), FileName varchar(255), "
    "VirDirName varchar(255), Mode int );"
    "CREATE INDEX IF NOT EXISTS temp.RtflGoneKey ON RtflGone (UserID, FileName, VirDirName, Mode);"
    "DELETE FROM temp.RtflGone;";
// Removes every RTFL row matching a gathered key, then empties the temporary table so the next
// removal starts clean.
constexpr const char* kDeleteGone =
    "DELETE FROM RTFL WHERE EXISTS (SELECT 1 FROM temp.RtflGone g WHERE g.UserID = RTFL.UserID AND "
    "g.FileName = RTFL.FileName AND g.VirDirName = RTFL.VirDirName AND g.Mode = RTFL.Mode);"
    "DELETE FROM temp.RtflGone;";

// Database lock held: one row of the temporary table per index below
// count, through insertSql, whose first four values are the user's key and
// whose further ones bindExtra binds. false when a row could not be written.
bool GatherKeys(sqlite3* db, const char* insertSql, const std::string& userId, std::size_t count,
                const std::function<const CTransferKey&(std::size_t)>& keyAt,
                const std::function<void(sqlite3_stmt*, std::size_t)>& bindExtra) {
    // One prepared insert is reused for every key: after each step, sqlite3_reset lets it run
    // again, and the four key columns are bound anew for each row.
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, insertSql, -1, &insert, nullptr) != SQLITE_OK) {
        sqlite3_finalize(insert);
        return false;
    }
    bool ok = true;
    // Gathering stops at the first failed row; rows already inserted stay in the temporary table
    // for the caller to clear.
    for (std::size_t i = 0; ok && i < count; ++i) {
        const CTransferKey& key = keyAt(i);
        sqlite3_bind_text(insert, 1, userId.data(), static_cast<int>(userId.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, key.fileName.data(), static_cast<int>(key.fileName.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, key.remoteFolder.data(), static_cast<int>(key.remoteFolder.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, key.mode);
        if (bindExtra)
            bindExtra(insert, i);
        // Anything but SQLITE_DONE, such as a busy or constraint error, counts as failure.
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return ok;
}

// Database lock held: false when the keys could not be gathered (nothing
// was deleted then).
bool DeleteGathered(sqlite3* db, const std::string& userId, const std::vector<CTransferKey>& keys) {
    // sqlite3_exec runs all three statements in kGoneTable: the IF NOT EXISTS clauses make it
    // repeatable on one connection, and the trailing DELETE drops leftovers.
    if (sqlite3_exec(db, kGoneTable, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    if (!GatherKeys(db, "INSERT INTO temp.RtflGone VALUES (?, ?, ?, ?)", userId, keys.size(),
                    [&keys](std::size_t i) -> const CTransferKey& { return keys[i]; }, nullptr)) {
        // Partial keys are discarded so a later removal cannot act on them.
        sqlite3_exec(db, "DELETE FROM temp.RtflGone", nullptr, nullptr, nullptr);
        return false;
    }
    // A failing bulk delete also returns false, which sends the caller to its per-key fallback.
    return sqlite3_exec(db, kDeleteGone, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The new states of a stop or resend, keyed as the removals are; a key
// given again replaces its earlier change.
constexpr const char* kStateTable =
    "CREATE TEMP TABLE IF NOT EXISTS RtflState ( UserID varchar(20), FileName varchar(255), "
    "VirDirName varchar(255), Mode int, State int, ErrorMessage varchar(50) );"
    "CREATE UNIQUE INDEX IF NOT EXISTS temp.RtflStateKey ON RtflState (UserID, FileName, VirDirName, Mode);"
    "DELETE FROM temp.RtflState;";
constexpr const char* kUpdateStates =
    "UPDATE RTFL SET State = s.State, ErrorMessage = s.ErrorMessage FROM temp.RtflState s WHERE "
    "s.UserID = RTFL.UserID AND s.FileName = RTFL.FileName AND s.VirDirName = RTFL.VirDirName AND "
    "s.Mode = RTFL.Mode;"
    "DELETE FROM temp.RtflState;";

// Database lock held: false when the changes could not be gathered
// (nothing was changed then).
bool UpdateGathered(sqlite3* db, const std::string& userId, const std::vector<CTransferStateChange>& changes) {
    if (sqlite3_exec(db, kStateTable, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // Status texts are cut to the 50-byte bound before binding, as the single-row update does, and
    // kept alive in this vector while they are bound.
    std::vector<std::string> texts;
    texts.reserve(changes.size());
    for (const CTransferStateChange& change : changes)
        texts.push_back(CutWireText(change.statusText, kTransferStatusBytes));
    // INSERT OR REPLACE over the unique key index keeps only the last change per key: a key set to
    // stopped and then to queued ends as queued.
    const bool gathered = GatherKeys(
        db, "INSERT OR REPLACE INTO temp.RtflState VALUES (?, ?, ?, ?, ?, ?)", userId, changes.size(),
        [&changes](std::size_t i) -> const CTransferKey& { return changes[i].key; },
        [&](sqlite3_stmt* insert, std::size_t i) {
            sqlite3_bind_int64(insert, 5, changes[i].state);
            sqlite3_bind_text(insert, 6, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
        });
    if (!gathered) {
        // Clears partial changes so a later call cannot apply them.
        sqlite3_exec(db, "DELETE FROM temp.RtflState", nullptr, nullptr, nullptr);
        return false;
    }
    return sqlite3_exec(db, kUpdateStates, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

// An empty key list does nothing and still returns 1; a missing handle also returns 1.
int DeleteTransfers(const std::string& userId, const std::vector<CTransferKey>& keys) {
    if (keys.empty())
        return 1;
    auto lock = g_AppDatabase.Lock();
    sqlite3* db = g_AppDatabase.TransferListHandle();
    if (!db)
        return 1;
    // When the bulk path fails, each key is deleted on its own through DeleteTransfer.
    if (!DeleteGathered(db, userId, keys))
        for (const CTransferKey& key : keys)
            DeleteTransfer(userId, key.fileName, key.remoteFolder, key.mode);
    return 1;
}

int UpdateTransferState(const std::string& userId, const std::string& fileName,
                        const std::string& remoteFolder, int mode, int state,
                        const std::string& statusText) {
    auto lock = g_AppDatabase.Lock();
    // The cut status is kept in a named string because Run binds only a view of it.
    const std::string status = CutWireText(statusText, kTransferStatusBytes);
    Run("UPDATE RTFL SET State=?, ErrorMessage=? WHERE UserID=? and FileName=? and VirDirName=? "
        "and Mode=?",
        {static_cast<std::int64_t>(state), std::string_view(status), std::string_view(userId),
         std::string_view(fileName), std::string_view(remoteFolder), static_cast<std::int64_t>(mode)});
    return 1;
}

int UpdateTransferStates(const std::string& userId, const std::vector<CTransferStateChange>& changes) {
    if (changes.empty())
        return 1;
    auto lock = g_AppDatabase.Lock();
    sqlite3* db = g_AppDatabase.TransferListHandle();
    if (!db)
        return 1;
    // Same fallback as DeleteTransfers: one UpdateTransferState per change when the gathered
    // update fails.
    if (!UpdateGathered(db, userId, changes))
        for (const CTransferStateChange& change : changes)
            UpdateTransferState(userId, change.key.fileName, change.key.remoteFolder, change.key.mode, change.state,
                                change.statusText);
    return 1;
}

namespace {

// Rows read under one hold of the database lock.
constexpr int kRowsPerRead = 500;

// Database lock held: the rows after rowid *last (in rowid order, which is
// the table's), at most kRowsPerRead of them, into *rows; *last becomes the
// last one's rowid. 1 when the table has no more, 0 when it may, -1 when
// the read failed.
int ReadRows(sqlite3* db, std::int64_t* last, std::vector<CTransferRow>* rows) {
    // Paging on rowid > last resumes each read just after the previous one without OFFSET, so rows
    // inserted or deleted between reads do not shift the window.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT rowid, UserID, FileName, VirDirName, FileSize, IP, Port, Mode, State, "
                           "ErrorMessage FROM RTFL WHERE rowid > ? ORDER BY rowid LIMIT ?",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return -1;
    }
    sqlite3_bind_int64(stmt, 1, *last);
    sqlite3_bind_int(stmt, 2, kRowsPerRead);
    int count = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        CTransferRow& row = rows->emplace_back();
        *last = sqlite3_column_int64(stmt, 0);
        // Up to 80 bytes are read first, leaving room for a longer stored form, and CutUserId then
        // cuts the result to the 20-byte CP949 bound.
        row.userId = CutUserId(ColumnText(stmt, 1, 4 * kTransferUserIdBytes));
        row.fileName = ColumnText(stmt, 2, kTransferNameBytes);
        row.remoteFolder = ColumnText(stmt, 3, kTransferNameBytes);
        row.size = ColumnNumber(stmt, 4);
        // Address and port are narrowed back from the 64-bit values InsertTransfer stored.
        row.address = static_cast<std::uint32_t>(ColumnNumber(stmt, 5));
        row.port = static_cast<std::uint16_t>(ColumnNumber(stmt, 6));
        row.mode = static_cast<int>(ColumnNumber(stmt, 7));
        row.state = static_cast<int>(ColumnNumber(stmt, 8));
        row.statusText = ColumnText(stmt, 9, kTransferStatusBytes);
        ++count;
    }
    sqlite3_finalize(stmt);
    // On a mid-scan error the rows already appended stay in *rows and *last has moved past them,
    // yet -1 is returned.
    if (rc != SQLITE_DONE)
        return -1;
    // A full batch of 500 may be the last one; the next read then finds no rows and returns 1.
    return count < kRowsPerRead ? 1 : 0;
}

} // namespace

int ForEachTransferRow(const std::function<void(const CTransferRow&)>& onRow) {
    // Starts below any rowid so the first read begins at the table's first row.
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    std::vector<CTransferRow> rows;
    for (bool first = true;; first = false) {
        int read;
        {
            auto lock = g_AppDatabase.Lock();
            sqlite3* db = g_AppDatabase.TransferListHandle();
            // A missing handle gives 0 on the first read, when nothing was delivered, and -1
            // later, when the scan was cut short.
            if (!db)
                return first ? 0 : -1;
            rows.clear();
            read = ReadRows(db, &last, &rows);
        }
        // onRow runs outside the lock, so it may use the store itself; rows from a failed read are
        // still delivered before -1 is returned.
        for (const CTransferRow& row : rows)
            onRow(row);
        if (read != 0)
            return read;
    }
}

// The database lock is held from construction to destruction, so other threads' writes cannot mix
// into the batch.
CTransferListBatch::CTransferListBatch() : m_lock(g_AppDatabase.Lock()) {
    sqlite3* db = g_AppDatabase.TransferListHandle();
    // A batch inside a batch joins the outer transaction.
    if (db && sqlite3_get_autocommit(db))
        m_open = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

CTransferListBatch::~CTransferListBatch() {
    // Only the batch that began the transaction commits, and the result of COMMIT is not checked.
    if (m_open)
        sqlite3_exec(g_AppDatabase.TransferListHandle(), "COMMIT", nullptr, nullptr, nullptr);
}

} // namespace velodar
