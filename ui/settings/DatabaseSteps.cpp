/*
 * Runs each step wholly on the caller's thread through TryBetweenHolds with its bound, then passes
 * the result to done if one was given; Shared is one function-local instance.
 */
#include "ui/settings/DatabaseSteps.h"

#include "engine/core/EngineTiming.h"
#include "platform/sync/HeldFileWait.h"

namespace velodar {

int DatabaseStepBoundMs() { return g_Timing.databaseStepBoundMs.load(); }

void CWaitingDatabaseSteps::Run(std::function<void()> step, int boundMs, std::function<void(bool ok)> done) {
    const bool ok = TryBetweenHolds(step, boundMs);
    if (done)
        done(ok);
}

CWaitingDatabaseSteps& CWaitingDatabaseSteps::Shared() {
    static CWaitingDatabaseSteps steps;
    return steps;
}

} // namespace velodar
