// The wake counter: wakes raised on one thread end a poll on another and
// are taken whole; a closed counter neither wakes nor blocks.

#include <gtest/gtest.h>

#include <poll.h>

#include <thread>

#include "platform/sync/WakeCounter.h"

namespace velodar {
namespace {

bool Readable(const CWakeCounter& counter, int waitMs) {
    pollfd p{counter.Fd(), POLLIN, 0};
    return ::poll(&p, 1, waitMs) == 1 && (p.revents & POLLIN);
}

TEST(WakeCounter, WakesFromAnotherThreadEndTheWaitAndAreTakenWhole) {
    CWakeCounter counter;
    ASSERT_TRUE(counter.IsOpen());
    EXPECT_FALSE(Readable(counter, 0));
    EXPECT_EQ(counter.Take(), 0u);

    std::thread raiser([&counter] {
        counter.Raise();
        counter.Raise();
        counter.Raise();
    });
    raiser.join();
    EXPECT_TRUE(Readable(counter, 20000));
    EXPECT_EQ(counter.Take(), 3u);
    EXPECT_FALSE(Readable(counter, 0));
}

TEST(WakeCounter, AClosedCounterDoesNothingAndOpensAgain) {
    CWakeCounter counter(false);
    EXPECT_FALSE(counter.IsOpen());
    EXPECT_EQ(counter.Fd(), -1);
    counter.Raise();
    EXPECT_EQ(counter.Take(), 0u);

    ASSERT_TRUE(counter.Open());
    const int fd = counter.Fd();
    EXPECT_TRUE(counter.Open());
    EXPECT_EQ(counter.Fd(), fd); // opening twice keeps the one counter
    counter.Raise();
    counter.Close();
    EXPECT_FALSE(counter.IsOpen());
    EXPECT_EQ(counter.Take(), 0u);
}

} // namespace
} // namespace velodar
