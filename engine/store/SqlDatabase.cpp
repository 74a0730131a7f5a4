/*
 * Implements the single-connection, single-statement wrapper over the SQLite C API. Open installs
 * a busy handler so statements wait on a file locked elsewhere. SetSQL or Prepare replace the
 * statement and drop its column bindings. Exec resets the statement and takes the first step,
 * keeping a found row pending so the first Fetch delivers it without stepping again. Each later
 * Fetch steps on, and CopyRow writes every bound column into the caller's storage.
 */
#include "engine/store/SqlDatabase.h"

#include <sqlite3.h>

#include "platform/sync/HeldFileWait.h"
#include "platform/text/Utf8Cut.h"

#include <cstring>

namespace velodar {

namespace {

constexpr int kBusyTimeoutMs = CSqlDatabase::kBusyWaitMs;


} // namespace

int CSqlDatabase::Open(const std::string& path) {
    Close();
    sqlite3* db = nullptr;
    // SQLITE_OPEN_READWRITE without SQLITE_OPEN_CREATE makes a missing file fail here instead of
    // being created empty.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails; closing it here (harmless on
        // null) means nothing stays open after a 0.
        sqlite3_close(db);
        return 0;
    }
    // The wait is in place from Open on; SetBusyWait later re-installs the same handler with
    // another bound.
    sqlite3_busy_handler(db, HeldFileBusyHandler, HeldFileBound(kBusyTimeoutMs));
    m_db = db;
    return 1;
}

void CSqlDatabase::SetBusyWait(bool wait) {
    if (m_db)
        sqlite3_busy_handler(m_db, HeldFileBusyHandler, HeldFileBound(wait ? kBusyTimeoutMs : 0));
}

bool CSqlDatabase::LastFailedBusy() const {
    if (!m_db)
        return false;
    // Masks extended result codes down to their primary code, so variants such as
    // SQLITE_BUSY_SNAPSHOT or SQLITE_LOCKED_SHAREDCACHE also count as a held lock.
    const int code = sqlite3_errcode(m_db) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

void CSqlDatabase::Close() {
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    // The column bindings point into the caller's storage for the old statement; dropping them
    // keeps a later Fetch from writing there.
    m_columns.clear();
    m_rowPending = false;
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

int CSqlDatabase::SetSQL(const char* text) {
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_columns.clear();
    m_rowPending = false;
    // The previous statement is already gone at this point, so a failed SetSQL leaves nothing
    // runnable.
    if (!m_db || !text)
        return 0;
    // A length of -1 reads the text up to its terminator; only the first statement is compiled,
    // because the tail pointer is not kept.
    if (sqlite3_prepare_v2(m_db, text, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        return 0;
    }
    return 1;
}

int CSqlDatabase::BindParam(int index, std::string_view text) {
    if (!m_stmt)
        return 0;
    // SQLITE_TRANSIENT makes SQLite copy the bytes now, so the view's storage may end before Exec
    // runs.
    return sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK ? 1 : 0;
}

int CSqlDatabase::BindParam(int index, int64_t value) {
    if (!m_stmt)
        return 0;
    return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK ? 1 : 0;
}

int CSqlDatabase::Prepare(const char* text, std::initializer_list<CSqlParam> params) {
    if (!SetSQL(text))
        return 0;
    int index = 1;
    for (const CSqlParam& p : params) {
        // Binds in list order as ?1, ?2 ...; the first failing binding returns 0 and leaves the
        // statement prepared but only partly bound.
        int ok = p.isInt ? BindParam(index, p.value) : BindParam(index, p.text);
        if (!ok)
            return 0;
        ++index;
    }
    return 1;
}

int CSqlDatabase::BindCol(int column, char* buffer, size_t size, long* length) {
    if (!m_stmt || !buffer || size == 0 || column < 1)
        return 0;
    // This only records the target; the value is copied into buffer on each Fetch, by CopyRow.
    m_columns.push_back({column, Column::Kind::Chars, buffer, size, length});
    return 1;
}

int CSqlDatabase::BindCol(int column, std::string* out) {
    if (!m_stmt || !out || column < 1)
        return 0;
    m_columns.push_back({column, Column::Kind::String, out, 0, nullptr});
    return 1;
}

int CSqlDatabase::BindCol(int column, int32_t* out) {
    if (!m_stmt || !out || column < 1)
        return 0;
    m_columns.push_back({column, Column::Kind::Long, out, 0, nullptr});
    return 1;
}

int CSqlDatabase::Step() {
    const int rc = sqlite3_step(m_stmt);
    // Masked the same way as in LastFailedBusy, so extended busy and locked results also note the
    // held file.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        NoteHeldFile();
    return rc;
}

int CSqlDatabase::Exec() {
    if (!m_stmt)
        return 0;
    // Resetting first lets the same prepared statement run again from its start after an earlier
    // Exec or fetch loop; the parameters stay bound.
    sqlite3_reset(m_stmt);
    m_rowPending = false;
    int rc = Step();
    // The first row has already been stepped onto. m_rowPending lets the next Fetch deliver it
    // instead of skipping it; a statement that yields no row ends with SQLITE_DONE and also gives
    // 1.
    if (rc == SQLITE_ROW) {
        m_rowPending = true;
        return 1;
    }
    return rc == SQLITE_DONE ? 1 : 0;
}

int CSqlDatabase::Fetch() {
    if (!m_stmt)
        return 0;
    // Steps only when Exec's row has already been delivered, so the first Fetch after Exec returns
    // the row Exec found.
    if (!m_rowPending) {
        if (Step() != SQLITE_ROW)
            return 0;
    }
    m_rowPending = false;
    CopyRow();
    return 1;
}

void CSqlDatabase::CopyRow() {
    for (const Column& c : m_columns) {
        // BindCol numbers columns from 1, while SQLite numbers them from 0.
        int i = c.index - 1;
        switch (c.kind) {
        case Column::Kind::Long:
            *static_cast<int32_t*>(c.target) = sqlite3_column_int(m_stmt, i);
            break;
        case Column::Kind::String: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
            int n = sqlite3_column_bytes(m_stmt, i);
            // A NULL value becomes an empty string.
            static_cast<std::string*>(c.target)->assign(text ? text : "", text ? static_cast<size_t>(n) : 0);
            break;
        }
        case Column::Kind::Chars: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
            size_t n = text ? static_cast<size_t>(sqlite3_column_bytes(m_stmt, i)) : 0;
            // Leaves room for the terminator. With size 8 and a 10-byte value at most 7 bytes are
            // kept, and fewer if the seventh byte would split a UTF-8 character.
            size_t keep = Utf8CutLength(std::string_view(text, n), c.size - 1);
            char* out = static_cast<char*>(c.target);
            if (keep)
                std::memcpy(out, text, keep);
            out[keep] = '\0';
            if (c.length)
                *c.length = static_cast<long>(n);
            break;
        }
        }
    }
}

void CSqlDatabase::CloseCursor() {
    // A reset keeps the prepared statement, its parameters and its column bindings for another
    // Exec.
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_rowPending = false;
}

int CSqlDatabase::Changes() const {
    // sqlite3_changes counts the rows of the connection's most recent completed INSERT, UPDATE or
    // DELETE.
    return m_db ? sqlite3_changes(m_db) : 0;
}

} // namespace velodar
