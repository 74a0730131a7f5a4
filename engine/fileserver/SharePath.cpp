#include "engine/fileserver/SharePath.h"

#include "engine/util/VirtualPath.h"
#include "platform/text/Cp949.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace velodar {

namespace {

std::string CollapseBackslashes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' && !out.empty() && out.back() == '\\')
            continue;
        out += c;
    }
    return out;
}

} // namespace

int SplitSharePath(std::string_view path, std::string* folder, std::string* subPath,
                   std::vector<std::string>* parts) {
    if (folder == nullptr || subPath == nullptr || path.empty() || path.front() != '\\')
        return SHARE_PATH_INVALID;
    if (path == "\\")
        return SHARE_PATH_ROOT;
    const int length = Cp949Length(path);
    if (length < 0 || static_cast<std::size_t>(length) > kVirtualPathMaxBytes)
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
    if (sub.empty() || sub.back() == '\\')
        return SHARE_PATH_INVALID;
    std::vector<std::string> split;
    if (!SplitVirtualPath(CollapseBackslashes(sub), &split))
        return SHARE_PATH_INVALID;
    *folder = std::string(rest.substr(0, slash));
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

namespace {

// -1 stops the whole walk (the cap was passed).
int CountTree(int dirFd, CFolderTotals* totals, std::uint32_t cap, bool top) {
    CDirReader reader;
    if (!reader.Open(dirFd))
        return top ? -1 : 0;
    CDirEntry entry;
    while (reader.Next(&entry)) {
        if (entry.isLink)
            continue; // never followed: a link may lead out of the share or back up the tree
        if (entry.isDir && entry.name.front() != '.') {
            ++totals->folders;
            const int child = ::openat(reader.Fd(), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            const int rc = CountTree(child, totals, cap, false);
            ::close(child);
            if (rc < 0)
                return -1;
            continue;
        }
        if (!entry.isDir)
            totals->bytes += static_cast<std::uint64_t>(entry.st.st_size);
        if (totals->files >= cap)
            return -1;
        ++totals->files;
    }
    return 0;
}

} // namespace

int CountFolderFiles(int dirFd, CFolderTotals* totals, std::uint32_t cap) {
    *totals = CFolderTotals{};
    return CountTree(dirFd, totals, cap, true);
}

} // namespace velodar
