#pragma once
// Where the single-instance lock file and the hand-over socket live.
//
// Both sit in one folder that only this user can enter, so no other user can
// take the lock, plant a socket or read a link in passing. The folder is the
// first of these that is a directory owned by this user with no access for
// group or others (checked without following a symbolic link):
//   1. $XDG_RUNTIME_DIR, the session's own folder (cleared at logout);
//   2. <tmp>/velodar-<uid>, created with mode 0700 when missing; one per
//      user like the session folder, so two starts of the same user agree
//      on it whatever program folder they use;
//   3. "run/" in the program folder, created with mode 0700, for the case
//      that someone else took the name in the shared temporary folder.
// A folder whose socket path would not fit a local socket address is skipped.
// Both names come from the program's single-instance name, so a later
// release with another name never meets this one's lock.

#include <string>

namespace velodar {

// The name both files are named after.
inline constexpr const char kInstanceName[] = "velodar-{900FB3D6-A832-4eac-B2D6-1D08372F155D}-release";

struct InstancePlaceInputs {
    const char* runtimeDir = nullptr; // $XDG_RUNTIME_DIR, or nullptr when unset
    std::string tempBase;             // the shared temporary folder, e.g. "/tmp"
    std::string programFolder;        // with or without a trailing '/'
};

struct InstancePlace {
    std::string folder;     // empty when no private folder could be found
    std::string lockPath;   // folder + name + ".lock"
    std::string socketPath; // folder + name + ".sock"
    std::string problem;    // why the earlier choices were passed over; empty when none
};

// The second lock, in the program folder itself: one copy per program folder
// even when two starts see different session folders (another
// $XDG_RUNTIME_DIR), so two copies never share "registry.db" and "rtfl.db".
// Its holder records there the path of the socket it listens at.
std::string ProgramFolderLockPath(const std::string& programFolder);

// Picks the folder from the given inputs (tests give their own).
InstancePlace FindInstancePlace(const InstancePlaceInputs& in);

// Picks it from the process's environment: XDG_RUNTIME_DIR, "/tmp" and the
// program folder.
InstancePlace FindInstancePlace();

// True when `path` is a directory (not a link to one) owned by this user with
// no access for group or others.
bool IsPrivateFolder(const std::string& path);

} // namespace velodar
