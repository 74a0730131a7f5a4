#pragma once
// The log of completed served downloads: table completelist of
// "completelist.db" in the program folder, five text columns (completetime,
// op, userid, filename, filesize). The completed-transfers dialog reads and
// empties it.
//
// Any thread; one lock serialises the handle. Each call blocks for its
// SQLite work. Failures are silent for the program (the callers ignore the
// results); they only mean the row is not stored.
//
// While another process holds the file, a call waits between its tries
// with the lock released, for at most the workers' database wait
// (g_Timing.workerDatabaseWaitMs; a thread's CHeldFileStop ends it), then
// fails. Inside a CHeldFileTry (a window's step) it tries once and gives
// up at once, and the try records the held file.

#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace velodar {

struct CCompleteRecord {
    std::string completeTime; // local time of the insert, "YYYY-MM-DD hh:mm:ss"
    std::string op;           // "UP" sent by this server, "DN" received
    std::string userId;
    std::string fileName;
    std::string fileSize;     // decimal text
};

class CCompleteListDB {
public:
    // Gives the current local time of an insert; tests set their own.
    using Clock = std::function<std::tm()>;

    CCompleteListDB() = default;
    ~CCompleteListDB();
    CCompleteListDB(const CCompleteListDB&) = delete;
    CCompleteListDB& operator=(const CCompleteListDB&) = delete;

    // Opens "completelist.db" in the program folder.
    bool Open();
    // Opens the file at that path. A missing file is created with its
    // table; a database without the table gets it. False, and no handle,
    // when the file is not a readable SQLite database.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;

    // Appends a row stamped with the local time; every value is bound. False
    // when there is no handle or the insert fails.
    bool Add(const std::string& op, const std::string& userId, const std::string& fileName,
             const std::string& sizeText);

    // Every row in table order; false on a failed query (the rows read so
    // far stay in *rows).
    bool ReadAll(std::vector<CCompleteRecord>* rows);
    // Empties the table.
    bool Clear();

    void SetClock(Clock clock);

    static constexpr const char* kFileName = "completelist.db";

private:
    // Runs the attempt under the lock, again between the holds of another
    // process; false when it failed or the file stayed held.
    bool BetweenHolds(const std::function<bool()>& attempt);
    // Caller holds m_lock.
    bool AddLocked(const std::string& op, const std::string& userId, const std::string& fileName,
                   const std::string& sizeText);
    bool ReadAllLocked(std::vector<CCompleteRecord>* rows);
    bool Exec(const char* sql);

    mutable std::mutex m_lock; // guards the handle and the clock
    sqlite3* m_db = nullptr;
    std::string m_lastError;   // the last SQLite message, kept for debugging only
    Clock m_clock;
};

extern CCompleteListDB g_CompleteListDB;

} // namespace velodar
