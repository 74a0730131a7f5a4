#pragma once
// When the next piece of a served download may go. A download is paced at
// one piece per period; the pieces start at absolute deadlines (start + k x
// period on the steady clock), so the time spent reading and sending and
// the overshoot of every sleep do not add up to a slower rate. There is no
// catch-up burst: a piece that is ready only after its deadline goes at
// once and the schedule starts again from that moment, so two pieces never
// start inside one period, however long a stall was.
//
// One object per download, used by its session thread only.

#include <chrono>

namespace velodar {

// The clock a schedule reads and sleeps on; tests give a fake one.
class IPaceClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~IPaceClock() = default;
    virtual TimePoint Now() = 0;
    // Returns at or after the deadline.
    virtual void SleepUntil(TimePoint deadline) = 0;
};

// The steady clock, sleeping against absolute deadlines.
IPaceClock& SteadyPaceClock();

class CPieceSchedule {
public:
    using TimePoint = IPaceClock::TimePoint;

    explicit CPieceSchedule(IPaceClock& clock = SteadyPaceClock()) : m_clock(clock) {}

    // Waits until the next piece may start, `period` after the start of the
    // one before (the first starts at once), and returns that start. A zero
    // or negative period never waits. The period may change from piece to
    // piece (the speed setting is read for each).
    TimePoint WaitForNextPiece(std::chrono::nanoseconds period);

    // The period of one piece at the speed setting limit (0..10): the
    // served download's 2 x limit + 1 milliseconds.
    static std::chrono::nanoseconds PeriodFor(int limitSpeed);

private:
    IPaceClock& m_clock;
    bool m_started = false;
    TimePoint m_last{};
};

} // namespace velodar
