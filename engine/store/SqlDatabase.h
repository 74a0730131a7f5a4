#pragma once
// One SQLite connection with its one statement, used the classic driver way:
// set the SQL, bind, execute, fetch row by row into bound columns, close the
// cursor. Values always reach
// SQL as bound parameters (?1, ?2 ...), never by formatting them into the
// text.
//
// Threads: not locked. The owner (CAppDatabase) serialises every use of the
// statement with its own lock; the table readers of other modules take that
// lock around SetSQL ... CloseCursor.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velodar {

// One bound parameter: a text or an integer.
struct CSqlParam {
    CSqlParam(std::string_view t) : text(t) {}
    CSqlParam(const std::string& t) : text(t) {}
    CSqlParam(const char* t) : text(t) {}
    CSqlParam(int v) : isInt(true), value(v) {}
    CSqlParam(int64_t v) : isInt(true), value(v) {}

    bool isInt = false;
    std::string_view text;
    int64_t value = 0;
};

class CSqlDatabase {
public:
    CSqlDatabase() = default;
    // Leaves the connection as it is: the application's static instance may
    // still be used by threads that end with the process.
    virtual ~CSqlDatabase() = default;
    CSqlDatabase(const CSqlDatabase&) = delete;
    CSqlDatabase& operator=(const CSqlDatabase&) = delete;

    // Opens an existing database file for reading and writing; a missing file
    // is not created. 1 / 0 (nothing stays open on 0).
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Prepares the statement (dropping the previous one and its bindings).
    int SetSQL(const char* text);
    // Parameters, numbered from 1 in the order of ?1, ?2 ... in the text.
    int BindParam(int index, std::string_view text);
    int BindParam(int index, int64_t value);
    // SetSQL, then the parameters as ?1, ?2 ... in order.
    int Prepare(const char* text, std::initializer_list<CSqlParam> params);

    // Result columns, numbered from 1, copied into the caller's storage by
    // every Fetch. A char buffer receives at most size-1 bytes cut at a UTF-8
    // character boundary and always a terminator; *length (when given) gets
    // the full length of the value in bytes. Prefer the std::string form:
    // stored texts are UTF-8, so a Korean ID of 20 wire bytes needs 30 here.
    int BindCol(int column, char* buffer, size_t size, long* length = nullptr);
    int BindCol(int column, std::string* out);
    int BindCol(int column, int32_t* out);

    // Runs the prepared statement from its start. 1 when it ran (whether or
    // not it changed or found a row); 0 on any failure.
    int Exec();
    // 1 when a row was delivered into the bound columns; 0 at the end and on
    // failure.
    int Fetch();
    // Ends the current run; the prepared statement stays for another Exec.
    void CloseCursor();

    // Rows changed by the last INSERT, UPDATE or DELETE.
    int Changes() const;
    // How long a statement waits for another connection or process that
    // holds the file locked before it fails.
    static constexpr int kBusyWaitMs = 5000;
    // Whether a statement waits (kBusyWaitMs) for such a lock, or gives up
    // at once; it waits from Open on. LastFailedBusy: the last failure was such a lock.
    void SetBusyWait(bool wait);
    bool LastFailedBusy() const;
    sqlite3* Handle() const { return m_db; }

private:
    struct Column {
        int index;
        enum class Kind { Chars, String, Long } kind;
        void* target;
        size_t size;
        long* length;
    };
    int Step();
    void CopyRow();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::vector<Column> m_columns;
    bool m_rowPending = false; // Exec stepped onto a row that Fetch has not delivered yet
};

} // namespace velodar
