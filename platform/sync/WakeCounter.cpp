/*
 * Wraps a non-blocking eventfd: Raise adds one to its counter, Take reads and clears the whole
 * count in one read, and Open keeps a descriptor it already holds.
 */
#include "platform/sync/WakeCounter.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace velodar {

CWakeCounter::CWakeCounter(bool open) {
    if (open)
        Open();
}

CWakeCounter::~CWakeCounter() { Close(); }

bool CWakeCounter::Open() {
    if (m_fd < 0)
        m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return m_fd >= 0;
}

void CWakeCounter::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void CWakeCounter::Raise() const {
    if (m_fd < 0)
        return;
    const std::uint64_t one = 1;
    (void)!::write(m_fd, &one, sizeof one);
}

std::uint64_t CWakeCounter::Take() const {
    std::uint64_t count = 0;
    // A failed read, such as when nothing was raised, reports 0.
    if (m_fd >= 0 && ::read(m_fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
        count = 0;
    return count;
}

} // namespace velodar
