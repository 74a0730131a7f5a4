#pragma once
// The in-memory index of the user's shared files and folders that the search
// responder looks words up in: one row per entry (name, lower-case
// extension, virtual path of its folder, size, type 0 file / 1 folder).
//
// It holds only what a browsing visitor without a row of their own could
// see: folders that "[all]" may browse, no hidden entries (names starting
// with "."), nothing reached through a symbolic link that leaves the shared
// folder, no name without a CP949 form or holding "\" or ":". A build visits
// at most kMaxEntries directory entries.
//
// Threads: the responder's worker builds and searches; any thread may read
// the counts. One re-entrant lock is held for a whole build and for each
// search; the application database's lock is taken (by LoadShareFolders)
// only before it, never while it is held. A build blocks on the file system.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velodar {

class CShareIndex {
public:
    static constexpr int kMaxEntries = 10000;

    struct CFolder {
        std::string virtualName; // UTF-8
        std::string path;        // local folder
    };
    struct CRow {
        std::string name, path, ext; // UTF-8
        int64_t size = 0;
        int type = 0;
    };

    CShareIndex() = default;
    ~CShareIndex();
    CShareIndex(const CShareIndex&) = delete;
    CShareIndex& operator=(const CShareIndex&) = delete;

    // Opens the in-memory database and creates its table: 1 / 0.
    int Open();
    void Close();
    void Clear();

    // The shared folders of g_AppDatabase that "[all]" may browse and whose
    // names can go on the wire: 1 when the table could be read, else 0.
    static int LoadShareFolders(std::vector<CFolder>* out);

    // Builds the index anew from LoadShareFolders; stops early once
    // *running is false.
    void Rebuild(const std::atomic<bool>* running);
    // The same from the given folders (tests and benchmarks).
    void Build(const std::vector<CFolder>& folders, const std::atomic<bool>* running);

    // Rows whose name contains any of the words (ASCII letter case ignored;
    // "%" and "_" match themselves), limited to the extension when one is
    // given (compared in lower case). At most `limit` rows. 1 when the
    // statement ran, 0 otherwise.
    int Search(const std::vector<std::string>& words, const std::string& ext, int limit, std::vector<CRow>* rows);

    int RowCount();
    // Directory entries visited by the last build.
    int EntryCount() const { return m_entries.load(); }
    // Files and folders the last build left out for their names (a
    // backslash or a colon in them, or no CP949 form): no visitor can list
    // or find them. The build logs their number once, for the owner.
    int UnlistedCount() const { return m_unlisted.load(); }

private:
    void ScanFolder(const std::atomic<bool>* running, const std::string& virtualPath, const std::string& realPath,
                    const std::string& rootReal, std::vector<std::pair<uint64_t, uint64_t>>* visited);
    void Insert(const std::string& name, const std::string& ext, const std::string& path, int64_t size, int type);

    std::recursive_mutex m_lock; // guards m_db and every statement on it
    sqlite3* m_db = nullptr;
    // The insert of the running build: prepared once, reused for every row.
    sqlite3_stmt* m_insert = nullptr;
    std::atomic<int> m_entries{0};
    std::atomic<int> m_unlisted{0};
    std::string m_unlistedExample; // the first one's place, for the log
};

// ASCII letters to lower case; other bytes (Korean) as they are.
std::string AsciiLower(std::string text);

} // namespace velodar
