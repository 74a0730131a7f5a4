// A worker's call of the application database (a served peer's deny-list
// check, rights and folder path) while another process holds "velodar.dat":
// it waits between the holds with the lock released, so a window's try on
// another thread answers at once; it gets its answer after the hold; past
// its bound it fails as a failed read, which grants nothing; its thread's
// stop ends the wait at once.

#include "StoreFixture.h"

#include "engine/core/EngineTiming.h"
#include "platform/sync/HeldFileWait.h"
#include "support/HeldDatabaseFile.h"
#include "support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace velodar::test {
namespace {

using Clock = std::chrono::steady_clock;

// One worker call and the answer it gives once the file can be read: the
// call's value as a number (1 a granted right, a listed ID, a found path).
struct CWorkerRead {
    const char* name;
    std::function<int()> read;
    int answer;   // after the hold
    int failed;   // past the bound or stopped: what a failed read gives
};

std::vector<CWorkerRead> WorkerReads() {
    return {
        {"deny list", [] { bool listed = false; return g_AppDatabase.IsBlackListed(&listed, "mallory") && listed ? 1 : 0; }, 1, 0},
        {"browse right", [] { return g_AppDatabase.HasPermission("s", "alice", PERM_BROWSE) ? 1 : 0; }, 1, 0},
        // bob's own row takes away what "[all]" grants: a read that failed
        // on his row must not fall back on the "[all]" row.
        {"narrowed right", [] { return g_AppDatabase.GetPermission("s", "bob"); }, 0, 0},
        {"everyone's right", [] { return g_AppDatabase.GetPermission("s", "carol"); }, PERM_BROWSE | PERM_DOWNLOAD, 0},
        {"folder path", [] { std::string p; return g_AppDatabase.GetShareFolderPath("s", &p) && p == "/srv/s" ? 1 : 0; }, 1, 0},
    };
}

class AppDatabaseWorkerHeldTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        bool exists = false;
        ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", "/srv/s", "share"), 1);
        ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "s", "alice", PERM_BROWSE, ""), 1);
        ASSERT_EQ(g_AppDatabase.AddPermission(&exists, "s", "bob", 0, ""), 1);
        ASSERT_EQ(g_AppDatabase.AddBlackList(&exists, "mallory", ""), 1);
    }
    void TearDown() override {
        if (m_worker.joinable()) {
            m_stop = true;
            m_worker.join();
        }
        g_Timing.Reset();
        StoreFixture::TearDown();
    }

    // Runs `read` on a worker thread whose stop is m_stop; m_waits counts
    // the times the worker was between two tries (its stop is asked there).
    void StartWorker(const std::function<int()>& read) {
        m_worker = std::thread([this, read] {
            CHeldFileStop stop([this] {
                ++m_waits;
                return m_stop.load();
            });
            const int result = read();
            m_result = result;
            m_finished = Clock::now();
            m_done = true;
        });
    }
    void JoinWorker() { m_worker.join(); }

    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<int> m_waits{0};
    std::atomic<int> m_result{-1};
    Clock::time_point m_finished;
};

TEST_F(AppDatabaseWorkerHeldTest, AWorkersReadWaitsForTheHoldWithoutKeepingTheWindowsTryWaiting) {
    g_Timing.workerDatabaseWaitMs = 120000;
    for (const CWorkerRead& c : WorkerReads()) {
        SCOPED_TRACE(c.name);
        m_done = false;
        m_waits = 0;
        auto hold = std::make_unique<CHeldDatabaseFile>(datPath);
        ASSERT_TRUE(hold->ok);
        StartWorker(c.read);
        ASSERT_TRUE(WaitFor([&] { return m_waits.load() >= 2; }, 20000)) << "the worker never met the hold";

        // The window's try: another call on this thread, while the worker
        // waits. It meets the hold and says so, and does not wait on the
        // worker's lock.
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            bool listed = true;
            CHeldFileTry held;
            EXPECT_EQ(g_AppDatabase.IsBlackListed(&listed, "mallory"), 0);
            EXPECT_TRUE(held.Met());
            EXPECT_LT(Clock::now() - start, kHeldFileAtOnce) << "the window's try waited on the worker";
        }
        EXPECT_FALSE(m_done.load()) << "the worker gave up during the hold";

        const auto released = Clock::now();
        hold->Release();
        JoinWorker();
        EXPECT_EQ(m_result.load(), c.answer);
        EXPECT_GE(m_finished, released);
    }
}

TEST_F(AppDatabaseWorkerHeldTest, PastTheBoundAWorkersReadFailsAndGrantsNothing) {
    g_Timing.workerDatabaseWaitMs = 300;
    CHeldDatabaseFile hold(datPath);
    ASSERT_TRUE(hold.ok);
    for (const CWorkerRead& c : WorkerReads()) {
        SCOPED_TRACE(c.name);
        m_waits = 0;
        StartWorker(c.read);
        JoinWorker();
        EXPECT_EQ(m_result.load(), c.failed);
        EXPECT_GT(m_waits.load(), 0) << "the read never waited for the hold";
    }
    // The failures are told as such, not as a row that is not there.
    std::thread([] {
        bool listed = true;
        EXPECT_EQ(g_AppDatabase.IsBlackListed(&listed, "nobody"), 0);
        std::string path = "kept";
        EXPECT_EQ(g_AppDatabase.GetShareFolderPath("s", &path), 0);
        EXPECT_EQ(path, "kept");
    }).join();
}

TEST_F(AppDatabaseWorkerHeldTest, AStopEndsAWorkersWaitAtOnce) {
    g_Timing.workerDatabaseWaitMs = 120000;
    CHeldDatabaseFile hold(datPath);
    ASSERT_TRUE(hold.ok);
    StartWorker([] { return g_AppDatabase.HasPermission("s", "alice", PERM_BROWSE) ? 1 : 0; });
    ASSERT_TRUE(WaitFor([&] { return m_waits.load() >= 1; }, 20000));
    const auto stopped = Clock::now();
    m_stop = true;
    JoinWorker();
    EXPECT_LT(m_finished - stopped, kHeldFileAtOnce);
    EXPECT_EQ(m_result.load(), 0) << "a stopped read granted the right";
}

// A change made from a worker waits the same way and is stored whole
// after the hold.
TEST_F(AppDatabaseWorkerHeldTest, AWorkersChangeIsStoredWholeAfterTheHold) {
    g_Timing.workerDatabaseWaitMs = 120000;
    auto hold = std::make_unique<CHeldDatabaseFile>(datPath);
    ASSERT_TRUE(hold->ok);
    StartWorker([] {
        bool exists = true;
        return g_AppDatabase.AddShareFolder(&exists, "t", "/srv/t", "") == 1 && !exists ? 1 : 0;
    });
    ASSERT_TRUE(WaitFor([&] { return m_waits.load() >= 1; }, 20000));
    hold->Release();
    JoinWorker();
    EXPECT_EQ(m_result.load(), 1);
    std::string path;
    EXPECT_EQ(g_AppDatabase.GetShareFolderPath("t", &path), 1);
    EXPECT_EQ(g_AppDatabase.GetPermission("t", "anyone"), PERM_BROWSE | PERM_DOWNLOAD);
}

} // namespace
} // namespace velodar::test
