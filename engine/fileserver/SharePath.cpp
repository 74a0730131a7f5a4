#include "engine/fileserver/SharePath.h"

#include "engine/util/VirtualPath.h"
#include "platform/text/Cp949.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace velodar {

namespace {

// A backslash-separated piece of the sub path that begins with '/' would be
// an absolute path on a system that reads '/' alone: refused, even though
// the split below would keep it inside the share.
bool HasAbsolutePiece(std::string_view sub) {
    if (sub.front() == '/')
        return true;
    for (std::size_t i = sub.find('\\'); i != std::string_view::npos; i = sub.find('\\', i + 1)) {
        if (i + 1 < sub.size() && sub[i + 1] == '/')
            return true;
    }
    return false;
}

} // namespace

int SplitSharePath(std::string_view path, std::string* folder, std::string* subPath,
                   std::vector<std::string>* parts) {
    if (folder == nullptr || subPath == nullptr || path.empty() || path.front() != '\\')
        return SHARE_PATH_INVALID;
    if (path == "\\")
        return SHARE_PATH_ROOT;
    if (!FitsVirtualPathBound(path))
        return SHARE_PATH_INVALID;
    const std::string_view rest = path.substr(1);
    const std::size_t slash = rest.find('\\');
    if (slash == std::string_view::npos) {
        *folder = std::string(rest);
        subPath->clear();
        if (parts != nullptr)
            parts->clear();
        return SHARE_PATH_FOLDER;
    }
    const std::string_view sub = rest.substr(slash + 1);
    if (sub.empty() || sub.back() == '\\' || sub.back() == '/' || HasAbsolutePiece(sub))
        return SHARE_PATH_INVALID;
    // The rule for every name a peer supplies: '\' and '/' both separate,
    // "." and empty components are skipped, "..", drives and anything that
    // cannot name a file are refused.
    std::vector<std::string> split;
    if (!SplitPeerName("\\" + std::string(sub), EPeerName::RemoteFolder, &split))
        return SHARE_PATH_INVALID;
    *folder = std::string(rest.substr(0, slash));
    if (split.empty()) {
        // Nothing but "." components: the shared folder itself.
        subPath->clear();
        if (parts != nullptr)
            parts->clear();
        return SHARE_PATH_FOLDER;
    }
    *subPath = std::string(sub);
    if (parts != nullptr)
        *parts = std::move(split);
    return SHARE_PATH_FOLDER_SUB;
}

CDirReader::~CDirReader() {
    if (m_dir != nullptr)
        ::closedir(static_cast<DIR*>(m_dir));
}

bool CDirReader::Open(int dirFd) {
    if (m_dir != nullptr) {
        ::closedir(static_cast<DIR*>(m_dir));
        m_dir = nullptr;
    }
    // A fresh descriptor of its own: fdopendir takes it over, and the
    // caller's position and lifetime stay untouched.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    m_dir = dir;
    return true;
}

int CDirReader::Fd() const { return m_dir == nullptr ? -1 : ::dirfd(static_cast<DIR*>(m_dir)); }

bool CDirReader::Next(CDirEntry* entry) {
    if (m_dir == nullptr)
        return false;
    while (const dirent* d = ::readdir(static_cast<DIR*>(m_dir))) {
        const std::string_view name(d->d_name);
        if (!IsValidVirtualName(name))
            continue;
        struct stat st {};
        if (::fstatat(Fd(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entry->name = std::string(name);
        entry->st = st;
        entry->isLink = S_ISLNK(st.st_mode);
        entry->isDir = S_ISDIR(st.st_mode);
        return true;
    }
    return false;
}

std::string ListedEntryPath(std::string_view listedPath, std::string_view name) {
    std::string path(listedPath);
    path += '\\';
    path += name;
    return path;
}

namespace {

// prefix: what a file of this directory gets before "\" and its name.
EFolderWalk WalkTree(int dirFd, const std::string& prefix, const std::string& subFolders,
                     const std::function<bool()>& onFolder,
                     const std::function<bool(const CFolderWalkFile&)>& onFile, bool top) {
    CDirReader reader;
    if (!reader.Open(dirFd))
        return top ? EFolderWalk::Unreadable : EFolderWalk::Done;
    CDirEntry entry;
    while (reader.Next(&entry)) {
        if (entry.isLink)
            continue; // never followed: a link may lead out of the share or back up the tree
        if (entry.isDir) {
            if (entry.name.front() == '.')
                continue; // a dot-named folder is neither counted nor walked
            const std::string childPrefix = ListedEntryPath(prefix, entry.name);
            // Below it every path is longer still.
            if (!FitsVirtualPathBound(childPrefix + "\\x"))
                continue;
            if (!onFolder())
                return EFolderWalk::Stopped;
            const int child = ::openat(reader.Fd(), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            const EFolderWalk rc = WalkTree(child, childPrefix, subFolders + "\\" + entry.name, onFolder, onFile, false);
            ::close(child);
            if (rc == EFolderWalk::Stopped)
                return rc;
            continue;
        }
        if (!S_ISREG(entry.st.st_mode))
            continue;
        CFolderWalkFile file;
        file.path = ListedEntryPath(prefix, entry.name);
        if (!FitsVirtualPathBound(file.path))
            continue;
        file.subFolders = subFolders;
        file.size = static_cast<std::uint64_t>(entry.st.st_size);
        if (!onFile(file))
            return EFolderWalk::Stopped;
    }
    return EFolderWalk::Done;
}

} // namespace

EFolderWalk WalkFolderFiles(int dirFd, std::string_view virtualPath, const std::function<bool()>& onFolder,
                            const std::function<bool(const CFolderWalkFile&)>& onFile) {
    return WalkTree(dirFd, std::string(virtualPath) + "\\", "", onFolder, onFile, true);
}

int CountFolderFiles(int dirFd, std::string_view virtualPath, CFolderTotals* totals, std::uint32_t cap) {
    *totals = CFolderTotals{};
    const EFolderWalk walk = WalkFolderFiles(
        dirFd, virtualPath,
        [totals] {
            ++totals->folders;
            return true;
        },
        [totals, cap](const CFolderWalkFile& file) {
            if (totals->files >= cap)
                return false;
            totals->bytes += file.size;
            ++totals->files;
            return true;
        });
    return walk == EFolderWalk::Done ? 0 : -1;
}

} // namespace velodar
