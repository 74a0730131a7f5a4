#pragma once
// How a window's reads and writes of a database file run ("registry.db",
// "velodar.dat"): each step is tried, and while another process holds its
// file it is tried again, for at most its bound, without any lock held
// between the tries. Whether the window thread waits meanwhile is the
// runner's choice: CWaitingDatabaseSteps runs everything on the caller's
// thread (tests, tools); the windows use CHeldFileSteps, which hands a step
// that found its file held to a worker thread.
//
// A step may be run several times: one that met a held file must have left
// nothing half done (its writes in one transaction) and reports through
// what it captured, not through the window's members. `done` runs on the
// window thread after the step's last run: ok false when its file stayed
// held for the whole bound.

#include <functional>

namespace velodar {

// Bounds of the windows' steps: the registry's own wait, and the
// database's (g_Timing.databaseStepBoundMs: long enough for a backup or a
// viewer that holds the file a while, and tests shorten it).
inline constexpr int kRegistryStepBoundMs = 10000;
int DatabaseStepBoundMs();

class IDatabaseSteps {
public:
    virtual ~IDatabaseSteps() = default;
    virtual void Run(std::function<void()> step, int boundMs, std::function<void(bool ok)> done) = 0;
};

class CWaitingDatabaseSteps : public IDatabaseSteps {
public:
    void Run(std::function<void()> step, int boundMs, std::function<void(bool ok)> done) override;
    // The one every presenter without a runner of its own uses.
    static CWaitingDatabaseSteps& Shared();
};

} // namespace velodar
