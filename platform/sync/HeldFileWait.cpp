/*
 * Keeps per-thread state so a database busy handler either sleeps in growing steps up to a bound
 * or, inside a try, gives up at once and marks the try as having met a held file. Tries nest by
 * saving the outer flag and merging it back on exit, and stops nest as a per-thread chain.
 * TryBetweenHolds repeats an attempt, each time in a fresh try, with 50 ms sleeps between, until
 * one meets no held file, the bound passes or a stop is seen.
 */
#include "platform/sync/HeldFileWait.h"

#include <chrono>
#include <thread>
#include <utility>

namespace velodar {

namespace {

thread_local int t_depth = 0;
thread_local bool t_met = false;
// When the current wait of a connection outside a try began.
thread_local std::chrono::steady_clock::time_point t_waitStart;
thread_local CHeldFileStop* t_stop = nullptr;

constexpr auto kRetryStep = std::chrono::milliseconds(50);

} // namespace

// Clears t_met so Met() reports only this try; the destructor ORs the saved value back, so an
// enclosing try still sees what this one met.
CHeldFileTry::CHeldFileTry() : m_outerMet(t_met) {
    ++t_depth;
    t_met = false;
}

CHeldFileTry::~CHeldFileTry() {
    --t_depth;
    t_met = t_met || m_outerMet;
}

bool CHeldFileTry::Met() const { return t_met; }

bool CHeldFileTry::Active() { return t_depth > 0; }

CHeldFileStop::CHeldFileStop(std::function<bool()> stopped) : m_stopped(std::move(stopped)), m_outer(t_stop) {
    t_stop = this;
}

CHeldFileStop::~CHeldFileStop() { t_stop = m_outer; }

bool CHeldFileStop::ThreadStopped() { return t_stop && t_stop->m_stopped && t_stop->m_stopped(); }

int HeldFileBusyHandler(void* boundMs, int count) {
    if (t_depth > 0) {
        t_met = true;
        return 0;
    }
    const auto now = std::chrono::steady_clock::now();
    // SQLite passes count 0 on the first call for a lock, so the bound is measured afresh for each
    // lock.
    if (count == 0)
        t_waitStart = now;
    const auto bound = std::chrono::milliseconds(reinterpret_cast<long>(boundMs));
    if (now - t_waitStart >= bound)
        return 0;
    // Short steps first, as a lock is most often let go soon.
    const auto step = std::chrono::milliseconds(count < 10 ? 1 + count * 2 : 25);
    std::this_thread::sleep_for(step);
    return 1;
}

void NoteHeldFile() {
    if (t_depth > 0)
        t_met = true;
}

bool TryBetweenHolds(const std::function<void()>& attempt, int boundMs, const std::atomic<bool>* stop) {
    return TryBetweenHolds(attempt, boundMs, [stop] { return stop && stop->load(); });
}

bool TryBetweenHolds(const std::function<void()>& attempt, int boundMs, const std::function<bool()>& stopped) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        bool met = false;
        {
            CHeldFileTry held;
            attempt();
            met = held.Met();
        }
        if (!met)
            return true;
        if (std::chrono::steady_clock::now() >= until || stopped())
            return false;
        std::this_thread::sleep_for(kRetryStep);
        // Asking again after the sleep ends the loop without one more attempt.
        if (stopped())
            return false;
    }
}

} // namespace velodar
