#include "platform/registry/Registry.h"

#include "platform/os/ProgramFolder.h"
#include "platform/os/PrivateFile.h"
#include "platform/sync/HeldFileWait.h"

#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velodar {

namespace {

// Key and value names compare with NOCASE (ASCII case folding), as the
// registry the programs were written for did. A key row's parent is the id of
// the key above it; the root of each tree is the row with parent 0 and an
// empty name.
const char* const kSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS reg_keys("
    " id INTEGER PRIMARY KEY,"
    " root INTEGER NOT NULL,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(root, parent, name));"
    "CREATE TABLE IF NOT EXISTS reg_values("
    " id INTEGER PRIMARY KEY,"
    " key_id INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key_id, name));"
    "COMMIT;";

// Every open of a file gets a number never used before in this process, so a
// key opened in an earlier file (or by another registry object) is refused.
std::atomic<uint64_t> g_nextGeneration{1};

std::vector<std::string> SplitPath(const char* subKey) {
    std::vector<std::string> parts;
    if (!subKey)
        return parts;
    std::string part;
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
            if (*p == '\0')
                break;
        } else {
            part += *p;
        }
    }
    return parts;
}

std::string ValueName(const char* name) { return name ? std::string(name) : std::string(); }

bool ValidRoot(int root) {
    return root == CRegistry::kLocalMachine || root == CRegistry::kCurrentUser;
}

// Resets a cached statement and drops its bindings when the scope ends, so
// the next user starts clean whatever path this one left by.
class StmtUse {
public:
    explicit StmtUse(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    // For the statements about one key, which take its id as ?1.
    StmtUse(sqlite3_stmt* stmt, int64_t keyId) : m_stmt(stmt) {
        sqlite3_bind_int64(stmt, 1, keyId);
    }
    ~StmtUse() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    StmtUse(const StmtUse&) = delete;
    StmtUse& operator=(const StmtUse&) = delete;

private:
    sqlite3_stmt* m_stmt;
};

void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The statements about a key's child by name take root, parent and name.
void BindChild(sqlite3_stmt* stmt, int root, int64_t parent, const std::string& name) {
    sqlite3_bind_int(stmt, 1, root);
    sqlite3_bind_int64(stmt, 2, parent);
    BindText(stmt, 3, name);
}

// Takes one step of a statement that answers with one row or none: onRow or
// onDone by what it found, REG_IO_FAILED when the file could not be read.
long StepOnce(sqlite3_stmt* stmt, long onRow, long onDone) {
    int step = sqlite3_step(stmt);
    if (step == SQLITE_ROW)
        return onRow;
    if (step == SQLITE_DONE)
        return onDone;
    return REG_IO_FAILED;
}

// Runs a statement that answers with no row (a write).
long StepWrite(sqlite3_stmt* stmt) { return StepOnce(stmt, REG_IO_FAILED, REG_OK); }

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Walks a tree from its root row down the path, a step a name; a step finds
// (or makes) the child of parent with that name. *id is the last key's id
// when every step succeeded.
template <class Step>
long WalkPath(const std::vector<std::string>& parts, Step step, int64_t* id) {
    int64_t cur = 0;
    long rc = step(0, std::string(), &cur);
    for (size_t i = 0; rc == REG_OK && i < parts.size(); ++i)
        rc = step(cur, parts[i], &cur);
    if (rc == REG_OK)
        *id = cur;
    return rc;
}

// One write transaction, taken at once (IMMEDIATE) so two processes wait on
// the busy time-out instead of failing on a lock upgrade; rolled back unless
// committed.
class WriteTxn {
public:
    WriteTxn(sqlite3_stmt* begin, sqlite3_stmt* commit, sqlite3_stmt* rollback)
        : m_commit(commit), m_rollback(rollback) {
        StmtUse use(begin);
        m_active = sqlite3_step(begin) == SQLITE_DONE;
    }
    ~WriteTxn() {
        if (m_active) {
            StmtUse use(m_rollback);
            sqlite3_step(m_rollback);
        }
    }
    WriteTxn(const WriteTxn&) = delete;
    WriteTxn& operator=(const WriteTxn&) = delete;

    bool Active() const { return m_active; }
    bool Commit() {
        StmtUse use(m_commit);
        if (sqlite3_step(m_commit) != SQLITE_DONE)
            return false;
        m_active = false;
        return true;
    }

private:
    sqlite3_stmt* m_commit;
    sqlite3_stmt* m_rollback;
    bool m_active = false;
};

} // namespace

CRegistry::CRegistry() : m_followProgramFolder(true) {}

CRegistry::CRegistry(std::string filePath)
    : m_followProgramFolder(false), m_fixedPath(std::move(filePath)) {}

CRegistry::~CRegistry() { CloseFile(); }

CRegistry& CRegistry::Instance() {
    static CRegistry* instance = new CRegistry();
    return *instance;
}

void CRegistry::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseFile();
}

bool CRegistry::IsDamaged() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return EnsureOpen() != REG_OK;
}

long CRegistry::EnsureOpen() {
    std::string want = m_followProgramFolder ? GetProgramFolder() + kFileName : m_fixedPath;
    if (m_db && want == m_path)
        return REG_OK;
    CloseFile();
    return OpenFile(want);
}

long CRegistry::OpenFile(const std::string& path) {
    if (!CreatePrivateFile(path))
        return REG_IO_FAILED;

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return REG_IO_FAILED;
    }
    m_db = db;
    m_path = path;
    // Waits for another process's lock up to the bound, or not at all on a
    // thread inside a CHeldFileTry.
    sqlite3_busy_handler(m_db, HeldFileBusyHandler, HeldFileBound(kBusyTimeoutMs));

    // A file that is no database, or a database whose tables are not ours,
    // fails here and is left exactly as it was.
    bool ok = Exec(kSchema) &&
        Prepare(&m_st.selKey, "SELECT id FROM reg_keys WHERE root=?1 AND parent=?2 AND name=?3") &&
        Prepare(&m_st.insKey, "INSERT INTO reg_keys(root, parent, name) VALUES(?1, ?2, ?3)") &&
        Prepare(&m_st.keyExists, "SELECT 1 FROM reg_keys WHERE id=?1") &&
        Prepare(&m_st.hasChild, "SELECT 1 FROM reg_keys WHERE root=?1 AND parent=?2 LIMIT 1") &&
        Prepare(&m_st.delKey, "DELETE FROM reg_keys WHERE id=?1") &&
        Prepare(&m_st.delKeyValues, "DELETE FROM reg_values WHERE key_id=?1") &&
        Prepare(&m_st.upsertValue,
                "INSERT INTO reg_values(key_id, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                "ON CONFLICT(key_id, name) DO UPDATE SET type=excluded.type, data=excluded.data") &&
        Prepare(&m_st.selValue, "SELECT type, data FROM reg_values WHERE key_id=?1 AND name=?2") &&
        Prepare(&m_st.delValue, "DELETE FROM reg_values WHERE key_id=?1 AND name=?2") &&
        Prepare(&m_st.enumValue,
                "SELECT name, type, data FROM reg_values WHERE key_id=?1 ORDER BY id LIMIT 1 OFFSET ?2") &&
        Prepare(&m_st.enumNames, "SELECT name FROM reg_values WHERE key_id=?1 ORDER BY id") &&
        Prepare(&m_st.begin, "BEGIN IMMEDIATE") && Prepare(&m_st.commit, "COMMIT") &&
        Prepare(&m_st.rollback, "ROLLBACK");
    if (!ok) {
        CloseFile();
        return REG_IO_FAILED;
    }
    m_generation = g_nextGeneration.fetch_add(1);
    return REG_OK;
}

void CRegistry::CloseFile() {
    if (!m_db)
        return;
    for (sqlite3_stmt** stmt :
         {&m_st.selKey, &m_st.insKey, &m_st.keyExists, &m_st.hasChild, &m_st.delKey,
          &m_st.delKeyValues, &m_st.upsertValue, &m_st.selValue, &m_st.delValue, &m_st.enumValue,
          &m_st.enumNames, &m_st.begin, &m_st.commit, &m_st.rollback}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(m_db);
    m_db = nullptr;
    m_path.clear();
    m_generation = 0;
}

bool CRegistry::Prepare(sqlite3_stmt** stmt, const char* sql) {
    return sqlite3_prepare_v2(m_db, sql, -1, stmt, nullptr) == SQLITE_OK;
}

bool CRegistry::Exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

long CRegistry::EnsureKey(const CRegKey& key) {
    long rc = EnsureOpen();
    if (rc != REG_OK)
        return rc;
    if (!m_db || key.id <= 0 || key.generation != m_generation)
        return REG_INVALID_HANDLE;
    return REG_OK;
}

template <class Body> long CRegistry::OnKey(const CRegKey& key, Body body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    long rc = EnsureKey(key);
    return rc == REG_OK ? body() : rc;
}

long CRegistry::LookupChild(int root, int64_t parent, const std::string& name, int64_t* id) {
    StmtUse use(m_st.selKey);
    BindChild(m_st.selKey, root, parent, name);
    long rc = StepOnce(m_st.selKey, REG_OK, REG_NOT_FOUND);
    if (rc == REG_OK)
        *id = sqlite3_column_int64(m_st.selKey, 0);
    return rc;
}

long CRegistry::InsertChild(int root, int64_t parent, const std::string& name, int64_t* id) {
    StmtUse use(m_st.insKey);
    BindChild(m_st.insKey, root, parent, name);
    long rc = StepWrite(m_st.insKey);
    if (rc == REG_OK)
        *id = sqlite3_last_insert_rowid(m_db);
    return rc;
}

long CRegistry::FindKey(int root, const std::vector<std::string>& parts, int64_t* id) {
    auto step = [&](int64_t parent, const std::string& name, int64_t* child) {
        return LookupChild(root, parent, name, child);
    };
    return WalkPath(parts, step, id);
}

long CRegistry::FindOrCreateKey(int root, const std::vector<std::string>& parts, int64_t* id) {
    // Most calls find the key; only a missing one takes the write lock.
    long rc = FindKey(root, parts, id);
    if (rc != REG_NOT_FOUND)
        return rc;

    WriteTxn txn(m_st.begin, m_st.commit, m_st.rollback);
    if (!txn.Active())
        return REG_IO_FAILED;
    // Walked again inside the transaction: another process may have created
    // part of the path in the meantime.
    auto step = [&](int64_t parent, const std::string& name, int64_t* child) {
        long r = LookupChild(root, parent, name, child);
        return r == REG_NOT_FOUND ? InsertChild(root, parent, name, child) : r;
    };
    int64_t found = 0;
    rc = WalkPath(parts, step, &found);
    if (rc != REG_OK)
        return rc;
    if (!txn.Commit())
        return REG_IO_FAILED;
    *id = found;
    return REG_OK;
}

long CRegistry::HandOutKey(int root, const char* subKey, CRegKey* key, bool create) {
    if (!key)
        return REG_INVALID_PARAMETER;
    if (!ValidRoot(root))
        return REG_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(m_mutex);
    long rc = EnsureOpen();
    int64_t id = 0;
    if (rc == REG_OK) {
        std::vector<std::string> parts = SplitPath(subKey);
        rc = create ? FindOrCreateKey(root, parts, &id) : FindKey(root, parts, &id);
    }
    if (rc == REG_OK)
        *key = CRegKey{id, m_generation};
    return rc;
}

long CRegistry::CreateKey(int root, const char* subKey, CRegKey* key) {
    return HandOutKey(root, subKey, key, true);
}

long CRegistry::OpenKey(int root, const char* subKey, CRegKey* key) {
    return HandOutKey(root, subKey, key, false);
}

long CRegistry::DeleteKey(int root, const char* subKey) {
    if (!ValidRoot(root))
        return REG_INVALID_HANDLE;
    std::vector<std::string> parts = SplitPath(subKey);
    if (parts.empty())
        return REG_ACCESS_DENIED;
    std::lock_guard<std::mutex> lock(m_mutex);
    long rc = EnsureOpen();
    if (rc != REG_OK)
        return rc;

    WriteTxn txn(m_st.begin, m_st.commit, m_st.rollback);
    if (!txn.Active())
        return REG_IO_FAILED;
    int64_t id = 0;
    rc = FindKey(root, parts, &id);
    if (rc != REG_OK)
        return rc;
    {
        StmtUse use(m_st.hasChild);
        sqlite3_bind_int(m_st.hasChild, 1, root);
        sqlite3_bind_int64(m_st.hasChild, 2, id);
        rc = StepOnce(m_st.hasChild, REG_ACCESS_DENIED, REG_OK);
        if (rc != REG_OK)
            return rc;
    }
    for (sqlite3_stmt* stmt : {m_st.delKeyValues, m_st.delKey}) {
        StmtUse use(stmt, id);
        rc = StepWrite(stmt);
        if (rc != REG_OK)
            return rc;
    }
    return txn.Commit() ? REG_OK : REG_IO_FAILED;
}

long CRegistry::SetValue(const CRegKey& key, const char* name, uint32_t type, const void* data,
                         uint32_t length) {
    if ((!data && length > 0) || length > static_cast<uint32_t>(INT_MAX))
        return REG_INVALID_PARAMETER;
    return OnKey(key, [&] {
        WriteTxn txn(m_st.begin, m_st.commit, m_st.rollback);
        if (!txn.Active())
            return REG_IO_FAILED;
        {
            StmtUse use(m_st.keyExists, key.id);
            long rc = StepOnce(m_st.keyExists, REG_OK, REG_KEY_DELETED);
            if (rc != REG_OK)
                return rc;
        }
        {
            StmtUse use(m_st.upsertValue, key.id);
            BindText(m_st.upsertValue, 2, ValueName(name));
            sqlite3_bind_int64(m_st.upsertValue, 3, type);
            // A null blob pointer would bind SQL NULL; an empty value must stay a
            // value of zero bytes.
            if (length == 0)
                sqlite3_bind_zeroblob(m_st.upsertValue, 4, 0);
            else
                sqlite3_bind_blob(m_st.upsertValue, 4, data, static_cast<int>(length),
                                  SQLITE_STATIC);
            long rc = StepWrite(m_st.upsertValue);
            if (rc != REG_OK)
                return rc;
        }
        return txn.Commit() ? REG_OK : REG_IO_FAILED;
    });
}

long CRegistry::CopyOut(sqlite3_stmt* stmt, int typeColumn, int dataColumn, uint32_t* type,
                        void* data, uint32_t* length) {
    const void* blob = sqlite3_column_blob(stmt, dataColumn);
    int bytes = sqlite3_column_bytes(stmt, dataColumn);
    if (bytes < 0 || (bytes > 0 && !blob))
        return REG_IO_FAILED;
    uint32_t size = static_cast<uint32_t>(bytes);
    if (type)
        *type = static_cast<uint32_t>(sqlite3_column_int64(stmt, typeColumn));
    if (data) {
        if (*length < size) {
            *length = size;
            return REG_MORE_DATA;
        }
        if (size > 0)
            std::memcpy(data, blob, size);
    }
    if (length)
        *length = size;
    return REG_OK;
}

long CRegistry::QueryValue(const CRegKey& key, const char* name, uint32_t* type, void* data,
                           uint32_t* length) {
    if (data && !length)
        return REG_INVALID_PARAMETER;
    return OnKey(key, [&] {
        StmtUse use(m_st.selValue, key.id);
        BindText(m_st.selValue, 2, ValueName(name));
        long rc = StepOnce(m_st.selValue, REG_OK, REG_NOT_FOUND);
        return rc == REG_OK ? CopyOut(m_st.selValue, 0, 1, type, data, length) : rc;
    });
}

long CRegistry::DeleteValue(const CRegKey& key, const char* name) {
    return OnKey(key, [&] {
        StmtUse use(m_st.delValue, key.id);
        BindText(m_st.delValue, 2, ValueName(name));
        long rc = StepWrite(m_st.delValue);
        if (rc != REG_OK)
            return rc;
        return sqlite3_changes(m_db) > 0 ? REG_OK : REG_NOT_FOUND;
    });
}

long CRegistry::EnumValue(const CRegKey& key, uint32_t index, std::string* name, uint32_t* type,
                          void* data, uint32_t* length) {
    if (data && !length)
        return REG_INVALID_PARAMETER;
    return OnKey(key, [&] {
        StmtUse use(m_st.enumValue, key.id);
        sqlite3_bind_int64(m_st.enumValue, 2, index);
        long rc = StepOnce(m_st.enumValue, REG_OK, REG_NO_MORE_ITEMS);
        if (rc == REG_OK)
            rc = CopyOut(m_st.enumValue, 1, 2, type, data, length);
        if (rc == REG_OK && name)
            *name = ColumnText(m_st.enumValue, 0);
        return rc;
    });
}

long CRegistry::EnumValueNames(const CRegKey& key, std::vector<std::string>* names) {
    if (!names)
        return REG_INVALID_PARAMETER;
    names->clear();
    return OnKey(key, [&] {
        std::vector<std::string> found;
        StmtUse use(m_st.enumNames, key.id);
        int step;
        while ((step = sqlite3_step(m_st.enumNames)) == SQLITE_ROW)
            found.push_back(ColumnText(m_st.enumNames, 0));
        if (step != SQLITE_DONE)
            return REG_IO_FAILED;
        names->swap(found);
        return REG_OK;
    });
}

} // namespace velodar
