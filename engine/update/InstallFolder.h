#pragma once
// The installation folder as the two programs share it during an update.
//
// A patcher holds the folder's lock for its whole run, so a second patcher
// never shares (or deletes) the first one's partial download or staging
// folder; the main program takes it only for the moment it tidies up. The
// lock is a kernel lock on a file in the folder: a killed holder leaves
// nothing stale. Any thread; each object is used by one thread.

#include <string>
#include <vector>

namespace velodar {

// The lock file in the installation folder.
inline constexpr const char* kInstallLockName = ".update.lock";

class CInstallFolderLock {
public:
    CInstallFolderLock() = default;
    ~CInstallFolderLock() { Release(); }
    CInstallFolderLock(const CInstallFolderLock&) = delete;
    CInstallFolderLock& operator=(const CInstallFolderLock&) = delete;

    // Takes the lock of `folder` (with a trailing '/'), waiting at most
    // waitMs milliseconds (0: one try). False when another process holds it
    // all that time or the lock file cannot be made.
    bool Acquire(const std::string& folder, int waitMs);
    void Release();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The record of an unpacking's planned moves, in the installation folder.
inline constexpr const char* kMoveRecordName = ".update.moves";

// Moving an unpacked update into place is a row of renames; a kill between
// two would leave old and new files side by side. So before the first
// rename the patcher writes down every move, and the next start of either
// program undoes the moves still recorded, back to the whole old
// installation (the version on record is then still the old one, and the
// update runs again).
struct CPlannedMove {
    std::string relative; // the installed file, relative to the folder
    std::string aside;    // its name under "<staging>/:aside/" while replaced;
                          // empty when there was no file before
};
struct CMoveRecord {
    std::string staging;              // the staging folder's name in the folder
    std::vector<std::string> folders; // folders the moves create, outer first
    std::vector<CPlannedMove> moves;  // in the order they are made
};

// Writes the record durably (flushed, then renamed into place). False when
// it cannot be written; nothing may then be moved.
bool WriteMoveRecord(const std::string& folder, const CMoveRecord& record);
// Removes the record durably once every move is made. False when it cannot.
bool RemoveMoveRecord(const std::string& folder);
// Undoes the moves of a recorded unpacking (each step may already have been
// undone by an earlier try) and removes the record. True when there was no
// record or the old installation is whole again; false when the record is
// unreadable or a file could not be put back (the record then stays).
bool UndoRecordedMoves(const std::string& folder);

// Puts right what an interrupted update left in `folder` (with a trailing
// '/'): partial fetches of the update's files ("update.ini.part-*" and the
// like, and the partial archive "update_<N>.zip.part" of a cancelled or
// killed download) and staging folders of an unpacking, after undoing the moves of an
// unpacking that was cut short (see UndoRecordedMoves). Call only while holding the
// folder's lock. Blocks for the file system calls.
void TidyInstallFolder(const std::string& folder);

// Removes the patch archive "update_<installedVersion>.zip" from `folder`
// (with a trailing '/') when it lies there as a plain file: an archive whose
// version is installed is never needed again. Nothing else is touched.
void RemoveInstalledPatchArchive(const std::string& folder, int installedVersion);

} // namespace velodar
