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
    if (m_fd >= 0)
        return Result::Acquired;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = "cannot open " + path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    int rc;
    do {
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

} // namespace velodar
