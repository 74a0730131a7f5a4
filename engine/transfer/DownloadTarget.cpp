#include "engine/transfer/DownloadTarget.h"

#include "engine/util/VirtualPath.h"
#include "platform/text/Utf8Cut.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velodar {

namespace {

// The free-name search gives up after this many tries.
constexpr int kMaxFreeNameTries = 9999;

std::string Partial(const std::string& base) { return std::string(kPartialPrefix) + base; }

// 16 hex digits of the name's SHA-256.
std::string NameDigest(std::string_view name) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, name.size(), reinterpret_cast<const std::uint8_t*>(name.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 8; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

bool Exists(int dirFd, const std::string& name) {
    struct stat st {};
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Moves without ever replacing an existing file.
bool MoveNoReplace(int dirFd, const std::string& from, const std::string& to) {
    return renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0;
}

// The sub-folders and the last part of an item's name; false when the name
// is refused. The partial name must be a valid name too (and within the
// length bound).
bool SplitItemName(std::string_view itemName, std::vector<std::string>* folder, std::string* base) {
    std::vector<std::string> parts;
    if (!SplitPeerName(itemName, EPeerName::LocalFile, &parts) || parts.empty() ||
        !IsValidVirtualName(Partial(parts.back())))
        return false;
    *base = parts.back();
    parts.pop_back();
    *folder = std::move(parts);
    return true;
}

} // namespace

bool CDownloadTarget::IsValidName(std::string_view itemName) {
    std::vector<std::string> folder;
    std::string base;
    return SplitItemName(itemName, &folder, &base);
}

std::size_t CDownloadTarget::NameMax(const std::string& folder) {
    const long max = folder.empty() ? -1 : pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : kDefaultNameMax;
}

bool CDownloadTarget::FitsFolder(const std::string& downloadFolder, std::string_view itemName) {
    std::vector<std::string> parts;
    if (!SplitPeerName(itemName, EPeerName::LocalFile, &parts))
        return false;
    const std::size_t max = NameMax(downloadFolder);
    for (const std::string& part : parts)
        if (part.size() > max)
            return false;
    return true;
}

std::string CDownloadTarget::PartialName(std::string_view base, std::size_t nameMax) {
    if (kPartialPrefixLength + base.size() <= nameMax)
        return std::string(kPartialPrefix) + std::string(base);
    const std::string tail = "~" + NameDigest(base);
    const std::size_t fixed = std::string_view(kShortPartialPrefix).size() + tail.size();
    if (nameMax <= fixed)
        return {};
    return std::string(kShortPartialPrefix) + CutUtf8(base, nameMax - fixed) + tail;
}

// "name(n).ext": the extension starts at the last '.', a leading '.' belongs to the name.
std::string CDownloadTarget::NumberedName(const std::string& base, int n, std::size_t nameMax) {
    const std::size_t dot = base.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string_view stem = hasExt ? std::string_view(base).substr(0, dot) : std::string_view(base);
    const std::string ext = hasExt ? base.substr(dot) : std::string();
    const std::string number = "(" + std::to_string(n) + ")";
    if (number.size() + ext.size() >= nameMax)
        return {};
    const std::string kept = CutUtf8(stem, nameMax - number.size() - ext.size());
    if (kept.empty())
        return {};
    return kept + number + ext;
}

bool CDownloadTarget::Set(const std::string& downloadFolder, std::string_view itemName) {
    m_root = downloadFolder;
    m_valid = !downloadFolder.empty() && SplitItemName(itemName, &m_folder, &m_base);
    if (m_valid) {
        m_nameMax = NameMax(downloadFolder);
        m_partial = PartialName(m_base, m_nameMax);
        m_valid = !m_partial.empty();
    }
    if (!m_valid) {
        m_folder.clear();
        m_base.clear();
        m_partial.clear();
    }
    return m_valid;
}

std::string CDownloadTarget::FolderPath() const {
    std::string path = m_root;
    for (const std::string& part : m_folder)
        path += "/" + part;
    return path;
}

std::string CDownloadTarget::PartialPath() const {
    if (!m_valid)
        return {};
    return FolderPath() + "/" + m_partial;
}

std::string CDownloadTarget::FinalPath() const {
    if (!m_valid)
        return {};
    return FolderPath() + "/" + m_base;
}

int CDownloadTarget::OpenFolder() const {
    return OpenBeneath(m_root, m_folder, O_RDONLY | O_DIRECTORY, 0);
}

int CDownloadTarget::PartialSize(std::int64_t* size) const {
    *size = 0;
    if (!m_valid)
        return 0;
    std::vector<std::string> parts = m_folder;
    parts.push_back(m_partial);
    const int fd = OpenBeneath(m_root, parts, O_RDONLY | O_NOFOLLOW, 0);
    if (fd < 0)
        return 0;
    struct stat st {};
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!ok)
        return 0;
    *size = st.st_size;
    return 1;
}

int CDownloadTarget::FinalExists() const {
    if (!m_valid)
        return 0;
    const int dirFd = OpenFolder();
    if (dirFd < 0)
        return 0;
    const bool exists = Exists(dirFd, m_base);
    close(dirFd);
    return exists ? 1 : 0;
}

int CDownloadTarget::OpenPartial(int flags, bool createDirs) const {
    if (!m_valid)
        return -1;
    std::vector<std::string> parts = m_folder;
    parts.push_back(m_partial);
    // A partial file that is anything but a regular file of its own (a hard
    // link shares its bytes with a file elsewhere, a FIFO would block) is
    // refused before a byte of it changes: the checks run on the open
    // descriptor, and truncation only after them. A missing one is made new,
    // exclusively, so nothing put there in the meantime is written through.
    const bool truncate = (flags & O_TRUNC) != 0;
    const bool create = (flags & O_CREAT) != 0;
    const int base = (flags & ~(O_TRUNC | O_CREAT | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = OpenBeneath(m_root, parts, base, 0, createDirs);
        if (fd < 0 && errno == ENOENT && create) {
            fd = OpenBeneath(m_root, parts, base | O_CREAT | O_EXCL, 0644, createDirs);
            if (fd < 0 && errno == EEXIST)
                continue; // made by someone else in between: check that one
        }
        if (fd < 0)
            return -1;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || (truncate && ftruncate(fd, 0) != 0)) {
            close(fd);
            errno = EPERM;
            return -1;
        }
        return fd;
    }
    return -1;
}

int CDownloadTarget::DeletePartial() const {
    if (!m_valid)
        return 0;
    const int dirFd = OpenFolder();
    if (dirFd < 0)
        return 0;
    const bool ok = unlinkat(dirFd, m_partial.c_str(), 0) == 0;
    close(dirFd);
    return ok ? 1 : 0;
}

int CDownloadTarget::Finish(std::string* finalPath) const {
    if (!m_valid)
        return 0;
    const int dirFd = OpenFolder();
    if (dirFd < 0)
        return 0;
    const std::string& from = m_partial;
    std::string used;
    if (MoveNoReplace(dirFd, from, m_base)) {
        used = m_base;
    } else if (errno == EEXIST) {
        // In a sub-folder as at the top: a folder downloaded again beside
        // its first copy gets its files beside theirs, never over them.
        for (int n = 1; n <= kMaxFreeNameTries; ++n) {
            const std::string candidate = NumberedName(m_base, n, m_nameMax);
            if (candidate.empty())
                break;
            if (MoveNoReplace(dirFd, from, candidate)) {
                used = candidate;
                break;
            }
            if (errno != EEXIST)
                break;
        }
    }
    close(dirFd);
    if (used.empty())
        return 0;
    if (finalPath)
        *finalPath = FolderPath() + "/" + used;
    return 1;
}

} // namespace velodar
