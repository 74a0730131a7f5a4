#pragma once
// Waiting for a database file that another process holds locked.
//
// Every SQLite connection of the program ("registry.db", "velodar.dat")
// waits through HeldFileBusyHandler: normally up to the connection's bound,
// as a busy time-out would. On a thread inside a CHeldFileTry, though, a
// statement that finds the file held gives up at once and the try records
// it, so such a thread never sleeps while it holds a lock of its own. The
// wait then happens in TryBetweenHolds, between the tries, with no lock
// held: the window thread tries once and hands the rest to a worker, and a
// worker's wait never holds up anybody else's calls.

#include <atomic>
#include <functional>

namespace velodar {

// While one lives on this thread, held files are not waited for here.
// Tries nest; Met() tells whether any statement on this thread found its
// file held since this try began.
class CHeldFileTry {
public:
    CHeldFileTry();
    ~CHeldFileTry();
    CHeldFileTry(const CHeldFileTry&) = delete;
    CHeldFileTry& operator=(const CHeldFileTry&) = delete;

    bool Met() const;
    // Whether this thread is inside a try now.
    static bool Active();

private:
    bool m_outerMet; // what the enclosing try had met before this one
};

// The busy handler of a connection (sqlite3_busy_handler): `boundMs` is the
// connection's longest wait, given as the handler's argument. Inside a try
// it gives up at once (0) and marks the try; otherwise it sleeps in short
// steps until the bound passed since the first call for this lock.
int HeldFileBusyHandler(void* boundMs, int count);
// A statement came back busy without asking the handler (SQLite does that
// where waiting could not help): inside a try it counts as met.
void NoteHeldFile();
// The argument to give HeldFileBusyHandler for a bound.
inline void* HeldFileBound(int boundMs) {
    return reinterpret_cast<void*>(static_cast<long>(boundMs));
}

// Runs `attempt` inside a try, and again every 50 ms while it met a held
// file, until boundMs passed or *stop (when given) is set. true when the
// last attempt met no held file; false when the bound passed or it was
// stopped first. The attempt takes and releases its own locks: nothing is
// held between attempts, so one that met a held file must have left
// nothing half done (a write in one transaction, rolled back).
bool TryBetweenHolds(const std::function<void()>& attempt, int boundMs,
                     const std::atomic<bool>* stop = nullptr);
// The same, ending once `stopped` says so (asked between the tries): for a
// worker whose own run flag ends its waits.
bool TryBetweenHolds(const std::function<void()>& attempt, int boundMs, const std::function<bool()>& stopped);

// The stop of this thread's waits for a held file, for the calls that wait
// on their own (a database call on a worker, which knows nothing of the
// worker): while one lives on the thread, ThreadStopped() asks its test.
// They nest; the innermost one is asked.
class CHeldFileStop {
public:
    explicit CHeldFileStop(std::function<bool()> stopped);
    ~CHeldFileStop();
    CHeldFileStop(const CHeldFileStop&) = delete;
    CHeldFileStop& operator=(const CHeldFileStop&) = delete;

    // Whether this thread's stop came; false without one.
    static bool ThreadStopped();

private:
    std::function<bool()> m_stopped;
    CHeldFileStop* m_outer;
};

} // namespace velodar
