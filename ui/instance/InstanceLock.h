#pragma once
// The kernel lock that makes one copy of the program the first. An exclusive
// flock on a file, held through an open descriptor until the process ends:
// the kernel drops it with the process however that ends (a crash or a
// SIGKILL included), so nothing stale can keep the next start from being
// first. The descriptor is close-on-exec, so a program started from here
// (the patcher) never inherits the lock.

#include <string>

namespace velodar {

class CInstanceLock {
public:
    enum class Result {
        Acquired,     // this process holds the lock now
        HeldElsewhere,// another process holds it
        Failed,       // the file could not be opened or locked; see Error()
    };

    CInstanceLock() = default;
    ~CInstanceLock(); // releases the lock
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Opens (creating, mode 0600, never through a symbolic link) the file at
    // `path` and tries to lock it without waiting. Once Acquired, later calls
    // return Acquired again.
    Result Acquire(const std::string& path);

    bool Held() const { return m_fd >= 0; }
    const std::string& Error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

} // namespace velodar
