/*
 * Decides from a file's first bytes whether it can run here. One read of up to 256 bytes feeds two
 * tests. The first matches an ELF header against the running program's own, read once from
 * /proc/self/exe. The second checks a "#!" line, whose interpreter must exist as a runnable
 * regular file.
 */
#include "engine/update/ExecutableCheck.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velodar {

namespace {

// The identification bytes and the type and machine fields that follow them
// (the same offsets for 32- and 64-bit files).
constexpr size_t kHeadBytes = EI_NIDENT + 4;

bool ReadHead(const char* path, unsigned char* head, size_t size, size_t* got) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only one read is made, so a short file yields fewer bytes and each test checks the count.
    ssize_t n = read(fd, head, size);
    close(fd);
    if (n < 0)
        return false;
    *got = static_cast<size_t>(n);
    return true;
}

uint16_t Field16(const unsigned char* p, bool littleEndian) {
    return littleEndian ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

bool IsElfLikeOurs(const unsigned char* head, size_t got) {
    static unsigned char own[kHeadBytes];
    static size_t ownGot = 0;
    // Static, so the running program's header is read on the first call only. If that read gives
    // fewer than kHeadBytes bytes, every ELF check fails.
    static const bool ownRead = ReadHead("/proc/self/exe", own, sizeof own, &ownGot) && ownGot == kHeadBytes;
    if (!ownRead || got < kHeadBytes || std::memcmp(head, ELFMAG, SELFMAG) != 0)
        return false;
    if (head[EI_CLASS] != own[EI_CLASS] || head[EI_DATA] != own[EI_DATA])
        return false;
    const bool little = head[EI_DATA] == ELFDATA2LSB;
    const uint16_t type = Field16(head + EI_NIDENT, little);
    const uint16_t machine = Field16(head + EI_NIDENT + 2, little);
    // Our own machine field is read with the file's byte order, which matched ours above.
    return (type == ET_EXEC || type == ET_DYN) && machine == Field16(own + EI_NIDENT + 2, little);
}

bool IsRunnableScript(const unsigned char* head, size_t got) {
    if (got < 3 || head[0] != '#' || head[1] != '!')
        return false;
    std::string line(reinterpret_cast<const char*>(head) + 2, got - 2);
    line = line.substr(0, line.find('\n'));
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] != '/')
        return false;
    // When no blank follows the path, npos minus start exceeds the rest and substr takes the line
    // to its end; "#!/bin/sh -e" yields "/bin/sh".
    std::string interpreter = line.substr(start, line.find_first_of(" \t\r", start) - start);
    struct stat st;
    return stat(interpreter.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(interpreter.c_str(), X_OK) == 0;
}

} // namespace

bool IsExecutableForThisMachine(const std::string& path) {
    unsigned char head[256];
    size_t got = 0;
    // A "#!" line longer than the 256 bytes read is judged on its cut-off part.
    if (!ReadHead(path.c_str(), head, sizeof head, &got))
        return false;
    return IsElfLikeOurs(head, got) || IsRunnableScript(head, got);
}

} // namespace velodar
