#pragma once
// Another connection's exclusive hold on an SQLite file while it lives, as
// another process that holds "registry.db" or "velodar.dat" makes it: every
// other connection's read or write of the file waits or gives up.

#include <sqlite3.h>

#include <chrono>
#include <string>

namespace velodar::test {

// What a call that must not wait for the hold may take (the window thread's
// part of a step that met it): below the shortest wait for a held file (the
// database's 5 s), so a call that waited for the file fails, and as far from
// the call's own time as a loaded machine needs.
inline constexpr auto kHeldFileAtOnce = std::chrono::seconds(4);
// The same below the registry's wait (10 s), for calls that build a web view
// or a main window on the way, which a loaded machine makes slow.
inline constexpr auto kHeldRegistryAtOnce = std::chrono::seconds(8);

class CHeldDatabaseFile {
public:
    explicit CHeldDatabaseFile(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        ok = sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~CHeldDatabaseFile() { Release(); }
    CHeldDatabaseFile(const CHeldDatabaseFile&) = delete;
    CHeldDatabaseFile& operator=(const CHeldDatabaseFile&) = delete;

    void Release() {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    // Whether the hold was taken.
    bool ok = false;

private:
    sqlite3* m_db = nullptr;
};

} // namespace velodar::test
