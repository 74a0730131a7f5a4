/*
 * Turns wire paths and peer-supplied names into checked component lists and opens such lists below
 * a base folder. Splitting checks the whole text against the CP949 bound and each component with
 * IsValidVirtualName. MapBeneath only joins the components into display text, while OpenBeneath
 * and OpenBeneathFd resolve them through OpenPrefix. OpenPrefix tries openat2 with RESOLVE_BENEATH
 * first. The first ENOSYS sets g_noOpenat2, the only shared state, and from then on every call in
 * the process uses the component-by-component no-follow walk.
 */
#include "engine/util/VirtualPath.h"

#include "platform/text/Cp949.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velodar {

namespace {

// Set once the kernel has shown it has no openat2; the no-follow walk then
// stands in for it.
std::atomic<bool> g_noOpenat2{false};

// Joins the first count parts with '/': {"a","b","c"} with count 2 gives "a/b".
std::string JoinParts(const std::vector<std::string>& parts, std::size_t count) {
    std::string rel;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            rel += '/';
        rel += parts[i];
    }
    return rel;
}

// Without openat2: every component opened on its own with O_NOFOLLOW, so no
// symbolic link is followed at all (stricter than RESOLVE_BENEATH).
int NoFollowWalk(int dirFd, const std::vector<std::string>& parts, std::size_t count, int flags, mode_t mode) {
    // With no parts the base itself is opened; "." is never a link, so O_NOFOLLOW is not needed.
    if (count == 0)
        return ::openat(dirFd, ".", flags | O_CLOEXEC, mode);
    int cur = dirFd;
    // Each intermediate directory is an O_PATH descriptor that is closed once the next one is
    // open; dirFd belongs to the caller and is never closed here.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const int next = ::openat(cur, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        if (cur != dirFd)
            ::close(cur);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        cur = next;
    }
    // The last component gets the caller's flags plus O_NOFOLLOW, so a link there is not followed
    // either.
    const int fd = ::openat(cur, parts[count - 1].c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int saved = errno;
    if (cur != dirFd)
        ::close(cur);
    errno = saved;
    return fd;
}

// Opens the first count parts below dirFd; the resolution may never leave
// dirFd, through ".." or a link.
int OpenPrefix(int dirFd, const std::vector<std::string>& parts, std::size_t count, int flags, mode_t mode) {
    if (!g_noOpenat2.load()) {
        // A count of 0 becomes ".", which opens dirFd itself, matching NoFollowWalk.
        const std::string rel = count == 0 ? std::string(".") : JoinParts(parts, count);
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
        // openat2 refuses a non-zero mode unless O_CREAT or O_TMPFILE is set, so the mode is
        // passed only then.
        how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
        // RESOLVE_BENEATH refuses ".." above dirFd and absolute or escaping links, though links
        // that stay below are followed; RESOLVE_NO_MAGICLINKS refuses /proc-style links.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd;
        do {
            fd = ::syscall(SYS_openat2, dirFd, rel.c_str(), &how, sizeof how);
        } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
        // Any result other than ENOSYS is the real answer; ENOSYS flips the flag once for all
        // threads.
        if (fd >= 0 || errno != ENOSYS)
            return static_cast<int>(fd);
        g_noOpenat2 = true;
    }
    return NoFollowWalk(dirFd, parts, count, flags, mode);
}

} // namespace

bool FitsVirtualPathBound(std::string_view path) {
    // A negative length is taken as having no CP949 form.
    const int length = Cp949Length(path);
    return length >= 0 && static_cast<std::size_t>(length) <= kVirtualPathMaxBytes;
}

bool IsValidVirtualName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass here as parts of UTF-8 sequences; whether they form a
        // sendable name is left to Cp949Length.
        if (u < 0x20 || u == 0x7F || c == '\\' || c == '/' || c == ':')
            return false;
    }
    return Cp949Length(name) >= 0;
}

bool SplitVirtualPath(std::string_view wirePath, std::vector<std::string>* parts) {
    if (parts == nullptr)
        return false;
    parts->clear();
    if (!FitsVirtualPathBound(wirePath))
        return false;
    // One leading backslash is optional; "" and "\" leave nothing and are refused.
    if (!wirePath.empty() && wirePath.front() == '\\')
        wirePath.remove_prefix(1);
    if (wirePath.empty())
        return false;
    // The result is built in a local vector, and parts was cleared above, so a refusal always
    // leaves parts empty.
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = wirePath.find('\\', start);
        // At the last part, npos is passed as the length, so substr takes the rest; a trailing
        // backslash yields an empty part, which is refused.
        const std::string_view part = wirePath.substr(start, end == std::string_view::npos ? end : end - start);
        if (!IsValidVirtualName(part))
            return false;
        out.emplace_back(part);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    *parts = std::move(out);
    return true;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLocal(EPeerName form) { return form == EPeerName::LocalFolder || form == EPeerName::LocalFile; }

bool IsFile(EPeerName form) { return form == EPeerName::LocalFile || form == EPeerName::RemoteFile; }

bool ReadPeerName(std::string_view text, EPeerName form, std::vector<std::string>* out) {
    if (!FitsVirtualPathBound(text))
        return false;
    if (form == EPeerName::Name) {
        if (!IsValidVirtualName(text))
            return false;
        out->emplace_back(text);
        return true;
    }
    if (text.empty())
        return false;
    const bool rooted = text.front() == '\\';
    // Local forms refuse a leading '\' or '/'; remote forms need a leading '\', and a leading '/'
    // is not enough.
    if (IsLocal(form) ? IsSeparator(text.front()) : !rooted)
        return false;
    bool lastSkipped = false;
    std::size_t start = 0;
    // The loop uses <= so that a trailing separator yields one last empty part; for "\Music\" as
    // RemoteFile that part sets lastSkipped and the file form is refused.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        const std::string_view part = text.substr(start, end - start);
        lastSkipped = part.empty() || part == ".";
        if (!lastSkipped) {
            if (!IsValidVirtualName(part))
                return false;
            out->emplace_back(part);
        }
        start = end + 1;
    }
    if (IsFile(form) && lastSkipped)
        return false;
    // A remote folder may be empty ("\" is the root); "\a.mp3" as RemoteFile gives one name and is
    // refused because a file must lie inside a shared folder.
    const std::size_t least = form == EPeerName::RemoteFile ? 2 : IsLocal(form) ? 1 : 0;
    return out->size() >= least;
}

} // namespace

bool SplitPeerName(std::string_view text, EPeerName form, std::vector<std::string>* parts) {
    std::vector<std::string> out;
    // ReadPeerName appends as it goes, so it works on a local vector and a refusal never leaves
    // partial names in *parts.
    const bool ok = ReadPeerName(text, form, &out);
    if (parts != nullptr) {
        if (ok)
            *parts = std::move(out);
        else
            parts->clear();
    }
    return ok;
}

bool MapBeneath(const std::string& baseFolder, std::string_view wireRelPath, std::string* localPath) {
    std::vector<std::string> parts;
    if (localPath == nullptr || baseFolder.empty() || !SplitVirtualPath(wireRelPath, &parts))
        return false;
    std::string out = baseFolder;
    // Trailing '/' characters are trimmed, but a lone "/" is kept: "/srv/" with "x\y" gives
    // "/srv/x/y", and "/" with "a" gives "/a".
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    for (const std::string& part : parts) {
        if (out.back() != '/')
            out += '/';
        out += part;
    }
    *localPath = std::move(out);
    return true;
}

int OpenBeneathFd(int baseFd, const std::vector<std::string>& parts, int flags, mode_t mode, bool createDirs) {
    for (const std::string& part : parts) {
        // Components are checked here as well, because parts may arrive without a split; EINVAL
        // comes back before any file system call.
        if (!IsValidVirtualName(part)) {
            errno = EINVAL;
            return -1;
        }
    }
    if (createDirs) {
        // Opens the first i parts (i = 0 is the base) and makes parts[i] inside them; for {a, b,
        // c.txt} it makes "a", then "a/b", and leaves the last part to the final open.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const int parent = OpenPrefix(baseFd, parts, i, O_PATH | O_DIRECTORY, 0);
            if (parent < 0)
                return -1;
            const int rc = ::mkdirat(parent, parts[i].c_str(), 0777);
            const int saved = errno;
            ::close(parent);
            // EEXIST is accepted even when the existing entry is a file; the next OpenPrefix or
            // the final open then fails with its own errno.
            if (rc != 0 && saved != EEXIST) {
                errno = saved;
                return -1;
            }
        }
    }
    return OpenPrefix(baseFd, parts, parts.size(), flags, mode);
}

int OpenBeneath(const std::string& baseFolder, const std::vector<std::string>& parts, int flags, mode_t mode,
                bool createDirs) {
    if (baseFolder.empty()) {
        errno = ENOENT;
        return -1;
    }
    // The base is opened following links, since the user chose it; only the parts below it are
    // confined.
    const int base = ::open(baseFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return -1;
    const int fd = OpenBeneathFd(base, parts, flags, mode, createDirs);
    // The errno from the open is kept across close so the caller sees the error of the refused
    // open, not of the cleanup.
    const int saved = errno;
    ::close(base);
    errno = saved;
    return fd;
}

} // namespace velodar
