/*
 * Takes an exclusive, non-waiting flock on a file and holds it through the descriptor in m_fd,
 * which the destructor closes to let it go. Record works only after Acquire has succeeded, and
 * rewrites the file with the holder's text. HolderRecord is the reading side: a process that does
 * not hold the lock can use it to get that text.
 */
#include "ui/instance/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velodar {

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

CInstanceLock::Result CInstanceLock::Acquire(const std::string& path) {
    // A second open of the same file would get its own flock, and that would fail against the one
    // already held.
    if (m_fd >= 0)
        return Result::Acquired;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = "cannot open " + path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    int rc;
    do {
        // With LOCK_NB a held lock fails at once with EWOULDBLOCK, and only EINTR is retried.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Result::HeldElsewhere;
        m_error = "cannot lock " + path + ": " + std::strerror(err);
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}

bool CInstanceLock::Record(const std::string& text) {
    // Truncating first means a shorter text leaves no tail of an older one behind.
    if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0)
        return false;
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::pwrite(m_fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string CInstanceLock::HolderRecord(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    std::string text;
    // Held by someone else: a try of our own fails.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char buf[1024];
        ssize_t n;
        // The cap is checked before each read, so up to 5119 bytes may be kept.
        while (text.size() < 4096 && (n = ::read(fd, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

} // namespace velodar
