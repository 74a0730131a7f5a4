/*
 * Picks the folder for the lock file and the socket. It tries XDG_RUNTIME_DIR, then a per-user
 * folder under the temporary base, then "run" in the program folder, and takes the first that is
 * private to this user and whose socket path fits. Each candidate passed over adds a reason to
 * problem, so a place that was taken can still carry earlier reasons.
 */
#include "ui/instance/InstancePlace.h"

#include "platform/os/ProgramFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velodar {

namespace {

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// A socket address holds the path with its terminator.
bool SocketPathFits(const std::string& folder) {
    // sun_path also needs room for the terminator, hence the strict "<".
    const std::size_t len = folder.size() + std::strlen(kInstanceName) + std::strlen(".sock");
    return len < sizeof(sockaddr_un{}.sun_path);
}

// Creates `path` with mode 0700 unless it exists; true when it is private then.
bool MakePrivateFolder(const std::string& path) {
    // An existing path is accepted here and then checked: a link, or a folder that is open to
    // others or owned by another user, fails.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(path);
}

bool Take(InstancePlace& place, const std::string& folder, const char* label) {
    if (!SocketPathFits(folder)) {
        place.problem += std::string(label) + " " + folder + " makes too long a socket path; ";
        return false;
    }
    place.folder = folder;
    place.lockPath = folder + kInstanceName + ".lock";
    place.socketPath = folder + kInstanceName + ".sock";
    return true;
}

} // namespace

std::string ProgramFolderLockPath(const std::string& programFolder) {
    return WithSlash(programFolder) + "." + kInstanceName + ".lock";
}

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return false;
    // lstat does not follow links, so a link to a directory fails S_ISDIR. 077 covers every group
    // and other permission bit.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

InstancePlace FindInstancePlace(const InstancePlaceInputs& in) {
    InstancePlace place;
    if (in.runtimeDir && in.runtimeDir[0] == '/') {
        std::string dir = in.runtimeDir;
        // "/run/user/1000//" becomes "/run/user/1000"; a lone "/" is kept.
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (IsPrivateFolder(dir)) {
            if (Take(place, WithSlash(dir), "XDG_RUNTIME_DIR"))
                return place;
        } else {
            place.problem += "XDG_RUNTIME_DIR " + dir + " is not a private folder of this user; ";
        }
    } else {
        place.problem += "XDG_RUNTIME_DIR is not set to an absolute path; ";
    }

    if (!in.tempBase.empty()) {
        // Example: a base of "/tmp" and an effective uid of 1000 give "/tmp/velodar-1000".
        const std::string dir = WithSlash(in.tempBase) + "velodar-" + std::to_string(geteuid());
        if (MakePrivateFolder(dir)) {
            if (Take(place, WithSlash(dir), "the folder"))
                return place;
        } else {
            place.problem += dir + " is not a private folder of this user; ";
        }
    }

    if (!in.programFolder.empty()) {
        const std::string dir = WithSlash(in.programFolder) + "run";
        if (MakePrivateFolder(dir)) {
            if (Take(place, WithSlash(dir), "the folder"))
                return place;
        } else {
            place.problem += dir + " is not a private folder of this user; ";
        }
    }
    // Reached only when no candidate was taken, so folder, lockPath and socketPath stay empty.
    place.problem += "no private folder for the single-instance lock";
    return place;
}

InstancePlace FindInstancePlace() {
    InstancePlaceInputs in;
    in.runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    in.tempBase = "/tmp";
    in.programFolder = GetProgramFolder();
    return FindInstancePlace(in);
}

} // namespace velodar
