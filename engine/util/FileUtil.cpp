#include "engine/util/FileUtil.h"

#include "engine/util/TextFormat.h"
#include "platform/os/ProgramFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velodar {

namespace {

// How many numbered names RenameToFreeName tries before it gives up.
constexpr int kMaxFreeNameTries = 9999;

// Opens for reading the way a check for an existing file must: never blocks
// on a FIFO, never becomes a controlling terminal. -1 for a folder.
int OpenReadable(const char* path, struct stat* st) {
    if (!path || !*path)
        return -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0 || S_ISDIR(st->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Moves without replacing: the kernel's no-replace rename where the file
// system has it, else a hard link (which fails on an existing name) and the
// removal of the old name. false with errno set on failure.
bool MoveNoReplace(const std::string& source, const std::string& target) {
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (link(source.c_str(), target.c_str()) != 0)
        return false;
    if (unlink(source.c_str()) != 0) {
        int saved = errno;
        unlink(target.c_str());
        errno = saved;
        return false;
    }
    return true;
}

} // namespace

int FileExists(const char* path) {
    struct stat st;
    int fd = OpenReadable(path, &st);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

int FileExists(const std::string& path) {
    return FileExists(path.c_str());
}

int GetFileSize64(const char* path, int64_t* out) {
    if (out)
        *out = 0;
    struct stat st;
    int fd = OpenReadable(path, &st);
    if (fd < 0)
        return 0;
    close(fd);
    if (out)
        *out = static_cast<int64_t>(st.st_size);
    return 1;
}

int GetFileSize64(const std::string& path, int64_t* out) {
    return GetFileSize64(path.c_str(), out);
}

int IsDirectory(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int IsDirectory(const std::string& path) {
    return IsDirectory(path.c_str());
}

int MakeDirs(const char* path) {
    if (!path || !*path)
        return 0;
    std::string p(path);
    for (size_t pos = p.find('/', 1); pos != std::string::npos; pos = p.find('/', pos + 1))
        mkdir(p.substr(0, pos).c_str(), 0777);
    mkdir(p.c_str(), 0777);
    return IsDirectory(p);
}

int WriteAll(int fd, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, next, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        next += n;
        size -= static_cast<size_t>(n);
    }
    return 1;
}

int MakeDirs(const std::string& path) {
    return MakeDirs(path.c_str());
}

int RenameToFreeName(const std::string& source, const std::string& target, std::string* outPath) {
    struct stat st;
    if (source.empty() || target.empty() || lstat(source.c_str(), &st) != 0)
        return 0;

    if (MoveNoReplace(source, target)) {
        if (outPath)
            *outPath = target;
        return 1;
    }
    if (errno != EEXIST)
        return 0;

    size_t slash = target.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = target.rfind('.');
    if (dot == std::string::npos || dot <= nameStart)
        dot = target.size();
    std::string stem = target.substr(0, dot);
    std::string ext = target.substr(dot);

    for (int n = 1; n <= kMaxFreeNameTries; ++n) {
        std::string candidate = stem + "(" + std::to_string(n) + ")" + ext;
        if (MoveNoReplace(source, candidate)) {
            if (outPath)
                *outPath = candidate;
            return 1;
        }
        // Only a taken name is worth another number; anything else (a
        // missing folder, no permission, a name too long) fails for all.
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

int RenameToFreeName(const char* source, const char* target, char* outName) {
    if (!source || !target)
        return 0;
    std::string used;
    if (!RenameToFreeName(std::string(source), std::string(target), &used))
        return 0;
    if (outName)
        CopyToBuffer(used, outName, kPathBufferSize);
    return 1;
}

std::string GetModuleFolder() {
    return GetProgramFolder();
}

int GetModuleFolder(char* buffer, size_t bufferSize) {
    if (!buffer || bufferSize == 0)
        return 0;
    std::string folder = GetProgramFolder();
    if (folder.size() >= bufferSize) {
        buffer[0] = '\0';
        return 0;
    }
    CopyToBuffer(folder, buffer, bufferSize);
    return 1;
}

int SetCurrentDirToExe() {
    return SetCurrentDirToProgramFolder() ? 1 : 0;
}

} // namespace velodar
