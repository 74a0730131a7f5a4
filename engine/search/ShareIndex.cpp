#include "engine/search/ShareIndex.h"

#include "engine/badword/BadWordDB.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/store/AppDatabase.h"
#include "engine/util/VirtualPath.h"
#include "platform/sync/HeldFileWait.h"
#include "platform/text/Cp949.h"

#include <sqlite3.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace velodar {

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

namespace {

// A name that can be named on the wire and that a visitor would see: the
// listings' own rule (no backslash, colon or control character, and a CP949
// form).
bool Listable(const std::string& name) {
    if (name.empty() || name[0] == '.')
        return false;
    return IsValidVirtualName(name);
}

// A left-out name as the owner's log shows it: control characters and the
// marks that turn the direction of text (U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) become "?", so the line reads as written.
std::string ShownName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
            continue;
        }
        if (c == 0xE2 && i + 2 < name.size()) {
            const auto b = static_cast<unsigned char>(name[i + 1]);
            const auto d = static_cast<unsigned char>(name[i + 2]);
            if ((b == 0x80 && (d == 0x8E || d == 0x8F || (d >= 0xAA && d <= 0xAE))) ||
                (b == 0x81 && d >= 0xA6 && d <= 0xA9)) {
                out += '?';
                i += 2;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool Inside(const std::string& real, const std::string& root) {
    return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || real[root.size()] == '/'));
}

} // namespace

CShareIndex::~CShareIndex() { Close(); }

int CShareIndex::Open() {
    std::lock_guard lock(m_lock);
    if (m_db)
        return 1;
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return 0;
    }
    sqlite3_exec(m_db,
                 "create table share_file(FileName varchar(255),FileExt  varchar(255),FileFullPath "
                 "varchar(255),FileSize bigint,Type     int)",
                 nullptr, nullptr, nullptr);
    return 1;
}

void CShareIndex::Close() {
    std::lock_guard lock(m_lock);
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

void CShareIndex::Clear() {
    std::lock_guard lock(m_lock);
    if (m_db)
        sqlite3_exec(m_db, "DELETE FROM share_file", nullptr, nullptr, nullptr);
}

int CShareIndex::LoadShareFolders(std::vector<CFolder>* out) {
    auto lock = g_AppDatabase.Lock();
    std::vector<CFolder> all;
    std::string name, path;
    if (!g_AppDatabase.SetSQL("SELECT VirtualFolderName, Path FROM ShareFolder") ||
        !g_AppDatabase.BindCol(1, &name) || !g_AppDatabase.BindCol(2, &path) || !g_AppDatabase.Exec()) {
        g_AppDatabase.CloseCursor();
        return 0;
    }
    while (g_AppDatabase.Fetch())
        all.push_back({name, path});
    g_AppDatabase.CloseCursor();
    // The rights are read after the cursor is closed: the database has one
    // statement.
    for (auto& f : all)
        if (Listable(f.virtualName) && g_AppDatabase.HasPermission(f.virtualName, kAllUsers, PERM_BROWSE))
            out->push_back(std::move(f));
    return 1;
}

void CShareIndex::Insert(const std::string& name, const std::string& ext, const std::string& path, int64_t size,
                         int type) {
    std::lock_guard lock(m_lock);
    if (!m_insert)
        return;
    sqlite3_bind_text(m_insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(m_insert, 2, ext.data(), static_cast<int>(ext.size()), SQLITE_STATIC);
    sqlite3_bind_text(m_insert, 3, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_insert, 4, size);
    sqlite3_bind_int(m_insert, 5, type);
    sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    sqlite3_clear_bindings(m_insert);
}

void CShareIndex::Rebuild(const std::atomic<bool>* running) {
    m_entries = 0;
    if (!running->load())
        return;
    std::vector<CFolder> folders;
    // Read between another process's holds of "velodar.dat": a wait for the
    // file never keeps the database's lock (the windows and the login take
    // it too), and a stop of the responder (a logout, which the window
    // thread waits for) ends the wait at once. Past the bound the build
    // takes what could be read, as a failed read always did.
    TryBetweenHolds(
        [&folders] {
            folders.clear();
            LoadShareFolders(&folders);
        },
        g_Timing.databaseStepBoundMs.load(), [running] { return !running->load(); });
    Build(folders, running);
}

void CShareIndex::Build(const std::vector<CFolder>& folders, const std::atomic<bool>* running) {
    std::lock_guard lock(m_lock);
    m_entries = 0;
    m_unlisted = 0;
    m_unlistedExample.clear();
    Clear();
    // One transaction and one prepared insert for the whole build: an
    // in-memory insert is cheap, the per-statement journal and compiling the
    // statement again for every row are not.
    if (m_db) {
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v2(m_db,
                               "INSERT INTO share_file (FileName, FileExt, FileFullPath, FileSize, Type) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)",
                               -1, &m_insert, nullptr) != SQLITE_OK)
            m_insert = nullptr;
    }
    for (const CFolder& f : folders) {
        if (!running->load() || m_entries.load() >= kMaxEntries)
            break;
        const std::string root = RealPath(f.path);
        if (root.empty())
            continue;
        std::vector<std::pair<uint64_t, uint64_t>> visited;
        ScanFolder(running, "\\" + f.virtualName, root, root, &visited);
    }
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (m_db)
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (m_unlisted.load() > 0)
        EventSink().AddLog(std::to_string(m_unlisted.load()) +
                               "개의 공유 파일과 폴더는 이름에 \\ 나 : 나 제어 문자가 있거나 한글 코드(CP949)로 "
                               "나타낼 수 없는 글자가 있어 목록과 검색에서 빠집니다. (예: " +
                               m_unlistedExample + ")",
                           LOG_WARNING);
}

void CShareIndex::ScanFolder(const std::atomic<bool>* running, const std::string& virtualPath,
                             const std::string& realPath, const std::string& rootReal,
                             std::vector<std::pair<uint64_t, uint64_t>>* visited) {
    struct stat self {};
    if (stat(realPath.c_str(), &self) != 0)
        return;
    // A link back up the tree would otherwise be walked again and again.
    std::pair<uint64_t, uint64_t> id{self.st_dev, self.st_ino};
    if (std::find(visited->begin(), visited->end(), id) != visited->end())
        return;
    visited->push_back(id);

    DIR* dir = opendir(realPath.c_str());
    if (!dir)
        return;
    while (running->load() && m_entries.load() < kMaxEntries) {
        dirent* e = readdir(dir);
        if (!e)
            break;
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        ++m_entries;
        if (!Listable(name)) {
            // Hidden names are left out on purpose; the others are a loss
            // the owner is told of.
            if (name[0] != '.' && m_unlisted++ == 0)
                m_unlistedExample = ShownName(virtualPath + "\\" + name);
            continue;
        }
        const std::string full = realPath + "/" + name;
        struct stat st {};
        if (lstat(full.c_str(), &st) != 0)
            continue;
        std::string target = full;
        if (S_ISLNK(st.st_mode)) {
            // A link is shown as what it points to, and only when that lies
            // inside the shared folder.
            target = RealPath(full);
            if (target.empty() || !Inside(target, rootReal) || stat(target.c_str(), &st) != 0)
                continue;
        }
        if (S_ISREG(st.st_mode)) {
            size_t dot = name.rfind('.');
            std::string ext = dot == std::string::npos ? std::string() : AsciiLower(name.substr(dot + 1));
            Insert(name, ext, virtualPath, static_cast<int64_t>(st.st_size), 0);
        } else if (S_ISDIR(st.st_mode)) {
            Insert(name, std::string(), virtualPath, 0, 1);
            ScanFolder(running, virtualPath + "\\" + name, target, rootReal, visited);
        }
    }
    closedir(dir);
}

int CShareIndex::Search(const std::vector<std::string>& words, const std::string& ext, int limit,
                        std::vector<CRow>* rows) {
    if (words.empty())
        return 0;
    std::string sql = "SELECT FileName,FileFullPath,FileSize,FileExt,Type FROM share_file WHERE (";
    for (size_t i = 0; i < words.size(); ++i)
        sql += (i ? " OR " : "") + std::string("FileName LIKE ?") + std::to_string(i + 1) + " ESCAPE '\\'";
    sql += ")";
    const std::string lowerExt = AsciiLower(ext);
    if (!ext.empty())
        sql += " AND FileExt = ?" + std::to_string(words.size() + 1);
    sql += " LIMIT " + std::to_string(limit);

    std::lock_guard lock(m_lock);
    if (!m_db)
        return 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return 0;
    std::vector<std::string> patterns;
    patterns.reserve(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        patterns.push_back("%" + EscapeLike(words[i]) + "%");
        sqlite3_bind_text(st, static_cast<int>(i + 1), patterns.back().data(),
                          static_cast<int>(patterns.back().size()), SQLITE_STATIC);
    }
    if (!ext.empty())
        sqlite3_bind_text(st, static_cast<int>(words.size() + 1), lowerExt.data(),
                          static_cast<int>(lowerExt.size()), SQLITE_STATIC);
    auto text = [st](int col) {
        const unsigned char* t = sqlite3_column_text(st, col);
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, col)) : std::string();
    };
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        CRow row;
        row.name = text(0);
        row.path = text(1);
        row.size = sqlite3_column_int64(st, 2);
        row.ext = text(3);
        row.type = sqlite3_column_int(st, 4);
        rows->push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? 1 : 0;
}

int CShareIndex::RowCount() {
    std::lock_guard lock(m_lock);
    if (!m_db)
        return 0;
    sqlite3_stmt* st = nullptr;
    int n = 0;
    if (sqlite3_prepare_v2(m_db, "SELECT COUNT(*) FROM share_file", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

} // namespace velodar
