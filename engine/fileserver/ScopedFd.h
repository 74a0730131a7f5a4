#pragma once
// A file descriptor closed when its holder goes out of scope.

#include <unistd.h>

namespace velodar {

class CScopedFd {
public:
    explicit CScopedFd(int fd = -1) : m_fd(fd) {}
    ~CScopedFd() { Reset(); }
    CScopedFd(const CScopedFd&) = delete;
    CScopedFd& operator=(const CScopedFd&) = delete;

    int Get() const { return m_fd; }
    bool Ok() const { return m_fd >= 0; }
    void Reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

} // namespace velodar
