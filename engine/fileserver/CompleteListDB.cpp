/*
 * Keeps the completed-download log in an SQLite table behind one mutex-guarded handle. Open
 * creates the file and table and drops the handle if the file is not a database. Each public read
 * or write runs a Locked worker through BetweenHolds, which takes the mutex for each attempt and,
 * when another process holds the file, either retries within the workers' wait or, inside a
 * window's try, gives up after one attempt. Inserts are stamped from the settable clock or from
 * the system local time.
 */
#include "engine/fileserver/CompleteListDB.h"

#include "engine/core/EngineTiming.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/PrivateFile.h"
#include "platform/sync/HeldFileWait.h"

#include <sqlite3.h>

#include <cstdio>
#include <time.h>

namespace velodar {

CCompleteListDB g_CompleteListDB;

namespace {

// IF NOT EXISTS makes this a no-op on a file that already has the table, so every Open can run it.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS completelist ("
    "completetime TEXT, op TEXT, userid TEXT, filename TEXT, filesize TEXT)";

std::tm SystemLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

// A NULL column becomes an empty string; the byte count keeps any embedded zero bytes in the text.
std::string ColumnText(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, i)))
             : std::string();
}

// The connection's own wait for a file another process holds (a call
// outside a try, as the open's create).
constexpr int kHeldWaitMs = 5000;

// Statement that finalises itself.
struct CStatement {
    // Finalised on every return path; sqlite3_finalize on a null statement does nothing.
    sqlite3_stmt* st = nullptr;
    ~CStatement() { sqlite3_finalize(st); }
};

} // namespace

CCompleteListDB::~CCompleteListDB() {
    Close();
}

bool CCompleteListDB::Open() {
    return Open(GetProgramFolder() + kFileName);
}

bool CCompleteListDB::Open(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Reopening drops the previous handle first, so only one connection is ever kept.
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    CreatePrivateFile(path); // a failure shows in the open
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // Without a handle only the result code can be described; sqlite3_close accepts the null
        // handle.
        m_lastError = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    // Lets this connection itself wait up to kHeldWaitMs for a file another process holds.
    sqlite3_busy_handler(m_db, HeldFileBusyHandler, HeldFileBound(kHeldWaitMs));
    // SQLite reads the file lazily; the create (a no-op on a sound file that
    // has the table) is what finds out whether it is a database at all.
    if (!Exec(kCreateTable)) {
        // A failed create also drops the handle, so IsOpen reports false for a file that is not a
        // database.
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

void CCompleteListDB::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

bool CCompleteListDB::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_db != nullptr;
}

void CCompleteListDB::SetClock(Clock clock) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_clock = std::move(clock);
}

// Callers hold m_lock; SQLite's error text is copied into m_lastError before it is freed.
bool CCompleteListDB::Exec(const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        m_lastError = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        return false;
    }
    return true;
}

bool CCompleteListDB::BetweenHolds(const std::function<bool()>& attempt) {
    bool result = false;
    // Each attempt takes the mutex only for itself, so nothing is held between attempts.
    const auto once = [&] {
        std::lock_guard<std::mutex> lock(m_lock);
        result = attempt();
    };
    if (CHeldFileTry::Active()) {
        // A window's step: run once, and let its try see what it met.
        CHeldFileTry held;
        once();
        // Inside a window's try a held file makes the call fail even when the attempt itself
        // reported success.
        return result && !held.Met();
    }
    // Each try takes the lock and gives up at once on a held file; the wait
    // between the tries holds nothing, so a window's read goes on meanwhile.
    const bool free = TryBetweenHolds(once, g_Timing.workerDatabaseWaitMs.load(),
                                      [] { return CHeldFileStop::ThreadStopped(); });
    // The attempt's result counts only when the file was found free; an exhausted wait or a
    // stopped thread makes the call false.
    return free && result;
}

bool CCompleteListDB::Add(const std::string& op, const std::string& userId, const std::string& fileName,
                          const std::string& sizeText) {
    return BetweenHolds([&] { return AddLocked(op, userId, fileName, sizeText); });
}

bool CCompleteListDB::AddLocked(const std::string& op, const std::string& userId, const std::string& fileName,
                                const std::string& sizeText) {
    if (!m_db)
        return false;
    // The settable clock replaces the system time only when one is set; it is read under m_lock.
    const std::tm t = m_clock ? m_clock() : SystemLocalTime();
    char when[64];
    // tm counts years from 1900 and months from 0, hence the additions: tm_mon 0 prints as 01.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    CStatement s;
    if (sqlite3_prepare_v2(m_db,
                           "INSERT INTO completelist (completetime, op, userid, filename, filesize) "
                           "VALUES (?, ?, ?, ?, ?)",
                           -1, &s.st, nullptr) != SQLITE_OK) {
        m_lastError = sqlite3_errmsg(m_db);
        return false;
    }
    // Slot 0 is only a placeholder: parameter 1 is the time text, bound on its own, and the loop
    // binds parameters 2 to 5 from slots 1 to 4.
    const std::string* values[] = {nullptr, &op, &userId, &fileName, &sizeText};
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the buffers do not outlive this call.
    sqlite3_bind_text(s.st, 1, when, -1, SQLITE_TRANSIENT);
    for (int i = 1; i < 5; ++i)
        sqlite3_bind_text(s.st, i + 1, values[i]->data(), static_cast<int>(values[i]->size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.st) != SQLITE_DONE) {
        m_lastError = sqlite3_errmsg(m_db);
        return false;
    }
    return true;
}

bool CCompleteListDB::ReadAll(std::vector<CCompleteRecord>* rows) {
    return BetweenHolds([&] { return ReadAllLocked(rows); });
}

bool CCompleteListDB::ReadAllLocked(std::vector<CCompleteRecord>* rows) {
    // Cleared first, so a call without a handle returns an empty vector.
    rows->clear();
    if (!m_db)
        return false;
    CStatement s;
    if (sqlite3_prepare_v2(m_db, "SELECT completetime, op, userid, filename, filesize FROM completelist", -1, &s.st,
                           nullptr) != SQLITE_OK) {
        m_lastError = sqlite3_errmsg(m_db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        rows->push_back(CCompleteRecord{ColumnText(s.st, 0), ColumnText(s.st, 1), ColumnText(s.st, 2),
                                        ColumnText(s.st, 3), ColumnText(s.st, 4)});
    }
    // A step that stopped with anything but SQLITE_DONE fails the read, even though rows may
    // already have been appended.
    if (rc != SQLITE_DONE) {
        m_lastError = sqlite3_errmsg(m_db);
        return false;
    }
    return true;
}

bool CCompleteListDB::Clear() {
    // Without a handle it fails before Exec is ever called on a null connection.
    return BetweenHolds([&] { return m_db && Exec("DELETE FROM completelist"); });
}

} // namespace velodar
