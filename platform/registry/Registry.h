#pragma once
// The registry of our own: hierarchical keys under two roots (local machine,
// current user) holding named, typed values, all kept in one SQLite 3 file
// "registry.db" in the program folder. Both programs (the main program and
// the patcher) share that file; SQLite's file locking plus a busy time-out
// serialise them, and every write is one transaction, so a crash or a second
// process never leaves half a value behind.
//
// Shaped like the Win32 registry calls it stands in for: results are the
// Win32 error numbers (REG_OK is ERROR_SUCCESS), a value is raw bytes with a
// type, key and value names compare without regard to ASCII case, a query
// into a buffer that is too small fails with REG_MORE_DATA and reports the
// size needed.
//
// Thread safety: every member may be called from any thread; one mutex
// serialises the calls of one object. Calls block while another process holds
// the file's write lock, for at most kBusyTimeoutMs.
//
// fork(): an open SQLite connection must not be used on both sides of a
// fork. Call Close() before forking a process that touches the registry.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velodar {

// Value types (the Win32 numbers).
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

// Results (the Win32 numbers).
inline constexpr long REG_OK = 0;
inline constexpr long REG_NOT_FOUND = 2;           // key or value missing
inline constexpr long REG_ACCESS_DENIED = 5;       // deleting a key that has sub-keys
inline constexpr long REG_INVALID_HANDLE = 6;      // unknown root, closed or stale key
inline constexpr long REG_INVALID_PARAMETER = 87;
inline constexpr long REG_MORE_DATA = 234;         // buffer smaller than the value
inline constexpr long REG_NO_MORE_ITEMS = 259;     // enumeration index past the end
inline constexpr long REG_KEY_DELETED = 1018;      // the key went away after it was opened
inline constexpr long REG_IO_FAILED = 1016;        // the file cannot be opened, read or written

// An open key. It holds no resource, so there is nothing to close; it stays
// valid until the key is deleted or its registry object reopens its file
// (then every call on it fails with REG_INVALID_HANDLE or REG_KEY_DELETED).
struct CRegKey {
    int64_t id = 0;
    uint64_t generation = 0;
};

class CRegistry {
public:
    static constexpr int kLocalMachine = 1;
    static constexpr int kCurrentUser = 2;
    static constexpr const char* kFileName = "registry.db";
    static constexpr int kBusyTimeoutMs = 10000;

    // Follows the program folder: the file is GetProgramFolder() +
    // "registry.db", looked up on every call, and reopened when the folder
    // changed (tests give every case its own VELODAR_HOME).
    CRegistry();
    // Always uses the file at this path.
    explicit CRegistry(std::string filePath);
    ~CRegistry();

    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // The process-wide registry, following the program folder. Never
    // destroyed, so threads may still use it while the process exits.
    static CRegistry& Instance();

    // Opens the key, creating it and every missing key above it. subKey is a
    // path of names separated by '\' (empty parts are skipped; an empty path
    // is the root itself); a null subKey is the root.
    long CreateKey(int root, const char* subKey, CRegKey* key);
    // Opens an existing key; REG_NOT_FOUND when it or a key above it is
    // missing.
    long OpenKey(int root, const char* subKey, CRegKey* key);
    // Deletes the key with its values; REG_ACCESS_DENIED when it still has
    // sub-keys, REG_NOT_FOUND when it is missing. The root cannot be deleted.
    long DeleteKey(int root, const char* subKey);

    // Creates or replaces the value (a null name is the key's unnamed value).
    // A replaced value keeps its place in the enumeration order.
    long SetValue(const CRegKey& key, const char* name, uint32_t type, const void* data,
                  uint32_t length);
    // Reads the value. type may be null. With a null data only the size is
    // reported in *length. Otherwise *length is the buffer's size on entry and
    // the bytes stored on return; when the value is larger, REG_MORE_DATA,
    // *length is the size needed and the buffer is left untouched.
    long QueryValue(const CRegKey& key, const char* name, uint32_t* type, void* data,
                    uint32_t* length);
    long DeleteValue(const CRegKey& key, const char* name);
    // The value at this index of the creation order; the buffer rules are
    // those of QueryValue. REG_NO_MORE_ITEMS past the last value.
    long EnumValue(const CRegKey& key, uint32_t index, std::string* name, uint32_t* type,
                   void* data, uint32_t* length);
    // All value names of the key in creation order, read in one statement.
    long EnumValueNames(const CRegKey& key, std::vector<std::string>* names);

    // Closes the file; the next call opens it again. Every key handed out
    // before becomes invalid.
    void Close();

    // True when the file is there but cannot be used (not a database, or
    // not ours): every call fails and the file is left as it is.
    bool IsDamaged();

private:
    // CreateKey (create) and OpenKey.
    long HandOutKey(int root, const char* subKey, CRegKey* key, bool create);
    // Runs body() under m_mutex when the file is open and the key is one it
    // handed out; otherwise the reason it is not.
    template <class Body>
    long OnKey(const CRegKey& key, Body body);

    // Caller holds m_mutex for all of these.
    long EnsureOpen();
    long OpenFile(const std::string& path);
    void CloseFile();
    bool Prepare(sqlite3_stmt** stmt, const char* sql);
    bool Exec(const char* sql);
    // Opens the file and checks that the key was handed out since it opened.
    long EnsureKey(const CRegKey& key);
    long FindKey(int root, const std::vector<std::string>& parts, int64_t* id);
    long FindOrCreateKey(int root, const std::vector<std::string>& parts, int64_t* id);
    long LookupChild(int root, int64_t parent, const std::string& name, int64_t* id);
    long InsertChild(int root, int64_t parent, const std::string& name, int64_t* id);
    long CopyOut(sqlite3_stmt* stmt, int typeColumn, int dataColumn, uint32_t* type,
                 void* data, uint32_t* length);

    const bool m_followProgramFolder;
    const std::string m_fixedPath;

    mutable std::mutex m_mutex; // protects everything below
    std::string m_path;         // the file that m_db has open
    sqlite3* m_db = nullptr;
    uint64_t m_generation = 0; // stamped on every key handed out since the last open

    struct Statements {
        sqlite3_stmt* selKey = nullptr;
        sqlite3_stmt* insKey = nullptr;
        sqlite3_stmt* keyExists = nullptr;
        sqlite3_stmt* hasChild = nullptr;
        sqlite3_stmt* delKey = nullptr;
        sqlite3_stmt* delKeyValues = nullptr;
        sqlite3_stmt* upsertValue = nullptr;
        sqlite3_stmt* selValue = nullptr;
        sqlite3_stmt* delValue = nullptr;
        sqlite3_stmt* enumValue = nullptr;
        sqlite3_stmt* enumNames = nullptr;
        sqlite3_stmt* begin = nullptr;
        sqlite3_stmt* commit = nullptr;
        sqlite3_stmt* rollback = nullptr;
    } m_st;
};

} // namespace velodar
