/*
 * Keeps the installation folder recoverable when an update is cut short. Before its renames, a
 * patcher stores every planned move with WriteMoveRecord and clears the record with
 * RemoveMoveRecord once the moves are done. UndoRecordedMoves reads any leftover record, restores
 * old files from the staging folder's ":aside/" subfolder or deletes new ones, then removes the
 * folders the moves created and the record. TidyInstallFolder runs that undo first, and only when
 * it succeeds deletes staging folders, partial fetches and a half-written record.
 * CInstallFolderLock is an flock on a file in the folder, tried again at intervals until a
 * deadline.
 */
#include "engine/update/InstallFolder.h"

#include "engine/update/UpdateVersions.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <filesystem>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace velodar {

namespace {

// Pause between lock tries: with waitMs 120 the lock is tried at about 0, 50, 100 and 150 ms, and
// the last failed try ends the wait.
constexpr int kLockPollMs = 50;
// The files an update fetches beside others; a fetch writes "<name>.part-*".
constexpr const char* kFetchedNames[] = {kUpdateIniName, kBadwordDbName, "update.new"};
// The patcher unpacks into "<folder>.update-XXXXXX".
constexpr const char* kStagingPrefix = ".update-";

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// "update_<version>.zip.part": the patcher's partial archive, left by a
// cancelled or killed download.
bool IsArchivePart(const std::string& name) {
    const std::string head = "update_", tail = ".zip.part";
    // At least one character must lie between head and tail. A single leading minus is then
    // allowed, matching PatchArchiveName for a negative version: "update_-3.zip.part" passes,
    // while "update_-.zip.part" leaves no digits and fails.
    if (name.size() <= head.size() + tail.size() || !StartsWith(name, head) ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    std::string number = name.substr(head.size(), name.size() - head.size() - tail.size());
    if (number[0] == '-')
        number.erase(0, 1);
    return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

constexpr const char* kRecordHead = "velodar update moves 1";

// The record names only places below the folder; anything else is no
// record of ours.
bool IsPlainRelative(const std::string& path) {
    // Refuses absolute paths, a trailing slash and any empty, "." or ".." segment, so "a//b",
    // "./a" and "a/../b" fail while "data/maps/x" passes.
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..")
            return false;
    return true;
}

// lstat never follows a link, so a dangling symlink still counts as present.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// An fsync on the directory itself makes the renames and unlinks inside it durable.
bool SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Any unknown line, a line after "end", a missing "end" or a bad path makes the result false. The
// record is filled as parsing goes, so after a false it may hold partial data.
bool ReadMoveRecord(const std::string& path, CMoveRecord* record) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    std::stringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kRecordHead)
        return false;
    bool ended = false;
    while (std::getline(lines, line)) {
        if (ended)
            return false;
        if (line == "end") {
            ended = true;
        } else if (line.rfind("staging ", 0) == 0) {
            record->staging = line.substr(8);
        } else if (line.rfind("folder ", 0) == 0) {
            record->folders.push_back(line.substr(7));
            if (!IsPlainRelative(record->folders.back()))
                return false;
        } else if (line.rfind("move ", 0) == 0) {
            // The aside name runs to the next blank, and the rest of the line, blanks included, is
            // the path: "move 3 data/a b.txt" gives aside "3" and path "data/a b.txt".
            size_t blank = line.find(' ', 5);
            if (blank == std::string::npos)
                return false;
            CPlannedMove m;
            m.aside = line.substr(5, blank - 5);
            m.relative = line.substr(blank + 1);
            // "-" marks a new file with no old one; any other aside name must be digits only.
            if (m.aside == "-")
                m.aside.clear();
            else if (m.aside.find_first_not_of("0123456789") != std::string::npos)
                return false;
            if (!IsPlainRelative(m.relative))
                return false;
            record->moves.push_back(std::move(m));
        } else {
            return false;
        }
    }
    return ended && StartsWith(record->staging, kStagingPrefix) && record->staging.find('/') == std::string::npos;
}

} // namespace

// Writes the text to "<record>.new", fsyncs it, renames it over the record and fsyncs the folder,
// so a reader sees either the old record or the whole new one. An empty aside is written as "-",
// the form ReadMoveRecord reads back.
bool WriteMoveRecord(const std::string& folder, const CMoveRecord& record) {
    std::string text = std::string(kRecordHead) + "\nstaging " + record.staging + "\n";
    for (const auto& f : record.folders)
        text += "folder " + f + "\n";
    for (const auto& m : record.moves)
        text += "move " + (m.aside.empty() ? std::string("-") : m.aside) + " " + m.relative + "\n";
    text += "end\n";
    const std::string path = folder + kMoveRecordName;
    const std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // fsync and close still run after a failed write, so the descriptor is always closed and ok
    // stays false.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return SyncFolder(folder);
}

bool RemoveMoveRecord(const std::string& folder) {
    const std::string path = folder + kMoveRecordName;
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    return SyncFolder(folder);
}

// Each step checks the disk first, so a second run after a partial undo repeats nothing. An old
// file is renamed back only while it is still in the aside folder. A new file is unlinked only
// when it is gone from staging but present at the target, meaning it had been moved in.
bool UndoRecordedMoves(const std::string& folder) {
    const std::string path = folder + kMoveRecordName;
    if (!Exists(path))
        return true;
    CMoveRecord record;
    if (!ReadMoveRecord(path, &record))
        return false;
    const std::string staging = folder + record.staging + "/";
    const std::string asideRoot = staging + ":aside/";
    bool whole = true;
    for (auto it = record.moves.rbegin(); it != record.moves.rend(); ++it) {
        const std::string target = folder + it->relative;
        if (!it->aside.empty()) {
            // The old file is back in place once it has left the aside
            // folder (or never went there).
            const std::string aside = asideRoot + it->aside;
            if (Exists(aside) && std::rename(aside.c_str(), target.c_str()) != 0)
                whole = false;
        } else if (!Exists(staging + it->relative) && Exists(target)) {
            // A new file that has been moved in.
            if (unlink(target.c_str()) != 0)
                whole = false;
        }
    }
    if (!whole)
        return false;
    // Walking the outer-first list backwards removes "a/b" before "a", so the parent can go once
    // it is empty.
    for (auto it = record.folders.rbegin(); it != record.folders.rend(); ++it)
        rmdir((folder + *it).c_str()); // only when empty: anything else in it stays
    return RemoveMoveRecord(folder);
}

// A negative waitMs counts as 0. Any error other than would-block or an interrupt ends the wait at
// once. On failure the descriptor is closed; on success it stays open in m_fd.
bool CInstallFolderLock::Acquire(const std::string& folder, int waitMs) {
    Release();
    const std::string path = folder + kInstallLockName;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
            close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
    }
}

void CInstallFolderLock::Release() {
    if (m_fd >= 0) {
        close(m_fd); // the kernel drops the lock with the last descriptor
        m_fd = -1;
    }
}

void TidyInstallFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    // The staging folders hold the replaced files until their moves are
    // undone: while that fails, nothing of them may go.
    if (!UndoRecordedMoves(folder))
        return;
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // is_directory follows links, so is_symlink is checked too: a link is matched only by the
        // file-name rules below.
        bool isFolder = it->is_directory(ec) && !it->is_symlink(ec);
        if (isFolder && StartsWith(name, kStagingPrefix)) {
            leftovers.push_back(it->path());
            continue;
        }
        if (isFolder)
            continue;
        if (name == std::string(kMoveRecordName) + ".new")
            leftovers.push_back(it->path());
        if (IsArchivePart(name))
            leftovers.push_back(it->path());
        // For example "badword.db.part-k3x9a0qz", the temporary name DownloadFile makes for
        // badword.db.
        for (const char* fetched : kFetchedNames)
            if (StartsWith(name, std::string(fetched) + ".part-"))
                leftovers.push_back(it->path());
    }
    // Entries were collected first and are removed only after the scan; errors are ignored, and
    // the next tidy tries again.
    for (const auto& path : leftovers)
        fs::remove_all(path, ec);
}

void RemoveInstalledPatchArchive(const std::string& folder, int installedVersion) {
    const std::string path = folder + PatchArchiveName(installedVersion);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        std::remove(path.c_str());
}

} // namespace velodar
