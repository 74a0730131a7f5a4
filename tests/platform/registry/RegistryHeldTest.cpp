// The registry while another process holds its file (an exclusive
// transaction on a second connection, as sqlite3 from a shell takes it):
// a call inside a try gives up at once and the try says so; tries between
// holds read the value once the hold ends, give up after their bound or
// when stopped; outside a try a call waits for the hold as before; and a
// thread that waits between its tries holds no lock another thread needs.

#include "platform/registry/Registry.h"
#include "platform/sync/HeldFileWait.h"
#include "support/HeldDatabaseFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

using namespace velodar;

namespace {

constexpr int kLM = CRegistry::kLocalMachine;
const char* const kApp = "Software\\velodar\\app";
class RegistryHeld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(reg.CreateKey(kLM, kApp, &key), REG_OK);
        const uint32_t value = 7296;
        ASSERT_EQ(reg.SetValue(key, "LISTENPORT", 4, &value, 4), REG_OK);
    }
    long ReadPort(uint32_t* out) {
        uint32_t length = 4;
        return reg.QueryValue(key, "LISTENPORT", nullptr, out, &length);
    }
    std::string Path() const { return (dir / CRegistry::kFileName).string(); }

    test::TempDir dir;
    CRegistry reg{Path()};
    CRegKey key;
};

} // namespace

TEST_F(RegistryHeld, InsideATryReadsAndWritesGiveUpAtOnceAndTheTrySaysSo) {
    test::CHeldDatabaseFile hold(Path());
    ASSERT_TRUE(hold.ok);
    const auto start = std::chrono::steady_clock::now();
    CHeldFileTry held;
    uint32_t port = 0;
    EXPECT_NE(ReadPort(&port), REG_OK);
    const uint32_t value = 1;
    EXPECT_NE(reg.SetValue(key, "AUTOPORT", 4, &value, 4), REG_OK);
    EXPECT_TRUE(held.Met());
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
}

TEST_F(RegistryHeld, ATryThatFoundNothingHeldSaysSoAndAnInnerTrysFindingReachesTheOuter) {
    {
        CHeldFileTry held;
        uint32_t port = 0;
        EXPECT_EQ(ReadPort(&port), REG_OK);
        EXPECT_EQ(port, 7296u);
        EXPECT_FALSE(held.Met());
    }
    test::CHeldDatabaseFile hold(Path());
    ASSERT_TRUE(hold.ok);
    CHeldFileTry outer;
    {
        CHeldFileTry inner;
        uint32_t port = 0;
        ReadPort(&port);
        EXPECT_TRUE(inner.Met());
    }
    EXPECT_TRUE(outer.Met());
    EXPECT_TRUE(CHeldFileTry::Active());
}

TEST_F(RegistryHeld, TriesBetweenHoldsReadTheValueOnceTheHoldEnds) {
    auto hold = std::make_unique<test::CHeldDatabaseFile>(Path());
    ASSERT_TRUE(hold->ok);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        hold->Release();
    });
    int attempts = 0;
    uint32_t port = 0;
    long rc = -1;
    EXPECT_TRUE(TryBetweenHolds([&] { ++attempts; rc = ReadPort(&port); }, 10000));
    release.join();
    EXPECT_EQ(rc, REG_OK);
    EXPECT_EQ(port, 7296u);
    EXPECT_GT(attempts, 1);
    EXPECT_FALSE(CHeldFileTry::Active());
}

TEST_F(RegistryHeld, TriesBetweenHoldsGiveUpAfterTheirBoundAndWhenStopped) {
    test::CHeldDatabaseFile hold(Path());
    ASSERT_TRUE(hold.ok);
    uint32_t port = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(TryBetweenHolds([&] { ReadPort(&port); }, 300));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_FALSE(TryBetweenHolds([&] { ReadPort(&port); }, 60000, &stop));
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, test::kHeldFileAtOnce);
}

TEST_F(RegistryHeld, OutsideATryACallWaitsForAHoldShorterThanItsBound) {
    auto hold = std::make_unique<test::CHeldDatabaseFile>(Path());
    ASSERT_TRUE(hold->ok);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        hold->Release();
    });
    uint32_t port = 0;
    EXPECT_EQ(ReadPort(&port), REG_OK);
    EXPECT_EQ(port, 7296u);
    const uint32_t value = 1;
    EXPECT_EQ(reg.SetValue(key, "AUTOPORT", 4, &value, 4), REG_OK);
    release.join();
}

TEST_F(RegistryHeld, AThreadTryingBetweenHoldsLeavesTheRegistryToOtherThreads) {
    test::CHeldDatabaseFile hold(Path());
    ASSERT_TRUE(hold.ok);
    std::atomic<bool> stop{false};
    std::thread waiter([&] {
        uint32_t port = 0;
        TryBetweenHolds([&] { ReadPort(&port); }, 60000, &stop);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Another thread's try is answered at once, not after the waiter's wait.
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        CHeldFileTry held;
        uint32_t port = 0;
        ReadPort(&port);
        EXPECT_TRUE(held.Met());
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::kHeldFileAtOnce);
    }
    stop = true;
    waiter.join();
}
