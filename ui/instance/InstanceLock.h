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
    // Replaces the file's contents with `text` while the lock is held (the
    // holder says where it listens). False when not held or not written.
    bool Record(const std::string& text);
    // What the holder of the lock at `path` recorded; empty when nobody
    // holds it now (or it recorded nothing). Takes no lock itself for
    // longer than the look.
    static std::string HolderRecord(const std::string& path);
    const std::string& Error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

} // namespace velodar
