// The pacing schedule of served downloads, on a clock the test moves.

#include "engine/fileserver/PieceSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace velodar {
namespace {

using namespace std::chrono_literals;
using TimePoint = IPaceClock::TimePoint;

// Time stands still until the test or a sleep moves it; every sleep wakes
// `overshoot` after its deadline, as a real one does.
class CFakeClock : public IPaceClock {
public:
    TimePoint Now() override { return now; }
    void SleepUntil(TimePoint deadline) override {
        sleeps.push_back(deadline);
        if (deadline > now)
            now = deadline + overshoot;
    }

    TimePoint now = TimePoint(1000s);
    std::chrono::nanoseconds overshoot{0};
    std::vector<TimePoint> sleeps;
};

TEST(PieceSchedule, PeriodIsTwiceTheLimitPlusOneMillisecond) {
    EXPECT_EQ(CPieceSchedule::PeriodFor(0), 1ms);
    EXPECT_EQ(CPieceSchedule::PeriodFor(5), 11ms);
    EXPECT_EQ(CPieceSchedule::PeriodFor(10), 21ms);
    EXPECT_EQ(CPieceSchedule::PeriodFor(-3), 1ms);
    EXPECT_EQ(CPieceSchedule::PeriodFor(99), 21ms);
}

TEST(PieceSchedule, PiecesStartAtAbsoluteDeadlinesWhateverTheOvershootAndWork) {
    CFakeClock clock;
    clock.overshoot = 80us; // what a 1 ms sleep overshoots by here
    CPieceSchedule schedule(clock);
    const TimePoint start = clock.now;
    EXPECT_EQ(schedule.WaitForNextPiece(5ms), start); // the first goes at once
    EXPECT_TRUE(clock.sleeps.empty());
    for (int k = 1; k <= 1000; ++k) {
        clock.now += 300us; // reading and sending the piece
        const TimePoint at = schedule.WaitForNextPiece(5ms);
        ASSERT_EQ(at, start + k * 5ms) << k;
        ASSERT_EQ(clock.sleeps.back(), start + k * 5ms) << k;
    }
    // Neither the work nor the overshoot accumulated: the thousandth piece
    // went one overshoot after its deadline, not a thousand.
    EXPECT_EQ(clock.now, start + 1000 * 5ms + 80us);
}

TEST(PieceSchedule, ALatePieceGoesAtOnceAndTheScheduleStartsAgainFromNow) {
    CFakeClock clock;
    CPieceSchedule schedule(clock);
    const TimePoint start = clock.now;
    schedule.WaitForNextPiece(10ms);
    clock.now += 2ms;
    EXPECT_EQ(schedule.WaitForNextPiece(10ms), start + 10ms);
    // A stall of 45 ms: the next piece is late and goes without a sleep.
    clock.now += 45ms;
    const std::size_t sleeps = clock.sleeps.size();
    const TimePoint late = clock.now;
    EXPECT_EQ(schedule.WaitForNextPiece(10ms), late);
    EXPECT_EQ(clock.sleeps.size(), sleeps);
    // The missed deadlines are not made up: the one after waits a whole
    // period from the late piece.
    clock.now += 1ms;
    EXPECT_EQ(schedule.WaitForNextPiece(10ms), late + 10ms);
    EXPECT_EQ(clock.sleeps.back(), late + 10ms);
    // A piece exactly at its deadline is on time.
    clock.now = late + 20ms;
    EXPECT_EQ(schedule.WaitForNextPiece(10ms), late + 20ms);
}

TEST(PieceSchedule, NeverTwoPiecesInsideOnePeriodAfterStalls) {
    CFakeClock clock;
    clock.overshoot = 30us;
    CPieceSchedule schedule(clock);
    const std::chrono::nanoseconds period = 3ms;
    std::vector<TimePoint> starts;
    // Work of varying length, with a stall of several periods now and then.
    const std::chrono::microseconds work[] = {100us, 2900us, 9000us, 50us, 3000us, 31000us, 0us, 1us, 2999us};
    for (int i = 0; i < 500; ++i) {
        clock.now += work[i % std::size(work)];
        starts.push_back(schedule.WaitForNextPiece(period));
    }
    for (std::size_t i = 1; i < starts.size(); ++i)
        ASSERT_GE(starts[i] - starts[i - 1], period) << i;
}

TEST(PieceSchedule, APeriodChangeTakesEffectAtTheNextPiece) {
    CFakeClock clock;
    CPieceSchedule schedule(clock);
    const TimePoint start = clock.now;
    schedule.WaitForNextPiece(1ms);
    EXPECT_EQ(schedule.WaitForNextPiece(1ms), start + 1ms);
    EXPECT_EQ(schedule.WaitForNextPiece(21ms), start + 22ms);
    EXPECT_EQ(schedule.WaitForNextPiece(1ms), start + 23ms);
    // No period: never a sleep.
    const std::size_t sleeps = clock.sleeps.size();
    EXPECT_EQ(schedule.WaitForNextPiece(0ns), clock.now);
    EXPECT_EQ(clock.sleeps.size(), sleeps);
}

TEST(PieceSchedule, TheSteadyClockSleepsUntilTheDeadline) {
    IPaceClock& clock = SteadyPaceClock();
    const TimePoint deadline = clock.Now() + 2ms;
    clock.SleepUntil(deadline);
    EXPECT_GE(clock.Now(), deadline);
    clock.SleepUntil(TimePoint{}); // long past: returns at once
}

} // namespace
} // namespace velodar
