#pragma once
// A counter one thread raises to end another's wait in poll(): the waiter
// puts Fd() beside its sockets, and takes the wakes once it saw them.
// Raise and Take are safe from any thread; Open and Close are for the owner.

#include <cstdint>

namespace velodar {

class CWakeCounter {
public:
    // Opens the counter at once unless told otherwise.
    explicit CWakeCounter(bool open = true);
    ~CWakeCounter();

    CWakeCounter(const CWakeCounter&) = delete;
    CWakeCounter& operator=(const CWakeCounter&) = delete;

    // False when the system gave no counter (then Raise and Take do nothing).
    bool Open();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // What to wait on, or -1 while closed.
    int Fd() const { return m_fd; }

    // One more wake; a full counter (never in practice) stays readable.
    void Raise() const;
    // The wakes raised since the last take (0 when none), leaving none.
    std::uint64_t Take() const;

private:
    int m_fd = -1;
};

} // namespace velodar
