// The command thread: commands run one at a time in order, each end is
// reported with its ticket, and the stop is bounded by a command that hangs.

#include "app/CommandThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/EventSink.h"
#include "support/WaitFor.h"

using namespace velodar;

namespace {

class DoneSink : public IEventSink {
public:
    // Called on the command thread, so each end is stored under the lock, and Done hands back a
    // copy.
    void OnCommandDone(std::uint32_t ticket, int command, int result) override {
        std::lock_guard lock(m_lock);
        done.push_back({ticket, command, result});
    }
    struct CDone {
        std::uint32_t ticket;
        int command;
        int result;
    };
    std::vector<CDone> Done() {
        std::lock_guard lock(m_lock);
        return done;
    }

private:
    std::mutex m_lock;
    std::vector<CDone> done;
};

class CommandThreadTest : public ::testing::Test {
protected:
    void SetUp() override { SetEventSink(&sink); }
    void TearDown() override { SetEventSink(nullptr); }
    DoneSink sink;
};

} // namespace

TEST_F(CommandThreadTest, RunsInOrderOffTheCallerAndReportsEachTicket) {
    CCommandThread commands;
    // A Post before Start returns ticket 0, and that command never runs.
    EXPECT_EQ(commands.Post(1, [] { return 1; }), 0u) << "nothing runs before Start";
    commands.Start();
    const auto caller = std::this_thread::get_id();
    std::mutex lock;
    std::vector<int> order;
    std::atomic<bool> offCaller{true};
    std::vector<std::uint32_t> tickets;
    for (int i = 0; i < 5; ++i) {
        // Each command records its index and whether it ran on the caller's thread. It returns i *
        // 2 so that each reported result can be matched to its command.
        tickets.push_back(commands.Post(10 + i, [&, i] {
            if (std::this_thread::get_id() == caller)
                offCaller = false;
            std::lock_guard l(lock);
            order.push_back(i);
            return i * 2;
        }));
    }
    ASSERT_TRUE(test::WaitFor([&] { return sink.Done().size() == 5; }));
    EXPECT_TRUE(offCaller.load());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    const auto done = sink.Done();
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(tickets[i], 0u);
        // Ends arrive in posting order, so the i-th end carries the i-th ticket and command 10 +
        // i.
        EXPECT_EQ(done[i].ticket, tickets[i]);
        EXPECT_EQ(done[i].command, 10 + i);
        EXPECT_EQ(done[i].result, i * 2);
    }
    EXPECT_TRUE(commands.Stop(20000));
    EXPECT_EQ(commands.Post(1, [] { return 1; }), 0u) << "nothing runs after Stop";
}

TEST_F(CommandThreadTest, StopIsBoundedByAHangingCommandAndDropsTheRest) {
    CCommandThread commands;
    commands.Start();
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::atomic<bool> laterRan{false};
    // Holds the command thread in a loop until release is set, so that Stop meets a command that
    // does not return.
    commands.Post(1, [&] {
        started = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    });
    commands.Post(2, [&] {
        laterRan = true;
        return 1;
    });
    ASSERT_TRUE(test::WaitFor([&] { return started.load(); }));
    const auto before = std::chrono::steady_clock::now();
    // Stop(100) returns false while the command hangs, yet returns within seconds instead of
    // waiting for the command.
    EXPECT_FALSE(commands.Stop(100));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    release = true;
    // After the release, a second Stop succeeds. The command queued behind the hanging one was
    // dropped and never ran.
    EXPECT_TRUE(commands.Stop(20000));
    EXPECT_FALSE(laterRan.load());
    // It starts again after a stop.
    commands.Start();
    EXPECT_NE(commands.Post(3, [] { return 7; }), 0u);
    ASSERT_TRUE(test::WaitFor([&] { return !sink.Done().empty() && sink.Done().back().result == 7; }));
}
