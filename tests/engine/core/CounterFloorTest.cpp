#include "engine/core/CounterFloor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velodar {
namespace {

TEST(CounterFloorTest, StopsAtZero) {
    struct Case {
        int start;
        int decrements;
        int end;
    } cases[] = {{3, 1, 2}, {1, 1, 0}, {0, 1, 0}, {2, 5, 0}, {-4, 1, -4}};
    for (const Case& c : cases) {
        std::atomic<int> counter{c.start};
        for (int i = 0; i < c.decrements; ++i)
            DecrementFloor(counter);
        EXPECT_EQ(counter.load(), c.end) << c.start << " - " << c.decrements;
    }
}

// More decrements than the counter holds, from many threads at once: each
// value is taken by exactly one thread and the counter ends at zero.
TEST(CounterFloorTest, RacingDecrementsEndAtZero) {
    constexpr int kThreads = 8;
    constexpr int kEach = 5000;
    std::atomic<int> counter{kThreads * kEach / 2};
    std::atomic<int> seenNegative{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                DecrementFloor(counter);
                if (counter.load() < 0)
                    ++seenNegative;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(seenNegative.load(), 0);
}

// Sessions count themselves in and out while another thread zeroes the
// counter now and then, as the connection reset does: never below zero.
TEST(CounterFloorTest, ResetWhileSessionsRunNeverGoesNegative) {
    constexpr int kThreads = 6;
    constexpr int kEach = 20000;
    std::atomic<int> counter{0};
    std::atomic<bool> done{false};
    std::atomic<int> lowest{0};
    std::thread resetter([&] {
        while (!done.load()) {
            counter = 0;
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                ++counter;
                DecrementFloor(counter);
                const int now = counter.load();
                int low = lowest.load();
                while (now < low && !lowest.compare_exchange_weak(low, now)) {
                }
            }
        });
    for (auto& t : threads)
        t.join();
    done = true;
    resetter.join();
    EXPECT_GE(lowest.load(), 0);
    EXPECT_GE(counter.load(), 0);
}

} // namespace
} // namespace velodar
