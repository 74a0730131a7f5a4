/*
 * Opens and queries the shared forbidden-word database, and splits file names into the parts it
 * tests. OpenBadWordFile returns a handle only for an existing file whose badword table can be
 * queried. CBadWordDB keeps that handle under m_lock: IsBadWord runs exact matches through
 * FindRow, and FindLike runs an escaped LIKE match. NameHasBadWord splits a name with
 * BadWordNameParts and asks IsBadWord about each part, leaving out the obscene class.
 */
#include "engine/badword/BadWordDB.h"

#include "engine/log/LogFile.h"
#include "engine/util/FileUtil.h"

#include <sqlite3.h>
#include <unistd.h>

namespace velodar {

CBadWordDB* g_pBadWordDB = nullptr;

sqlite3* OpenBadWordFile(const std::string& path) {
    // A missing file returns null without logging, so only an existing but unreadable file writes
    // kBadWordUnreadable.
    if (access(path.c_str(), F_OK) != 0)
        return nullptr;
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    if (ok) {
        // Opening is lazy: only a statement shows whether the bytes are an
        // SQLite 3 database holding the list.
        sqlite3_stmt* stmt = nullptr;
        // With LIMIT 0 the step finishes at once with SQLITE_DONE when the table and both columns
        // exist. Any other outcome counts as an unreadable file.
        ok = sqlite3_prepare_v2(db, "SELECT oneword, req FROM badword LIMIT 0", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
    }
    if (!ok) {
        // This is also reached when the open itself failed; sqlite3_close accepts the handle
        // sqlite3_open_v2 leaves in that case, and also a null one.
        sqlite3_close(db);
        g_LogFile.Write(kBadWordUnreadable);
        return nullptr;
    }
    return db;
}

std::string EscapeLike(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (char c : word) {
        // Each of the three special characters gets a backslash in front of it. For example,
        // "50%_x" becomes "50\%\_x".
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

CBadWordDB::CBadWordDB() : CBadWordDB(GetModuleFolder() + kBadWordFile) {}

CBadWordDB::CBadWordDB(const std::string& path) {
    std::lock_guard lock(m_lock);
    m_db = OpenBadWordFile(path);
    // m_opened lets IsOpen answer without taking the lock.
    m_opened = m_db != nullptr;
}

CBadWordDB::~CBadWordDB() {
    std::lock_guard lock(m_lock);
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

namespace {

// Runs a one-row lookup with the word bound as ?1; true when a row came.
bool FindRow(sqlite3* db, const char* sql, std::string_view word, std::string* oneword, std::string* req) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on how long the
    // caller's buffer lives.
    sqlite3_bind_text(stmt, 1, word.data(), static_cast<int>(word.size()), SQLITE_TRANSIENT);
    bool hit = sqlite3_step(stmt) == SQLITE_ROW;
    // Rows are copied only when both out pointers are given. IsBadWord passes null for both and
    // uses only the hit.
    if (hit && oneword && req) {
        auto text = [stmt](int col) {
            const unsigned char* t = sqlite3_column_text(stmt, col);
            return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt, col)) : std::string();
        };
        *oneword = text(0);
        *req = text(1);
    }
    sqlite3_finalize(stmt);
    return hit;
}

} // namespace

int CBadWordDB::IsBadWord(std::string_view word, int excludeObscene) {
    std::lock_guard lock(m_lock);
    if (!m_db)
        return 0;
    // With excludeObscene set, a word listed under "음란물" makes no hit, but the same word listed
    // under another class still does.
    const char* sql = excludeObscene
        ? "SELECT oneword,req FROM badword WHERE oneword=?1 and req<>'음란물' limit 1"
        : "SELECT oneword,req FROM badword WHERE oneword=?1 limit 1";
    return FindRow(m_db, sql, word, nullptr, nullptr) ? 1 : 0;
}

int CBadWordDB::FindLike(std::string_view word, IBadWordMatchSink* sink) {
    std::string oneword, req;
    {
        std::lock_guard lock(m_lock);
        if (!m_db)
            return 0;
        if (!FindRow(m_db, "SELECT oneword,req FROM badword WHERE oneword like ?1 ESCAPE '\\' limit 1",
                     EscapeLike(word), &oneword, &req))
            return 0;
    }
    // The sink is called outside the lock: it may be a window's list.
    if (sink)
        sink->AddMatch(oneword, req);
    return 1;
}

std::vector<std::string> BadWordNameParts(std::string_view name) {
    static constexpr std::string_view kSeparators = "(). [],-_";
    std::vector<std::string> parts;
    size_t at = 0;
    // The condition uses <= so that an empty name still enters the loop once; the break ends it
    // when no separator remains. For example, "a(b).c" gives "a", "b" and "c", and the empty part
    // between ")" and "." is dropped.
    while (at <= name.size()) {
        const size_t end = name.find_first_of(kSeparators, at);
        const size_t stop = end == std::string_view::npos ? name.size() : end;
        if (stop > at)
            parts.emplace_back(name.substr(at, stop - at));
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return parts;
}

bool NameHasBadWord(CBadWordDB* words, std::string_view name) {
    if (!words)
        return false;
    // The loop stops at the first listed part. Only the parts are tested, never the whole name.
    for (const std::string& part : BadWordNameParts(name))
        if (words->IsBadWord(part, 1) == 1)
            return true;
    return false;
}

std::string HarmfulNameLog(const std::string& name) {
    return "'" + name + "' 은 유해 파일로 추측됩니다. (불법공유, 음란물)";
}

} // namespace velodar
