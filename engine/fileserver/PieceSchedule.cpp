#include "engine/fileserver/PieceSchedule.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace velodar {

namespace {

class CSteadyPaceClock : public IPaceClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }

    void SleepUntil(TimePoint deadline) override {
        // The steady clock is CLOCK_MONOTONIC: sleeping to an absolute time
        // on it wakes at the deadline, never a whole sleep's overshoot late
        // again and again.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
        if (ns <= 0)
            return;
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(ns / 1000000000);
        ts.tv_nsec = static_cast<long>(ns % 1000000000);
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
};

} // namespace

IPaceClock& SteadyPaceClock() {
    static CSteadyPaceClock clock;
    return clock;
}

std::chrono::nanoseconds CPieceSchedule::PeriodFor(int limitSpeed) {
    const int limit = std::clamp(limitSpeed, 0, 10);
    return std::chrono::milliseconds(2 * limit + 1);
}

CPieceSchedule::TimePoint CPieceSchedule::WaitForNextPiece(std::chrono::nanoseconds period) {
    const TimePoint now = m_clock.Now();
    if (!m_started || period <= std::chrono::nanoseconds::zero()) {
        m_started = true;
        m_last = now;
        return now;
    }
    const TimePoint deadline = m_last + period;
    if (now >= deadline) {
        // Late: this piece goes now and the schedule starts again from here.
        m_last = now;
        return now;
    }
    m_clock.SleepUntil(deadline);
    m_last = deadline;
    return deadline;
}

} // namespace velodar
