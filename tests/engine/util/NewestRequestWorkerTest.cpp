// The newest-request worker: a burst of requests made while one is handled
// costs one more handling, of the newest (merged when asked), and the end
// waits for the handling that runs.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/util/NewestRequestWorker.h"

namespace velodar {
namespace {

// number identifies which request ran. flag is what the merge test carries over from a superseded
// request.
struct CWorkerRequest {
    int number = 0;
    bool flag = false;
};

// Holds the worker inside its first handling until released.
class CHandlings {
public:
    // The request is recorded and announced before waiting, so WaitFor sees it while the worker
    // thread is held here. Once Release has been called, no later handling waits.
    void Handle(const CWorkerRequest& request) {
        std::unique_lock lock(m_lock);
        m_seen.push_back(request);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    void Release() {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    // The ten-second bound turns a worker that never handles a request into a test failure instead
    // of a hang.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_seen.size() >= count; });
    }
    // The vector is copied under the lock, so the caller gets a stable snapshot.
    std::vector<CWorkerRequest> Seen() {
        std::lock_guard lock(m_lock);
        return m_seen;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<CWorkerRequest> m_seen;
    bool m_released = false;
};

// Request 1 is held inside its handling while requests 2 to 5 arrive. After the release, exactly
// one more handling runs, with 5.
TEST(NewestRequestWorker, ABurstWhileBusyIsHandledOnceAsItsNewestRequest) {
    CHandlings handlings;
    {
        TNewestRequestWorker<CWorkerRequest> worker([&](const CWorkerRequest& r) { handlings.Handle(r); });
        worker.Request({1, false});
        ASSERT_TRUE(handlings.WaitFor(1));
        for (int n = 2; n <= 5; ++n)
            worker.Request({n, false});
        handlings.Release();
        // The second handling is awaited inside the scope, so the worker's end does not race it.
        // Seen is read only after the worker is gone.
        ASSERT_TRUE(handlings.WaitFor(2));
    }
    const std::vector<CWorkerRequest> seen = handlings.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].number, 1);
    EXPECT_EQ(seen[1].number, 5);
}

TEST(NewestRequestWorker, AMergeKeepsWhatAnEarlierWaitingRequestAskedFor) {
    CHandlings handlings;
    {
        // The merge gets the newer request and the one it replaces, here ORing their flags: {2,
        // true} then {3, false} yields {3, true}.
        TNewestRequestWorker<CWorkerRequest> worker(
            [&](const CWorkerRequest& r) { handlings.Handle(r); },
            [](CWorkerRequest& newer, const CWorkerRequest& waiting) { newer.flag = newer.flag || waiting.flag; });
        worker.Request({1, false});
        ASSERT_TRUE(handlings.WaitFor(1));
        worker.Request({2, true});
        worker.Request({3, false});
        handlings.Release();
        ASSERT_TRUE(handlings.WaitFor(2));
    }
    const std::vector<CWorkerRequest> seen = handlings.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].number, 3);
    EXPECT_TRUE(seen[1].flag);
}

TEST(NewestRequestWorker, NoThreadWithoutARequestAndTheEndWaitsForTheRunningHandling) {
    { TNewestRequestWorker<CWorkerRequest> idle([](const CWorkerRequest&) { FAIL() << "nothing was asked"; }); }

    CHandlings handlings;
    // ended is a plain bool written on the worker thread. Reading it is sound only because the
    // worker's end waits for that handling to return.
    bool ended = false;
    {
        TNewestRequestWorker<CWorkerRequest> worker([&](const CWorkerRequest& r) {
            handlings.Handle(r);
            ended = true;
        });
        worker.Request({1, false});
        ASSERT_TRUE(handlings.WaitFor(1));
        // The release must come before the scope closes. Otherwise the worker's end would wait on
        // a handling that never finishes.
        handlings.Release();
    }
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace velodar
