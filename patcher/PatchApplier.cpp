#include "patcher/PatchApplier.h"

#include "engine/update/InstallFolder.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velodar {

namespace {

constexpr size_t kBlock = 65535;
constexpr const char* kProtected[] = {"velodar.dat", "rtfl.db",          "completelist.db",
                                     "registry.db", ".update.moves",    ".update.lock"};
constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};
// Program files that must stay runnable when an archive carries no modes.
constexpr const char* kExecutables[] = {"velodar", "update"};

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool IsFolderAt(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folders of `relative` below `root` one by one, never through a
// symbolic link.
bool MakeFolders(const std::string& root, const std::string& relative) {
    std::string path = root;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        path += part;
        if (mkdir(path.c_str(), 0755) != 0 && !(errno == EEXIST && IsFolderAt(path)))
            return false;
        if (slash == std::string::npos)
            break;
        path += '/';
        start = slash + 1;
    }
    return true;
}

std::string ParentOf(const std::string& relative) {
    size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

} // namespace

struct CPatchApplier::CEntry {
    zip_uint64_t index = 0;
    std::string relative;
    bool folder = false;
    int64_t size = 0;
    mode_t mode = 0644;
    bool skip = false;
    bool hadTarget = false;
};

bool CheckArchiveEntryPath(const std::string& name, std::string* relative, bool* isFolder) {
    if (name.empty() || name.find('\\') != std::string::npos || name.find(':') != std::string::npos ||
        name.front() == '/')
        return false;
    bool folder = name.back() == '/';
    std::string body = folder ? name.substr(0, name.size() - 1) : name;
    if (body.empty())
        return false;
    size_t start = 0;
    for (;;) {
        size_t slash = body.find('/', start);
        std::string part = body.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7f)
                return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (relative)
        *relative = body;
    if (isFolder)
        *isFolder = folder;
    return true;
}

bool IsProtectedDataFile(const std::string& relative) {
    // Only the top of the folder holds them; a folder of that name there
    // would block the database as surely as a replaced file.
    const std::string top = relative.substr(0, relative.find('/'));
    for (const char* name : kProtected) {
        size_t n = std::strlen(name);
        if (top.compare(0, n, name) != 0)
            continue;
        if (top.size() == n)
            return true;
        // SQLite's side files: a planted journal or write-ahead log is rolled
        // into the database at its next open.
        for (const char* side : kSideFiles)
            if (top.compare(n, std::string::npos, side) == 0)
                return true;
    }
    return false;
}

EApplyResult CPatchApplier::Fail(EApplyResult result, std::string reason) {
    m_reason = std::move(reason);
    return result;
}

void CPatchApplier::Cancel() {
    std::lock_guard<std::mutex> lock(m_gate);
    m_cancel = true;
    m_gateChanged.notify_all();
}

bool CPatchApplier::Hold() {
    std::lock_guard<std::mutex> lock(m_gate);
    if (m_committed)
        return false;
    ++m_holds;
    ++m_holdsTaken;
    m_gateChanged.notify_all();
    return true;
}

void CPatchApplier::Resume() {
    std::lock_guard<std::mutex> lock(m_gate);
    if (m_holds > 0)
        --m_holds;
    m_gateChanged.notify_all();
}

bool CPatchApplier::WaitWhileHeld(std::unique_lock<std::mutex>& lock) {
    if (m_holds > 0 && !m_cancel) {
        m_standing = true;
        m_gateChanged.wait(lock, [this] { return m_holds == 0 || m_cancel; });
    }
    m_standing = false;
    return !m_cancel;
}

void CPatchApplier::PauseAtHook() {
    if (m_pausedOnce || m_hooks.pauseAtBytes < 0 || m_done < m_hooks.pauseAtBytes)
        return;
    m_pausedOnce = true;
    if (m_hooks.onPaused)
        m_hooks.onPaused();
    std::unique_lock<std::mutex> lock(m_gate);
    const unsigned taken = m_holdsTaken;
    m_standing = true;
    m_gateChanged.wait(lock, [&] { return m_holdsTaken != taken || m_cancel; });
    // Still standing: the hold that ended this wait keeps it standing at
    // the gate, which clears the flag once it lets the unpacking go on.
}

bool CPatchApplier::GoOn() {
    PauseAtHook();
    std::unique_lock<std::mutex> lock(m_gate);
    return WaitWhileHeld(lock);
}

bool CPatchApplier::Commit() {
    PauseAtHook();
    // Waiting and committing under one lock: a hold taken meanwhile is
    // either seen here or refused by Hold().
    std::unique_lock<std::mutex> lock(m_gate);
    if (!WaitWhileHeld(lock))
        return false;
    m_committed = true;
    return true;
}

EApplyResult CPatchApplier::Apply(const std::string& archivePath, const std::string& installDir) {
    m_reason.clear();
    m_skipped.clear();
    m_total = 0;
    m_done = 0;
    m_pausedOnce = false;
    {
        std::lock_guard<std::mutex> lock(m_gate);
        m_committed = false;
    }

    // The archive file itself first: missing, then empty.
    {
        int fd = open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Fail(EApplyResult::NoFile, "archive cannot be opened");
        struct stat st;
        int r = fstat(fd, &st);
        close(fd);
        if (r != 0)
            return Fail(EApplyResult::NoFile, "archive cannot be read");
        m_fileSize = static_cast<int64_t>(st.st_size);
        if (st.st_size == 0)
            return Fail(EApplyResult::EmptyFile, "archive is empty");
    }

    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> za(zip_open(archivePath.c_str(), ZIP_RDONLY, &err));
    if (!za) {
        if (err == ZIP_ER_NOZIP)
            return Fail(EApplyResult::NotZip, "not a ZIP archive");
        return Fail(EApplyResult::OpenFailed, "archive open error " + std::to_string(err));
    }

    // Plan every entry before writing one byte.
    zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0)
        return Fail(EApplyResult::OpenFailed, "entry count unreadable");
    std::vector<CEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    int64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
            return Fail(EApplyResult::ExtractFailed, "entry " + std::to_string(i) + " unreadable");
        CEntry e;
        e.index = i;
        if (!CheckArchiveEntryPath(st.name, &e.relative, &e.folder))
            return Fail(EApplyResult::ExtractFailed, std::string("refused entry path ") + st.name);
        e.size = static_cast<int64_t>(st.size);

        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        mode_t perms = 0;
        if (zip_file_get_external_attributes(za.get(), i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
            mode_t mode = static_cast<mode_t>(attributes >> 16);
            mode_t type = mode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                return Fail(EApplyResult::ExtractFailed, "refused special entry " + e.relative);
            if (type == S_IFDIR)
                e.folder = true;
            perms = mode & 0777;
        }

        // Walk the target path: no symbolic link anywhere, folders where
        // folders are needed.
        std::string path = installDir;
        size_t start = 0;
        for (;;) {
            size_t slash = e.relative.find('/', start);
            bool last = slash == std::string::npos;
            path += e.relative.substr(start, last ? std::string::npos : slash - start);
            struct stat ls;
            if (lstat(path.c_str(), &ls) == 0) {
                if (S_ISLNK(ls.st_mode))
                    return Fail(EApplyResult::ExtractFailed, "entry leads through a link: " + e.relative);
                if (!last && !S_ISDIR(ls.st_mode))
                    return Fail(EApplyResult::ExtractFailed, "entry leads through a file: " + e.relative);
                if (last) {
                    if (e.folder != S_ISDIR(ls.st_mode))
                        return Fail(EApplyResult::ExtractFailed, "entry type differs from installed: " + e.relative);
                    e.hadTarget = true;
                    if (perms == 0)
                        perms = ls.st_mode & 0777;
                    // A program that was runnable stays runnable, whatever
                    // modes the archive's maker stored.
                    if (ls.st_mode & S_IXUSR)
                        perms |= 0111;
                }
            }
            if (last)
                break;
            path += '/';
            start = slash + 1;
        }
        if (perms == 0)
            perms = 0644;
        for (const char* exe : kExecutables)
            if (e.relative == exe)
                perms |= 0111;
        // Owner may always read and write; nobody else may write.
        e.mode = (perms & 0755) | 0600;
        // Whether or not the data file exists yet: one the archive creates
        // would be taken for the user's own (a journal is even replayed).
        if (IsProtectedDataFile(e.relative)) {
            e.skip = true;
            m_skipped.push_back(e.relative);
        }
        if (!e.folder && !e.skip)
            total += e.size;
        entries.push_back(std::move(e));
    }
    m_total = total;

    // The declared sizes are all the space the unpacking may take (each
    // entry is cut off where it passes its size): refused up front when the
    // file system cannot hold them, rather than filled and then refused.
    struct statvfs fs;
    if (statvfs(installDir.c_str(), &fs) == 0) {
        const unsigned long long avail = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
        if (static_cast<unsigned long long>(total) > avail)
            return Fail(EApplyResult::ExtractFailed, "not enough free space for " + std::to_string(total) + " bytes");
    }

    // Unpack into the staging folder.
    std::string stagingTemplate = installDir + ".update-XXXXXX";
    if (!mkdtemp(stagingTemplate.data()))
        return Fail(EApplyResult::ExtractFailed, "staging folder cannot be made");
    const std::string staging = stagingTemplate + "/";
    struct CStagingRemover {
        std::string path;
        ~CStagingRemover() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } remover{stagingTemplate};

    std::vector<char> buffer(kBlock);
    int64_t done = 0;
    for (const CEntry& e : entries) {
        // Nothing of the installation has changed yet: a hold waits here,
        // a cancel ends the run with the staging folder removed.
        if (!GoOn())
            return Fail(EApplyResult::Cancelled, "cancelled");
        if (e.skip)
            continue;
        if (e.folder) {
            if (!MakeFolders(staging, e.relative))
                return Fail(EApplyResult::ExtractFailed, "folder cannot be made: " + e.relative);
            continue;
        }
        std::string parent = ParentOf(e.relative);
        if (!parent.empty() && !MakeFolders(staging, parent))
            return Fail(EApplyResult::ExtractFailed, "folder cannot be made: " + parent);
        std::unique_ptr<zip_file_t, ZipFileCloser> zf(zip_fopen_index(za.get(), e.index, 0));
        if (!zf)
            return Fail(EApplyResult::ExtractFailed, "entry cannot be opened: " + e.relative);
        const std::string out = staging + e.relative;
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return Fail(EApplyResult::ExtractFailed, "staging file cannot be made: " + e.relative);
        int64_t written = 0;
        bool ok = true;
        for (;;) {
            if (!GoOn()) {
                close(fd);
                return Fail(EApplyResult::Cancelled, "cancelled");
            }
            // The reader checks the entry's CRC when it reaches its end and
            // fails this read when it differs.
            zip_int64_t n = zip_fread(zf.get(), buffer.data(), buffer.size());
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            // An entry that inflates past the size it declared is hostile or
            // broken: stop before those bytes reach the disk.
            if (written + n > e.size) {
                close(fd);
                return Fail(EApplyResult::ExtractFailed, "entry larger than it declares: " + e.relative);
            }
            if (::write(fd, buffer.data(), static_cast<size_t>(n)) != n) {
                ok = false;
                break;
            }
            written += n;
            m_done = done + written;
        }
        if (fchmod(fd, e.mode) != 0)
            ok = false;
        if (close(fd) != 0)
            ok = false;
        int closeErr = zip_fclose(zf.release());
        if (!ok || closeErr != 0 || written != e.size)
            return Fail(EApplyResult::ExtractFailed, "entry damaged: " + e.relative);
        done += written;
        m_done = done;
    }
    // The commit: from here the installation changes and the run goes to
    // its end.
    if (!Commit())
        return Fail(EApplyResult::Cancelled, "cancelled");
    if (m_hooks.onCommitted)
        m_hooks.onCommitted();

    // Move into place. Replaced files go aside first so one failed move can
    // put everything back as it was; the planned moves are written down
    // before the first rename, so a kill between two renames is undone at
    // the next start from that record.
    // ':' is refused in entry paths, so no staged entry can be in the way.
    const std::string asideRoot = staging + ":aside/";
    if (mkdir(asideRoot.c_str(), 0700) != 0)
        return Fail(EApplyResult::ExtractFailed, "staging folder cannot be made");
    CMoveRecord record;
    record.staging = stagingTemplate.substr(installDir.size());
    auto planFolders = [&](const std::string& relative) {
        size_t slash = 0;
        for (;;) {
            slash = relative.find('/', slash);
            std::string prefix = relative.substr(0, slash);
            struct stat ls;
            if (lstat((installDir + prefix).c_str(), &ls) != 0 &&
                std::find(record.folders.begin(), record.folders.end(), prefix) == record.folders.end())
                record.folders.push_back(prefix);
            if (slash == std::string::npos)
                return;
            ++slash;
        }
    };
    for (const CEntry& e : entries) {
        if (e.skip)
            continue;
        if (e.folder) {
            planFolders(e.relative);
            continue;
        }
        std::string parent = ParentOf(e.relative);
        if (!parent.empty())
            planFolders(parent);
        CPlannedMove m;
        m.relative = e.relative;
        struct stat ls;
        if (lstat((installDir + e.relative).c_str(), &ls) == 0)
            m.aside = std::to_string(record.moves.size());
        record.moves.push_back(std::move(m));
    }
    if (!WriteMoveRecord(installDir, record))
        return Fail(EApplyResult::ExtractFailed, "the record of the moves cannot be written");

    // Test hook: the process ends right before its Nth rename, as a kill
    // would end it there.
    int exitBeforeRename = 0;
    if (const char* n = std::getenv("VELODAR_TEST_EXIT_BEFORE_RENAME"))
        exitBeforeRename = std::atoi(n);
    int renames = 0;
    auto renameNow = [&](const std::string& from, const std::string& to) {
        if (exitBeforeRename > 0 && ++renames == exitBeforeRename)
            _exit(9);
        return std::rename(from.c_str(), to.c_str()) == 0;
    };
    auto rollBack = [&](const char* what, const std::string& relative) {
        if (!UndoRecordedMoves(installDir))
            remover.path.clear(); // the replaced files stay for the next start
        return Fail(EApplyResult::ExtractFailed, what + relative);
    };
    auto ensureFolders = [&](const std::string& relative) {
        std::string path = installDir;
        size_t start = 0;
        for (;;) {
            size_t slash = relative.find('/', start);
            path += relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (mkdir(path.c_str(), 0755) != 0 && !(errno == EEXIST && IsFolderAt(path)))
                return false;
            if (slash == std::string::npos)
                return true;
            path += '/';
            start = slash + 1;
        }
    };
    size_t next = 0;
    for (const CEntry& e : entries) {
        if (e.skip)
            continue;
        if (e.folder) {
            if (!ensureFolders(e.relative))
                return rollBack("folder cannot be installed: ", e.relative);
            continue;
        }
        std::string parent = ParentOf(e.relative);
        if (!parent.empty() && !ensureFolders(parent))
            return rollBack("folder cannot be installed: ", parent);
        const CPlannedMove& m = record.moves[next++];
        const std::string target = installDir + e.relative;
        struct stat ls;
        if ((lstat(target.c_str(), &ls) == 0) != !m.aside.empty())
            return rollBack("installed file changed meanwhile: ", e.relative);
        if (!m.aside.empty() && !renameNow(target, asideRoot + m.aside))
            return rollBack("installed file cannot be replaced: ", e.relative);
        if (!renameNow(staging + e.relative, target))
            return rollBack("file cannot be installed: ", e.relative);
    }
    if (!RemoveMoveRecord(installDir))
        return rollBack("the record of the moves cannot be removed", "");
    m_done = m_total.load();
    return EApplyResult::Ok;
}

} // namespace velodar
