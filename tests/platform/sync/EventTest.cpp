/*
 * Checks CEvent's reset modes and a cross-thread wake. An event built with (false, true) passes
 * one zero-timeout wait and then refuses the next. One built with (true, false) stays signalled
 * across waits until Reset. A Set on this thread ends a Wait on another.
 */
#include "platform/sync/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using velodar::CEvent;

TEST(Event, AutoResetReleasesOneWaitThenResets) {
    CEvent ev(false, true);
    EXPECT_TRUE(ev.Wait(0ms));
    EXPECT_FALSE(ev.Wait(0ms));
}

TEST(Event, ManualResetStaysSetUntilReset) {
    CEvent ev(true, false);
    EXPECT_FALSE(ev.Wait(1ms));
    ev.Set();
    EXPECT_TRUE(ev.Wait(0ms));
    EXPECT_TRUE(ev.Wait(0ms));
    ev.Reset();
    EXPECT_FALSE(ev.Wait(0ms));
}

TEST(Event, SetFromAnotherThreadWakesWaiter) {
    CEvent ev;
    std::atomic<bool> woke{false};
    std::thread t([&] { woke = ev.Wait(10s); });
    // The pause gives the worker time to block in Wait before Set comes.
    std::this_thread::sleep_for(5ms);
    ev.Set();
    t.join();
    EXPECT_TRUE(woke);
}
